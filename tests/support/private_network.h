// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only: a child process inside a network namespace of its own, where a broadcast reaches
// only the loopback device and the test's own responders, never the machine's network.
#pragma once

#include <functional>

// Moves the calling process, a child made for the purpose, into a private network namespace
// with the loopback device up and, when `route` is set, the broadcast address routed to it, and
// shuts the UDP transport down so that no socket of the machine's own network is used. Where no
// namespace can be made (it takes root) the process ends through ExitCannotRunHere.
void EnterPrivateNetwork(bool route);

// Runs `body` in a child that has entered a private network namespace (EnterPrivateNetwork).
// A failed check in the child fails the test, as with RunInChild. Where no namespace can be
// made the test skips outside CI and fails in CI (SKIP_OUTSIDE_CI).
void RunInPrivateNetwork(bool route, const std::function<void()> &body);
