// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform layer only: what each system's half does before any socket call.
#pragma once

// Starts the system's sockets where they need it (Winsock); 0 or the error. Safe to call from
// several threads, and as often as wanted.
int PL_StartSockets();
