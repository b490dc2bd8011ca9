// setenv and unsetenv where the C runtime lacks them (Windows); elsewhere <cstdlib> has them.
#pragma once

#include <cstdlib>

#ifdef _WIN32
// Both change the C runtime's copy of the environment and the process's own, so that getenv,
// SDL and child processes all see the change; values are UTF-8. Windows keeps no variable with
// an empty value: setting one to "" removes it.
int setenv(const char *name, const char *value, int overwrite);
int unsetenv(const char *name);
#endif
