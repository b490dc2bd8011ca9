// SPDX-License-Identifier: GPL-2.0-or-later
// The search against parties that misbehave on loopback: a master with an empty list, entries
// that cannot be sent to, a flood of junk, and lists far longer than any datagram holds.
#include "net/query.h"
#include "net/sdl_udp.h"
#include "platform/platform.h"
#include "tests/net/net_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/fake_net.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class SearchTest : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("QV_MASTER_SERVER"); }

    void UseMaster(const FakeUdpResponder &master) {
        ASSERT_TRUE(master.ok()) << master.error();
        setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
    }

    std::vector<Reported> reports;
};

TEST_F(SearchTest, EmptyMasterListIsAnAnswer) {
    FakeUdpResponder master(MasterServerHandler({}));
    UseMaster(master);
    const CapturedSearch search = RunMasterSearchCapturingStderr(8000);
    ASSERT_TRUE(search.began);
    ASSERT_TRUE(search.ended);
    EXPECT_EQ(master.Received().size(), 1u); // never asked again
    ASSERT_EQ(NET_NumQueryEntries(), 1);
    EXPECT_EQ(NET_QueryEntryAt(0)->state, ENTRY_ANSWERED);
    EXPECT_EQ(search.err.find("no response from master server"), std::string::npos) << search.err;
    EXPECT_TRUE(search.reports.empty());
}

// A listed server on port 0 is no server: skipped with a warning, never asked.
TEST_F(SearchTest, ServerOnPortZeroIsSkipped) {
    FakeUdpResponder good(GameServerHandler({}));
    ASSERT_TRUE(good.ok());
    FakeUdpResponder master(MasterServerHandler({"127.0.0.1:0", good.Address()}));
    UseMaster(master);
    const CapturedSearch search = RunMasterSearchCapturingStderr(8000);
    ASSERT_TRUE(search.began);
    ASSERT_TRUE(search.ended);
    ASSERT_NO_FATAL_FAILURE(ExpectOnlyListed(search, good.Address()));
    EXPECT_EQ(NET_FindEntry(NET_SDL_Lookup("127.0.0.1:0"), false), nullptr);
    EXPECT_EQ(search.err, "Warning: Skipped 127.0.0.1:0 from the master server's list: not the "
                          "address of one host\n");
}

// Ten thousand junk datagrams a second while 93 servers (a full list) are asked: the waiting
// datagrams are all taken each step, so the junk crowds out no answer.
TEST_F(SearchTest, JunkFloodCrowdsOutNoServer) {
    std::vector<std::unique_ptr<FakeUdpResponder>> servers;
    std::vector<std::string> addresses;
    for (int i = 0; i < 93; ++i) {
        servers.push_back(std::make_unique<FakeUdpResponder>(GameServerHandler({})));
        ASSERT_TRUE(servers.back()->ok()) << servers.back()->error();
        addresses.push_back(servers.back()->Address());
    }
    ASSERT_LE(MasterListBytes(addresses).size(), 1500u);
    FakeUdpResponder master(MasterServerHandler(addresses));
    UseMaster(master);
    FakeUdpResponder flooder(SilentHandler());
    ASSERT_TRUE(flooder.ok());

    ASSERT_TRUE(NET_BeginMasterSearch());
    FakeFlood flood({&flooder}, WireU16(14) + "junk without an end",
                    static_cast<uint16_t>(NET_SDL_LocalPort()));
    const bool ended = PollSearch(&reports, 15000);
    const long sent = flood.Stop();
    EXPECT_TRUE(ended);
    std::set<std::string> listed;
    for (const Reported &r : reports) {
        EXPECT_TRUE(listed.insert(r.text).second) << r.text << " listed twice";
    }
    EXPECT_GE(listed.size(), 84u) << "of 93 listed under " << sent << " junk datagrams";
    printf("servers listed under the junk flood: %zu of 93 (%ld junk datagrams)\n", listed.size(),
           sent);
}

// Entries far beyond what one list holds: each is added once and found again, every one of
// them by its own endpoint.
TEST_F(SearchTest, HundredThousandEntriesAreEachAddedOnce) {
    NET_ResetQueries();
    std::vector<NET_Endpoint *> endpoints;
    for (uint32_t i = 0; i < 100000; ++i) {
        const uint32_t host = 0x0a000000u | i; // spread over hosts and two ports
        endpoints.push_back(NET_SDL_InternEndpoint(host, static_cast<uint16_t>(1000 + i % 2)));
    }
    for (NET_Endpoint *endpoint : endpoints) {
        NET_FindEntry(endpoint, true);
    }
    for (NET_Endpoint *endpoint : endpoints) {
        NET_FindEntry(endpoint, true); // already there: nothing added
    }
    ASSERT_EQ(NET_NumQueryEntries(), 100000);
    for (size_t i = 0; i < endpoints.size(); i += 997) {
        NET_QueryEntry *entry = NET_FindEntry(endpoints[i], false);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->endpoint, endpoints[i]);
        EXPECT_EQ(entry, NET_QueryEntryAt(static_cast<int>(i)));
    }
    EXPECT_EQ(NET_SDL_InternTableSize() >= 100000, true);
    NET_ResetQueries();
}

#ifdef __linux__
// A program started after a search does not hold the search's socket.
TEST_F(SearchTest, ProgramStartedLaterDoesNotInheritTheSocket) {
    NET_BeginLanSearch();
    const int port = NET_SDL_LocalPort();
    ASSERT_GT(port, 0);
    TempDir dir;
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", port);
    // The socket's inode from the kernel's table, then every descriptor of the shell itself.
    const std::string script = std::string("inode=$(awk '$2 ~ /:") + hex +
                               "$/ {print $10}' /proc/net/udp)\n"
                               "[ -n \"$inode\" ] || exit 4\n"
                               "for f in /proc/$$/fd/*; do\n"
                               "  [ \"$(readlink \"$f\")\" = \"socket:[$inode]\" ] && exit 3\n"
                               "done\n"
                               "exit 0\n";
    FILE *file = fopen(dir.File("check.sh").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(script.c_str(), file);
    fclose(file);
    int status = -1;
    ASSERT_EQ(PL_RunProgram("/bin/sh", dir.File("check.sh"), &status), 0);
    EXPECT_EQ(status, 0) << "3: the program holds the socket; 4: the socket was not found";
}
#endif

} // namespace
