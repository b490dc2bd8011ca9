// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Reports a fatal error on standard error and, unless "-nogui" is given, in a message box,
// then ends the process with status -1.
[[noreturn]] void I_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Reports an error exactly as I_Error does, but returns: for failures the program goes on
// after (or ends normally after), which the user must still be told of.
void I_ReportError(const char *format, ...) __attribute__((format(printf, 1, 2)));
