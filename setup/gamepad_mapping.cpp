// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/gamepad_mapping.h"

#include <SDL.h>

#include <optional>
#include <set>
#include <tuple>

#include "setup/controls/gamepad_axis.h"

namespace {

// A number of up to five digits, no larger than an axis code can hold; the whole text.
std::optional<int> ReadNumber(std::string_view text) {
    // The limit of five characters keeps the sum at 99999 or less, so it cannot overflow an int.
    // Leading zeros count too: "000012" is refused.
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
    // Five digits can still exceed 16 bits: "65535" passes, "65536" does not.
    if (value > 0xffff) {
        return std::nullopt;
    }
    return value;
}

// "b3", "a1", "a1~", "+a2", "-a2", "h0.4".
std::optional<MappingInput> ReadInput(std::string_view text) {
    // The text is eaten from both ends until only the index is left. "-a2" sets half to -1, then
    // kind AXIS, then index 2; "a1~" loses its "~" and becomes axis 1, inverted.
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
        // With "h0.4" the text is now "0.4": the part after the dot gives mask 4, and the part
        // before it is left for the index, 0. A hat without a dot is refused.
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
    // Whatever is left must be a plain number, so "b", "b3x" and "a1~~" are refused here.
    const std::optional<int> index = ReadNumber(text);
    if (!index) {
        return std::nullopt;
    }
    input.index = *index;
    return input;
}

// The raw inputs already given something to do: none does two things. An axis counts whole,
// with both its halves; a hat's vertical and horizontal directions are two inputs.
class InputClaims {
  public:
    bool Free(const MappingInput &input) const { return !taken_.contains(Key(input)); }
    void Take(const MappingInput &input) { taken_.insert(Key(input)); }

  private:
    static std::tuple<int, int, int> Key(const MappingInput &input) {
        const int part = input.kind != MappingInput::HAT                       ? 0
                         : (input.hat_mask & (SDL_HAT_UP | SDL_HAT_DOWN)) != 0 ? 1
                                                                               : 2;
        return {input.kind, input.index, part};
    }
    std::set<std::tuple<int, int, int>> taken_;
};

const MappingInput *Find(const ControllerMapping &mapping, const char *element) {
    const auto found = mapping.find(element);
    return found != mapping.end() ? &found->second : nullptr;
}

// The largest raw number an axis code keeps of a button pair or a hat.
constexpr int kMaxCodeByte = 0xff;

// What one movement axis is bound to, as its two entries hold it.
struct AxisBinding {
    int code;
    int invert;
};

// A stick's axis that is a whole raw axis nothing else uses.
std::optional<AxisBinding> StickAxis(const ControllerMapping &mapping, const char *element,
                                     InputClaims *claims) {
    const MappingInput *input = Find(mapping, element);
    if (input == nullptr || input->kind != MappingInput::AXIS || input->half != 0 ||
        !claims->Free(*input)) {
        return std::nullopt;
    }
    claims->Take(*input);
    return AxisBinding{input->index, input->inverted ? 1 : 0};
}

// Two opposite directions of one hat: the hat's axis in that orientation, inverted where the
// first direction is down or right.
std::optional<AxisBinding> HatPair(const MappingInput &first, const MappingInput &second) {
    if (first.index != second.index || first.index > kMaxCodeByte) {
        return std::nullopt;
    }
    for (const GamepadHatDirection &direction : GAMEPAD_HAT_DIRECTIONS) {
        const int opposite = direction.position == SDL_HAT_UP     ? SDL_HAT_DOWN
                             : direction.position == SDL_HAT_DOWN ? SDL_HAT_UP
                             : direction.position == SDL_HAT_LEFT ? SDL_HAT_RIGHT
                                                                  : SDL_HAT_LEFT;
        if (first.hat_mask == direction.position && second.hat_mask == opposite) {
            return AxisBinding{GAMEPAD_AXIS_HAT + direction.axis_kind + first.index,
                               direction.invert};
        }
    }
    return std::nullopt;
}

// The two halves of one raw axis: that axis, inverted where the first direction is its
// positive half.
std::optional<AxisBinding> HalvesPair(const MappingInput &first, const MappingInput &second) {
    if (first.index != second.index || first.half == 0 || second.half != -first.half ||
        first.inverted || second.inverted) {
        return std::nullopt;
    }
    return AxisBinding{first.index, first.half > 0 ? 1 : 0};
}

// Two buttons: a pair, the first direction's button in the low byte.
std::optional<AxisBinding> ButtonPair(const MappingInput &first, const MappingInput &second) {
    if (first.index == second.index || first.index > kMaxCodeByte || second.index > kMaxCodeByte) {
        return std::nullopt;
    }
    return AxisBinding{GAMEPAD_AXIS_BUTTONS + second.index * 256 + first.index, 0};
}

// A d-pad's two opposite directions (up and down, or left and right) as one axis.
std::optional<AxisBinding> DirectionPair(const ControllerMapping &mapping, const char *first_name,
                                         const char *second_name, InputClaims *claims) {
    const MappingInput *first = Find(mapping, first_name);
    const MappingInput *second = Find(mapping, second_name);
    if (first == nullptr || second == nullptr || first->kind != second->kind ||
        !claims->Free(*first) || !claims->Free(*second)) {
        return std::nullopt;
    }
    std::optional<AxisBinding> binding;
    switch (first->kind) {
    case MappingInput::HAT:
        binding = HatPair(*first, *second);
        break;
    case MappingInput::AXIS:
        binding = HalvesPair(*first, *second);
        break;
    case MappingInput::BUTTON:
        binding = ButtonPair(*first, *second);
        break;
    }
    if (binding) {
        claims->Take(*first);
        claims->Take(*second);
    }
    return binding;
}

void AddAxis(std::vector<ControllerSetting> *settings, const char *axis_entry,
             const char *invert_entry, const std::optional<AxisBinding> &axis) {
    settings->push_back({axis_entry, axis ? axis->code : -1});
    settings->push_back({invert_entry, axis ? axis->invert : 0});
}

// A button action of the derived layout: its entry, the element it has where the pad has it,
// and the raw button it got (-1 none).
struct ButtonAction {
    const char *entry;
    const char *element;
    int button = -1;
};

// Where an action whose own element is missing or taken looks, in this order.
constexpr const char *kSpareButtons[] = {
    "b", "y", "x", "a", "rightshoulder", "leftshoulder", "righttrigger", "lefttrigger",
};

// The raw button of an element that is a plain button nothing else uses.
const MappingInput *FreeButton(const ControllerMapping &mapping, const char *element,
                               const InputClaims &claims) {
    const MappingInput *input = Find(mapping, element);
    return input != nullptr && input->kind == MappingInput::BUTTON && claims.Free(*input) ? input
                                                                                          : nullptr;
}

void GiveButton(ButtonAction *action, const MappingInput &input, InputClaims *claims) {
    action->button = input.index;
    claims->Take(input);
}

// The first free spare button, or null.
const MappingInput *FreeSpareButton(const ControllerMapping &mapping, const InputClaims &claims) {
    for (const char *element : kSpareButtons) {
        if (const MappingInput *input = FreeButton(mapping, element, claims)) {
            return input;
        }
    }
    return nullptr;
}

bool IsSpareButton(const ControllerMapping &mapping, int button) {
    for (const char *element : kSpareButtons) {
        const MappingInput *input = Find(mapping, element);
        if (input != nullptr && input->kind == MappingInput::BUTTON && input->index == button) {
            return true;
        }
    }
    return false;
}

struct Movement {
    std::optional<AxisBinding> forward, turn, strafe;
};

Movement MovementOf(const ControllerMapping &mapping, InputClaims *claims) {
    Movement movement;
    movement.forward = StickAxis(mapping, "lefty", claims);
    if (!movement.forward) {
        movement.forward = DirectionPair(mapping, "dpup", "dpdown", claims);
    }
    movement.turn = StickAxis(mapping, "rightx", claims);
    if (movement.turn) {
        movement.strafe = StickAxis(mapping, "leftx", claims);
        return movement;
    }
    movement.turn = StickAxis(mapping, "leftx", claims);
    if (!movement.turn) {
        movement.turn = DirectionPair(mapping, "dpleft", "dpright", claims);
    }
    return movement;
}

// The button actions in the order of their virtual buttons; the two strafe actions have no
// element of their own.
struct ButtonLayout {
    std::vector<ButtonAction> actions;
    size_t strafe_left = 0; // straferight follows it
};

ButtonLayout ButtonActions(const PadActions &actions) {
    ButtonLayout layout;
    layout.actions.push_back({"joyb_fire", "rightshoulder"});
    layout.actions.push_back({"joyb_use", "a"});
    if (actions.speed) {
        layout.actions.push_back({"joyb_speed", "leftshoulder"});
    }
    if (actions.jump) {
        layout.actions.push_back({"joyb_jump", "b"});
    }
    layout.strafe_left = layout.actions.size();
    layout.actions.push_back({"joyb_strafeleft", nullptr});
    layout.actions.push_back({"joyb_straferight", nullptr});
    layout.actions.push_back({"joyb_prevweapon", "x"});
    layout.actions.push_back({"joyb_nextweapon", "y"});
    layout.actions.push_back({"joyb_menu_activate", "start"});
    layout.actions.push_back({"joyb_toggle_automap", "back"});
    return layout;
}

// The shoulders strafe where the pad has both and two more spare buttons for fire and use.
void StrafeOnShoulders(const ControllerMapping &mapping, ButtonLayout *layout,
                       InputClaims *claims) {
    const MappingInput *left = FreeButton(mapping, "leftshoulder", *claims);
    const MappingInput *right = FreeButton(mapping, "rightshoulder", *claims);
    if (left == nullptr || right == nullptr || left->index == right->index) {
        return;
    }
    InputClaims others = *claims;
    others.Take(*left);
    others.Take(*right);
    for (int i = 0; i < 2; ++i) {
        const MappingInput *spare = FreeSpareButton(mapping, others);
        if (spare == nullptr) {
            return;
        }
        others.Take(*spare);
    }
    GiveButton(&layout->actions[layout->strafe_left], *left, claims);
    GiveButton(&layout->actions[layout->strafe_left + 1], *right, claims);
}

// Every action its own element where the pad has it free; then the spare buttons in turn, fire
// and use first; and a pad short of buttons still fires and uses, with the buttons of the last
// actions that hold spare ones.
void AssignButtons(const ControllerMapping &mapping, std::vector<ButtonAction> *actions,
                   InputClaims *claims) {
    for (ButtonAction &action : *actions) {
        if (action.element == nullptr || action.button >= 0) {
            continue;
        }
        if (const MappingInput *input = FreeButton(mapping, action.element, *claims)) {
            GiveButton(&action, *input, claims);
        }
    }
    for (ButtonAction &action : *actions) {
        if (action.element == nullptr || action.button >= 0) {
            continue;
        }
        if (const MappingInput *input = FreeSpareButton(mapping, *claims)) {
            GiveButton(&action, *input, claims);
        }
    }
    // Fire and use are the first two.
    for (size_t needed = 0; needed < 2; ++needed) {
        if ((*actions)[needed].button >= 0) {
            continue;
        }
        for (size_t i = actions->size(); i-- > 2;) {
            ButtonAction &holder = (*actions)[i];
            if (holder.element != nullptr && holder.button >= 0 &&
                IsSpareButton(mapping, holder.button)) {
                (*actions)[needed].button = holder.button;
                holder.button = -1;
                break;
            }
        }
    }
}

} // namespace

// From "guid,name,a:b0,leftx:a0," it makes two entries, "a" and "leftx". Fields without a name or
// with an unreadable input are dropped without failing the rest, and for a repeated name the last
// readable one counts. The names are copied, so the result does not depend on the text.
ControllerMapping ParseControllerMapping(std::string_view text) {
    ControllerMapping mapping;
    // The GUID and the name come first.
    for (int field = 0; !text.empty(); ++field) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // Without another comma the text becomes empty, which ends the loop after this item.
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
                                                        const PadActions &actions) {
    InputClaims claims;
    const Movement movement = MovementOf(mapping, &claims);
    ButtonLayout layout = ButtonActions(actions);
    if (!movement.strafe) {
        StrafeOnShoulders(mapping, &layout, &claims);
    }
    AssignButtons(mapping, &layout.actions, &claims);

    std::vector<ControllerSetting> settings;
    AddAxis(&settings, "joystick_x_axis", "joystick_x_invert", movement.turn);
    AddAxis(&settings, "joystick_y_axis", "joystick_y_invert", movement.forward);
    AddAxis(&settings, "joystick_strafe_axis", "joystick_strafe_invert", movement.strafe);
    for (const ButtonAction &action : layout.actions) {
        settings.push_back({action.entry, action.button});
    }
    settings.push_back({nullptr, 0});
    return settings;
}
