// SPDX-License-Identifier: GPL-2.0-or-later
// What both halves of the sockets share: the meaning of each error code, and host-name
// lookups through getaddrinfo (which may be called from several threads at once).
#include "platform/socket_internal.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cerrno>

namespace {

bool Lookup(const char *name, int flags, uint32_t *host) {
    // Some systems take an empty name for this host itself; here it names nothing.
    if (name[0] == '\0' || PL_StartSockets() != 0) {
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

PL_SendResult PL_SendFailure(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ENOBUFS:
    case ENOMEM:
        // No room just now: the datagram is lost, as a network may lose any.
        return PL_SendResult::SENT;
    case EBADF:
    case ENOTSOCK:
    case EFAULT:
    case ENETDOWN:
        return PL_SendResult::SOCKET_FAILED;
    default:
        return PL_SendResult::DESTINATION_FAILED;
    }
}

PL_ReceiveResult PL_ReceiveFailure(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return PL_ReceiveResult::NONE;
    case EINTR:
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETRESET:
    case ETIMEDOUT:
    case EMSGSIZE:
        // An error report of an earlier send, or a datagram that came to nothing.
        return PL_ReceiveResult::DROPPED;
    default:
        return PL_ReceiveResult::FAILED;
    }
}
