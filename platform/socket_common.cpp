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

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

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

namespace {

// The resolver's own bounds.
constexpr int kMaxTimeout = 30;
constexpr int kMaxAttempts = 5;
constexpr int kMaxNameServers = 3;

// `line` begins with `keyword` followed by a blank; the rest after it.
bool Keyword(const std::string &line, const char *keyword, std::string *rest) {
    const size_t length = strlen(keyword);
    if (line.compare(0, length, keyword) != 0 || line.size() <= length ||
        (line[length] != ' ' && line[length] != '\t')) {
        return false;
    }
    *rest = line.substr(length);
    return true;
}

// A decimal number as the resolver reads it (leading digits; none is 0), held to [low, high].
int Bounded(const std::string &digits, int low, int high) {
    long long value = 0;
    for (size_t i = 0; i < digits.size() && isdigit(static_cast<unsigned char>(digits[i])); ++i) {
        value = std::min<long long>(value * 10 + (digits[i] - '0'), high);
    }
    return static_cast<int>(std::clamp<long long>(value, low, high));
}

void ApplyOptions(const std::string &options, PL_ResolverTimes *times) {
    size_t at = 0;
    while (at < options.size()) {
        const size_t start = options.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) {
            break;
        }
        const size_t end = std::min(options.find_first_of(" \t\r\n", start), options.size());
        const std::string option = options.substr(start, end - start);
        if (option.rfind("timeout:", 0) == 0) {
            times->timeout_s = Bounded(option.substr(8), 1, kMaxTimeout);
        } else if (option.rfind("attempts:", 0) == 0) {
            times->attempts = Bounded(option.substr(9), 1, kMaxAttempts);
        }
        at = end;
    }
}

} // namespace

PL_ResolverTimes PL_ParseResolverTimes(const std::string &conf, const char *env_options) {
    PL_ResolverTimes times;
    int name_servers = 0;
    size_t at = 0;
    while (at < conf.size()) {
        const size_t end = std::min(conf.find('\n', at), conf.size());
        const std::string line = conf.substr(at, end - at);
        at = end + 1;
        std::string rest;
        if (Keyword(line, "nameserver", &rest)) {
            if (rest.find_first_not_of(" \t\r") != std::string::npos) {
                name_servers = std::min(name_servers + 1, kMaxNameServers);
            }
        } else if (Keyword(line, "options", &rest)) {
            ApplyOptions(rest, &times);
        }
    }
    // Without a name server line the resolver asks the one on this host.
    times.name_servers = std::max(name_servers, 1);
    if (env_options != nullptr) {
        ApplyOptions(env_options, &times);
    }
    return times;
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
