// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only: a child process inside a network namespace of its own, where a broadcast reaches
// only the loopback device and the test's own responders, never the machine's network.
#pragma once

#include <functional>

// Runs `body` in a child inside a private network namespace with the loopback device up and,
// when `route` is set, the broadcast address routed to it; the UDP transport is shut down first
// so that no socket of the machine's own network is used. A failed check in the child fails
// the test, as with RunInChild. Where no namespace can be made (it takes root) the test skips
// outside CI and fails in CI (SKIP_OUTSIDE_CI).
void RunInPrivateNetwork(bool route, const std::function<void()> &body);

// Inside RunInPrivateNetwork's body: a name server on 127.0.0.1:53 that takes every query and
// never answers, made the system's only one by a resolv.conf of its own bind-mounted over
// /etc/resolv.conf in a private mount namespace (so host-name lookups of names outside
// /etc/hosts wait until the resolver's `timeout_s` runs out, `attempts` times). Where the mount
// namespace cannot be made, the child ends as RunInPrivateNetwork's skip (a failure in CI).
class SilentNameServer {
  public:
    SilentNameServer(int timeout_s, int attempts);
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer &) = delete;
    SilentNameServer &operator=(const SilentNameServer &) = delete;

    // Queries received so far.
    int Queries() const;

  private:
    int socket_;
    mutable int queries_ = 0;
};
