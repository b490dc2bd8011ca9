// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the platform layer that is the same on every system.
#include "platform/platform.h"

#include "platform/in_place.h"

#include <cstring>

std::string PL_ErrorText(int error) {
    if (error == PL_ERROR_NOT_REGULAR) {
        return "Not a regular file";
    }
    return strerror(error);
}

int RewriteInPlace(InPlaceFile &file, std::string_view bytes) {
    std::string old;
    int error = file.ReadAll(&old);
    if (error != 0) {
        return error;
    }
    error = file.WriteAt(0, bytes);
    if (error == 0) {
        error = file.Sync();
    }
    if (error == 0 && bytes.size() < old.size()) {
        error = file.Resize(bytes.size());
        if (error == 0) {
            error = file.Sync();
        }
    }
    if (error != 0) {
        // Overwriting what is already there needs no new space, and cutting never does.
        file.WriteAt(0, old);
        file.Resize(old.size());
        file.Sync();
    }
    return error;
}
