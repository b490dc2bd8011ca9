// SPDX-License-Identifier: GPL-2.0-or-later
// A wrapper that shows its child only while an int variable holds a given value; the variable is
// read afresh in every operation, so the child appears and disappears with no signal.
//
//   // The path row shows only while the music device is the GUS.
//   TS_AddWidgets(window, TS_NewConditional(&snd_musicdevice, MUSIC_DEVICE_GUS,
//                                           TS_NewLabel("Path to patch files")),
//                 nullptr);
#pragma once

#include "textscreen/widget.h"

struct TS_Conditional;

// Takes ownership of the child; `var` is owned by the caller and must outlive the widget.
TS_Conditional *TS_NewConditional(int *var, int value, TS_Widget *child);

template <TS_WidgetPointer W>
requires(!std::is_same_v<W, TS_Widget *>) TS_Conditional *TS_NewConditional(int *var, int value,
                                                                            W child) {
    return TS_NewConditional(var, value, TS_ToWidget(child));
}
