// SPDX-License-Identifier: GPL-2.0-or-later
// Hosts and ports in network byte order, as a socket address holds them and as the platform
// layer's sockets and the UDP module's endpoints take them.
#pragma once

#include <cstdint>
#include <cstring>

// 127.0.0.1.
inline uint32_t Loopback() {
    const uint8_t octets[4] = {127, 0, 0, 1};
    uint32_t host;
    std::memcpy(&host, octets, 4);
    return host;
}

// Port `port` (its low 16 bits) as its two bytes on the wire, the high one first.
inline uint16_t WirePort(unsigned int port) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    uint16_t wire;
    std::memcpy(&wire, bytes, 2);
    return wire;
}
