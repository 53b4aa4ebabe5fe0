// The tool's platform calls on Windows: the C library's descriptors over
// file handles, GetFileInformationByHandle, SetEndOfFile, and a temporary
// file opened with FILE_FLAG_DELETE_ON_CLOSE.
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

// What a signal handler needs to cut the script's file back.
volatile std::sig_atomic_t cut_armed = 0;
HANDLE cut_handle = INVALID_HANDLE_VALUE;
LARGE_INTEGER cut_length;

const int ending_signals[] = {SIGINT, SIGBREAK, SIGTERM};

HANDLE handle_of(std::FILE* stream)
{
    int descriptor = _fileno(stream);
    return descriptor < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

bool cut_handle_back(HANDLE handle, LARGE_INTEGER length)
{
    return SetFilePointerEx(handle, length, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle) != 0;
}

// The C library runs a handler for Ctrl-C on a thread of its own.
extern "C" void cut_back_and_end(int signal_number)
{
    if (cut_armed != 0)
        cut_handle_back(cut_handle, cut_length);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A file's identity: its volume's serial number and its index there, from
// GetFileInformationByHandle, or, where a handle was opened without the
// right to read its attributes (as Wine hands over the standard streams),
// the 128-bit identity of FileIdInfo.
struct file_identity {
    unsigned long long volume;
    unsigned char index[16];
};

bool identity_of(std::FILE* stream, bool by_id_info, file_identity& identity)
{
    HANDLE handle = handle_of(stream);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    identity = {};
    if (by_id_info) {
        FILE_ID_INFO information;
        if (GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information) == 0)
            return false;
        identity.volume = information.VolumeSerialNumber;
        std::memcpy(identity.index, information.FileId.Identifier, sizeof identity.index);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information) == 0)
        return false;
    identity.volume = information.dwVolumeSerialNumber;
    std::memcpy(identity.index, &information.nFileIndexLow, sizeof information.nFileIndexLow);
    std::memcpy(identity.index + 4, &information.nFileIndexHigh, sizeof information.nFileIndexHigh);
    return true;
}

} // namespace

void prepare_output_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
    // Files only: pipes and devices have no such identity to compare.
    for (bool by_id_info : {false, true}) {
        file_identity first;
        file_identity second;
        if (identity_of(a, by_id_info, first) && identity_of(b, by_id_info, second))
            return first.volume == second.volume &&
                   std::memcmp(first.index, second.index, sizeof first.index) == 0;
    }
    return false;
}

bool is_null_device(std::FILE*)
{
    // NUL is a character device as a serial port is; the script is held
    // back for both.
    return false;
}

bool writes_at_file_end(std::FILE* stream, long long& length)
{
    HANDLE handle = handle_of(stream);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    LARGE_INTEGER size;
    LARGE_INTEGER position;
    LARGE_INTEGER zero{};
    if (GetFileSizeEx(handle, &size) == 0 || SetFilePointerEx(handle, zero, &position, FILE_CURRENT) == 0 ||
        position.QuadPart != size.QuadPart)
        return false;
    // Ending the file where it ends changes nothing, and tells whether it
    // may be cut at all.
    if (SetEndOfFile(handle) == 0)
        return false;
    length = size.QuadPart;
    return true;
}

bool cut_file_back(std::FILE* stream, long long length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    return cut_handle_back(handle_of(stream), at);
}

void cut_file_back_on_signal(std::FILE* stream, long long length)
{
    cut_handle = handle_of(stream);
    cut_length.QuadPart = length;
    cut_armed = 1;
    for (int signal_number : ending_signals)
        std::signal(signal_number, cut_back_and_end);
}

void keep_file_on_signal()
{
    cut_armed = 0;
}

std::FILE* open_unnamed_file()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    // A name of its own, made with CREATE_NEW so that no other file is
    // taken; the system deletes the file when its last handle closes.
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
