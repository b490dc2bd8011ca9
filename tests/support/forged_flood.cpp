// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/forged_flood.h"

#include "tests/support/ci_skip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFirstSender = 0x7f010000; // 127.1.0.0
constexpr uint16_t kSenderPort = 40000;

} // namespace

ForgedFlood::ForgedFlood(int senders, std::string bytes, uint16_t to, int per_second) {
    socket_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (socket_ < 0) {
        ExitCannotRunHere(std::string("no raw socket (needs root): ") + strerror(errno));
    }
    thread_ = std::thread([this, senders, bytes = std::move(bytes), to, per_second] {
        std::vector<unsigned char> packet(sizeof(iphdr) + sizeof(udphdr) + bytes.size());
        auto *ip = reinterpret_cast<iphdr *>(packet.data());
        auto *udp = reinterpret_cast<udphdr *>(packet.data() + sizeof(iphdr));
        ip->version = 4;
        ip->ihl = sizeof(iphdr) / 4;
        ip->ttl = 64;
        ip->protocol = IPPROTO_UDP;
        ip->daddr = htonl(INADDR_LOOPBACK); // the kernel fills in the length and checksum
        udp->source = htons(kSenderPort);
        udp->dest = htons(to);
        udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + bytes.size()));
        udp->check = 0; // none, as IPv4 allows
        memcpy(packet.data() + sizeof(iphdr) + sizeof(udphdr), bytes.data(), bytes.size());
        sockaddr_in destination = {};
        destination.sin_family = AF_INET;
        destination.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int per_ms = std::max(per_second / 1000, 1);
        auto next = std::chrono::steady_clock::now();
        for (long n = 0; !stop_;) {
            for (int i = 0; i < per_ms; ++i, ++n) {
                ip->saddr = htonl(kFirstSender + static_cast<uint32_t>(n % senders));
                if (sendto(socket_, packet.data(), packet.size(), 0,
                           reinterpret_cast<sockaddr *>(&destination), sizeof destination) > 0) {
                    ++sent_;
                }
            }
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
}

long ForgedFlood::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    return sent_;
}
