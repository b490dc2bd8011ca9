// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/gamepad_known.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/controls.h"
#include "platform/platform.h"
#include "setup/controls/gamepad_button.h"
#include "setup/game_select.h"
#include "setup/gamepad_mapping.h"
#include "setup/joystick_session.h"
#include "setup/launcher.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/environment.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "tests/textscreen/control_fixture.h"
#include "textscreen/textscreen.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr const char *kDialogTitle = "Gamepad/Joystick configuration";
constexpr const char *kCalibrationTitle = "Gamepad/Joystick calibration";
constexpr const char *kCenterPrompt = "Center the D-pad or joystick,";
constexpr const char *kUpPrompt = "Push the D-pad or joystick up,";
constexpr const char *kDownPrompt = "Push the D-pad or joystick down,";
// The left and right prompts are looked for by the tail of their sentence, which is enough to tell
// the two halves of a sideways calibration step apart.
constexpr const char *kLeftPrompt = "left, and press the button.";
constexpr const char *kRightPrompt = "right, and press the button.";
constexpr const char *kConfigureFirst = "Please configure a controller first!";

// Takes a device index, which can shift when another pad goes away, so it is called while the
// index is still current. The buffer holds the 32 hex digits of a GUID and the terminating null.
std::string GuidOf(int index) {
    char text[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), text, sizeof text);
    return text;
}

// A line of a mapping database for device `index`. The database's GUIDs carry no name checksum
// (bytes 2 and 3), and SDL matches a device to them without its own.
std::string MappingLine(int index, const char *name, const char *elements) {
    std::string guid = GuidOf(index);
    // Bytes 2 and 3 are the hex digits at positions 4 to 7, two digits to a byte, so four
    // characters are replaced by four zeros and the length stays 32.
    guid.replace(4, 4, "0000");
    return guid + "," + name + "," + elements;
}

// A virtual joystick of SDL's, opened by the test so that its state can be set.
struct VirtualPad {
    // The device index as it was at the attachment. SDL renumbers the devices after a removal, so
    // code that must find the pad again later goes by `id`, which stays with the device.
    int index;
    SDL_JoystickID id;
    SDL_Joystick *handle;
};

// Of SDL's unknown type, a plain joystick SDL has no game-controller mapping for, unless
// `mapping` gives one (the elements after the GUID and the name, in SDL's text form).
VirtualPad AttachPad(const char *name, int axes, int buttons, int hats,
                     const char *mapping = nullptr) {
    SDL_VirtualJoystickDesc desc;
    // Fields that are not set below must be zero, the callbacks among them, and SDL refuses a
    // description whose version it does not know.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = name;
    // The ID and the handle are placeholders until the pad is opened below. The checks here are
    // EXPECT and not ASSERT because a function that returns a value cannot use the fatal kind.
    VirtualPad pad{SDL_JoystickAttachVirtualEx(&desc), -1, nullptr};
    EXPECT_GE(pad.index, 0) << SDL_GetError();
    pad.handle = SDL_JoystickOpen(pad.index);
    EXPECT_NE(pad.handle, nullptr) << SDL_GetError();
    pad.id = SDL_JoystickInstanceID(pad.handle);
    if (mapping != nullptr) {
        // SDL returns 1 for a mapping it did not have and 0 for one it merely replaced, so this
        // also checks that no earlier pad with the same GUID left a mapping behind.
        EXPECT_EQ(SDL_GameControllerAddMapping(MappingLine(pad.index, name, mapping).c_str()), 1)
            << SDL_GetError();
        EXPECT_TRUE(SDL_IsGameController(pad.index));
    }
    return pad;
}

// Closes the test's handle, then looks the device up by its instance ID. With pads at 0, 1 and 2,
// removing the first moves the others to 0 and 1, so the index stored at the attachment may by now
// belong to another pad.
void DetachPad(const VirtualPad &pad) {
    SDL_JoystickClose(pad.handle);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == pad.id) {
            SDL_JoystickDetachVirtual(i);
            return;
        }
    }
}

// Setting a virtual button merely stores the state. SDL_JoystickUpdate turns the change into an
// event, and the dispatch hands that event to the open windows, so all three steps are needed
// before a test can look at the outcome. The button stays held until it is released by another
// call.
void SetButton(const VirtualPad &pad, int button, bool held) {
    SDL_JoystickSetVirtualButton(pad.handle, button, held ? SDL_PRESSED : SDL_RELEASED);
    SDL_JoystickUpdate();
    TsDispatchAll();
}

// Press and release go through separate updates. Set back to back without one between them, the
// release would overwrite the press and no event would come of it.
void PressButton(const VirtualPad &pad, int button) {
    SetButton(pad, button, true);
    SetButton(pad, button, false);
}

// `value` must fit SDL's signed 16-bit range, -32768 to 32767. The axis keeps its position after
// the call, so tests put it back to 0 before the next calibration step reads the pad.
void SetAxis(const VirtualPad &pad, int axis, int value) {
    SDL_JoystickSetVirtualAxis(pad.handle, axis, static_cast<Sint16>(value));
    SDL_JoystickUpdate();
    TsDispatchAll();
}

// `value` is a mask of SDL_HAT_ bits: SDL_HAT_CENTERED is none of them and SDL_HAT_LEFTUP is two
// at once. Like an axis, the hat stays where it was put.
void SetHat(const VirtualPad &pad, int hat, Uint8 value) {
    SDL_JoystickSetVirtualHat(pad.handle, hat, value);
    SDL_JoystickUpdate();
    TsDispatchAll();
}

void PressKey(SDL_Scancode scancode) {
    TsPushScancode(scancode);
    TsDispatchAll();
}

// Redraws first, since the search reads the drawn cells and a change made by an event shows in
// them after the next drawing. It covers the whole screen, so text in a window behind the active
// one is found too where it is not covered.
bool OnScreen(const std::string &text) {
    TS_DrawDesktop();
    return FindOnScreen(text).has_value();
}

// The first cell of the control in the row of `label` in the active window: the dialog's
// labels fill an 18-wide first or a 15-wide fourth column, and the control follows.
std::optional<Cell> ControlCell(const std::string &label) {
    TS_DrawDesktop();
    TS_Window *window = TS_GetActiveWindow();
    if (window == nullptr) {
        return std::nullopt;
    }
    const int left = window->table.widget.x;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        // The two label columns, as start and width. The second begins 29 cells right of the
        // window's left edge, so a control is looked for at offset 18 or at 29 + 15 = 44.
        for (const auto &[x, width] : {std::pair{left, 18}, std::pair{left + 29, 15}}) {
            if (static_cast<int>(label.size()) > width) {
                continue;
            }
            // Padding the label to the full column makes this an exact match. "Strafe" becomes
            // "Strafe" and nine or twelve spaces, so it does not stop at the row "Strafe
            // left/right", which begins the same way.
            std::string cell_text = label + std::string(width - label.size(), ' ');
            if (TsScreenRow(y, x, width) == cell_text) {
                return Cell{x + width, y};
            }
        }
    }
    return std::nullopt;
}

// Clicks the control in the row of `label`.
void ClickRowControl(const std::string &label) {
    std::optional<Cell> cell = ControlCell(label);
    // A fatal failure leaves this helper alone and the calling test goes on, so the checks after a
    // failed click fail as well. The screen in the message shows what was there instead of the
    // row.
    ASSERT_TRUE(cell.has_value()) << label << "\n" << ScreenText();
    TsClickCell(cell->x, cell->y);
    TsDispatchAll();
    TS_DrawDesktop();
}

// The text of the control in the row of `label`, as drawn.
std::string ControlText(const std::string &label, int width) {
    std::optional<Cell> cell = ControlCell(label);
    if (!cell.has_value()) {
        return "no row " + label;
    }
    std::string text = TsScreenRow(cell->y, cell->x, width);
    // Up to the window's frame, without the padding.
    text = text.substr(0, text.find("\u2502"));
    // For text of nothing but spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Empty both when there is no active window and when the active one has no title. The tests use
// that to recognise the untitled message windows, for instance the one that asks for a controller
// first.
std::string ActiveTitle() {
    TS_Window *window = TS_GetActiveWindow();
    return window != nullptr && window->title != nullptr ? window->title : "";
}

// A copy of the table from virtual to physical buttons, as a vector so that a failed comparison
// prints all its entries. The index is the number kept in a joyb_ variable and the value is the
// button's number on the pad.
std::vector<int> PhysicalMap() {
    return std::vector<int>(joystick_physical_buttons,
                            joystick_physical_buttons + NUM_VIRTUAL_BUTTONS);
}

// The dialog with SDL's joystick subsystem held by the test, so that the virtual pads outlive
// the dialogs' own initialisations. Every test ends with the dialogs holding none.
class GamepadTest : public TsScreenTest {
  protected:
    // SDL counts the initialisations of a subsystem. The one made here keeps the count above zero
    // while dialogs take and release their own, so the pads attached by a test stay. The mission
    // is saved before StartFamily overwrites it.
    void SetUp() override {
        // As under CTest, for a test binary started by hand: without it no joystick event
        // arrives while no window has focus.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
        TsScreenTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        saved_mission_ = selected_mission;
        StartFamily(MISSION_VORN);
    }

    // The order matters. Closing the windows lets the dialogs give up their hold on the joysticks,
    // the pads are detached while the subsystem still runs, and after the fixture's own release
    // the count must be zero. Anything left is an initialisation some dialog did not pair with a
    // release. The globals are then put back so that no later test inherits them.
    void TearDown() override {
        TsCloseAllWindows();
        TsSetShiftHeld(false);
        for (const VirtualPad &pad : pads_) {
            DetachPad(pad);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u) << "a dialog kept the joystick subsystem";
        M_ResetConfigBindings();
        ResetControlDefaults();
        ResetGamepadVariables();
        selected_mission = saved_mission_;
        TsScreenTest::TearDown();
    }

    // Binds the family's entries as a start-up does.
    void StartFamily(GameMission mission) {
        // Old bindings and values go first, so that nothing of the previous family remains, and
        // the mission is set before the binding that depends on it. A test that switches family
        // therefore loses its chosen controller and has to set it again.
        M_ResetConfigBindings();
        ResetControlDefaults();
        ResetGamepadVariables();
        selected_mission = mission;
        BindGameVariables();
    }

    // The pad is recorded for TearDown, so a test need not detach it. Draining the queue throws
    // away the events of the attachment itself, and what a test sees afterwards comes from its own
    // actions.
    VirtualPad Attach(const char *name, int axes, int buttons, int hats,
                      const char *mapping = nullptr) {
        pads_.push_back(AttachPad(name, axes, buttons, hats, mapping));
        TsDrainEvents();
        return pads_.back();
    }

    // For a pad that must go before the test ends. It is also dropped from the list, since
    // TearDown would otherwise close its handle a second time.
    void Detach(const VirtualPad &pad) {
        DetachPad(pad);
        std::erase_if(pads_, [&](const VirtualPad &p) { return p.id == pad.id; });
    }

    // Being a void function it can use ASSERT, but a failure ends this helper and not the test
    // that called it.
    void OpenDialog() {
        OpenGamepadDialog();
        TS_DrawDesktop();
        ASSERT_EQ(ActiveTitle(), kDialogTitle);
    }

    // Opens the dialog and presses its controller button, which holds the first selection.
    void OpenDetection() {
        OpenDialog();
        // Return acts on the selected control, which is the controller button in a freshly opened
        // dialog. The window is drawn again so that the next search sees the detection and not the
        // dialog as it was.
        PressKey(SDL_SCANCODE_RETURN);
        TS_DrawDesktop();
    }

    // A pad the dialog calibrates with: chosen by index and GUID as a detection leaves it.
    VirtualPad ConfiguredPad() {
        // Four axes, sixteen buttons and a hat give the calibration tests every kind of input. The
        // name is in no row of the known table, so a detection of the same pad would lead to a
        // calibration.
        VirtualPad pad = Attach("Quillaven Test Pad", 4, 16, 1);
        use_joystick = 1;
        // The GUID variable owns a malloc'ed string, so the old one is freed and the new one comes
        // from strdup. Pointing it at a temporary string's buffer would leave it dangling after
        // this line.
        free(joystick_guid);
        joystick_guid = strdup(GuidOf(pad.index).c_str());
        joystick_index = pad.index;
        return pad;
    }

  private:
    std::vector<VirtualPad> pads_;
    GameMission saved_mission_ = MISSION_VORN;
};

TEST_F(GamepadTest, DialogLayoutPerFamily) {
    OpenDialog();
    TS_Window *window = TS_GetActiveWindow();
    ASSERT_NE(window->help_url, nullptr);
    EXPECT_TRUE(std::string(window->help_url).ends_with("setup-gamepad")) << window->help_url;
    ASSERT_NE(window->actions[TS_ACTION_CENTER], nullptr);
    EXPECT_STREQ(window->actions[TS_ACTION_CENTER]->label, "Test");
    EXPECT_EQ(window->actions[TS_ACTION_CENTER]->key, 't');
    TsExpectGoldenScreen(GoldenPath("gamepad-vorn.txt"));
    TsCloseAllWindows();

    // Runak has the Jump row; here with a known pad chosen through the dialog.
    StartFamily(MISSION_RUNAK);
    VirtualPad pad = Attach("Logitech Dual Action", 4, 12, 1);
    OpenDetection();
    ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
    PressButton(pad, 2);
    ASSERT_EQ(ActiveTitle(), kDialogTitle);
    TS_DrawDesktop();
    TsExpectGoldenScreen(GoldenPath("gamepad-runak.txt"));
    TsCloseAllWindows();
    Detach(pad);

    // A pad with a d-pad and no sticks, set up from its mapping (Microsoft SideWinder's in
    // SDL's database): the hat moves and turns, the shoulders strafe.
    StartFamily(MISSION_VORN);
    pad = Attach("Quillaven Hat Pad", 0, 10, 1,
                 "a:b0,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,"
                 "leftshoulder:b6,rightshoulder:b7,start:b8,x:b3,y:b4");
    OpenDetection();
    PressButton(pad, 0);
    ASSERT_EQ(ActiveTitle(), kDialogTitle);
    TS_DrawDesktop();
    TsExpectGoldenScreen(GoldenPath("gamepad-hat-pad-vorn.txt"));
}

TEST_F(GamepadTest, KnownControllersMatchByNameOrPrefixAndExactCounts) {
    struct Case {
        const char *name;
        int axes, buttons, hats;
        int row; // -1: no row
    };
    // The pairs show what the lookup compares. Spaces at the end of a name count: "AIRFLO" with
    // its padding is row 1 and without it is unknown. Some rows match by the start of the name, so
    // what follows "Wiimote" does not matter. The counts must be exact: the same name is row 14
    // with 4 axes, row 15 with 6 and unknown with 5.
    const Case cases[] = {
        {"PLAYSTATION(R)3 Controller", 4, 19, 0, 0},
        {"PLAYSTATION(R)3 Controller", 4, 18, 0, -1},
        {"AIRFLO             ", 4, 13, 1, 1},
        {"AIRFLO", 4, 13, 1, -1},
        {"Wiimote (00:19:1d)", 6, 26, 0, 2},
        {"Controller (XBOX One For Windows)", 5, 10, 1, 4},
        {"USB,2-axis 8-button gamepad  ", 2, 8, 0, 9},
        {"USB,2-axis 8-button gamepad", 2, 8, 0, -1},
        {"8Bitdo SFC30 GamePad Joystick", 4, 16, 1, 14},
        {"8Bitdo SFC30 GamePad Joystick", 6, 16, 1, 15},
        {"8Bitdo SFC30 GamePad", 4, 16, 1, 14},
        {"8Bitdo SFC30 GamePad Joystick", 5, 16, 1, -1},
        {"SFC30 Joystick", 4, 12, 1, 17},
        {"SFC30", 4, 12, 1, -1},
    };
    // All pads stay attached until TearDown, so the indices gathered here remain valid during the
    // lookups below.
    std::vector<int> indices;
    for (const Case &c : cases) {
        indices.push_back(Attach(c.name, c.axes, c.buttons, c.hats).index);
    }
    OpenDetection();
    ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string("'") + c.name + "' " + std::to_string(c.axes) + "/" +
                     std::to_string(c.buttons) + "/" + std::to_string(c.hats));
        testing::internal::CaptureStdout();
        const KnownController *found = FindKnownController(indices[i]);
        // The text was written through stdio, so its buffer is emptied before the captured output
        // is read.
        fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.row < 0) {
            // The message after << is evaluated only when the comparison fails, and then `found`
            // is not null, so reading its name is no null access.
            EXPECT_EQ(found, nullptr) << found->name;
            EXPECT_EQ(out, "Unknown joystick '" + std::string(c.name) + "' with " +
                               std::to_string(c.axes) + " axes, " + std::to_string(c.buttons) +
                               " buttons, " + std::to_string(c.hats) +
                               " hats\nPlease consider sending in details about your gamepad!\n");
        } else {
            EXPECT_EQ(found, &known_controllers[c.row]);
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(GamepadTest, KnownControllerTakesVirtualButtonsInListOrder) {
    // Stale values that the setup has to deal with: the inversion and the strafe axis must be
    // overwritten, while the last entry of the physical map must be left alone.
    joystick_x_invert = 1;
    joystick_strafe_axis = 3;
    joystick_physical_buttons[10] = 7;
    VirtualPad pad = Attach("PLAYSTATION(R)3 Controller", 4, 19, 0);
    OpenDetection();
    ASSERT_TRUE(OnScreen(kCenterPrompt)) << ScreenText();
    PressButton(pad, 5);

    EXPECT_EQ(ActiveTitle(), kDialogTitle);
    EXPECT_EQ(use_joystick, 1);
    EXPECT_EQ(joystick_index, pad.index);
    EXPECT_EQ(joystick_guid, GuidOf(pad.index));
    // Two buttons acting as an axis are packed as 0x10000, the second button times 256, and the
    // first button: 0x10000 + 5 * 256 + 7 is 0x10507, and the vertical axis 0x10604 is buttons 4
    // and 6.
    EXPECT_EQ(joystick_x_axis, 0x10507);
    EXPECT_EQ(joystick_y_axis, 0x10604);
    EXPECT_EQ(joystick_strafe_axis, -1);
    EXPECT_EQ(joystick_x_invert, 0);
    // Vorn has no jump: its virtual button 3 stays free.
    EXPECT_EQ(std::vector<int>({joyb_fire, joyb_speed, joyb_use, joyb_jump, joyb_strafeleft,
                                joyb_straferight, joyb_prevweapon, joyb_nextweapon,
                                joyb_menu_activate, joyb_strafe, joyb_toggle_automap}),
              std::vector<int>({0, 1, 2, -1, 4, 5, 6, 7, 8, -1, -1}));
    // Entry 9 is reset, entry 10 is not.
    EXPECT_EQ(PhysicalMap(), std::vector<int>({15, 14, 13, 12, 8, 9, 10, 11, 3, 9, 7}));

    EXPECT_EQ(ControlText("Controller", 40), "PLAYSTATION(R)3 Controller");
    // Button rows go through the map and count from one: fire is virtual button 0, entry 0 holds
    // 15, and the row shows #16. Axis rows show the raw numbers counted from zero, so buttons 7
    // and 5 appear as #7 and #5.
    EXPECT_EQ(ControlText("Fire/Attack", 10), "BUTTON #16");
    EXPECT_EQ(ControlText("Activate menu", 10), "BUTTON #4");
    EXPECT_EQ(ControlText("Turn left/right", 20), "BUTTONS #7+#5");
}

TEST_F(GamepadTest, AlwaysRunSurvivesAKnownControllerAndABinding) {
    // With this value the dialog has no Speed row. It lies beyond the eleven virtual buttons and
    // must come through both a known controller's setup and the renumbering after a binding.
    joyb_speed = 29;
    VirtualPad pad = Attach("PLAYSTATION(R)3 Controller", 4, 19, 0);
    OpenDetection();
    PressButton(pad, 0);
    ASSERT_EQ(ActiveTitle(), kDialogTitle);
    EXPECT_FALSE(OnScreen("Speed")) << ScreenText();
    EXPECT_EQ(joyb_speed, 29);
    // The skipped speed entry takes no virtual button.
    EXPECT_EQ(joyb_fire, 0);
    // One less than in the previous test, as is each later button: with speed left out, use moves
    // from 2 to 1 and the menu button from 8 to 7.
    EXPECT_EQ(joyb_use, 1);
    EXPECT_EQ(joyb_menu_activate, 7);
    // Physical button 14, which the table gives to speed, is missing. The eight buttons that
    // remain fill entries 0 to 7, and entries 8 to 10 hold their own index.
    EXPECT_EQ(PhysicalMap(), std::vector<int>({15, 13, 12, 8, 9, 10, 11, 3, 8, 9, 10}));

    ClickRowControl("Use");
    ASSERT_TRUE(OnScreen("Press the new button on the controller...")) << ScreenText();
    PressButton(pad, 18);
    EXPECT_EQ(joyb_speed, 29);
    EXPECT_EQ(ControlText("Use", 10), "BUTTON #19");
}

TEST_F(GamepadTest, DetectionAbortedOrWithoutDevicesLeavesNoController) {
    // A pad chosen before, then Escape in the detection window.
    VirtualPad pad = ConfiguredPad();
    OpenDialog();
    EXPECT_EQ(ControlText("Controller", 40), "Quillaven Test Pad");
    PressKey(SDL_SCANCODE_RETURN);
    ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
    PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(ActiveTitle(), kDialogTitle);
    EXPECT_EQ(use_joystick, 0);
    EXPECT_EQ(joystick_index, -1);
    EXPECT_EQ(ControlText("Controller", 40), "None set");
    // The detection no longer listens.
    PressButton(pad, 1);
    EXPECT_EQ(use_joystick, 0);
    TsCloseAllWindows();

    Detach(pad);
    if (SDL_NumJoysticks() > 0) {
        SKIP_OUTSIDE_CI() << "a real controller is connected to this machine";
    }
    use_joystick = 1;
    joystick_index = 0;
    OpenDetection();
    EXPECT_EQ(ActiveTitle(), "");
    EXPECT_TRUE(OnScreen("No gamepads or joysticks could be found.")) << ScreenText();
    EXPECT_TRUE(OnScreen("Try configuring your controller from within")) << ScreenText();
    EXPECT_TRUE(OnScreen("some drivers or otherwise configure it.")) << ScreenText();
    EXPECT_EQ(use_joystick, 0);
    EXPECT_EQ(joystick_index, -1);
    PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(ControlText("Controller", 40), "None set");
}

// Follows the path of a pad that is neither known nor mapped: the press that chooses it also names
// the calibration button, then come forward and turn. Strafing is not asked for and stays unset.
TEST_F(GamepadTest, UnknownPadIsCalibratedForwardThenTurn) {
    VirtualPad pad = Attach("Quillaven Test Pad", 4, 16, 1);
    OpenDetection();
    testing::internal::CaptureStdout();
    PressButton(pad, 3);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown joystick 'Quillaven Test Pad' with 4 axes, 16 buttons, 1 hats\n"
              "Please consider sending in details about your gamepad!\n");
    EXPECT_EQ(use_joystick, 1);
    EXPECT_EQ(joystick_index, pad.index);

    // Forward/backward by the stick, confirmed with the button that chose the pad.
    ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
    ASSERT_TRUE(OnScreen(kUpPrompt)) << ScreenText();
    // The stick is held while the calibration button is pressed, because the pad's state is read
    // at that press. Up is the negative direction, so the axis needs no inversion.
    SetAxis(pad, 1, -20000);
    PressButton(pad, 4); // not the calibration button
    ASSERT_TRUE(OnScreen(kUpPrompt)) << ScreenText();
    PressButton(pad, 3);
    EXPECT_EQ(joystick_y_axis, 1);
    EXPECT_EQ(joystick_y_invert, 0);
    // Centred again before the turn step, which would otherwise find this axis still pushed and
    // take it.
    SetAxis(pad, 1, 0);

    // Then the turn axis by a pair of buttons.
    ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
    ASSERT_TRUE(OnScreen(kLeftPrompt)) << ScreenText();
    // A button used as a direction must be held down while the calibration button is pressed. An
    // axis is settled in one step, but a button stands for one direction, so a second step follows
    // for the opposite one.
    SetButton(pad, 12, true);
    PressButton(pad, 3);
    // After the first half the second button's byte is still zero. The second half adds 13 * 256
    // to it.
    EXPECT_EQ(joystick_x_axis, 0x10000 + 12);
    EXPECT_EQ(joystick_x_invert, 0);
    ASSERT_TRUE(OnScreen(kRightPrompt)) << ScreenText();
    SetButton(pad, 12, false);
    PressButton(pad, 3); // nothing held: the step waits
    ASSERT_TRUE(OnScreen(kRightPrompt)) << ScreenText();
    SetButton(pad, 13, true);
    PressButton(pad, 3);
    SetButton(pad, 13, false);
    EXPECT_EQ(joystick_x_axis, 0x10000 + 13 * 256 + 12);

    EXPECT_EQ(ActiveTitle(), kDialogTitle);
    EXPECT_EQ(ControlText("Controller", 40), "Quillaven Test Pad");
    EXPECT_EQ(ControlText("Forward/backward", 20), "AXIS #1");
    EXPECT_EQ(ControlText("Turn left/right", 20), "BUTTONS #12+#13");
    EXPECT_EQ(ControlText("Strafe left/right", 20), "(none)");
}

TEST_F(GamepadTest, CalibrationStepByAxisButtonOrHat) {
    struct Case {
        // The kinds of input and the values they leave. A stick is stored as its axis number. A
        // hat is 0x20000 plus 0x100 for its horizontal or 0x200 for its vertical direction, with
        // the hat's number, here 0, in the low byte. The inversion is 0 when the player pushed up
        // or left and 1 for down or right.
        const char *what;
        const char *control;
        int axis_number;
        int axis_value;
        Uint8 hat;
        int expected_axis;
        int expected_invert;
        const char *shown;
    };
    const Case cases[] = {
        {"stick up", "Forward/backward", 1, -20000, SDL_HAT_CENTERED, 1, 0, "AXIS #1"},
        {"stick down", "Forward/backward", 1, 20000, SDL_HAT_CENTERED, 1, 1, "AXIS #1"},
        {"stick to the left", "Strafe left/right", 3, -32768, SDL_HAT_CENTERED, 3, 0, "AXIS #3"},
        {"hat up", "Forward/backward", -1, 0, SDL_HAT_UP, 0x20200, 0, "HAT #0 (vertical)"},
        {"hat down", "Forward/backward", -1, 0, SDL_HAT_DOWN, 0x20200, 1, "HAT #0 (vertical)"},
        {"hat left on the forward axis", "Forward/backward", -1, 0, SDL_HAT_LEFT, 0x20100, 0,
         "HAT #0 (horizontal)"},
        {"hat right", "Turn left/right", -1, 0, SDL_HAT_RIGHT, 0x20100, 1, "HAT #0 (horizontal)"},
    };
    VirtualPad pad = ConfiguredPad();
    OpenDialog();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        joystick_x_axis = joystick_y_axis = joystick_strafe_axis = -1;
        // Neither 0 nor 1, so that an inversion of 0 expected below proves that the calibration
        // wrote it.
        joystick_x_invert = joystick_y_invert = joystick_strafe_invert = -1;
        ClickRowControl(c.control);
        ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
        ASSERT_TRUE(OnScreen(kCenterPrompt)) << ScreenText();
        // A calibration started from a row has no button yet, unlike the one after a detection, so
        // its first press chooses the button and the second confirms the direction.
        PressButton(pad, 7); // any button, now the calibration button
        ASSERT_TRUE(
            OnScreen(std::string(c.control) == "Forward/backward" ? kUpPrompt : kLeftPrompt))
            << ScreenText();
        if (c.axis_number >= 0) {
            SetAxis(pad, c.axis_number, c.axis_value);
        }
        SetHat(pad, 0, c.hat);
        PressButton(pad, 7);
        // The inputs go back to the centre before the next case. An axis still pushed when a
        // calibration starts is taken for one that rests off centre and is ignored from then on.
        SetHat(pad, 0, SDL_HAT_CENTERED);
        if (c.axis_number >= 0) {
            SetAxis(pad, c.axis_number, 0);
        }
        EXPECT_EQ(ActiveTitle(), kDialogTitle);
        EXPECT_EQ(ControlText(c.control, 20), c.shown);
        // Picks the variable that belongs to the row, and the inversion is then picked by
        // comparing the pointer, so both come from the same axis.
        int *axis = std::string(c.control) == "Forward/backward"  ? &joystick_y_axis
                    : std::string(c.control) == "Turn left/right" ? &joystick_x_axis
                                                                  : &joystick_strafe_axis;
        int *invert = axis == &joystick_y_axis   ? &joystick_y_invert
                      : axis == &joystick_x_axis ? &joystick_x_invert
                                                 : &joystick_strafe_invert;
        EXPECT_EQ(*axis, c.expected_axis);
        EXPECT_EQ(*invert, c.expected_invert);
    }

    // Neither far enough nor straight: the calibration keeps waiting.
    ClickRowControl("Forward/backward");
    PressButton(pad, 7);
    // An axis at 8192 is refused here, while 9000 is enough in the off-centre test below. A
    // diagonal hat presses two directions at once and so decides on neither.
    SetAxis(pad, 0, 8192);
    SetHat(pad, 0, SDL_HAT_LEFTUP);
    PressButton(pad, 7);
    EXPECT_EQ(ActiveTitle(), kCalibrationTitle);
    EXPECT_TRUE(OnScreen(kUpPrompt)) << ScreenText();
    SetAxis(pad, 0, 0);
    SetHat(pad, 0, SDL_HAT_CENTERED);
}

TEST_F(GamepadTest, OffCentreAxisIsReportedAndNeverChosen) {
    VirtualPad pad = Attach("Quillaven Test Pad", 4, 16, 1);
    // 7000 is too little to choose the axis, yet enough to mark it as one that does not rest at
    // its centre.
    SetAxis(pad, 2, 7000);
    OpenDetection();
    // The calibration that follows an unknown pad starts with the button that chose it.
    testing::internal::CaptureStdout();
    PressButton(pad, 0);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searched for and not compared whole, because the same press also prints the message about
    // the unknown joystick.
    EXPECT_NE(out.find("Ignoring uncentered joystick axis #2: 7000\n"), std::string::npos) << out;
    ASSERT_TRUE(OnScreen(kUpPrompt)) << ScreenText();

    // Pushed to its end, the marked axis would be an obvious choice. The step has to pass it over
    // and take axis 1, which is pushed far less.
    SetAxis(pad, 2, 32767);
    SetAxis(pad, 1, -9000);
    PressButton(pad, 0);
    EXPECT_EQ(joystick_y_axis, 1);
    EXPECT_EQ(joystick_y_invert, 0);
    SetAxis(pad, 1, 0);
    SetAxis(pad, 2, 0);

    // A calibration started by hand marks the axes at its first press.
    PressKey(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ActiveTitle(), kDialogTitle);
    SetAxis(pad, 0, -7000);
    ClickRowControl("Strafe left/right");
    testing::internal::CaptureStdout();
    PressButton(pad, 5);
    fflush(stdout);
    // This time the text is compared whole: a calibration from a row does not look the pad up in
    // the table, so nothing else is printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Ignoring uncentered joystick axis #0: -7000\n");
    // The marked axis at its limit is still ignored, and with nothing else pushed the calibration
    // stays open.
    SetAxis(pad, 0, -32768);
    PressButton(pad, 5);
    EXPECT_EQ(ActiveTitle(), kCalibrationTitle);
    SetAxis(pad, 0, 0);
}

// Stops between the two halves of a pair of buttons. The variable was written after the first half
// and Escape does not restore the old value.
TEST_F(GamepadTest, AbortKeepsTheCompletedSteps) {
    VirtualPad pad = Attach("Quillaven Test Pad", 4, 16, 1);
    OpenDetection();
    PressButton(pad, 2);
    ASSERT_TRUE(OnScreen(kUpPrompt)) << ScreenText();
    SetButton(pad, 12, true);
    PressButton(pad, 2);
    SetButton(pad, 12, false);
    ASSERT_TRUE(OnScreen(kDownPrompt)) << ScreenText();
    PressKey(SDL_SCANCODE_ESCAPE);

    // No turn calibration follows an abort.
    EXPECT_EQ(ActiveTitle(), kDialogTitle);
    EXPECT_EQ(joystick_y_axis, 0x10000 + 12);
    // The second button's byte was not filled in yet, so it is shown as button 0.
    EXPECT_EQ(ControlText("Forward/backward", 20), "BUTTONS #12+#0");
    EXPECT_EQ(joystick_x_axis, 0);
    // The calibration has stopped listening: the button that drove it now leaves the axis as it
    // is.
    PressButton(pad, 2);
    EXPECT_EQ(joystick_y_axis, 0x10000 + 12);
}

TEST_F(GamepadTest, BindingRenumbersAndClearsDuplicatesUnlessShiftIsHeld) {
    struct Case {
        bool shift;
        // Before the binding, fire, strafe, speed and use hold 0, 1, 2 and 3. Use is then given
        // physical button 0, which is fire's. A binding numbers the actions by their place in the
        // list: use becomes 1, strafe 2 and speed 3, with entries 1 to 3 holding their physical
        // buttons 0, 1 and 2. Without Shift fire is cleared to -1, with Shift both actions share
        // button 0.
        std::vector<int> fire_use_strafe_speed;
        std::vector<int> map_start;
        const char *fire_shown;
    };
    const Case cases[] = {
        {false, {-1, 1, 2, 3}, {0, 0, 1, 2, 4}, "(none)"},
        {true, {0, 1, 2, 3}, {0, 0, 1, 2, 4}, "BUTTON #1"},
    };
    VirtualPad pad = ConfiguredPad();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shift ? "with Shift" : "without Shift");
        StartFamily(MISSION_VORN);
        // StartFamily has reset the gamepad variables. The index alone is set again, since the
        // rows ask for a controller first while it is -1.
        joystick_index = pad.index;
        OpenDialog();
        EXPECT_EQ(ControlText("Use", 10), "BUTTON #4");
        // Shift is held for the click that opens the prompt and let go before the pad's button is
        // pressed, so the choice is made when the prompt opens.
        TsSetShiftHeld(c.shift);
        ClickRowControl("Use");
        TsSetShiftHeld(false);
        ASSERT_TRUE(OnScreen("Press the new button on the controller...")) << ScreenText();
        PressButton(pad, 0);
        ASSERT_EQ(ActiveTitle(), kDialogTitle);

        EXPECT_EQ(std::vector<int>({joyb_fire, joyb_use, joyb_strafe, joyb_speed}),
                  c.fire_use_strafe_speed);
        const std::vector<int> map = PhysicalMap();
        EXPECT_EQ(std::vector<int>(map.begin(), map.begin() + 5), c.map_start);
        EXPECT_EQ(ControlText("Fire/Attack", 10), c.fire_shown);
        EXPECT_EQ(ControlText("Use", 10), "BUTTON #1");
        EXPECT_EQ(ControlText("Strafe", 10), "BUTTON #2");
        EXPECT_EQ(ControlText("Speed", 10), "BUTTON #3");
        TsCloseAllWindows();
    }
}

TEST_F(GamepadTest, OldPhysicalNumberIsShownAndRenumberedAtTheNextBinding) {
    VirtualPad pad = ConfiguredPad();
    // Beyond the eleven entries of the map, so the number is taken as the physical button itself
    // and shown as #16. The binding below moves it into the map: use becomes virtual button 1 and
    // entry 1 holds 15.
    joyb_use = 15;
    OpenDialog();
    EXPECT_EQ(ControlText("Use", 10), "BUTTON #16");

    ClickRowControl("Next weapon");
    PressButton(pad, 9);
    EXPECT_EQ(joyb_use, 1);
    EXPECT_EQ(joystick_physical_buttons[1], 15);
    // The actions between speed and next weapon are unbound but still count, so next weapon takes
    // number 7 and not the next free one.
    EXPECT_EQ(joyb_nextweapon, 7);
    EXPECT_EQ(joystick_physical_buttons[7], 9);
    EXPECT_EQ(ControlText("Use", 10), "BUTTON #16");
    EXPECT_EQ(ControlText("Next weapon", 10), "BUTTON #10");

    // Escape in the prompt changes nothing, not even the numbering.
    joyb_use = 15;
    ClickRowControl("Fire/Attack");
    PressKey(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(joyb_use, 15);
    EXPECT_EQ(joyb_fire, 0);
}

TEST_F(GamepadTest, LargestButtonNumberAFileCanHoldIsShownWhole) {
    int var = INT_MAX;
    Loose input(NewGamepadButtonInput(&var));
    TsFillScreen('#', 0x07);
    DrawAt(input.widget, 3, 2);
    EXPECT_EQ(TsScreenRow(2, 3, 19), "BUTTON #2147483648#");
}

TEST_F(GamepadTest, BackspaceClearsOnlyTheSelectedBinding) {
    ConfiguredPad();
    OpenDialog();
    // The click selects the row and opens its prompt, and Escape closes the prompt with the row
    // still selected. That is how the tests reach a row without changing it.
    ClickRowControl("Strafe");
    PressKey(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(ActiveTitle(), kDialogTitle);
    PressKey(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(ControlText("Strafe", 10), "(none)");
    // Clearing leaves the numbers of the other actions alone; it is a binding that renumbers them.
    EXPECT_EQ(std::vector<int>({joyb_fire, joyb_use, joyb_strafe, joyb_speed}),
              std::vector<int>({0, 3, -1, 2}));

    joystick_y_invert = 1;
    ClickRowControl("Forward/backward");
    PressKey(SDL_SCANCODE_ESCAPE);
    PressKey(SDL_SCANCODE_DELETE);
    EXPECT_EQ(ControlText("Forward/backward", 20), "(none)");
    EXPECT_EQ(joystick_y_axis, -1);
    // Clearing an axis sets it to -1 and leaves its inversion as it was.
    EXPECT_EQ(joystick_y_invert, 1);
    EXPECT_EQ(joystick_x_axis, 0);
}

// A pad is attached but none is chosen, so the message depends on the index and not on whether any
// device exists. Both kinds of row are tried, an axis and a button.
TEST_F(GamepadTest, ControlsAskForAControllerFirst) {
    Attach("Quillaven Test Pad", 4, 16, 1);
    joystick_index = -1;
    OpenDialog();
    for (const char *row : {"Forward/backward", "Use"}) {
        SCOPED_TRACE(row);
        ClickRowControl(row);
        EXPECT_EQ(ActiveTitle(), "");
        EXPECT_TRUE(OnScreen(kConfigureFirst)) << ScreenText();
        PressKey(SDL_SCANCODE_ESCAPE);
        EXPECT_EQ(ActiveTitle(), kDialogTitle);
    }
}

// Opening the dialog looks for the stored GUID among the devices and corrects the index to match.
// The two names differ so that the pads get different GUIDs.
TEST_F(GamepadTest, OpeningFindsTheChosenPadByItsGuid) {
    VirtualPad first = Attach("Quillaven Pad One", 2, 4, 0);
    VirtualPad second = Attach("Quillaven Pad Two", 2, 4, 0);
    struct Case {
        const char *what;
        int use;
        std::string guid;
        int index;
        int expected_index;
        const char *shown;
    };
    // When no device has the GUID, or there is no GUID, the stored index stays. When the GUID is
    // found the index is corrected even with the joystick switched off, and the row still says
    // "None set".
    const Case cases[] = {
        {"moved to another index", 1, GuidOf(second.index), first.index, second.index,
         "Quillaven Pad Two"},
        {"still in its place", 1, GuidOf(first.index), first.index, first.index,
         "Quillaven Pad One"},
        {"index beyond the devices", 1, GuidOf(first.index), 40, first.index, "Quillaven Pad One"},
        {"disconnected", 1, "03000000de2800000112000001000000", second.index, second.index,
         "Not found (device disconnected?)"},
        {"not in use", 0, GuidOf(second.index), first.index, second.index, "None set"},
        {"no GUID", 1, "", first.index, first.index, "None set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        use_joystick = c.use;
        free(joystick_guid);
        // Each case gets its own copy, because the variable's string is released with free and
        // cannot be the buffer of the case's std::string.
        joystick_guid = strdup(c.guid.c_str());
        joystick_index = c.index;
        OpenDialog();
        EXPECT_EQ(joystick_index, c.expected_index);
        EXPECT_EQ(ControlText("Controller", 40), c.shown);
        TsCloseAllWindows();
    }
}

TEST_F(GamepadTest, VariableOutsideTheButtonListIsAFatalError) {
    VirtualPad pad = ConfiguredPad();
    // The fatal error ends the process, so the steps run in a child and the parent checks the exit
    // status and the error text.
    ChildResult result = RunInChild([&] {
        ArgList args;
        args.Set({"quillaven-setup", "-nogui"});
        static int stray = 0;
        TS_Window *window = TS_NewWindow("Stray");
        // The control is given a variable that is not one of the dialog's button variables.
        // Building and drawing it is no error: the lookup that fails comes with the binding, after
        // Return has opened the prompt and the pad's button is pressed.
        TS_AddWidgets(window, NewGamepadButtonInput(&stray), nullptr);
        TS_DrawDesktop();
        PressKey(SDL_SCANCODE_RETURN);
        PressButton(pad, 1);
    });
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_NE(result.err.find("Couldn't find virtual button"), std::string::npos) << result.err;
}

// A pad's usual mapping, with raw numbers unlike SDL's element order so that a mix-up shows.
constexpr const char *kPadMapping =
    "a:b1,b:b2,x:b0,y:b3,back:b8,guide:b10,start:b9,leftstick:b11,rightstick:b12,"
    "leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,";

TEST_F(GamepadTest, MappedPadIsSetUpFromItsMappingAndStaysEditable) {
    // Its stick's vertical axis reversed, fire's shoulder a trigger axis, Back on the hat.
    VirtualPad pad =
        Attach("Mapped Quillaven Pad", 6, 13, 1,
               "a:b1,b:b2,x:b0,y:b3,back:h0.4,start:b9,leftshoulder:b4,rightshoulder:a5,"
               "leftx:a0,lefty:a1~,rightx:a3,righty:a4,");
    joystick_physical_buttons[10] = 7;
    OpenDetection();
    testing::internal::CaptureStdout();
    PressButton(pad, 6);
    fflush(stdout);
    // The table does not know it, and says so as before.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown joystick 'Mapped Quillaven Pad' with 6 axes, 13 buttons, 1 hats\n"
              "Please consider sending in details about your gamepad!\n");

    ASSERT_EQ(ActiveTitle(), kDialogTitle) << ScreenText();
    EXPECT_TRUE(OnScreen("Set up from the pad's SDL mapping.")) << ScreenText();
    EXPECT_EQ(use_joystick, 1);
    EXPECT_EQ(joystick_index, pad.index);
    EXPECT_EQ(joystick_guid, GuidOf(pad.index));
    EXPECT_EQ(std::vector<int>({joystick_x_axis, joystick_x_invert, joystick_y_axis,
                                joystick_y_invert, joystick_strafe_axis, joystick_strafe_invert}),
              std::vector<int>({3, 0, 1, 1, 0, 0}));
    // Vorn has no jump, so fire, whose shoulder is a trigger axis here, takes the east face
    // button; the automap, on the hat, is left unbound and takes no virtual button.
    EXPECT_EQ(std::vector<int>({joyb_fire, joyb_use, joyb_speed, joyb_jump, joyb_prevweapon,
                                joyb_nextweapon, joyb_menu_activate, joyb_toggle_automap,
                                joyb_strafe, joyb_strafeleft, joyb_straferight}),
              std::vector<int>({0, 1, 2, -1, 3, 4, 5, -1, -1, -1, -1}));
    EXPECT_EQ(PhysicalMap(), std::vector<int>({2, 1, 4, 0, 3, 9, 6, 7, 8, 9, 7}));
    EXPECT_EQ(ControlText("Forward/backward", 20), "AXIS #1");
    EXPECT_EQ(ControlText("Turn left/right", 20), "AXIS #3");
    EXPECT_EQ(ControlText("Strafe left/right", 20), "AXIS #0");
    EXPECT_EQ(ControlText("Fire/Attack", 10), "BUTTON #3");
    EXPECT_EQ(ControlText("Use", 10), "BUTTON #2");
    EXPECT_EQ(ControlText("Activate menu", 10), "BUTTON #10");
    EXPECT_EQ(ControlText("Toggle Automap", 10), "(none)");

    // The rows stay the player's: a button bound and an axis calibrated by hand.
    ClickRowControl("Fire/Attack");
    ASSERT_TRUE(OnScreen("Press the new button on the controller...")) << ScreenText();
    PressButton(pad, 7);
    EXPECT_EQ(ControlText("Fire/Attack", 10), "BUTTON #8");
    ClickRowControl("Turn left/right");
    PressButton(pad, 12);
    SetAxis(pad, 2, -20000);
    PressButton(pad, 12);
    SetAxis(pad, 2, 0);
    EXPECT_EQ(ActiveTitle(), kDialogTitle);
    EXPECT_EQ(ControlText("Turn left/right", 20), "AXIS #2");
    EXPECT_EQ(joystick_x_invert, 0);
    EXPECT_TRUE(OnScreen("Set up from the pad's SDL mapping.")) << ScreenText();
}

// Calibrates forward/backward and then turning with the sticks, confirmed with `button`.
void CalibrateBothAxes(const VirtualPad &pad, int button) {
    SetAxis(pad, 1, -20000);
    PressButton(pad, button);
    SetAxis(pad, 1, 0);
    SetAxis(pad, 2, -20000);
    PressButton(pad, button);
    SetAxis(pad, 2, 0);
}

TEST_F(GamepadTest, DetectionSaysHowThePadWasSetUpOnceItIs) {
    struct Case {
        const char *what;
        const char *name;
        int axes, buttons, hats;
        const char *mapping;
        const char *said;
    };
    const Case cases[] = {
        // The table comes first, even for a pad SDL has a mapping for.
        {"a table row", "Logitech Dual Action", 4, 12, 1, kPadMapping,
         "Set up from the table of known pads."},
        {"a mapped pad", "Mapped Quillaven Pad", 6, 13, 1, kPadMapping,
         "Set up from the pad's SDL mapping."},
        {"neither", "Plain Quillaven Pad", 4, 12, 1, nullptr, "Set up by calibration."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartFamily(MISSION_VORN);
        VirtualPad pad = Attach(c.name, c.axes, c.buttons, c.hats, c.mapping);
        OpenDialog();
        // Nothing is said before a detection.
        EXPECT_FALSE(OnScreen("Set up ")) << ScreenText();
        PressKey(SDL_SCANCODE_RETURN);
        PressButton(pad, 0);
        if (c.mapping == nullptr) {
            // Not while the two calibrations are still to come.
            ASSERT_EQ(ActiveTitle(), kCalibrationTitle);
            EXPECT_FALSE(OnScreen("Set up ")) << ScreenText();
            CalibrateBothAxes(pad, 0);
        }
        EXPECT_EQ(ActiveTitle(), kDialogTitle);
        EXPECT_TRUE(OnScreen(c.said)) << ScreenText();
        TsCloseAllWindows();
        Detach(pad);
        // Opened again, the dialog says nothing of an earlier detection.
        OpenDialog();
        EXPECT_FALSE(OnScreen("Set up ")) << ScreenText();
        TsCloseAllWindows();
    }
}

TEST_F(GamepadTest, AbortedSetUpSaysNothing) {
    const VirtualPad mapped = Attach("Mapped Quillaven Pad", 6, 13, 1, kPadMapping);
    const VirtualPad plain = Attach("Plain Quillaven Pad", 4, 12, 1);
    const char *mapped_said = "Set up from the pad's SDL mapping.";
    OpenDialog();
    struct Case {
        const char *what;
        int steps_before_escape; // -1: Escape in the detection window itself
    };
    const Case cases[] = {
        {"the detection", -1},
        {"the forward calibration", 0},
        {"the turn calibration", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PressKey(SDL_SCANCODE_RETURN);
        PressButton(mapped, 0);
        ASSERT_TRUE(OnScreen(mapped_said)) << ScreenText();
        // A new detection voids what the last one said.
        PressKey(SDL_SCANCODE_RETURN);
        EXPECT_FALSE(OnScreen("Set up ")) << ScreenText();
        if (c.steps_before_escape >= 0) {
            PressButton(plain, 3);
            if (c.steps_before_escape > 0) {
                SetAxis(plain, 1, 20000);
                PressButton(plain, 3);
                SetAxis(plain, 1, 0);
                ASSERT_TRUE(OnScreen(kLeftPrompt)) << ScreenText();
            }
        }
        PressKey(SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(ActiveTitle(), kDialogTitle);
        EXPECT_FALSE(OnScreen("Set up ")) << ScreenText();
    }
    // Calibrated to the end, it says so.
    PressKey(SDL_SCANCODE_RETURN);
    PressButton(plain, 3);
    CalibrateBothAxes(plain, 3);
    EXPECT_TRUE(OnScreen("Set up by calibration.")) << ScreenText();
}

TEST_F(GamepadTest, MappingsFileBesideTheSetupOrNamedIsLoaded) {
    struct Case {
        const char *what;
        bool named;  // SDL_GAMECONTROLLERCONFIG_FILE names the file of mappings
        bool beside; // a gamecontrollerdb.txt with the pad's mapping beside the setup
        const char *said;
    };
    const Case cases[] = {
        {"named", true, false, "Set up from the pad's SDL mapping."},
        {"beside the setup", false, true, "Set up from the pad's SDL mapping."},
        {"none at all", false, false, "Set up by calibration."},
    };
    TempDir files;
    const std::string beside = SetupProgramDirectory() + "gamecontrollerdb.txt";
    ASSERT_FALSE(FileExists(beside)) << beside;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        // A pad of its own for each case (the name's start makes the GUID): SDL keeps what a
        // case loaded while the test holds its joystick subsystem.
        const std::string name = "Filed " + std::to_string(i) + " pad";
        VirtualPad pad = Attach(name.c_str(), 6, 13, 1);
        ASSERT_FALSE(SDL_IsGameController(pad.index));
        // A database line counts only on the platform it names.
        const std::string line = MappingLine(pad.index, name.c_str(), kPadMapping) +
                                 "platform:" + SDL_GetPlatform() + ",\n";
        const std::string named = files.Write("mappings" + std::to_string(i) + ".txt",
                                              "# the pads of this machine\n" + line);
        ScopedEnv variable("SDL_GAMECONTROLLERCONFIG_FILE", c.named ? named.c_str() : nullptr);
        if (c.beside) {
            std::ofstream(PathFromUtf8(beside), std::ios::binary) << line;
        }
        OpenDialog();
        testing::internal::CaptureStderr();
        PressKey(SDL_SCANCODE_RETURN);
        // A file that is not there is no fault.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        PL_RemoveFile(beside.c_str());
        PressButton(pad, 0);
        if (!c.named && !c.beside) {
            CalibrateBothAxes(pad, 0);
        }
        EXPECT_TRUE(OnScreen(c.said)) << ScreenText();
        TsCloseAllWindows();
    }

    // A name that is no readable file is reported, and the pad is calibrated.
    const VirtualPad pad = Attach("Filed 9 pad", 6, 13, 1);
    ScopedEnv variable("SDL_GAMECONTROLLERCONFIG_FILE", files.path().c_str());
    OpenDialog();
    testing::internal::CaptureStderr();
    PressKey(SDL_SCANCODE_RETURN);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("Cannot read controller mappings from " + files.path() + ": "))
        << err;
    PressButton(pad, 0);
    CalibrateBothAxes(pad, 0);
    EXPECT_TRUE(OnScreen("Set up by calibration.")) << ScreenText();
}

#ifndef _WIN32
// Files that must never hold the window up: the variable naming a pipe that nobody writes (SDL
// itself would wait on it as its joystick subsystem starts, before the dialog draws), and a file
// of more than 4 GiB (a sparse one here), whose size must not be cut to an int. Both are said
// on standard error and the pad is calibrated; the alarm ends a run that waits instead.
TEST_F(GamepadTest, MappingsFileThatIsAPipeOrTooLargeIsRefusedAtOnce) {
    TempDir files;
    const std::string pipe = files.File("mappings.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string large = files.File("large.txt");
    { std::ofstream(large) << "# more than 4 GiB\n"; }
    std::error_code error;
    std::filesystem::resize_file(large, (1ull << 32) + 10, error);
    ASSERT_FALSE(error) << error.message();
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {{pipe, "Not a regular file"}, {large, "File too large"}};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string name = "Refused " + std::to_string(index++) + " pad";
        const VirtualPad pad = Attach(name.c_str(), 6, 13, 1);
        ScopedEnv variable("SDL_GAMECONTROLLERCONFIG_FILE", c.path.c_str());
        alarm(60);
        OpenDialog();
        testing::internal::CaptureStderr();
        PressKey(SDL_SCANCODE_RETURN);
        const std::string err = testing::internal::GetCapturedStderr();
        alarm(0);
        EXPECT_EQ(err, "Cannot read controller mappings from " + c.path + ": " + c.reason + "\n");
        PressButton(pad, 0);
        CalibrateBothAxes(pad, 0);
        EXPECT_TRUE(OnScreen("Set up by calibration.")) << ScreenText();
        TsCloseAllWindows();
        Detach(pad);
    }
}
#endif

#ifndef _WIN32
// SDL reads the file that SDL_GAMECONTROLLERCONFIG_FILE names itself when its joystick subsystem
// first starts, and a pipe nobody writes held it (and the window) for ever: the setup's start of
// the subsystem must leave that file to the setup's own reader. Only a process in which SDL
// never ran shows it, so the test runs again in a new one, under a time limit.
TEST(JoystickStartTest, SdlDoesNotReadTheVariablesFileItself) {
    if (getenv("QV_FRESH_JOYSTICK_START") != nullptr) {
        const JoystickSession session;
        EXPECT_TRUE(session.started());
        return;
    }
    TempDir files;
    const std::string pipe = files.File("mappings.pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ScopedEnv fresh("QV_FRESH_JOYSTICK_START", "1");
    ScopedEnv variable("SDL_GAMECONTROLLERCONFIG_FILE", pipe.c_str());
    const ChildResult result = RunProgram(
        "timeout", {"30", TestProgramDirectory() + "setup_tests",
                    "--gtest_filter=JoystickStartTest.SdlDoesNotReadTheVariablesFileItself"});
    EXPECT_EQ(result.exit_status, 0) << "124: still waiting after 30 s\n" << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}
#endif

// The entries of a saved file that belong to the gamepad, in file order.
std::vector<std::string> GamepadLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("joy") || line.starts_with("use_joystick")) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string Entry(const std::string &name, const std::string &value) {
    // Values start at column 30, so use_joystick with its 12 letters is followed by 18 spaces. A
    // name of 30 letters or more still gets one space.
    return name + std::string(name.size() < 30 ? 30 - name.size() : 1, ' ') + value;
}

// The lines of a saved file that give `names` the blank-separated `values`, in that order.
std::vector<std::string> Entries(const std::vector<std::string> &names, const std::string &values) {
    std::vector<std::string> lines;
    std::istringstream words(values);
    for (const std::string &name : names) {
        std::string value;
        words >> value;
        lines.push_back(Entry(name, value));
    }
    EXPECT_TRUE((words >> std::ws).eof()) << "more values than names: " << values;
    return lines;
}

// The pad of a run in a child process, and what the steps do with it.
SDL_Joystick *saved_pad = nullptr;

// Moves `axis` (unless negative) to `value`, then presses `button` (unless negative).
void SetSavedPad(int axis, int value, int button) {
    if (axis >= 0) {
        // Unlike SetAxis this dispatches nothing, because the running setup takes the events from
        // the queue itself. The axis moves before the button, so that the press finds it already
        // pushed.
        SDL_JoystickSetVirtualAxis(saved_pad, axis, static_cast<Sint16>(value));
        SDL_JoystickUpdate();
    }
    if (button >= 0) {
        SDL_JoystickSetVirtualButton(saved_pad, button, SDL_PRESSED);
        // An update between press and release, so that SDL sees two changes and makes an event of
        // each.
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(saved_pad, button, SDL_RELEASED);
        SDL_JoystickUpdate();
    }
}

TEST(GamepadStartupTest, PadSetUpFromTheMainMenuIsSavedToBothFiles) {
    struct Case {
        const char *what;
        const char *family;
        const char *name;
        int axes, buttons, hats;
        const char *mapping;
        bool calibrated; // the steps then push the sticks for forward and turn
        // The values of the entries, in file order: in the main file use_joystick, joyb_fire,
        // joyb_strafe, joyb_use, joyb_speed and, for Runak, joyb_jump; in the extra file the
        // axes (x, y, strafe, each with its invert flag), the physical map, and joyb_strafeleft,
        // joyb_straferight, joyb_menu_activate, joyb_toggle_automap, joyb_prevweapon,
        // joyb_nextweapon.
        const char *main;
        const char *axes_values;
        const char *map;
        const char *extra_buttons;
    };
    // Lines of SDL's own database (named after their pads), without their platform, hint and
    // name-checksum fields, which would tie them to another system or device.
    const char *hat_pad = // Microsoft SideWinder
        "a:b0,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b6,"
        "rightshoulder:b7,start:b8,x:b3,y:b4";
    const char *half_axis_pad = // 8BitDo SNES30 Gamepad
        "a:b0,b:b1,back:b10,dpdown:+a1,dpleft:-a0,dpright:+a0,dpup:-a1,leftshoulder:b6,"
        "rightshoulder:b7,start:b11,x:b3,y:b4";
    const char *button_pad = // raphnet technologies 1-player WUSBMote v2.2
        "a:b1,b:b4,back:b2,dpdown:b13,dpleft:b14,dpright:b15,dpup:b12,leftshoulder:b6,"
        "rightshoulder:b7,start:b3,x:b0,y:b5";
    const char *one_stick_pad = // 8BitDo M30 Gamepad
        "a:b0,b:b1,back:b10,guide:b2,leftshoulder:b6,lefttrigger:a4,leftx:a0,lefty:a1,"
        "rightshoulder:b7,righttrigger:a5,start:b11,x:b3,y:b4";
    const char *shoulderless_pad = // Nintendo Wii Remote
        "a:b1,b:b0,back:b4,dpdown:b8,dpleft:b6,dpright:b7,dpup:b5,guide:b2,start:b3,x:b9,y:b10";
    const char *twin_stick_pad = // 8BitDo N30 Pro 2
        "a:b0,b:b1,back:b10,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b2,"
        "leftshoulder:b6,leftstick:b13,lefttrigger:a4,leftx:a0,lefty:a1,rightshoulder:b7,"
        "rightstick:b14,righttrigger:a5,rightx:a2,righty:a3,start:b11,x:b3,y:b4";
    // Hat 0's two directions, the halves of axes 0 and 1, and the buttons 14+15 and 12+13.
    const char *hat_axes = "131328 0 131584 0 -1 0";
    const char *stick_axes = "0 0 1 0 -1 0";
    const Case cases[] = {
        // A table row, even with a mapping of SDL's for it.
        {"table, Vorn", "vorn", "Logitech Dual Action", 4, 12, 1, kPadMapping, false, "1 0 -1 3 1",
         hat_axes, "0 1 3 2 6 7 4 5 11 9 10", "4 5 8 -1 6 7"},
        {"table, Runak", "runak", "Logitech Dual Action", 4, 12, 1, kPadMapping, false,
         "1 0 -1 3 1 2", hat_axes, "0 1 3 2 6 7 4 5 11 9 10", "4 5 8 -1 6 7"},
        // The shoulders strafe; fire takes the free east face button, or in Runak, whose jump
        // has that one, the next weapon's.
        {"hat d-pad, Vorn", "vorn", "Quillaven Hat Pad", 0, 10, 1, hat_pad, false, "1 0 -1 1 -1",
         hat_axes, "1 0 6 7 3 4 8 9 8 9 10", "2 3 6 7 4 5"},
        {"hat d-pad, Runak", "runak", "Quillaven Hat Pad", 0, 10, 1, hat_pad, false,
         "1 0 -1 1 -1 2", hat_axes, "4 0 1 6 7 3 8 9 8 9 10", "3 4 6 7 5 -1"},
        {"half-axis d-pad, Vorn", "vorn", "Quillaven Half-Axis Pad", 2, 12, 0, half_axis_pad, false,
         "1 0 -1 1 -1", stick_axes, "1 0 6 7 3 4 11 10 8 9 10", "2 3 6 7 4 5"},
        {"half-axis d-pad, Runak", "runak", "Quillaven Half-Axis Pad", 2, 12, 0, half_axis_pad,
         false, "1 0 -1 1 -1 2", stick_axes, "4 0 1 6 7 3 11 10 8 9 10", "3 4 6 7 5 -1"},
        {"button d-pad, Vorn", "vorn", "Quillaven Button Pad", 0, 16, 0, button_pad, false,
         "1 0 -1 1 -1", "69390 0 68876 0 -1 0", "4 1 6 7 0 5 3 2 8 9 10", "2 3 6 7 4 5"},
        {"button d-pad, Runak", "runak", "Quillaven Button Pad", 0, 16, 0, button_pad, false,
         "1 0 -1 1 -1 2", "69390 0 68876 0 -1 0", "5 1 4 6 7 0 3 2 8 9 10", "3 4 6 7 5 -1"},
        // The left stick moves and turns.
        {"one stick, Vorn", "vorn", "Quillaven One-Stick Pad", 6, 12, 0, one_stick_pad, false,
         "1 0 -1 1 -1", stick_axes, "1 0 6 7 3 4 11 10 8 9 10", "2 3 6 7 4 5"},
        {"one stick, Runak", "runak", "Quillaven One-Stick Pad", 6, 12, 0, one_stick_pad, false,
         "1 0 -1 1 -1 2", stick_axes, "4 0 1 6 7 3 11 10 8 9 10", "3 4 6 7 5 -1"},
        // Nothing strafes and there is no speed button.
        {"no shoulders, Vorn", "vorn", "Quillaven Shoulderless Pad", 0, 11, 0, shoulderless_pad,
         false, "1 0 -1 1 -1", "67334 0 67589 0 -1 0", "0 1 9 10 3 4 6 7 8 9 10", "-1 -1 4 5 2 3"},
        {"no shoulders, Runak", "runak", "Quillaven Shoulderless Pad", 0, 11, 0, shoulderless_pad,
         false, "1 0 -1 1 -1 2", "67334 0 67589 0 -1 0", "10 1 0 9 3 4 6 7 8 9 10",
         "-1 -1 4 5 3 -1"},
        {"twin sticks, Vorn", "vorn", "Quillaven Twin-Stick Pad", 6, 15, 1, twin_stick_pad, false,
         "1 0 -1 1 2", "2 0 1 0 0 0", "7 0 6 3 4 11 10 7 8 9 10", "-1 -1 5 6 3 4"},
        {"twin sticks, Runak", "runak", "Quillaven Twin-Stick Pad", 6, 15, 1, twin_stick_pad, false,
         "1 0 -1 1 2 3", "2 0 1 0 0 0", "7 0 6 1 3 4 11 10 8 9 10", "-1 -1 6 7 4 5"},
        // Calibration sets the two axes and leaves the buttons at their defaults.
        {"calibration, Vorn", "vorn", "Plain Quillaven Pad", 4, 12, 1, nullptr, true, "1 0 1 3 2",
         "2 1 1 0 -1 0", "0 1 2 3 4 5 6 7 8 9 10", "-1 -1 -1 -1 -1 -1"},
        {"calibration, Runak", "runak", "Plain Quillaven Pad", 4, 12, 1, nullptr, true,
         "1 0 1 3 2 -1", "2 1 1 0 -1 0", "0 1 2 3 4 5 6 7 8 9 10", "-1 -1 -1 -1 -1 -1"},
    };
    std::vector<std::string> extra_names = {
        "joystick_x_axis",   "joystick_x_invert",    "joystick_y_axis",
        "joystick_y_invert", "joystick_strafe_axis", "joystick_strafe_invert",
    };
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        extra_names.push_back("joystick_physical_button" + std::to_string(i));
    }
    extra_names.insert(extra_names.end(),
                       {"joyb_strafeleft", "joyb_straferight", "joyb_menu_activate",
                        "joyb_toggle_automap", "joyb_prevweapon", "joyb_nextweapon"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir config;
        const std::string main_path = config.File(std::string(c.family) + ".cfg");
        const std::string extra_path = config.File("quillaven-" + std::string(c.family) + ".cfg");
        std::vector<SetupStep> steps = {
            "Configure Gamepad/Joystick",
            SDL_SCANCODE_RETURN, // the dialog's controller button: the detection window
            +[] { SetSavedPad(-1, 0, 1); },
        };
        if (c.calibrated) {
            // Confirmed with the button that chose the pad: forward is the stick pushed up,
            // turning the other stick pushed to the right.
            steps.push_back(+[] { SetSavedPad(1, -20000, 1); });
            steps.push_back(+[] { SetSavedPad(1, 0, -1); });
            steps.push_back(+[] { SetSavedPad(2, 20000, 1); });
        }
        steps.insert(steps.end(), {
                                      SDL_SCANCODE_ESCAPE, // close the dialog
                                      SDL_SCANCODE_ESCAPE, // the quit prompt
                                      SDL_SCANCODE_RETURN, // "Yes"
                                  });
        ChildResult result = RunSetupInChild(
            {"quillaven-setup", "-game", c.family, "-config", main_path, "-extraconfig", extra_path,
             "-nogui"},
            steps, [&] {
                // Held for the whole run, so the pad outlives the dialog's own
                // initialisations.
                SDL_InitSubSystem(SDL_INIT_JOYSTICK);
                const VirtualPad attached = AttachPad(c.name, c.axes, c.buttons, c.hats, c.mapping);
                saved_pad = attached.handle;
                printf("pad %d %s\n", attached.index, GuidOf(attached.index).c_str());
            });
        ASSERT_EQ(result.exit_status, 0) << result.err;
        int index = -1;
        char guid[33] = "";
        ASSERT_EQ(sscanf(result.out.c_str(), "pad %d %32s", &index, guid), 2) << result.out;
        std::vector<std::string> main_names = {"use_joystick", "joyb_fire", "joyb_strafe",
                                               "joyb_use", "joyb_speed"};
        if (std::string(c.family) == "runak") {
            main_names.push_back("joyb_jump");
        }
        EXPECT_EQ(GamepadLines(ReadTextFile(main_path)), Entries(main_names, c.main));
        std::vector<std::string> extra = {Entry("joystick_guid", "\"" + std::string(guid) + "\""),
                                          Entry("joystick_index", std::to_string(index))};
        const std::vector<std::string> rest =
            Entries(extra_names, std::string(c.axes_values) + " " + c.map + " " + c.extra_buttons);
        extra.insert(extra.end(), rest.begin(), rest.end());
        EXPECT_EQ(GamepadLines(ReadTextFile(extra_path)), extra);
    }
}

} // namespace
