// SPDX-License-Identifier: GPL-2.0-or-later
// The two ways the program ends: I_Error for a failure, I_Exit for a normal end or a given status.
// Both go through the exit handler (foundation/exit_hook.h) when one is installed, so nothing
// else in the program calls exit().
//
//   I_Error("Unknown configuration variable: '%s'", name);  // a failure; never returns
//   I_Exit(0);                                                // the end of a normal run
#pragma once

// Reports a fatal error on standard error and, unless "-nogui" is given, in a message box,
// then ends the process with status -1.
[[noreturn]] void I_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Ends the process with `status` through the installed exit handler, or exit() without one.
[[noreturn]] void I_Exit(int status);

// Reports an error exactly as I_Error does, but returns: for failures the program goes on
// after (or ends normally after), which the user must still be told of.
void I_ReportError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Shows `message` in the message box of a fatal error, unless "-nogui" is given; standard error
// is left to the caller. For a failure that ends the process with a text of its own.
void I_ShowErrorBox(const char *message);
