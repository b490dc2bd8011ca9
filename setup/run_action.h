// SPDX-License-Identifier: GPL-2.0-or-later
// The signal handler that runs one of the setup's actions: for a button or a window event whose
// widget and user data the action does not need.
#pragma once

#include "textscreen/widget.h"

// TS_NewButtonWithCallback("Configure Sound", RunAction<OpenSoundDialog>, nullptr) opens the
// sound dialog when pressed; RunAction<StartGame, true> passes the arguments given after the
// action.
template <auto action, auto... arguments>
void RunAction(TS_Widget *, void *) {
    action(arguments...);
}
