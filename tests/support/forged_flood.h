// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only, inside RunInPrivateNetwork's body: datagrams with forged senders, as a hostile
// network sends them. Each comes from an address and port of its own among `senders` (127.1.0.0
// upward, port 40000), so that the receiver sees that many different senders; a raw socket
// writes the IP header itself (root in the namespace).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class ForgedFlood {
  public:
    // Sends `bytes` to 127.0.0.1:`to` at `per_second` datagrams a second, the senders in turn,
    // from a thread of its own until stopped. Where no raw socket can be opened the child ends
    // with ExitCannotRunHere (a skip, or a failure in CI).
    ForgedFlood(int senders, std::string bytes, uint16_t to, int per_second);
    ~ForgedFlood() { Stop(); }
    ForgedFlood(const ForgedFlood &) = delete;
    ForgedFlood &operator=(const ForgedFlood &) = delete;

    // Ends the flood; how many datagrams it sent.
    long Stop();

  private:
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};
