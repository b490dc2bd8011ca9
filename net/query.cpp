// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/query.h"

#include "foundation/message.h"
#include "foundation/misc.h"
#include "net/lookup.h"
#include "net/sdl_udp.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned int kRetryMs = 2000;
constexpr unsigned int kSendGapMs = 49; // a query leaves only when more than this has passed
constexpr int kMaxAttempts = 3;
constexpr const char *kMasterPort = ":2342";
// A name whose lookup takes longer is given up as silent.
constexpr unsigned int kLookupLimitMs = 5000;
constexpr size_t kMaxLookupsAtOnce = 16;
// A flood must not keep a poll step from returning: it handles at most this many datagrams, and
// stops early once this much time has gone, so the screen is still drawn every few ms.
constexpr int kMaxDatagramsPerStep = 512;
constexpr unsigned int kReceiveBudgetMs = 3;

// An address text waiting for its lookup, or looking up.
struct PendingLookup {
    std::string text;
    bool master;
    unsigned int ticket; // 0 until started
    unsigned int started_at;
};

// One search: everything NET_ResetQueries discards.
struct Search {
    // Held by index while new ones are appended, since appending may move them.
    std::vector<NET_QueryEntry> entries;
    std::unordered_map<NET_Endpoint *, size_t> by_endpoint;
    // Every entry before this one has been asked at least once.
    size_t first_unasked = 0;
    std::vector<PendingLookup> lookups; // in the order the addresses came
    std::string error;
};

struct QueryModule {
    Search search;
    // Counts resets, so that a callback that starts a new search stops the step it was called
    // from before that step touches the new search.
    unsigned int generation = 0;
    unsigned int last_query_time = 0; // never reset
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

// Ends the search with the latest transport failure as the reason; false when there was none.
bool TransportFailed() {
    const char *error = NET_TransportError();
    if (error == nullptr) {
        return false;
    }
    query.search.error = error;
    I_Warning("Warning: %s\n", error);
    NET_ClearTransportError();
    return true;
}

NET_SendResult SendRequest(NET_Endpoint *endpoint, unsigned int type) {
    NET_Buffer *buffer = NET_NewBuffer(10);
    NET_WriteU16(buffer, type);
    const NET_SendResult result = endpoint != nullptr ? NET_SendTo(endpoint, buffer)
                                                      : NET_BroadcastPacket(query.modules, buffer);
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
    query.search.entries.push_back(entry);
}

void LookupDone(const PendingLookup &lookup, NET_Endpoint *endpoint) {
    if (lookup.master) {
        if (endpoint != nullptr) {
            AddEntry(ENTRY_MASTER, endpoint);
        } else {
            I_Warning("Warning: Failed to resolve address for master server: %s\n",
                      lookup.text.c_str());
        }
    } else if (endpoint != nullptr) {
        NET_FindEntry(endpoint, true);
    }
}

// Takes the answers of finished lookups, gives up those that took too long, and starts waiting
// ones while there is room; goes round while that makes progress.
void AdvanceLookups(unsigned int now) {
    std::vector<PendingLookup> &lookups = query.search.lookups;
    for (bool progress = true; progress && !lookups.empty();) {
        progress = false;
        unsigned int ticket;
        NET_Endpoint *endpoint;
        while (query.lookups->finished(&ticket, &endpoint)) {
            const auto it = std::find_if(lookups.begin(), lookups.end(), [&](const auto &lookup) {
                return lookup.ticket == ticket;
            });
            if (it != lookups.end()) { // else given up, or from an abandoned search
                const PendingLookup done = std::move(*it);
                lookups.erase(it);
                LookupDone(done, endpoint);
                progress = true;
            }
        }
        size_t running = 0;
        for (auto it = lookups.begin(); it != lookups.end();) {
            if (it->ticket != 0 && now - it->started_at >= kLookupLimitMs) {
                const PendingLookup late = std::move(*it);
                it = lookups.erase(it);
                LookupDone(late, nullptr);
                progress = true;
                continue;
            }
            running += it->ticket != 0 ? 1 : 0;
            ++it;
        }
        for (PendingLookup &lookup : lookups) {
            if (running >= kMaxLookupsAtOnce) {
                break;
            }
            if (lookup.ticket != 0) {
                continue;
            }
            // Tickets are never reused, so a late answer is never taken for a newer lookup.
            const unsigned int ticket_now =
                ++query.next_ticket == 0 ? ++query.next_ticket : query.next_ticket;
            if (!query.lookups->start(ticket_now, lookup.text.c_str())) {
                break;
            }
            lookup.ticket = ticket_now;
            lookup.started_at = now;
            ++running;
            progress = true;
        }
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
    if (now - query.last_query_time <= kSendGapMs) {
        return;
    }
    while (NET_QueryEntry *entry = NextDue(now)) {
        NET_SendResult result;
        switch (entry->kind) {
        case ENTRY_MASTER:
            result = SendRequest(entry->endpoint, NET_MASTER_LIST_REQUEST);
            break;
        case ENTRY_SERVER:
            result = SendRequest(entry->endpoint, NET_QUERY_REQUEST);
            break;
        default:
            result = SendRequest(nullptr, NET_QUERY_REQUEST);
            break;
        }
        ++entry->attempts;
        entry->state = ENTRY_ASKED;
        entry->asked_at = now;
        if (result == NET_SendResult::SENT) {
            query.last_query_time = now;
            return;
        }
        if (result == NET_SendResult::SOCKET_FAILED || entry->kind != ENTRY_SERVER) {
            // Nothing else can come of the search: say why.
            TransportFailed();
            return;
        }
        // This server cannot be reached; the others still can, and the next one goes now.
        entry->state = ENTRY_SILENT;
        I_Warning("Warning: %s: %s\n", NET_EndpointText(entry->endpoint), NET_TransportError());
        NET_ClearTransportError();
    }
}

void AddServerOrLookUp(const char *address) {
    if (NET_Endpoint *server = query.lookups->at_once(address)) {
        NET_FindEntry(server, true);
    } else {
        query.search.lookups.push_back({address, false, 0, 0});
    }
}

void HandleMasterList(size_t master_index, NET_Buffer *buffer) {
    std::vector<const char *> addresses;
    // A list is expected only while the master is being asked: a second list in one search
    // (which would let a hostile master grow the search without end) and a list arriving after
    // the master was given up are dropped.
    if (!NET_ReadMasterList(buffer, &addresses) ||
        query.search.entries[master_index].state != ENTRY_ASKED) {
        return;
    }
    for (const char *address : addresses) {
        AddServerOrLookUp(address);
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
        const unsigned int asked_at = broadcast->asked_at;
        entry = NET_FindEntry(sender, true);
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

// False when no datagram was waiting.
bool HandleOneDatagram(unsigned int now, NET_QueryCallback callback, void *user_data) {
    NET_Endpoint *sender;
    NET_Buffer *buffer;
    if (!NET_PollReceive(query.modules, &sender, &buffer)) {
        return false;
    }
    NET_QueryEntry *entry = NET_FindEntry(sender, false);
    if (entry != nullptr && entry->kind == ENTRY_MASTER) {
        HandleMasterList(static_cast<size_t>(entry - query.search.entries.data()), buffer);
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
        query.master_address += kMasterPort;
    }
    return query.master_address.c_str();
}

void NET_BeginLanSearch() {
    NET_ResetQueries();
    AddEntry(ENTRY_BROADCAST, nullptr);
}

bool NET_BeginMasterSearch() {
    NET_ResetQueries();
    if (!query.search.error.empty()) {
        return false;
    }
    const char *address = NET_MasterAddress();
    if (NET_Endpoint *master = query.lookups->at_once(address)) {
        AddEntry(ENTRY_MASTER, master);
    } else {
        query.search.lookups.push_back({address, true, 0, 0});
    }
    return true;
}

bool NET_PollQueries(NET_QueryCallback callback, void *user_data) {
    if (!query.search.error.empty()) {
        return false;
    }
    // One reading for the whole step: an entry that falls due between two readings could
    // otherwise be asked a fourth time instead of being given up.
    const unsigned int now = Now();
    AdvanceLookups(now);
    GiveUpSilentEntries(now);
    SendOneQuery(now);
    if (!query.search.error.empty() || TransportFailed()) {
        return false;
    }
    const unsigned int generation = query.generation;
    HandleWaitingDatagrams(now, callback, user_data);
    if (query.generation != generation) {
        return true; // a callback started a new search, which goes on from its first step
    }
    if (TransportFailed()) {
        return false;
    }
    return SearchGoesOn();
}

unsigned int NET_QueryWaitTime() {
    if (!query.search.error.empty()) {
        return NET_NO_WAIT_LIMIT;
    }
    const unsigned int now = Now();
    const unsigned int next_send = DueIn(now, query.last_query_time, kSendGapMs);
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
    size_t running = 0;
    bool queued = false;
    for (const PendingLookup &lookup : query.search.lookups) {
        if (lookup.ticket != 0) {
            ++running;
            wait = std::min(wait, DueIn(now, lookup.started_at, kLookupLimitMs - 1));
        } else {
            queued = true;
        }
    }
    // A lookup that found no room is tried again at the next step.
    if (queued && running < kMaxLookupsAtOnce) {
        wait = 0;
    }
    return wait;
}

void NET_SetQueryWakeHook(void (*hook)()) {
    query.wake_hook = hook;
    query.lookups->set_wake_hook(hook);
}

void NET_ResetQueries() {
    NET_ClearTransportError();
    if (query.modules == nullptr) {
        query.modules = NET_NewModuleList();
        NET_AddModule(query.modules, &NET_SDL_Transport);
    }
    query.lookups->abandon();
    query.search = {};
    ++query.generation;
    // Tried at every search until it works: a socket that could not be opened once may be
    // available later.
    for (int i = 0; i < query.modules->num_modules; ++i) {
        query.modules->modules[i]->init_client();
    }
    TransportFailed();
}

void NET_AbandonLookups() {
    query.lookups->abandon();
    query.search.lookups.clear();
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

void NET_SendQueryTo(NET_Endpoint *endpoint) {
    SendRequest(endpoint, NET_QUERY_REQUEST);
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

const char *NET_QueryError() {
    return query.search.error.empty() ? nullptr : query.search.error.c_str();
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
