#include "tests/support/fake_game/fake_game_record.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

std::wstring Widen(const std::string &text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

} // namespace

std::string FakeGameNarrow(const wchar_t *wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

FILE *OpenFakeGameFile(const std::string &path, const char *mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::optional<std::string> FakeGameEnv(const char *name) {
    const wchar_t *value = _wgetenv(Widen(name).c_str());
    return value != nullptr ? std::optional<std::string>(FakeGameNarrow(value)) : std::nullopt;
}

#else

FILE *OpenFakeGameFile(const std::string &path, const char *mode) {
    return fopen(path.c_str(), mode);
}

std::optional<std::string> FakeGameEnv(const char *name) {
    const char *value = getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

#endif
