// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "config/config.h"
#include "config/controls.h"
#include "foundation/message.h"
#include "foundation/misc.h"
#include "setup/controls/gamepad_axis.h"
#include "setup/controls/gamepad_button.h"
#include "setup/game_select.h"
#include "setup/gamepad_known.h"
#include "setup/gamepad_mapping.h"
#include "setup/joystick_session.h"
#include "setup/launcher.h"
#include "textscreen/textscreen.h"

// Holds the gamepad's configuration variables, binds them to their entries and runs the dialog
// that changes them. Pressing the controller button opens a session on the attached devices and
// waits for a button press on one of them. That device is then set up from the table of known
// pads, from SDL's mapping or by calibrating its axes. The first two ways produce a list of
// settings, which ApplyControllerSettings stores by entry name after the reset list, so the
// entries must be bound by then. The callbacks share `dialog` and `detection_session`; the session
// ends when the detection window closes.
int use_joystick;
// Heap memory: the code that replaces the string releases the old one with free(), so this must
// not point at a literal.
char *joystick_guid;
int joystick_index;
int joystick_x_axis, joystick_y_axis, joystick_strafe_axis;
int joystick_x_invert, joystick_y_invert, joystick_strafe_invert;
int joystick_physical_buttons[NUM_VIRTUAL_BUTTONS];

// The one list of defaults: applied when the entries are bound and by every reset.
void ResetGamepadVariables() {
    use_joystick = 0;
    // Before the first reset the pointer is null, which free() accepts; afterwards it holds an
    // earlier copy or the text of a detected device.
    free(joystick_guid);
    joystick_guid = M_DupString("");
    joystick_index = -1;
    joystick_x_axis = 0;
    joystick_y_axis = 1;
    // -1 stands for no axis, so no strafe axis is in use until one is chosen.
    joystick_strafe_axis = -1;
    joystick_x_invert = 0;
    joystick_y_invert = 0;
    joystick_strafe_invert = 0;
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        // Identity map: virtual button 4 means physical button 4 until a controller setup changes
        // the entry.
        joystick_physical_buttons[i] = i;
    }
}

void BindGamepadVariables() {
    // The defaults go in before the files are read, so an entry that no file mentions keeps its
    // default.
    ResetGamepadVariables();
    M_BindConfigInt("use_joystick", &use_joystick);
    M_BindConfigString("joystick_guid", &joystick_guid);
    M_BindConfigInt("joystick_index", &joystick_index);
    M_BindConfigInt("joystick_x_axis", &joystick_x_axis);
    M_BindConfigInt("joystick_y_axis", &joystick_y_axis);
    M_BindConfigInt("joystick_strafe_axis", &joystick_strafe_axis);
    M_BindConfigInt("joystick_x_invert", &joystick_x_invert);
    M_BindConfigInt("joystick_y_invert", &joystick_y_invert);
    M_BindConfigInt("joystick_strafe_invert", &joystick_strafe_invert);
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        char name[32];
        // The longest name, "joystick_physical_button10", takes 27 bytes with its terminator and
        // fits the buffer.
        M_FormatString(name, sizeof name, "joystick_physical_button%i", i);
        M_BindConfigInt(name, &joystick_physical_buttons[i]);
    }
}

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-gamepad";

// One dialog at a time; the pointers are into its window and cleared when it closes.
struct GamepadDialog {
    // Null while no dialog is open; UpdateControllerLabel tests it before touching the button.
    TS_Button *controller_button = nullptr;
    GamepadAxisInput *y_axis = nullptr; // forward/backward
    GamepadAxisInput *x_axis = nullptr; // turn
    GamepadAxisInput *strafe_axis = nullptr;
    // Below the buttons after a detection: how the pad was set up.
    TS_Label *setup_label = nullptr;
    // An int because the dialog's conditional widget watches its address: the label appears when
    // this becomes 1.
    int setup_shown = 0;
    // Kept so that DetectControllerEvent can close the window once a button has been pressed.
    TS_Window *detection_window = nullptr;
    // The button pressed to choose the controller; it also confirms the calibration steps.
    int calibrate_button = -1;
};

// File-wide because CalibrateTurnAxis takes no argument and the other callbacks here ignore their
// data pointer.
GamepadDialog dialog;

// While the detection window is open: every device, slot N for device N (null when it would not
// open).
std::optional<JoystickSession> &detection_session = NewJoystickSessionSlot();

// Decides both whether the dialog has a "Jump" row and whether settings made from an SDL mapping
// include jump.
bool HasJump() {
    return selected_mission == MISSION_RUNAK || selected_mission == MISSION_TOLVAR;
}

bool DeviceHasGuid(int index, const SDL_JoystickGUID &guid) {
    // The index may be the default -1 or come from a configuration file written with more devices
    // attached, so it is checked before SDL is asked.
    if (index < 0 || index >= SDL_NumJoysticks()) {
        return false;
    }
    const SDL_JoystickGUID device_guid = SDL_JoystickGetDeviceGUID(index);
    return memcmp(device_guid.data, guid.data, sizeof guid.data) == 0;
}

// A null string is read as an empty one, since SDL needs text to parse.
SDL_JoystickGUID ConfiguredGuid() {
    return SDL_JoystickGetGUIDFromString(joystick_guid != nullptr ? joystick_guid : "");
}

// Devices are numbered anew whenever they are plugged in, so the saved index may now name
// another device; the GUID says which one was meant.
void ResolveJoystickIndex() {
    const SDL_JoystickGUID guid = ConfiguredGuid();
    // The saved index is tried first, so with two identical pads, which can share a GUID, the one
    // chosen stays chosen while its index still fits.
    if (DeviceHasGuid(joystick_index, guid)) {
        return;
    }
    // Otherwise the first device with the GUID is taken. If there is none, the index is left as it
    // was and the label reports the device as not found.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (DeviceHasGuid(i, guid)) {
            joystick_index = i;
            return;
        }
    }
}

// Needs the joystick subsystem for the device's name.
void UpdateControllerLabel() {
    // Guards against a call when the dialog's widgets are gone.
    if (dialog.controller_button == nullptr) {
        return;
    }
    const char *label;
    if (!use_joystick || joystick_guid == nullptr || joystick_guid[0] == '\0') {
        label = "None set";
    } else if (DeviceHasGuid(joystick_index, ConfiguredGuid())) {
        // DeviceHasGuid has just checked that the index is in range. SDL may still have no name
        // for the device, hence the null test.
        label = SDL_JoystickNameForIndex(joystick_index);
        if (label == nullptr) {
            label = "";
        }
    } else {
        label = "Not found (device disconnected?)";
    }
    TS_SetButtonLabel(dialog.controller_button, label);
}

// Shown below the buttons once the pad is set up; hidden while a detection or its calibration
// is still under way, and after one that was aborted.
void ShowHowSetUp(const char *text) {
    // The label is null when the dialog has been closed.
    if (dialog.setup_label != nullptr) {
        TS_SetLabel(dialog.setup_label, text);
        dialog.setup_shown = 1;
    }
}

void CalibrationFinished() {
    ShowHowSetUp("Set up by calibration.");
}

void CalibrateTurnAxis() {
    if (dialog.x_axis != nullptr) {
        StartAxisCalibration(dialog.x_axis, dialog.calibrate_button, CalibrationFinished);
    }
}

// The settings of SDL's game-controller mapping for device `index`.
std::vector<ControllerSetting> SettingsFromMapping(int index) {
    char *text = SDL_GameControllerMappingForDeviceIndex(index);
    const ControllerMapping mapping = ParseControllerMapping(text != nullptr ? text : "");
    SDL_free(text);
    return MappedControllerSettings(mapping,
                                    {.jump = HasJump(), .speed = joyb_speed < ALWAYS_RUN_SPEED});
}

int DetectControllerEvent(SDL_Event *event, void *) {
    if (event->type != SDL_JOYBUTTONDOWN) {
        return 0;
    }
    const int index = detection_session->SlotOf(event->jbutton.which);
    if (index < 0) {
        return 0;
    }

    char *guid = static_cast<char *>(calloc(33, 1));
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(detection_session->device(index)), guid, 33);
    free(joystick_guid);
    joystick_guid = guid;
    joystick_index = index;
    use_joystick = 1;
    dialog.calibrate_button = event->jbutton.button;

    // The table first, as it always was; then what SDL knows of the pad; only a pad neither
    // knows is calibrated.
    if (const KnownController *known = FindKnownController(index)) {
        ApplyControllerSettings(controller_reset_settings);
        ApplyControllerSettings(known->settings);
        ShowHowSetUp("Set up from the table of known pads.");
        TS_CloseWindow(dialog.detection_window);
    } else if (SDL_IsGameController(index)) {
        const std::vector<ControllerSetting> settings = SettingsFromMapping(index);
        ApplyControllerSettings(controller_reset_settings);
        ApplyControllerSettings(settings.data());
        ShowHowSetUp("Set up from the pad's SDL mapping.");
        TS_CloseWindow(dialog.detection_window);
    } else {
        // Unknown devices are set up by hand: forward/backward first, then the turn axis.
        TS_CloseWindow(dialog.detection_window);
        StartAxisCalibration(dialog.y_axis, dialog.calibrate_button, CalibrateTurnAxis);
    }
    return 1;
}

// Runs after a successful detection and after an aborted one. The callback goes first because
// DetectControllerEvent uses the session; the label is updated before the session ends because
// looking up the device's name needs the joystick subsystem.
void EndControllerDetection(TS_Widget *, void *) {
    TS_SetEventCallback(nullptr, nullptr);
    UpdateControllerLabel();
    dialog.detection_window = nullptr;
    detection_session.reset();
}

void StartControllerDetection(TS_Widget *, void *) {
    // Whatever an earlier detection set up is void from here on.
    dialog.setup_shown = 0;
    detection_session.emplace();
    if (detection_session->OpenAll() == 0) {
        TS_MessageBox(nullptr, "No gamepads or joysticks could be found.\n\n"
                               "Try configuring your controller from within\n"
                               "your OS first. Maybe you need to install\n"
                               "some drivers or otherwise configure it.");
        use_joystick = 0;
        joystick_index = -1;
        UpdateControllerLabel();
        detection_session.reset();
        return;
    }
    // SDL forgets added mappings whenever its joystick subsystem stops.
    LoadControllerMappingsFile();

    detection_session->EnableEvents();
    dialog.detection_window = NewCalibrationWindow(TS_NewLabel(GAMEPAD_CENTER_PROMPT));
    TS_SetEventCallback(DetectControllerEvent, nullptr);
    TS_SignalConnect(TS_WIDGET(dialog.detection_window), "closed", EndControllerDetection, nullptr);

    // Until a button is pressed the old choice is void, so aborting leaves none chosen.
    use_joystick = 0;
    joystick_index = -1;
}

// Three cells in a table of six columns, so two of these rows share one line: "Fire/Attack" with
// "Strafe Left", "Use" with "Strafe Right". Leaving one out moves the later ones up by half a
// line.
void AddGamepadButtonRow(TS_Window *window, const char *label, int *var) {
    TS_AddWidgets(window, TS_NewLabel(label), NewGamepadButtonInput(var), TS_CELL_EMPTY, nullptr);
}

// Six cells fill one line: the label, the axis control spread over three columns, and two empty
// cells.
void AddAxisRow(TS_Window *window, const char *label, GamepadAxisInput *axis) {
    TS_AddWidgets(window, TS_NewLabel(label), axis, TS_CELL_SPAN_RIGHT, TS_CELL_SPAN_RIGHT,
                  TS_CELL_EMPTY, TS_CELL_EMPTY, nullptr);
}

// The widgets do not outlive their window, so the pointers are cleared for the null tests in the
// functions above.
void GamepadDialogClosed(TS_Widget *, void *) {
    dialog.controller_button = nullptr;
    dialog.y_axis = nullptr;
    dialog.x_axis = nullptr;
    dialog.strafe_axis = nullptr;
    dialog.setup_label = nullptr;
    dialog.setup_shown = 0;
}

} // namespace

const KnownController *FindKnownController(int index) {
    SDL_Joystick *joystick = detection_session->device(index);
    const char *name = SDL_JoystickName(joystick);
    if (name == nullptr) {
        name = "";
    }
    const int axes = SDL_JoystickNumAxes(joystick);
    const int buttons = SDL_JoystickNumButtons(joystick);
    const int hats = SDL_JoystickNumHats(joystick);

    if (const KnownController *known = MatchKnownController(name, axes, buttons, hats)) {
        return known;
    }

    I_Info("Unknown joystick '%s' with %i axes, %i buttons, %i hats\n", name, axes, buttons, hats);
    I_Info("Please consider sending in details about your gamepad!\n");
    return nullptr;
}

// For ps3_controller the first button entry, fire on 15, sets joystick_physical_buttons[0] to 15
// and "joyb_fire" to 0; speed on 14 then takes virtual button 1. The counter indexes the map
// directly, so a list may bind at most NUM_VIRTUAL_BUTTONS buttons.
void ApplyControllerSettings(const ControllerSetting *settings) {
    int virtual_button = 0;
    for (const ControllerSetting *setting = settings; setting->name != nullptr; ++setting) {
        // Skipped before a virtual button is taken, so the next button entry gets the number that
        // speed would have had. This also protects the value from the reset list's -1.
        if (strcmp(setting->name, "joyb_speed") == 0 && joyb_speed >= ALWAYS_RUN_SPEED) {
            continue;
        }
        char value[16];
        if (M_HasPrefix(setting->name, "joyb_") && setting->value >= 0) {
            joystick_physical_buttons[virtual_button] = setting->value;
            M_FormatString(value, sizeof value, "%i", virtual_button);
            // The virtual button is used up even where the family does not bind the entry.
            ++virtual_button;
        } else {
            // Axes, inversions, map entries and unbound buttons (-1) are stored as they are.
            M_FormatString(value, sizeof value, "%i", setting->value);
        }
        M_SetConfigValue(setting->name, value);
    }
}

void OpenGamepadDialog() {
    TS_Window *window = TS_NewWindow("Gamepad/Joystick configuration");
    TS_SetTableColumns(&window->table, 6);
    TS_SetColumnWidths(window, 18, 10, 1, 15, 10, 0);
    TS_SetWindowHelpURL(window, help_url);

    dialog.y_axis = NewGamepadAxisInput(&joystick_y_axis, &joystick_y_invert, 1);
    dialog.x_axis = NewGamepadAxisInput(&joystick_x_axis, &joystick_x_invert, 0);
    dialog.strafe_axis = NewGamepadAxisInput(&joystick_strafe_axis, &joystick_strafe_invert, 0);
    // Created without text; UpdateControllerLabel fills it in at the end of this function.
    dialog.controller_button = TS_NewButton("");
    dialog.setup_label = TS_NewLabel("");
    dialog.setup_shown = 0;

    TS_AddWidgets(window, TS_NewLabel("Controller"), dialog.controller_button, TS_CELL_ROW_END,
                  TS_NewSeparator("Axes"), nullptr);
    AddAxisRow(window, "Forward/backward", dialog.y_axis);
    AddAxisRow(window, "Turn left/right", dialog.x_axis);
    AddAxisRow(window, "Strafe left/right", dialog.strafe_axis);
    TS_AddToTable(window, TS_NewSeparator("Buttons"));

    AddGamepadButtonRow(window, "Fire/Attack", &joyb_fire);
    AddGamepadButtonRow(window, "Strafe Left", &joyb_strafeleft);
    AddGamepadButtonRow(window, "Use", &joyb_use);
    AddGamepadButtonRow(window, "Strafe Right", &joyb_straferight);
    AddGamepadButtonRow(window, "Previous weapon", &joyb_prevweapon);
    AddGamepadButtonRow(window, "Strafe", &joyb_strafe);
    AddGamepadButtonRow(window, "Next weapon", &joyb_nextweapon);
    // "Always run" turns speed on for good; there is no button to hold then.
    if (joyb_speed < ALWAYS_RUN_SPEED) {
        AddGamepadButtonRow(window, "Speed", &joyb_speed);
    }
    // Without the row the family's unbound "joyb_jump" cannot be reached from here.
    if (HasJump()) {
        AddGamepadButtonRow(window, "Jump", &joyb_jump);
    }
    AddGamepadButtonRow(window, "Activate menu", &joyb_menu_activate);
    AddGamepadButtonRow(window, "Toggle Automap", &joyb_toggle_automap);
    // Last, where the calibration window that may follow a detection leaves it visible.
    TS_AddWidgets(window, TS_CELL_ROW_END,
                  TS_NewConditional(&dialog.setup_shown, 1, dialog.setup_label), TS_CELL_ROW_END,
                  nullptr);

    TS_SignalConnect(TS_WIDGET(dialog.controller_button), "pressed", StartControllerDetection,
                     nullptr);
    // Must be connected, or `dialog` would keep pointers into a closed window.
    TS_SignalConnect(TS_WIDGET(window), "closed", GamepadDialogClosed, nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, NewTestAction());

    // The look-up and the device's name need the subsystem only for this moment.
    const JoystickSession session;
    // The index is corrected first, because the label looks the device up by it.
    ResolveJoystickIndex();
    UpdateControllerLabel();
}
