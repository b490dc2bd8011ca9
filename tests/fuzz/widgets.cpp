// SPDX-License-Identifier: GPL-2.0-or-later
// A window of every kind of control, fed fuzzed texts, sizes and a stream of keys, typed
// characters and mouse clicks, drawn after every step; windows opened by the controls (dropdown
// lists, message boxes) take the keys like any other. Whatever the input, the desktop is left
// empty again.
#include "tests/fuzz/fuzz_screen.h"
#include "tests/fuzz/fuzz_support.h"
#include "textscreen/textscreen.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Values {
    int check = 0;
    int radio = 0;
    int number = 0;
    int spin = 0;
    float real = 0.0f;
    int choice = 0;
    char *text = nullptr;
};

const char *const choices[] = {"first", "second choice", "\xe2\x88\x9e"};

void RelabelPressed(TS_Widget *, void *label) {
    TS_SetLabel(static_cast<TS_Label *>(label), "pressed\nagain");
}

int Key(FuzzInput &input) {
    switch (input.Byte() % 4) {
    case 0:
        return input.Byte(); // ASCII and control keys
    case 1:
        return 0x80 + input.Byte(); // named keys
    case 2:
        return 256 + input.Byte() % 16; // mouse buttons
    default:
        return 384 + input.Range(0, 0x10ffff); // typed characters
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return FuzzOpenScreen();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    Values values;
    values.text = strdup(input.Text(64).c_str());
    values.number = input.Int();
    values.spin = input.Int();
    values.choice = input.Range(-1, 3);

    TS_Window *window = TS_NewWindow(input.Byte() & 1 ? input.Text(90).c_str() : nullptr);
    TS_SetTableColumns(TS_ToTable(window), input.Range(1, 4));
    TS_Label *label = TS_NewLabel(input.Text().c_str());
    TS_Table *inner = TS_NewTable(input.Range(1, 3));
    TS_AddWidgets(inner, TS_NewLabel(input.Text(40).c_str()),
                  TS_NewSpinControl(&values.spin, input.Int(), input.Int()),
                  TS_NewFloatSpinControl(&values.real, -10.0f, 10.0f), nullptr);
    TS_AddWidgets(window, label, TS_NewSeparator(input.Text(40).c_str()),
                  TS_NewButtonWithCallback(input.Text(40).c_str(), RelabelPressed, label),
                  TS_NewCheckBox(input.Text(40).c_str(), &values.check),
                  TS_NewRadioButton("one", &values.radio, 0),
                  TS_NewRadioButton("two", &values.radio, 1),
                  TS_NewInputBox(&values.text, input.Range(-2, 100)),
                  TS_NewIntInputBox(&values.number, input.Range(-2, 20)),
                  TS_NewDropDownList(&values.choice, choices, 3),
                  TS_NewConditional(&values.check, 1, TS_WIDGET(TS_NewLabel("checked"))),
                  TS_NewScrollPane(input.Range(-2, 90), input.Range(-2, 30), TS_WIDGET(inner)),
                  TS_NewStrut(input.Range(-2, 100), input.Range(-2, 30)), nullptr);
    TS_SetWindowPosition(window, input.Range(0, 2), input.Range(0, 2), input.Range(-100, 200),
                         input.Range(-100, 200));

    for (int step = 0; step < 64 && !input.empty(); ++step) {
        TS_Window *active = TS_GetActiveWindow();
        if (active == nullptr) {
            break;
        }
        switch (input.Byte() % 5) {
        case 0:
            TS_SetLabel(label, input.Text().c_str());
            break;
        case 1:
            SDL_WarpMouseInWindow(TS_GetScreenWindow(), input.Range(0, 1023), input.Range(0, 767));
            break;
        case 2:
            TS_MessageBox(nullptr, "%s", input.Text().c_str());
            break;
        default:
            TS_WindowKeyPress(active, Key(input));
            break;
        }
        // The cell buffer only; putting it on screen every step would cost more than the rest.
        if (TS_Window *top = TS_GetActiveWindow()) {
            TS_DrawWindow(top);
        }
    }
    TS_DrawDesktop();

    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    while (TS_Window *open = TS_GetActiveWindow()) {
        TS_CloseWindow(open);
    }
    free(values.text);
    return 0;
}
