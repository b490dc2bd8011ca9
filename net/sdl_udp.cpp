// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/sdl_udp.h"

#include "foundation/args.h"
#include "foundation/misc.h"
#include "foundation/zone.h"
#include "net/buffer.h"
#include "platform/socket.h"

#include <SDL_net.h>

#include <cstring>
#include <string>
#include <unordered_map>

// Sends and receives UDP datagrams through one socket and hands each address out as an endpoint
// object. Initialisation fills the module state that send and receive need; until then a send
// fails and a receive reports nothing. Address text is split into host and port, resolved and
// interned, so equal addresses give the same pointer. A received datagram is matched against the
// interned addresses, and an unmatched sender is lent out in one shared object until the caller
// keeps it. Shutdown resets the socket state but leaves the interned endpoints alone.
NET_Transport NET_SDL_Transport = {
    .init_client = NET_SDL_InitClient,
    .send = NET_SDL_SendPacket,
    .receive = NET_SDL_RecvPacket,
    .endpoint_text = NET_SDL_EndpointText,
    .free_endpoint = NET_SDL_FreeAddress,
    .lookup = NET_SDL_Lookup,
    .keep_endpoint = NET_SDL_KeepEndpoint,
    .single_host = NET_SDL_SingleHost,
};

namespace {

constexpr int kPacketSize = 1500;
// Room for a burst of answers (and of junk beside them) between two poll steps; the system may
// grant less.
constexpr int kReceiveBufferBytes = 1 << 20;
// Error reports of earlier sends skipped by one receive before it gives the turn back.
constexpr int kMaxDroppedPerReceive = 64;

// The endpoint's handle points at the address in the same object, which is how AddressOf finds it.
// A plain copy would therefore still refer to the original's address.
struct UdpEndpoint {
    NET_Endpoint endpoint;
    IPaddress address;
};

static_assert(offsetof(UdpEndpoint, endpoint) == 0);

// The socket and what goes with it, from initialisation to shutdown.
struct UdpModule {
    // The destination port of broadcasts and the default for addresses without a port; the
    // socket's own local port is a different one.
    uint16_t port = NET_UDP_DEFAULT_PORT; // host byte order
    bool initialised = false;
    PL_Socket socket = PL_NO_SOCKET;
    UDPpacket *recv_packet = nullptr;
};

// Endpoints outlive the socket: they are interned once for the whole run.
struct InternTable {
    UdpEndpoint **slots = nullptr;
    int size = 0;
    int used = 0; // slots are filled in order and never emptied
    std::unordered_map<uint64_t, UdpEndpoint *> by_address;
};

UdpModule udp;
InternTable interned;
// The sender of the latest datagram when its address is not interned.
UdpEndpoint scratch_sender = {{&NET_SDL_Transport, &scratch_sender.address}, {}};

uint64_t KeyOf(uint32_t host, uint16_t port_be) {
    return (static_cast<uint64_t>(host) << 16) | port_be;
}

const IPaddress &AddressOf(NET_Endpoint *endpoint) {
    return *static_cast<const IPaddress *>(endpoint->handle);
}

uint16_t WirePort(uint16_t host_port) {
    uint16_t wire;
    SDLNet_Write16(host_port, &wire);
    return wire;
}

// A decimal number as atoi reads it, cut to 16 bits; digits beyond any int's range wrap
// instead of overflowing.
uint16_t ParsePort(const char *text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    unsigned int value = 0;
    // Unsigned arithmetic wraps modulo 2^32, a multiple of 65536, so the low 16 bits stay right
    // however long the number is. "70000" gives 4464, "-1" gives 65535, and a text without digits
    // gives 0.
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned int>(*text - '0');
    }
    return static_cast<uint16_t>(negative ? 0u - value : value);
}

void SocketFailure(NET_Failure *failure, const char *what, const std::string &reason) {
    failure->message = std::string(what) + ": " + reason;
    failure->reason = reason;
}

} // namespace

// Resources are held in locals until all of them exist, so a failed call releases what it took and
// leaves `initialised` false for another try. Once it has succeeded, further calls return early
// and do not read "-port" again.
bool NET_SDL_InitClient(NET_Failure *failure) {
    if (udp.initialised) {
        return true;
    }
    if (int p = M_ArgIndex("-port", 1); p > 0) {
        udp.port = ParsePort(qv_argv[p + 1]);
    }
    if (SDLNet_Init() < 0) {
        *failure = {"NET_SDL_InitClient: Unable to open a socket!", SDLNet_GetError()};
        return false;
    }
    UDPpacket *packet = SDLNet_AllocPacket(kPacketSize);
    if (packet == nullptr) {
        SocketFailure(failure, "NET_SDL_InitClient: Unable to allocate the receive packet",
                      SDLNet_GetError());
        SDLNet_Quit();
        return false;
    }
    PL_Socket socket;
    if (const int error = PL_OpenUdpSocket(kReceiveBufferBytes, &socket); error != 0) {
        *failure = {"NET_SDL_InitClient: Unable to open a socket!", PL_SocketErrorText(error)};
        SDLNet_FreePacket(packet);
        SDLNet_Quit();
        return false;
    }
    udp.socket = socket;
    udp.recv_packet = packet;
    udp.initialised = true;
    return true;
}

NET_SendResult NET_SDL_SendPacket(NET_Endpoint *endpoint, NET_Buffer *buffer,
                                  NET_Failure *failure) {
    constexpr const char *kWhat = "NET_SDL_SendPacket: Error transmitting packet";
    if (!udp.initialised) {
        SocketFailure(failure, kWhat, "no socket");
        return NET_SendResult::SOCKET_FAILED;
    }
    IPaddress destination;
    // Broadcast is recognised by identity, before any handle is read. Its address is all ones, the
    // same in either byte order, so only the port needs converting.
    if (endpoint == &NET_BroadcastEndpoint) {
        destination.host = INADDR_BROADCAST;
        destination.port = WirePort(udp.port);
    } else {
        destination = AddressOf(endpoint);
    }
    int error = 0;
    switch (PL_SendDatagram(udp.socket, destination.host, destination.port, buffer->data,
                            buffer->len, &error)) {
    case PL_SendResult::SENT:
        return NET_SendResult::SENT;
    case PL_SendResult::DESTINATION_FAILED:
        SocketFailure(failure, kWhat, PL_SocketErrorText(error));
        return NET_SendResult::DESTINATION_FAILED;
    case PL_SendResult::SOCKET_FAILED:
        break;
    }
    SocketFailure(failure, kWhat, PL_SocketErrorText(error));
    return NET_SendResult::SOCKET_FAILED;
}

// False means either that nothing arrived or that receiving failed. `failure` is written only in
// the second case, so a caller that wants to tell them apart must clear it beforehand.
bool NET_SDL_RecvPacket(NET_Endpoint **endpoint, NET_Buffer **buffer, NET_Failure *failure) {
    if (!udp.initialised) {
        return false;
    }
    UDPpacket *packet = udp.recv_packet;
    for (int dropped = 0; dropped < kMaxDroppedPerReceive; ++dropped) {
        size_t length = 0;
        int error = 0;
        switch (PL_ReceiveDatagram(udp.socket, packet->data, static_cast<size_t>(packet->maxlen),
                                   &length, &packet->address.host, &packet->address.port, &error)) {
        case PL_ReceiveResult::DATAGRAM: {
            // The receive packet is overwritten by the next call, so the caller gets its own copy
            // of the bytes.
            NET_Buffer *received = NET_NewBuffer(static_cast<uint32_t>(length));
            memcpy(received->data, packet->data, length);
            received->len = static_cast<uint32_t>(length);
            *buffer = received;
            const auto found =
                interned.by_address.find(KeyOf(packet->address.host, packet->address.port));
            if (found != interned.by_address.end()) {
                *endpoint = &found->second->endpoint;
            } else {
                // This changes the address behind every earlier pointer to the scratch endpoint. A
                // caller that wants to remember the sender must pass it to NET_SDL_KeepEndpoint
                // before receiving again; two unknown senders cannot be told apart by pointer.
                scratch_sender.address = packet->address;
                *endpoint = &scratch_sender.endpoint;
            }
            return true;
        }
        case PL_ReceiveResult::NONE:
            return false;
        case PL_ReceiveResult::DROPPED:
            // Continues the loop, not the switch: a dropped report uses up one of the tries and
            // the next datagram is read at once.
            continue;
        case PL_ReceiveResult::FAILED:
            SocketFailure(failure, "NET_SDL_RecvPacket: Error receiving packet",
                          PL_SocketErrorText(error));
            return false;
        }
    }
    return false;
}

void NET_SDL_EndpointText(NET_Endpoint *endpoint, char *text, size_t size) {
    const IPaddress &address = AddressOf(endpoint);
    // In network byte order the first byte in memory is the first number of the dotted text,
    // whatever the machine's byte order.
    const auto *octets = reinterpret_cast<const uint8_t *>(&address.host);
    M_FormatString(text, size, "%i.%i.%i.%i", octets[0], octets[1], octets[2], octets[3]);
    const int host_port = SDLNet_Read16(&address.port);
    if (host_port != NET_UDP_DEFAULT_PORT) {
        char suffix[10];
        M_FormatString(suffix, sizeof suffix, ":%i", host_port);
        M_AppendString(text, suffix, size);
    }
}

void NET_SDL_FreeAddress(NET_Endpoint *) {
    // Endpoints are interned for the whole run; nothing is released.
}

void NET_SDL_SplitAddress(const char *text, std::string *host_name, uint16_t *port) {
    *host_name = text;
    // Until initialisation has read "-port", this is the default 2342.
    uint16_t host_port = udp.port;
    if (const size_t colon = host_name->find(':'); colon != std::string::npos) {
        host_port = ParsePort(text + colon + 1);
        host_name->resize(colon);
    }
    *port = WirePort(host_port);
}

NET_Endpoint *NET_SDL_Lookup(const char *text) {
    std::string host_name;
    uint16_t port;
    NET_SDL_SplitAddress(text, &host_name, &port);
    uint32_t host;
    if (!PL_LookupHost(host_name.c_str(), &host)) {
        return nullptr;
    }
    return NET_SDL_InternEndpoint(host, port);
}

// Looks the address up before creating anything, which keeps it to one object per address. There
// is no lock: the lookup threads only fill in their job, and its answer is interned later, when
// the finished lookup is collected.
NET_Endpoint *NET_SDL_InternEndpoint(uint32_t host, uint16_t port_be) {
    const uint64_t key = KeyOf(host, port_be);
    if (const auto found = interned.by_address.find(key); found != interned.by_address.end()) {
        return &found->second->endpoint;
    }
    // The table doubles when full (16, 32, 64 slots). Only the array of pointers moves; the
    // endpoints stay where they are, so pointers already handed out remain valid.
    if (interned.used == interned.size) {
        const int new_size = interned.size == 0 ? 16 : interned.size * 2;
        auto *table = static_cast<UdpEndpoint **>(
            Z_Malloc(static_cast<int>(sizeof(UdpEndpoint *)) * new_size, PU_STATIC, nullptr));
        memset(table, 0, sizeof(UdpEndpoint *) * new_size);
        if (interned.slots != nullptr) {
            memcpy(table, interned.slots, sizeof(UdpEndpoint *) * interned.size);
            Z_Free(interned.slots);
        }
        interned.slots = table;
        interned.size = new_size;
    }
    auto *created = static_cast<UdpEndpoint *>(Z_Malloc(sizeof(UdpEndpoint), PU_STATIC, nullptr));
    created->endpoint.transport = &NET_SDL_Transport;
    created->endpoint.handle = &created->address;
    created->address.host = host;
    created->address.port = port_be;
    interned.slots[interned.used++] = created;
    interned.by_address.emplace(key, created);
    return &created->endpoint;
}

PL_Socket NET_SDL_Socket() {
    return udp.socket;
}

// An endpoint that is already interned comes back as itself, since its address is found again; a
// scratch sender gets a lasting object of its own.
NET_Endpoint *NET_SDL_KeepEndpoint(NET_Endpoint *endpoint) {
    const IPaddress &address = AddressOf(endpoint);
    return NET_SDL_InternEndpoint(address.host, address.port);
}

bool NET_SDL_SingleHost(NET_Endpoint *endpoint) {
    const IPaddress &address = AddressOf(endpoint);
    const auto *octets = reinterpret_cast<const uint8_t *>(&address.host);
    const bool unspecified = address.host == INADDR_ANY;
    const bool broadcast = address.host == INADDR_BROADCAST;
    // The mask keeps the top four bits of the first octet, so 224 to 239 match and 240 (0xf0) does
    // not.
    const bool multicast = (octets[0] & 0xf0) == 0xe0; // 224.0.0.0/4
    return !unspecified && !broadcast && !multicast && address.port != 0;
}

int NET_SDL_Port() {
    return udp.port;
}

int NET_SDL_InternTableSize() {
    return interned.size;
}

int NET_SDL_InternedEndpoints() {
    return interned.used;
}

int NET_SDL_LocalPort() {
    if (!udp.initialised) {
        return 0;
    }
    const uint16_t wire = PL_SocketPort(udp.socket);
    return SDLNet_Read16(&wire);
}

// Resetting the whole state also puts the port back to 2342 and clears the packet pointer, so a
// second call does nothing. The intern table is a separate object for this reason: its endpoints
// must survive.
void NET_SDL_Shutdown() {
    if (!udp.initialised) {
        return;
    }
    SDLNet_FreePacket(udp.recv_packet);
    PL_CloseSocket(udp.socket);
    SDLNet_Quit();
    udp = {};
}
