// SPDX-License-Identifier: GPL-2.0-or-later
// Inside the platform layer only: what the two halves of the sockets share.
#pragma once

#include "platform/socket.h"

// Starts the system's sockets where they need it (Winsock); 0 or the error. Safe to call from
// several threads, and as often as wanted.
int PL_StartSockets();

// What a failed send or receive means, from its error code.
PL_SendResult PL_SendFailure(int error);
PL_ReceiveResult PL_ReceiveFailure(int error);
