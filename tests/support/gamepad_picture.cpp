// SPDX-License-Identifier: GPL-2.0-or-later
// The setup itself with one pad attached, for the README's picture of the gamepad dialog
// (scripts/picture-gamepad drives it in a real window on a private X server). The pad is one of
// SDL's virtual joysticks of the game-controller kind, so SDL gives it its usual mapping; when
// the detection window is drawn its south face button is pressed, and once the dialog shows the
// pad set up, "ready" goes to standard output. Everything else is pressed from outside.
#include <SDL.h>

#include <cstdio>

#include "foundation/args.h"
#include "setup/shell.h"
#include "textscreen/textscreen.h"

namespace {

SDL_Joystick *pad = nullptr;
bool pressed = false;
bool ready = false;

void PressWhenAsked(void *) {
    TS_Window *window = TS_GetActiveWindow();
    const char *title = window != nullptr && window->title != nullptr ? window->title : "";
    if (!pressed && SDL_strcmp(title, "Gamepad/Joystick calibration") == 0) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
        SDL_JoystickUpdate();
        pressed = true;
    } else if (pressed && !ready && SDL_strcmp(title, "Gamepad/Joystick configuration") == 0) {
        printf("ready\n");
        fflush(stdout);
        ready = true;
    }
}

} // namespace

int main(int argc, char **argv) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Held for the whole run: the dialog's own sessions stop the subsystem, which would take the
    // virtual pad with it.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "no joystick subsystem: %s\n", SDL_GetError());
        return 1;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_UP; // the face, shoulder and stick buttons
    desc.nhats = 1;
    desc.name = "Quillaven Twin-Stick Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (pad == nullptr) {
        fprintf(stderr, "no virtual pad: %s\n", SDL_GetError());
        return 1;
    }
    TS_SetDrawHook(PressWhenAsked, nullptr);
    M_SetArgs(argc, argv);
    RunSetup();
    return 0;
}
