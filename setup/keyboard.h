// The keyboard settings that are not key bindings (those live in config/controls.h).
#pragma once

extern int vanilla_keyboard_mapping; // stored and offered only; the setup translates no key by it

void BindKeyboardVariables();

// Puts the keyboard variables back to their program-start defaults. For a fresh start (tests).
void ResetKeyboardVariables();
