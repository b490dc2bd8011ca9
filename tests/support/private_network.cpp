// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/private_network.h"

#include "net/sdl_udp.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kNoNamespace = 77;

} // namespace

void RunInPrivateNetwork(bool route, const std::function<void()> &body) {
    ChildResult result = RunInChild([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            printf("cannot make a network namespace: %s\n", strerror(errno));
            fflush(stdout);
            _exit(kNoNamespace);
        }
        std::string setup = "ip link set lo up";
        if (route) {
            setup += " && ip route add 255.255.255.255/32 dev lo src 127.0.0.1";
        }
        if (system(setup.c_str()) != 0) {
            printf("cannot set up the loopback device with iproute2\n");
            fflush(stdout);
            _exit(kNoNamespace);
        }
        // A socket opened before the fork belongs to the machine's own network.
        NET_SDL_Shutdown();
        body();
        fflush(stdout);
        _exit(0);
    });
    if (result.exit_status == kNoNamespace) {
        if (getenv("CI") != nullptr) {
            FAIL() << "CI must run the local-network tests: " << result.out;
        }
        GTEST_SKIP() << "no private network namespace (needs root): " << result.out;
    }
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}
