// SPDX-License-Identifier: GPL-2.0-or-later
// The second screen device: the cell buffer shown in the terminal the program was started from,
// through ncurses, and the terminal's keys and mouse reports read as key codes. screen.cpp and
// input.cpp turn to it while it is open; nothing above them sees which device runs. Built where
// ncurses is (QV_TERMINAL_SCREEN); elsewhere the window is the only device.
#pragma once

#ifdef QV_TERMINAL_SCREEN

// Takes the terminal over (its own screen, no echo, keys one at a time, mouse reports) and shows
// the cells of TS_GetScreenData from the next refresh on. 1 on success; 0 when standard input
// and output are not both a terminal or the terminal type is unknown.
int TS_OpenTerminalScreen();

// Gives the terminal back as it was.
void TS_CloseTerminalScreen();

bool TS_TerminalScreenOpen();

// Writes the cells that differ from what the terminal shows (all of them after a resize, a stop
// or a program run); 1 when anything was written.
int TS_RefreshTerminalScreen();

// The next key code of the terminal's input in `input_mode` (TS_INPUT_): > 0 a key, 0 a key
// without a code or a screen to draw anew (a new size), -1 when nothing is waiting.
int TS_ReadTerminalKey(int input_mode);

// Returns when the terminal has input, an SDL event is pending (pushed from any thread, or from
// a joystick), a resize or stop came, or `timeout_ms` passed (0: no limit).
void TS_WaitTerminal(int timeout_ms);

// The cell of the last mouse report, and the modifiers (TS_MOD_ bits 1 << TS_MOD_SHIFT, ...) the
// last key or click came with.
void TS_TerminalMousePosition(int *x, int *y);
unsigned TS_TerminalModifiers();

// Around a program the setup runs: the terminal is the program's meanwhile.
void TS_LeaveTerminalScreen();
void TS_ReturnToTerminalScreen();

#endif
