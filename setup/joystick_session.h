// SPDX-License-Identifier: GPL-2.0-or-later
// One use of SDL's joystick subsystem by a gamepad window (the dialog's look-up, the controller
// detection, a calibration, a button prompt): while a session lives it holds a reference on the
// subsystem, the devices it opened and, once asked for, SDL's joystick events; it gives all of
// them back when it ends, whichever way its window closed.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

class JoystickSession {
  public:
    JoystickSession();
    ~JoystickSession();
    JoystickSession(const JoystickSession &) = delete;
    JoystickSession &operator=(const JoystickSession &) = delete;

    // False when SDL could not start the subsystem; nothing else does anything then.
    bool started() const { return started_; }

    // Opens device `index` into the next slot; null (in that slot) when it would not open.
    SDL_Joystick *Open(int index);
    // Opens every connected device, slot N for device N; how many of them opened.
    int OpenAll();

    int slot_count() const { return static_cast<int>(devices_.size()); }
    SDL_Joystick *device(int slot) const { return devices_.at(slot); }
    // The slot of the opened device with this instance id, or -1.
    int SlotOf(SDL_JoystickID instance) const;

    // Lets SDL deliver joystick events until the session ends.
    void EnableEvents();

  private:
    bool started_ = false;
    bool events_enabled_ = false;
    std::vector<SDL_Joystick *> devices_;
};

// An empty place for a module's session that is never destroyed: a session still open when the
// process exits must not give back devices that SDL_Quit has already closed.
std::optional<JoystickSession> &NewJoystickSessionSlot();
