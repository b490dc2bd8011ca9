// SPDX-License-Identifier: GPL-2.0-or-later
// A real encoding error for the bounded-format tests: a wide character that the "C" locale the
// tests run in cannot write. glibc's snprintf fails on it after writing what came before; the
// Windows C libraries write something else instead and report no error.
#pragma once

#include <cstdio>

// "abc", then the wide text "g", U+0100, "h", then "def".
inline constexpr const char *kEncodingErrorFormat = "abc%lsdef";
inline constexpr const wchar_t *kUnwritableText = L"g\u0100h";

inline bool CLibraryReportsEncodingErrors() {
    char buffer[16];
    return std::snprintf(buffer, sizeof buffer, kEncodingErrorFormat, kUnwritableText) < 0;
}
