// SPDX-License-Identifier: GPL-2.0-or-later
// Transport modules, the endpoints they own, and the list of modules a search uses together.
#pragma once

#include <cstddef>

struct NET_Buffer;
struct NET_Endpoint;

// What became of a datagram handed to a module.
enum class NET_SendResult {
    SENT,               // on its way (which, as always with datagrams, is no promise)
    DESTINATION_FAILED, // this destination cannot be sent to; others still can
    SOCKET_FAILED,      // nothing can be sent anywhere
};

// A module's operations, in table order. A failing send or receive records its reason with
// NET_SetTransportError instead of ending the program: the caller decides what a failure means.
struct NET_Transport {
    bool (*init_client)();
    bool (*init_server)();
    NET_SendResult (*send)(NET_Endpoint *endpoint, NET_Buffer *buffer);
    // Takes one waiting datagram; false when there is none (or on failure).
    bool (*receive)(NET_Endpoint **endpoint, NET_Buffer **buffer);
    void (*endpoint_text)(NET_Endpoint *endpoint, char *text, size_t size);
    void (*free_endpoint)(NET_Endpoint *endpoint);
    NET_Endpoint *(*lookup)(const char *text);
};

// An address owned by a module; `handle` points at the module's own address data.
struct NET_Endpoint {
    NET_Transport *transport;
    void *handle;
};

// As a send destination: every host of the local network. It has no address data.
extern NET_Endpoint NET_BroadcastEndpoint;

inline constexpr int NET_MAX_MODULES = 16;

struct NET_ModuleList {
    NET_Transport *modules[NET_MAX_MODULES];
    int num_modules;
};

NET_ModuleList *NET_NewModuleList();
// A 17th module is a programming error and ends the program.
void NET_AddModule(NET_ModuleList *list, NET_Transport *transport);

// The first endpoint any module resolves the text to, or null.
NET_Endpoint *NET_LookupEndpoint(NET_ModuleList *list, const char *text);
NET_SendResult NET_SendTo(NET_Endpoint *endpoint, NET_Buffer *buffer);
// The worst result of any module.
NET_SendResult NET_BroadcastPacket(NET_ModuleList *list, NET_Buffer *buffer);
// One waiting datagram from the first module that has one; false when none has.
bool NET_PollReceive(NET_ModuleList *list, NET_Endpoint **endpoint, NET_Buffer **buffer);

// The endpoint's text form in a static buffer that the next call overwrites.
const char *NET_EndpointText(NET_Endpoint *endpoint);

// The latest transport failure, as a full message, or null when there was none since the last
// NET_ClearTransportError.
const char *NET_TransportError();
void NET_ClearTransportError();
void NET_SetTransportError(const char *format, ...) __attribute__((format(printf, 1, 2)));
