// SPDX-License-Identifier: GPL-2.0-or-later
// Host-name lookups through getaddrinfo, which both systems have and which may be called from
// several threads at once.
#include "platform/socket.h"
#include "platform/socket_start.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

bool Lookup(const char *name, int flags, uint32_t *host) {
    if (PL_StartSockets() != 0) {
        return false;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = flags;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    *host = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

} // namespace

bool PL_LookupHost(const char *name, uint32_t *host) {
    return Lookup(name, 0, host);
}

bool PL_ParseNumericHost(const char *name, uint32_t *host) {
    return Lookup(name, AI_NUMERICHOST, host);
}
