// SPDX-License-Identifier: GPL-2.0-or-later
// The reading of SDL game-controller mappings. Properties: every element read has a number an
// axis code can hold and a form SDL writes; written back in SDL's form it reads as the same
// mapping; the settings made from it end with an entry without a name and hold only raw
// numbers, -1 for none and 0 or 1 for an invert flag; every raw button, axis and hat they bind
// is one the mapping names, and no raw button or axis is bound twice.
#include "setup/controls/gamepad_axis.h"
#include "setup/gamepad_mapping.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace {

std::string Written(const MappingInput &input) {
    std::string text;
    if (input.half != 0) {
        text += input.half > 0 ? "+" : "-";
    }
    switch (input.kind) {
    case MappingInput::BUTTON:
        return text + "b" + std::to_string(input.index);
    case MappingInput::AXIS:
        return text + "a" + std::to_string(input.index) + (input.inverted ? "~" : "");
    case MappingInput::HAT:
        return text + "h" + std::to_string(input.index) + "." + std::to_string(input.hat_mask);
    }
    return text;
}

bool Names(const ControllerMapping &mapping, MappingInput::Kind kind, int index) {
    for (const auto &[name, input] : mapping) {
        if (input.kind == kind && input.index == index) {
            return true;
        }
    }
    return false;
}

bool Same(const MappingInput &a, const MappingInput &b) {
    return a.kind == b.kind && a.index == b.index && a.hat_mask == b.hat_mask && a.half == b.half &&
           a.inverted == b.inverted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const ControllerMapping mapping = ParseControllerMapping(text);

    std::string again = "guid,name,";
    for (const auto &[name, input] : mapping) {
        FUZZ_CHECK(!name.empty() && name.find(',') == std::string::npos &&
                   name.find(':') == std::string::npos);
        FUZZ_CHECK(input.index >= 0 && input.index <= 0xffff);
        FUZZ_CHECK(input.half >= -1 && input.half <= 1);
        FUZZ_CHECK(input.half == 0 || input.kind == MappingInput::AXIS);
        FUZZ_CHECK(!input.inverted || input.kind == MappingInput::AXIS);
        again += name + ":" + Written(input) + ",";
    }
    const ControllerMapping read_again = ParseControllerMapping(again);
    FUZZ_CHECK(read_again.size() == mapping.size());
    for (const auto &[name, input] : mapping) {
        const auto found = read_again.find(name);
        FUZZ_CHECK(found != read_again.end() && Same(found->second, input));
    }

    for (const PadActions actions :
         {PadActions{.jump = false, .speed = true}, PadActions{.jump = true, .speed = false}}) {
        const std::vector<ControllerSetting> settings = MappedControllerSettings(mapping, actions);
        FUZZ_CHECK(!settings.empty() && settings.back().name == nullptr);
        std::set<int> buttons, axes, hats;
        const auto bind_button = [&](int button) {
            FUZZ_CHECK(Names(mapping, MappingInput::BUTTON, button));
            FUZZ_CHECK(buttons.insert(button).second);
        };
        for (size_t i = 0; i + 1 < settings.size(); ++i) {
            const ControllerSetting &setting = settings[i];
            FUZZ_CHECK(setting.name != nullptr);
            const int value = setting.value;
            if (strstr(setting.name, "_invert") != nullptr) {
                FUZZ_CHECK(value == 0 || value == 1);
                continue;
            }
            FUZZ_CHECK(value >= -1 && value <= 0x2ffff);
            if (value < 0) {
                continue;
            }
            if (strncmp(setting.name, "joyb_", 5) == 0) {
                bind_button(value);
            } else if ((value & GAMEPAD_AXIS_BUTTONS) != 0) {
                bind_button(value & 0xff);
                bind_button((value >> 8) & 0xff);
            } else if ((value & GAMEPAD_AXIS_HAT) != 0) {
                // Its vertical and its horizontal directions are bound apart.
                FUZZ_CHECK(Names(mapping, MappingInput::HAT, value & 0xff));
                FUZZ_CHECK(hats.insert(value & 0xffff).second);
            } else {
                FUZZ_CHECK(Names(mapping, MappingInput::AXIS, value));
                FUZZ_CHECK(axes.insert(value).second);
            }
        }
    }
    // The file reader's choice of lines: never a line of another platform, always one of this
    // platform whose GUID belongs to a connected pad.
    const std::string platform = SDL_GetPlatform();
    const size_t comma = text.find(',');
    SDL_JoystickGUID guid = SDL_JoystickGetGUIDFromString(
        std::string(text.substr(0, comma == std::string_view::npos ? 0 : comma)).c_str());
    const std::vector<SDL_JoystickGUID> keys = {MappingKey(guid)};
    if (MappingLineFor(text, keys, platform)) {
        FUZZ_CHECK(text.find("platform:") != std::string_view::npos);
    }
    const std::string own = "030000005e0400008e02000010010000,Pad,a:b0,platform:" + platform + ",";
    SDL_JoystickGUID own_guid = SDL_JoystickGetGUIDFromString("030000005e0400008e02000010010000");
    FUZZ_CHECK(MappingLineFor(own, {MappingKey(own_guid)}, platform));
    return 0;
}
