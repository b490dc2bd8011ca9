// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/sdl_udp.h"

#include "foundation/args.h"
#include "foundation/misc.h"
#include "foundation/zone.h"
#include "net/buffer.h"

#include <SDL_net.h>

#include <cstdlib>
#include <cstring>
#include <string>

NET_Transport NET_SDL_Transport = {
    .init_client = NET_SDL_InitClient,
    .init_server = NET_SDL_InitServer,
    .send = NET_SDL_SendPacket,
    .receive = NET_SDL_RecvPacket,
    .endpoint_text = NET_SDL_EndpointText,
    .free_endpoint = NET_SDL_FreeAddress,
    .lookup = NET_SDL_Lookup,
};

namespace {

constexpr int kPacketSize = 1500;

struct UdpEndpoint {
    NET_Endpoint endpoint;
    IPaddress address;
};

static_assert(offsetof(UdpEndpoint, endpoint) == 0);

int port = NET_UDP_DEFAULT_PORT;
bool initialised = false;
UDPsocket udp_socket = nullptr;
UDPpacket *recv_packet = nullptr;

UdpEndpoint **intern_table = nullptr;
int intern_table_size = 0;

const IPaddress &AddressOf(NET_Endpoint *endpoint) {
    return *static_cast<const IPaddress *>(endpoint->handle);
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
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned int>(*text - '0');
    }
    return static_cast<uint16_t>(negative ? 0u - value : value);
}

} // namespace

bool NET_SDL_InitClient() {
    if (initialised) {
        return true;
    }
    if (int p = M_ArgIndex("-port", 1); p > 0) {
        port = atoi(qv_argv[p + 1]);
    }
    if (SDLNet_Init() < 0) {
        NET_SetTransportError("NET_SDL_InitClient: Unable to open a socket!");
        return false;
    }
    udp_socket = SDLNet_UDP_Open(0);
    if (udp_socket == nullptr) {
        NET_SetTransportError("NET_SDL_InitClient: Unable to open a socket!");
        SDLNet_Quit();
        return false;
    }
    recv_packet = SDLNet_AllocPacket(kPacketSize);
    initialised = true;
    return true;
}

bool NET_SDL_InitServer() {
    // Never used: this program only asks servers.
    return false;
}

void NET_SDL_SendPacket(NET_Endpoint *endpoint, NET_Buffer *buffer) {
    IPaddress destination;
    if (endpoint == &NET_BroadcastEndpoint) {
        SDLNet_ResolveHost(&destination, nullptr, static_cast<Uint16>(port));
        destination.host = INADDR_BROADCAST;
    } else {
        destination = AddressOf(endpoint);
    }
    UDPpacket packet = {};
    packet.channel = -1;
    packet.data = buffer->data;
    packet.len = static_cast<int>(buffer->len);
    packet.maxlen = static_cast<int>(buffer->capacity);
    packet.address = destination;
    if (udp_socket == nullptr || SDLNet_UDP_Send(udp_socket, -1, &packet) == 0) {
        NET_SetTransportError("NET_SDL_SendPacket: Error transmitting packet: %s",
                              SDLNet_GetError());
    }
}

bool NET_SDL_RecvPacket(NET_Endpoint **endpoint, NET_Buffer **buffer) {
    if (udp_socket == nullptr) {
        return false;
    }
    const int result = SDLNet_UDP_Recv(udp_socket, recv_packet);
    if (result < 0) {
        NET_SetTransportError("NET_SDL_RecvPacket: Error receiving packet: %s", SDLNet_GetError());
        return false;
    }
    if (result == 0) {
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(recv_packet->len);
    NET_Buffer *received = NET_NewBuffer(length);
    memcpy(received->data, recv_packet->data, length);
    received->len = length;
    *buffer = received;
    *endpoint = NET_SDL_InternEndpoint(recv_packet->address.host, recv_packet->address.port);
    return true;
}

void NET_SDL_EndpointText(NET_Endpoint *endpoint, char *text, size_t size) {
    const IPaddress &address = AddressOf(endpoint);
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

NET_Endpoint *NET_SDL_Lookup(const char *text) {
    std::string host = text;
    uint16_t lookup_port = static_cast<uint16_t>(port);
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        lookup_port = ParsePort(text + colon + 1);
        host.resize(colon);
    }
    IPaddress address;
    if (SDLNet_ResolveHost(&address, host.c_str(), lookup_port) != 0) {
        return nullptr;
    }
    return NET_SDL_InternEndpoint(address.host, address.port);
}

NET_Endpoint *NET_SDL_InternEndpoint(uint32_t host, uint16_t port_be) {
    if (intern_table == nullptr) {
        intern_table_size = 16;
        intern_table = static_cast<UdpEndpoint **>(Z_Malloc(
            static_cast<int>(sizeof(UdpEndpoint *)) * intern_table_size, PU_STATIC, nullptr));
        memset(intern_table, 0, sizeof(UdpEndpoint *) * intern_table_size);
    }
    int empty = -1;
    for (int i = 0; i < intern_table_size; ++i) {
        UdpEndpoint *candidate = intern_table[i];
        if (candidate == nullptr) {
            if (empty < 0) {
                empty = i;
            }
        } else if (candidate->address.host == host && candidate->address.port == port_be) {
            return &candidate->endpoint;
        }
    }
    if (empty < 0) {
        const int new_size = intern_table_size * 2;
        auto *table = static_cast<UdpEndpoint **>(
            Z_Malloc(static_cast<int>(sizeof(UdpEndpoint *)) * new_size, PU_STATIC, nullptr));
        memset(table, 0, sizeof(UdpEndpoint *) * new_size);
        memcpy(table, intern_table, sizeof(UdpEndpoint *) * intern_table_size);
        Z_Free(intern_table);
        empty = intern_table_size;
        intern_table = table;
        intern_table_size = new_size;
    }
    auto *created = static_cast<UdpEndpoint *>(Z_Malloc(sizeof(UdpEndpoint), PU_STATIC, nullptr));
    created->endpoint.transport = &NET_SDL_Transport;
    created->endpoint.handle = &created->address;
    created->address.host = host;
    created->address.port = port_be;
    intern_table[empty] = created;
    return &created->endpoint;
}

int NET_SDL_Port() {
    return port;
}

int NET_SDL_InternTableSize() {
    return intern_table_size;
}

void NET_SDL_Shutdown() {
    if (!initialised) {
        return;
    }
    SDLNet_FreePacket(recv_packet);
    recv_packet = nullptr;
    SDLNet_UDP_Close(udp_socket);
    udp_socket = nullptr;
    SDLNet_Quit();
    port = NET_UDP_DEFAULT_PORT;
    initialised = false;
}
