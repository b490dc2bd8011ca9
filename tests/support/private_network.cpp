// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/private_network.h"

#include "net/sdl_udp.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void NoNamespace(const std::string &why) {
    ExitCannotRunHere("no private network namespace (needs root): " + why);
}

} // namespace

SilentNameServer::SilentNameServer(int timeout_s, int attempts) : socket_(-1) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        NoNamespace(std::string("cannot make a mount namespace: ") + strerror(errno));
    }
    char conf[] = "/tmp/qv-resolv-XXXXXX";
    const int fd = mkstemp(conf);
    if (fd < 0) {
        NoNamespace(std::string("cannot write a resolv.conf: ") + strerror(errno));
    }
    const std::string text = "nameserver 127.0.0.1\noptions timeout:" + std::to_string(timeout_s) +
                             " attempts:" + std::to_string(attempts) + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const bool mounted = written && mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const int mount_error = errno;
    unlink(conf); // the mount keeps the file
    if (!mounted) {
        NoNamespace(std::string("cannot bind-mount a resolv.conf: ") + strerror(mount_error));
    }
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        NoNamespace(std::string("cannot listen on 127.0.0.1:53: ") + strerror(errno));
    }
}

SilentNameServer::~SilentNameServer() {
    close(socket_);
}

int SilentNameServer::Queries() const {
    char byte;
    while (recv(socket_, &byte, 1, MSG_DONTWAIT) >= 0) {
        ++queries_;
    }
    return queries_;
}

void RunInPrivateNetwork(bool route, const std::function<void()> &body) {
    ChildResult result = RunInChild([&] {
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
        body();
        fflush(stdout);
        _exit(0);
    });
    SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}
