// The mouse settings that are not button bindings (those live in config/controls.h).
#pragma once

extern int use_mouse;
extern int novert; // 1: vertical mouse movement is ignored
extern int grabmouse;
extern int mouse_sensitivity;
extern int mouse_threshold;
extern float mouse_acceleration;

void BindMouseVariables();

// Puts the mouse variables back to their program-start defaults. For a fresh start (tests).
void ResetMouseVariables();
