// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/game_select.h"

#include "config/config.h"
#include "config/controls.h"
#include "foundation/args.h"
#include "foundation/error.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "setup/compatibility.h"
#include "setup/display.h"
#include "setup/gamepad.h"
#include "setup/keyboard.h"
#include "setup/mouse.h"
#include "setup/multiplayer.h"
#include "setup/sound.h"
#include "textscreen/textscreen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Decides which game family the setup program configures and ties that family's configuration
// entries to variables. SelectGame tries the command line, then the executable's name, then the
// IWADs it can find, and asks in a window only when several families remain. Whichever way wins,
// StartWith enters the user directory if requested, applies the family and runs the caller's
// continuation. ApplyGame records the choice in file-level state that the getters hand out, and
// BindGameVariables later branches on the selected mission, so a family has to be applied before
// binding for its own entries to be chosen.
const GameFamily game_families[GAME_FAMILY_COUNT] = {
    {"Vorn", MISSION_VORN, 0x3f, "vorn", "default.cfg", "quillaven-vorn.cfg", "quillaven-vorn"},
    {"Umbrane", MISSION_UMBRANE, 0x40, "umbrane", "umbrane.cfg", "quillaven-umbrane.cfg",
     "quillaven-umbrane"},
    {"Runak", MISSION_RUNAK, 0x80, "runak", "runak.cfg", "quillaven-runak.cfg", "quillaven-runak"},
    {"Tolvar", MISSION_TOLVAR, 0x100, "tolvar", "tolvar.cfg", "quillaven-tolvar.cfg",
     "quillaven-tolvar"},
};

GameMission selected_mission = MISSION_VORN;

int detaillevel;
int show_messages;
int screenblocks;
char *savedir;
char *back_flat;
char *nickname;
int comport;

namespace {

const char *const initial_title = "Vorn";

// An empty list with just its null terminator, so callers can walk the installed IWADs before a
// family is applied. It is static storage and must not reach free().
const IwadInfo *no_iwads[] = {nullptr};

const char *selected_title = initial_title;
// Null until a family is applied.
const GameFamily *selected_family = nullptr;
std::string game_executable;
// Owned; no_iwads until a game is applied.
const IwadInfo **installed_iwads = no_iwads;
// Set only when the selection window stays open for a choice; the other paths pass their
// continuation straight to StartWith.
void (*pending_start)() = nullptr;

// Frees the array but not the entries it points to. Falling back to no_iwads makes a repeated call
// harmless and leaves no dangling pointer.
void FreeInstalledIwads() {
    if (installed_iwads != no_iwads) {
        free(static_cast<void *>(installed_iwads));
    }
    installed_iwads = no_iwads;
}

// A null first element means that nothing was found. The array belongs to the caller, so it is
// freed once that element has been tested.
bool FamilyHasIwads(const GameFamily &family) {
    const IwadInfo **list = ListAvailableIwads(family.iwad_mask);
    bool found = list[0] != nullptr;
    free(static_cast<void *>(list));
    return found;
}

// With "-userdir" (which the menu entries give, as a menu starts programs in the home
// directory) the setup works in the family's per-user directory: its configuration files go
// there, the IWADs are also looked for there, and the game it starts runs there. Without it the
// setup works where it was started. Windows has no such directory: the files stay beside the
// game.
void EnterUserDirectory(const GameFamily *family) {
    if (!M_ArgExists("-userdir")) {
        return;
    }
    const std::string name = std::string("quillaven-") + family->name;
    std::string directory;
    int error = PL_UserDataDirectory(name.c_str(), &directory);
    if (error == ENOSYS) {
        return;
    }
    // A failure to enter the directory lands in the same variable as a failure to find it, so the
    // one check below reports both.
    if (error == 0) {
        error = PL_SetWorkingDirectory(directory.c_str());
    }
    if (error != 0) {
        I_Error("Failed to open the directory of %s's files (%s): %s", family->title,
                directory.empty() ? name.c_str() : directory.c_str(), PL_ErrorText(error).c_str());
    }
}

// The directory change must come first: ApplyGame searches for IWADs and sets configuration file
// names without a path, and both depend on the working directory.
void StartWith(const GameFamily *family, void (*start)()) {
    EnterUserDirectory(family);
    ApplyGame(family);
    start();
}

// "pressed" of a family's button in the "Select game" window, which stays open below whatever
// the continuation opens.
void FamilyButtonPressed(TS_Widget *, void *user_data) {
    StartWith(static_cast<const GameFamily *>(user_data), pending_start);
}

const GameFamily *FamilyByName(const char *name) {
    for (const GameFamily &family : game_families) {
        if (strcmp(name, family.name) == 0) {
            return &family;
        }
    }
    return nullptr;
}

// The setup executable's own name may carry the family's name, e.g. quillaven-umbrane-setup.
const GameFamily *FamilyInExecutableName() {
    const char *executable = M_ExecutableName();
    for (const GameFamily &family : game_families) {
        // A substring match in which the first family in table order wins; a plain
        // "quillaven-setup" matches none and leads on to the IWAD search.
        if (strstr(executable, family.name) != nullptr) {
            return &family;
        }
    }
    return nullptr;
}

// The screen and game entries' defaults; Runak's save directory and Tolvar's screen size are set
// when they are bound.
void ResetScreenAndGameVariables() {
    detaillevel = 0;
    show_messages = 1;
    screenblocks = 9;
    // The strings here must be null or heap-allocated, since each reset frees them. That is why
    // the back_flat default is a duplicate and not the literal itself.
    free(savedir);
    savedir = nullptr;
    free(back_flat);
    back_flat = M_DupString("F_PAVE01");
    free(nickname);
    nickname = nullptr;
    comport = 0;
}

void BindScreenAndGameVariables() {
    ResetScreenAndGameVariables();
    switch (selected_mission) {
    case MISSION_UMBRANE:
        M_BindConfigInt("screenblocks", &screenblocks);
        break;
    case MISSION_RUNAK: {
        M_BindConfigString("savedir", &savedir);
        M_BindConfigInt("messageson", &show_messages);
        // Replaces the null default with a string this code owns. An empty result means there is
        // no directory to use, and the fallback becomes "runkdata" plus the separator, for example
        // "runkdata/".
        free(savedir);
        savedir = M_GetSaveDirectory();
        if (savedir[0] == '\0') {
            free(savedir);
            savedir = M_StringJoin("runkdata", PL_DIR_SEPARATOR_STR, nullptr);
        }
        M_BindConfigInt("screenblocks", &screenblocks);
        break;
    }
    case MISSION_TOLVAR:
        // Overrides the general default of 9. The same variable serves the other families as
        // "screenblocks" but is bound here as "screensize".
        screenblocks = 10;
        M_BindConfigString("back_flat", &back_flat);
        M_BindConfigString("nickname", &nickname);
        M_BindConfigInt("screensize", &screenblocks);
        M_BindConfigInt("comport", &comport);
        break;
    default:
        M_BindConfigInt("detaillevel", &detaillevel);
        M_BindConfigInt("show_messages", &show_messages);
        M_BindConfigInt("screenblocks", &screenblocks);
        break;
    }
}

void BindMultiplayerVariables() {
    M_BindConfigString("player_name", &player_name);
    for (int i = 0; i < NUM_CHAT_MACROS; ++i) {
        char name[32];
        M_FormatString(name, sizeof name, "chatmacro%i", i);
        M_BindConfigString(name, &chat_macros[i]);
    }

    const char *player_keys;
    switch (selected_mission) {
    case MISSION_TOLVAR:
        // The player name and chat macros are already bound at this point; Tolvar gets no
        // per-player chat keys.
        return;
    case MISSION_RUNAK:
        player_keys = "brygjwhp";
        break;
    case MISSION_UMBRANE:
        player_keys = "gyrb";
        break;
    default:
        player_keys = "gibr";
        break;
    }
    // The string's length doubles as the player count: "brygjwhp" gives 8 and "gibr" gives 4.
    // Letter i becomes player i's key, written after BindChatControls so that these letters stand
    // whatever that call stored.
    int count = static_cast<int>(strlen(player_keys));
    BindChatControls(count);
    for (int i = 0; i < count; ++i) {
        key_multi_msgplayer[i] = player_keys[i];
    }
}

} // namespace

void SelectGame(void (*start)()) {
    int index = M_ArgIndex("-game", 0);
    // Index 0 is the program's own name, so only a positive index means the option was given.
    if (index > 0) {
        // "-game" as the last argument names no family, which is as wrong as a misspelt name.
        const char *name = index + 1 < qv_argc ? qv_argv[index + 1] : "";
        const GameFamily *family = FamilyByName(name);
        if (family == nullptr) {
            I_Error("Invalid parameter - '%s'", name);
        }
        StartWith(family, start);
        return;
    }

    if (const GameFamily *family = FamilyInExecutableName()) {
        StartWith(family, start);
        return;
    }

    TS_Window *window = TS_NewWindow("Select game");
    TS_AddToTable(window, TS_NewLabel("Select a game to configure:\n"));
    const GameFamily *found = nullptr;
    int found_count = 0;
    for (const GameFamily &family : game_families) {
        if (FamilyHasIwads(family)) {
            // The cast only satisfies the callback's untyped pointer; FamilyButtonPressed turns it
            // back into a pointer to const.
            TS_AddToTable(window, TS_NewButtonWithCallback(family.title, FamilyButtonPressed,
                                                           const_cast<GameFamily *>(&family)));
            found = &family;
            ++found_count;
        }
    }
    TS_AddToTable(window, TS_NewStrut(0, 1));

    // Returns with the window still open, so the continuation runs later, from a button press.
    // With one family or none there is nothing to ask: the window is closed and the continuation
    // runs before this function returns, using the first table entry, Vorn, when no IWADs were
    // found.
    if (found_count >= 2) {
        pending_start = start;
        return;
    }
    TS_CloseWindow(window);
    StartWith(found_count == 1 ? found : &game_families[0], start);
}

// May run again, as the selection window stays open and another family can be pressed; the
// previous IWAD list is freed first. The pointer is kept, so the family must outlive the
// selection, as the table's entries do.
void ApplyGame(const GameFamily *family) {
    selected_family = family;
    FreeInstalledIwads();
    installed_iwads = ListAvailableIwads(family->iwad_mask);
    selected_mission = family->mission;
    game_executable = std::string(family->executable) + PL_EXE_SUFFIX;
    selected_title = family->title;
    M_SetConfigFileNames(family->config_file, family->extra_config_file);
}

const char *GetGameTitle() {
    return selected_title;
}

const GameFamily *GetSelectedFamily() {
    return selected_family;
}

// Empty until a family is applied. The pointer is good only until the next ApplyGame or
// ResetGameSelection changes the string.
const char *GetGameExecutable() {
    return game_executable.c_str();
}

// The array stays owned here: callers must not free it, nor keep it across another ApplyGame or a
// reset.
const IwadInfo **GetInstalledIwads() {
    return installed_iwads;
}

void BindGameVariables() {
    // Has to come first, or it could undo defaults that later steps write, such as the player chat
    // keys.
    ResetControlDefaults();
    BindBasicControls();
    BindWeaponControls();
    BindAutomapControls();
    BindMenuControls();
    if (selected_mission == MISSION_UMBRANE || selected_mission == MISSION_RUNAK) {
        BindFlyLookInventoryControls();
    }
    if (selected_mission == MISSION_RUNAK) {
        BindJumpArtifactControls();
    }
    if (selected_mission == MISSION_TOLVAR) {
        BindTolvarControls();
    }

    BindCompatibilityVariables();
    BindDisplayVariables();
    BindGamepadVariables();
    BindKeyboardVariables();
    BindMouseVariables();
    BindSoundVariables();

    BindScreenAndGameVariables();
    BindMultiplayerVariables();
}

// Returns the selection and the screen and game entries to their initial values. The working
// directory and the configuration file names are left as the last family set them.
void ResetGameSelection() {
    selected_mission = MISSION_VORN;
    selected_title = initial_title;
    selected_family = nullptr;
    game_executable.clear();
    FreeInstalledIwads();
    pending_start = nullptr;
    ResetScreenAndGameVariables();
}
