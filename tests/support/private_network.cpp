// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/private_network.h"

#include "net/sdl_udp.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs a test body in a child process that has moved to its own network namespace. The child
// unshares, brings up loopback with the ip command, shuts the UDP transport down and only then
// calls the body. A set-up step that fails ends the child early, and the parent then reports a
// skip or a failure.
[[noreturn]] void NoNamespace(const std::string &why) {
    ExitCannotRunHere("no private network namespace (needs root): " + why);
}

} // namespace

void EnterPrivateNetwork(bool route) {
    if (unshare(CLONE_NEWNET) != 0) {
        NoNamespace(std::string("cannot make a network namespace: ") + strerror(errno));
    }
    std::string setup = "ip link set lo up";
    if (route) {
        setup += " && ip route add 255.255.255.255/32 dev lo src 127.0.0.1";
    }
    if (system(setup.c_str()) != 0) {
        NoNamespace("cannot set up the loopback device with iproute2");
    }
    // A socket opened before the fork belongs to the machine's own network.
    NET_SDL_Shutdown();
}

void RunInPrivateNetwork(bool route, const std::function<void()> &body) {
    ChildResult result = RunInChild([&] {
        EnterPrivateNetwork(route);
        body();
        // _exit does not flush stdio, so output still in the buffer would be lost here.
        fflush(stdout);
        _exit(0);
    });
    SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}
