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

#else

FILE *OpenFakeGameFile(const std::string &path, const char *mode) {
    return fopen(path.c_str(), mode);
}

std::optional<std::string> FakeGameEnv(const char *name) {
    // The value is copied, so the result outlives later environment changes; a variable set to
    // nothing gives an empty string, not nullopt.
    const char *value = getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

#endif
