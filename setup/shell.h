// SPDX-License-Identifier: GPL-2.0-or-later
// The setup's own control flow: choosing the family, opening the screen, the main menu with its
// hidden key sequence, the quit prompt and the launch from the main menu.
#pragma once

struct TS_Window;

// Runs the whole setup; returns when the desktop main loop has ended.
void RunSetup();

// The continuation of the game selection: binds and loads the chosen family's configuration and
// opens the main menu. Works while the screen is not yet open.
void StartSetupForGame();

// Opens the text screen with the configured video driver and the window icon; ends the process
// with status -1 when it cannot.
void OpenScreen();

// Titles the desktop after the selected family.
void UpdateWindowTitle();

void OpenMainMenu();
void OpenQuitPrompt();

// Saves both files, runs the game with the setup's own arguments and ends the process with
// status 0 whatever the game did. When a file cannot be saved, a message box says why and the
// setup goes on without starting the game.
void SaveAndLaunch();

// The main menu's key listener: follows the hidden key sequence and, once it is complete,
// switches the controls to the alternative layout. True when the key was consumed.
bool MainMenuKeyListener(TS_Window *window, int key);

// Forgets a partly typed key sequence. For a fresh start (tests).
void ResetMainMenuKeySequence();
