// Opens the text screen with two windows of labels, buttons, check boxes and radio buttons and
// runs the main loop until every window has been closed (Escape closes the active one).
#include <cstdio>

#include "textscreen/textscreen.h"

namespace {

int sound_enabled = 1;
int mouse_captured = 0;
int detail_level = 1;

const char *const detail_names[] = {"Low", "Medium", "High"};

void ShowAbout(TS_Widget *, void *) {
    TS_MessageBox("About", "A demonstration of the text-screen toolkit.\n"
                           "Press ESC or click Close to go back.");
}

void ShowSettings(TS_Widget *, void *) {
    TS_MessageBox("Current settings", "Sound: %s\nMouse captured: %s\nDetail: %s",
                  sound_enabled ? "on" : "off", mouse_captured ? "yes" : "no",
                  detail_names[detail_level]);
}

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

void OpenSettingsWindow() {
    TS_Window *window = TS_NewWindow("Text-screen demo");
    TS_SetWindowPosition(window, TS_HORIZ_CENTER, TS_VERT_CENTER, 46, 13);

    TS_Table *detail = TS_NewTable(3);
    for (int i = 0; i < 3; ++i) {
        TS_AddToTable(detail, TS_NewRadioButton(detail_names[i], &detail_level, i));
    }

    TS_AddWidgets(window, TS_NewLabel("Change a few settings, then look at them."),
                  TS_NewCheckBox("Sound effects", &sound_enabled),
                  TS_NewInvertedCheckBox("Leave the mouse free", &mouse_captured),
                  TS_NewSeparator("Detail"), detail, TS_NewSeparator(nullptr),
                  TS_NewButtonWithCallback("Show the current settings", ShowSettings, nullptr),
                  TS_NewButtonWithCallback("About this demo", ShowAbout, nullptr),
                  TS_NewButtonWithCallback("Quit", CloseWindowOf, window), nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, TS_NewWindowAction('a', "About"));
    TS_SignalConnect(TS_WIDGET(window->actions[TS_ACTION_CENTER]), "pressed", ShowAbout, nullptr);
}

} // namespace

int main() {
    if (!TS_InitScreen()) {
        std::fprintf(stderr, "Failed to initialise the text screen.\n");
        return 1;
    }
    TS_SetDesktopTitle("Text-screen toolkit demo");

    OpenInfoWindow();
    OpenSettingsWindow();
    TS_MainLoop();

    TS_ShutdownScreen();
    return 0;
}
