// SPDX-License-Identifier: GPL-2.0-or-later
// Transport modules, the endpoints they own, and the list of modules a search uses together.
#pragma once

#include <cstddef>
#include <string>

struct NET_Buffer;
struct NET_Endpoint;

// What became of a datagram handed to a module.
enum class NET_SendResult {
    SENT,               // on its way (which, as always with datagrams, is no promise)
    DESTINATION_FAILED, // this destination cannot be sent to; others still can
    SOCKET_FAILED,      // nothing can be sent anywhere
};

// Why an operation of a module failed: the full message, naming the operation (for standard
// error), and the system's own reason, which a player may be shown.
struct NET_Failure {
    std::string message;
    std::string reason;
};

// A module's operations, in table order. A failing operation says why in its `failure` instead
// of ending the program: the caller decides what a failure means.
struct NET_Transport {
    bool (*init_client)(NET_Failure *failure);
    NET_SendResult (*send)(NET_Endpoint *endpoint, NET_Buffer *buffer, NET_Failure *failure);
    // Takes one waiting datagram; false when there is none, or on failure with `failure` set.
    // The sender's endpoint lasts only until the next receive unless it is an endpoint that was
    // already kept (see keep_endpoint), so that a flood of senders leaves nothing behind.
    bool (*receive)(NET_Endpoint **endpoint, NET_Buffer **buffer, NET_Failure *failure);
    void (*endpoint_text)(NET_Endpoint *endpoint, char *text, size_t size);
    void (*free_endpoint)(NET_Endpoint *endpoint);
    NET_Endpoint *(*lookup)(const char *text);
    // The one lasting endpoint of a received sender's address.
    NET_Endpoint *(*keep_endpoint)(NET_Endpoint *endpoint);
    // False for an address that is no single host: a broadcast, multicast or unspecified
    // address, or port 0.
    bool (*single_host)(NET_Endpoint *endpoint);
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
NET_SendResult NET_SendTo(NET_Endpoint *endpoint, NET_Buffer *buffer, NET_Failure *failure);
// The worst result of any module, and that module's failure.
NET_SendResult NET_BroadcastPacket(NET_ModuleList *list, NET_Buffer *buffer, NET_Failure *failure);
// One waiting datagram from the first module that has one; false when none has, or when a module
// failed (`failure` set).
bool NET_PollReceive(NET_ModuleList *list, NET_Endpoint **endpoint, NET_Buffer **buffer,
                     NET_Failure *failure);

// The endpoint's text form in a static buffer that the next call overwrites.
const char *NET_EndpointText(NET_Endpoint *endpoint);
