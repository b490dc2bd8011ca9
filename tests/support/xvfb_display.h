// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only: an X display of the test's own (Xvfb), for what a person would see on screen.
#pragma once

#include <string>
#include <sys/types.h>

class XvfbDisplay {
  public:
    // Starts Xvfb on a free display number; ok() tells whether it runs.
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool ok() const { return pid_ > 0; }
    // Why there is no display, when there is none.
    const std::string &why() const { return why_; }
    // The value for DISPLAY, such as ":7".
    const std::string &name() const { return name_; }

    // The id of a top-level window titled `title` once one shows, waiting up to `seconds`;
    // empty when none did.
    std::string WaitForWindow(const std::string &title, int seconds) const;
    // Sends the key (an xdotool key name) to the window; false when that failed.
    bool PressKey(const std::string &window, const char *key) const;

  private:
    pid_t pid_ = -1;
    std::string name_;
    std::string why_;
};
