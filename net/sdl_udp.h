// SPDX-License-Identifier: GPL-2.0-or-later
// The UDP transport on SDL2_net: one socket on a free local port for the whole run, broadcasts
// to the module's port (2342 unless "-port" says otherwise), and interned endpoints, exactly one
// object per host and port, compared by identity and never freed. Only addresses that are looked
// up or kept are interned: a received sender that is neither comes in a scratch endpoint that the
// next receive reuses, so senders nobody asked take no memory.
#pragma once

#include "net/net.h"
#include "platform/socket.h"

#include <cstdint>
#include <string>

inline constexpr int NET_UDP_DEFAULT_PORT = 2342;

extern NET_Transport NET_SDL_Transport;

// Opens the socket on first use (close-on-exec, with an enlarged receive buffer); false, saying
// why, when none can be opened, so that a later call tries again.
bool NET_SDL_InitClient(NET_Failure *failure);
NET_SendResult NET_SDL_SendPacket(NET_Endpoint *endpoint, NET_Buffer *buffer, NET_Failure *failure);
bool NET_SDL_RecvPacket(NET_Endpoint **endpoint, NET_Buffer **buffer, NET_Failure *failure);
// Dotted address, with ":port" unless the port is 2342 (whatever the module's port is).
void NET_SDL_EndpointText(NET_Endpoint *endpoint, char *text, size_t size);
void NET_SDL_FreeAddress(NET_Endpoint *endpoint);
// "host", "host:port" (the port cut to 16 bits); without a port the module's port is used.
// Waits for the system's resolver: the search looks names up through NET_SDL_Lookups instead.
NET_Endpoint *NET_SDL_Lookup(const char *text);
// The host part of such a text and its port (network byte order).
void NET_SDL_SplitAddress(const char *text, std::string *host_name, uint16_t *port);

// Host and port in network byte order.
NET_Endpoint *NET_SDL_InternEndpoint(uint32_t host, uint16_t port);
// The interned endpoint of a received sender's address.
NET_Endpoint *NET_SDL_KeepEndpoint(NET_Endpoint *endpoint);
// False for 0.0.0.0, 255.255.255.255, 224.0.0.0/4 and port 0.
bool NET_SDL_SingleHost(NET_Endpoint *endpoint);

// The module's socket, where every datagram of a search arrives (a caller may wait for it to
// become readable); PL_NO_SOCKET before initialisation.
PL_Socket NET_SDL_Socket();

// For tests: the module's port (host byte order), the number of slots of the intern table, and
// closing the socket so that the next initialisation starts afresh, reading "-port" again
// (interned endpoints stay valid).
int NET_SDL_Port();
int NET_SDL_InternTableSize();
int NET_SDL_InternedEndpoints();
// The socket's local port (host byte order), 0 before initialisation.
int NET_SDL_LocalPort();
void NET_SDL_Shutdown();
