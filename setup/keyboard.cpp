#include "setup/keyboard.h"

#include "config/config.h"

int vanilla_keyboard_mapping;

void ResetKeyboardVariables() {
    vanilla_keyboard_mapping = 1;
}

namespace {

[[maybe_unused]] const bool defaults_applied = (ResetKeyboardVariables(), true);

} // namespace

void BindKeyboardVariables() {
    M_BindConfigInt("vanilla_keyboard_mapping", &vanilla_keyboard_mapping);
}
