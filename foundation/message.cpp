// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/message.h"

#include <cstdio>

namespace {

// Sends each message through one helper that formats it onto a stdio stream and flushes at once;
// the helper uses up the given va_list, so ShowError hands over a copy.
__attribute__((format(printf, 2, 0))) void Write(FILE *stream, const char *format, va_list args) {
    vfprintf(stream, format, args);
    fflush(stream);
}

} // namespace

void I_Info(const char *format, ...) {
    va_list args;
    va_start(args, format);
    Write(stdout, format, args);
    va_end(args);
}

void I_Warning(const char *format, ...) {
    va_list args;
    va_start(args, format);
    Write(stderr, format, args);
    va_end(args);
}

void I_WarningV(const char *format, va_list args) {
    Write(stderr, format, args);
}
