// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/query.h"

#include "foundation/message.h"
#include "foundation/misc.h"
#include "net/lookup.h"
#include "net/sdl_udp.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr unsigned int kRetryMs = 2000;
constexpr unsigned int kSendGapMs = 49; // a query leaves only when more than this has passed
constexpr int kMaxAttempts = 3;
// Lookups of one search's names at once; the rest wait for their turn within their time limit.
constexpr size_t kMaxLookupsAtOnce = 32;
// A flood must not keep a poll step from returning: it handles at most this many datagrams, and
// stops early once this much time has gone, so the screen is still drawn every few ms.
constexpr int kMaxDatagramsPerStep = 512;
constexpr unsigned int kReceiveBudgetMs = 3;

// An address text waiting for its lookup, or looking up.
struct PendingLookup {
    std::string text;
    bool master;
    unsigned int ticket;   // 0 until started
    unsigned int asked_at; // its time limit counts from here, whether it has started or not
};

// One search: everything NET_ResetQueries discards.
struct Search {
    // Held by index while new ones are appended, since appending may move them.
    std::vector<NET_QueryEntry> entries;
    std::unordered_map<NET_Endpoint *, size_t> by_endpoint;
    // Every entry before this one has been asked at least once.
    size_t first_unasked = 0;
    std::vector<PendingLookup> lookups;        // in the order the addresses came
    std::unordered_set<std::string> looked_up; // their texts
    unsigned int lookup_limit = 0;
    // Server entries and the lookups that may become one: together at most NET_MAX_SERVERS.
    size_t servers = 0;
    // Left out once the search was full, each counted once: listed addresses and new senders
    // answering the broadcast, as the hashes of their texts (a bounded count, so that a flood
    // of forged senders cannot grow it without end).
    std::unordered_set<size_t> unlisted;
    std::optional<NET_QueryFailure> failure;
};

struct QueryModule {
    Search search;
    // Counts resets, so that a callback that starts a new search stops the step it was called
    // from before that step touches the new search.
    unsigned int generation = 0;
    // Never reset by a search. A test's clock starts without one: a time read on another clock
    // means nothing on it.
    std::optional<unsigned int> last_query_time = 0;
    NET_ModuleList *modules = nullptr;
    NET_LookupService *lookups = &NET_SDL_Lookups;
    unsigned int next_ticket = 0;
    unsigned int (*clock)() = nullptr;
    void (*wake_hook)() = nullptr;
    std::string master_address;
};

QueryModule query;

unsigned int Now() {
    return query.clock != nullptr ? query.clock() : ElapsedMilliseconds();
}

// Ends the search: nothing else can come of it. The reason goes to standard error at once.
void Fail(NET_QueryFailureKind kind, NET_Failure failure) {
    I_Warning("Warning: %s\n", failure.message.c_str());
    query.search.failure =
        NET_QueryFailure{kind, std::move(failure.message), std::move(failure.reason)};
}

NET_SendResult SendRequest(NET_Endpoint *endpoint, unsigned int type, NET_Failure *failure) {
    NET_Buffer *buffer = NET_NewBuffer(10);
    NET_WriteU16(buffer, type);
    const NET_SendResult result = endpoint != nullptr
                                      ? NET_SendTo(endpoint, buffer, failure)
                                      : NET_BroadcastPacket(query.modules, buffer, failure);
    NET_FreeBuffer(buffer);
    return result;
}

NET_QueryEntry *BroadcastEntry() {
    for (NET_QueryEntry &entry : query.search.entries) {
        if (entry.kind == ENTRY_BROADCAST) {
            return &entry;
        }
    }
    return nullptr;
}

void AddEntry(NET_QueryEntryKind kind, NET_Endpoint *endpoint) {
    NET_QueryEntry entry = {};
    entry.kind = kind;
    entry.state = ENTRY_WAITING;
    entry.endpoint = endpoint;
    if (endpoint != nullptr) {
        query.search.by_endpoint.emplace(endpoint, query.search.entries.size());
    }
    query.search.servers += kind == ENTRY_SERVER ? 1 : 0;
    query.search.entries.push_back(entry);
}

bool SearchIsFull() {
    return query.search.servers >= NET_MAX_SERVERS;
}

void CountUnlisted(const char *text) {
    if (query.search.unlisted.size() < NET_UNLISTED_COUNT_LIMIT) {
        query.search.unlisted.insert(std::hash<std::string_view>{}(text));
    }
}

// A server the master listed, once its address is known.
void AddListedServer(const char *text, NET_Endpoint *server) {
    if (NET_FindEntry(server, false) != nullptr) {
        return; // listed twice, or under two names
    }
    if (!server->transport->single_host(server)) {
        // A query there would reach every host of a network, or none.
        I_Warning("Warning: Skipped %s from the master server's list: not the address of one "
                  "host\n",
                  text);
        return;
    }
    if (SearchIsFull()) {
        CountUnlisted(text);
        return;
    }
    AddEntry(ENTRY_SERVER, server);
}

void AddListedAddress(const char *text, unsigned int now) {
    if (NET_Endpoint *server = query.lookups->at_once(text)) {
        AddListedServer(text, server);
        return;
    }
    Search &search = query.search;
    if (search.looked_up.contains(text)) {
        return; // listed twice while its lookup is still running
    }
    if (SearchIsFull()) {
        CountUnlisted(text);
        return;
    }
    search.lookups.push_back({text, false, 0, now});
    search.looked_up.insert(text);
    ++search.servers;
}

void LookupDone(const PendingLookup &lookup, NET_Endpoint *endpoint) {
    if (lookup.master) {
        if (endpoint != nullptr) {
            AddEntry(ENTRY_MASTER, endpoint);
        } else {
            I_Warning("Warning: Failed to resolve address for master server: %s\n",
                      lookup.text.c_str());
        }
        return;
    }
    query.search.looked_up.erase(lookup.text);
    --query.search.servers; // its place goes to its entry, if it makes one
    if (endpoint != nullptr) {
        AddListedServer(lookup.text.c_str(), endpoint);
    }
}

unsigned int NewTicket() {
    // Tickets are never reused, so a late answer is never taken for a newer lookup.
    return ++query.next_ticket == 0 ? ++query.next_ticket : query.next_ticket;
}

// Takes the answers of finished lookups, gives up those that ran out of time (counted from when
// each was asked, started or not), and starts waiting ones while there is room. The master's
// lookup, on places of its own, is asked first because it is the first lookup added: a master
// search adds it right after the reset, and listed names come only from the master's entry,
// made once its lookup has left the list. A lookup that cannot be started is given up at once
// instead of waiting for a place that may never come.
void AdvanceLookups(unsigned int now) {
    std::vector<PendingLookup> &lookups = query.search.lookups;
    if (lookups.empty()) {
        return;
    }
    unsigned int ticket;
    NET_Endpoint *endpoint;
    while (query.lookups->finished(&ticket, &endpoint)) {
        const auto it = std::find_if(lookups.begin(), lookups.end(),
                                     [&](const auto &lookup) { return lookup.ticket == ticket; });
        if (it != lookups.end()) { // else given up, or from an abandoned search
            const PendingLookup done = std::move(*it);
            lookups.erase(it);
            LookupDone(done, endpoint);
        }
    }
    size_t running = 0;
    for (size_t i = 0; i < lookups.size();) {
        if (now - lookups[i].asked_at >= query.search.lookup_limit) {
            const PendingLookup late = std::move(lookups[i]);
            lookups.erase(lookups.begin() + static_cast<std::ptrdiff_t>(i));
            LookupDone(late, nullptr);
            continue;
        }
        running += lookups[i].ticket != 0 && !lookups[i].master ? 1 : 0;
        ++i;
    }
    for (size_t i = 0; i < lookups.size();) {
        PendingLookup &lookup = lookups[i];
        if (lookup.ticket != 0) {
            ++i;
            continue;
        }
        if (!lookup.master && running >= kMaxLookupsAtOnce) {
            break;
        }
        const unsigned int started = NewTicket();
        if (query.lookups->start(started, lookup.text.c_str(), lookup.master)) {
            lookup.ticket = started;
            running += lookup.master ? 0 : 1;
            ++i;
            continue;
        }
        const PendingLookup refused = std::move(lookup);
        lookups.erase(lookups.begin() + static_cast<std::ptrdiff_t>(i));
        if (!refused.master) {
            I_Warning("Warning: Failed to resolve address for server: %s (no lookup thread is "
                      "free)\n",
                      refused.text.c_str());
        }
        LookupDone(refused, nullptr);
    }
}

void GiveUpSilentEntries(unsigned int now) {
    for (NET_QueryEntry &entry : query.search.entries) {
        if (entry.state == ENTRY_ASKED && entry.attempts >= kMaxAttempts &&
            now - entry.asked_at > kRetryMs) {
            entry.state = ENTRY_SILENT;
            if (entry.kind == ENTRY_MASTER) {
                I_Warning("NET_MasterQuery: no response from master server.\n");
            }
        }
    }
}

// First queries go before retries, so that a long list of silent entries being retried never
// holds back entries that have not been asked at all.
NET_QueryEntry *NextDue(unsigned int now) {
    Search &search = query.search;
    while (search.first_unasked < search.entries.size() &&
           search.entries[search.first_unasked].state != ENTRY_WAITING) {
        ++search.first_unasked;
    }
    if (search.first_unasked < search.entries.size()) {
        return &search.entries[search.first_unasked];
    }
    for (NET_QueryEntry &entry : search.entries) {
        if (entry.state == ENTRY_ASKED && entry.attempts < kMaxAttempts &&
            now - entry.asked_at > kRetryMs) {
            return &entry;
        }
    }
    return nullptr;
}

void SendOneQuery(unsigned int now) {
    if (query.last_query_time && now - *query.last_query_time <= kSendGapMs) {
        return;
    }
    while (NET_QueryEntry *entry = NextDue(now)) {
        NET_Failure failure;
        const NET_SendResult result = SendRequest(
            entry->endpoint,
            entry->kind == ENTRY_MASTER ? NET_MASTER_LIST_REQUEST : NET_QUERY_REQUEST, &failure);
        ++entry->attempts;
        entry->state = ENTRY_ASKED;
        entry->asked_at = now;
        if (result == NET_SendResult::SENT) {
            query.last_query_time = now;
            return;
        }
        if (result == NET_SendResult::SOCKET_FAILED || entry->kind != ENTRY_SERVER) {
            Fail(NET_FAILED_SEND, std::move(failure));
            return;
        }
        // This server cannot be reached; the others still can, and the next one goes now.
        entry->state = ENTRY_SILENT;
        I_Warning("Warning: %s: %s\n", NET_EndpointText(entry->endpoint), failure.message.c_str());
    }
}

void HandleMasterList(size_t master_index, NET_Buffer *buffer, unsigned int now) {
    std::vector<const char *> addresses;
    // A long list comes in several datagrams: each is read, up to the search's bound. A list
    // arriving after the master was given up is dropped.
    const NET_QueryEntryState state = query.search.entries[master_index].state;
    if (!NET_ReadMasterList(buffer, &addresses) ||
        (state != ENTRY_ASKED && state != ENTRY_ANSWERED)) {
        return;
    }
    for (const char *address : addresses) {
        AddListedAddress(address, now);
    }
    query.search.entries[master_index].state = ENTRY_ANSWERED;
}

void RecordAnswer(size_t index, const NET_ServerInfo &info, unsigned int now,
                  NET_QueryCallback callback, void *user_data) {
    NET_QueryEntry &entry = query.search.entries[index];
    entry.state = ENTRY_ANSWERED;
    entry.info = info;
    entry.ping = now - entry.asked_at;
    // The callback gets the texts, which point into the datagram; the entry keeps none of them.
    NET_ServerInfo answer = entry.info;
    entry.info.version = nullptr;
    entry.info.description = nullptr;
    callback(entry.endpoint, &answer, entry.ping, user_data);
}

void HandleServerReply(NET_Endpoint *sender, NET_Buffer *buffer, unsigned int now,
                       NET_QueryCallback callback, void *user_data) {
    NET_ServerInfo info;
    if (!NET_ReadQueryReply(buffer, &info)) {
        return;
    }
    NET_QueryEntry *entry = NET_FindEntry(sender, false);
    if (entry == nullptr) {
        // Only a broadcast search takes answers from servers it did not know.
        const NET_QueryEntry *broadcast = BroadcastEntry();
        if (broadcast == nullptr || broadcast->state != ENTRY_ASKED) {
            return;
        }
        if (SearchIsFull()) {
            CountUnlisted(NET_EndpointText(sender));
            return;
        }
        const unsigned int asked_at = broadcast->asked_at;
        entry = NET_FindEntry(sender->transport->keep_endpoint(sender), true);
        entry->state = ENTRY_ASKED;
        entry->asked_at = asked_at;
    } else if (entry->state != ENTRY_ASKED) {
        // A server is reported once per search, and only while it is being asked: not before its
        // first query (its ping would count from nothing), nor once given up (it may be one
        // that could not be sent to).
        return;
    }
    RecordAnswer(static_cast<size_t>(entry - query.search.entries.data()), info, now, callback,
                 user_data);
}

// False when no datagram was waiting, or the transport failed.
bool HandleOneDatagram(unsigned int now, NET_QueryCallback callback, void *user_data) {
    NET_Endpoint *sender;
    NET_Buffer *buffer;
    NET_Failure failure;
    if (!NET_PollReceive(query.modules, &sender, &buffer, &failure)) {
        if (!failure.message.empty()) {
            Fail(NET_FAILED_RECEIVE, std::move(failure));
        }
        return false;
    }
    NET_QueryEntry *entry = NET_FindEntry(sender, false);
    if (entry != nullptr && entry->kind == ENTRY_MASTER) {
        HandleMasterList(static_cast<size_t>(entry - query.search.entries.data()), buffer, now);
    } else {
        HandleServerReply(sender, buffer, now, callback, user_data);
    }
    NET_FreeBuffer(buffer);
    return true;
}

// Pings count from the step's one reading of the clock, `now`, like every other decision of the
// step; the clock is read again only to end a long flood's share of the step early.
void HandleWaitingDatagrams(unsigned int now, NET_QueryCallback callback, void *user_data) {
    const unsigned int generation = query.generation;
    for (int handled = 0; handled < kMaxDatagramsPerStep; ++handled) {
        if (!HandleOneDatagram(now, callback, user_data) || query.generation != generation ||
            Now() - now >= kReceiveBudgetMs) {
            return;
        }
    }
}

// Time from `now` until more than `after` ms have passed since `since`.
unsigned int DueIn(unsigned int now, unsigned int since, unsigned int after) {
    const unsigned int passed = now - since;
    return passed > after ? 0 : after - passed + 1;
}

bool SearchGoesOn() {
    if (!query.search.lookups.empty()) {
        return true;
    }
    for (const NET_QueryEntry &entry : query.search.entries) {
        if (entry.state == ENTRY_WAITING || entry.state == ENTRY_ASKED) {
            return true;
        }
    }
    return false;
}

} // namespace

const char *NET_MasterAddress() {
    const std::optional<std::string> host = PL_GetEnv("QV_MASTER_SERVER");
    query.master_address = host.has_value() && !host->empty() ? *host : QV_MASTER_SERVER_HOST;
    if (query.master_address.find(':') == std::string::npos) {
        query.master_address += ":" + std::to_string(NET_UDP_DEFAULT_PORT);
    }
    return query.master_address.c_str();
}

void NET_BeginLanSearch() {
    NET_ResetQueries();
    AddEntry(ENTRY_BROADCAST, nullptr);
}

bool NET_BeginMasterSearch() {
    NET_ResetQueries();
    if (query.search.failure.has_value()) {
        return false;
    }
    const char *address = NET_MasterAddress();
    if (NET_Endpoint *master = query.lookups->at_once(address)) {
        AddEntry(ENTRY_MASTER, master);
    } else {
        query.search.lookups.push_back({address, true, 0, Now()});
    }
    return true;
}

bool NET_PollQueries(NET_QueryCallback callback, void *user_data) {
    if (query.search.failure.has_value()) {
        return false;
    }
    // One reading for the whole step: an entry that falls due between two readings could
    // otherwise be asked a fourth time instead of being given up.
    const unsigned int now = Now();
    AdvanceLookups(now);
    GiveUpSilentEntries(now);
    SendOneQuery(now);
    if (query.search.failure.has_value()) {
        return false;
    }
    const unsigned int generation = query.generation;
    HandleWaitingDatagrams(now, callback, user_data);
    if (query.generation != generation) {
        return true; // a callback started a new search, which goes on from its first step
    }
    if (query.search.failure.has_value()) {
        return false;
    }
    return SearchGoesOn();
}

unsigned int NET_QueryWaitTime() {
    if (query.search.failure.has_value()) {
        return NET_NO_WAIT_LIMIT;
    }
    const unsigned int now = Now();
    const unsigned int next_send =
        query.last_query_time ? DueIn(now, *query.last_query_time, kSendGapMs) : 0;
    unsigned int wait = NET_NO_WAIT_LIMIT;
    for (const NET_QueryEntry &entry : query.search.entries) {
        if (entry.state == ENTRY_WAITING) {
            wait = std::min(wait, next_send);
        } else if (entry.state == ENTRY_ASKED) {
            const unsigned int due = DueIn(now, entry.asked_at, kRetryMs);
            // A retry waits for the gap between queries too; a last query is only given up.
            wait = std::min(wait, entry.attempts < kMaxAttempts ? std::max(due, next_send) : due);
        }
    }
    // Lookups waiting for their turn start when a running one finishes (the wake hook) or is
    // given up; every one of them is given up by its own time. Names a list brought in the
    // step just gone start at the next, if there is room.
    size_t running = 0;
    bool room_waits = false;
    for (const PendingLookup &lookup : query.search.lookups) {
        wait = std::min(wait, DueIn(now, lookup.asked_at, query.search.lookup_limit - 1));
        running += lookup.ticket != 0 && !lookup.master ? 1 : 0;
        room_waits = room_waits || (lookup.ticket == 0 && lookup.master);
    }
    for (const PendingLookup &lookup : query.search.lookups) {
        room_waits = room_waits || (lookup.ticket == 0 && running < kMaxLookupsAtOnce);
    }
    return room_waits ? 0 : wait;
}

void NET_SetQueryWakeHook(void (*hook)()) {
    query.wake_hook = hook;
    query.lookups->set_wake_hook(hook);
}

void NET_ResetQueries() {
    if (query.modules == nullptr) {
        query.modules = NET_NewModuleList();
        NET_AddModule(query.modules, &NET_SDL_Transport);
    }
    query.lookups->abandon();
    query.search = {};
    query.search.lookup_limit = std::max(query.lookups->time_limit(), 1u);
    ++query.generation;
    // Tried at every search until it works: a socket that could not be opened once may be
    // available later.
    for (int i = 0; i < query.modules->num_modules; ++i) {
        NET_Failure failure;
        if (!query.modules->modules[i]->init_client(&failure) && !query.search.failure) {
            Fail(NET_FAILED_OPEN, std::move(failure));
        }
    }
}

void NET_AbandonLookups() {
    query.lookups->abandon();
    for (const PendingLookup &lookup : query.search.lookups) {
        query.search.servers -= lookup.master ? 0 : 1;
    }
    query.search.lookups.clear();
    query.search.looked_up.clear();
}

NET_QueryEntry *NET_FindEntry(NET_Endpoint *endpoint, bool create) {
    if (endpoint != nullptr) {
        if (const auto found = query.search.by_endpoint.find(endpoint);
            found != query.search.by_endpoint.end()) {
            return &query.search.entries[found->second];
        }
    }
    if (!create) {
        return nullptr;
    }
    AddEntry(ENTRY_SERVER, endpoint);
    return &query.search.entries.back();
}

bool NET_ReadServerInfo(NET_Buffer *buffer, NET_ServerInfo *info) {
    unsigned int state, players, max_players, mode, mission;
    info->version = NET_ReadString(buffer);
    if (info->version == nullptr || !NET_ReadU8(buffer, &state) || !NET_ReadU8(buffer, &players) ||
        !NET_ReadU8(buffer, &max_players) || !NET_ReadU8(buffer, &mode) ||
        !NET_ReadU8(buffer, &mission)) {
        return false;
    }
    info->description = NET_ReadString(buffer);
    if (info->description == nullptr) {
        return false;
    }
    info->state = static_cast<int>(state);
    info->players = static_cast<int>(players);
    info->max_players = static_cast<int>(max_players);
    info->mode = static_cast<int>(mode);
    info->mission = static_cast<int>(mission);
    return true;
}

bool NET_ReadQueryReply(NET_Buffer *buffer, NET_ServerInfo *info) {
    unsigned int type;
    return NET_ReadU16(buffer, &type) && type == NET_QUERY_REPLY &&
           NET_ReadServerInfo(buffer, info);
}

bool NET_ReadMasterList(NET_Buffer *buffer, std::vector<const char *> *addresses) {
    unsigned int type;
    if (!NET_ReadU16(buffer, &type) || type != NET_MASTER_LIST_REPLY) {
        return false;
    }
    while (const char *address = NET_ReadString(buffer)) {
        addresses->push_back(address);
    }
    return true;
}

const NET_QueryFailure *NET_QueryError() {
    return query.search.failure.has_value() ? &*query.search.failure : nullptr;
}

unsigned int NET_QueryUnlisted() {
    return static_cast<unsigned int>(query.search.unlisted.size());
}

int NET_NumQueryEntries() {
    return static_cast<int>(query.search.entries.size());
}

NET_QueryEntry *NET_QueryEntryAt(int index) {
    return &query.search.entries[static_cast<size_t>(index)];
}

int NET_NumPendingLookups() {
    return static_cast<int>(query.search.lookups.size());
}

void NET_SetQueryClock(unsigned int (*clock)()) {
    query.clock = clock;
    query.last_query_time.reset();
}

void NET_SetQueryTransport(NET_Transport *transport, NET_LookupService *lookups) {
    if (query.modules == nullptr) {
        query.modules = NET_NewModuleList();
    }
    query.lookups->abandon();
    query.lookups->set_wake_hook(nullptr);
    query.modules->num_modules = 0;
    NET_AddModule(query.modules, transport != nullptr ? transport : &NET_SDL_Transport);
    query.lookups = lookups != nullptr ? lookups : &NET_SDL_Lookups;
    query.lookups->set_wake_hook(query.wake_hook);
}
