// SPDX-License-Identifier: GPL-2.0-or-later
// Host-name lookups through their real threads and the system's resolver, each test in a child
// process inside network and mount namespaces of its own with a name server of the test's own:
// how many run at once, what a failed name gives back, names that take the resolver's second
// try, and a search whose master must be found while every lookup thread is held.
#include "net/lookup.h"
#include "net/query.h"
#include "net/sdl_udp.h"
#include "platform/socket.h"
#include "tests/net/net_fixture.h"
#include "tests/support/fake_net.h"
#include "tests/support/name_server.h"
#include "tests/support/private_network.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Collects finished lookups for up to `limit_ms` until `count` have come: ticket -> endpoint.
std::map<unsigned int, NET_Endpoint *> Collect(size_t count, unsigned int limit_ms = 10000) {
    std::map<unsigned int, NET_Endpoint *> done;
    for (unsigned int waited = 0; done.size() < count && waited < limit_ms; ++waited) {
        unsigned int ticket;
        NET_Endpoint *endpoint;
        while (NET_SDL_Lookups.finished(&ticket, &endpoint)) {
            done[ticket] = endpoint;
        }
        SDL_Delay(1);
    }
    return done;
}

// What a name gives back: its address with the port of its text, or nothing for a name that
// does not exist or has an IPv6 address only (which must not be taken for an IPv4 one).
TEST(NetLookupNetwork, AnswersOfTheResolver) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(1, 1);
        names.Answer("four.test", "127.0.0.9");
        names.NoSuchName("gone.test");
        names.AnswerIPv6Only("six.test", "2001:db8::1");
        ASSERT_TRUE(NET_SDL_Lookups.start(1, "four.test:5000", false));
        ASSERT_TRUE(NET_SDL_Lookups.start(2, "gone.test", false));
        ASSERT_TRUE(NET_SDL_Lookups.start(3, "six.test", false));
        const std::map<unsigned int, NET_Endpoint *> done = Collect(3);
        ASSERT_EQ(done.size(), 3u);
        ASSERT_NE(done.at(1), nullptr);
        EXPECT_STREQ(NET_EndpointText(done.at(1)), "127.0.0.9:5000");
        EXPECT_EQ(done.at(1), NET_SDL_Lookup("127.0.0.9:5000"));
        EXPECT_EQ(done.at(2), nullptr);
        EXPECT_EQ(done.at(3), nullptr);
        uint32_t host = 0;
        EXPECT_FALSE(PL_LookupHost("six.test", &host)) << host;
        EXPECT_GE(names.Queries("six.test"), 1) << "the name server was not asked";
    });
}

// At most NET_MAX_LOOKUP_THREADS lookups hold a thread at once, however long the resolver
// takes, and a reserved one still starts beside them; a finished lookup frees its place, so
// lookups keep starting after that many have run in one process.
TEST(NetLookupNetwork, LookupsHoldAtMostTheirPlacesAndFreeThemWhenDone) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(30, 1);
        names.Answer("quick.test", "127.0.0.7");
        unsigned int ticket = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < NET_MAX_LOOKUP_THREADS; ++i) {
                const std::string name =
                    "quick.test." + std::to_string(round) + "-" + std::to_string(i);
                ASSERT_TRUE(NET_SDL_Lookups.start(++ticket, name.c_str(), false)) << name;
            }
            ASSERT_EQ(Collect(NET_MAX_LOOKUP_THREADS).size(),
                      static_cast<size_t>(NET_MAX_LOOKUP_THREADS));
        }
        for (int i = 0; i < NET_MAX_LOOKUP_THREADS; ++i) {
            const std::string name = "held" + std::to_string(i) + ".test";
            ASSERT_TRUE(NET_SDL_Lookups.start(++ticket, name.c_str(), false)) << name;
        }
        EXPECT_EQ(NET_SDL_RunningLookups(), NET_MAX_LOOKUP_THREADS);
        EXPECT_FALSE(NET_SDL_Lookups.start(++ticket, "one-more.test", false));
        // The same name as a held one takes that lookup's answer instead of a thread.
        EXPECT_TRUE(NET_SDL_Lookups.start(++ticket, "held3.test:7000", false));
        EXPECT_TRUE(NET_SDL_Lookups.start(++ticket, "master.test", true));
        EXPECT_EQ(NET_SDL_RunningLookups(), NET_MAX_LOOKUP_THREADS + 1);
        NET_SDL_Lookups.abandon();
    });
}

// Every lookup thread held by a resolver that never answers (as an abandoned search would leave
// them): a new search still looks up its master on a place of its own and ends, and a listed
// name that can get no thread is given up at once with a warning instead of waiting for ever.
TEST(NetLookupNetwork, SearchEndsWhileEveryLookupThreadIsHeld) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(30, 1);
        names.Answer("master.test", "127.0.0.1");
        for (int i = 0; i < NET_MAX_LOOKUP_THREADS; ++i) {
            const std::string name = "stuck" + std::to_string(i) + ".test";
            ASSERT_TRUE(NET_SDL_Lookups.start(1000 + i, name.c_str(), false));
        }
        NET_SDL_Lookups.abandon();
        FakeUdpResponder good(GameServerHandler({}));
        ASSERT_TRUE(good.ok());
        std::unique_ptr<FakeUdpResponder> master;
        master =
            std::make_unique<FakeUdpResponder>(MasterServerHandler({"late.test", good.Address()}));
        ASSERT_TRUE(master->ok());
        setenv("QV_MASTER_SERVER", ("master.test:" + std::to_string(master->port())).c_str(), 1);

        const CapturedSearch search = RunMasterSearchCapturingStderr(15000);
        ASSERT_TRUE(search.began);
        EXPECT_TRUE(search.ended);
        ASSERT_NO_FATAL_FAILURE(ExpectOnlyListed(search, good.Address()));
        EXPECT_EQ(master->Received().size(), 1u);
        EXPECT_EQ(search.err, "Warning: Failed to resolve address for server: late.test (no "
                              "lookup thread is free)\n");
    });
}

unsigned int fake_now = 0;

// A search's names beyond the lookups it runs at once wait for their turn, and their time limit
// counts from when they were listed, not from when they got a thread: when the limit comes, all
// of them are given up together and the search ends. (On a clock of the test's own, with the
// real lookup threads held by a resolver that never answers.)
TEST(NetLookupNetwork, NamesWaitingForTheirTurnAreGivenUpByTheirOwnLimit) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(30, 1);
        std::vector<std::string> list;
        for (int i = 0; i < 40; ++i) {
            list.push_back("silent" + std::to_string(i) + ".test");
        }
        FakeUdpResponder master(MasterServerHandler(list));
        ASSERT_TRUE(master.ok());
        setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
        fake_now = 1u << 30;
        NET_SetQueryClock([] { return fake_now; });
        ASSERT_TRUE(NET_BeginMasterSearch());
        const unsigned int limit = NET_SDL_Lookups.time_limit();
        EXPECT_EQ(limit, 31000u);

        std::vector<Reported> reports;
        PollSearch(&reports, 5000, [] { return NET_NumPendingLookups() > 0; });
        ASSERT_EQ(NET_NumPendingLookups(), 40);
        const unsigned int listed_at = fake_now;
        fake_now += 1000;
        EXPECT_TRUE(NET_PollQueries(RecordReport, &reports)); // the first ones start
        EXPECT_GT(NET_SDL_RunningLookups(), 0);
        EXPECT_LT(NET_SDL_RunningLookups(), 40) << "no name waited for its turn";
        fake_now = listed_at + limit - 1;
        EXPECT_TRUE(NET_PollQueries(RecordReport, &reports));
        EXPECT_EQ(NET_NumPendingLookups(), 40);
        fake_now = listed_at + limit;
        EXPECT_FALSE(NET_PollQueries(RecordReport, &reports));
        EXPECT_EQ(NET_NumPendingLookups(), 0);
        NET_SetQueryClock(nullptr);
    });
}

// The first query of every name is lost, as on a lossy link: the resolver's second try, one
// time-out later, is waited for, for the master's name and for the names it lists alike.
TEST(NetLookupNetwork, NamesAnsweredOnTheResolversSecondTryAreListed) {
    RunInPrivateNetwork(false, [] {
        // Longer than a lookup was once allowed in all.
        FakeNameServer names(6, 2);
        std::vector<std::unique_ptr<FakeUdpResponder>> servers;
        std::vector<std::string> list;
        for (int i = 0; i < 3; ++i) {
            servers.push_back(std::make_unique<FakeUdpResponder>(GameServerHandler({})));
            ASSERT_TRUE(servers.back()->ok());
            const std::string name = "server" + std::to_string(i) + ".test";
            names.AnswerAfterOneLoss(name, "127.0.0.1");
            list.push_back(name + ":" + std::to_string(servers.back()->port()));
        }
        FakeUdpResponder master(MasterServerHandler(list));
        ASSERT_TRUE(master.ok());
        names.AnswerAfterOneLoss("master.test", "127.0.0.1");
        setenv("QV_MASTER_SERVER", ("master.test:" + std::to_string(master.port())).c_str(), 1);

        const CapturedSearch search = RunMasterSearchCapturingStderr(40000);
        ASSERT_TRUE(search.began);
        EXPECT_TRUE(search.ended);
        EXPECT_EQ(search.err, "");
        EXPECT_EQ(search.reports.size(), 3u);
        EXPECT_EQ(names.Queries("master.test"), 2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(names.Queries("server" + std::to_string(i) + ".test"), 2) << i;
        }
    });
}

} // namespace
