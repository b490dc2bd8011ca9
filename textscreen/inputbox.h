// SPDX-License-Identifier: GPL-2.0-or-later
// A one-line text field bound to a variable of the caller, in two kinds: the string kind edits a
// heap string, the integer kind an int shown and typed in decimal. At rest the box shows the
// variable; Enter (or a left click) starts an edit in text input mode, Enter or moving the focus
// away commits it and emits "changed", Escape drops it. A text wider than the box shows its end
// behind a « marker.
//
//   char *player_name = strdup("Player");  // heap string: the box frees it when it commits
//   int port = 2342;
//   TS_AddWidgets(table, TS_NewLabel("Name"), TS_NewInputBox(&player_name, 20),
//                 TS_NewLabel("Port"), TS_NewIntInputBox(&port, 5), nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_InputBox;

// `size` is the most characters the user can type; the box is size + 1 cells wide. After a
// commit the box owns the string the variable points to: it frees the previous one, so the
// variable must hold a malloc'ed string or null.
TS_InputBox *TS_NewInputBox(char **variable, int size);
TS_InputBox *TS_NewIntInputBox(int *variable, int size);
