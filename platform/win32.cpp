// Win32 half of the platform layer: registry, processes, OEM code page, shell and GDI.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <vector>

namespace {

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
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, value_name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        std::vector<char> buffer(size + 1, '\0');
        if (RegQueryValueExA(key, value_name, nullptr, nullptr,
                             reinterpret_cast<LPBYTE>(buffer.data()), &size) == ERROR_SUCCESS) {
            buffer[size] = '\0';
            result = std::string(buffer.data());
        }
    }
    RegCloseKey(key);
    return result;
}

int PL_RunProgram(const std::string &path, const std::string &argument) {
    // The program path is always quoted, so a directory with blanks still names one program.
    std::wstring command = L"\"" + MultiByteToWide(CP_OEMCP, path.c_str()) + L"\" \"" +
                           MultiByteToWide(CP_OEMCP, argument.c_str()) + L"\"";
    std::vector<wchar_t> command_line(command.begin(), command.end());
    command_line.push_back(L'\0');

    STARTUPINFOW startup_info;
    ZeroMemory(&startup_info, sizeof(startup_info));
    startup_info.cb = sizeof(startup_info);
    PROCESS_INFORMATION process_info;
    ZeroMemory(&process_info, sizeof(process_info));

    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup_info, &process_info)) {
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
    return CreateDirectoryA(path, nullptr) != 0;
}

void PL_OpenURL(const char *url) {
    ShellExecuteA(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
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
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FILE *PL_CreateFileExclusive(const char *path, bool) {
    // The user's own files already carry the user's permissions from the directory they are
    // in, so there is nothing to narrow here. DeleteFileA removes a link itself, and CREATE_NEW
    // refuses any name that was taken again in between.
    DeleteFileA(path);
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileA(path);
        return nullptr;
    }
    FILE *file = _fdopen(fd, "w");
    if (file == nullptr) {
        _close(fd);
        DeleteFileA(path);
    }
    return file;
}
