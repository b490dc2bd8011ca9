// SPDX-License-Identifier: GPL-2.0-or-later
// The search's timing on a clock and a network of the test's own: every send is recorded with
// the time the clock showed, nothing answers unless the test puts a datagram in the inbox, and
// the clock moves only when the test (or a reading of it) moves it.
#include "net/buffer.h"
#include "net/lookup.h"
#include "net/query.h"
#include "tests/support/environment.h"
#include "tests/support/fake_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FakeSend {
    int to; // endpoint index; -1 for the broadcast
    unsigned int at;
};

struct FakeWorld {
    unsigned int now = 0;
    unsigned int per_reading = 0; // the clock moves on by this much at each reading
    std::vector<FakeSend> sent;
    std::deque<std::pair<int, std::string>> inbox;             // sender index, bytes
    std::vector<std::pair<unsigned int, std::string>> lookups; // started: ticket, text
};

FakeWorld world;
NET_Endpoint endpoints[8];
// Each test's clock starts later than every reading an earlier test made, as a real clock would:
// the search keeps its last query's time across searches, and a clock that went back would hold
// a new search's first query for the gap. Far beyond what the process's own clock reaches.
unsigned int next_start = 2000000000u;

int IndexOf(const NET_Endpoint *endpoint) {
    return endpoint == &NET_BroadcastEndpoint ? -1 : static_cast<int>(endpoint - endpoints);
}

unsigned int Clock() {
    const unsigned int reading = world.now;
    world.now += world.per_reading;
    return reading;
}

NET_Transport fake_transport = {
    .init_client = [](NET_Failure *) { return true; },
    .send =
        [](NET_Endpoint *endpoint, NET_Buffer *, NET_Failure *) {
            world.sent.push_back({IndexOf(endpoint), world.now});
            return NET_SendResult::SENT;
        },
    .receive =
        [](NET_Endpoint **endpoint, NET_Buffer **buffer, NET_Failure *) {
            if (world.inbox.empty()) {
                return false;
            }
            const auto [from, bytes] = world.inbox.front();
            world.inbox.pop_front();
            *buffer = NET_NewBuffer(static_cast<uint32_t>(bytes.size()));
            memcpy((*buffer)->data, bytes.data(), bytes.size());
            (*buffer)->len = static_cast<uint32_t>(bytes.size());
            *endpoint = &endpoints[from];
            return true;
        },
    .endpoint_text = [](NET_Endpoint *endpoint, char *text,
                        size_t size) { snprintf(text, size, "e%d", IndexOf(endpoint)); },
    .free_endpoint = [](NET_Endpoint *) {},
    .lookup = [](const char *) -> NET_Endpoint * { return nullptr; },
    .keep_endpoint = [](NET_Endpoint *endpoint) { return endpoint; },
    .single_host = [](NET_Endpoint *) { return true; },
};

// "eN" is endpoint N at once; anything else is a name looked up until the test answers it.
NET_LookupService fake_lookups = {
    .at_once = [](const char *text) -> NET_Endpoint * {
        return text[0] == 'e' ? &endpoints[text[1] - '0'] : nullptr;
    },
    .start =
        [](unsigned int ticket, const char *text, bool) {
            world.lookups.emplace_back(ticket, text);
            return true;
        },
    .finished = [](unsigned int *, NET_Endpoint **) { return false; },
    .abandon = [] { world.lookups.clear(); },
    .set_wake_hook = [](void (*)()) {},
    .time_limit = [] { return 11000u; },
};

class SearchClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world = FakeWorld{};
        world.now = next_start;
        for (NET_Endpoint &endpoint : endpoints) {
            endpoint = {&fake_transport, nullptr};
        }
        NET_SetQueryClock(Clock);
        NET_SetQueryTransport(&fake_transport, &fake_lookups);
        // A search an earlier test left behind is not this test's.
        NET_ResetQueries();
    }
    void TearDown() override {
        next_start = world.now + 1000000;
        NET_ResetQueries();
        NET_SetQueryClock(nullptr);
        NET_SetQueryTransport(nullptr, nullptr);
        unsetenv("QV_MASTER_SERVER");
    }

    static bool Poll() {
        return NET_PollQueries([](NET_Endpoint *, NET_ServerInfo *, unsigned int, void *) {},
                               nullptr);
    }
};

// A clock that moves on at every reading, by 1 to 7 ms, with or without time passing between
// the steps: each entry is still asked three times, 2 s apart, and then given up.
TEST_F(SearchClockTest, ClockMovingBetweenReadingsAsksNoEntryAFourthTime) {
    for (unsigned int per_reading = 1; per_reading <= 7; ++per_reading) {
        for (unsigned int between_steps : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << per_reading << " ms a reading, " << between_steps
                                            << " ms between steps");
            world.sent.clear();
            world.per_reading = per_reading;
            NET_BeginLanSearch();
            int steps = 0;
            while (Poll() && ++steps < 100000) {
                world.now += between_steps;
            }
            ASSERT_LT(steps, 100000) << "never ended; " << world.sent.size() << " broadcasts";
            ASSERT_EQ(world.sent.size(), 3u);
            for (size_t i = 1; i < world.sent.size(); ++i) {
                EXPECT_GT(world.sent[i].at - world.sent[i - 1].at, 2000u);
            }
        }
    }
}

// The time to the next thing due, step by step through a master search: the first query at
// once, then 50 ms between queries, retries after 2 s, a last query given up after 2 s, and
// nothing timed once the search is over.
TEST_F(SearchClockTest, WaitTimeNamesTheNextThingDue) {
    EXPECT_EQ(NET_QueryWaitTime(), NET_NO_WAIT_LIMIT) << "no search";
    setenv("QV_MASTER_SERVER", "e0", 1);
    ASSERT_TRUE(NET_BeginMasterSearch());
    EXPECT_EQ(NET_QueryWaitTime(), 0u);
    ASSERT_TRUE(Poll());
    ASSERT_EQ(world.sent.size(), 1u);
    EXPECT_EQ(NET_QueryWaitTime(), 2001u) << "the master's retry";

    world.inbox.emplace_back(0, MasterListBytes({"e1", "e2"}));
    world.now += 10;
    ASSERT_TRUE(Poll());
    EXPECT_EQ(NET_QueryWaitTime(), 40u) << "the first server, 50 ms after the master";
    world.now += 39;
    ASSERT_TRUE(Poll());
    EXPECT_EQ(world.sent.size(), 1u) << "sent before its time";
    world.now += 1;
    ASSERT_TRUE(Poll());
    ASSERT_EQ(world.sent.size(), 2u);

    // The rest of the search on the wait times alone, each landing on a send or a give-up: the
    // second server 50 ms after the first, retries 2001 ms after each query, and the two given
    // up in the same rhythm.
    std::vector<unsigned int> waits;
    for (bool goes_on = true; goes_on && waits.size() < 20;) {
        const unsigned int wait = NET_QueryWaitTime();
        ASSERT_NE(wait, NET_NO_WAIT_LIMIT);
        waits.push_back(wait);
        world.now += wait;
        goes_on = Poll();
    }
    EXPECT_EQ(waits, (std::vector<unsigned int>{50, 1951, 50, 1951, 50, 1951, 50}));
    EXPECT_EQ(world.sent.size(), 7u); // the master's query and the servers' three each
    EXPECT_EQ(NET_QueryWaitTime(), NET_NO_WAIT_LIMIT) << "the search is over";
}

// A name a list brings is looked up at the next step, which the wait time says is due at once;
// then only its time limit is timed, counted from when it was listed.
TEST_F(SearchClockTest, ListedNameStartsAtTheNextStepAndIsTimedFromItsListing) {
    setenv("QV_MASTER_SERVER", "e0", 1);
    ASSERT_TRUE(NET_BeginMasterSearch());
    ASSERT_TRUE(Poll());
    world.inbox.emplace_back(0, MasterListBytes({"slow.test"}));
    world.now += 10;
    ASSERT_TRUE(Poll());
    const unsigned int listed_at = world.now;
    EXPECT_TRUE(world.lookups.empty());
    EXPECT_EQ(NET_QueryWaitTime(), 0u);
    world.now += 5;
    ASSERT_TRUE(Poll());
    ASSERT_EQ(world.lookups.size(), 1u);
    EXPECT_EQ(world.lookups[0].second, "slow.test");
    EXPECT_EQ(NET_QueryWaitTime(), 11000u - 5u);
    world.now = listed_at + 11000;
    EXPECT_FALSE(Poll()) << "the name was not given up at its time";
    EXPECT_EQ(NET_NumPendingLookups(), 0);
}

} // namespace
