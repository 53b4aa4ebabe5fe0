// The list maker's host calls on Windows: FindFirstFileExW and
// GetFileInformationByHandle for the tree, WideCharToMultiByte for
// Shift_JIS, _open with _O_EXCL and MoveFileExA for the list.
#include "host.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

// Nothing is held open: a folder is read by its path.
struct host_folder_state {
    std::wstring path;
};

host_folder::host_folder() : state(new host_folder_state) {}

host_folder::~host_folder() = default;

const char shown_separator = '\\';
const char* const path_separators = "/\\:";

namespace {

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
bool look_closer(const std::wstring& path, host_entry& entry, DWORD& error)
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

} // namespace

void use_binary_output()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool open_top_folder(const char* dir, host_folder& folder, file_id& id, std::string& why)
{
    int length = MultiByteToWideChar(CP_ACP, 0, dir, -1, nullptr, 0);
    std::wstring path(length > 0 ? length - 1 : 0, L'\0');
    MultiByteToWideChar(CP_ACP, 0, dir, -1, path.data(), length);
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
    host_entry top{};
    DWORD error;
    if (!look_closer(path, top, error)) {
        why = windows_error(error);
        return false;
    }
    folder.state->path = path;
    id = top.id;
    return true;
}

bool open_folder(const host_folder& parent, const host_name& name, host_folder& folder,
                 std::string&)
{
    folder.state->path = joined(parent.state->path, name);
    return true;
}

bool read_folder(host_folder& folder, std::vector<host_entry>& entries, std::string& why)
{
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(joined(folder.state->path, L"*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)   // the root of an empty drive
            return true;
        why = windows_error(error);
        return false;
    }
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        host_entry entry{name, host_kind::file, seconds_since_1970(found.ftLastWriteTime), {0, 0},
                         ""};
        DWORD attributes = found.dwFileAttributes;
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A folder's identity, and a link's target, take a closer look.
            DWORD error;
            if (!look_closer(joined(folder.state->path, entry.name), entry, error)) {
                bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
                entry.kind = link && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                                 ? host_kind::link_to_nothing
                                 : host_kind::unreadable;
                entry.error = windows_error(error);
            }
        } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
            entry.kind = host_kind::other;
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        why = windows_error(error);
        return false;
    }
    return true;
}

bool local_time(std::int64_t written, std::tm& local)
{
    std::time_t seconds = static_cast<std::time_t>(written);
    return localtime_s(&local, &seconds) == 0;
}

bool identify(const host_folder& folder, const host_entry& entry, file_id& id)
{
    host_entry closer{};
    DWORD error;
    if (!look_closer(joined(folder.state->path, entry.name), closer, error))
        return false;
    id = closer.id;
    return true;
}

name_spelling spell_in_shift_jis(const host_name& name, bool)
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

std::string shown_name(const host_name& name)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string shown(length > 0 ? length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), shown.data(),
                        length, nullptr, nullptr);
    return shown;
}

unsigned long process_number()
{
    return static_cast<unsigned long>(_getpid());
}

creation create_new_file(const std::string& path, std::FILE*& file, file_id& id, std::string& why)
{
    int descriptor = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                           _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return errno == EEXIST ? creation::exists : creation::failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)),
                                   &information))
        id = {information.dwVolumeSerialNumber,
              static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                  information.nFileIndexLow};
    file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        _close(descriptor);
        std::remove(path.c_str());
        return creation::failed;
    }
    return creation::made;
}

bool replace_file(const std::string& temporary, const std::string& list, std::string& why)
{
    if (MoveFileExA(temporary.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    why = windows_error(GetLastError());
    return false;
}
