// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the platform layer that is the same on every system.
#include "platform/platform.h"

#include "platform/in_place.h"

#include <atomic>
#include <cstring>

namespace {

// Read by a signal handler: lock-free atomics only.
std::atomic<PL_TerminalRestore> terminal_restore{nullptr};
std::atomic<bool> terminal_screen_used{false};

} // namespace

void PL_SetTerminalRestore(PL_TerminalRestore restore) {
    if (restore != nullptr) {
        terminal_screen_used.store(true);
    }
    terminal_restore.store(restore);
}

bool PL_RestoreTerminal() {
    const PL_TerminalRestore restore = terminal_restore.exchange(nullptr);
    if (restore == nullptr) {
        return false;
    }
    restore();
    return true;
}

bool PL_TerminalScreenUsed() {
    return terminal_screen_used.load();
}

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
