// SPDX-License-Identifier: GPL-2.0-or-later
// Win32 half of the UDP sockets and lookups: Winsock 2.
#include "platform/socket_internal.h"

#include "platform/platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// mswsock.h needs the types of winsock2.h.
#include <mswsock.h>

#include <cerrno>
#include <mutex>
#include <string>

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
// Older SDK headers lack the name. Defining it only lets the code compile; the running system may
// still refuse the flag, which PL_OpenUdpSocket handles.
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace {

// The one translation of Winsock's error codes into the errno values of the interface.
int ErrnoFromWinsock(int error) {
    // PL_SendFailure and PL_ReceiveFailure judge by the errno value chosen here, so a changed
    // mapping can change whether a socket is given up. WSAECONNRESET, for example, becomes
    // ECONNRESET, which a receive reports as DROPPED and not FAILED.
    switch (error) {
    case WSAEWOULDBLOCK:
        return EWOULDBLOCK;
    case WSAEINTR:
        return EINTR;
    case WSAENOBUFS:
        return ENOBUFS;
    case WSAENOTSOCK:
    // There is no errno value for Winsock not running. ENOTSOCK fits because it makes both a send
    // and a receive report the whole socket as unusable.
    case WSANOTINITIALISED:
        return ENOTSOCK;
    case WSAENETDOWN:
        return ENETDOWN;
    case WSAEFAULT:
        return EFAULT;
    case WSAEACCES:
        return EACCES;
    case WSAEINVAL:
        return EINVAL;
    case WSAEADDRINUSE:
        return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
        return EADDRNOTAVAIL;
    case WSAEAFNOSUPPORT:
        return EAFNOSUPPORT;
    case WSAEMSGSIZE:
        return EMSGSIZE;
    case WSAENETUNREACH:
        return ENETUNREACH;
    case WSAEHOSTUNREACH:
        return EHOSTUNREACH;
    case WSAENETRESET:
        return ENETRESET;
    case WSAECONNRESET:
        return ECONNRESET;
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAEMFILE:
        return EMFILE;
    default:
        // An unlisted code ends as DESTINATION_FAILED for a send but as FAILED for a receive, by
        // the defaults of the two classifying functions.
        return EIO;
    }
}

sockaddr_in SocketAddress(uint32_t host, uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = host;
    address.sin_port = port;
    return address;
}

} // namespace

// Threads that arrive during the first call wait in call_once until WSAStartup is done. A failure
// is remembered as well: later calls return the same code without trying again. That code is
// Winsock's own, not an errno value, so PL_OpenUdpSocket translates it, while the lookups only
// compare it with 0.
int PL_StartSockets() {
    // Started once for the process and left running until it ends.
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    return result;
}

int PL_OpenUdpSocket(int receive_buffer, PL_Socket *socket_out) {
    if (const int error = PL_StartSockets(); error != 0) {
        return ErrnoFromWinsock(error);
    }
    // WSASocketW makes a socket overlapped only when asked, whereas plain socket() does so by
    // default.
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        // Systems before Windows 7 SP1 do not know the flag; the handle is made
        // non-inheritable below instead.
        s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    }
    // Covers both attempts; the error read is that of the last one made.
    if (s == INVALID_SOCKET) {
        return ErrnoFromWinsock(WSAGetLastError());
    }
    // Needed after the fallback above, and without effect where the creation flag was honoured.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long non_blocking = 1;
    const BOOL on = TRUE;
    const sockaddr_in any = SocketAddress(INADDR_ANY, 0);
    // The order matters for the error path: the first call that fails stops the chain, so
    // WSAGetLastError below still belongs to it.
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on), sizeof on) !=
            0 ||
        bind(s, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0) {
        // Read before closesocket, which may replace the thread's last error.
        const int error = ErrnoFromWinsock(WSAGetLastError());
        closesocket(s);
        return error;
    }
    // An unreachable port answered with ICMP would otherwise fail the next receive.
    BOOL report_resets = FALSE;
    // WSAIoctl demands somewhere to put the byte count when no overlapped structure is given, even
    // though nothing is returned.
    DWORD returned = 0;
    // The result is ignored on purpose: where the system refuses the request, a reset still
    // reaches PL_ReceiveFailure as ECONNRESET and costs one DROPPED result, not the socket.
    WSAIoctl(s, SIO_UDP_CONNRESET, &report_resets, sizeof report_resets, nullptr, 0, &returned,
             nullptr, nullptr);
    // Best effort: a smaller buffer still works.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&receive_buffer),
               sizeof receive_buffer);
    *socket_out = static_cast<PL_Socket>(s);
    // The earlier returns leave *socket_out untouched, so a caller may rely on it only after 0.
    return 0;
}

void PL_CloseSocket(PL_Socket socket) {
    // INVALID_SOCKET has all bits set, so as a PL_Socket it equals PL_NO_SOCKET, and the one test
    // covers both.
    if (socket != PL_NO_SOCKET) {
        closesocket(static_cast<SOCKET>(socket));
    }
}

uint16_t PL_SocketPort(PL_Socket socket) {
    sockaddr_in address = {};
    int size = sizeof address;
    // The port is known before anything is sent, because PL_OpenUdpSocket has already bound the
    // socket.
    if (getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr *>(&address), &size) !=
        0) {
        return 0;
    }
    return address.sin_port;
}

PL_SendResult PL_SendDatagram(PL_Socket socket, uint32_t host, uint16_t port, const void *data,
                              size_t length, int *error) {
    const sockaddr_in to = SocketAddress(host, port);
    if (sendto(static_cast<SOCKET>(socket), static_cast<const char *>(data),
               static_cast<int>(length), 0, reinterpret_cast<const sockaddr *>(&to),
               sizeof to) != SOCKET_ERROR) {
        return PL_SendResult::SENT;
    }
    *error = ErrnoFromWinsock(WSAGetLastError());
    // A full send buffer gives WSAEWOULDBLOCK, then EWOULDBLOCK, then SENT: the caller sees a lost
    // datagram, with *error still filled in.
    return PL_SendFailure(*error);
}

PL_ReceiveResult PL_ReceiveDatagram(PL_Socket socket, void *data, size_t capacity, size_t *length,
                                    uint32_t *host, uint16_t *port, int *error) {
    sockaddr_in from = {};
    int size = sizeof from;
    const int got =
        recvfrom(static_cast<SOCKET>(socket), static_cast<char *>(data), static_cast<int>(capacity),
                 0, reinterpret_cast<sockaddr *>(&from), &size);
    // Winsock fails the call when a datagram is cut, yet has filled the buffer and the sender's
    // address. With a capacity of 1024, a datagram of 1400 bytes gives SOCKET_ERROR and
    // WSAEMSGSIZE, and *length becomes 1024. The last error is looked at only after a failure,
    // since a successful call need not reset it.
    if (got != SOCKET_ERROR || WSAGetLastError() == WSAEMSGSIZE) {
        // A datagram longer than the buffer arrives cut to it, as elsewhere.
        *length = got != SOCKET_ERROR ? static_cast<size_t>(got) : capacity;
        *host = from.sin_addr.s_addr;
        *port = from.sin_port;
        return PL_ReceiveResult::DATAGRAM;
    }
    *error = ErrnoFromWinsock(WSAGetLastError());
    // An empty queue comes out as NONE through EWOULDBLOCK, which is how a caller's receive loop
    // knows to stop.
    return PL_ReceiveFailure(*error);
}

bool PL_ReadResolverTimes(PL_ResolverTimes *) {
    return false; // its times are the system's own, not configured in a file
}

std::string PL_SocketErrorText(int error) {
    // The C runtime knows the classic errno values only; these are named as elsewhere.
    switch (error) {
    // Expects errno values as returned by the calls above; a raw Winsock code would match no case
    // and go to PL_ErrorText.
    case EWOULDBLOCK:
        return "Operation would block";
    case ENOBUFS:
        return "No buffer space available";
    case ENOTSOCK:
        return "Socket operation on non-socket";
    case ENETDOWN:
        return "Network is down";
    case EADDRINUSE:
        return "Address already in use";
    case EADDRNOTAVAIL:
        return "Cannot assign requested address";
    case EAFNOSUPPORT:
        return "Address family not supported by protocol";
    case EMSGSIZE:
        return "Message too long";
    case ENETUNREACH:
        return "Network is unreachable";
    case EHOSTUNREACH:
        return "No route to host";
    case ENETRESET:
        return "Network dropped connection on reset";
    case ECONNRESET:
        return "Connection reset by peer";
    case ECONNREFUSED:
        return "Connection refused";
    case ETIMEDOUT:
        return "Connection timed out";
    default:
        // Of the values ErrnoFromWinsock can give, EINTR, EFAULT, EACCES, EINVAL, EMFILE and EIO
        // take this way. A network code newly added there needs its own text above.
        return PL_ErrorText(error);
    }
}

// The socket's readiness and the interrupt are two event objects the wait blocks on together.
struct PL_SocketWait {
    WSAEVENT readable;
    HANDLE interrupt; // auto-reset: one wait takes it
};

int PL_NewSocketWait(PL_SocketWait **wait) {
    if (const int error = PL_StartSockets(); error != 0) {
        return ErrnoFromWinsock(error);
    }
    WSAEVENT readable = WSACreateEvent();
    if (readable == WSA_INVALID_EVENT) {
        return ErrnoFromWinsock(WSAGetLastError());
    }
    HANDLE interrupt = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (interrupt == nullptr) {
        WSACloseEvent(readable);
        return ENOMEM;
    }
    *wait = new PL_SocketWait{readable, interrupt};
    return 0;
}

void PL_FreeSocketWait(PL_SocketWait *wait) {
    if (wait != nullptr) {
        WSACloseEvent(wait->readable);
        CloseHandle(wait->interrupt);
        delete wait;
    }
}

bool PL_WaitForDatagram(PL_SocketWait *wait, PL_Socket socket) {
    const SOCKET s = static_cast<SOCKET>(socket);
    WSAResetEvent(wait->readable);
    // Selecting again signals the event at once when a datagram is already waiting.
    if (WSAEventSelect(s, wait->readable, FD_READ) != 0) {
        return true; // the receive that follows says what is wrong with the socket
    }
    const HANDLE events[2] = {wait->readable, wait->interrupt};
    const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    // The socket stays as the receives expect it: not tied to the event, and non-blocking (which
    // the tie-up makes it anyway).
    WSAEventSelect(s, nullptr, 0);
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
    return which != WAIT_OBJECT_0 + 1;
}

void PL_InterruptSocketWait(PL_SocketWait *wait) {
    SetEvent(wait->interrupt);
}
