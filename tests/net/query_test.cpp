// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/query.h"
#include "net/sdl_udp.h"
#include "tests/net/net_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/fake_net.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The master server is looked for at the fake master's loopback address.
class QueryTest : public ::testing::Test {
  protected:
    // The variable belongs to the whole process, so leaving it set would send a later test's
    // search to a fake master that no longer exists.
    void TearDown() override { unsetenv("QV_MASTER_SERVER"); }

    // ASSERT_TRUE needs a function returning void, and when it fails it leaves only this helper,
    // not the test that called it.
    void UseMaster(const FakeUdpResponder &master) {
        ASSERT_TRUE(master.ok()) << master.error();
        setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
    }

    // Matches on the address text alone, so a server that is reported twice gives 2 here even if
    // its two reports differ in ping or contents.
    static int CountOf(const std::vector<Reported> &reports, const std::string &text) {
        return static_cast<int>(std::count_if(reports.begin(), reports.end(),
                                              [&](const Reported &r) { return r.text == text; }));
    }

    std::vector<Reported> reports;
};

TEST_F(QueryTest, MasterAddressComesFromTheEnvironmentOrTheBuild) {
    setenv("QV_MASTER_SERVER", "127.0.0.1", 1);
    EXPECT_STREQ(NET_MasterAddress(), "127.0.0.1:2342");
    setenv("QV_MASTER_SERVER", "127.0.0.1:7000", 1);
    EXPECT_STREQ(NET_MasterAddress(), "127.0.0.1:7000");
    unsetenv("QV_MASTER_SERVER");
    EXPECT_EQ(std::string(NET_MasterAddress()), std::string(QV_MASTER_SERVER_HOST) + ":2342");
}

TEST_F(QueryTest, MasterListMakesOneEntryPerServerAndEachIsReportedOnce) {
    FakeServerInfo first_info;
    first_info.players = 2;
    first_info.mode = 2;
    first_info.mission = 1;
    first_info.description = "first";
    FakeServerInfo second_info;
    second_info.state = 1;
    second_info.version = "v2";
    // An empty description is still valid as long as its zero byte is there; the reply must be
    // reported, not dropped as cut short.
    second_info.description = "";
    FakeUdpResponder first(GameServerHandler(first_info));
    FakeUdpResponder second(GameServerHandler(second_info));
    ASSERT_TRUE(first.ok() && second.ok());
    // The first server by address, by name, and by address again.
    FakeUdpResponder master(
        MasterServerHandler({first.Address(), "localhost:" + std::to_string(first.port()),
                             second.Address(), first.Address()}));
    UseMaster(master);

    ASSERT_TRUE(NET_BeginMasterSearch());
    EXPECT_TRUE(PollSearch(&reports, 5000));

    // Four listed addresses come down to two servers, since the name and the repeat both resolve
    // to the first one. The master takes entry 0, which makes three.
    ASSERT_EQ(NET_NumQueryEntries(), 3);
    EXPECT_EQ(NET_QueryEntryAt(0)->kind, ENTRY_MASTER);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(NET_QueryEntryAt(i)->state, ENTRY_ANSWERED);
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(CountOf(reports, first.Address()), 1);
    EXPECT_EQ(CountOf(reports, second.Address()), 1);
    // The two servers answer from separate sockets, so the order of the reports is not fixed; they
    // are told apart by address.
    const Reported &a = reports[0].text == first.Address() ? reports[0] : reports[1];
    const Reported &b = reports[0].text == first.Address() ? reports[1] : reports[0];
    EXPECT_EQ(a.version, "3.0.0-beta1");
    EXPECT_EQ(a.description, "first");
    EXPECT_EQ(a.info.state, 0);
    EXPECT_EQ(a.info.players, 2);
    EXPECT_EQ(a.info.max_players, 4);
    EXPECT_EQ(a.info.mode, 2);
    EXPECT_EQ(a.info.mission, 1);
    EXPECT_EQ(b.version, "v2");
    EXPECT_EQ(b.description, "");
    EXPECT_EQ(b.info.state, 1);
    EXPECT_LT(a.ping, 5000u);

    // One datagram each shows that the repeated listings caused no second query, and that nobody
    // needed a retry.
    ASSERT_EQ(master.Received().size(), 1u);
    EXPECT_EQ(master.Received()[0].bytes, WireU16(2));
    ASSERT_EQ(first.Received().size(), 1u);
    EXPECT_EQ(first.Received()[0].bytes, WireU16(13));
    EXPECT_EQ(second.Received().size(), 1u);
}

// A list too long for one datagram comes in two: both are read, the master's own query reply
// is not taken for a server's, and a list repeated (an answer to a retry) adds nothing.
TEST_F(QueryTest, ListInTwoDatagramsIsReadWholeAndTheMastersOwnReplyIsDropped) {
    FakeUdpResponder first(GameServerHandler({}));
    FakeUdpResponder second(GameServerHandler({}));
    ASSERT_TRUE(first.ok() && second.ok());
    // Every query to the master brings all four datagrams in this order, so its own query reply
    // arrives before any list has been read.
    const std::vector<std::string> replies = {
        QueryReplyBytes({}), MasterListBytes({first.Address()}),
        MasterListBytes({second.Address()}), MasterListBytes({first.Address()})};
    FakeUdpResponder master([replies](const std::string &) { return replies; });
    UseMaster(master);

    ASSERT_TRUE(NET_BeginMasterSearch());
    EXPECT_TRUE(PollSearch(&reports, 5000));
    EXPECT_EQ(NET_NumQueryEntries(), 3);
    EXPECT_EQ(CountOf(reports, first.Address()), 1);
    EXPECT_EQ(CountOf(reports, second.Address()), 1);
    EXPECT_EQ(reports.size(), 2u);
    // An address listed again is a known entry, not one left out for lack of room, so it must not
    // raise this count.
    EXPECT_EQ(NET_QueryUnlisted(), 0u);
}

// Lists beyond what one search holds: the first NET_MAX_SERVERS addresses become entries, the
// rest are counted and never asked.
TEST_F(QueryTest, ListsBeyondTheBoundAreCountedNotAsked) {
    std::vector<std::string> replies;
    for (int list = 1; list <= 3; ++list) {
        std::vector<std::string> addresses;
        for (int i = 0; i < 100; ++i) {
            // Nothing listens there; the search is not polled long enough to ask many anyway.
            addresses.push_back("127." + std::to_string(list) + ".0." + std::to_string(i) + ":9");
        }
        replies.push_back(MasterListBytes(addresses));
        ASSERT_LE(replies.back().size(), 1500u);
    }
    FakeUdpResponder master([replies](const std::string &) { return replies; });
    UseMaster(master);

    ASSERT_TRUE(NET_BeginMasterSearch());
    // Stops at the first step after which something was left out. Only the third list can pass the
    // bound, and the exact count below relies on that list having been read whole by then.
    PollSearch(&reports, 5000, [] { return NET_QueryUnlisted() > 0; });
    ASSERT_EQ(NET_NumQueryEntries(), 1 + static_cast<int>(NET_MAX_SERVERS));
    EXPECT_EQ(NET_QueryUnlisted(), 300u - NET_MAX_SERVERS);
    // Entry 0 is the master, so list 1 fills entries 1 to 100, list 2 fills 101 to 200, and
    // address i of list 3 becomes entry 201 + i. Address 55 is thus entry 256, the last one, and
    // 56 is the first left out; 44 of the 300 are only counted. Passing false looks an entry up
    // without adding it.
    EXPECT_EQ(NET_FindEntry(NET_SDL_Lookup("127.3.0.55:9"), false),
              NET_QueryEntryAt(static_cast<int>(NET_MAX_SERVERS)));
    EXPECT_EQ(NET_FindEntry(NET_SDL_Lookup("127.3.0.56:9"), false), nullptr);
    // Polling stopped with the search unfinished, so it is dropped here and not left to a later
    // test.
    NET_ResetQueries();
}

// Hostile answers: garbage, truncated and oversized datagrams and a flood of replies, none of
// which may be read past its end, report a server twice or let an unasked sender in.
TEST_F(QueryTest, HostileAnswersAreDroppedAndAServerIsReportedOnce) {
    FakeServerInfo hostile_info;
    hostile_info.description = "flood";
    const std::string good_reply = QueryReplyBytes(hostile_info);
    std::string oversized = QueryReplyBytes(hostile_info);
    // The filler goes in before the last byte, the description's zero byte, so the string is
    // properly ended and only its length is wrong.
    oversized.insert(oversized.size() - 1, std::string(3000, 'x'));
    std::vector<std::string> answers = {
        std::string("\xff", 1),
        "",
        WireU16(14),
        WireU16(14) + "version",
        WireU16(14) + std::string("v\0\1\2\3", 5),
        good_reply.substr(0, good_reply.size() - 1), // description without its zero byte
        oversized,
    };
    // The valid replies come after the bad ones: the server must still be accepted once its
    // garbage has been dropped, and the other copies must not report it again.
    answers.insert(answers.end(), 300, good_reply);
    FakeUdpResponder hostile([answers](const std::string &) { return answers; });
    FakeUdpResponder unasked([](const std::string &) { return std::vector<std::string>{}; });
    FakeUdpResponder good(GameServerHandler({}));
    FakeUdpResponder master(MasterServerHandler({hostile.Address(), good.Address()}));
    ASSERT_TRUE(hostile.ok() && unasked.ok() && good.ok());
    UseMaster(master);

    ASSERT_TRUE(NET_BeginMasterSearch());
    bool sent_unasked = false;
    PollSearch(&reports, 5000, [&] {
        // Once the master has been heard, a server nobody asked answers too.
        if (!sent_unasked && !master.Received().empty()) {
            // The port the master was asked from is the search's own, so this well-formed reply
            // reaches the same socket as the expected ones. Only its sender is wrong.
            unasked.SendTo(good_reply, master.Received()[0].from_port);
            sent_unasked = true;
        }
        return false;
    });
    EXPECT_EQ(NET_QueryError(), nullptr);
    EXPECT_EQ(CountOf(reports, hostile.Address()), 1);
    EXPECT_EQ(CountOf(reports, good.Address()), 1);
    EXPECT_EQ(CountOf(reports, unasked.Address()), 0);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(NET_FindEntry(NET_SDL_Lookup(unasked.Address().c_str()), false), nullptr);
    for (const Reported &r : reports) {
        EXPECT_EQ(r.description, r.text == hostile.Address() ? "flood" : "A fake game server");
    }
}

TEST_F(QueryTest, ReplyWithoutTheDescriptionsZeroByteIsDroppedUntilTheServerIsGivenUp) {
    std::string reply = QueryReplyBytes({});
    reply.pop_back();
    FakeUdpResponder broken(
        [reply](const std::string &) { return std::vector<std::string>{reply}; });
    FakeUdpResponder master(MasterServerHandler({broken.Address()}));
    ASSERT_TRUE(broken.ok());
    UseMaster(master);

    ASSERT_TRUE(NET_BeginMasterSearch());
    // Three queries, each given about 2 s, end the search after some 6 s; the limit leaves twice
    // that.
    EXPECT_TRUE(PollSearch(&reports, 12000));
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(NET_NumQueryEntries(), 2);
    EXPECT_EQ(NET_QueryEntryAt(1)->state, ENTRY_SILENT);
    EXPECT_EQ(NET_QueryEntryAt(1)->attempts, 3);
    // A malformed reply does not count as an answer, so the server is asked as often as one that
    // stays silent.
    EXPECT_EQ(broken.Received().size(), 3u);
}

TEST_F(QueryTest, SilentMasterIsGivenUpAndALateListIsReadAndDropped) {
    FakeUdpResponder master([](const std::string &) { return std::vector<std::string>{}; });
    FakeUdpResponder server(GameServerHandler({}));
    ASSERT_TRUE(server.ok());
    UseMaster(master);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(NET_BeginMasterSearch());
    const long long start = FakeNowMs();
    // The result is kept and asserted only after the capture has been closed, because a failing
    // ASSERT returns from the test at once.
    const bool ended = PollSearch(&reports, 12000);
    const long long took = FakeNowMs() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(err, "NET_MasterQuery: no response from master server.\n");
    EXPECT_EQ(NET_QueryEntryAt(0)->state, ENTRY_SILENT);

    const std::vector<FakeDatagram> asked = master.Received();
    ASSERT_EQ(asked.size(), 3u);
    for (size_t i = 1; i < asked.size(); ++i) {
        const long long gap = asked[i].at_ms - asked[i - 1].at_ms;
        // Retries are due after 2 s; the bounds leave room for timer error and a slow machine.
        EXPECT_GE(gap, 1900);
        EXPECT_LT(gap, 4000);
    }
    // Two gaps and the wait after the last query make about 6 s, less 100 ms of tolerance.
    EXPECT_GE(took, 5900);

    // The list arrives after all: it is read and dropped, and nothing is asked.
    master.SendTo(MasterListBytes({server.Address()}), asked[0].from_port);
    SDL_Delay(200);
    // False says that no search is running, yet the call must still empty the socket.
    EXPECT_FALSE(NET_PollQueries(RecordReport, &reports));
    NET_Endpoint *left;
    NET_Buffer *buffer;
    NET_Failure failure;
    // Reading the transport directly shows that the poll took the late list out and did not just
    // leave it waiting.
    EXPECT_FALSE(NET_SDL_RecvPacket(&left, &buffer, &failure));
    // Gives a query sent by mistake time to reach the server before its absence is checked.
    SDL_Delay(100);
    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(NET_NumQueryEntries(), 1);
}

} // namespace
