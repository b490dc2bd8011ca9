// SPDX-License-Identifier: GPL-2.0-or-later
// Looking up address texts without holding up the caller: a lookup is started, runs elsewhere,
// and its answer is collected later by the ticket it was started with.
#pragma once

struct NET_Endpoint;

struct NET_LookupService {
    // The endpoint of a text that needs no lookup (a dotted address), or null: such a text is
    // taken at once, never queued behind names.
    NET_Endpoint *(*at_once)(const char *text);
    // Starts looking up `text` under `ticket`; false when no more lookups can run just now (the
    // caller tries again later).
    bool (*start)(unsigned int ticket, const char *text);
    // Hands out one finished lookup: its ticket and endpoint (null: the text names nothing).
    // False when none has finished.
    bool (*finished)(unsigned int *ticket, NET_Endpoint **endpoint);
    // Forgets every lookup started so far: their answers are never handed out. Lookups still
    // running end on their own and touch nothing but their own state.
    void (*abandon)();
    // Called, from any thread, each time a lookup has finished and can be handed out; null:
    // nothing is called. Abandoned lookups may call it too.
    void (*set_wake_hook)(void (*hook)());
};

// The UDP module's lookups: a dotted address is taken at once, a host name is resolved on a
// thread of its own.
extern NET_LookupService NET_SDL_Lookups;

// For tests: lookup threads still running, abandoned ones included.
int NET_SDL_RunningLookups();
