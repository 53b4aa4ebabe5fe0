// The list maker's host calls on Windows: FindFirstFileExW and
// GetFileInformationByHandle for the tree, ReadFile at an offset for a
// disk image, WideCharToMultiByte for Shift_JIS, GetProcessAffinityMask
// for the processors; for the list, CreateFileW, which follows its links,
// and MoveFileExW, and the console's Ctrl-C and Ctrl-Break, which remove
// the new file first.
#include "host.h"

#include <windows.h>
#include <winioctl.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

// A folder is read by its path, with a search that its opening starts.
struct host_folder_state {
    std::wstring path;
    HANDLE search = INVALID_HANDLE_VALUE;   // none: no entry at all
    WIN32_FIND_DATAW next;                  // what the search found and is not yet taken
    bool found_next = false;
    ~host_folder_state()
    {
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
    }
};

host_folder::host_folder() : state(new host_folder_state) {}

host_folder::~host_folder() = default;

// An image file, or a device such as `\\.\E:` that is read only in whole
// sectors (`sector` bytes; 1 for a file).
struct host_image_state {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::uint64_t size = 0;
    std::uint32_t sector = 1;
    ~host_image_state()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

image_file::image_file() : state(new host_image_state) {}

image_file::~image_file() = default;

const char shown_separator = '\\';
const char* const path_separators = "/\\:";
const host_char host_separator = L'\\';

namespace {

// A path as the user typed it, in UTF-8 (see read_arguments), in UTF-16
// for the calls that take it; and back.
std::wstring wide_path(const std::string& path)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                     nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                        length);
    return wide;
}

std::string narrow_path(std::wstring_view path)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

name_spelling spelling_fault_at(spelling_fault fault, std::size_t position, std::uint32_t code)
{
    return {"", fault, position, code};
}

std::string windows_error(DWORD code)
{
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  text, sizeof text, nullptr);
    while (length > 0 && std::strchr("\r\n. ", text[length - 1]) != nullptr)
        --length;
    return length != 0 ? std::string(text, length) : "error " + std::to_string(code);
}

bool ends_in_separator(const std::wstring& path)
{
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/' || path.back() == L':');
}

std::wstring joined(const std::wstring& folder, const std::wstring& name)
{
    return ends_in_separator(folder) ? folder + name : folder + L'\\' + name;
}

std::int64_t seconds_since_1970(const FILETIME& time)
{
    // FILETIME counts tenths of microseconds since 1601.
    std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) -
        116444736000000000ULL);
    return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

// Opens what `path` names, links followed, and reads its kind, time and
// identity; false with the error code when it cannot.
bool look_closer(const std::wstring& path, entry_status& entry, DWORD& error)
{
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool read = GetFileInformationByHandle(handle, &information) != 0;
    error = read ? 0 : GetLastError();
    CloseHandle(handle);
    if (!read)
        return false;
    DWORD attributes = information.dwFileAttributes;
    entry.kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? host_kind::folder
                 : attributes & FILE_ATTRIBUTE_DEVICE  ? host_kind::other
                                                       : host_kind::file;
    entry.written = seconds_since_1970(information.ftLastWriteTime);
    entry.id = {information.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                    information.nFileIndexLow};
    return true;
}

bool is_not_found(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Starts the search of the folder at `path`; `gone` when there is no such
// folder.
opening start_search(host_folder& folder, std::wstring path, std::string& why)
{
    folder.state->path = std::move(path);
    folder.state->search =
        FindFirstFileExW(joined(folder.state->path, L"*").c_str(), FindExInfoBasic,
                         &folder.state->next, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    folder.state->found_next = folder.state->search != INVALID_HANDLE_VALUE;
    if (folder.state->found_next)
        return opening::opened;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)   // the root of an empty drive
        return opening::opened;
    why = windows_error(error);
    return error == ERROR_PATH_NOT_FOUND ? opening::gone : opening::failed;
}

} // namespace

void read_arguments(int& argc, char**& argv)
{
    // The C library's arguments are in the code page, which may not spell
    // every name; the command line itself is in UTF-16. They are kept for
    // the whole run.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow_path(wide[i]));
    LocalFree(wide);
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

void put_report(const std::string& text)
{
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        std::fputs(text.c_str(), stderr);
        return;
    }
    // The console ends a line as the text stream would: CR LF.
    std::wstring wide;
    for (wchar_t c : wide_path(text)) {
        if (c == L'\n')
            wide += L'\r';
        wide += c;
    }
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

const char* keep_bytes_refusal()
{
    return "Windows names files in UTF-16, which is always converted to Shift_JIS";
}

void use_binary_standard_output()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

std::FILE* open_to_read(const char* path)
{
    return _wfopen(wide_path(path).c_str(), L"rb");
}

std::string error_text(int error)
{
    return windows_error(static_cast<DWORD>(error));
}

bool open_image(const char* path, image_file& image, std::string& why)
{
    std::wstring wide = wide_path(path);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = windows_error(GetLastError());
        return false;
    }
    host_image_state& state = *image.state;
    state.handle = handle;
    if (wide.rfind(L"\\\\.\\", 0) != 0) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle, &size)) {
            why = windows_error(GetLastError());
            return false;
        }
        state.size = static_cast<std::uint64_t>(size.QuadPart);
        return true;
    }
    DWORD returned = 0;
    GET_LENGTH_INFORMATION length;
    if (!DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length,
                         &returned, nullptr)) {
        why = windows_error(GetLastError());
        return false;
    }
    state.size = static_cast<std::uint64_t>(length.Length.QuadPart);
    DISK_GEOMETRY geometry;
    if (DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                        sizeof geometry, &returned, nullptr)
        && geometry.BytesPerSector != 0)
        state.sector = geometry.BytesPerSector;
    else
        state.sector = 4096;   // a multiple of every sector size a FAT volume has
    return true;
}

std::uint64_t image_size(const image_file& image)
{
    return image.state->size;
}

namespace {

// Reads `length` bytes at `offset` as they lie, with the offset in the
// call's OVERLAPPED, so that threads reading at once share no position.
bool read_at(HANDLE handle, std::uint64_t offset, char* into, std::size_t length, std::string& why)
{
    while (length > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD asked = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD got = 0;
        if (!ReadFile(handle, into, asked, &got, &at)) {
            DWORD error = GetLastError();
            why = error == ERROR_HANDLE_EOF
                      ? "the file ends before byte " + std::to_string(offset + length)
                      : windows_error(error);
            return false;
        }
        if (got == 0) {
            why = "the file ends before byte " + std::to_string(offset + length);
            return false;
        }
        into += got;
        offset += got;
        length -= got;
    }
    return true;
}

}

bool read_image(const image_file& image, std::uint64_t offset, void* buffer, std::size_t length,
                std::string& why)
{
    const host_image_state& state = *image.state;
    if (state.sector == 1)
        return read_at(state.handle, offset, static_cast<char*>(buffer), length, why);
    // A device takes whole sectors into memory aligned to them: read the
    // sectors that hold the bytes asked for, and copy those out.
    std::uint64_t start = offset / state.sector * state.sector;
    std::uint64_t end = (offset + length + state.sector - 1) / state.sector * state.sector;
    std::size_t span = static_cast<std::size_t>(end - start);
    void* sectors = VirtualAlloc(nullptr, span, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (sectors == nullptr) {
        why = windows_error(GetLastError());
        return false;
    }
    bool read = read_at(state.handle, start, static_cast<char*>(sectors), span, why);
    if (read)
        std::memcpy(buffer, static_cast<char*>(sectors) + (offset - start), length);
    VirtualFree(sectors, 0, MEM_RELEASE);
    return read;
}

bool open_top_folder(const char* dir, host_folder& folder, file_id& id, std::string& why)
{
    std::wstring path = wide_path(dir);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? "no such directory"
                  : windows_error(error);
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "not a directory";
        return false;
    }
    entry_status top;
    DWORD error;
    if (!look_closer(path, top, error)) {
        why = windows_error(error);
        return false;
    }
    id = top.id;
    return start_search(folder, path, why) == opening::opened;
}

opening open_folder(const host_folder& top, host_name_view path, host_folder& folder,
                    std::string& why)
{
    return start_search(folder, joined(top.state->path, host_name(path)), why);
}

bool identify_folder(const host_folder& top, host_name_view path, file_id& id)
{
    entry_status closer;
    DWORD error;
    if (!look_closer(joined(top.state->path, host_name(path)), closer, error) ||
        closer.kind != host_kind::folder)
        return false;
    id = closer.id;
    return true;
}

namespace {

// Takes the entry the search found last into `found`, but `.` and `..`.
void take_entry(const WIN32_FIND_DATAW& read, folder_entries& found)
{
    const wchar_t* name = read.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
        return;
    entry_status& entry = found.entries.emplace_back();
    entry.name = static_cast<std::uint32_t>(found.names.size());
    entry.name_length = static_cast<std::uint32_t>(std::wcslen(name));
    found.names.append(name, entry.name_length + 1);
    DWORD attributes = read.dwFileAttributes;
    entry.read_as_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // A folder's identity, and a link's target, take a closer look; the
    // search tells all of any other entry.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    entry.kind = attributes & FILE_ATTRIBUTE_DEVICE ? host_kind::other : host_kind::file;
    entry.written = seconds_since_1970(read.ftLastWriteTime);
}

} // namespace

reading read_folder(host_folder& folder, std::size_t most, folder_entries& found,
                    std::string& why)
{
    host_folder_state& state = *folder.state;
    while (state.found_next) {
        if (found.entries.size() >= most)
            return reading::more;
        take_entry(state.next, found);
        if (!FindNextFileW(state.search, &state.next)) {
            state.found_next = false;
            DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES) {
                why = windows_error(error);
                return reading::failed;
            }
        }
    }
    return reading::whole;
}

void look_at_entry(const host_folder& folder, folder_entries& found, std::size_t at)
{
    entry_status& entry = found.entries[at];
    if (entry.kind != host_kind::not_looked_at)
        return;
    DWORD error;
    if (look_closer(joined(folder.state->path, host_name(found.name(entry))), entry, error))
        return;
    entry.error = static_cast<int>(error);
    entry.kind = !is_not_found(error) ? host_kind::unreadable
                 : entry.read_as_folder ? host_kind::gone
                                        : host_kind::link_to_nothing;
}

bool local_time(std::int64_t written, std::tm& local)
{
    std::time_t seconds = static_cast<std::time_t>(written);
    return localtime_s(&local, &seconds) == 0;
}

bool identify(const host_folder& folder, const folder_entries& found, std::size_t at,
              file_id& id)
{
    entry_status closer;
    DWORD error;
    if (!look_closer(joined(folder.state->path, host_name(found.name(found.entries[at]))), closer,
                     error))
        return false;
    id = closer.id;
    return true;
}

name_spelling spell_in_shift_jis(host_name_view name, bool)
{
    name_spelling spelling{"", spelling_fault::none, 0, 0};
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size();) {
        ++characters;
        wchar_t c = name[i];
        if (c < 0x80) {
            spelling.dos += static_cast<char>(c);
            ++i;
            continue;
        }
        bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                    name[i + 1] <= 0xDFFF;
        int units = pair ? 2 : 1;
        std::uint32_t code = pair ? 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00) : c;
        char bytes[8];
        BOOL defaulted = FALSE;
        int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &name[i], units, bytes,
                                         sizeof bytes, nullptr, &defaulted);
        wchar_t back[4];
        int back_units =
            length > 0 ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, back, 4) : 0;
        if (length <= 0 || defaulted || back_units != units ||
            std::wmemcmp(back, &name[i], units) != 0)
            return spelling_fault_at(spelling_fault::no_shift_jis, characters, code);
        spelling.dos.append(bytes, length);
        i += units;
    }
    return spelling;
}

bool name_from_shift_jis(std::string_view bytes, host_name& name)
{
    name.clear();
    if (bytes.empty())
        return true;
    int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, 0);
    if (length > 0) {
        name.resize(static_cast<std::size_t>(length));
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                            static_cast<int>(bytes.size()), name.data(), length);
        return true;
    }
    for (char c : bytes)
        name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return false;
}

std::string shown_name(host_name_view name)
{
    return narrow_path(name);
}

std::string shown_argument(const char* argument)
{
    // UTF-8 already: see read_arguments.
    return argument;
}

unsigned usable_processors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned processors = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++processors;
    return processors > 0 ? processors : 1;
}

void give_back_freed_memory()
{
    // The heap takes each large block from the system on its own, and
    // gives it back when it is freed.
}

void leave_interrupts_to_main_thread()
{
    // The console's events come to a thread of their own.
}

unsigned long process_number()
{
    return static_cast<unsigned long>(_getpid());
}

namespace {

// A C stream over the handle `handle`, which it then owns.
bool stream_over(HANDLE handle, std::FILE*& file, std::string& why)
{
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        why = std::strerror(errno);
        CloseHandle(handle);
        return false;
    }
    file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        _close(descriptor);
        return false;
    }
    return true;
}

} // namespace

bool follow_links(const std::string& list, std::string& target, list_target_kind& kind,
                  std::string& why)
{
    // Opening follows every link; the handle then names what they lead to.
    target = list;
    std::wstring path = wide_path(list);
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            why = windows_error(error);
            return false;
        }
        kind = list_target_kind::none;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        kind = list_target_kind::other;
    } else if (!GetFileInformationByHandle(handle, &information)) {
        why = windows_error(GetLastError());
        CloseHandle(handle);
        return false;
    } else {
        kind = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? list_target_kind::folder
                                                                        : list_target_kind::file;
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
            wchar_t final_path[32768];
            DWORD length = GetFinalPathNameByHandleW(handle, final_path, 32768, FILE_NAME_NORMALIZED);
            if (length > 0 && length < 32768)
                target = narrow_path(std::wstring_view(final_path, length));
        }
    }
    CloseHandle(handle);
    return true;
}

bool open_existing(const std::string& path, std::FILE*& file, std::string& why)
{
    HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = windows_error(GetLastError());
        return false;
    }
    return stream_over(handle, file, why);
}

creation create_new_file(const std::string& path, const std::string&, std::FILE*& file,
                         file_id& id, std::string& why)
{
    // Shared for deletion, so that an interrupted run can remove it while
    // it is open.
    HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        why = windows_error(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? creation::exists
                                                                            : creation::failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information))
        id = {information.dwVolumeSerialNumber,
              static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                  information.nFileIndexLow};
    if (!stream_over(handle, file, why)) {
        DeleteFileW(wide_path(path).c_str());
        return creation::failed;
    }
    return creation::made;
}

creation create_unnamed_file(const std::string&, const std::string&, std::FILE*&, std::string&)
{
    // Windows names every file it makes.
    return creation::refused;
}

creation name_unnamed_file(std::FILE*, const std::string&, std::string& why)
{
    why = windows_error(ERROR_NOT_SUPPORTED);
    return creation::failed;
}

void remove_file(const std::string& path)
{
    DeleteFileW(wide_path(path).c_str());
}

bool replace_file(const std::string& temporary, const std::string& list, std::string& why)
{
    if (MoveFileExW(wide_path(temporary).c_str(), wide_path(list).c_str(),
                    MOVEFILE_REPLACE_EXISTING))
        return true;
    why = windows_error(GetLastError());
    return false;
}

namespace {

// The file an interrupt removes, or empty; the handler runs in a thread
// of its own, so the two take turns at it.
SRWLOCK removal_guard = SRWLOCK_INIT;
std::wstring removal_path;

// Every event a console sends ends the process unless a handler keeps it
// going: remove the file, and pass the event on to the handler that ends
// it. The file is open, shared for deletion, so it goes when the process
// has closed it.
BOOL WINAPI remove_and_end(DWORD)
{
    AcquireSRWLockExclusive(&removal_guard);
    if (!removal_path.empty())
        DeleteFileW(removal_path.c_str());
    ReleaseSRWLockExclusive(&removal_guard);
    return FALSE;
}

} // namespace

void hold_interrupts()
{
    AcquireSRWLockExclusive(&removal_guard);
}

void release_interrupts()
{
    ReleaseSRWLockExclusive(&removal_guard);
}

void remove_on_interrupt(const std::string& path)
{
    static bool caught = false;
    if (!caught && !path.empty())
        caught = SetConsoleCtrlHandler(remove_and_end, TRUE) != 0;
    removal_path = wide_path(path);
}
