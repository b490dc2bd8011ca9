// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/multiplayer.h"

#include <cstdlib>

#include "foundation/misc.h"
#include "platform/platform.h"
#include "textscreen/textscreen.h"

char *player_name = nullptr;
char *chat_macros[NUM_CHAT_MACROS] = {};

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-multi-config";

const char *const default_chat_macros[NUM_CHAT_MACROS] = {
    "Good game, everyone!",
    "Hang on, back in a moment.",
    "Could use a hand here!",
    "On my way.",
    "Nice shot!",
    "Watch your back!",
    "Follow me.",
    "Thanks for the help!",
    "Regrouping at the start.",
    "Well played, all.",
};

} // namespace

void SetChatMacroDefaults() {
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        if (chat_macros[i] == nullptr) {
            chat_macros[i] = M_DupString(default_chat_macros[i]);
        }
    }
}

void SetPlayerNameDefault() {
    // The platform layer gives the environment as UTF-8: converted from the OEM code page where
    // the system keeps it in that, read as wide text on Windows. A name already held is UTF-8.
    std::optional<std::string> name;
    if (player_name == nullptr) {
        name = PL_GetEnv("USER");
        if (!name) {
            name = PL_GetEnv("USERNAME");
        }
    }
    char *replacement = M_DupString(player_name != nullptr ? player_name
                                    : name                 ? name->c_str()
                                                           : "player");
    free(player_name);
    player_name = replacement;
}

void OpenMultiplayerConfigDialog() {
    TS_Window *window = TS_NewWindow("Multiplayer Configuration");
    TS_SetWindowHelpURL(window, help_url);

    TS_AddWidgets(
        window, TS_NewStrut(0, 1),
        TS_NewHorizBox(TS_NewLabel("Player name:  "), TS_NewInputBox(&player_name, 25), nullptr),
        TS_NewStrut(0, 1), TS_NewSeparator("Chat macros"), nullptr);

    TS_Table *table = TS_NewTable(2);
    // Rows are numbered 1 to 10 like the keys that send them, so row 10 is macro 0.
    for (int i = 1; i <= NUM_CHAT_MACROS; ++i) {
        char text[10];
        M_FormatString(text, sizeof(text), "#%i ", i);
        TS_Label *label = TS_NewLabel(text);
        TS_SetLabelFgColor(label, TS_COLOR_BRIGHT_CYAN);
        TS_AddWidgets(table, label, TS_NewInputBox(&chat_macros[i % NUM_CHAT_MACROS], 40), nullptr);
    }
    TS_AddToTable(window, table);
}

void ResetMultiplayerVariables() {
    free(player_name);
    player_name = nullptr;
    for (char *&macro : chat_macros) {
        free(macro);
        macro = nullptr;
    }
}
