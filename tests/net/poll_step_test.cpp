// SPDX-License-Identifier: GPL-2.0-or-later
// One poll step under a flood that never lets up, on a clock that stands still (a slow machine,
// or a step that takes less than the clock's resolution): only the bound on the datagrams a
// step handles can end it, so that the screen is drawn again.
#include "net/net.h"
#include "net/query.h"
#include "net/sdl_udp.h"
#include "tests/net/net_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/fake_net.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bound the search promises: a step handles at most this many datagrams.
constexpr int kDatagramsPerStep = 512;

// Counts the datagrams the UDP module hands over; while `refills` last, each one brings two
// more to the socket, so the socket never runs dry.
struct Flood {
    const FakeUdpResponder *from = nullptr;
    int refills = 0;
    int received = 0;
};

Flood flood;

bool ReceiveUnderFlood(NET_Endpoint **endpoint, NET_Buffer **buffer, NET_Failure *failure) {
    if (!NET_SDL_Transport.receive(endpoint, buffer, failure)) {
        return false;
    }
    ++flood.received;
    if (flood.refills > 0) {
        --flood.refills;
        for (int i = 0; i < 2; ++i) {
            flood.from->SendTo(WireU16(14) + "junk", static_cast<uint16_t>(NET_SDL_LocalPort()));
        }
    }
    return true;
}

// The UDP module's transport with the receive above.
NET_Transport FloodedUdp() {
    NET_Transport transport = NET_SDL_Transport;
    transport.receive = ReceiveUnderFlood;
    return transport;
}

unsigned int StandingClock() {
    return 100000;
}

class PollStepTest : public ::testing::Test {
  protected:
    void TearDown() override {
        NET_SetQueryTransport(nullptr, nullptr);
        NET_SetQueryClock(nullptr);
        // What the flood left in the socket is no later test's: the next search gets a new one.
        NET_SDL_Shutdown();
        NET_ResetQueries();
        unsetenv("QV_MASTER_SERVER");
        flood = {};
    }
};

TEST_F(PollStepTest, FloodOnAStandingClockEndsTheStepAtItsBound) {
    FakeUdpResponder master(SilentHandler());
    FakeUdpResponder flooder(SilentHandler());
    ASSERT_TRUE(master.ok()) << master.error();
    ASSERT_TRUE(flooder.ok()) << flooder.error();
    setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
    NET_SetQueryClock(StandingClock);
    static NET_Transport flooded_udp = FloodedUdp();
    NET_SetQueryTransport(&flooded_udp, nullptr);
    ASSERT_TRUE(NET_BeginMasterSearch());

    flood.from = &flooder;
    flood.refills = 20 * kDatagramsPerStep;
    flooder.SendTo(WireU16(14) + "junk", static_cast<uint16_t>(NET_SDL_LocalPort()));
    // On loopback the datagram is waiting once the send returns; this leaves room for more.
    SDL_Delay(20);

    std::vector<Reported> reports;
    EXPECT_TRUE(NET_PollQueries(RecordReport, &reports)) << "the master is still being asked";
    EXPECT_GT(flood.received, 1) << "a step takes what is waiting, not one datagram";
    EXPECT_LE(flood.received, kDatagramsPerStep) << "the step went on as long as the flood";

    // What the flood left waiting is the next step's.
    flood.refills = 0;
    flood.received = 0;
    EXPECT_TRUE(NET_PollQueries(RecordReport, &reports));
    EXPECT_GT(flood.received, 0);
    EXPECT_TRUE(reports.empty());
}

} // namespace
