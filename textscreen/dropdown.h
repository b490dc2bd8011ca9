// SPDX-License-Identifier: GPL-2.0-or-later
// A dropdown list shows the label at the caller's index. Enter or a left click opens a popup with
// one button per label, placed so that the current label sits on the list's own row; pressing a
// button stores its index and emits "changed" (also when the index was already chosen). Escape or
// a click outside the popup closes it without a change.
//
//   static const char *const skills[] = {"Easy", "Fair", "Medium", "Hard", "Nightmare"};
//   int skill = 2;  // the index the list shows and stores
//   TS_AddWidgets(table, TS_NewLabel("Skill"), TS_NewDropDownList(&skill, skills, 5), nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_DropDownList;

// The labels are not copied: the caller keeps the array and its texts alive as long as the list,
// and may change its entries in place (they are read at every draw). An index outside
// 0 .. count - 1 shows as "???".
TS_DropDownList *TS_NewDropDownList(int *var, const char *const *labels, int count);
