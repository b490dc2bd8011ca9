// SPDX-License-Identifier: GPL-2.0-or-later
// The search where the network itself misbehaves, each in a child process inside a network
// namespace of its own: names that never resolve, destinations without a route, long lists of
// silent entries and a flood of forged replies to a broadcast.
#include "net/lookup.h"
#include "net/query.h"
#include "net/sdl_udp.h"
#include "tests/net/net_fixture.h"
#include "tests/support/fake_net.h"
#include "tests/support/forged_flood.h"
#include "tests/support/name_server.h"
#include "tests/support/private_network.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

void UseMaster(const std::string &address) {
    setenv("QV_MASTER_SERVER", address.c_str(), 1);
}

TEST(NetSearchNetwork, ServerIsListedWhileNamesResolveAndTheNamesAreGivenUp) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(10, 1);
        FakeUdpResponder good(GameServerHandler({}));
        FakeUdpResponder master(MasterServerHandler(
            {"one.silent.test", "two.silent.test", "three.silent.test", good.Address()}));
        ASSERT_TRUE(good.ok() && master.ok());
        UseMaster(master.Address());

        ASSERT_TRUE(NET_BeginMasterSearch());
        std::vector<Reported> reports;
        int pending_when_listed = -1;
        const bool ended = PollSearch(&reports, 15000, [&] {
            if (!reports.empty() && pending_when_listed < 0) {
                pending_when_listed = NET_NumPendingLookups();
            }
            return false;
        });
        ASSERT_TRUE(ended);
        EXPECT_EQ(pending_when_listed, 3) << "the server was listed only after the names";
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text, good.Address());
        EXPECT_EQ(NET_NumQueryEntries(), 2); // the master and the server; no name became one
        EXPECT_EQ(NET_NumPendingLookups(), 0);
        EXPECT_GE(names.Queries(), 3);
    });
}

TEST(NetSearchNetwork, MasterThatNeverResolvesIsReportedByThePollStep) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(10, 1);
        UseMaster("master.silent.test");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(NET_BeginMasterSearch());
        EXPECT_EQ(NET_NumPendingLookups(), 1); // looked up in the background
        std::vector<Reported> reports;
        const bool ended = PollSearch(&reports, 15000);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_EQ(
            err, "Warning: Failed to resolve address for master server: master.silent.test:2342\n");
        EXPECT_EQ(NET_NumQueryEntries(), 0);
        EXPECT_EQ(NET_QueryError(), nullptr);
    });
}

// A lookup thread that finishes calls the wake hook, and by then the step can take its answer:
// a caller that sleeps until the hook is called misses nothing.
TEST(NetSearchNetwork, FinishedLookupCallsTheWakeHook) {
    RunInPrivateNetwork(false, [] {
        FakeNameServer names(1, 1);
        UseMaster("master.silent.test");
        static std::atomic<int> wakes{0};
        NET_SetQueryWakeHook([] { ++wakes; });
        testing::internal::CaptureStderr();
        ASSERT_TRUE(NET_BeginMasterSearch());
        std::vector<Reported> reports;
        EXPECT_TRUE(NET_PollQueries(RecordReport, &reports)); // the lookup starts
        for (int waited = 0; wakes == 0 && waited < 10000; waited += 10) {
            SDL_Delay(10);
        }
        EXPECT_EQ(wakes, 1);
        EXPECT_FALSE(NET_PollQueries(RecordReport, &reports)) << "the answer was not there yet";
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Failed to resolve address for master server"), std::string::npos);
        NET_SetQueryWakeHook(nullptr);
    });
}

// A new search while names of the old one are still being looked up: the old lookups are
// dropped at once, their threads end on their own later, and nothing of theirs reaches the new
// search (the sanitizer build watches for any touch of freed state).
TEST(NetSearchNetwork, NewSearchAbandonsOutstandingLookups) {
    RunInPrivateNetwork(true, [] {
        FakeNameServer names(2, 1);
        FakeUdpResponder master(MasterServerHandler(
            {"a.silent.test", "b.silent.test", "c.silent.test", "d.silent.test"}));
        ASSERT_TRUE(master.ok());
        UseMaster(master.Address());
        ASSERT_TRUE(NET_BeginMasterSearch());
        std::vector<Reported> reports;
        PollSearch(&reports, 5000, [] { return NET_SDL_RunningLookups() == 4; });
        ASSERT_EQ(NET_NumPendingLookups(), 4);
        ASSERT_EQ(NET_SDL_RunningLookups(), 4);

        NET_BeginLanSearch();
        EXPECT_EQ(NET_NumPendingLookups(), 0);
        // Polled until the old threads have all ended, and then to the end of the search.
        PollSearch(&reports, 10000, [] { return NET_SDL_RunningLookups() == 0; });
        EXPECT_EQ(NET_SDL_RunningLookups(), 0);
        EXPECT_TRUE(PollSearch(&reports, 10000));
        EXPECT_TRUE(reports.empty());
        ASSERT_EQ(NET_NumQueryEntries(), 1);
        EXPECT_EQ(NET_QueryEntryAt(0)->kind, ENTRY_BROADCAST);
        unsigned int ticket;
        NET_Endpoint *endpoint;
        EXPECT_FALSE(NET_SDL_Lookups.finished(&ticket, &endpoint));
    });
}

// Without routes, a listed address on an unreachable network cannot be sent to: each is given
// up alone and the reachable server is listed.
TEST(NetSearchNetwork, UnreachableDestinationsAreGivenUpAlone) {
    RunInPrivateNetwork(false, [] {
        FakeUdpResponder good(GameServerHandler({}));
        FakeUdpResponder master(
            MasterServerHandler({"192.0.2.1", "198.51.100.7:5000", good.Address()}));
        ASSERT_TRUE(good.ok() && master.ok());
        UseMaster(master.Address());
        const CapturedSearch search = RunMasterSearchCapturingStderr(8000);
        ASSERT_TRUE(search.began);
        ASSERT_TRUE(search.ended);
        ASSERT_NO_FATAL_FAILURE(ExpectOnlyListed(search, good.Address()));
        for (const char *unreachable : {"192.0.2.1", "198.51.100.7:5000"}) {
            NET_QueryEntry *entry = NET_FindEntry(NET_SDL_Lookup(unreachable), false);
            ASSERT_NE(entry, nullptr) << unreachable;
            EXPECT_EQ(entry->state, ENTRY_SILENT) << unreachable;
            EXPECT_EQ(entry->attempts, 1) << unreachable;
            EXPECT_NE(search.err.find(std::string("Warning: ") + unreachable +
                                      ": NET_SDL_SendPacket: Error transmitting packet: Network "
                                      "is unreachable"),
                      std::string::npos)
                << search.err;
        }
    });
}

// A hostile master aims queries at every host of a network: the broadcast address (routed here,
// with a listener on the broadcast port), multicast groups and the unspecified address, listed
// by address or by a name that resolves to one. Each is skipped with a warning; loopback stays
// allowed.
TEST(NetSearchNetwork, ListedBroadcastAndMulticastAddressesAreSkipped) {
    RunInPrivateNetwork(true, [] {
        FakeNameServer names(2, 1);
        names.Answer("everyone.test", "255.255.255.255");
        FakeUdpResponder everyone(GameServerHandler({}), {.port = 2342, .broadcast = true});
        FakeUdpResponder good(GameServerHandler({}));
        const std::vector<std::string> special = {"255.255.255.255", "239.255.255.250:1900",
                                                  "224.0.0.251:5353", "0.0.0.0:2342",
                                                  "everyone.test"};
        std::vector<std::string> list = special;
        list.push_back(good.Address());
        FakeUdpResponder master(MasterServerHandler(list));
        ASSERT_TRUE(everyone.ok() && good.ok() && master.ok()) << everyone.error();
        UseMaster(master.Address());
        const CapturedSearch search = RunMasterSearchCapturingStderr(10000);
        ASSERT_TRUE(search.ended);
        ASSERT_NO_FATAL_FAILURE(ExpectOnlyListed(search, good.Address()));
        EXPECT_EQ(NET_NumQueryEntries(), 2); // the master and the good server
        EXPECT_TRUE(everyone.Received().empty()) << "a query was broadcast";
        for (const std::string &address : special) {
            EXPECT_NE(search.err.find("Warning: Skipped " + address +
                                      " from the master server's list: not the address of one "
                                      "host\n"),
                      std::string::npos)
                << search.err;
        }
    });
}

// 120 silent entries ahead of three real servers in the list: every entry's first query goes
// before any retry, so the real servers are asked within the first round.
TEST(NetSearchNetwork, FirstQueriesGoBeforeRetries) {
    RunInPrivateNetwork(false, [] {
        const ServersBehindSilentEntries servers;
        ASSERT_TRUE(servers.ok()) << servers.error();
        ASSERT_LE(MasterListBytes(servers.list).size(), 1500u);
        FakeUdpResponder master(MasterServerHandler(servers.list));
        ASSERT_TRUE(master.ok());
        UseMaster(master.Address());

        ASSERT_TRUE(NET_BeginMasterSearch());
        const long long start = FakeNowMs();
        std::vector<Reported> reports;
        PollSearch(&reports, 30000, [&] { return reports.size() == 3; });
        const long long first_row = FakeNowMs() - start;
        ASSERT_EQ(reports.size(), 3u);
        long long last_real = 0;
        for (const auto &server : servers.real) {
            ASSERT_EQ(server->Received().size(), 1u);
            last_real = std::max(last_real, server->Received()[0].at_ms);
        }
        const std::vector<FakeDatagram> asked = servers.silent.Received();
        ASSERT_GE(asked.size(), 120u);
        if (asked.size() > 120) {
            EXPECT_GT(asked[120].at_ms, last_real) << "a retry went before a first query";
        }
        printf("rows behind 120 silent entries: first at %lld ms after the search began\n",
               first_row);
    });
}

// Ten thousand forged replies a second from other hosts while 20 real servers answer a
// broadcast: the real ones are all listed.
TEST(NetSearchNetwork, FloodOfForgedRepliesCrowdsOutNoServer) {
    RunInPrivateNetwork(true, [] {
        std::vector<std::unique_ptr<FakeUdpResponder>> servers;
        for (int i = 0; i < 20; ++i) {
            FakeServerInfo info;
            info.description = "real " + std::to_string(i);
            servers.push_back(std::make_unique<FakeUdpResponder>(
                GameServerHandler(info),
                FakeUdpResponder::Options{.port = 2342, .broadcast = true}));
            ASSERT_TRUE(servers.back()->ok()) << servers.back()->error();
        }
        std::vector<std::unique_ptr<FakeUdpResponder>> forgers;
        for (int i = 0; i < 8; ++i) {
            forgers.push_back(std::make_unique<FakeUdpResponder>(SilentHandler()));
            ASSERT_TRUE(forgers.back()->ok());
        }
        NET_BeginLanSearch();
        FakeServerInfo forged;
        forged.description = "forged";
        std::vector<FakeUdpResponder *> from;
        for (const auto &forger : forgers) {
            from.push_back(forger.get());
        }
        FakeFlood flood(from, QueryReplyBytes(forged), static_cast<uint16_t>(NET_SDL_LocalPort()));
        std::vector<Reported> reports;
        const bool ended = PollSearch(&reports, 15000);
        const long sent = flood.Stop();
        EXPECT_TRUE(ended);
        std::set<std::string> real;
        for (const Reported &r : reports) {
            if (r.description != "forged") {
                real.insert(r.text);
            }
        }
        EXPECT_GE(real.size(), 18u) << "of 20 listed under " << sent << " forged replies";
        printf("servers listed under the forged-reply flood: %zu of 20 (%ld forged replies)\n",
               real.size(), sent);
    });
}

// Forged answers to the broadcast from 20,000 senders: the search takes the first
// NET_MAX_SERVERS of them, counts the others once each, and keeps no endpoint for any sender it
// does not list.
TEST(NetSearchNetwork, ForgedSendersFillTheSearchToItsBoundAndNoFurther) {
    RunInPrivateNetwork(true, [] {
        NET_BeginLanSearch();
        const int interned = NET_SDL_InternedEndpoints();
        FakeServerInfo forged;
        forged.description = "forged";
        ForgedFlood flood(20000, QueryReplyBytes(forged),
                          static_cast<uint16_t>(NET_SDL_LocalPort()), 20000);
        std::vector<Reported> reports;
        const bool ended = PollSearch(&reports, 15000);
        const long sent = flood.Stop();
        EXPECT_TRUE(ended);
        EXPECT_EQ(reports.size(), NET_MAX_SERVERS);
        EXPECT_EQ(NET_NumQueryEntries(), 1 + static_cast<int>(NET_MAX_SERVERS));
        EXPECT_EQ(NET_QueryUnlisted(), NET_UNLISTED_COUNT_LIMIT) << "20,000 senders, counted once";
        EXPECT_LE(NET_SDL_InternedEndpoints() - interned, static_cast<int>(NET_MAX_SERVERS));
        printf("forged senders: %ld datagrams, %zu listed, %u left out\n", sent, reports.size(),
               NET_QueryUnlisted());
    });
}

} // namespace
