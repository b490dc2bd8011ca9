// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/syscall_faults.h"

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <vector>

namespace {

#if defined(__x86_64__)
// Builds a seccomp program from a list of faults and installs it on the calling thread. The filter
// checks the architecture, then tests the faults in list order, and the first match returns its
// errno. A call that matches none is allowed.
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#else
constexpr unsigned kArch = 0;
#endif

sock_filter Load(unsigned offset) {
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}

// The low 32 bits of an argument, on a little-endian machine.
unsigned ArgumentOffset(int argument) {
    return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * argument);
}

} // namespace

bool FailSyscalls(const std::vector<SyscallFault> &faults) {
    if (kArch == 0) {
        errno = ENOSYS;
        return false;
    }
    // Call numbers differ between architectures, so a call made under another one is allowed
    // before any number is compared.
    std::vector<sock_filter> program = {
        Load(offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const SyscallFault &fault : faults) {
        // Instructions to skip when the number differs: load, mask, compare and return make 4, or
        // the return alone makes 1. Either way the jump lands on the next fault, which loads the
        // number afresh.
        const unsigned char rest = fault.only_when ? 4 : 1;
        program.push_back(Load(offsetof(seccomp_data, nr)));
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fault.number), 0, rest));
        if (fault.only_when) {
            program.push_back(Load(ArgumentOffset(fault.only_when->argument)));
            program.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, fault.only_when->mask));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, fault.only_when->value, 0, 1));
        }
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K,
                     SECCOMP_RET_ERRNO | (static_cast<unsigned>(fault.error) & SECCOMP_RET_DATA)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without no_new_privs the kernel refuses a filter from an unprivileged process.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
