// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/query.h"

#include "foundation/misc.h"
#include "net/sdl_udp.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kRetryMs = 2000;
constexpr unsigned int kSendGapMs = 49; // a query leaves only when more than this has passed
constexpr int kMaxAttempts = 3;
constexpr const char *kMasterPort = ":2342";

// Entries are held by index while new ones are appended, since appending may move them.
std::vector<NET_QueryEntry> entries;
unsigned int last_query_time = 0;
NET_ModuleList *query_modules = nullptr;
std::string search_error;
std::string master_address;

// Records a transport failure as the end of the current search.
bool TransportFailed() {
    const char *error = NET_TransportError();
    if (error == nullptr) {
        return false;
    }
    search_error = error;
    fprintf(stderr, "Warning: %s\n", error);
    NET_ClearTransportError();
    return true;
}

void SendRequest(NET_Endpoint *endpoint, unsigned int type) {
    NET_Buffer *buffer = NET_NewBuffer(10);
    NET_WriteU16(buffer, type);
    if (endpoint != nullptr) {
        NET_SendTo(endpoint, buffer);
    } else {
        NET_BroadcastPacket(query_modules, buffer);
    }
    NET_FreeBuffer(buffer);
}

NET_QueryEntry *BroadcastEntry() {
    for (NET_QueryEntry &entry : entries) {
        if (entry.kind == ENTRY_BROADCAST) {
            return &entry;
        }
    }
    return nullptr;
}

void GiveUpSilentEntries() {
    const unsigned int now = ElapsedMilliseconds();
    for (NET_QueryEntry &entry : entries) {
        if (entry.state == ENTRY_ASKED && entry.attempts >= kMaxAttempts &&
            now - entry.asked_at > kRetryMs) {
            entry.state = ENTRY_SILENT;
            if (entry.kind == ENTRY_MASTER) {
                fprintf(stderr, "NET_MasterQuery: no response from master server.\n");
            }
        }
    }
}

void SendOneQuery() {
    const unsigned int now = ElapsedMilliseconds();
    if (now - last_query_time <= kSendGapMs) {
        return;
    }
    for (NET_QueryEntry &entry : entries) {
        const bool due = entry.state == ENTRY_WAITING ||
                         (entry.state == ENTRY_ASKED && now - entry.asked_at > kRetryMs);
        if (!due) {
            continue;
        }
        switch (entry.kind) {
        case ENTRY_MASTER:
            SendRequest(entry.endpoint, NET_MASTER_LIST_REQUEST);
            break;
        case ENTRY_SERVER:
            NET_SendQueryTo(entry.endpoint);
            break;
        default:
            NET_SendQueryTo(nullptr);
            break;
        }
        ++entry.attempts;
        entry.state = ENTRY_ASKED;
        entry.asked_at = now;
        last_query_time = now;
        return;
    }
}

void HandleMasterList(size_t master_index, NET_Buffer *buffer) {
    std::vector<const char *> addresses;
    // A list is expected only while the master is being asked: a second list in one search
    // (which would let a hostile master grow the search without end) and a list arriving after
    // the master was given up are dropped.
    if (!NET_ReadMasterList(buffer, &addresses) || entries[master_index].state != ENTRY_ASKED) {
        return;
    }
    for (const char *address : addresses) {
        if (NET_Endpoint *server = NET_LookupEndpoint(query_modules, address)) {
            NET_FindEntry(server, true);
        }
    }
    entries[master_index].state = ENTRY_ANSWERED;
}

void RecordAnswer(size_t index, const NET_ServerInfo &info, NET_QueryCallback callback,
                  void *user_data) {
    NET_QueryEntry &entry = entries[index];
    entry.state = ENTRY_ANSWERED;
    entry.info = info;
    entry.ping = ElapsedMilliseconds() - entry.asked_at;
    callback(entry.endpoint, &entry.info, entry.ping, user_data);
    // The texts pointed into the datagram, which is about to be freed.
    entries[index].info.version = nullptr;
    entries[index].info.description = nullptr;
}

void HandleServerReply(NET_Endpoint *sender, NET_Buffer *buffer, NET_QueryCallback callback,
                       void *user_data) {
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
    } else if (entry->state == ENTRY_ANSWERED) {
        return; // a server is reported once per search
    }
    RecordAnswer(static_cast<size_t>(entry - entries.data()), info, callback, user_data);
}

void HandleOneDatagram(NET_QueryCallback callback, void *user_data) {
    NET_Endpoint *sender;
    NET_Buffer *buffer;
    if (!NET_PollReceive(query_modules, &sender, &buffer)) {
        return;
    }
    NET_QueryEntry *entry = NET_FindEntry(sender, false);
    if (entry != nullptr && entry->kind == ENTRY_MASTER) {
        HandleMasterList(static_cast<size_t>(entry - entries.data()), buffer);
    } else {
        HandleServerReply(sender, buffer, callback, user_data);
    }
    NET_FreeBuffer(buffer);
}

void AddEntry(int kind, NET_Endpoint *endpoint) {
    NET_QueryEntry entry = {};
    entry.kind = kind;
    entry.state = ENTRY_WAITING;
    entry.endpoint = endpoint;
    entries.push_back(entry);
}

} // namespace

const char *NET_MasterAddress() {
    const std::optional<std::string> host = PL_GetEnv("QV_MASTER_SERVER");
    master_address = host.has_value() && !host->empty() ? *host : QV_MASTER_SERVER_HOST;
    if (master_address.find(':') == std::string::npos) {
        master_address += kMasterPort;
    }
    return master_address.c_str();
}

void NET_BeginLanSearch() {
    NET_ResetQueries();
    AddEntry(ENTRY_BROADCAST, nullptr);
}

bool NET_BeginMasterSearch() {
    NET_ResetQueries();
    if (!search_error.empty()) {
        return false;
    }
    NET_Endpoint *master = NET_LookupMaster();
    if (master == nullptr) {
        return false;
    }
    AddEntry(ENTRY_MASTER, master);
    return true;
}

bool NET_PollQueries(NET_QueryCallback callback, void *user_data) {
    if (!search_error.empty()) {
        return false;
    }
    GiveUpSilentEntries();
    SendOneQuery();
    if (TransportFailed()) {
        return false;
    }
    HandleOneDatagram(callback, user_data);
    if (TransportFailed()) {
        return false;
    }
    for (const NET_QueryEntry &entry : entries) {
        if (entry.state == ENTRY_WAITING || entry.state == ENTRY_ASKED) {
            return true;
        }
    }
    return false;
}

void NET_ResetQueries() {
    search_error.clear();
    NET_ClearTransportError();
    if (query_modules == nullptr) {
        query_modules = NET_NewModuleList();
        NET_AddModule(query_modules, &NET_SDL_Transport);
    }
    // Tried at every search until it works: a socket that could not be opened once may be
    // available later.
    for (int i = 0; i < query_modules->num_modules; ++i) {
        query_modules->modules[i]->init_client();
    }
    TransportFailed();
    entries.clear();
}

NET_QueryEntry *NET_FindEntry(NET_Endpoint *endpoint, bool create) {
    if (endpoint != nullptr) {
        for (NET_QueryEntry &entry : entries) {
            if (entry.endpoint == endpoint) {
                return &entry;
            }
        }
    }
    if (!create) {
        return nullptr;
    }
    AddEntry(ENTRY_SERVER, endpoint);
    return &entries.back();
}

void NET_SendQueryTo(NET_Endpoint *endpoint) {
    SendRequest(endpoint, NET_QUERY_REQUEST);
}

NET_Endpoint *NET_LookupMaster() {
    const char *address = NET_MasterAddress();
    NET_Endpoint *master = NET_LookupEndpoint(query_modules, address);
    if (master == nullptr) {
        fprintf(stderr, "Warning: Failed to resolve address for master server: %s\n", address);
    }
    return master;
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
    return search_error.empty() ? nullptr : search_error.c_str();
}

int NET_NumQueryEntries() {
    return static_cast<int>(entries.size());
}

NET_QueryEntry *NET_QueryEntryAt(int index) {
    return &entries[static_cast<size_t>(index)];
}
