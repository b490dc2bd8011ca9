// SPDX-License-Identifier: GPL-2.0-or-later
// The server search: a list of query entries (the local-network broadcast, the master server,
// single servers) advanced one poll step at a time. A step sends at most one datagram, handles at
// most one received datagram, retries unanswered entries and reports each answering server once.
#pragma once

#include "net/buffer.h"
#include "net/net.h"

#include <vector>

enum {
    NET_QUERY_REQUEST = 13,
    NET_QUERY_REPLY = 14,
    NET_MASTER_LIST_REQUEST = 2,
    NET_MASTER_LIST_REPLY = 3,
};

enum {
    ENTRY_SERVER = 0,
    ENTRY_MASTER = 1,
    ENTRY_BROADCAST = 2,
};

enum {
    ENTRY_WAITING = 0, // not asked yet
    ENTRY_ASKED = 1,   // asked, no answer yet
    ENTRY_ANSWERED = 2,
    ENTRY_SILENT = 3, // gave up
};

// The texts point into the received datagram: valid only while the reply is being handled.
struct NET_ServerInfo {
    const char *version;
    int state; // 0: waiting for players; anything else: a game is in progress
    int players;
    int max_players;
    int mode;    // GameMode of the server's game
    int mission; // GameMission of the server's game
    const char *description;
};

struct NET_QueryEntry {
    int kind;
    int state;
    NET_Endpoint *endpoint; // null for the broadcast
    NET_ServerInfo info;
    unsigned int ping;
    unsigned int asked_at;
    int attempts;
};

using NET_QueryCallback = void (*)(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int ping,
                                   void *user_data);

// The master's host name: QV_MASTER_SERVER from the environment when set, else the one the
// program was built with. A name without ":port" gets the master port 2342.
const char *NET_MasterAddress();

void NET_BeginLanSearch();
// False when the master's address cannot be resolved (the search then has no entries).
bool NET_BeginMasterSearch();

// One poll step; true while an entry is still waiting to be asked or for an answer. The
// callback runs once for every server that answers. A transport failure stops the search: the
// step returns false and NET_QueryError tells why.
bool NET_PollQueries(NET_QueryCallback callback, void *user_data);

// Sets up the transport on first use, then empties the entry list.
void NET_ResetQueries();

// The first entry with this endpoint (by identity; null never matches the broadcast entry). When
// there is none and `create` is set, a new waiting server entry is appended.
NET_QueryEntry *NET_FindEntry(NET_Endpoint *endpoint, bool create);

// A query request to the endpoint, or broadcast when it is null.
void NET_SendQueryTo(NET_Endpoint *endpoint);

NET_Endpoint *NET_LookupMaster();

bool NET_ReadServerInfo(NET_Buffer *buffer, NET_ServerInfo *info);

// The readers of the two replies: a query reply (type and server info) and a master list (type,
// then every address text up to the end; a last text without its zero byte is dropped). The
// texts point into the buffer. False for a datagram of another type or a truncated reply.
bool NET_ReadQueryReply(NET_Buffer *buffer, NET_ServerInfo *info);
bool NET_ReadMasterList(NET_Buffer *buffer, std::vector<const char *> *addresses);

// The transport failure that stopped the current search, or null.
const char *NET_QueryError();

// For tests: the entries of the current search.
int NET_NumQueryEntries();
NET_QueryEntry *NET_QueryEntryAt(int index);
