// SPDX-License-Identifier: GPL-2.0-or-later
// Everything a program built on the text-screen toolkit needs: the screen, input, drawing, the
// widget framework, tables, windows, the desktop and every control.
//
//   #include "textscreen/textscreen.h"
//
//   int main() {
//       if (!TS_InitScreen()) return 1;
//       TS_Window *window = TS_NewWindow("Hello");
//       TS_AddWidgets(window, TS_NewLabel("Hello, world."), nullptr);
//       TS_MainLoop();
//       TS_ShutdownScreen();
//   }
#pragma once

#include "textscreen/button.h"
#include "textscreen/checkbox.h"
#include "textscreen/conditional.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/dropdown.h"
#include "textscreen/fileselector.h"
#include "textscreen/input.h"
#include "textscreen/inputbox.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/radiobutton.h"
#include "textscreen/screen.h"
#include "textscreen/scrollpane.h"
#include "textscreen/separator.h"
#include "textscreen/spincontrol.h"
#include "textscreen/strut.h"
#include "textscreen/table.h"
#include "textscreen/utf8.h"
#include "textscreen/widget.h"
#include "textscreen/window.h"
