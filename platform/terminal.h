// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal the program was started from, for a screen drawn in it: whether there is one, its
// size, the mode to give back, and a wait that wakes on its input, on the signals such a screen
// must answer (a new size, Ctrl+Z) and on a wake-up from any thread. POSIX systems only: the
// Windows build draws no screen in a terminal.
#pragma once

#include <cstdio>
#include <string_view>

// Standard input and standard output are both a terminal.
bool PL_StdioIsTerminal();

// The terminal's size in character cells; an errno value when `fd` is no terminal.
int PL_TerminalSize(int fd, int *columns, int *rows);

// Keeps the mode of the terminal at `fd` as it is now, before a screen changes it.
int PL_KeepTerminalMode(int fd);

// Installs (with PL_SetTerminalRestore) the function that gives the terminal back: it writes
// `restore_bytes` (what turns the terminal's own screen, cursor and reports back, at most 255
// bytes) and sets the kept mode again.
void PL_HoldTerminal(std::string_view restore_bytes);

// While the screen is in the terminal, what the program writes to standard output and standard
// error (a warning of the server search, SDL's own) would land in the middle of it: from
// PL_DivertOutput on it is kept aside, and PL_RestoreOutput (or the restore function, which
// does this too) writes it where it was going once the terminal is the shell's again.
// PL_DivertOutput returns a stream on the terminal for the screen itself, the same one at
// every call; null when nothing could be diverted (the screen then writes to stdout).
FILE *PL_DivertOutput();
void PL_RestoreOutput();

// Takes the restore function away again, once the screen has given the terminal back itself.
void PL_ReleaseTerminal();

enum : unsigned {
    PL_TERMINAL_RESIZED = 1u << 0,   // SIGWINCH
    PL_TERMINAL_STOP = 1u << 1,      // SIGTSTP: the user asked to suspend the program
    PL_TERMINAL_CONTINUED = 1u << 2, // SIGCONT: the program runs again after a stop
};

// From now on SIGWINCH, SIGTSTP and SIGCONT are noted (PL_TakeTerminalSignals) and wake
// PL_WaitTerminal, instead of their default actions. 0 or an errno value.
int PL_StartTerminalSignals();
// Gives the three signals their former actions back: a program started now stops with its
// parent on Ctrl+Z.
void PL_StopTerminalSignals();
// The signals noted since the last call, as PL_TERMINAL_ bits.
unsigned PL_TakeTerminalSignals();

// Ends a PL_WaitTerminal now or the next time one starts. Async-signal-safe; any thread.
void PL_WakeTerminalWait();

enum : unsigned {
    PL_TERMINAL_INPUT = 1u << 0, // `fd` has input to read
    PL_TERMINAL_WOKEN = 1u << 1, // a signal or PL_WakeTerminalWait came
};

// Waits until `fd` has input, a wake-up comes, or `timeout_ms` pass (negative: no limit), and
// returns what happened as PL_TERMINAL_ bits (0 when the time ran out).
unsigned PL_WaitTerminal(int fd, int timeout_ms);

// Stops the program as Ctrl+Z's default action does and returns once it continues.
void PL_StopProgram();
