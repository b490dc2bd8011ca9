// SPDX-License-Identifier: GPL-2.0-or-later
// The whole search driven by a fuzzed sequence of events, on a clock and a transport of the
// target's own: datagrams from the master, from listed and from unknown senders, time passing,
// lookups answered or failing, sends refused, the socket failing, the list closed and the search
// started again (also from inside the report callback). Checked throughout: a server is
// reported once per search and only when it was asked (or answered a broadcast being asked); no
// datagram goes to an entry that was given up or has answered; queries leave 50 ms apart, each
// entry's at most three times and 2 s apart; a failure of one destination ends nothing else;
// and with no more events the search ends within the time its rules allow.
#include "net/buffer.h"
#include "net/lookup.h"
#include "net/query.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kListedEndpoints = 24; // e0 is the master's, e1..e23 may be listed
constexpr int kEndpoints = 40;       // e24..e39 are never listed
constexpr int kFirstManyHosts = 20;  // e20..e23 name no single host (a broadcast address...)
constexpr unsigned int kLookupLimit = 11000;

NET_Endpoint endpoints[kEndpoints];

int IdOf(const NET_Endpoint *endpoint) {
    return static_cast<int>(endpoint - endpoints);
}

struct Sent {
    int id; // -1: the broadcast
    unsigned int at;
};

struct World {
    unsigned int now = 0;
    // The clock moves on by this much at each reading, so that no step may read it twice and
    // act on both readings.
    unsigned int drift = 0;
    unsigned int last_reading = 0;
    std::deque<std::pair<int, std::string>> inbox; // sender, bytes
    std::set<int> refusing;                        // destinations the system refuses
    bool socket_broken = false;
    bool receive_broken = false;
    // This search was told of a socket failure, or of a refused broadcast or master.
    bool search_failed = false;
    std::vector<Sent> sent;
    int sent_this_step = 0;
    std::map<int, std::vector<unsigned int>> asked; // per destination, this search
    std::set<int> reported;                         // this search
    std::map<unsigned int, std::string> lookups;    // ticket -> text, started and unanswered
    std::deque<std::pair<unsigned int, NET_Endpoint *>> answered;
    bool busy = false;
    bool master_search = false;
    bool restart_in_callback = false;
    unsigned int search_started = 0;
};

World world;

unsigned int Clock() {
    world.last_reading = world.now;
    world.now += world.drift;
    return world.last_reading;
}

bool InitClient(NET_Failure *) {
    return true;
}

bool ManyHosts(int id) {
    return id >= kFirstManyHosts && id < kListedEndpoints;
}

bool IsMaster(NET_Endpoint *endpoint) {
    const NET_QueryEntry *entry = NET_FindEntry(endpoint, false);
    return entry != nullptr && entry->kind == ENTRY_MASTER;
}

NET_SendResult Send(NET_Endpoint *endpoint, NET_Buffer *, NET_Failure *failure) {
    const int id = endpoint == &NET_BroadcastEndpoint ? -1 : IdOf(endpoint);
    if (id >= 0) {
        const NET_QueryEntry *entry = NET_FindEntry(endpoint, false);
        FUZZ_CHECK(entry != nullptr);
        FUZZ_CHECK(entry->state == ENTRY_WAITING || entry->state == ENTRY_ASKED);
        FUZZ_CHECK(!ManyHosts(id));
    }
    if (world.socket_broken) {
        *failure = {"socket broken", "broken"};
        world.search_failed = true;
        return NET_SendResult::SOCKET_FAILED;
    }
    if (world.refusing.count(id) != 0) {
        *failure = {"refused", "refused"};
        if (id == -1 || (id == 0 && IsMaster(endpoint))) {
            world.search_failed = true;
        }
        return NET_SendResult::DESTINATION_FAILED;
    }
    FUZZ_CHECK(++world.sent_this_step == 1);
    // As the search saw the time: the step's one reading.
    const unsigned int now = world.last_reading;
    if (!world.sent.empty()) {
        FUZZ_CHECK(now - world.sent.back().at >= 50);
    }
    std::vector<unsigned int> &times = world.asked[id];
    FUZZ_CHECK(times.size() < 3);
    FUZZ_CHECK(times.empty() || now - times.back() > 2000);
    times.push_back(now);
    world.sent.push_back({id, now});
    return NET_SendResult::SENT;
}

bool Receive(NET_Endpoint **endpoint, NET_Buffer **buffer, NET_Failure *failure) {
    if (world.inbox.empty()) {
        return false;
    }
    if (world.receive_broken) {
        *failure = {"receive broken", "broken"};
        world.search_failed = true;
        return false;
    }
    const auto [id, bytes] = world.inbox.front();
    world.inbox.pop_front();
    NET_Buffer *datagram = NET_NewBuffer(static_cast<uint32_t>(bytes.size()));
    memcpy(datagram->data, bytes.data(), bytes.size());
    datagram->len = static_cast<uint32_t>(bytes.size());
    *endpoint = &endpoints[id];
    *buffer = datagram;
    return true;
}

void EndpointText(NET_Endpoint *endpoint, char *text, size_t size) {
    snprintf(text, size, "e%d", IdOf(endpoint));
}

void FreeEndpoint(NET_Endpoint *) {}

NET_Endpoint *Lookup(const char *) {
    return nullptr; // the search looks up through the service below only
}

NET_Transport transport = {
    .init_client = InitClient,
    .send = Send,
    .receive = Receive,
    .endpoint_text = EndpointText,
    .free_endpoint = FreeEndpoint,
    .lookup = Lookup,
    .keep_endpoint = [](NET_Endpoint *endpoint) { return endpoint; },
    .single_host = [](NET_Endpoint *endpoint) { return !ManyHosts(IdOf(endpoint)); },
};

// "dN" stands for a dotted address, taken at once.
NET_Endpoint *AtOnce(const char *text) {
    int id;
    char rest;
    if (sscanf(text, "d%d%c", &id, &rest) == 1 && id >= 0 && id < kListedEndpoints) {
        return &endpoints[id];
    }
    return nullptr;
}

bool StartLookup(unsigned int ticket, const char *text, bool reserved) {
    if (world.busy && !reserved) {
        return false;
    }
    FUZZ_CHECK(ticket != 0 && world.lookups.count(ticket) == 0);
    world.lookups[ticket] = text;
    return true;
}

bool FinishedLookup(unsigned int *ticket, NET_Endpoint **endpoint) {
    if (world.answered.empty()) {
        return false;
    }
    *ticket = world.answered.front().first;
    *endpoint = world.answered.front().second;
    world.answered.pop_front();
    return true;
}

void AbandonLookups() {
    world.lookups.clear();
    world.answered.clear();
}

void SetWakeHook(void (*)()) {
    // Lookups here finish between steps, never while the search waits.
}

NET_LookupService lookups = {
    .at_once = AtOnce,
    .start = StartLookup,
    .finished = FinishedLookup,
    .abandon = AbandonLookups,
    .set_wake_hook = SetWakeHook,
    .time_limit = [] { return kLookupLimit; },
};

// What a lookup of the text finds when it succeeds: "eN" names endpoint N, the master's
// address the master's.
NET_Endpoint *Resolved(const std::string &text) {
    if (text == NET_MasterAddress()) {
        return &endpoints[0];
    }
    int id;
    char rest;
    if (sscanf(text.c_str(), "e%d%c", &id, &rest) == 1 && id >= 0 && id < kListedEndpoints) {
        return &endpoints[id];
    }
    return nullptr;
}

void StartSearch(bool master) {
    world.asked.clear();
    world.reported.clear();
    world.search_failed = false;
    world.master_search = master;
    world.search_started = world.now;
    if (master) {
        NET_BeginMasterSearch();
    } else {
        NET_BeginLanSearch();
    }
    FUZZ_CHECK(NET_NumPendingLookups() == (master ? 1 : 0));
    FUZZ_CHECK(world.lookups.empty() && world.answered.empty());
}

void Reported(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int ping, void *) {
    const int id = IdOf(endpoint);
    FUZZ_CHECK(id >= 0 && id < kEndpoints);
    FUZZ_CHECK(world.reported.insert(id).second);
    const NET_QueryEntry *entry = NET_FindEntry(endpoint, false);
    FUZZ_CHECK(entry != nullptr && entry->state == ENTRY_ANSWERED && entry->kind == ENTRY_SERVER);
    FUZZ_CHECK(info->version != nullptr && info->description != nullptr);
    FUZZ_CHECK(ping <= world.now - world.search_started);
    if (world.asked.count(id) == 0) {
        // Never asked itself: it answered the broadcast, which has gone out.
        FUZZ_CHECK(!world.master_search && world.asked.count(-1) != 0);
    }
    if (world.restart_in_callback) {
        world.restart_in_callback = false;
        StartSearch(false);
    }
}

bool Poll() {
    world.sent_this_step = 0;
    const bool goes_on = NET_PollQueries(Reported, nullptr);
    if (const NET_QueryFailure *failure = NET_QueryError()) {
        FUZZ_CHECK(!goes_on);
        // Only the socket, or the one destination a search rests on, ends it with an error.
        FUZZ_CHECK(world.search_failed);
        FUZZ_CHECK(!failure->message.empty() && !failure->reason.empty());
    }
    int servers = 0;
    for (int i = 0; i < NET_NumQueryEntries(); ++i) {
        const NET_QueryEntry *entry = NET_QueryEntryAt(i);
        servers += entry->kind == ENTRY_SERVER ? 1 : 0;
        // Listed addresses that name no single host are skipped (a sender answering a broadcast
        // is one host, whatever its address says).
        FUZZ_CHECK(!world.master_search || !ManyHosts(IdOf(entry->endpoint)));
    }
    FUZZ_CHECK(servers + NET_NumPendingLookups() <= static_cast<int>(NET_MAX_SERVERS) + 1);
    return goes_on;
}

// What a step can change, apart from the reports.
struct Snapshot {
    std::vector<std::pair<int, int>> entries; // state, attempts
    int pending_lookups;
    size_t started_lookups;
    size_t sent;
    bool operator==(const Snapshot &) const = default;
};

Snapshot TakeSnapshot() {
    Snapshot snapshot{{}, NET_NumPendingLookups(), world.lookups.size(), world.sent.size()};
    for (int i = 0; i < NET_NumQueryEntries(); ++i) {
        const NET_QueryEntry *entry = NET_QueryEntryAt(i);
        snapshot.entries.emplace_back(entry->state, entry->attempts);
    }
    return snapshot;
}

std::string Reply(FuzzInput &input) {
    std::string bytes = {0, static_cast<char>(NET_QUERY_REPLY)};
    bytes += input.Text(8);
    bytes += '\0';
    for (int i = 0; i < 5; ++i) {
        bytes += static_cast<char>(input.Byte());
    }
    bytes += input.Text(8);
    if (input.Byte() % 8 != 0) {
        bytes += '\0'; // else: a description without its end, which is dropped
    }
    return bytes;
}

std::string MasterList(FuzzInput &input) {
    std::string bytes = {0, static_cast<char>(NET_MASTER_LIST_REPLY)};
    const int count = input.Byte() % 24;
    for (int i = 0; i < count; ++i) {
        const uint8_t kind = input.Byte();
        const std::string id = std::to_string(kind % kListedEndpoints);
        bytes += kind % 4 == 0 ? input.Text(12) : (kind % 4 == 1 ? "d" : "e") + id;
        bytes += '\0';
    }
    return bytes;
}

void Run(FuzzInput &input) {
    while (!input.empty()) {
        const uint8_t event = input.Byte();
        switch (event % 12) {
        // The input is read in a fixed order, whatever order a compiler evaluates arguments in.
        case 0: {
            const bool reply = input.Byte() % 4 == 0;
            world.inbox.emplace_back(0, reply ? Reply(input) : MasterList(input));
            break;
        }
        case 1: {
            const int from = input.Byte() % kEndpoints;
            world.inbox.emplace_back(from, Reply(input));
            break;
        }
        case 2: {
            const int from = input.Byte() % kEndpoints;
            world.inbox.emplace_back(from, input.Text(16));
            break;
        }
        case 3:
            world.now += static_cast<unsigned int>(input.Byte()) * 20;
            break;
        case 4:
            if (!world.lookups.empty()) {
                auto it = world.lookups.begin();
                std::advance(it, input.Byte() % world.lookups.size());
                const bool found = input.Byte() % 4 != 0;
                world.answered.emplace_back(it->first, found ? Resolved(it->second) : nullptr);
                world.lookups.erase(it);
            }
            break;
        case 5:
            NET_AbandonLookups();
            FUZZ_CHECK(NET_NumPendingLookups() == 0);
            break;
        case 6:
            StartSearch(input.Byte() % 2 == 0);
            break;
        case 7: {
            const int id = static_cast<int>(input.Byte() % (kListedEndpoints + 1)) - 1;
            if (!world.refusing.erase(id)) {
                world.refusing.insert(id);
            }
            break;
        }
        case 8: {
            const uint8_t byte = input.Byte();
            world.socket_broken = byte % 4 == 0;
            world.drift = (byte >> 2) % 4;
            world.receive_broken = (byte >> 4) % 8 == 0;
            break;
        }
        case 9:
            world.busy = !world.busy;
            break;
        case 10:
            world.restart_in_callback = true;
            break;
        default:
            world.now += 1 + input.Byte() % 8;
            Poll();
            break;
        }
    }

    // No more events: lookups no one answers are given up by their time limit, counted from
    // when they were asked; every entry after its three queries 2 s apart. The search must end
    // within what those rules allow.
    world.busy = false;
    world.restart_in_callback = false;
    world.receive_broken = false;
    const unsigned int entries_bound =
        static_cast<unsigned int>(NET_NumQueryEntries() + world.answered.size());
    const unsigned int limit = kLookupLimit + entries_bound * 3 * 50 + 3 * 2000 + 2000 + 1000;
    // Differences, like the search's own: the clock wraps during long fuzzing runs.
    const unsigned int ending_from = world.now;
    world.drift = 0;
    for (bool goes_on = Poll(); goes_on;) {
        FUZZ_CHECK(world.now - ending_from < limit);
        if (!world.inbox.empty() || !world.answered.empty()) {
            world.now += 10;
            goes_on = Poll();
            continue;
        }
        // With nothing arriving only the clock moves the search on: it names a next time,
        // nothing happens before it, and something does then.
        const unsigned int wait = NET_QueryWaitTime();
        FUZZ_CHECK(wait != NET_NO_WAIT_LIMIT);
        const Snapshot before = TakeSnapshot();
        if (wait > 1) {
            world.now += wait - 1;
            FUZZ_CHECK(Poll());
            FUZZ_CHECK(TakeSnapshot() == before);
            world.now += 1;
        } else {
            world.now += wait;
        }
        goes_on = Poll();
        FUZZ_CHECK(!goes_on || TakeSnapshot() != before);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool installed = [] {
        for (NET_Endpoint &endpoint : endpoints) {
            endpoint = {&transport, nullptr};
        }
        NET_SetQueryClock(Clock);
        NET_SetQueryTransport(&transport, &lookups);
        return true;
    }();
    (void)installed;
    if (size > 4096) {
        return 0;
    }
    // The search's time of the last query is never reset, so the clock goes on from input to
    // input instead of starting again.
    static unsigned int clock_after_last_input = 0;
    world = World{};
    world.now = clock_after_last_input + 10000;
    FuzzInput input(data, size);
    StartSearch(input.Byte() % 2 == 0);
    Run(input);
    clock_after_last_input = world.now;
    return 0;
}
