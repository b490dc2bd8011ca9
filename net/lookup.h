// SPDX-License-Identifier: GPL-2.0-or-later
// Looking up address texts without holding up the caller: a lookup is started, runs elsewhere,
// and its answer is collected later by the ticket it was started with.
#pragma once

struct NET_Endpoint;

struct NET_LookupService {
    // The endpoint of a text that needs no lookup (a dotted address), or null: such a text is
    // taken at once, never queued behind names.
    NET_Endpoint *(*at_once)(const char *text);
    // Starts looking up `text` under `ticket`; false when no lookup can be started (every
    // place is taken, or the system refuses one). A `reserved` lookup (the master server's) has
    // places of its own, so that names of a list can never keep it from starting.
    bool (*start)(unsigned int ticket, const char *text, bool reserved);
    // Hands out one finished lookup: its ticket and endpoint (null: the text names nothing).
    // False when none has finished.
    bool (*finished)(unsigned int *ticket, NET_Endpoint **endpoint);
    // Forgets every lookup started so far: their answers are never handed out. Lookups still
    // running end on their own and touch nothing but their own state.
    void (*abandon)();
    // Called, from any thread, each time a lookup has finished and can be handed out; null:
    // nothing is called. Abandoned lookups may call it too.
    void (*set_wake_hook)(void (*hook)());
    // Milliseconds after which a lookup not yet answered is given up: time for the system's
    // resolver to send its query twice (where it would), read afresh at each call.
    unsigned int (*time_limit)();
};

// The UDP module's lookups: a dotted address is taken at once, a host name is resolved on a
// thread of its own.
extern NET_LookupService NET_SDL_Lookups;

// At most this many lookup threads run at once, and this many more for reserved lookups. A
// system resolver that never answers holds a thread for as long as its own time-outs say; a
// hostile list must not pile them up.
inline constexpr int NET_MAX_LOOKUP_THREADS = 64;
inline constexpr int NET_MAX_RESERVED_LOOKUP_THREADS = 4;

// For tests: lookup threads still running, abandoned ones included.
int NET_SDL_RunningLookups();
