// SPDX-License-Identifier: GPL-2.0-or-later
// What a failed send or receive means. The search goes on past a report of an earlier send
// (Windows reports a closed port as "connection reset" on the next receive) and gives up only
// the destination that cannot be sent to; nothing but a socket that is unusable ends it.
#include "platform/socket.h"
#include "platform/socket_internal.h"
#include "tests/support/network_order.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

// A socket of its own, closed with the test.
class UdpSocket {
  public:
    UdpSocket() { EXPECT_EQ(PL_OpenUdpSocket(1 << 16, &socket_), 0); }
    ~UdpSocket() { PL_CloseSocket(socket_); }
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    PL_Socket get() const { return socket_; }
    uint16_t port() const { return PL_SocketPort(socket_); }

  private:
    PL_Socket socket_ = PL_NO_SOCKET;
};

// A loopback port nothing listens on: a socket's own, closed again.
uint16_t ClosedPort() {
    UdpSocket gone;
    return gone.port();
}

// The meaning of each code either half of the platform layer gives (the Win32 half translates
// Winsock's codes into these): a report of an earlier send drops only that report.
TEST(SocketErrors, EachCodeMeansWhatTheSearchDoesWithIt) {
    struct ReceiveCase {
        int error;
        PL_ReceiveResult result;
    };
    const ReceiveCase receive_cases[] = {
        {EAGAIN, PL_ReceiveResult::NONE},          {EWOULDBLOCK, PL_ReceiveResult::NONE},
        {ECONNRESET, PL_ReceiveResult::DROPPED},   {ECONNREFUSED, PL_ReceiveResult::DROPPED},
        {EHOSTUNREACH, PL_ReceiveResult::DROPPED}, {ENETUNREACH, PL_ReceiveResult::DROPPED},
        {ENETRESET, PL_ReceiveResult::DROPPED},    {ETIMEDOUT, PL_ReceiveResult::DROPPED},
        {EMSGSIZE, PL_ReceiveResult::DROPPED},     {EINTR, PL_ReceiveResult::DROPPED},
        {EBADF, PL_ReceiveResult::FAILED},         {ENOTSOCK, PL_ReceiveResult::FAILED},
        {EFAULT, PL_ReceiveResult::FAILED},        {ENETDOWN, PL_ReceiveResult::FAILED},
    };
    for (const ReceiveCase &c : receive_cases) {
        EXPECT_EQ(PL_ReceiveFailure(c.error), c.result) << "receive, " << strerror(c.error);
    }
    struct SendCase {
        int error;
        PL_SendResult result;
    };
    const SendCase send_cases[] = {
        // No room just now: lost, as a network may lose any datagram.
        {EAGAIN, PL_SendResult::SENT},
        {ENOBUFS, PL_SendResult::SENT},
        {EINTR, PL_SendResult::SENT},
        {EACCES, PL_SendResult::DESTINATION_FAILED},
        {EINVAL, PL_SendResult::DESTINATION_FAILED},
        {EADDRNOTAVAIL, PL_SendResult::DESTINATION_FAILED},
        {ENETUNREACH, PL_SendResult::DESTINATION_FAILED},
        {EHOSTUNREACH, PL_SendResult::DESTINATION_FAILED},
        {EMSGSIZE, PL_SendResult::DESTINATION_FAILED},
        {EBADF, PL_SendResult::SOCKET_FAILED},
        {ENOTSOCK, PL_SendResult::SOCKET_FAILED},
        {ENETDOWN, PL_SendResult::SOCKET_FAILED},
    };
    for (const SendCase &c : send_cases) {
        EXPECT_EQ(PL_SendFailure(c.error), c.result) << "send, " << strerror(c.error);
    }
}

// A datagram sent to a closed port comes back as an error report on the next receive where
// the system reports it at all (Windows, unless told not to; Linux with IP_RECVERR, set here
// so that the report is real): it is dropped, and the socket goes on with the next datagram.
TEST(SocketErrors, ReportOfASendToAClosedPortTakesNothingFromTheSocket) {
    UdpSocket search;
    UdpSocket server;
#ifndef _WIN32
    const int on = 1;
    ASSERT_EQ(setsockopt(static_cast<int>(search.get()), IPPROTO_IP, IP_RECVERR, &on, sizeof on),
              0);
#endif
    int error = 0;
    ASSERT_EQ(PL_SendDatagram(search.get(), Loopback(), ClosedPort(), "query", 5, &error),
              PL_SendResult::SENT);
    ASSERT_EQ(PL_SendDatagram(server.get(), Loopback(), search.port(), "reply", 5, &error),
              PL_SendResult::SENT);

    char data[16];
    size_t length = 0;
    uint32_t host = 0;
    uint16_t port = 0;
    int dropped = 0;
    PL_ReceiveResult result = PL_ReceiveResult::NONE;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        result = PL_ReceiveDatagram(search.get(), data, sizeof data, &length, &host, &port, &error);
        if (result == PL_ReceiveResult::DATAGRAM || result == PL_ReceiveResult::FAILED) {
            break;
        }
        if (result == PL_ReceiveResult::DROPPED) {
            ++dropped;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(result, PL_ReceiveResult::DATAGRAM) << "error " << error;
    EXPECT_EQ(std::string(data, length), "reply");
    EXPECT_EQ(port, server.port());
    EXPECT_LE(dropped, 1);
#ifndef _WIN32
    EXPECT_EQ(dropped, 1) << "no report of the closed port came";
#endif
}

// A destination the system refuses fails that send alone; a socket that is none fails both.
TEST(SocketErrors, RefusedDestinationFailsItselfAndNoSocketFailsEverything) {
    UdpSocket search;
    UdpSocket server;
    int error = 0;
    EXPECT_EQ(PL_SendDatagram(search.get(), Loopback(), 0, "query", 5, &error),
              PL_SendResult::DESTINATION_FAILED)
        << "port 0";
    EXPECT_EQ(PL_SendDatagram(search.get(), Loopback(), server.port(), "query", 5, &error),
              PL_SendResult::SENT)
        << "the socket works on";

    const PL_Socket none = PL_Socket{-2};
    EXPECT_EQ(PL_SendDatagram(none, Loopback(), server.port(), "query", 5, &error),
              PL_SendResult::SOCKET_FAILED);
    char data[16];
    size_t length = 0;
    uint32_t host = 0;
    uint16_t port = 0;
    EXPECT_EQ(PL_ReceiveDatagram(none, data, sizeof data, &length, &host, &port, &error),
              PL_ReceiveResult::FAILED);
}

} // namespace
