// SPDX-License-Identifier: GPL-2.0-or-later
// The control for a path: a string input box of up to 1024 characters, drawn behind a "≡ "
// marker at the width the caller chooses, so that a long path shows its end. The prompt and the
// extension list stay with the selector for the caller; none of its operations reads them.
//
//   char *patch_dir = strdup("");  // the selector's input box frees and replaces it
//   TS_AddWidgets(window, TS_NewFileSelector(&patch_dir, 34, "Select the patch directory",
//                                            TS_DIRECTORY),
//                 nullptr);
#pragma once

#include <cstddef>

#include "textscreen/widget.h"

struct TS_InputBox;

// The extension list of a selector that holds a directory.
inline constexpr const char *TS_DIRECTORY[] = {"__directory__", nullptr};

struct TS_FileSelector {
    TS_Widget widget;
    // Owned; not in any table: the selector places, draws and forwards input to it.
    TS_InputBox *inputbox;
    // The width asked for; a table cell may lay the selector out wider.
    int width;
    const char *prompt;
    // Extensions without the dot, ended by nullptr, or TS_DIRECTORY; the caller keeps them alive.
    const char *const *extensions;
};
static_assert(offsetof(TS_FileSelector, widget) == 0);

// Emits "changed" whenever its input box commits an edit. The prompt and the extension list are
// kept as pointers, not copied.
TS_FileSelector *TS_NewFileSelector(char **variable, int width, const char *prompt,
                                    const char *const *extensions);
