#include "setup/gamepad.h"

#include "config/config.h"
#include "foundation/misc.h"

#include <cstdlib>

int use_joystick;
char *joystick_guid;
int joystick_index;
int joystick_x_axis, joystick_y_axis, joystick_strafe_axis;
int joystick_x_invert, joystick_y_invert, joystick_strafe_invert;
int joystick_physical_buttons[NUM_VIRTUAL_BUTTONS];

// The one list of defaults: applied at program start and by every reset.
void ResetGamepadVariables() {
    use_joystick = 0;
    free(joystick_guid);
    joystick_guid = M_DupString("");
    joystick_index = -1;
    joystick_x_axis = 0;
    joystick_y_axis = 1;
    joystick_strafe_axis = -1;
    joystick_x_invert = 0;
    joystick_y_invert = 0;
    joystick_strafe_invert = 0;
    for (int i = 0; i < NUM_VIRTUAL_BUTTONS; ++i) {
        joystick_physical_buttons[i] = i;
    }
}

namespace {

[[maybe_unused]] const bool defaults_applied = (ResetGamepadVariables(), true);

} // namespace

void BindGamepadVariables() {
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
        M_FormatString(name, sizeof name, "joystick_physical_button%i", i);
        M_BindConfigInt(name, &joystick_physical_buttons[i]);
    }
}
