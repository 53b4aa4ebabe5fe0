// The list maker's host calls: the POSIX spelling (opendir, fstatat, iconv,
// open and rename) and the Windows one (FindFirstFileExW,
// WideCharToMultiByte, MoveFileExA).
#include "host.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Gives the list maker one set of calls over two kinds of host: reading folders, spelling names in
// code page 932, and making and renaming the output file. A walk starts with open_top_folder,
// read_folder fills in each entry's kind, time and, where the host tells it cheaply, identity, and
// open_folder goes down into one of those entries while its parent is still open. A failed call
// returns false or null with the reason in `why`, but an entry that cannot be examined is still
// handed over, marked by its kind and error, so the rest of its folder is read. Output goes
// through create_beside first and replace_file last, with the caller writing and closing the
// stream in between.
name_spelling spelling_fault_at(spelling_fault fault, std::size_t position, std::uint32_t code)
{
    return {"", fault, position, code};
}

} // namespace

#if defined(_WIN32)

namespace {

// The system's text ends in a full stop and a line break, which are trimmed so that the words fit
// inside a longer report. When the system has no English text for the code the length is 0 and the
// number stands in, as in "error 1234".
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

// A colon counts as well: C: joined to X must give C:X, in the drive's current folder, while C:\X
// would be in its root.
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
    // Rounds down on both sides of 1970, where plain division would round towards zero. One tick
    // before 1970 is -1, and -((1 + 9999999) / 10000000) gives -1 second, not 0.
    return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

// Opens what `path` names, links followed, and reads its kind, time and
// identity; false with the error code when it cannot.
bool look_closer(const std::wstring& path, host_entry& entry, DWORD& error)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all. Asking for attributes
    // alone, and sharing everything, lets files that other programs hold open be examined too.
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool read = GetFileInformationByHandle(handle, &information) != 0;
    // The error code is taken before CloseHandle, which may overwrite it.
    error = read ? 0 : GetLastError();
    CloseHandle(handle);
    if (!read)
        return false;
    DWORD attributes = information.dwFileAttributes;
    entry.kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? host_kind::folder
                 : attributes & FILE_ATTRIBUTE_DEVICE  ? host_kind::other
                                                       : host_kind::file;
    entry.written = seconds_since_1970(information.ftLastWriteTime);
    // The volume's serial number and the 64-bit file index together tell whether two paths lead to
    // the same thing, which is how the walk notices a link back to a folder it is inside.
    entry.id = {information.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                    information.nFileIndexLow};
    return true;
}

} // namespace

// This host's folder is just a path, so there is no handle to release.
host_folder::~host_folder() {}

bool open_top_folder(const char* dir, host_folder& folder, file_id& id, std::string& why)
{
    // With -1 as the input length the count includes the closing null: C:\BAK gives 7, and the
    // string is made 6 long with the null falling on its own terminator. A failed conversion gives
    // 0 and an empty path, which the attribute query then refuses.
    int length = MultiByteToWideChar(CP_ACP, 0, dir, -1, nullptr, 0);
    std::wstring path(length > 0 ? length - 1 : 0, L'\0');
    MultiByteToWideChar(CP_ACP, 0, dir, -1, path.data(), length);
    // Asked before look_closer so that a missing directory and a path that is a file each get
    // their own words in `why`.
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
    // The folder and its identity are set only after every check has passed.
    folder.path = path;
    id = top.id;
    return true;
}

// Succeeds without touching the disk, so a folder that may not be read is reported by read_folder
// instead.
bool open_folder(const host_folder& parent, const host_entry& entry, host_folder& folder,
                 std::string&)
{
    // Nothing is held open: the folder is read by its path.
    folder.path = joined(parent.path, entry.name);
    return true;
}

bool read_folder(host_folder& folder, std::vector<host_entry>& entries, std::string& why)
{
    WIN32_FIND_DATAW found;
    // FindExInfoBasic leaves out the alternate short names, which nothing here uses, and the large
    // fetch asks for more entries in each trip to the disk.
    HANDLE search = FindFirstFileExW(joined(folder.path, L"*").c_str(), FindExInfoBasic, &found,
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
        // The folder itself and its parent are not entries, and walking into them would not end.
        // In a do loop `continue` goes to the condition, so FindNextFileW still moves on.
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0)))
            continue;
        // A plain file keeps these values and is not opened, which saves a call for each file. Its
        // identity stays {0, 0} until identify asks for it.
        host_entry entry{name, host_kind::file, seconds_since_1970(found.ftLastWriteTime), {0, 0},
                         ""};
        DWORD attributes = found.dwFileAttributes;
        // For a link the search data describes the link itself, so its kind and time must come
        // from look_closer, which follows it.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A folder's identity, and a link's target, take a closer look.
            DWORD error;
            if (!look_closer(joined(folder.path, entry.name), entry, error)) {
                bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
                // Not found means a missing target only when the entry is a link. Without the link
                // attribute the same error means the entry could not be reached, perhaps because
                // it has just been deleted.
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
    // Read before FindClose can change it. The loop ends in the same way at the last entry and on
    // a failure, and only ERROR_NO_MORE_FILES means that the folder was read whole.
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        why = windows_error(error);
        return false;
    }
    return true;
}

// Microsoft's localtime_s takes the result first and returns 0 on success. It refuses times before
// 1970, which then come back as false.
bool local_time(std::int64_t written, std::tm& local)
{
    std::time_t seconds = static_cast<std::time_t>(written);
    return localtime_s(&local, &seconds) == 0;
}

// Opens the entry again, since read_folder leaves a plain file's identity at zero. This is a call
// to the disk, so it is best asked only about likely candidates.
bool identify(const host_folder& folder, const host_entry& entry, file_id& id)
{
    host_entry closer{};
    DWORD error;
    if (!look_closer(joined(folder.path, entry.name), closer, error))
        return false;
    id = closer.id;
    return true;
}

// Converts one character at a time so that a fault can name its position, counted from 1 in
// characters and not in UTF-16 units. The flag for keeping bytes has no effect here, as names
// arrive in UTF-16.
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
        // Two surrogates in the right order make one character. A lone one goes on as a single
        // unit and is left for the conversion to refuse.
        bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
                    name[i + 1] <= 0xDFFF;
        int units = pair ? 2 : 1;
        // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200, or U+1F600.
        std::uint32_t code = pair ? 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00) : c;
        char bytes[8];
        BOOL defaulted = FALSE;
        int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &name[i], units, bytes,
                                         sizeof bytes, nullptr, &defaulted);
        wchar_t back[4];
        int back_units =
            length > 0 ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, length, back, 4) : 0;
        // A character is accepted only if it comes back from code page 932 as the very units it
        // started from. This catches a default character put in its place, as well as a spelling
        // that belongs to some other character.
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
    // The first call measures and the second fills. The size is passed without a terminator, so
    // none is counted, and an empty name gives an empty string.
    int length = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string shown(length > 0 ? length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), shown.data(),
                        length, nullptr, nullptr);
    return shown;
}

// Returns an open stream with its name in `temporary`, or null with `temporary` empty, so that the
// caller has a file to remove only when one was made. The identity lets the walk leave this file
// out when it lies inside the tree.
std::FILE* create_beside(const std::string& list, std::string& temporary, file_id& id,
                         std::string& why)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process number and attempt make the name, as in OUT.LST.1234-0.tmp. Being in the list's
        // own folder keeps it on the same volume for the later rename.
        temporary = list + "." + std::to_string(_getpid()) + "-" + std::to_string(attempt) + ".tmp";
        int file = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                         _S_IREAD | _S_IWRITE);
        if (file >= 0) {
            BY_HANDLE_FILE_INFORMATION information;
            if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(file)),
                                           &information))
                id = {information.dwVolumeSerialNumber,
                      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                          information.nFileIndexLow};
            std::FILE* stream = _fdopen(file, "wb");
            if (stream == nullptr) {
                // The reason is noted before the clean-up calls can change errno. A failed _fdopen
                // has not taken over the descriptor, so it is closed here.
                why = std::strerror(errno);
                _close(file);
                std::remove(temporary.c_str());
                temporary.clear();
            }
            return stream;
        }
        // Only a name already taken is worth another number; a missing folder or a refused
        // permission would fail 100 times alike.
        if (errno != EEXIST)
            break;
    }
    why = std::strerror(errno);
    temporary.clear();
    return nullptr;
}

bool replace_file(const std::string& temporary, const std::string& list, std::string& why)
{
    // Without the flag the move would fail whenever an older list exists. On failure the temporary
    // file stays, for the caller to remove.
    if (MoveFileExA(temporary.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    why = windows_error(GetLastError());
    return false;
}

#else

namespace {

// The length of the UTF-8 sequence at `p`, at most `left` bytes, with its
// code point in `code`; 0 when the bytes there are not UTF-8: a stray or
// missing continuation byte, an overlong form, a surrogate, or beyond
// U+10FFFF.
std::size_t utf8_sequence(const unsigned char* p, std::size_t left, std::uint32_t& code)
{
    std::size_t length;
    std::uint32_t least;
    // Bytes 80 to BF only continue a sequence, C0 and C1 could only begin an overlong form, and F5
    // upwards would pass U+10FFFF. `p[0]` is read before `left` is looked at, so there must be at
    // least one byte.
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        least = 0x80;
        code = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        least = 0x800;
        code = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        least = 0x10000;
        code = p[0] & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is refused before its missing bytes are read.
    if (left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 starts as 3, becomes 0xC1 and then
        // 0x3042.
        code = code << 6 | (p[i] & 0x3F);
    }
    // Catches what the first byte alone does not show: E0 80 AF gives 0x2F, below 0x800; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The C library's converters between UTF-8 and code page 932, opened when
// the first name that is not ASCII needs them.
struct shift_jis_converters {
    // iconv_open returns this value on failure, so it serves for both "not yet opened" and "could
    // not be opened", and the destructor closes neither.
    iconv_t to = reinterpret_cast<iconv_t>(-1);
    iconv_t from = reinterpret_cast<iconv_t>(-1);
    // Says that opening was tried, not that it worked, so a host without the converter is asked
    // once and not again for every name.
    bool opened = false;
    ~shift_jis_converters()
    {
        if (to != reinterpret_cast<iconv_t>(-1))
            iconv_close(to);
        if (from != reinterpret_cast<iconv_t>(-1))
            iconv_close(from);
    }
};

// Converts `length` bytes with `converter` into `out`; false when it cannot.
bool convert(iconv_t converter, const char* bytes, std::size_t length, char (&out)[8],
             std::size_t& out_length)
{
    // iconv takes a pointer to bytes that are not const, hence the copy. `length` may be at most
    // 8; a UTF-8 character has up to 4 bytes, and a converted one comes from a buffer of 8.
    char in[8];
    std::memcpy(in, bytes, length);
    char* in_next = in;
    char* out_next = out;
    std::size_t in_left = length;
    std::size_t out_left = sizeof out;
    // Returns the converter to its starting state, so that a character refused earlier cannot
    // affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Only -1 or input left over is a failure here. iconv may also return a count of characters it
    // converted inexactly, and those are caught by the caller's comparison after converting back.
    if (iconv(converter, &in_next, &in_left, &out_next, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0)
        return false;
    out_length = sizeof out - out_left;
    return true;
}

} // namespace

host_folder::~host_folder()
{
    // closedir also closes the descriptor that fdopendir took over, so it must not be closed
    // separately.
    if (stream != nullptr)
        closedir(stream);
}

bool open_top_folder(const char* dir, host_folder& folder, file_id& id, std::string& why)
{
    int descriptor = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (descriptor < 0) {
        // Kept in a variable because the stat call below may change errno.
        int error = errno;
        // ENOTDIR has two causes. For A.TXT itself stat succeeds, so it is "not a directory"; for
        // A.TXT/X, where an earlier piece is the file, stat fails too and the directory does not
        // exist.
        why = error == ENOENT                                     ? "no such directory"
              : error == ENOTDIR && stat(dir, &status) == 0 ? "not a directory"
              : error == ENOTDIR                            ? "no such directory"
                                                            : std::strerror(error);
        return false;
    }
    // If either call fails the stream is null and the descriptor still belongs to this function,
    // so it is closed here and the destructor has nothing to do.
    if (fstat(descriptor, &status) != 0 || (folder.stream = fdopendir(descriptor)) == nullptr) {
        why = std::strerror(errno);
        close(descriptor);
        return false;
    }
    id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

bool open_folder(const host_folder& parent, const host_entry& entry, host_folder& folder,
                 std::string& why)
{
    // The name is looked up from the parent's open descriptor, not from a full path, so the depth
    // of the tree does not run into the limit on path length. The parent's stream must be open.
    int descriptor =
        openat(dirfd(parent.stream), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || (folder.stream = fdopendir(descriptor)) == nullptr) {
        why = std::strerror(errno);
        if (descriptor >= 0)
            close(descriptor);
        return false;
    }
    return true;
}

bool read_folder(host_folder& folder, std::vector<host_entry>& entries, std::string& why)
{
    // Borrowed from the stream, which goes on owning it.
    int descriptor = dirfd(folder.stream);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because the fstatat calls below may have set it.
        errno = 0;
        const dirent* found = readdir(folder.stream);
        if (found == nullptr) {
            if (errno == 0)
                return true;
            why = std::strerror(errno);
            return false;
        }
        const char* name = found->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        host_entry& entry = entries.emplace_back();
        entry.name = name;
        // One question for type and time together, links followed.
        struct stat status;
        if (fstatat(descriptor, name, &status, 0) == 0) {
            entry.kind = S_ISDIR(status.st_mode)   ? host_kind::folder
                         : S_ISREG(status.st_mode) ? host_kind::file
                                                   : host_kind::other;
            entry.written = status.st_mtime;
            entry.id = {static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
            continue;
        }
        // Saved first, as the second fstatat would overwrite it.
        int error = errno;
        entry.kind = host_kind::unreadable;
        entry.error = std::strerror(error);
        // The second question is about the entry itself, not its target. An entry deleted since
        // readdir returned it fails this one as well and stays unreadable, while a dangling link
        // or a loop of links is known as a link.
        if ((error == ENOENT || error == ELOOP) &&
            fstatat(descriptor, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
            entry.kind = host_kind::link_to_nothing;
    }
}

bool local_time(std::int64_t written, std::tm& local)
{
    // localtime_r need not read the time zone itself: read it once.
    static const bool zone_read = (tzset(), true);
    (void)zone_read;
    std::time_t seconds = static_cast<std::time_t>(written);
    return localtime_r(&seconds, &local) != nullptr;
}

// `id` is assigned whatever the kind, so the caller must go by the result.
bool identify(const host_folder&, const host_entry& entry, file_id& id)
{
    // The one question asked of every entry has told already.
    id = entry.id;
    return entry.kind == host_kind::file || entry.kind == host_kind::folder;
}

name_spelling spell_in_shift_jis(const host_name& name, bool keep_bytes)
{
    static shift_jis_converters converters;
    name_spelling spelling{"", spelling_fault::none, 0, 0};
    // Where char is signed, bytes from 0x80 upwards would be negative and pass for ASCII; the
    // unsigned view prevents that.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    std::size_t i = 0;
    while (i < name.size() && p[i] < 0x80)
        ++i;
    // Kept bytes are passed on unchecked by any converter, and a name all in ASCII does not need
    // one, so both work on a host that lacks code page 932.
    if (keep_bytes || i == name.size()) {
        // ASCII is spelt alike in UTF-8 and code page 932.
        spelling.dos = name;
        return spelling;
    }
    if (!converters.opened) {
        converters.opened = true;
        converters.to = iconv_open("CP932", "UTF-8");
        converters.from = iconv_open("UTF-8", "CP932");
    }
    if (converters.to == reinterpret_cast<iconv_t>(-1) ||
        converters.from == reinterpret_cast<iconv_t>(-1))
        return spelling_fault_at(spelling_fault::no_converter, 0, 0);

    spelling.dos.assign(name, 0, i);
    // Each byte of the ASCII prefix is one character, so counting resumes from `i`: in AB followed
    // by a character with no spelling, the fault is at character 3.
    std::size_t characters = i;
    while (i < name.size()) {
        ++characters;
        if (p[i] < 0x80) {
            spelling.dos += name[i++];
            continue;
        }
        std::uint32_t code;
        // This fault counts bytes and carries the byte itself, while the one below counts
        // characters and carries a code point. After one three-byte character a stray FF is
        // reported as byte 4.
        std::size_t length = utf8_sequence(p + i, name.size() - i, code);
        if (length == 0)
            return spelling_fault_at(spelling_fault::not_utf8, i + 1, p[i]);
        // One character at a time, and back again: glibc's code page 932
        // takes a yen sign to 0x5C, which comes back as a backslash.
        char bytes[8];
        char back[8];
        std::size_t bytes_length;
        std::size_t back_length;
        // The yen sign shows why lengths are compared first: C2 A5 becomes 5C and returns as the
        // single byte 5C, so 1 differs from 2 and the name is refused.
        if (!convert(converters.to, name.data() + i, length, bytes, bytes_length) ||
            !convert(converters.from, bytes, bytes_length, back, back_length) ||
            back_length != length || std::memcmp(back, name.data() + i, length) != 0)
            return spelling_fault_at(spelling_fault::no_shift_jis, characters, code);
        spelling.dos.append(bytes, bytes_length);
        i += length;
    }
    return spelling;
}

// The bytes are returned as the host holds them, even when they are not UTF-8, so a caller that
// prints them has to escape them.
std::string shown_name(const host_name& name)
{
    return name;
}

std::FILE* create_beside(const std::string& list, std::string& temporary, file_id& id,
                         std::string& why)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = list + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // Made new, so that no file already there is written; the mode the
        // user's mask allows, as for any file a command makes.
        int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            struct stat status;
            // If the query fails `id` keeps the value it came with, and the file is still used.
            if (fstat(descriptor, &status) == 0)
                id = {static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
            // From here fclose on the stream closes the descriptor too; only when no stream was
            // made is it closed by hand and the new file removed.
            std::FILE* stream = fdopen(descriptor, "wb");
            if (stream == nullptr) {
                why = std::strerror(errno);
                close(descriptor);
                std::remove(temporary.c_str());
                temporary.clear();
            }
            return stream;
        }
        if (errno != EEXIST)
            break;
    }
    // Reached by a real failure or after 100 taken names, when errno is still EEXIST and the
    // reason reads that the file exists.
    why = std::strerror(errno);
    temporary.clear();
    return nullptr;
}

bool replace_file(const std::string& temporary, const std::string& list, std::string& why)
{
    // rename puts the new file in the old one's place in a single step, so a reader finds either
    // the old list or the new one. It works only within one file system, which create_beside sees
    // to by using the list's own folder.
    if (std::rename(temporary.c_str(), list.c_str()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

#endif
