// SPDX-License-Identifier: GPL-2.0-or-later
// What the binding-control tests share: the control variables at their defaults around each
// test, and a window of binding rows built as the setup windows build them.
#pragma once

#include <initializer_list>
#include <utility>

#include "config/controls.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/textscreen.h"

class BindingControlTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        ResetControlDefaults();
    }
    void TearDown() override {
        ControlTest::TearDown();
        ResetControlDefaults();
    }

    // Opens `window` titled `title` on a table of rows, each added by `add_row`, its label and
    // control columns `label_width` and `control_width` cells wide, and draws the desktop.
    void OpenBindingRows(const char *title, int label_width, int control_width,
                         void (*add_row)(TS_Table *table, const char *label, int *var),
                         std::initializer_list<std::pair<const char *, int *>> rows) {
        window = TS_NewWindow(title);
        TS_Table *table = TS_NewTable(2);
        TS_SetColumnWidths(table, label_width, control_width);
        for (const auto &[label, var] : rows) {
            add_row(table, label, var);
        }
        TS_AddToTable(window, table);
        TS_DrawDesktop();
    }

    TS_Window *window = nullptr;
};
