// SPDX-License-Identifier: GPL-2.0-or-later
// Bounded formatting, the one rule behind foundation's M_FormatString and the text-screen
// toolkit's TS_snprintf. Header-only and free of system calls: it sits here because platform/ is
// the one library both of them may include.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Formats into `buf` of `size` bytes and always terminates it (size 0: writes nothing, returns
// 0). A text that fits is returned whole with its length; a longer one is cut to size - 1
// characters and the result is size - 1. When a conversion fails (an encoding error), the text
// written before it is kept and the result is its length.
inline int PL_FormatBounded(char *buf, size_t size, const char *format, va_list args) {
    if (size == 0) {
        return 0;
    }
    // Whatever fails before the first character is written still leaves a terminated text.
    buf[0] = '\0';
    const int result = std::vsnprintf(buf, size, format, args);
    if (result >= 0 && static_cast<size_t>(result) < size) {
        return result;
    }
    // Some C libraries report a cut text as -1 and leave it unterminated.
    buf[size - 1] = '\0';
    return result >= 0 ? static_cast<int>(size - 1) : static_cast<int>(std::strlen(buf));
}
