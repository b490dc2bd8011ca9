// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/net.h"

#include "foundation/error.h"
#include "foundation/zone.h"

#include <utility>

// Passes address texts and packets to a list of transports, tried in the order they were added.
// Lookup stops at the first that answers, while a broadcast goes to all. An endpoint carries its
// own transport, but this broadcast one has none, so it must go through NET_BroadcastPacket, never
// NET_SendTo.
NET_Endpoint NET_BroadcastEndpoint = {nullptr, nullptr};

namespace {

char endpoint_text[128];

} // namespace

NET_ModuleList *NET_NewModuleList() {
    auto *list =
        static_cast<NET_ModuleList *>(Z_Malloc(sizeof(NET_ModuleList), PU_STATIC, nullptr));
    list->num_modules = 0;
    return list;
}

void NET_AddModule(NET_ModuleList *list, NET_Transport *transport) {
    if (list->num_modules >= NET_MAX_MODULES) {
        I_Error("NET_AddModule: No more modules for context");
    }
    list->modules[list->num_modules++] = transport;
}

NET_Endpoint *NET_LookupEndpoint(NET_ModuleList *list, const char *text) {
    for (int i = 0; i < list->num_modules; ++i) {
        if (NET_Endpoint *endpoint = list->modules[i]->lookup(text)) {
            return endpoint;
        }
    }
    return nullptr;
}

NET_SendResult NET_SendTo(NET_Endpoint *endpoint, NET_Buffer *buffer, NET_Failure *failure) {
    return endpoint->transport->send(endpoint, buffer, failure);
}

NET_SendResult NET_BroadcastPacket(NET_ModuleList *list, NET_Buffer *buffer, NET_Failure *failure) {
    NET_SendResult worst = NET_SendResult::SENT;
    for (int i = 0; i < list->num_modules; ++i) {
        NET_Failure this_one;
        const NET_SendResult result =
            list->modules[i]->send(&NET_BroadcastEndpoint, buffer, &this_one);
        // Relies on NET_SendResult listing worse results later. Of equally bad results the first
        // one's failure is kept, and `failure` stays untouched when everything was sent.
        if (static_cast<int>(result) > static_cast<int>(worst)) {
            worst = result;
            *failure = std::move(this_one);
        }
    }
    return worst;
}

bool NET_PollReceive(NET_ModuleList *list, NET_Endpoint **endpoint, NET_Buffer **buffer,
                     NET_Failure *failure) {
    for (int i = 0; i < list->num_modules; ++i) {
        if (list->modules[i]->receive(endpoint, buffer, failure)) {
            return true;
        }
        // A message ends the poll before later modules are asked, so `failure` must come in empty.
        if (!failure->message.empty()) {
            return false;
        }
    }
    return false;
}

const char *NET_EndpointText(NET_Endpoint *endpoint) {
    // The buffer is shared, so the next call overwrites the text returned by this one.
    endpoint->transport->endpoint_text(endpoint, endpoint_text, sizeof endpoint_text - 1);
    return endpoint_text;
}
