// Win32 half of the platform layer: files, environment, registry, processes, OEM code page,
// shell and GDI, all through the wide (UTF-16) calls.
// rand_s, the system's random source, is declared only on request.
#define _CRT_RAND_S
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {

// The one conversion between the program's UTF-8 and the system's UTF-16 (and, for OEM text,
// from that code page): every call below that takes or gives text goes through these.
std::wstring MultiByteToWide(UINT code_page, const char *text) {
    int n = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::wstring Utf8ToWide(const char *text) {
    return MultiByteToWide(CP_UTF8, text);
}

std::wstring Utf8ToWide(const std::string &text) {
    return Utf8ToWide(text.c_str());
}

std::string WideToUtf8(const wchar_t *wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

// The system's text for an error code, without the line end it comes with.
std::string SystemMessage(DWORD error) {
    wchar_t *buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string message = n > 0 ? WideToUtf8(buffer) : std::string();
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = "error " + std::to_string(error);
    }
    return message;
}

// The errno value for the system's last error, for the few errors a file operation meets.
int LastErrno() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

// Random hex digits for names nobody can guess, from the system's random source.
std::wstring RandomSuffix() {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    for (int word = 0; word < 2; ++word) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) {
            value = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ static_cast<unsigned>(word);
        }
        for (int i = 0; i < 8; ++i, value >>= 4) {
            text += digits[value & 15];
        }
    }
    return text;
}

FILE *StreamForHandle(HANDLE handle, const wchar_t *remove_on_failure, int *error) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        *error = EIO;
        CloseHandle(handle);
        if (remove_on_failure != nullptr) {
            DeleteFileW(remove_on_failure);
        }
        return nullptr;
    }
    FILE *file = _fdopen(fd, "w");
    if (file == nullptr) {
        *error = EIO;
        _close(fd);
        if (remove_on_failure != nullptr) {
            DeleteFileW(remove_on_failure);
        }
    }
    return file;
}

} // namespace

std::string PL_ExecutablePath() {
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    path[n] = L'\0';
    return WideToUtf8(path);
}

std::optional<std::string> PL_ReadRegistryString(const char *subkey, const char *value_name) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(subkey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring wide_name = Utf8ToWide(value_name);
    std::optional<std::string> result;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // The size is in bytes and need not include a terminator.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, wide_name.c_str(), nullptr, nullptr,
                             reinterpret_cast<LPBYTE>(buffer.data()), &size) == ERROR_SUCCESS) {
            buffer[size / sizeof(wchar_t)] = L'\0';
            result = WideToUtf8(buffer.data());
        }
    }
    RegCloseKey(key);
    return result;
}

int PL_RunProgram(const std::string &path, const std::string &argument, std::string *failure) {
    if (failure != nullptr) {
        failure->clear();
    }
    // The program path is always quoted, so a directory with blanks still names one program.
    std::wstring command = L"\"" + Utf8ToWide(path) + L"\" \"" + Utf8ToWide(argument) + L"\"";
    std::vector<wchar_t> command_line(command.begin(), command.end());
    command_line.push_back(L'\0');

    STARTUPINFOW startup_info;
    ZeroMemory(&startup_info, sizeof(startup_info));
    startup_info.cb = sizeof(startup_info);
    PROCESS_INFORMATION process_info;
    ZeroMemory(&process_info, sizeof(process_info));

    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup_info, &process_info)) {
        if (failure != nullptr) {
            *failure = SystemMessage(GetLastError());
        }
        return -1;
    }
    WaitForSingleObject(process_info.hProcess, INFINITE);
    DWORD exit_code = 0;
    int result =
        GetExitCodeProcess(process_info.hProcess, &exit_code) ? static_cast<int>(exit_code) : -1;
    CloseHandle(process_info.hProcess);
    CloseHandle(process_info.hThread);
    return result;
}

std::string PL_OemToUtf8(const char *text) {
    std::wstring wide = MultiByteToWide(CP_OEMCP, text);
    return WideToUtf8(wide.c_str());
}

bool PL_MakeDirectory(const char *path) {
    return CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr) != 0;
}

FILE *PL_OpenFile(const char *path, const char *mode) {
    return _wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str());
}

bool PL_Stat(const char *path, PL_FileInfo *info) {
    // Unlike the C runtime's stat, this takes a directory named with a trailing backslash.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path[0] == '\0' ||
        !GetFileAttributesExW(Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    info->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->is_regular = !info->is_directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    return true;
}

bool PL_RemoveFile(const char *path) {
    return DeleteFileW(Utf8ToWide(path).c_str()) != 0;
}

std::optional<std::string> PL_GetEnv(const char *name) {
    const std::wstring wide_name = Utf8ToWide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                          static_cast<DWORD>(value.size()));
        if (n == 0) {
            // A variable set to an empty value also gives 0, but no error.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (n < value.size()) {
            return WideToUtf8(value.data());
        }
        value.resize(n); // n counts the terminator when the buffer was too small
    }
}

void PL_OpenURL(const char *url) {
    ShellExecuteW(nullptr, L"open", Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool PL_ScreenDpi(int *dpi) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return false;
    }
    *dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return true;
}

bool PL_ReplaceFile(const char *from, const char *to) {
    // rename() refuses to replace an existing file on Windows.
    return MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FILE *PL_CreateFileExclusive(const char *path, bool) {
    // The user's own files already carry the user's permissions from the directory they are
    // in, so there is nothing to narrow here. DeleteFileW removes a link itself, and CREATE_NEW
    // refuses any name that was taken again in between.
    const std::wstring wide_path = Utf8ToWide(path);
    DeleteFileW(wide_path.c_str());
    HANDLE handle = CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(wide_path.c_str());
        return nullptr;
    }
    FILE *file = _fdopen(fd, "w");
    if (file == nullptr) {
        _close(fd);
        DeleteFileW(wide_path.c_str());
    }
    return file;
}

std::string PL_ErrorText(int error) {
    if (error == PL_ERROR_NOT_REGULAR) {
        return "Not a regular file";
    }
    return strerror(error);
}

FILE *PL_OpenRegularFile(const char *path, bool binary, int *error) {
    // CreateFileW opens devices such as CON as well: only a disk file is read.
    HANDLE handle = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = LastErrno();
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = (GetFileType(handle) == FILE_TYPE_DISK) ? EISDIR : PL_ERROR_NOT_REGULAR;
        CloseHandle(handle);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                             _O_RDONLY | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        *error = EIO;
        CloseHandle(handle);
        return nullptr;
    }
    FILE *file = _fdopen(fd, binary ? "rb" : "r");
    if (file == nullptr) {
        *error = EIO;
        _close(fd);
    }
    return file;
}

int PL_GetFileStatus(const char *path, PL_FileStatus *status) {
    DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return LastErrno();
    }
    status->regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    status->writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    status->mode = 0;
    status->owner = -1;
    status->group = -1;
    return 0;
}

std::string PL_ResolveLinks(const char *path) {
    std::wstring wide = Utf8ToWide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    // Only a link whose file exists can name it; anything else is written as named.
    HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return path;
    }
    std::string result = path;
    std::vector<wchar_t> final_path(32768);
    DWORD n = GetFinalPathNameByHandleW(
        handle, final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (n > 0 && n < final_path.size()) {
        std::wstring resolved(final_path.data(), n);
        if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
            resolved = L"\\\\" + resolved.substr(8);
        } else if (resolved.rfind(L"\\\\?\\", 0) == 0) {
            resolved = resolved.substr(4);
        }
        result = WideToUtf8(resolved.c_str());
    }
    CloseHandle(handle);
    return result;
}

FILE *PL_CreateFileBeside(const char *path, const PL_FileStatus *, bool, std::string *created,
                          int *error) {
    // The user's files already carry the permissions of the directory they are in.
    std::wstring target = Utf8ToWide(path);
    size_t separator = target.find_last_of(L"\\/");
    std::wstring directory =
        separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
    std::wstring base = separator == std::wstring::npos ? target : target.substr(separator + 1);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::wstring name = directory + L"." + base + L"." + RandomSuffix();
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            *error = LastErrno();
            return nullptr;
        }
        FILE *file = StreamForHandle(handle, name.c_str(), error);
        if (file != nullptr) {
            *created = WideToUtf8(name.c_str());
        }
        return file;
    }
    *error = EEXIST;
    return nullptr;
}

FILE *PL_OpenFileForRewrite(const char *path, bool, int *error) {
    std::wstring wide = Utf8ToWide(path);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = LastErrno();
        return nullptr;
    }
    bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *error = PL_ERROR_NOT_REGULAR;
        CloseHandle(handle);
        return nullptr;
    }
    return StreamForHandle(handle, created ? wide.c_str() : nullptr, error);
}

int PL_FinishFile(FILE *file) {
    if (fflush(file) != 0 || ferror(file)) {
        return errno != 0 ? errno : EIO;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!SetEndOfFile(handle) || !FlushFileBuffers(handle)) {
        return LastErrno();
    }
    return 0;
}

std::string PL_MakePrivateDirectory(const char *parent, const char *prefix, int *error) {
    // The directory inherits the permissions of the user's own temporary directory.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::wstring name = Utf8ToWide(parent) + L"\\" + Utf8ToWide(prefix) + RandomSuffix();
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            return WideToUtf8(name.c_str());
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *error = LastErrno();
            return {};
        }
    }
    *error = EEXIST;
    return {};
}

bool PL_RemoveDirectory(const char *path) {
    return RemoveDirectoryW(Utf8ToWide(path).c_str()) != 0;
}
