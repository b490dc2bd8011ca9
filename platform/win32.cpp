// SPDX-License-Identifier: GPL-2.0-or-later
// Win32 half of the platform layer: files, environment, registry, processes, OEM code page,
// shell and GDI, all through the wide (UTF-16) calls.
// rand_s, the system's random source, is declared only on request.
#define _CRT_RAND_S
#include "platform/platform.h"

#include "platform/in_place.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Owns one handle of the system and closes it once; `Null` is what stands for "none" for its
// kind (INVALID_HANDLE_VALUE for files, null for processes and registry keys).
template <typename Handle, auto Close, auto Null>
class Owned {
  public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    ~Owned() { reset(); }
    Owned(Owned &&other) noexcept : handle_(other.release()) {}
    Owned &operator=(Owned &&other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle(Null); }
    // For calls that hand a new handle back through a pointer.
    Handle *out() {
        reset();
        return &handle_;
    }
    Handle release() { return std::exchange(handle_, Handle(Null)); }
    void reset(Handle handle = Handle(Null)) {
        if (*this) {
            Close(handle_);
        }
        handle_ = handle;
    }

  private:
    Handle handle_ = Handle(Null);
};

// INVALID_HANDLE_VALUE is no constant expression; its value is.
constexpr intptr_t kInvalidHandle = -1;
using FileHandle = Owned<HANDLE, CloseHandle, kInvalidHandle>;
using ObjectHandle = Owned<HANDLE, CloseHandle, 0>;
using RegistryKey = Owned<HKEY, RegCloseKey, 0>;
using SearchHandle = Owned<HANDLE, FindClose, kInvalidHandle>;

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

// The one translation of the system's error codes into the errno values of the interface.
int ErrnoFromSystem(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_NO_MORE_FILES:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SUPPORTED:
        return ENOSYS;
    default:
        return EIO;
    }
}

int LastError() {
    return ErrnoFromSystem(GetLastError());
}

// 0, or the system's last error after a call that reported failure.
int ErrorOf(bool succeeded) {
    return succeeded ? 0 : LastError();
}

// Set while PL_RunProgram waits for a program: its run's files are then left to it.
std::atomic<bool> program_running{false};

// The length of RandomSuffix().
constexpr size_t kSuffixLength = 16;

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

// Whether `name` ends, from `at`, in a suffix as RandomSuffix() gives.
bool HasRandomSuffix(const std::wstring &name, size_t at) {
    return name.size() == at + kSuffixLength &&
           name.find_first_not_of(L"0123456789abcdef", at) == std::wstring::npos;
}

// A stream for a file handle: the stream takes the handle over. When it cannot be made the
// handle is closed and `remove_on_failure`, a file made for this stream, removed.
int StreamForHandle(FileHandle handle, int flags, const char *mode,
                    const wchar_t *remove_on_failure, FILE **file) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
    FILE *stream = nullptr;
    if (fd >= 0) {
        handle.release(); // the descriptor owns it now
        stream = _fdopen(fd, mode);
        if (stream == nullptr) {
            _close(fd);
        }
    }
    if (stream == nullptr) {
        handle.reset();
        if (remove_on_failure != nullptr) {
            DeleteFileW(remove_on_failure);
        }
        return EIO;
    }
    *file = stream;
    return 0;
}

} // namespace

int PL_ExecutableDirectory(std::string *directory) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return LastError();
        }
        // A path that fills the buffer may have been cut.
        if (n < buffer.size() - 1) {
            buffer[n] = L'\0';
            const std::string path = WideToUtf8(buffer.data());
            *directory = path.substr(0, path.rfind('\\') + 1);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int PL_ReadRegistryString(const char *subkey, const char *value_name, std::string *value) {
    RegistryKey key;
    LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(subkey).c_str(), 0, KEY_READ, key.out());
    if (status != ERROR_SUCCESS) {
        return ErrnoFromSystem(static_cast<DWORD>(status));
    }
    const std::wstring wide_name = Utf8ToWide(value_name);
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) {
        return ErrnoFromSystem(static_cast<DWORD>(status));
    }
    if (type != REG_SZ) {
        return EINVAL;
    }
    // The size is in bytes and need not include a terminator.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    status = RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, nullptr,
                              reinterpret_cast<LPBYTE>(buffer.data()), &size);
    if (status != ERROR_SUCCESS) {
        return ErrnoFromSystem(static_cast<DWORD>(status));
    }
    buffer[size / sizeof(wchar_t)] = L'\0';
    *value = WideToUtf8(buffer.data());
    return 0;
}

int PL_RunProgram(const std::string &path, const std::string &argument, int *status) {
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
        return LastError();
    }
    ObjectHandle process(process_info.hProcess);
    ObjectHandle thread(process_info.hThread);
    program_running.store(true);
    WaitForSingleObject(process.get(), INFINITE);
    program_running.store(false);
    DWORD exit_code = 0;
    *status = GetExitCodeProcess(process.get(), &exit_code) ? static_cast<int>(exit_code) : -1;
    return 0;
}

std::string PL_OemToUtf8(const char *text) {
    std::wstring wide = MultiByteToWide(CP_OEMCP, text);
    return WideToUtf8(wide.c_str());
}

int PL_MakeDirectory(const char *path) {
    return ErrorOf(CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr));
}

int PL_OpenFile(const char *path, const char *mode, FILE **file) {
    FILE *opened = _wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str());
    if (opened == nullptr) {
        return errno;
    }
    *file = opened;
    return 0;
}

int PL_RemoveFile(const char *path) {
    return ErrorOf(DeleteFileW(Utf8ToWide(path).c_str()));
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

int PL_SetEnv(const char *name, const char *value) {
    // _wputenv changes the C runtime's tables, which SDL reads, and the process's own, which
    // programs started later inherit. "NAME=" removes the variable: Windows keeps no empty one.
    const std::string assignment = std::string(name) + "=" + (value != nullptr ? value : "");
    return _wputenv(Utf8ToWide(assignment).c_str()) == 0 ? 0 : errno;
}

std::string PL_TemporaryDirectory() {
    std::optional<std::string> temp = PL_GetEnv("TEMP");
    return temp ? *temp : ".";
}

int PL_UserDataDirectory(const char *, std::string *) {
    return ENOSYS;
}

int PL_SetWorkingDirectory(const char *path) {
    return ErrorOf(SetCurrentDirectoryW(Utf8ToWide(path).c_str()));
}

int PL_OpenURL(const char *url) {
    // Values above 32 mean the request was taken; the system's last error tells why not.
    INT_PTR result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? 0 : LastError();
}

int PL_ScreenDpi(int *dpi) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return LastError();
    }
    *dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return 0;
}

int PL_ReplaceFile(const char *from, const char *to) {
    // rename() refuses to replace an existing file on Windows; the move is on the disk when
    // MoveFileExW returns.
    return ErrorOf(MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

int PL_CreateFileExclusive(const char *path, bool, FILE **file) {
    // The user's own files already carry the user's permissions from the directory they are
    // in, so there is nothing to narrow here. DeleteFileW removes a link itself, and CREATE_NEW
    // refuses any name that was taken again in between.
    const std::wstring wide_path = Utf8ToWide(path);
    DeleteFileW(wide_path.c_str());
    FileHandle handle(CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        return LastError();
    }
    return StreamForHandle(std::move(handle), _O_WRONLY | _O_TEXT, "w", wide_path.c_str(), file);
}

namespace {

// Opens `path` for reading; *length is the size of a disk file, or where a character device
// (NUL) says it ends when `devices` lets it be one.
int OpenForReading(const char *path, bool binary, bool devices, FILE **file,
                   unsigned long long *length) {
    // CreateFileW opens devices such as CON as well.
    FileHandle handle(CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        return LastError();
    }
    LARGE_INTEGER end{};
    const DWORD type = GetFileType(handle.get());
    if (type == FILE_TYPE_CHAR && devices) {
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(handle.get(), start, &end, FILE_END) ||
            !SetFilePointerEx(handle.get(), start, nullptr, FILE_BEGIN)) {
            return PL_ERROR_NOT_REGULAR;
        }
    } else if (type != FILE_TYPE_DISK) {
        return PL_ERROR_NOT_REGULAR;
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle.get(), &info)) {
            return LastError();
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EISDIR;
        }
        end.QuadPart = static_cast<LONGLONG>(
            (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    }
    const int error = StreamForHandle(std::move(handle), _O_RDONLY | (binary ? _O_BINARY : _O_TEXT),
                                      binary ? "rb" : "r", nullptr, file);
    if (error == 0 && length != nullptr) {
        *length = static_cast<unsigned long long>(end.QuadPart);
    }
    return error;
}

} // namespace

int PL_OpenRegularFile(const char *path, bool binary, FILE **file, unsigned long long *size) {
    return OpenForReading(path, binary, false, file, size);
}

int PL_OpenFileOfKnownLength(const char *path, FILE **file, unsigned long long *length) {
    return OpenForReading(path, true, true, file, length);
}

int PL_GetFileStatus(const char *path, PL_FileStatus *status) {
    // Unlike the C runtime's stat, this takes a directory named with a trailing backslash.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path[0] == '\0') {
        return ENOENT;
    }
    const std::wstring wide = Utf8ToWide(path);
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        return LastError();
    }
    const DWORD attributes = data.dwFileAttributes;
    status->directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status->regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    status->writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    status->mode = 0;
    status->owner = -1;
    status->group = -1;
    status->links = 1;
    // Only an open file tells how many names it has.
    FileHandle handle(CreateFileW(wide.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle && GetFileInformationByHandle(handle.get(), &info)) {
        status->links = info.nNumberOfLinks;
    }
    return 0;
}

std::string PL_ResolveLinks(const char *path) {
    std::wstring wide = Utf8ToWide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    // Only a link whose file exists can name it; anything else is written as named.
    FileHandle handle(CreateFileW(wide.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        return path;
    }
    std::string result = path;
    std::vector<wchar_t> final_path(32768);
    DWORD n =
        GetFinalPathNameByHandleW(handle.get(), final_path.data(),
                                  static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (n > 0 && n < final_path.size()) {
        std::wstring resolved(final_path.data(), n);
        if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
            resolved = L"\\\\" + resolved.substr(8);
        } else if (resolved.rfind(L"\\\\?\\", 0) == 0) {
            resolved = resolved.substr(4);
        }
        result = WideToUtf8(resolved.c_str());
    }
    return result;
}

namespace {

// Files written as text end their lines with CR LF here.
std::string TextWithCrLf(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}

int WriteAllAt(HANDLE handle, unsigned long long offset, std::string_view bytes) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
        return LastError();
    }
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            return LastError();
        }
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(written);
    }
    return 0;
}

class HandleInPlace final : public InPlaceFile {
  public:
    explicit HandleInPlace(HANDLE handle) : handle_(handle) {}
    int ReadAll(std::string *contents) override {
        contents->clear();
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) {
            return LastError();
        }
        char buffer[8192];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(handle_, buffer, sizeof buffer, &n, nullptr)) {
                return LastError();
            }
            if (n == 0) {
                return 0;
            }
            contents->append(buffer, n);
        }
    }
    int WriteAt(unsigned long long offset, std::string_view bytes) override {
        return WriteAllAt(handle_, offset, bytes);
    }
    int Resize(unsigned long long size) override {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(size);
        return ErrorOf(SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) &&
                       SetEndOfFile(handle_));
    }
    int Sync() override { return ErrorOf(FlushFileBuffers(handle_)); }

  private:
    HANDLE handle_;
};

// The new files of a save are named "." and the target's name, a dot and RandomSuffix().
bool IsTemporaryNameOf(const std::wstring &name, const std::wstring &base) {
    return name.size() > base.size() + 1 && name[0] == L'.' &&
           name.compare(1, base.size(), base) == 0 && name[base.size() + 1] == L'.' &&
           HasRandomSuffix(name, base.size() + 2);
}

// Removes the new files that killed saves of `base` left in `directory`. A save holds its file
// open, without letting anyone else delete it, until it is moved or removed: a file that can
// be opened for deletion alone belongs to nobody any more.
void RemoveStaleTemporaries(const std::wstring &directory, const std::wstring &base) {
    WIN32_FIND_DATAW found;
    SearchHandle search(FindFirstFileW((directory + L"." + base + L".*").c_str(), &found));
    if (!search) {
        return;
    }
    do {
        if (!IsTemporaryNameOf(found.cFileName, base) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        FileHandle stale(CreateFileW((directory + found.cFileName).c_str(), DELETE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    } while (FindNextFileW(search.get(), &found));
}

int WriteInPlace(const std::wstring &target, std::string_view bytes, bool exists) {
    if (!exists) {
        FileHandle handle(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            return LastError();
        }
        int error = WriteAllAt(handle.get(), 0, bytes);
        if (error == 0) {
            error = ErrorOf(FlushFileBuffers(handle.get()));
        }
        if (error != 0) {
            handle.reset();
            DeleteFileW(target.c_str());
        }
        return error;
    }
    FileHandle handle(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        return LastError();
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return PL_ERROR_NOT_REGULAR;
    }
    HandleInPlace file(handle.get());
    return RewriteInPlace(file, bytes);
}

} // namespace

int PL_SaveFile(const char *path, std::string_view text, PL_SaveKind kind, int *unsynced) {
    // MoveFileExW puts the move itself on the disk before it returns.
    if (unsynced != nullptr) {
        *unsynced = 0;
    }
    const bool user_file = kind == PL_SaveKind::user_file;
    const std::wstring target = Utf8ToWide(path);
    const size_t separator = target.find_last_of(L"\\/");
    const std::wstring directory =
        separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
    const std::wstring base =
        separator == std::wstring::npos ? target : target.substr(separator + 1);
    if (base.empty()) {
        return EISDIR;
    }
    const std::string bytes = TextWithCrLf(text);
    bool exists = false;
    unsigned long links = 1;
    if (user_file) {
        PL_FileStatus status;
        int error = PL_GetFileStatus(path, &status);
        if (error == 0) {
            if (!status.regular) {
                return PL_ERROR_NOT_REGULAR;
            }
            exists = true;
            links = status.links;
        } else if (error != ENOENT) {
            return error;
        }
    }
    RemoveStaleTemporaries(directory, base);
    // Replacing a file with other names would split it from them.
    if (exists && links > 1) {
        return WriteInPlace(target, bytes, true);
    }

    // The user's files already carry the permissions of the directory they are in. The new
    // file stays open until it is moved, and meanwhile only the move may delete it.
    std::wstring name;
    FileHandle handle;
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        name = directory + L"." + base + L"." + RandomSuffix();
        handle.reset(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        error = handle ? 0 : LastError();
    }
    if (error == 0) {
        error = WriteAllAt(handle.get(), 0, bytes);
        if (error == 0) {
            error = ErrorOf(FlushFileBuffers(handle.get()));
        }
        if (error == 0) {
            // The move is on the disk when MoveFileExW returns.
            const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
            BOOL moved = MoveFileExW(name.c_str(), target.c_str(), flags);
            if (!moved && GetLastError() == ERROR_SHARING_VIOLATION) {
                // A system that will not move a file open for writing: close it first.
                handle.reset();
                moved = MoveFileExW(name.c_str(), target.c_str(), flags);
            }
            if (moved) {
                return 0;
            }
            error = LastError();
        }
        handle.reset();
        DeleteFileW(name.c_str());
    }
    // A full or failing disk leaves the file alone; a directory the user may not write, or a
    // name too long for another beside it, is avoided by writing the file itself.
    if (user_file && (error == EACCES || error == ENAMETOOLONG) &&
        (exists || error == ENAMETOOLONG)) {
        return WriteInPlace(target, bytes, exists);
    }
    return error;
}

int PL_MakePrivateDirectory(const char *parent, const char *prefix, std::string *created) {
    // The directory inherits the permissions of the user's own temporary directory.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::wstring name = Utf8ToWide(parent) + L"\\" + Utf8ToWide(prefix) + RandomSuffix();
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            *created = WideToUtf8(name.c_str());
            return 0;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return LastError();
        }
    }
    return EEXIST;
}

namespace {

// Guards the paths to remove at the end and the held run directories (below): the console's
// events arrive on a thread of their own.
std::mutex end_paths_lock;
// The run directories this process holds open without leave to delete them, so that no other
// setup's PL_RemoveEndedRuns takes them for ones a run left.
std::vector<std::pair<std::wstring, FileHandle>> held_directories;

void LetGo(const std::wstring &path) {
    std::erase_if(held_directories, [&](const auto &held) { return held.first == path; });
}
} // namespace

int PL_RemoveDirectory(const char *path) {
    const std::wstring wide = Utf8ToWide(path);
    {
        // A run directory of ours is held open, which would keep it from going.
        std::lock_guard<std::mutex> hold(end_paths_lock);
        LetGo(wide);
    }
    return ErrorOf(RemoveDirectoryW(wide.c_str()));
}

namespace {

// The paths to remove at the end, oldest first.
std::vector<std::wstring> end_paths;
void RemoveEndPaths() {
    std::lock_guard<std::mutex> hold(end_paths_lock);
    held_directories.clear();
    for (auto path = end_paths.rbegin(); path != end_paths.rend(); ++path) {
        if (!DeleteFileW(path->c_str())) {
            RemoveDirectoryW(path->c_str());
        }
    }
    end_paths.clear();
}

// Ends the process as Windows ends a console program on Ctrl+C, without running anything of the
// program's own: the main thread may be anywhere. A game still running keeps its files; the
// next setup removes them once nothing has them open (PL_RemoveEndedRuns).
[[noreturn]] void EndNow() {
    if (!program_running.load()) {
        RemoveEndPaths();
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

void EndOnSignal(int) {
    EndNow();
}

BOOL WINAPI EndOnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        EndNow();
    default:
        return FALSE;
    }
}

} // namespace

int PL_RemoveAtEnd(const char *path) {
    static const bool at_exit = std::atexit(RemoveEndPaths) == 0;
    if (!at_exit) {
        return ENOMEM;
    }
    std::lock_guard<std::mutex> hold(end_paths_lock);
    end_paths.push_back(Utf8ToWide(path));
    return 0;
}

void PL_ForgetAtEnd(const char *path) {
    const std::wstring wide = Utf8ToWide(path);
    std::lock_guard<std::mutex> hold(end_paths_lock);
    std::erase(end_paths, wide);
    LetGo(wide);
}

int PL_MakeRunDirectory(const char *parent, const char *prefix, std::string *created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        int error = PL_MakePrivateDirectory(parent, prefix, &name);
        if (error != 0) {
            return error;
        }
        const std::wstring wide = Utf8ToWide(name);
        FileHandle handle(CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // Between the making and the opening another setup starting may take it for one a run
        // left: gone, or open to be removed by that setup, which removes it.
        if (!handle &&
            (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ||
             GetLastError() == ERROR_SHARING_VIOLATION)) {
            continue;
        }
        error = handle ? PL_RemoveAtEnd(name.c_str()) : LastError();
        if (error != 0) {
            handle.reset();
            RemoveDirectoryW(wide.c_str());
            return error;
        }
        std::lock_guard<std::mutex> hold(end_paths_lock);
        held_directories.emplace_back(wide, std::move(handle));
        *created = std::move(name);
        return 0;
    }
    return EEXIST;
}

void PL_RemoveEndedRuns(const char *parent, const char *prefix) {
    const std::wstring directory = Utf8ToWide(parent) + L"\\";
    const std::wstring wide_prefix = Utf8ToWide(prefix);
    WIN32_FIND_DATAW found;
    SearchHandle search(FindFirstFileW((directory + wide_prefix + L"*").c_str(), &found));
    if (!search) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            !HasRandomSuffix(name, wide_prefix.size())) {
            continue;
        }
        // A setup that still runs holds its directory open without leave to delete it.
        const std::wstring run = directory + name;
        FileHandle probe(CreateFileW(run.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!probe) {
            continue;
        }
        WIN32_FIND_DATAW inside;
        SearchHandle files(FindFirstFileW((run + L"\\*").c_str(), &inside));
        if (files) {
            do {
                if ((inside.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    // A file the game still has open stays, and so does the directory.
                    DeleteFileW((run + L"\\" + inside.cFileName).c_str());
                }
            } while (FindNextFileW(files.get(), &inside));
        }
        probe.reset();
        RemoveDirectoryW(run.c_str());
    } while (FindNextFileW(search.get(), &found));
}

namespace {

// A handle that names something open in this process: a GUI program started without redirection
// has none, or values copied from its parent that are no handles of its own.
bool UsableStandardHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS;
}

// Points `stream` (descriptor `fd`, standard handle `which`) at the console this process is
// attached to.
void ReopenOnConsole(FILE *stream, int fd, DWORD which) {
    // Windows' C runtime reopens a stream that never had a handle.
    if (freopen("CONOUT$", "w", stream) != nullptr) {
        SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
        return;
    }
    // Wine's refuses to, as it marks such a stream as having no descriptor: the console goes
    // under the stream's standard descriptor, and the stream is made anew over it.
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return;
    }
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    if (opened < 0) {
        CloseHandle(console);
        return;
    }
    const bool moved = _dup2(opened, fd) == 0;
    _close(opened);
    if (!moved) {
        return;
    }
    SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    if (_fileno(stream) < 0) {
        if (FILE *fresh = _fdopen(fd, "w")) {
            *stream = *fresh;
        }
    }
}

} // namespace

void PL_ConnectStandardStreams() {
    const bool output = UsableStandardHandle(STD_OUTPUT_HANDLE);
    const bool error = UsableStandardHandle(STD_ERROR_HANDLE);
    if (output && error) {
        return;
    }
    // Windows attaches a GUI program to no console; Wine attaches it to its parent's already
    // (and says so as ERROR_ACCESS_DENIED). Without a console of the parent there is nowhere
    // to write.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return;
    }
    if (!output) {
        ReopenOnConsole(stdout, 1, STD_OUTPUT_HANDLE);
    }
    if (!error) {
        ReopenOnConsole(stderr, 2, STD_ERROR_HANDLE);
    }
}

void PL_EndOnTerminationSignals() {
    // The C runtime turns Ctrl+C and Ctrl+Break into SIGINT and SIGBREAK; SDL keeps a handler it
    // finds in place. The console handler, installed last, is asked first, also for the events
    // the runtime has no signal for.
    for (int signal_number : {SIGINT, SIGBREAK, SIGTERM}) {
        std::signal(signal_number, EndOnSignal);
    }
    SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
}
