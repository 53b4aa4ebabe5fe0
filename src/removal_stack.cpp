// The held-back folder names on the heap: a linked list of nodes, each
// owning a copy of its name with room for a vector past it.
#include "removal_stack.h"

#include <cstring>
#include <new>

namespace {

struct removal_node {
    char* name;
    std::size_t length;
    removal_node* next;
};

removal_node* node_of(std::uintptr_t top)
{
    return reinterpret_cast<removal_node*>(top);
}

} // namespace

removal_stack::~removal_stack()
{
    while (top != 0)
        pop_removal(*this);
}

bool push_removal(removal_stack& stack, const char* name, std::size_t length)
{
    removal_node* node = new (std::nothrow) removal_node;
    if (node == nullptr)
        return false;
    // Room past the name, as after a field, for the line builder.
    node->name = new (std::nothrow) char[length + 1 + field_slack];
    if (node->name == nullptr) {
        delete node;
        return false;
    }
    std::memcpy(node->name, name, length);
    std::memset(node->name + length, 0, 1 + field_slack);
    node->length = length;
    node->next = node_of(stack.top);
    stack.top = reinterpret_cast<std::uintptr_t>(node);
    ++stack.size;
    return true;
}

const char* top_removal(const removal_stack& stack, char (&)[removal_field], std::size_t& length)
{
    const removal_node* node = node_of(stack.top);
    length = node->length;
    return node->name;
}

void pop_removal(removal_stack& stack)
{
    removal_node* node = node_of(stack.top);
    stack.top = reinterpret_cast<std::uintptr_t>(node->next);
    delete[] node->name;
    delete node;
    --stack.size;
}
