// SPDX-License-Identifier: GPL-2.0-or-later
// The server search: a list of query entries (the local-network broadcast, the master server,
// single servers) advanced one poll step at a time. A step collects finished host-name lookups
// (which run in the background), sends at most one datagram, handles the datagrams waiting (up to
// a bound, so that the screen is still drawn), retries unanswered entries and reports each
// answering server once.
#pragma once

#include "net/buffer.h"
#include "net/net.h"

#include <climits>
#include <string>
#include <vector>

enum {
    NET_QUERY_REQUEST = 13,
    NET_QUERY_REPLY = 14,
    NET_MASTER_LIST_REQUEST = 2,
    NET_MASTER_LIST_REPLY = 3,
};

enum NET_QueryEntryKind : int {
    ENTRY_SERVER = 0,
    ENTRY_MASTER = 1,
    ENTRY_BROADCAST = 2,
};

enum NET_QueryEntryState : int {
    ENTRY_WAITING = 0, // not asked yet
    ENTRY_ASKED = 1,   // asked, no answer yet
    ENTRY_ANSWERED = 2,
    ENTRY_SILENT = 3, // gave up (no answer, or it cannot be sent to)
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
    NET_QueryEntryKind kind;
    NET_QueryEntryState state;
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
// Starts looking up the master's address in the background; false when the transport cannot
// be set up. A master that cannot be resolved is reported by the poll step, and the search then
// ends without entries.
bool NET_BeginMasterSearch();

// One poll step; true while an entry is still waiting to be asked or for an answer, or a
// lookup is outstanding. The callback runs once for every server that answers. A failure of the
// socket, or of the broadcast or master destination on which the whole search rests, stops the
// search: the step returns false and NET_QueryError tells why. A server that cannot be sent to
// is given up alone.
bool NET_PollQueries(NET_QueryCallback callback, void *user_data);

// The time NET_QueryWaitTime gives when nothing is timed.
inline constexpr unsigned int NET_NO_WAIT_LIMIT = UINT_MAX;

// Milliseconds from now until a poll step next has something to do by the clock alone: a query
// or a retry falling due (queries leave more than 49 ms apart), an asked entry to give up, a
// lookup's time limit. 0: due now; NET_NO_WAIT_LIMIT: nothing is timed (no search runs, it has
// ended, or it failed). Datagrams arriving on the search's socket (NET_SDL_Socket) and finished
// lookups (the wake hook below) are not counted: a caller that blocks waits for them beside this
// time.
unsigned int NET_QueryWaitTime();

// Called, from any thread, whenever a poll step has something new to do that is neither a
// datagram nor the clock: today, a lookup has finished. Null: nothing is called. The hook must
// be safe to call at any time, also while no search runs.
void NET_SetQueryWakeHook(void (*hook)());

// Sets up the transport on first use, then empties the entry list and abandons outstanding
// lookups.
void NET_ResetQueries();

// Drops the lookups the current search still waits for (its list window was closed); their
// answers are never taken.
void NET_AbandonLookups();

// The first entry with this endpoint (by identity; null never matches the broadcast entry). When
// there is none and `create` is set, a new waiting server entry is appended.
NET_QueryEntry *NET_FindEntry(NET_Endpoint *endpoint, bool create);

bool NET_ReadServerInfo(NET_Buffer *buffer, NET_ServerInfo *info);

// The readers of the two replies: a query reply (type and server info) and a master list (type,
// then every address text up to the end; a last text without its zero byte is dropped). The
// texts point into the buffer. False for a datagram of another type or a truncated reply.
bool NET_ReadQueryReply(NET_Buffer *buffer, NET_ServerInfo *info);
bool NET_ReadMasterList(NET_Buffer *buffer, std::vector<const char *> *addresses);

// The servers one search lists at most, from master lists and answers to its broadcast alike
// (names still being looked up count too). More than one master list datagram holds (1500 bytes
// hold at most 187 of the shortest addresses), more than any local network has, and 26 pages of
// the list already; without a bound, a flood of forged answers makes the list, and every
// drawing of it, longer without end.
inline constexpr size_t NET_MAX_SERVERS = 256;

// Servers left out of the current search because it was full, each counted once: addresses of
// master lists, and new senders answering its broadcast. The count stops at
// NET_UNLISTED_COUNT_LIMIT: "that many or more".
unsigned int NET_QueryUnlisted();
inline constexpr unsigned int NET_UNLISTED_COUNT_LIMIT = 10000;

enum NET_QueryFailureKind {
    NET_FAILED_OPEN,    // no socket could be opened
    NET_FAILED_SEND,    // the query the search rests on (broadcast or master) could not be sent
    NET_FAILED_RECEIVE, // the socket failed while answers were read
};

// Why a search stopped early: what failed, the full message as written to standard error, and
// the system's own reason.
struct NET_QueryFailure {
    NET_QueryFailureKind kind;
    std::string message;
    std::string reason;
};

// The failure that stopped the current search, or null.
const NET_QueryFailure *NET_QueryError();

// For tests: the entries of the current search, and the lookups still outstanding.
int NET_NumQueryEntries();
NET_QueryEntry *NET_QueryEntryAt(int index);
int NET_NumPendingLookups();

struct NET_LookupService;

// For tests: the clock the search reads (null: ElapsedMilliseconds), and the one transport and
// lookup service it uses instead of the UDP module's (null: the UDP module). Takes effect at
// once; call NET_ResetQueries afterwards. A new clock forgets when the last query left, so the
// first query on it may leave at once.
void NET_SetQueryClock(unsigned int (*clock)());
void NET_SetQueryTransport(NET_Transport *transport, NET_LookupService *lookups);
