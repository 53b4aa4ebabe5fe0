// The DOS runtime's calls over int 21h, the start of the run (the command
// tail split into arguments, the handlers set, the constructors run), the
// end of it, and the near heap.
#include "dos.h"

#include <cstring>

namespace {

// A byte or a word of the PSP, which starts the segment.
std::uint8_t psp_byte(std::uint16_t at)
{
    return *reinterpret_cast<const volatile std::uint8_t*>(static_cast<std::uintptr_t>(at));
}

std::uint16_t psp_word(std::uint16_t at)
{
    return static_cast<std::uint16_t>(psp_byte(at) | psp_byte(at + 1) << 8);
}

dos_handle handle_or_none(bool called, const dos_registers& r)
{
    return called ? static_cast<dos_handle>(r.ax) : dos_no_handle;
}

void set_vector(std::uint8_t number, void (*handler)())
{
    dos_registers r;
    r.ax = static_cast<std::uint16_t>(0x2500 | number);
    r.dx = dos_offset(reinterpret_cast<const void*>(handler));
    dos_call(r);
}

void (*break_undo)() = nullptr;
bool break_held = false;
bool break_pending = false;
void (*exit_calls[4])() = {};
std::size_t exit_call_count = 0;

// The command tail, split in place, and the program's path.
char tail[128];
char program_path[80];
char* arguments[66];

// Reads the program's path that DOS 3 and later put after the environment.
void read_program_path()
{
    std::uint16_t environment = psp_word(0x2C);
    std::uint16_t at = 0;
    for (;;) {
        char pair[2];
        dos_far_read(pair, environment, at, 2);
        if (pair[0] == '\0' && pair[1] == '\0')
            break;
        ++at;
        if (at > 0x7FF0)
            return;
    }
    at += 4;   // the two zero bytes and the count of strings after them
    for (std::size_t i = 0; i + 1 < sizeof program_path; ++i) {
        dos_far_read(&program_path[i], environment, static_cast<std::uint16_t>(at + i), 1);
        if (program_path[i] == '\0')
            return;
    }
}

// Splits the command tail at spaces and tabs, as COMMAND.COM passed it.
int split_tail()
{
    std::size_t length = psp_byte(0x80);
    if (length > 127)
        length = 127;
    for (std::size_t i = 0; i < length; ++i)
        tail[i] = static_cast<char>(psp_byte(static_cast<std::uint16_t>(0x81 + i)));
    int count = 0;
    arguments[count++] = program_path;
    std::size_t i = 0;
    while (i < length && tail[i] != '\r') {
        if (tail[i] == ' ' || tail[i] == '\t') {
            tail[i++] = '\0';
            continue;
        }
        arguments[count++] = &tail[i];
        while (i < length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r')
            ++i;
        if (i < length)
            tail[i++] = '\0';
    }
    tail[i < sizeof tail ? i : sizeof tail - 1] = '\0';
    arguments[count] = nullptr;
    return count;
}

unsigned char* heap_next = nullptr;
unsigned char* heap_last = nullptr;   // the last block taken, which delete gives back

} // namespace

bool dos_call(dos_registers& r)
{
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di), "=@ccc"(carry)
                 :
                 : "memory");
    return !carry;
}

// The program's own; in a freestanding build an ordinary function.
int main(int argc, char** argv);

extern "C" {

// Set by the start-up code's critical-error entry.
volatile unsigned char dos_critical_flag = 0;

void dos_break_entry();
void dos_critical_entry();

extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
extern unsigned char __heap_start[];
extern unsigned char __heap_end[];

// From the start-up code: the run, from its arguments to its end.
[[noreturn]] void dos_start()
{
    // DOS 3.3 or later: the calls of 3.0 (a temporary file, the program's
    // path, the job file table's place) and 3.1's Fail for a critical
    // error are needed.
    dos_registers version;
    version.ax = 0x3000;
    dos_call(version);
    unsigned major = version.ax & 0xFF;
    unsigned minor = version.ax >> 8;
    if (major < 3 || (major == 3 && minor < 30)) {
        static const char text[] = "DOS 3.3 or later is needed\r\n";
        dos_write(1, text, sizeof text - 1);
        dos_exit(1);
    }
    heap_next = __heap_start;
    read_program_path();
    int argc = split_tail();
    set_vector(0x23, dos_break_entry);
    set_vector(0x24, dos_critical_entry);
    for (void (**call)() = __init_array_start; call != __init_array_end; ++call)
        (*call)();
    dos_exit(main(argc, arguments));
}

// From the Ctrl-C entry: returns only while Ctrl-C is held.
void dos_break()
{
    if (break_held) {
        break_pending = true;
        return;
    }
    void (*undo)() = break_undo;
    break_undo = nullptr;
    if (undo != nullptr)
        undo();
    dos_exit(1);
}

} // extern "C"

dos_handle dos_open(const char* name, unsigned mode)
{
    dos_registers r;
    r.ax = static_cast<std::uint16_t>(0x3D00 | (mode & 0xFF));
    r.dx = dos_offset(name);
    return handle_or_none(dos_call(r), r);
}

dos_handle dos_create(const char* name)
{
    dos_registers r;
    r.ax = 0x3C00;
    r.dx = dos_offset(name);
    return handle_or_none(dos_call(r), r);
}

dos_handle dos_create_temporary(char* path)
{
    dos_registers r;
    r.ax = 0x5A00;
    r.dx = dos_offset(path);
    return handle_or_none(dos_call(r), r);
}

bool dos_close(dos_handle handle)
{
    dos_registers r;
    r.ax = 0x3E00;
    r.bx = static_cast<std::uint16_t>(handle);
    return dos_call(r);
}

bool dos_delete(const char* name)
{
    dos_registers r;
    r.ax = 0x4100;
    r.dx = dos_offset(name);
    return dos_call(r);
}

bool dos_rename(const char* from, const char* to)
{
    dos_registers r;
    r.ax = 0x5600;
    r.dx = dos_offset(from);
    r.di = dos_offset(to);
    return dos_call(r);
}

long dos_read(dos_handle handle, void* into, std::size_t length)
{
    dos_registers r;
    r.ax = 0x3F00;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(length);
    r.dx = dos_offset(into);
    return dos_call(r) ? static_cast<long>(r.ax) : -1;
}

long dos_write(dos_handle handle, const void* bytes, std::size_t length)
{
    dos_registers r;
    r.ax = 0x4000;
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(length);
    r.dx = dos_offset(bytes);
    return dos_call(r) ? static_cast<long>(r.ax) : -1;
}

long long dos_seek(dos_handle handle, long long offset, int origin)
{
    dos_registers r;
    r.ax = static_cast<std::uint16_t>(0x4200 | (origin & 0xFF));
    r.bx = static_cast<std::uint16_t>(handle);
    auto bits = static_cast<std::uint32_t>(offset);
    r.cx = static_cast<std::uint16_t>(bits >> 16);
    r.dx = static_cast<std::uint16_t>(bits);
    if (!dos_call(r))
        return -1;
    return static_cast<long long>(static_cast<std::uint32_t>(r.dx) << 16 | r.ax);
}

bool dos_device_info(dos_handle handle, unsigned& info)
{
    dos_registers r;
    r.ax = 0x4400;
    r.bx = static_cast<std::uint16_t>(handle);
    if (!dos_call(r))
        return false;
    info = r.dx;
    return true;
}

bool dos_same_open_file(dos_handle a, dos_handle b)
{
    std::uint16_t count = psp_word(0x32);
    if (a < 0 || b < 0 || a >= count || b >= count)
        return false;
    std::uint16_t table_offset = psp_word(0x34);
    std::uint16_t table_segment = psp_word(0x36);
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    dos_far_read(&first, table_segment, static_cast<std::uint16_t>(table_offset + a), 1);
    dos_far_read(&second, table_segment, static_cast<std::uint16_t>(table_offset + b), 1);
    return first != 0xFF && first == second;
}

bool dos_environment(const char* name, char* into, std::size_t room)
{
    std::uint16_t environment = psp_word(0x2C);
    std::size_t name_length = std::strlen(name);
    std::uint16_t at = 0;
    char line[256];
    for (;;) {
        std::size_t length = 0;
        for (;; ++length) {
            char c;
            dos_far_read(&c, environment, static_cast<std::uint16_t>(at + length), 1);
            if (length < sizeof line)
                line[length] = c;
            if (c == '\0')
                break;
        }
        if (length == 0)
            return false;
        if (length < sizeof line && length > name_length && line[name_length] == '=' &&
            std::memcmp(line, name, name_length) == 0) {
            std::size_t value = length - name_length - 1;
            if (value + 1 > room)
                return false;
            std::memcpy(into, line + name_length + 1, value + 1);
            return true;
        }
        at = static_cast<std::uint16_t>(at + length + 1);
    }
}

bool dos_allocate(std::uint16_t paragraphs, std::uint16_t& segment, std::uint16_t& largest)
{
    dos_registers r;
    r.ax = 0x4800;
    r.bx = paragraphs;
    if (dos_call(r)) {
        segment = r.ax;
        largest = paragraphs;
        return true;
    }
    largest = r.bx;
    return false;
}

void dos_far_read(void* into, std::uint16_t segment, std::uint16_t offset, std::size_t length)
{
    std::uint16_t from = offset;
    std::uint16_t to = dos_offset(into);
    std::uint16_t count = static_cast<std::uint16_t>(length);
    asm volatile("push %%ds\n\tmov %3, %%ds\n\trep movsb\n\tpop %%ds"
                 : "+S"(from), "+D"(to), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

void dos_far_write(std::uint16_t segment, std::uint16_t offset, const void* bytes, std::size_t length)
{
    std::uint16_t from = dos_offset(bytes);
    std::uint16_t to = offset;
    std::uint16_t count = static_cast<std::uint16_t>(length);
    asm volatile("push %%es\n\tmov %3, %%es\n\trep movsb\n\tpop %%es"
                 : "+S"(from), "+D"(to), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

bool dos_critical_error_seen()
{
    bool seen = dos_critical_flag != 0;
    dos_critical_flag = 0;
    return seen;
}

void dos_on_break(void (*undo)())
{
    break_undo = undo;
}

void dos_hold_break()
{
    break_held = true;
}

void dos_release_break()
{
    break_held = false;
    if (break_pending)
        dos_break();
}

void dos_at_exit(void (*call)())
{
    if (exit_call_count < sizeof exit_calls / sizeof exit_calls[0])
        exit_calls[exit_call_count++] = call;
}

void dos_exit(int status)
{
    // Ctrl-C from here on ends the run with nothing more to undo.
    break_undo = nullptr;
    while (exit_call_count > 0)
        exit_calls[--exit_call_count]();
    dos_registers r;
    r.ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
    dos_call(r);
    __builtin_unreachable();
}

void* dos_near_allocate(std::size_t length)
{
    std::size_t rounded = (length + 15) & ~static_cast<std::size_t>(15);
    if (rounded < length || rounded > static_cast<std::size_t>(__heap_end - heap_next))
        return nullptr;
    heap_last = heap_next;
    heap_next += rounded;
    return heap_last;
}

void dos_near_free(void* block)
{
    if (block != nullptr && block == heap_last) {
        heap_next = heap_last;
        heap_last = nullptr;
    }
}
