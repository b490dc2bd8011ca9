// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/shell.h"

#include "config/config.h"
#include "config/controls.h"
#include "foundation/error.h"
#include "foundation/message.h"
#include "foundation/misc.h"
#include "foundation/version.h"
#include "platform/platform.h"
#include "setup/compatibility.h"
#include "setup/display.h"
#include "setup/game_select.h"
#include "setup/gamepad.h"
#include "setup/icon.h"
#include "setup/join_game.h"
#include "setup/keyboard.h"
#include "setup/launcher.h"
#include "setup/mouse.h"
#include "setup/multiplayer.h"
#include "setup/run_action.h"
#include "setup/sound.h"
#include "setup/start_game.h"
#include "textscreen/textscreen.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char *window_title_template = "Quillaven Vorn Setup ver " QV_VERSION;

// Up, up, down, down, left, right, left, right, b, a, Enter; 0 ends it.
constexpr int hidden_sequence[] = {
    KEY_UP,   KEY_UP,    KEY_DOWN, KEY_DOWN, KEY_LEFT,  KEY_RIGHT,
    KEY_LEFT, KEY_RIGHT, 'b',      'a',      KEY_ENTER, 0,
};

// Index of the key expected next. It rests between 0 and 10; reaching the terminator at index 11
// completes the sequence and sends it back to 0.
int hidden_sequence_position = 0;

// The alternative layout the hidden sequence switches to. Variables the current family does not
// bind change as well; they are simply not saved.
void ApplyAlternativeControls() {
    // The assignments change memory only, so they reach the files with the next save and are lost
    // when the user quits without one.
    key_up = 'w';
    key_down = 's';
    key_strafeleft = 'a';
    key_straferight = 'd';
    key_jump = '/';
    key_lookup = KEY_PGUP;
    key_lookdown = KEY_PGDN;
    key_lookcenter = KEY_HOME;
    key_flyup = KEY_INS;
    key_flydown = KEY_DEL;
    key_flycenter = KEY_END;
    key_prevweapon = ',';
    key_nextweapon = '.';
    key_invleft = '[';
    key_invright = ']';
    key_message_refresh = '\'';
    key_mission = 'i';
    key_invPop = 'o';
    key_invKey = 'p';
    // Entry i goes to message key i: the first gets 'g', the fifth 'v'.
    const int chat_keys[8] = {'g', 'h', 'j', 'k', 'v', 'b', 'n', 'm'};
    for (int i = 0; i < 8; ++i) {
        key_multi_msgplayer[i] = chat_keys[i];
    }
    mouseb_prevweapon = 4;
    mouseb_nextweapon = 3;
    snd_musicdevice = MUSIC_DEVICE_OPL;
    joyb_speed = 29;
    vanilla_savegame_limit = 0;
    vanilla_demo_limit = 0;
    vanilla_keyboard_mapping = 0;
    graphical_startup = 0;
    show_envorn = 0;
    dclick_use = 0;
    novert = 1;
    // The variable owns its heap string, so the old one is released first and the new one is a
    // heap copy that a later free() can take. The text contains "-opl3", so the sound dialog will
    // show OPL3 when it is next opened.
    free(snd_dmxoption);
    snd_dmxoption = M_DupString("-opl3 -reverse");
    png_screenshots = 1;
}

// Read once, while the main menu is being built, so the family must be selected before
// OpenMainMenu runs. The results are string literals and need no freeing.
const char *LaunchLabel() {
    switch (selected_mission) {
    case MISSION_VORN:
        return "Save parameters and launch VORN";
    case MISSION_UMBRANE:
        return "Save parameters and launch Umbrane";
    case MISSION_RUNAK:
        return "Save parameters and launch Runak";
    case MISSION_TOLVAR:
        return "Save parameters and launch TOLVAR!";
    default:
        return "Save parameters and launch game";
    }
}

// Docks tell the families' windows apart by the window's class, which each menu entry names as
// its StartupWMClass (on Wayland the application id, which is the entry's name). Before the
// family is known the class is the program's.
std::string WindowClass() {
    const GameFamily *family = GetSelectedFamily();
    return family != nullptr ? std::string("org.quillaven.setup.") + family->name
                             : std::string("quillaven-setup");
}

// SDL reads the class from these when its video starts. A class the user set stays; ours is
// removed again once the screen is open, so that the game started later does not take it.
constexpr const char *window_class_variables[] = {"SDL_VIDEO_X11_WMCLASS",
                                                  "SDL_VIDEO_WAYLAND_WMCLASS"};

void QuitYesPressed(TS_Widget *, void *prompt) {
    // A save that failed says why over the main menu, and the user's changes stay in memory.
    TS_CloseWindow(static_cast<TS_Window *>(prompt));
    if (!SaveConfigOrReport()) {
        return;
    }
    TS_ShutdownScreen();
    I_Exit(0);
}

void QuitNoPressed(TS_Widget *, void *) {
    TS_ShutdownScreen();
    I_Exit(0);
}

} // namespace

void RunSetup() {
    RemoveEndedRuns();
    SelectGame(StartSetupForGame);
    OpenScreen();
    TS_MainLoop();
}

void StartSetupForGame() {
    UpdateWindowTitle();
    // The game options are kept by no file; they start from their defaults like the bound entries.
    ResetStartGameVariables();
    // The order matters: binding gives the variables their defaults and ties them to entry names,
    // the next two calls add further defaults, and only then are the files read, so that stored
    // values win. Binding also depends on the selected family, which must be settled by now.
    BindGameVariables();
    SetChatMacroDefaults();
    SetPlayerNameDefault();
    M_LoadConfigFiles();
    OpenMainMenu();
}

void OpenScreen() {
    SetVideoDriverEnv();
    const std::string window_class = WindowClass();
    std::vector<const char *> class_set;
    for (const char *variable : window_class_variables) {
        if (!PL_GetEnv(variable) && PL_SetEnv(variable, window_class.c_str()) == 0) {
            class_set.push_back(variable);
        }
    }
    const bool opened = TS_InitScreen();
    for (const char *variable : class_set) {
        PL_SetEnv(variable, nullptr);
    }
    if (!opened) {
        I_Warning("Failed to initialize GUI\n");
        I_Exit(-1);
    }
    SDL_Window *window = TS_GetScreenWindow();
    SDL_Surface *icon =
        window == nullptr
            ? nullptr
            : SDL_CreateRGBSurfaceFrom(const_cast<uint32_t *>(SetupIconPixels()), SETUP_ICON_W,
                                       SETUP_ICON_H, 32, SETUP_ICON_W * 4, 0xff000000u, 0x00ff0000u,
                                       0x0000ff00u, 0x000000ffu);
    if (icon != nullptr) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    UpdateWindowTitle();
}

void UpdateWindowTitle() {
    // "Vorn" in the template doubles as the placeholder and must stay there for the replacement to
    // work. The result is a new heap string, released below.
    char *title = M_StringReplace(window_title_template, "Vorn", GetGameTitle());
    TS_SetDesktopTitle(title);
    free(title);
}

void OpenMainMenu() {
    TS_Window *window = TS_NewWindow("Main Menu");
    TS_SetWindowHelpURL(window, QV_HELP_BASE_URL "setup");

    // RunAction turns a plain function into a widget callback, which is why the user data are
    // null. The closing null ends the variable argument list and must not be dropped.
    TS_AddWidgets(
        window,
        TS_NewButtonWithCallback("Configure Display", RunAction<OpenDisplayDialog>, nullptr),
        TS_NewButtonWithCallback("Configure Sound", RunAction<OpenSoundDialog>, nullptr),
        TS_NewButtonWithCallback("Configure Keyboard", RunAction<OpenKeyboardDialog>, nullptr),
        TS_NewButtonWithCallback("Configure Mouse", RunAction<OpenMouseDialog>, nullptr),
        TS_NewButtonWithCallback("Configure Gamepad/Joystick", RunAction<OpenGamepadDialog>,
                                 nullptr),
        TS_NewButtonWithCallback("Compatibility", RunAction<OpenCompatibilityDialog>, nullptr),
        TS_NewButtonWithCallback(LaunchLabel(), RunAction<SaveAndLaunch>, nullptr),
        TS_NewStrut(0, 1),
        TS_NewButtonWithCallback("Start a Network Game", RunAction<OpenStartGameDialog>, nullptr),
        TS_NewButtonWithCallback("Join a Network Game", RunAction<OpenJoinGameDialog>, nullptr),
        TS_NewButtonWithCallback("Multiplayer Configuration",
                                 RunAction<OpenMultiplayerConfigDialog>, nullptr),
        nullptr);

    // Escape leads to the quit prompt, so that leaving the menu this way first asks about saving.
    TS_WindowAction *quit = TS_NewWindowAction(KEY_ESC, "Quit");
    TS_SignalConnect(TS_WIDGET(quit), "pressed", RunAction<OpenQuitPrompt>, nullptr);
    TS_SetWindowAction(window, TS_ACTION_LEFT, quit);
    TS_WindowAction *warp = TS_NewWindowAction(KEY_F2, "Warp");
    TS_SignalConnect(TS_WIDGET(warp), "pressed", RunAction<OpenLevelWarpDialog>, nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, warp);

    // The lambda captures nothing, so it converts to the plain function pointer the library
    // expects, and it maps bool to the listener's int.
    TS_SetWindowKeyListener(
        window, [](TS_Window *w, int key, void *) { return MainMenuKeyListener(w, key) ? 1 : 0; },
        nullptr);
}

bool MainMenuKeyListener(TS_Window *, int key) {
    // Up, Up, Up fails at the third key, where Down is expected; the user must then start again
    // with two fresh Ups.
    if (key != hidden_sequence[hidden_sequence_position]) {
        // A wrong key restarts the sequence without counting as its first key.
        hidden_sequence_position = 0;
        return false;
    }
    ++hidden_sequence_position;
    // Looks ahead for the terminator. Until it is reached the key is reported as not consumed, so
    // arrows and letters keep their usual effect in the menu. The final Enter is consumed and does
    // not press the selected button.
    if (hidden_sequence[hidden_sequence_position] != 0) {
        return false;
    }
    ApplyAlternativeControls();
    // Without this the next key would be compared with the terminator instead of the first key.
    hidden_sequence_position = 0;
    TS_MessageBox(nullptr, "    \u263a    ");
    return true;
}

void ResetMainMenuKeySequence() {
    hidden_sequence_position = 0;
}

void OpenQuitPrompt() {
    TS_Window *window = TS_NewWindow(nullptr);
    TS_Label *label = TS_NewLabel("Exiting setup.\nSave settings?");
    // Only "Yes" gets the window, because it may have to return to the main menu after a failed
    // save.
    TS_Button *yes = TS_NewButtonWithCallback("  Yes  ", QuitYesPressed, window);
    TS_Button *no = TS_NewButtonWithCallback("  No   ", QuitNoPressed, nullptr);
    TS_SetWidgetAlign(TS_WIDGET(label), TS_ALIGN_CENTER);
    TS_SetWidgetAlign(TS_WIDGET(yes), TS_ALIGN_CENTER);
    TS_SetWidgetAlign(TS_WIDGET(no), TS_ALIGN_CENTER);
    TS_AddWidgets(window, label, TS_NewStrut(24, 0), yes, no, nullptr);

    // The outer slots are emptied and the middle one aborts, which closes the prompt without
    // saving or exiting.
    TS_SetWindowAction(window, TS_ACTION_LEFT, nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, TS_NewWindowAbortAction(window));
    TS_SetWindowAction(window, TS_ACTION_RIGHT, nullptr);
}

void SaveAndLaunch() {
    // The game never starts on files that were not written.
    if (!SaveConfigOrReport()) {
        return;
    }
    TS_ShutdownScreen();
    ResponseFile *response_file = NewResponseFile();
    AddPassThroughArgs(response_file);
    // The game's exit status changes nothing: the setup ends either way.
    RunGame(response_file);
    I_Exit(0);
}
