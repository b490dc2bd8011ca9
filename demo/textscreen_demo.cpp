// SPDX-License-Identifier: GPL-2.0-or-later
// Opens the text screen with windows of labels, buttons, check boxes, radio buttons, input
// boxes, a spin control, a dropdown list, a scroll pane and a file selector, and runs the main
// loop until every window has been closed (Escape closes the active one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textscreen/textscreen.h"

namespace {

// The widgets are given the addresses of these variables, so they live at file scope and outlast
// the windows. ShowSettings and ShowControlValues read them when their button is pressed.
int sound_enabled = 1;
int mouse_captured = 0;
// Index into detail_names, so it must stay 0 to 2; the start value 1 shows "Medium".
int detail_level = 1;

const char *const detail_names[] = {"Low", "Medium", "High"};

// The input boxes own these after their first commit, so they start as heap strings.
char *player_name = nullptr;
char *server_address = nullptr;
char *music_pack_path = nullptr;
int udp_port = 2342;
int volume = 8;
// Index into skill_names, whose length 5 is repeated in the TS_NewDropDownList call; both must
// change together.
int skill = 2;

const char *const skill_names[] = {"Easy", "Fair", "Medium", "Hard", "Nightmare"};
constexpr int kServerCount = 12;

// `*variable` must be null or a heap string, since it is freed here. The copy is made first, so
// `text` may point into the old string.
void ReplaceString(char **variable, const char *text) {
    char *copy = strdup(text);
    std::free(*variable);
    *variable = copy;
}

// Used both as the callback of the "About this demo" button and as the handler of the window's
// centre action; it needs neither argument.
void ShowAbout(TS_Widget *, void *) {
    TS_MessageBox("About", "A demonstration of the text-screen toolkit.\n"
                           "Press ESC or click Close to go back.");
}

void ShowSettings(TS_Widget *, void *) {
    TS_MessageBox("Current settings", "Sound: %s\nMouse captured: %s\nDetail: %s",
                  sound_enabled ? "on" : "off", mouse_captured ? "yes" : "no",
                  detail_names[detail_level]);
}

// The three strings go straight to %s, so main gives each of them a value before the button can be
// pressed.
void ShowControlValues(TS_Widget *, void *) {
    TS_MessageBox(
        "Current values", "Name: %s\nPort: %i\nVolume: %i\nSkill: %s\nMusic pack: %s\nServer: %s",
        player_name, udp_port, volume, skill_names[skill], music_pack_path, server_address);
}

// A server button fills the address box, which shows its variable at every draw.
void PickServer(TS_Widget *, void *index) {
    char address[32];
    // The button's index travels inside the pointer itself and is never dereferenced. Index 0
    // gives a last number of 10 and index 11 gives 21. The port is read at the press, so an edit
    // in the port box counts.
    std::snprintf(address, sizeof(address), "192.168.0.%d:%d",
                  static_cast<int>(reinterpret_cast<intptr_t>(index)) + 10, udp_port);
    ReplaceString(&server_address, address);
}

// The window to close arrives as the callback's user data, so no global has to remember it.
void CloseWindowOf(TS_Widget *, void *window) {
    TS_CloseWindow(static_cast<TS_Window *>(window));
}

void OpenInfoWindow() {
    TS_Window *window = TS_NewWindow("Keys");
    TS_SetWindowPosition(window, TS_HORIZ_LEFT, TS_VERT_TOP, 2, 2);
    TS_AddWidgets(window,
                  TS_NewLabel("Tab and the arrow keys move\n"
                              "the selection; Enter or Space\n"
                              "activates it; the mouse works\n"
                              "too. ESC closes a window."),
                  nullptr);
}

// Has the signature of a button callback so that "More controls..." can open the window; main
// calls it directly with null arguments. Each call builds a new window over the same variables.
void OpenControlsWindow(TS_Widget *, void *) {
    TS_Window *window = TS_NewWindow("More controls");
    TS_SetWindowPosition(window, TS_HORIZ_RIGHT, TS_VERT_TOP, 79, 1);

    TS_Table *form = TS_NewTable(2);
    // The table has two columns, so the arguments must keep alternating between a label and its
    // field.
    TS_AddWidgets(form, TS_NewLabel("Player name "), TS_NewInputBox(&player_name, 20),
                  TS_NewLabel("UDP port"), TS_NewIntInputBox(&udp_port, 5), TS_NewLabel("Volume"),
                  TS_NewSpinControl(&volume, 0, 15), TS_NewLabel("Skill"),
                  TS_NewDropDownList(&skill, skill_names, 5), TS_NewLabel("Music pack"),
                  TS_NewFileSelector(&music_pack_path, 24,
                                     "Select directory containing music packs", TS_DIRECTORY),
                  nullptr);

    TS_Table *servers = TS_NewTable(1);
    for (int i = 0; i < kServerCount; ++i) {
        char label[40];
        // Names count from 1 but the last number from 10, so i = 0 reads "Server  1" with 10. The
        // offset must match the one in PickServer.
        std::snprintf(label, sizeof(label), "Server %2d  192.168.0.%d", i + 1, i + 10);
        TS_AddToTable(servers, TS_NewButtonWithCallback(label, PickServer,
                                                        reinterpret_cast<void *>(intptr_t{i})));
    }

    // The null after the address box ends the list of the horizontal box, and the last null ends
    // the window's list.
    TS_AddWidgets(
        window, form, TS_NewSeparator("Servers"), TS_NewScrollPane(36, 4, servers),
        TS_NewHorizBox(TS_NewLabel("Address "), TS_NewInputBox(&server_address, 27), nullptr),
        TS_NewSeparator(nullptr),
        TS_NewButtonWithCallback("Show the values", ShowControlValues, nullptr), nullptr);
}

void OpenSettingsWindow() {
    TS_Window *window = TS_NewWindow("Text-screen demo");
    TS_SetWindowPosition(window, TS_HORIZ_CENTER, TS_VERT_CENTER, 46, 13);

    TS_Table *detail = TS_NewTable(3);
    for (int i = 0; i < 3; ++i) {
        // Button i stands for the value i in detail_level, so the order of detail_names fixes the
        // meaning of the number.
        TS_AddToTable(detail, TS_NewRadioButton(detail_names[i], &detail_level, i));
    }

    // The inverted box is ticked while mouse_captured is 0. "Quit" closes this window only, so the
    // main loop goes on while others are open.
    TS_AddWidgets(window, TS_NewLabel("Change a few settings, then look at them."),
                  TS_NewCheckBox("Sound effects", &sound_enabled),
                  TS_NewInvertedCheckBox("Leave the mouse free", &mouse_captured),
                  TS_NewSeparator("Detail"), detail, TS_NewSeparator(nullptr),
                  TS_NewButtonWithCallback("Show the current settings", ShowSettings, nullptr),
                  TS_NewButtonWithCallback("About this demo", ShowAbout, nullptr),
                  TS_NewButtonWithCallback("More controls...", OpenControlsWindow, nullptr),
                  TS_NewButtonWithCallback("Quit", CloseWindowOf, window), nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, TS_NewWindowAction('a', "About"));
    // The signal is connected to the action found in the window's slot, so the new action must be
    // set first.
    TS_SignalConnect(TS_WIDGET(window->actions[TS_ACTION_CENTER]), "pressed", ShowAbout, nullptr);
}

} // namespace

int main() {
    if (!TS_InitScreen()) {
        std::fprintf(stderr, "Failed to initialise the text screen.\n");
        return 1;
    }
    TS_SetDesktopTitle("Text-screen toolkit demo");
    // Heap copies must be in place before the windows open, because ReplaceString and the end of
    // main free whatever these variables hold.
    player_name = strdup("Player");
    server_address = strdup("");
    music_pack_path = strdup("");

    OpenInfoWindow();
    OpenSettingsWindow();
    OpenControlsWindow(nullptr, nullptr);
    TS_MainLoop();

    TS_ShutdownScreen();
    // These may no longer be the strings allocated above, but the variables own the current ones.
    // They are freed only once the main loop and the screen are done with them.
    std::free(player_name);
    std::free(server_address);
    std::free(music_pack_path);
    return 0;
}
