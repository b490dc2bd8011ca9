#include "setup/mouse.h"

#include "config/config.h"

int use_mouse;
int novert;
int grabmouse;
int mouse_sensitivity;
int mouse_threshold;
float mouse_acceleration;

// The one list of defaults: applied at program start and by every reset.
void ResetMouseVariables() {
    use_mouse = 1;
    novert = 0;
    grabmouse = 1;
    mouse_sensitivity = 5;
    mouse_threshold = 10;
    mouse_acceleration = 2.0f;
}

namespace {

[[maybe_unused]] const bool defaults_applied = (ResetMouseVariables(), true);

} // namespace

void BindMouseVariables() {
    M_BindConfigInt("use_mouse", &use_mouse);
    M_BindConfigInt("novert", &novert);
    M_BindConfigInt("grabmouse", &grabmouse);
    M_BindConfigInt("mouse_sensitivity", &mouse_sensitivity);
    M_BindConfigInt("mouse_threshold", &mouse_threshold);
    M_BindConfigFloat("mouse_acceleration", &mouse_acceleration);
}
