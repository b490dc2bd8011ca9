// SPDX-License-Identifier: GPL-2.0-or-later
// POSIX half of the UDP sockets and lookups: BSD sockets and getaddrinfo.
#include "platform/socket_internal.h"

#include "platform/platform.h"
#include "platform/posix_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/no_linux_names.h"

namespace {

// Host and port are stored unconverted because callers already hold them in network byte order; an
// htons here would swap them a second time. On a little-endian machine port 80 arrives as 0x5000.
sockaddr_in SocketAddress(uint32_t host, uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = host;
    address.sin_port = port;
    return address;
}

} // namespace

int PL_OpenUdpSocket(int receive_buffer, PL_Socket *socket_out) {
    const int fd = PL_NewUdpSocket();
    if (fd < 0) {
        return errno;
    }
    const int on = 1;
    const sockaddr_in any = SocketAddress(INADDR_ANY, 0);
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    // Best effort: the system caps the size, and a smaller buffer still works.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    *socket_out = fd;
    return 0;
}

void PL_CloseSocket(PL_Socket socket) {
    if (socket != PL_NO_SOCKET) {
        close(static_cast<int>(socket));
    }
}

uint16_t PL_SocketPort(PL_Socket socket) {
    sockaddr_in address = {};
    socklen_t size = sizeof address;
    if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        return 0;
    }
    return address.sin_port;
}

PL_SendResult PL_SendDatagram(PL_Socket socket, uint32_t host, uint16_t port, const void *data,
                              size_t length, int *error) {
    const sockaddr_in to = SocketAddress(host, port);
    // A datagram is taken whole or not at all, so a count of 0 is an empty datagram sent, not a
    // failure.
    if (sendto(static_cast<int>(socket), data, length, 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof to) >= 0) {
        return PL_SendResult::SENT;
    }
    *error = errno;
    // Lack of room still counts as SENT, so *error can be set although the result is no failure.
    return PL_SendFailure(*error);
}

PL_ReceiveResult PL_ReceiveDatagram(PL_Socket socket, void *data, size_t capacity, size_t *length,
                                    uint32_t *host, uint16_t *port, int *error) {
    sockaddr_in from = {};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(static_cast<int>(socket), data, capacity, 0,
                                 reinterpret_cast<sockaddr *>(&from), &size);
    // For UDP, 0 is an empty datagram rather than an end of stream. A longer datagram fills the
    // buffer and its rest is discarded.
    if (got >= 0) {
        *length = static_cast<size_t>(got);
        *host = from.sin_addr.s_addr;
        *port = from.sin_port;
        return PL_ReceiveResult::DATAGRAM;
    }
    *error = errno;
    return PL_ReceiveFailure(*error);
}

bool PL_ReadResolverTimes(PL_ResolverTimes *times) {
    FILE *file = fopen("/etc/resolv.conf", "r");
    if (file == nullptr) {
        return false;
    }
    std::string conf;
    char chunk[4096];
    // A configuration file is small; more than this is not one.
    for (size_t got; conf.size() < (1u << 20) && (got = fread(chunk, 1, sizeof chunk, file)) > 0;) {
        conf.append(chunk, got);
    }
    fclose(file);
    *times = PL_ParseResolverTimes(conf, getenv("RES_OPTIONS"));
    return true;
}

// The shared lookup code calls this before getaddrinfo on every system, so it must exist here too
// and report success.
int PL_StartSockets() {
    return 0; // nothing to start
}

std::string PL_SocketErrorText(int error) {
    return PL_ErrorText(error);
}

// The interrupt is a byte in a pipe that the wait polls beside the socket.
struct PL_SocketWait {
    int read_end;
    int write_end;
};

int PL_NewSocketWait(PL_SocketWait **wait) {
    int ends[2];
    if (const int error = PL_NewPipe(ends); error != 0) {
        return error;
    }
    *wait = new PL_SocketWait{ends[0], ends[1]};
    return 0;
}

void PL_FreeSocketWait(PL_SocketWait *wait) {
    if (wait != nullptr) {
        close(wait->read_end);
        close(wait->write_end);
        delete wait;
    }
}

bool PL_WaitForDatagram(PL_SocketWait *wait, PL_Socket socket) {
    pollfd fds[2] = {{static_cast<int>(socket), POLLIN, 0}, {wait->read_end, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready > 0 && fds[1].revents != 0) {
            char bytes[64];
            while (read(wait->read_end, bytes, sizeof bytes) > 0) {
            }
            return false;
        }
        // A socket that cannot be polled is reported as ready: the receive that follows says
        // what is wrong with it, instead of this thread going round without end.
        return true;
    }
}

void PL_InterruptSocketWait(PL_SocketWait *wait) {
    const char byte = 1;
    // A full pipe already holds an interrupt.
    [[maybe_unused]] const ssize_t written = write(wait->write_end, &byte, 1);
}
