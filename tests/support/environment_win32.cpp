#include "tests/support/environment.h"

#include <string>

int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) {
        return 0;
    }
    // _putenv updates the process environment as well as the C runtime's table.
    return _putenv((std::string(name) + "=" + value).c_str());
}

int unsetenv(const char *name) {
    return _putenv((std::string(name) + "=").c_str());
}
