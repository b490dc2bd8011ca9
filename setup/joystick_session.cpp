// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/joystick_session.h"

namespace {

bool StartJoysticks() {
    // SDL would read the file SDL_GAMECONTROLLERCONFIG_FILE names itself as the subsystem
    // starts, without asking what it is (a pipe nobody writes freezes the window) and in time
    // that grows with the square of its lines: LoadControllerMappingsFile reads it instead.
    SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG_FILE, "", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) >= 0;
}

} // namespace

JoystickSession::JoystickSession() : started_(StartJoysticks()) {}

JoystickSession::~JoystickSession() {
    for (SDL_Joystick *joystick : devices_) {
        if (joystick != nullptr) {
            SDL_JoystickClose(joystick);
        }
    }
    if (events_enabled_) {
        SDL_JoystickEventState(SDL_IGNORE);
    }
    if (started_) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

SDL_Joystick *JoystickSession::Open(int index) {
    SDL_Joystick *joystick = started_ ? SDL_JoystickOpen(index) : nullptr;
    // A failed open is stored as null too: if device 0 fails and device 1 opens, OpenAll returns 1
    // but the working device is still in slot 1.
    devices_.push_back(joystick);
    return joystick;
}

int JoystickSession::OpenAll() {
    const int count = started_ ? SDL_NumJoysticks() : 0;
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        if (Open(i) != nullptr) {
            ++opened;
        }
    }
    return opened;
}

int JoystickSession::SlotOf(SDL_JoystickID instance) const {
    for (int slot = 0; slot < slot_count(); ++slot) {
        if (devices_[slot] != nullptr && SDL_JoystickInstanceID(devices_[slot]) == instance) {
            return slot;
        }
    }
    return -1;
}

void JoystickSession::EnableEvents() {
    if (started_) {
        SDL_JoystickEventState(SDL_ENABLE);
        events_enabled_ = true;
    }
}

std::optional<JoystickSession> &NewJoystickSessionSlot() {
    return *new std::optional<JoystickSession>();
}
