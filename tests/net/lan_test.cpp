// SPDX-License-Identifier: GPL-2.0-or-later
// Local-network searches, run in a child process inside a network namespace of its own, where
// the broadcast reaches only the loopback device and the test's own responders.
#include "net/query.h"
#include "net/sdl_udp.h"
#include "tests/net/net_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_net.h"
#include "tests/support/private_network.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

TEST(NetLan, SilentSearchBroadcastsThreeTimesTwoSecondsApartAndEndsAfterSix) {
    RunInPrivateNetwork(true, [] {
        FakeUdpResponder listener([](const std::string &) { return std::vector<std::string>{}; },
                                  {.port = 2342, .broadcast = true});
        ASSERT_TRUE(listener.ok()) << listener.error();
        std::vector<Reported> reports;
        NET_BeginLanSearch();
        const long long start = FakeNowMs();
        ASSERT_TRUE(PollSearch(&reports, 12000));
        const long long took = FakeNowMs() - start;
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(NET_QueryError(), nullptr);

        const std::vector<FakeDatagram> got = listener.Received();
        ASSERT_EQ(got.size(), 3u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, WireU16(13));
            if (i > 0) {
                const long long gap = got[i].at_ms - got[i - 1].at_ms;
                EXPECT_GE(gap, 1900) << i;
                EXPECT_LT(gap, 4000) << i;
            }
        }
        EXPECT_GE(took, 5900);
        EXPECT_LT(took, 10000);
        EXPECT_GE(FakeNowMs() - got.back().at_ms, 1900);
    });
}

TEST(NetLan, TwoServersAnsweringTheBroadcastAreEachReportedOnce) {
    RunInPrivateNetwork(true, [] {
        FakeServerInfo first_info;
        first_info.description = "first";
        FakeServerInfo second_info;
        second_info.description = "second";
        FakeUdpResponder first(GameServerHandler(first_info), {.port = 2342, .broadcast = true});
        FakeUdpResponder second(GameServerHandler(second_info), {.port = 2342, .broadcast = true});
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(second.ok()) << second.error();

        std::vector<Reported> reports;
        NET_BeginLanSearch();
        ASSERT_TRUE(PollSearch(&reports, 12000));
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_NE(reports[0].text, reports[1].text);
        for (const Reported &r : reports) {
            EXPECT_TRUE(r.text == first.Address() || r.text == second.Address()) << r.text;
            EXPECT_EQ(r.description, r.text == first.Address() ? "first" : "second");
            EXPECT_LT(r.ping, 2000u);
        }
        // Every broadcast reached both, and the repeats reported nobody again.
        EXPECT_EQ(first.Received().size(), 3u);
        EXPECT_EQ(second.Received().size(), 3u);
    });
}

// A second search in the same run, a while after the first, to a server that lets the new
// search's first broadcast pass: its ping counts from the latest broadcast of this search, not
// from any earlier one.
TEST(NetLan, PingOfASecondSearchCountsFromItsLatestBroadcast) {
    RunInPrivateNetwork(true, [] {
        std::atomic<int> requests{0};
        const std::string reply = QueryReplyBytes({});
        FakeUdpResponder server(
            [&](const std::string &) {
                // The first search's broadcast is answered, the second's first is not.
                return ++requests == 2 ? std::vector<std::string>{}
                                       : std::vector<std::string>{reply};
            },
            {.port = 2342, .broadcast = true});
        ASSERT_TRUE(server.ok()) << server.error();
        std::vector<Reported> first;
        NET_BeginLanSearch();
        PollSearch(&first, 5000, [&] { return !first.empty(); });
        ASSERT_EQ(first.size(), 1u);
        SDL_Delay(2500);

        std::vector<Reported> second;
        NET_BeginLanSearch();
        PollSearch(&second, 8000, [&] { return !second.empty(); });
        ASSERT_EQ(second.size(), 1u);
        const std::vector<FakeDatagram> got = server.Received();
        ASSERT_EQ(got.size(), 3u); // one of the first search, two of the second
        EXPECT_GE(got[2].at_ms - got[1].at_ms, 1900);
        EXPECT_LT(second[0].ping, 1000u) << "timed from an earlier broadcast";
    });
}

TEST(NetLan, PortOptionMovesTheBroadcast) {
    RunInPrivateNetwork(true, [] {
        ScopedArgs args({"quillaven-setup", "-port", "5000"});
        FakeUdpResponder on_5000(GameServerHandler({}), {.port = 5000, .broadcast = true});
        FakeUdpResponder on_2342(GameServerHandler({}), {.port = 2342, .broadcast = true});
        ASSERT_TRUE(on_5000.ok() && on_2342.ok());
        std::vector<Reported> reports;
        NET_BeginLanSearch();
        PollSearch(&reports, 5000, [&] { return !reports.empty(); });
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text, on_5000.Address());
        EXPECT_TRUE(on_2342.Received().empty());
        EXPECT_STREQ(NET_EndpointText(NET_SDL_Lookup("127.0.0.1")), "127.0.0.1:5000");
    });
}

TEST(NetLan, BroadcastWithNoNetworkStopsTheSearchWithTheError) {
    RunInPrivateNetwork(false, [] {
        std::vector<Reported> reports;
        testing::internal::CaptureStderr();
        NET_BeginLanSearch();
        const bool ended = PollSearch(&reports, 3000);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ended);
        const NET_QueryFailure *failure = NET_QueryError();
        ASSERT_NE(failure, nullptr);
        // The system's own reason for this send, not a text left over from earlier.
        EXPECT_EQ(failure->kind, NET_FAILED_SEND);
        EXPECT_EQ(failure->reason, "Network is unreachable");
        EXPECT_EQ(failure->message,
                  "NET_SDL_SendPacket: Error transmitting packet: Network is unreachable");
        EXPECT_EQ(err, "Warning: " + failure->message + "\n");
        EXPECT_FALSE(NET_PollQueries(RecordReport, &reports));

        // The next search starts afresh.
        NET_BeginLanSearch();
        EXPECT_EQ(NET_QueryError(), nullptr);
    });
}

} // namespace
