// The tool's platform calls on DOS, over the runtime in dos/: DOS handles,
// IOCTL's device word, the PSP's job file table, a file cut by a write of
// zero bytes, Ctrl-C through int 23h, a temporary file of DOS's naming
// deleted when it closes; and the held-back folder names kept in the
// memory DOS gives past the program's segment.
#include "platform.h"
#include "removal_stack.h"

#include <cstring>

#include "dos.h"

namespace {

dos_handle handle_of(std::FILE* stream)
{
    return dos_stream_handle(stream);
}

bool device_word(std::FILE* stream, unsigned& info)
{
    return dos_device_info(handle_of(stream), info);
}

// Cuts the file at `length`: there, a write of zero bytes sets its end.
// True when the file then ends there, its position at its end.
bool cut_handle_back(dos_handle handle, long long length)
{
    return dos_seek(handle, length, 0) == length && dos_write(handle, "", 0) == 0 &&
           !dos_critical_error_seen() && dos_seek(handle, 0, 2) == length;
}

// The file Ctrl-C cuts back before the run ends.
dos_handle cut_handle = dos_no_handle;
long long cut_length = 0;

void cut_back_on_break()
{
    cut_handle_back(cut_handle, cut_length);
}

} // namespace

void read_command_line(int&, char**&)
{
    // The arguments are the command tail's bytes, as the user typed them.
}

bool unspelt_character(int, std::size_t&, std::uint32_t&)
{
    return false;
}

std::FILE* open_to_read(const char* name)
{
    return std::fopen(name, "rb");
}

void prepare_output_streams()
{
    // DOS handles are binary, and a full disk is a short write.
}

bool write_output(std::FILE* stream, const char* bytes, std::size_t length)
{
    return std::fwrite(bytes, 1, length, stream) == length;
}

void hold_interrupts(std::FILE*)
{
    // Ctrl-C ends the run where it stands, as the handler set for it says.
}

void release_interrupts() {}

bool is_terminal(std::FILE* stream)
{
    unsigned info = 0;
    return device_word(stream, info) && (info & dos_is_device) != 0 &&
           (info & (dos_console_in | dos_console_out)) != 0;
}

bool same_open_file(std::FILE* a, std::FILE* b)
{
    return dos_same_open_file(handle_of(a), handle_of(b));
}

bool is_null_device(std::FILE* stream)
{
    unsigned info = 0;
    return device_word(stream, info) && (info & dos_is_device) != 0 && (info & dos_null_device) != 0;
}

bool writes_at_file_end(std::FILE* stream, long long& length)
{
    unsigned info = 0;
    if (!device_word(stream, info) || (info & dos_is_device) != 0)
        return false;
    dos_handle handle = handle_of(stream);
    long long at = dos_seek(handle, 0, 1);
    long long end = dos_seek(handle, 0, 2);
    if (at < 0 || end < 0 || at != end) {
        if (at >= 0)
            dos_seek(handle, at, 0);
        return false;
    }
    // DOS's own drives cut a file by a write of zero bytes; a network
    // redirector or an emulator's disk image may take it as no write at
    // all. A byte written past the end and cut again tells. It is Ctrl-Z,
    // which ends a batch file: where it stays, the script, held until the
    // run ends, is written over it.
    if (dos_write(handle, "\x1A", 1) != 1 || dos_critical_error_seen()) {
        dos_seek(handle, end, 0);
        return false;
    }
    if (!cut_handle_back(handle, end)) {
        dos_seek(handle, end, 0);
        return false;
    }
    length = end;
    return true;
}

bool cut_file_back(std::FILE* stream, long long length)
{
    return cut_handle_back(handle_of(stream), length);
}

void cut_file_back_on_signal(std::FILE* stream, long long length)
{
    cut_handle = handle_of(stream);
    cut_length = length;
    dos_on_break(cut_back_on_break);
}

void keep_file_on_signal()
{
    dos_on_break(nullptr);
}

std::FILE* open_unnamed_file()
{
    // In the folder TEMP or TMP names, else the current one, with room for
    // the name DOS adds.
    char path[80 + 13] = {};
    if (!dos_environment("TEMP", path, 80) && !dos_environment("TMP", path, 80))
        path[0] = '\0';
    std::size_t length = std::strlen(path);
    if (length != 0 && path[length - 1] != '\\' && path[length - 1] != ':') {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
    dos_handle handle = dos_create_temporary(path);
    if (handle == dos_no_handle)
        return nullptr;
    std::FILE* file = dos_stream(handle, path);
    if (file == nullptr) {
        dos_close(handle);
        dos_delete(path);
    }
    return file;
}

// The held-back folder names, in the memory DOS gives past the program,
// taken whole at the first push: each name a record from a paragraph's
// start, the segment of the record below it (two bytes), its length (one)
// and its bytes, the newest last. A run holds one such stack.
namespace {

std::uint16_t pool_next = 0;   // the first paragraph free; 0: none taken
std::uint16_t pool_end = 0;
bool pool_asked = false;

constexpr std::size_t record_head = 3;

std::uint16_t paragraphs_of(std::size_t length)
{
    return static_cast<std::uint16_t>((record_head + length + 15) / 16);
}

bool take_pool()
{
    pool_asked = true;
    std::uint16_t segment = 0;
    std::uint16_t largest = 0;
    if (!dos_allocate(0xFFFF, segment, largest) && largest != 0 && dos_allocate(largest, segment, largest)) {
        pool_next = segment;
        pool_end = static_cast<std::uint16_t>(segment + largest);
    }
    return pool_next != 0;
}

} // namespace

removal_stack::~removal_stack()
{
    // The memory is DOS's again when the run ends.
    if (top != 0)
        pool_next = static_cast<std::uint16_t>(top);
    top = 0;
    size = 0;
}

bool push_removal(removal_stack& stack, const char* name, std::size_t length)
{
    if (!pool_asked)
        take_pool();
    std::uint16_t need = paragraphs_of(length);
    if (pool_next == 0 || pool_end - pool_next < need)
        return false;
    unsigned char head[record_head] = {static_cast<unsigned char>(stack.top),
                                       static_cast<unsigned char>(stack.top >> 8),
                                       static_cast<unsigned char>(length)};
    dos_far_write(pool_next, 0, head, record_head);
    dos_far_write(pool_next, record_head, name, length);
    stack.top = pool_next;
    pool_next = static_cast<std::uint16_t>(pool_next + need);
    ++stack.size;
    return true;
}

const char* top_removal(const removal_stack& stack, char (&field)[removal_field], std::size_t& length)
{
    unsigned char head[record_head];
    dos_far_read(head, static_cast<std::uint16_t>(stack.top), 0, record_head);
    length = head[2];
    dos_far_read(field, static_cast<std::uint16_t>(stack.top), record_head, length);
    std::memset(field + length, 0, removal_field - length);
    return field;
}

void pop_removal(removal_stack& stack)
{
    unsigned char head[record_head];
    dos_far_read(head, static_cast<std::uint16_t>(stack.top), 0, record_head);
    pool_next = static_cast<std::uint16_t>(stack.top);
    stack.top = static_cast<std::uintptr_t>(head[0] | head[1] << 8);
    --stack.size;
}
