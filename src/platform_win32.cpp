// The tool's platform calls on Windows: the command line in UTF-16 spelt
// in code page 932, the lists opened by their UTF-16 names, WriteFile on
// the standard handles, a console handler that cuts the script's file
// back under the lock its writes hold, SetEndOfFile, the identities of
// files and pipes, and a temporary file opened with
// FILE_FLAG_DELETE_ON_CLOSE.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The command line as read_command_line gave it, for the whole run: each
// argument in UTF-16, as its bytes, and where those fall short.
struct argument {
    std::wstring wide;
    std::string bytes;
    std::size_t unspelt_place = 0;   // 0: spelt whole
    std::uint32_t unspelt_code = 0;
};
std::vector<argument> arguments;
std::vector<char*> argument_pointers;

// The code page that DOS's Japanese text is in.
constexpr UINT shift_jis = 932;

// Spells `wide` in Shift_JIS, a character at a time, each checked by
// converting it back: a character that has no spelling, or only one that
// reads back as another (a yen sign would become a backslash), is put as
// `?` and the first such noted.
argument spelt_argument(const wchar_t* wide)
{
    argument spelt;
    spelt.wide = wide;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < spelt.wide.size();) {
        ++characters;
        const wchar_t* c = spelt.wide.data() + i;
        bool pair = c[0] >= 0xD800 && c[0] <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF;
        int units = pair ? 2 : 1;
        char bytes[8];
        BOOL defaulted = FALSE;
        int length = WideCharToMultiByte(shift_jis, WC_NO_BEST_FIT_CHARS, c, units, bytes, sizeof bytes,
                                         nullptr, &defaulted);
        wchar_t back[4];
        int back_units =
            length > 0 ? MultiByteToWideChar(shift_jis, MB_ERR_INVALID_CHARS, bytes, length, back, 4) : 0;
        if (length > 0 && !defaulted && back_units == units && std::wmemcmp(back, c, units) == 0) {
            spelt.bytes.append(bytes, length);
        } else {
            spelt.bytes += '?';
            if (spelt.unspelt_place == 0) {
                spelt.unspelt_place = characters;
                spelt.unspelt_code = pair ? 0x10000 + ((c[0] - 0xD800u) << 10) + (c[1] - 0xDC00u) : c[0];
            }
        }
        i += units;
    }
    return spelt;
}

bool is_blank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// Splits the command line into arguments as the C library splits it for
// main: the program's name up to a blank, or in quotes; then each argument
// up to a blank outside quotes, 2n backslashes before a quote giving n
// and the quote opening or closing, 2n + 1 giving n and the quote itself,
// "" in quotes giving a quote; other backslashes as they are. (Shell32's
// CommandLineToArgvW splits a few lines otherwise, and loading it doubles
// the time that a short run takes to start under Wine.)
std::vector<std::wstring> split_command_line(const wchar_t* line)
{
    std::vector<std::wstring> split(1);
    if (*line == L'"') {
        for (++line; *line != 0 && *line != L'"'; ++line)
            split[0] += *line;
        if (*line == L'"')
            ++line;
    } else {
        for (; *line != 0 && !is_blank(*line); ++line)
            split[0] += *line;
    }
    for (;;) {
        while (is_blank(*line))
            ++line;
        if (*line == 0)
            return split;
        std::wstring& argument = split.emplace_back();
        bool quoted = false;
        while (*line != 0 && (quoted || !is_blank(*line))) {
            std::size_t backslashes = 0;
            for (; *line == L'\\'; ++line)
                ++backslashes;
            if (*line != L'"') {
                argument.append(backslashes, L'\\');
                if (*line != 0 && (quoted || !is_blank(*line)))
                    argument += *line++;
                continue;
            }
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2 == 1) {
                argument += L'"';
            } else if (quoted && line[1] == L'"') {
                argument += L'"';
                ++line;
            } else {
                quoted = !quoted;
            }
            ++line;
        }
    }
}

HANDLE handle_of(std::FILE* stream)
{
    int descriptor = _fileno(stream);
    return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

// The console's events come to a thread of their own, while the main
// thread goes on writing: each write to a file, and each cut, is made
// under this lock, which the handler takes and keeps to the process's end.
CRITICAL_SECTION output_guard;
bool cut_armed = false;
HANDLE cut_handle = INVALID_HANDLE_VALUE;
LARGE_INTEGER cut_length;
bool interrupts_held = false;   // by the main thread, through hold_interrupts

bool cut_handle_back(HANDLE handle, LARGE_INTEGER length)
{
    return SetFilePointerEx(handle, length, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0;
}

// Ends the process as Windows ends one on Ctrl-C, but at once: ExitProcess
// would flush the C library's streams and run its exit calls, writes after
// the cut.
BOOL WINAPI cut_back_and_end(DWORD)
{
    EnterCriticalSection(&output_guard);
    if (cut_armed)
        cut_handle_back(cut_handle, cut_length);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

bool is_disk_file(HANDLE handle)
{
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

// What a handle the tool writes to is, asked once: each question is a call
// to the system, and under Wine a slow one.
struct output_kind {
    HANDLE handle;
    bool console;
    bool disk;
};

const output_kind& kind_of(HANDLE handle)
{
    static output_kind known[4];
    static std::size_t count = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (known[i].handle == handle)
            return known[i];
    DWORD mode;
    output_kind kind{handle, GetConsoleMode(handle, &mode) != 0, is_disk_file(handle)};
    if (count == sizeof known / sizeof known[0])
        count = 0;
    known[count] = kind;
    return known[count++];
}

bool write_all(HANDLE handle, const char* bytes, std::size_t length)
{
    while (length > 0) {
        DWORD part = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (WriteFile(handle, bytes, part, &written, nullptr) == 0 || written == 0)
            return false;
        bytes += written;
        length -= written;
    }
    return true;
}

// What identifies an open file, a pipe or a device, whatever handle
// reaches it: the 128-bit identity of FileIdInfo (Wine gives one to pipes
// and devices too), or, where a handle was opened with the right to read
// attributes, the volume and index of GetFileInformationByHandle.
struct file_identity {
    unsigned long long volume;
    unsigned char index[16];
};

bool identity_of(HANDLE handle, bool by_id_info, file_identity& identity)
{
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    identity = {};
    if (by_id_info) {
        FILE_ID_INFO information;
        if (GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information) == 0)
            return false;
        identity.volume = information.VolumeSerialNumber;
        std::memcpy(identity.index, information.FileId.Identifier, sizeof identity.index);
    } else {
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &information) == 0)
            return false;
        identity.volume = information.dwVolumeSerialNumber;
        std::memcpy(identity.index, &information.nFileIndexLow, sizeof information.nFileIndexLow);
        std::memcpy(identity.index + 4, &information.nFileIndexHigh, sizeof information.nFileIndexHigh);
    }
    // A file system that gives no identity gives zeros, which tell nothing.
    static const unsigned char none[sizeof identity.index] = {};
    return std::memcmp(identity.index, none, sizeof none) != 0;
}

bool same_identity(HANDLE a, HANDLE b)
{
    for (bool by_id_info : {false, true}) {
        file_identity first;
        file_identity second;
        if (identity_of(a, by_id_info, first) && identity_of(b, by_id_info, second))
            return first.volume == second.volume &&
                   std::memcmp(first.index, second.index, sizeof first.index) == 0;
    }
    return false;
}

// Whether two handles reach one kernel object: CompareObjectHandles, on
// Windows 10 and later, where a handle duplicated by `2>&1` reaches the
// pipe that the first one does.
bool same_object(HANDLE a, HANDLE b)
{
    using compare_handles = BOOL(WINAPI*)(HANDLE, HANDLE);
    HMODULE base = GetModuleHandleW(L"kernelbase.dll");
    auto compare = base != nullptr ? reinterpret_cast<compare_handles>(
                                         reinterpret_cast<void*>(GetProcAddress(base, "CompareObjectHandles")))
                                   : nullptr;
    return compare != nullptr && compare(a, b) != 0;
}

// The name of the object `handle` reaches, as NtQueryObject gives it
// (`\Device\Null` for NUL), or empty.
std::wstring object_name(HANDLE handle)
{
    using query_object = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto query = ntdll != nullptr ? reinterpret_cast<query_object>(
                                        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryObject")))
                                  : nullptr;
    // ObjectNameInformation: a UNICODE_STRING, then the name it points to.
    alignas(UNICODE_STRING) unsigned char information[sizeof(UNICODE_STRING) + 1024 * sizeof(wchar_t)];
    ULONG length = 0;
    if (query == nullptr ||
        query(handle, static_cast<OBJECT_INFORMATION_CLASS>(1), information, sizeof information, &length) != 0)
        return L"";
    const UNICODE_STRING* name = reinterpret_cast<const UNICODE_STRING*>(information);
    return name->Buffer != nullptr ? std::wstring(name->Buffer, name->Length / sizeof(wchar_t)) : L"";
}

} // namespace

void read_command_line(int& argc, char**& argv)
{
    // The C library's arguments are in the ANSI code page, which may not
    // spell what the user typed, and spells what it cannot by a look-alike
    // (C:\Café\ as C:\Cafe\) or a question mark, a wildcard in a script.
    arguments.clear();
    for (const std::wstring& wide : split_command_line(GetCommandLineW()))
        arguments.push_back(spelt_argument(wide.c_str()));
    argument_pointers.clear();
    for (argument& each : arguments)
        argument_pointers.push_back(&each.bytes[0]);
    argument_pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = argument_pointers.data();
}

bool unspelt_character(int index, std::size_t& place, std::uint32_t& code)
{
    if (index < 0 || static_cast<std::size_t>(index) >= arguments.size() ||
        arguments[static_cast<std::size_t>(index)].unspelt_place == 0)
        return false;
    place = arguments[static_cast<std::size_t>(index)].unspelt_place;
    code = arguments[static_cast<std::size_t>(index)].unspelt_code;
    return true;
}

std::FILE* open_to_read(const char* name)
{
    // An argument is opened by its own name; any other name is Shift_JIS.
    for (const argument& each : arguments)
        if (each.bytes.data() == name)
            return _wfopen(each.wide.c_str(), L"rb");
    int length = MultiByteToWideChar(shift_jis, 0, name, -1, nullptr, 0);
    if (length <= 0)
        return nullptr;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(shift_jis, 0, name, -1, &wide[0], length);
    return _wfopen(wide.c_str(), L"rb");
}

void prepare_output_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    InitializeCriticalSection(&output_guard);
    SetConsoleCtrlHandler(cut_back_and_end, TRUE);
}

bool write_output(std::FILE* stream, const char* bytes, std::size_t length)
{
    // Straight to the handle: the stream buffers nothing that could be
    // written after the handler has ended the process.
    HANDLE handle = handle_of(stream);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const output_kind& kind = kind_of(handle);
    if (kind.console) {
        while (length > 0) {
            const void* end = std::memchr(bytes, '\n', length);
            std::size_t line = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - bytes) + 1
                                              : length;
            if (!write_all(handle, bytes, line))
                return false;
            bytes += line;
            length -= line;
        }
        return true;
    }
    // A pipe may wait on its reader for ever: an interrupt does not wait
    // for that write, which takes nothing back that a cut could.
    if (!kind.disk)
        return write_all(handle, bytes, length);
    EnterCriticalSection(&output_guard);
    bool written = write_all(handle, bytes, length);
    LeaveCriticalSection(&output_guard);
    return written;
}

void hold_interrupts(std::FILE* stream)
{
    // Held for a file alone, which no reader holds up.
    interrupts_held = is_disk_file(handle_of(stream));
    if (interrupts_held)
        EnterCriticalSection(&output_guard);
}

void release_interrupts()
{
    if (interrupts_held)
        LeaveCriticalSection(&output_guard);
    interrupts_held = false;
}

bool is_terminal(std::FILE* stream)
{
    // _isatty is true for every character device, NUL included: only a
    // handle with a console mode is the console.
    DWORD mode;
    return GetConsoleMode(handle_of(stream), &mode) != 0;
}

bool same_open_file(std::FILE* a, std::FILE* b)
{
    HANDLE first = handle_of(a);
    HANDLE second = handle_of(b);
    return first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE &&
           (same_object(first, second) || same_identity(first, second));
}

bool is_null_device(std::FILE* stream)
{
    // A character device that is no console, and is the one that "NUL"
    // opens: by its identity (Wine's /dev/null) or by its object's name
    // (Windows' \Device\Null). A serial port takes what it is sent.
    HANDLE handle = handle_of(stream);
    DWORD mode;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR || GetConsoleMode(handle, &mode) != 0)
        return false;
    HANDLE null_device = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE)
        return false;
    std::wstring name = object_name(null_device);
    bool is_null = same_object(handle, null_device) || same_identity(handle, null_device) ||
                   (!name.empty() && object_name(handle) == name);
    CloseHandle(null_device);
    return is_null;
}

bool writes_at_file_end(std::FILE* stream, long long& length)
{
    HANDLE handle = handle_of(stream);
    if (!is_disk_file(handle))
        return false;
    LARGE_INTEGER size;
    LARGE_INTEGER position;
    LARGE_INTEGER zero{};
    if (GetFileSizeEx(handle, &size) == 0 || SetFilePointerEx(handle, zero, &position, FILE_CURRENT) == 0 ||
        position.QuadPart != size.QuadPart)
        return false;
    // Ending the file where it ends changes nothing, and tells whether it
    // may be cut at all: Wine refuses it for a file that a POSIX shell
    // opened.
    if (SetEndOfFile(handle) == 0)
        return false;
    length = size.QuadPart;
    return true;
}

bool cut_file_back(std::FILE* stream, long long length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    EnterCriticalSection(&output_guard);
    bool cut = cut_handle_back(handle_of(stream), at);
    LeaveCriticalSection(&output_guard);
    return cut;
}

void cut_file_back_on_signal(std::FILE* stream, long long length)
{
    EnterCriticalSection(&output_guard);
    cut_handle = handle_of(stream);
    cut_length.QuadPart = length;
    cut_armed = true;
    LeaveCriticalSection(&output_guard);
}

void keep_file_on_signal()
{
    EnterCriticalSection(&output_guard);
    cut_armed = false;
    LeaveCriticalSection(&output_guard);
}

std::FILE* open_unnamed_file()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    // A name of its own, made with CREATE_NEW so that no other file is
    // taken; the system deletes the file when its last handle closes,
    // the process's end included.
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        std::wstring name = std::wstring(folder) + L"trevolk-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(GetTickCount() + attempt) + L".tmp";
        handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return nullptr;
    }
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // Taking a standard stream's number would send what the tool writes
    // there into this file.
    std::FILE* file = descriptor > 2 ? _fdopen(descriptor, "w+b") : nullptr;
    if (file == nullptr)
        _close(descriptor);
    return file;
}
