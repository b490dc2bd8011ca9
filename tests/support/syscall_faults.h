// SPDX-License-Identifier: GPL-2.0-or-later
// Real failures of chosen system calls, for the process that asks (a test's child): a seccomp
// filter makes the kernel answer those calls with an error instead of running them. Linux only.
#pragma once

#include <optional>
#include <vector>

struct SyscallFault {
    long number; // __NR_... of the call
    int error;   // the errno it then gives
    // Only calls whose argument `argument` (0 to 5), masked with `mask`, equals `value` fail;
    // without it every call of that number does.
    struct Match {
        int argument;
        unsigned mask;
        unsigned value;
    };
    std::optional<Match> only_when;
};

// From now on the calling thread's (and its future children's) calls fail as listed. False,
// with errno, when the kernel takes no filter. Meant for a child process: it cannot be undone.
bool FailSyscalls(const std::vector<SyscallFault> &faults);
