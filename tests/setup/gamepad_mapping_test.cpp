// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/gamepad_mapping.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "setup/controls/gamepad_axis.h"
#include "tests/setup/setup_fixture.h"

namespace {

constexpr PadActions kVorn{.jump = false, .speed = true};
constexpr PadActions kRunak{.jump = true, .speed = true};
constexpr PadActions kRunakAlwaysRunning{.jump = true, .speed = false};

std::string Hex(int value) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The entries a layout binds, in list order, without their "joystick_" or "joyb_" prefix: none
// and an invert flag of 0 are left out, and axis codes of a button pair or a hat are written in
// hex.
std::string Bound(const std::vector<ControllerSetting> &settings) {
    std::string text;
    for (const ControllerSetting &setting : settings) {
        if (setting.name == nullptr) {
            break;
        }
        std::string name = setting.name;
        const bool invert = name.ends_with("_invert");
        if (setting.value < 0 || (invert && setting.value == 0)) {
            continue;
        }
        name = name.substr(name.starts_with("joyb_") ? 5 : 9);
        const bool axis = name.ends_with("_axis");
        text += (text.empty() ? "" : ", ") + name + " " +
                (axis && setting.value >= GAMEPAD_AXIS_BUTTONS ? Hex(setting.value)
                                                               : std::to_string(setting.value));
    }
    return text;
}

std::vector<std::string> Names(const std::vector<ControllerSetting> &settings) {
    std::vector<std::string> names;
    for (const ControllerSetting &setting : settings) {
        names.push_back(setting.name != nullptr ? setting.name : "(end)");
    }
    return names;
}

TEST(GamepadMappingTest, EntriesInTheOrderOfTheirVirtualButtons) {
    const ControllerMapping none = ParseControllerMapping("");
    const std::vector<std::string> axes = {
        "joystick_x_axis",      "joystick_x_invert",      "joystick_y_axis", "joystick_y_invert",
        "joystick_strafe_axis", "joystick_strafe_invert", "joyb_fire",       "joyb_use"};
    const std::vector<std::string> rest = {"joyb_strafeleft",
                                           "joyb_straferight",
                                           "joyb_prevweapon",
                                           "joyb_nextweapon",
                                           "joyb_menu_activate",
                                           "joyb_toggle_automap",
                                           "(end)"};
    std::vector<std::string> vorn = axes, runak = axes, always_running = axes;
    vorn.push_back("joyb_speed");
    runak.insert(runak.end(), {"joyb_speed", "joyb_jump"});
    always_running.push_back("joyb_jump");
    for (std::vector<std::string> *names : {&vorn, &runak, &always_running}) {
        names->insert(names->end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(Names(MappedControllerSettings(none, kVorn)), vorn);
    EXPECT_EQ(Names(MappedControllerSettings(none, kRunak)), runak);
    EXPECT_EQ(Names(MappedControllerSettings(none, kRunakAlwaysRunning)), always_running);
}

TEST(GamepadMappingTest, LayoutFromTheMapping) {
    struct Case {
        const char *what;
        std::string elements; // after the GUID and the name
        PadActions actions;
        const char *bound;
    };
    // Lines of SDL's own database are marked with the pad's name.
    const std::string twin_stick =
        "a:b1,b:b2,x:b0,y:b3,back:b8,guide:b10,start:b9,leftstick:b11,rightstick:b12,"
        "leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
        "leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,";
    const std::string hat_pad = // Microsoft SideWinder
        "a:b0,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b6,"
        "rightshoulder:b7,start:b8,x:b3,y:b4,platform:Linux";
    const std::string one_stick = // 8BitDo M30 Gamepad
        "a:b0,b:b1,back:b10,guide:b2,leftshoulder:b6,lefttrigger:a4,leftx:a0,lefty:a1,"
        "rightshoulder:b7,righttrigger:a5,start:b11,x:b3,y:b4,"
        "hint:SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1,platform:Linux";
    const Case cases[] = {
        {"twin sticks", twin_stick, kRunak,
         "x_axis 3, y_axis 1, strafe_axis 0, fire 5, use 1, speed 4, jump 2, prevweapon 0, "
         "nextweapon 3, menu_activate 9, toggle_automap 8"},
        {"twin sticks, no jump", twin_stick, kVorn,
         "x_axis 3, y_axis 1, strafe_axis 0, fire 5, use 1, speed 4, prevweapon 0, nextweapon 3, "
         "menu_activate 9, toggle_automap 8"},
        {"reversed sticks, one button",
         "leftx:a0~,lefty:a1~,rightx:a2,a:b0,platform:Linux,crc:12ab", kVorn,
         "x_axis 2, y_axis 1, y_invert 1, strafe_axis 0, strafe_invert 1, use 0"},
        // D-pads alone: they move and turn, the shoulders strafe, fire takes the free face
        // button, or the last weapon's where the family's jump has that one.
        {"a hat d-pad", hat_pad, kVorn,
         "x_axis 0x20100, y_axis 0x20200, fire 1, use 0, strafeleft 6, straferight 7, "
         "prevweapon 3, nextweapon 4, menu_activate 8, toggle_automap 9"},
        {"a hat d-pad, with a jump", hat_pad, kRunak,
         "x_axis 0x20100, y_axis 0x20200, fire 4, use 0, jump 1, strafeleft 6, straferight 7, "
         "prevweapon 3, menu_activate 8, toggle_automap 9"},
        {"a half-axis d-pad", // 8BitDo SNES30 Gamepad
         "a:b0,b:b1,back:b10,dpdown:+a1,dpleft:-a0,dpright:+a0,dpup:-a1,leftshoulder:b6,"
         "rightshoulder:b7,start:b11,x:b3,y:b4,hint:SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1,"
         "platform:Linux",
         kVorn,
         "x_axis 0, y_axis 1, fire 1, use 0, strafeleft 6, straferight 7, prevweapon 3, "
         "nextweapon 4, menu_activate 11, toggle_automap 10"},
        {"a button d-pad", // raphnet technologies 1-player WUSBMote v2.2
         "a:b1,b:b4,back:b2,dpdown:b13,dpleft:b14,dpright:b15,dpup:b12,leftshoulder:b6,"
         "rightshoulder:b7,start:b3,x:b0,y:b5,platform:Linux",
         kVorn,
         "x_axis 0x10f0e, y_axis 0x10d0c, fire 4, use 1, strafeleft 6, straferight 7, "
         "prevweapon 0, nextweapon 5, menu_activate 3, toggle_automap 2"},
        {"reversed d-pads", "dpup:+a1,dpdown:-a1,dpleft:h1.2,dpright:h1.8,a:b0,b:b1", kVorn,
         "x_axis 0x20101, x_invert 1, y_axis 1, y_invert 1, fire 1, use 0"},
        {"a one-stick pad", one_stick, kVorn,
         "x_axis 0, y_axis 1, fire 1, use 0, strafeleft 6, straferight 7, prevweapon 3, "
         "nextweapon 4, menu_activate 11, toggle_automap 10"},
        {"a one-stick pad, with a jump", one_stick, kRunak,
         "x_axis 0, y_axis 1, fire 4, use 0, jump 1, strafeleft 6, straferight 7, prevweapon 3, "
         "menu_activate 11, toggle_automap 10"},
        {"no shoulders", // Nintendo Wii Remote
         "crc:60be,a:b1,b:b0,back:b4,dpdown:b8,dpleft:b6,dpright:b7,dpup:b5,guide:b2,start:b3,"
         "x:b9,y:b10,platform:Linux",
         kVorn,
         "x_axis 0x10706, y_axis 0x10805, fire 0, use 1, prevweapon 9, nextweapon 10, "
         "menu_activate 3, toggle_automap 4"},
        // Strafing on the shoulders would leave no button for fire.
        {"shoulders and one face button",
         "dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftshoulder:b0,rightshoulder:b1,a:b2",
         kVorn, "x_axis 0x20100, y_axis 0x20200, fire 1, use 2, speed 0"},
        {"two buttons, with a jump", "a:b0,b:b1,dpup:h0.1,dpdown:h0.4", kRunak,
         "y_axis 0x20200, fire 1, use 0"},
        {"triggers that are buttons", // HORI CO. LTD. FIGHTING STICK 3
         "a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,"
         "leftshoulder:b4,lefttrigger:b6,rightshoulder:b5,righttrigger:b7,start:b9,x:b0,y:b3,"
         "platform:Linux",
         kRunak,
         "x_axis 0x20100, y_axis 0x20200, fire 7, use 1, speed 6, jump 2, strafeleft 4, "
         "straferight 5, prevweapon 0, nextweapon 3, menu_activate 9, toggle_automap 8"},
        // "Always run" leaves the left shoulder free for fire.
        {"no right shoulder", "leftx:a0,lefty:a1,rightx:a2,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4",
         kRunak, "x_axis 2, y_axis 1, strafe_axis 0, fire 3, use 0, speed 4, jump 1, prevweapon 2"},
        {"no right shoulder, always running",
         "leftx:a0,lefty:a1,rightx:a2,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4", kRunakAlwaysRunning,
         "x_axis 2, y_axis 1, strafe_axis 0, fire 4, use 0, jump 1, prevweapon 2, nextweapon 3"},
        // Each direction its own whole axis: no one axis code holds them.
        {"a d-pad of four axes", // USB Gamepad1
         "a:b2,b:b1,back:b8,dpdown:a0,dpleft:a1,dpright:a2,dpup:a4,start:b9,platform:Linux", kVorn,
         "fire 1, use 2, menu_activate 9, toggle_automap 8"},
        {"d-pads of mixed or unpaired directions",
         "dpup:h0.1,dpdown:h0.2,dpleft:-a0,dpright:+a1,a:b0", kVorn, "use 0"},
        {"d-pads the codes cannot hold", "dpup:b256,dpdown:b3,dpleft:b5,dpright:b5,a:b0", kVorn,
         "use 0"},
        {"reversed halves", "dpup:-a1~,dpdown:+a1~,dpleft:h0.8,dpright:h1.2,a:b0", kVorn, "use 0"},
        // One raw button behind two elements, and d-pad buttons that are face buttons too.
        {"shared raw buttons", "a:b0,x:b0,rightshoulder:b1,dpup:b1,dpdown:b2,start:b2", kVorn,
         "y_axis 0x10201, use 0"},
        // Triggers and a hat where buttons are needed; half axes and buttons where whole axes
        // are: none of them fits the entries.
        {"triggers, hats and halves",
         "rightshoulder:a5,leftshoulder:+a2,start:h0.1,back:h0.4,a:b0,b:b1,x:-a4,y:b3,leftx:+a0,"
         "lefty:b6,+rightx:a3,",
         kRunak, "fire 3, use 0, jump 1"},
        {"malformed elements are none", "a:bx,b:,x:b70000,y:b3junk,:b1,start", kRunak, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ControllerSetting> settings = MappedControllerSettings(
            ParseControllerMapping("03000000de280000ff11000001000000,Some Pad," + c.elements),
            c.actions);
        ASSERT_FALSE(settings.empty());
        EXPECT_EQ(settings.back().name, nullptr);
        EXPECT_EQ(Bound(settings), c.bound);
    }

    // The first two fields are the GUID and the name, whatever they hold.
    EXPECT_EQ(Bound(MappedControllerSettings(ParseControllerMapping("a:b1,b:b2,a:b7"), kVorn)),
              "use 7");
}

// A line of a mapping database read apart from the setup's own reading: its name and its
// elements' inputs as written ("a" -> "b1").
struct PadLine {
    std::string text;
    std::string name;
    std::map<std::string, std::string> inputs;
};

PadLine ReadPadLine(const std::string &text) {
    PadLine line{text, "", {}};
    std::istringstream fields(text);
    std::string field;
    for (int i = 0; std::getline(fields, field, ','); ++i) {
        if (i == 1) {
            line.name = field;
        } else if (const size_t colon = field.find(':'); i > 1 && colon != std::string::npos) {
            line.inputs[field.substr(0, colon)] = field.substr(colon + 1);
        }
    }
    return line;
}

std::string InputOf(const PadLine &line, const char *element) {
    const auto found = line.inputs.find(element);
    return found != line.inputs.end() ? found->second : "";
}

// An input as a database writes it: an optional sign, a kind letter and a number, then for a hat
// a dot and its direction, for an axis an optional "~".
struct WrittenInput {
    char sign = 0; // '+', '-' or none
    char kind = 0; // 'a', 'b' or 'h'; 0 for text that is no input
    int number = -1;
    int direction = -1; // a hat's
    bool reversed = false;

    std::string raw() const { return std::string(1, kind) + std::to_string(number); }
};

// Digits only, as a number; -1 for anything else.
int Digits(const std::string &text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoi(text);
}

WrittenInput ReadWritten(std::string text) {
    WrittenInput input;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        input.sign = text[0];
        text.erase(0, 1);
    }
    if (text.empty() || std::string("abh").find(text[0]) == std::string::npos) {
        return {};
    }
    input.kind = text[0];
    text.erase(0, 1);
    if (input.kind == 'a' && text.ends_with("~")) {
        input.reversed = true;
        text.pop_back();
    }
    if (input.kind == 'h') {
        const size_t dot = text.find('.');
        if (dot == std::string::npos) {
            return {};
        }
        input.direction = Digits(text.substr(dot + 1));
        text.erase(dot);
    }
    input.number = Digits(text);
    const bool signed_right = input.sign == 0 || input.kind == 'a';
    if (input.number < 0 || (input.kind == 'h' && input.direction < 0) || !signed_right) {
        return {};
    }
    return input;
}

bool IsWholeAxis(const std::string &text) {
    const WrittenInput input = ReadWritten(text);
    return input.kind == 'a' && input.sign == 0;
}

// Two opposite directions that one axis code can hold: one hat's, one axis's halves (not
// reversed), or two buttons.
bool IsDirectionPair(const std::string &first_text, const std::string &second_text) {
    const WrittenInput a = ReadWritten(first_text), b = ReadWritten(second_text);
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case 'h': {
        const std::set<std::pair<int, int>> opposite = {{1, 4}, {4, 1}, {2, 8}, {8, 2}};
        return a.number == b.number && a.number < 256 &&
               opposite.contains({a.direction, b.direction});
    }
    case 'a':
        return a.number == b.number && a.sign != 0 && b.sign != 0 && a.sign != b.sign &&
               !a.reversed && !b.reversed;
    case 'b':
        return a.number != b.number && a.number < 256 && b.number < 256;
    }
    return false;
}

// The raw inputs the line names: "b3", "a1" (for "a1", "-a1", "a1~"), "h0" (for "h0.4").
std::set<std::string> RawInputs(const PadLine &line) {
    std::set<std::string> raw;
    for (const auto &[element, text] : line.inputs) {
        if (const WrittenInput input = ReadWritten(text); input.kind != 0) {
            raw.insert(input.raw());
        }
    }
    return raw;
}

// The raw inputs behind an axis code; a hat's two orientations are two inputs.
std::vector<std::string> AxisInputs(int code) {
    if (code < 0) {
        return {};
    }
    if ((code & GAMEPAD_AXIS_BUTTONS) != 0) {
        return {"b" + std::to_string(code & 0xff), "b" + std::to_string((code >> 8) & 0xff)};
    }
    if ((code & GAMEPAD_AXIS_HAT) != 0) {
        return {"h" + std::to_string(code & 0xff) +
                (((code >> 8) & 0xff) == 1 ? " horizontal" : " vertical")};
    }
    return {"a" + std::to_string(code)};
}

int SettingOf(const std::vector<ControllerSetting> &settings, const std::string &name) {
    for (const ControllerSetting &setting : settings) {
        if (setting.name != nullptr && setting.name == name) {
            return setting.value;
        }
    }
    return -1;
}

// The distinct raw buttons of the face, shoulder and trigger elements, less those of a d-pad
// that moves or turns.
int SpareButtonCount(const PadLine &line, const std::vector<ControllerSetting> &settings) {
    std::set<std::string> moving;
    for (const char *axis : {"joystick_x_axis", "joystick_y_axis"}) {
        for (const std::string &input : AxisInputs(SettingOf(settings, axis))) {
            moving.insert(input);
        }
    }
    std::set<std::string> spare;
    for (const char *element :
         {"a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger"}) {
        const WrittenInput input = ReadWritten(InputOf(line, element));
        if (input.kind == 'b' && !moving.contains(input.raw())) {
            spare.insert(input.raw());
        }
    }
    return static_cast<int>(spare.size());
}

// SDL's own database of real pads, compiled into the library for this system.
std::vector<PadLine> SdlMappings() {
    std::vector<PadLine> lines;
    for (int i = 0; i < SDL_GameControllerNumMappings(); ++i) {
        char *text = SDL_GameControllerMappingForIndex(i);
        if (text != nullptr) {
            lines.push_back(ReadPadLine(text));
            SDL_free(text);
        }
    }
    return lines;
}

TEST(GamepadMappingTest, EveryPadOfSdlsDatabaseMovesTurnsFiresAndUses) {
    // Only the built-in lines: none from the environment, none a test added (SDL drops those
    // when its joystick subsystem stops).
    ScopedEnv config("SDL_GAMECONTROLLERCONFIG", nullptr);
    ScopedEnv config_file("SDL_GAMECONTROLLERCONFIG_FILE", nullptr);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const std::vector<PadLine> lines = SdlMappings();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    // Several hundred on every system SDL builds its database for.
    ASSERT_GE(lines.size(), 100u);

    for (const PadActions &actions : {kVorn, kRunak, kRunakAlwaysRunning}) {
        int with_move = 0, moves = 0, with_turn = 0, turns = 0, with_buttons = 0, fires = 0;
        for (const PadLine &line : lines) {
            SCOPED_TRACE(line.text);
            const std::vector<ControllerSetting> settings =
                MappedControllerSettings(ParseControllerMapping(line.text), actions);
            const int forward = SettingOf(settings, "joystick_y_axis");
            const int turn = SettingOf(settings, "joystick_x_axis");
            const int strafe = SettingOf(settings, "joystick_strafe_axis");

            const bool can_move = IsWholeAxis(InputOf(line, "lefty")) ||
                                  IsDirectionPair(InputOf(line, "dpup"), InputOf(line, "dpdown"));
            const bool can_turn =
                IsWholeAxis(InputOf(line, "rightx")) || IsWholeAxis(InputOf(line, "leftx")) ||
                IsDirectionPair(InputOf(line, "dpleft"), InputOf(line, "dpright"));
            EXPECT_EQ(forward >= 0, can_move) << Hex(forward);
            EXPECT_EQ(turn >= 0, can_turn) << Hex(turn);
            with_move += can_move;
            moves += forward >= 0;
            with_turn += can_turn;
            turns += turn >= 0;

            // Every raw input bound is one the pad has, and none does two things.
            const std::set<std::string> raw = RawInputs(line);
            std::vector<std::string> used;
            for (const int code : {forward, turn, strafe}) {
                for (const std::string &input : AxisInputs(code)) {
                    used.push_back(input);
                }
            }
            for (const ControllerSetting &setting : settings) {
                if (setting.name != nullptr && std::string(setting.name).starts_with("joyb_") &&
                    setting.value >= 0) {
                    used.push_back("b" + std::to_string(setting.value));
                }
            }
            std::set<std::string> distinct;
            for (const std::string &input : used) {
                EXPECT_TRUE(raw.contains(input.substr(0, input.find(' ')))) << input;
                EXPECT_TRUE(distinct.insert(input).second) << input << " does two things";
            }

            const int fire = SettingOf(settings, "joyb_fire");
            const int use = SettingOf(settings, "joyb_use");
            if (SpareButtonCount(line, settings) >= 2) {
                ++with_buttons;
                EXPECT_GE(fire, 0);
                EXPECT_GE(use, 0);
            }
            fires += fire >= 0 && use >= 0;
        }
        printf("SDL's built-in mappings (%s, jump %s, speed %s): %zu pads; %d can move (of %d "
               "with the elements), %d can turn (of %d), %d fire and use bound (of %d with two "
               "buttons to spare)\n",
               SDL_GetPlatform(), actions.jump ? "yes" : "no", actions.speed ? "yes" : "no",
               lines.size(), moves, with_move, turns, with_turn, fires, with_buttons);
    }
}

} // namespace
