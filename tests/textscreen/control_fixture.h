// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the control tests: counting signals, string variables as the configuration
// store keeps them, ownership of a control outside any window, drawing a control by itself, and a
// fixture that closes the windows a test left open.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/ts_harness.h"
#include "textscreen/draw.h"
#include "textscreen/screen.h"
#include "textscreen/widget.h"

// Counts the emissions of one signal on one widget.
struct SignalCounter {
    int count = 0;
    SignalCounter(TS_Widget *widget, const char *name) {
        TS_SignalConnect(
            widget, name,
            [](TS_Widget *, void *self) { ++static_cast<SignalCounter *>(self)->count; }, this);
    }
};

// A signal handler that counts its calls in the int `counter` points to.
inline void CountCall(TS_Widget *, void *counter) {
    ++*static_cast<int *>(counter);
}

// A string variable as the configuration store keeps them: malloc'ed, or null.
struct StringVar {
    char *value;
    explicit StringVar(const char *text) : value(text ? strdup(text) : nullptr) {}
    ~StringVar() { std::free(value); }
    StringVar(const StringVar &) = delete;
    StringVar &operator=(const StringVar &) = delete;
    std::string str() const { return value ? value : "(null)"; }
};

// Owns a control outside any window, for the tests that drive it directly.
struct Loose {
    TS_Widget *widget;
    template <typename Record>
    explicit Loose(Record *record) : widget(TS_WIDGET(record)) {}
    ~Loose() { TS_DestroyWidget(widget); }
    Loose(const Loose &) = delete;
    Loose &operator=(const Loose &) = delete;
};

// Sizes the widget, puts it at (x, y) and draws it in the colours of an active window (bright
// white on blue); a width of -1 keeps the natural width.
inline void DrawAt(TS_Widget *widget, int x, int y, int width = -1) {
    TS_CalcWidgetSize(widget);
    widget->x = x;
    widget->y = y;
    if (width >= 0) {
        widget->width = width;
    }
    TS_BGColor(TS_COLOR_BLUE, 0);
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);
    TS_DrawWidget(widget);
}

// The screen open for the test; windows the test leaves open are closed before it shuts.
class ControlTest : public TsScreenTest {
  protected:
    void TearDown() override {
        TsCloseAllWindows();
        TsScreenTest::TearDown();
    }
};
