// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/gamepad_mapping.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "foundation/message.h"
#include "platform/platform.h"
#include "setup/launcher.h"

namespace {

// A number of up to five digits, no larger than an axis code can hold; the whole text.
std::optional<int> ReadNumber(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > 0xffff) {
        return std::nullopt;
    }
    return value;
}

// "b3", "a1", "a1~", "+a2", "-a2", "h0.4".
std::optional<MappingInput> ReadInput(std::string_view text) {
    MappingInput input;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        input.half = text.front() == '+' ? 1 : -1;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const char kind = text.front();
    text.remove_prefix(1);
    if (kind == 'a') {
        input.kind = MappingInput::AXIS;
        if (!text.empty() && text.back() == '~') {
            input.inverted = true;
            text.remove_suffix(1);
        }
    } else if (input.half != 0) {
        return std::nullopt; // only an axis has halves
    } else if (kind == 'b') {
        input.kind = MappingInput::BUTTON;
    } else if (kind == 'h') {
        input.kind = MappingInput::HAT;
        const size_t dot = text.find('.');
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        const std::optional<int> mask = ReadNumber(text.substr(dot + 1));
        if (!mask) {
            return std::nullopt;
        }
        input.hat_mask = *mask;
        text = text.substr(0, dot);
    } else {
        return std::nullopt;
    }
    const std::optional<int> index = ReadNumber(text);
    if (!index) {
        return std::nullopt;
    }
    input.index = *index;
    return input;
}

// The raw axis behind a whole output axis, and whether it is reversed; none for anything else.
std::optional<MappingInput> WholeAxis(const ControllerMapping &mapping, const char *name) {
    const auto found = mapping.find(name);
    if (found == mapping.end() || found->second.kind != MappingInput::AXIS ||
        found->second.half != 0) {
        return std::nullopt;
    }
    return found->second;
}

// The raw button behind an output button, or -1 (no binding) for anything else.
int RawButton(const ControllerMapping &mapping, const char *name) {
    const auto found = mapping.find(name);
    if (found == mapping.end() || found->second.kind != MappingInput::BUTTON) {
        return -1;
    }
    return found->second.index;
}

void AddAxis(std::vector<ControllerSetting> *settings, const char *axis_entry,
             const char *invert_entry, const ControllerMapping &mapping, const char *element) {
    const std::optional<MappingInput> axis = WholeAxis(mapping, element);
    settings->push_back({axis_entry, axis ? axis->index : -1});
    settings->push_back({invert_entry, axis && axis->inverted ? 1 : 0});
}

} // namespace

ControllerMapping ParseControllerMapping(std::string_view text) {
    ControllerMapping mapping;
    // The GUID and the name come first.
    for (int field = 0; !text.empty(); ++field) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (field < 2) {
            continue;
        }
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        if (const std::optional<MappingInput> input = ReadInput(item.substr(colon + 1))) {
            mapping.insert_or_assign(std::string(item.substr(0, colon)), *input);
        }
    }
    return mapping;
}

std::vector<ControllerSetting> MappedControllerSettings(const ControllerMapping &mapping,
                                                        bool has_jump) {
    std::vector<ControllerSetting> settings;
    AddAxis(&settings, "joystick_x_axis", "joystick_x_invert", mapping, "rightx");
    AddAxis(&settings, "joystick_y_axis", "joystick_y_invert", mapping, "lefty");
    AddAxis(&settings, "joystick_strafe_axis", "joystick_strafe_invert", mapping, "leftx");
    // In this order they take the virtual buttons 0, 1, 2 ...
    settings.push_back({"joyb_fire", RawButton(mapping, "rightshoulder")});
    settings.push_back({"joyb_use", RawButton(mapping, "a")});
    settings.push_back({"joyb_speed", RawButton(mapping, "leftshoulder")});
    if (has_jump) {
        settings.push_back({"joyb_jump", RawButton(mapping, "b")});
    }
    settings.push_back({"joyb_prevweapon", RawButton(mapping, "x")});
    settings.push_back({"joyb_nextweapon", RawButton(mapping, "y")});
    settings.push_back({"joyb_menu_activate", RawButton(mapping, "start")});
    settings.push_back({"joyb_toggle_automap", RawButton(mapping, "back")});
    settings.push_back({nullptr, 0});
    return settings;
}

void LoadControllerMappingsFile() {
    std::string path;
    if (const std::optional<std::string> named = PL_GetEnv("SDL_GAMECONTROLLERCONFIG_FILE");
        named && !named->empty()) {
        path = *named;
    } else {
        const std::string directory = SetupProgramDirectory();
        if (directory.empty()) {
            return;
        }
        path = directory + "gamecontrollerdb.txt";
    }

    FILE *file = nullptr;
    if (const int error = PL_OpenRegularFile(path.c_str(), true, &file); error != 0) {
        if (error != ENOENT) {
            I_Warning("Cannot read controller mappings from %s: %s\n", path.c_str(),
                      PL_ErrorText(error).c_str());
        }
        return;
    }
    std::string contents;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) {
        contents.append(buffer, got);
    }
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        I_Warning("Cannot read controller mappings from %s\n", path.c_str());
        return;
    }
    if (contents.empty()) {
        return;
    }
    SDL_RWops *stream = SDL_RWFromConstMem(contents.data(), static_cast<int>(contents.size()));
    if (stream == nullptr || SDL_GameControllerAddMappingsFromRW(stream, 1) < 0) {
        I_Warning("Cannot read controller mappings from %s: %s\n", path.c_str(), SDL_GetError());
    }
}
