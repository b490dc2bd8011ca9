// SPDX-License-Identifier: GPL-2.0-or-later
// The search on a socket that reports a closed port: the query to it comes back as an error
// report on the next receive (Windows does that unless told not to; Linux with IP_RECVERR,
// which this test sets so that the kernel's report is real). The report drops itself alone:
// the search goes on and lists the server that answers.
#include "net/query.h"
#include "net/sdl_udp.h"
#include "tests/net/net_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/fake_net.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <mswsock.h>
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

// A loopback port nothing listens on.
uint16_t ClosedPort() {
    FakeUdpResponder gone(SilentHandler());
    EXPECT_TRUE(gone.ok()) << gone.error();
    return gone.port();
}

// Makes the search's socket report what comes back of its datagrams.
bool ReportErrorsOf(PL_Socket socket) {
#ifdef _WIN32
    BOOL report = TRUE;
    DWORD returned = 0;
    return WSAIoctl(static_cast<SOCKET>(socket), SIO_UDP_CONNRESET, &report, sizeof report, nullptr,
                    0, &returned, nullptr, nullptr) == 0;
#else
    const int on = 1;
    return setsockopt(static_cast<int>(socket), IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0;
#endif
}

class SearchSocketErrorsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        unsetenv("QV_MASTER_SERVER");
        // The next search gets a socket as the program opens it.
        NET_SDL_Shutdown();
        NET_ResetQueries();
    }
};

TEST_F(SearchSocketErrorsTest, ReportOfAClosedPortDropsItselfAndTheSearchGoesOn) {
    FakeUdpResponder live(GameServerHandler({}));
    ASSERT_TRUE(live.ok()) << live.error();
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    FakeUdpResponder master(MasterServerHandler({closed, live.Address()}));
    ASSERT_TRUE(master.ok()) << master.error();
    setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
    NET_ResetQueries(); // opens the socket
    ASSERT_NE(NET_SDL_Socket(), PL_NO_SOCKET);
    ASSERT_TRUE(ReportErrorsOf(NET_SDL_Socket()));

    const CapturedSearch search = RunMasterSearchCapturingStderr(10000);
    ASSERT_TRUE(search.began);
    ASSERT_TRUE(search.ended);
    ASSERT_NO_FATAL_FAILURE(ExpectOnlyListed(search, live.Address()));
    EXPECT_EQ(search.err.find("Warning"), std::string::npos) << search.err;
#ifndef _WIN32
    // The kernel keeps each report in the socket's error queue as well: one came.
    char buffer[64];
    EXPECT_GE(recv(static_cast<int>(NET_SDL_Socket()), buffer, sizeof buffer,
                   MSG_ERRQUEUE | MSG_DONTWAIT),
              0)
        << "no report of the closed port came";
#endif
}

} // namespace
