// SPDX-License-Identifier: GPL-2.0-or-later
// While a server search runs the main loop sleeps: a thread of its own waits for the next
// datagram on the search's socket and wakes the loop (TS_WakeMainLoop), whose periodic callback
// then takes it. The thread wakes the loop once per datagram wait: the callback asks for the
// next one after it has taken what was waiting, so a datagram left unread never makes it spin.
#pragma once

#include "platform/socket.h"

// Starts watching `socket`, ending a watch still running; false when there is no socket or no
// thread can be had for it (the caller then looks for datagrams now and then instead).
bool StartSearchWake(PL_Socket socket);
// What was waiting has been taken: wake the loop on the next datagram.
void RearmSearchWake();
// Ends the watch and its thread; nothing wakes the loop afterwards.
void StopSearchWake();

// Whether a watch is running: a thread that will wake the loop on the next datagram.
bool SearchWakeWatching();
