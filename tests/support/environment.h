// SPDX-License-Identifier: GPL-2.0-or-later
// setenv and unsetenv where the C runtime lacks them (Windows); elsewhere <cstdlib> has them.
#pragma once

#include "platform/platform.h"

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
// Both change the C runtime's copy of the environment and the process's own, so that getenv,
// SDL and child processes all see the change; values are UTF-8. Windows keeps no variable with
// an empty value: setting one to "" removes it.
int setenv(const char *name, const char *value, int overwrite);
int unsetenv(const char *name);
#endif

// The value of an environment variable as UTF-8; none when it is not set. (The C runtime's
// getenv gives the ANSI code page on Windows.)
#ifdef _WIN32
std::optional<std::string> GetEnvUtf8(const char *name);
#else
inline std::optional<std::string> GetEnvUtf8(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}
#endif

// The directory of the running test program, with a separator at its end; empty when the
// system cannot tell.
inline std::string TestProgramDirectory() {
    std::string directory;
    return PL_ExecutableDirectory(&directory) == 0 ? directory : std::string();
}
