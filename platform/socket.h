// SPDX-License-Identifier: GPL-2.0-or-later
// IPv4 UDP sockets and host-name lookups for the server search. Hosts and ports are in network
// byte order, as on the wire (the host's first octet in its lowest-addressed byte). Error codes
// are errno values, as everywhere in the platform layer; the Win32 half translates Winsock's
// codes into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using PL_Socket = intptr_t;
inline constexpr PL_Socket PL_NO_SOCKET = -1;

// Opens a socket on a free local port. It never blocks, may broadcast, asks the system for a
// receive buffer of `receive_buffer` bytes (the system may give less), and is never inherited by
// a program started later. 0 and *socket set, or the error.
int PL_OpenUdpSocket(int receive_buffer, PL_Socket *socket);
void PL_CloseSocket(PL_Socket socket);

// The local port (network byte order), 0 when the system cannot tell.
uint16_t PL_SocketPort(PL_Socket socket);

enum class PL_SendResult {
    // Handed to the system; a datagram it drops for want of room is lost as on any network.
    SENT,
    // This destination cannot be sent to (no route, port 0, an address the system refuses).
    DESTINATION_FAILED,
    // The socket itself is unusable: nothing can be sent anywhere.
    SOCKET_FAILED,
};

// Sends one datagram; on failure *error holds the reason the system gave for this very call.
PL_SendResult PL_SendDatagram(PL_Socket socket, uint32_t host, uint16_t port, const void *data,
                              size_t length, int *error);

enum class PL_ReceiveResult {
    DATAGRAM, // *length bytes (cut to `capacity`) from *host, *port
    NONE,     // nothing is waiting
    DROPPED,  // something was taken that holds no datagram (an error report of an earlier send)
    FAILED,   // the socket itself is unusable; *error tells why
};

// Takes one waiting datagram without waiting for one.
PL_ReceiveResult PL_ReceiveDatagram(PL_Socket socket, void *data, size_t capacity, size_t *length,
                                    uint32_t *host, uint16_t *port, int *error);

// A host name or dotted address to an IPv4 address. May wait on the network for as long as the
// system's resolver takes; safe to call from several threads at once.
bool PL_LookupHost(const char *name, uint32_t *host);
// Only a dotted address; never waits.
bool PL_ParseNumericHost(const char *name, uint32_t *host);

// What the system's resolver does with a query that is not answered: it waits `timeout_s` and
// sends it again, `attempts` rounds through its `name_servers`.
struct PL_ResolverTimes {
    int timeout_s = 5;    // 1 to 30
    int attempts = 2;     // 1 to 5
    int name_servers = 1; // 1 to 3
};

// The resolver's configuration, where the system has one to read (/etc/resolv.conf and the
// RES_OPTIONS environment variable); false where it has none.
bool PL_ReadResolverTimes(PL_ResolverTimes *times);
// Such a configuration's text and the options of RES_OPTIONS (null: none), which come after it.
PL_ResolverTimes PL_ParseResolverTimes(const std::string &conf, const char *env_options);

// The text of an error code of these calls: PL_ErrorText's, and for the network's own codes,
// which not every C runtime names, the same texts on every system.
std::string PL_SocketErrorText(int error);

// A wait for a datagram that another thread can cut short, so that a thread of its own can sleep
// until the socket has something to take instead of the caller looking again and again.
struct PL_SocketWait;

// A new wait, or the error when the system has no room for one.
int PL_NewSocketWait(PL_SocketWait **wait);
void PL_FreeSocketWait(PL_SocketWait *wait);

// Blocks until `socket` has something to take (a datagram, or the error report of an earlier
// send): true; or until PL_InterruptSocketWait: false. An interrupt made while no wait runs ends
// the next one at once; interrupts made before one wait ends count as one.
bool PL_WaitForDatagram(PL_SocketWait *wait, PL_Socket socket);
// From any thread.
void PL_InterruptSocketWait(PL_SocketWait *wait);
