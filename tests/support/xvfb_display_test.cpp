// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/xvfb_display.h"

#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// A test's own probes of the display (each WaitForWindow poll is a client) come and go while the
// program under test connects: the server must go on serving whoever comes next. A server that
// starts afresh once its last client leaves turns away a client connecting meanwhile and forgets
// what the clients before it left; here one client leaves a property on the root window and the
// next one reads it.
TEST(XvfbDisplayTest, WhatOneClientLeftIsThereForTheNext) {
    XvfbDisplay display;
    if (!display.ok()) {
        SKIP_OUTSIDE_CI() << "no display of our own: " << display.why();
    }
    const std::string text = "left by the first client";
    // In a child: Xlib ends the process when the server drops its connection.
    ChildResult result = RunInChild([&] {
        Display *first = XOpenDisplay(display.name().c_str());
        ASSERT_NE(first, nullptr);
        XChangeProperty(first, DefaultRootWindow(first), XInternAtom(first, "QV_LEFT", False),
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(text.data()),
                        static_cast<int>(text.size()));
        // Waits until the server has done it.
        XCloseDisplay(first);

        Display *next = XOpenDisplay(display.name().c_str());
        ASSERT_NE(next, nullptr) << "the next client was turned away";
        const Atom left = XInternAtom(next, "QV_LEFT", True);
        ASSERT_NE(left, static_cast<Atom>(None)) << "the server started afresh";
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(next, DefaultRootWindow(next), left, 0, 64, False, XA_STRING, &type,
                           &format, &count, &after, &data);
        EXPECT_EQ(data == nullptr ? "" : std::string(reinterpret_cast<char *>(data), count), text);
        XFree(data);
        XCloseDisplay(next);
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

} // namespace
