// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Reports a fatal error on standard error and, unless "-nogui" is given, in a message box,
// then ends the process with status -1.
[[noreturn]] void I_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Reports an error exactly as I_Error does, but returns: for failures the program goes on
// after (or ends normally after), which the user must still be told of.
void I_ReportError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Shows `message` in the message box of a fatal error, unless "-nogui" is given; standard error
// is left to the caller. For a failure that ends the process with a text of its own.
void I_ShowErrorBox(const char *message);
