// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/environment.h"

#include "tests/support/utf8_win32.h"

std::optional<std::string> GetEnvUtf8(const char *name) {
    const wchar_t *value = _wgetenv(Utf8ToWide(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return WideToUtf8(value);
}

int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) {
        return 0;
    }
    // Values are UTF-8, like every text of the program. _wputenv updates the process
    // environment as well as both of the C runtime's tables.
    return _wputenv(Utf8ToWide(std::string(name) + "=" + value).c_str());
}

int unsetenv(const char *name) {
    return _wputenv(Utf8ToWide(std::string(name) + "=").c_str());
}
