// The merge with the scan every processor of the target has, the choice
// of the AVX2 one where the tool holds it and the processor has it, and the
// stack of directories held back for rd.
#include "merge.h"

#include <cstring>
#include <new>

#include "merge_scan.h"
#include "platform.h"

#ifdef TREVOLK_AVX2_MERGE
namespace scan_avx2 {
merge_status merge_lists(list_file& source, list_file& destination, const char* src_drive,
                         const char* dst_drive, script_output& out);
}
#endif

merge_status merge(list_file& source, list_file& destination, const char* src_drive,
                   const char* dst_drive, script_output& out)
{
#ifdef TREVOLK_AVX2_MERGE
    if (processor_has_avx2())
        return scan_avx2::merge_lists(source, destination, src_drive, dst_drive, out);
#endif
    return merge_lists(source, destination, src_drive, dst_drive, out);
}

removal_stack::~removal_stack()
{
    while (top != nullptr)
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
    std::memcpy(node->name, name, length + 1);
    std::memset(node->name + length + 1, 0, field_slack);
    node->length = length;
    node->next = stack.top;
    stack.top = node;
    ++stack.size;
    return true;
}

void pop_removal(removal_stack& stack)
{
    removal_node* below = stack.top->next;
    delete[] stack.top->name;
    delete stack.top;
    stack.top = below;
    --stack.size;
}
