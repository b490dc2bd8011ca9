#pragma once

// Reports a fatal error on standard error and, unless "-nogui" is given, in a message box,
// then ends the process with status -1.
[[noreturn]] void I_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));
