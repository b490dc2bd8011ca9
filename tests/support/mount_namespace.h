// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only: a mount namespace of the calling process's own, for a test's child that mounts.
#pragma once

#include <sched.h>
#include <sys/mount.h>

// Moves the calling process into a new mount namespace whose mounts are all private, so that
// nothing mounted from here on reaches the namespace the rest of the machine sees. False, with
// errno, when it cannot (it takes root).
inline bool EnterPrivateMountNamespace() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
