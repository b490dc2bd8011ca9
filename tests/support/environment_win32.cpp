#include "tests/support/environment.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace {

std::wstring Widen(const std::string &text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

} // namespace

std::optional<std::string> GetEnvUtf8(const char *name) {
    const wchar_t *value = _wgetenv(Widen(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) {
        return 0;
    }
    // Values are UTF-8, like every text of the program. _wputenv updates the process
    // environment as well as both of the C runtime's tables.
    return _wputenv(Widen(std::string(name) + "=" + value).c_str());
}

int unsetenv(const char *name) {
    return _wputenv(Widen(std::string(name) + "=").c_str());
}
