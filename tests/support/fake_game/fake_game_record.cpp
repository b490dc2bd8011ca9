// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_game/fake_game_record.h"

#ifdef _WIN32
#include "tests/support/utf8_win32.h"

// _wfopen wants the name and the mode both wide, so the plain ASCII mode is converted along with
// the UTF-8 path.
FILE *OpenFakeGameFile(const std::string &path, const char *mode) {
    return _wfopen(Utf8ToWide(path).c_str(), Utf8ToWide(mode).c_str());
}

std::optional<std::string> FakeGameEnv(const char *name) {
    const wchar_t *value = _wgetenv(Utf8ToWide(name).c_str());
    return value != nullptr ? std::optional<std::string>(WideToUtf8(value)) : std::nullopt;
}

std::string FakeGameWorkingDirectory() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    path.resize(n < path.size() ? n : 0);
    return WideToUtf8(path.c_str());
}

#else
#include <climits>
#include <unistd.h>

FILE *OpenFakeGameFile(const std::string &path, const char *mode) {
    return fopen(path.c_str(), mode);
}

std::optional<std::string> FakeGameEnv(const char *name) {
    const char *value = getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string FakeGameWorkingDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) != nullptr ? path : "";
}

#endif
