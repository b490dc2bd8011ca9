// SPDX-License-Identifier: GPL-2.0-or-later
// The program's two ways to speak besides a fatal error (foundation/error.h): informational
// lines go to standard output, warnings to standard error. A call writes its text exactly as
// formatted, newline included, and flushes it, so that it is out before whatever follows (a game
// launch, the end of the process) and the stream of each kind of message is chosen in one place.
//
//   I_Info("Save directory changed to %s.\n", directory);
//   I_Warning("Warning: Failed to resolve address for master server: %s\n", address);
#pragma once

#include <cstdarg>

void I_Info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void I_Warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
void I_WarningV(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
