// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the platform layer that is the same on every system.
#include "platform/platform.h"

#include <cstring>

std::string PL_ErrorText(int error) {
    if (error == PL_ERROR_NOT_REGULAR) {
        return "Not a regular file";
    }
    return strerror(error);
}
