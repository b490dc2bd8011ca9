// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/display.h"

#include <cstdlib>
#include <initializer_list>

#include "config/config.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "textscreen/textscreen.h"

// Keeps the display settings, ties them to configuration entries and builds the two windows that
// edit them. The config entries and the widgets work on the same global variables, so a change in
// a window needs no separate apply step. The main window owns the flow: it creates the size table,
// fills it, and hands its pointer to the "Advanced" action, whose aspect-ratio box rebuilds that
// table through FillWindowSizeTable. Which entries and boxes exist depends on selected_mission, so
// a game must be applied before binding or opening anything here.
int fullscreen = 1;
int aspect_ratio_correct = 1;
int window_width = 640;
int window_height = 480;
int fullscreen_width = 0;
int fullscreen_height = 0;
int startup_delay = 1000;
int graphical_startup = 1;
int show_envorn = 1;
int show_diskicon = 1;
int png_screenshots = 0;
int usegamma = 0;
int force_software_renderer = 0;
// Heap copies even when empty, because ReplaceString passes the old value to free.
char *video_driver = M_DupString("");
char *window_position = M_DupString("");

namespace {

constexpr const char *help_url = QV_HELP_BASE_URL "setup-display";

// Both lists end with a zero width.
const WindowSize window_sizes_scaled[] = {
    {320, 240},  {512, 400},  {640, 480},   {800, 600},   {960, 720},
    {1024, 800}, {1280, 960}, {1600, 1200}, {1920, 1440}, {0, 0},
};

// Whole multiples of 320x200, from one to five times.
const WindowSize window_sizes_unscaled[] = {
    {320, 200}, {640, 400}, {960, 600}, {1280, 800}, {1600, 1000}, {0, 0},
};

// The current size when no size of the list in use has its width, so that it still shows.
WindowSize current_size;

// Set by the first SetVideoDriverEnv: whether the environment named a driver before we did.
bool video_env_checked = false;
bool video_env_from_system = false;

// The environment string we put in; kept alive because putenv may keep the pointer.
char *video_env_string = nullptr;

bool MissionIs(std::initializer_list<GameMission> missions) {
    for (GameMission mission : missions) {
        if (selected_mission == mission) {
            return true;
        }
    }
    return false;
}

// Like the two tests below, this reads selected_mission at each call, so the answer follows the
// latest ApplyGame.
bool HasGraphicalStartup() {
    return MissionIs({MISSION_UMBRANE, MISSION_RUNAK, MISSION_TOLVAR});
}

bool HasEnvornScreen() {
    return MissionIs({MISSION_VORN, MISSION_UMBRANE, MISSION_TOLVAR});
}

bool HasDiskIcon() {
    return MissionIs({MISSION_VORN, MISSION_TOLVAR});
}

// A radio button's value is only the width; the height follows from the record it stands for.
void SizeSelected(TS_Widget *, void *user_data) {
    const auto *size = static_cast<const WindowSize *>(user_data);
    window_width = size->width;
    window_height = size->height;
}

// The record's address stays behind as the signal's user data, so it must outlive the button. The
// list entries and current_size do, having static storage.
void AddSizeButton(TS_Table *table, const WindowSize *size) {
    char label[15];
    M_FormatString(label, sizeof(label), "%ix%i", size->width, size->height);
    TS_RadioButton *button = TS_NewRadioButton(label, &window_width, size->width);
    TS_AddToTable(table, button);
    TS_SignalConnect(TS_WIDGET(button), "selected", SizeSelected, const_cast<WindowSize *>(size));
}

// The old string is freed before the copy is made, so `text` must not point into it.
void ReplaceString(char **variable, const char *text) {
    free(*variable);
    *variable = M_DupString(text);
}

} // namespace

void BindDisplayVariables() {
    M_BindConfigInt("aspect_ratio_correct", &aspect_ratio_correct);
    M_BindConfigInt("fullscreen", &fullscreen);
    M_BindConfigInt("fullscreen_width", &fullscreen_width);
    M_BindConfigInt("fullscreen_height", &fullscreen_height);
    M_BindConfigInt("window_width", &window_width);
    M_BindConfigInt("window_height", &window_height);
    M_BindConfigInt("startup_delay", &startup_delay);
    M_BindConfigString("video_driver", &video_driver);
    M_BindConfigString("window_position", &window_position);
    M_BindConfigInt("usegamma", &usegamma);
    M_BindConfigInt("png_screenshots", &png_screenshots);
    M_BindConfigInt("force_software_renderer", &force_software_renderer);

    // An entry is bound only for the families that have the feature; otherwise the variable just
    // keeps its value. Runak, for example, binds graphical_startup but neither show_envorn nor
    // show_diskicon.
    if (HasEnvornScreen()) {
        M_BindConfigInt("show_envorn", &show_envorn);
    }
    if (HasDiskIcon()) {
        M_BindConfigInt("show_diskicon", &show_diskicon);
    }
    if (HasGraphicalStartup()) {
        M_BindConfigInt("graphical_startup", &graphical_startup);
    }
}

void SetVideoDriverEnv() {
    // Only the first call may look: after our own putenv the variable is set too, and a later look
    // would take our value for the user's.
    if (!video_env_checked) {
        video_env_checked = true;
        video_env_from_system = PL_GetEnv("SDL_VIDEODRIVER").has_value();
    }
    // A driver the user chose in the environment wins over the configuration file.
    if (video_env_from_system || video_driver == nullptr || video_driver[0] == '\0') {
        return;
    }
    char *env_string = M_StringJoin("SDL_VIDEODRIVER=", video_driver, nullptr);
    // On failure the environment did not take the new string, so it can be freed, and the one put
    // in earlier must stay allocated.
    if (putenv(env_string) != 0) {
        free(env_string);
        return;
    }
    // The environment now holds the new string, so the one we put in before is no longer used.
    free(video_env_string);
    video_env_string = env_string;
}

void FillWindowSizeTable(TS_Widget *, void *size_table) {
    auto *table = static_cast<TS_Table *>(size_table);
    // This runs again at each change of the aspect-ratio box, so the old buttons have to go first
    // or they would pile up.
    TS_ClearTable(table);
    // Three columns of 14 fill the 42 that OpenDisplayDialog gives the window.
    TS_SetColumnWidths(table, 14, 14, 14);
    TS_AddToTable(table, TS_NewSeparator("Window size"));

    const WindowSize *sizes = aspect_ratio_correct ? window_sizes_scaled : window_sizes_unscaled;
    bool have_current = false;
    for (const WindowSize *size = sizes; size->width != 0; ++size) {
        AddSizeButton(table, size);
        // Only the width decides, as the radio buttons compare only window_width.
        if (size->width == window_width) {
            have_current = true;
        }
    }
    // With a window of 800x600, the scaled list has the width 800 and nothing is added; the
    // unscaled list goes from 640 to 960, so an extra "800x600" button appears.
    if (!have_current) {
        // A copy is needed because picking another size overwrites window_width and window_height,
        // while this button must still lead back to the earlier size.
        current_size = {window_width, window_height};
        AddSizeButton(table, &current_size);
    }
}

void OpenAdvancedDisplayDialog(TS_Widget *, void *size_table) {
    TS_Window *window = TS_NewWindow("Advanced display options");
    TS_SetWindowHelpURL(window, help_url);
    TS_SetColumnWidths(window, 40);

    TS_CheckBox *aspect = TS_NewCheckBox("Fix aspect ratio", &aspect_ratio_correct);
    TS_CheckBox *startup = TS_NewCheckBox("Graphical startup", &graphical_startup);
    TS_CheckBox *envorn = TS_NewCheckBox("Show ENVORN screen on exit", &show_envorn);
    TS_CheckBox *png = TS_NewCheckBox("Save screenshots in PNG format", &png_screenshots);

    // The two conditional boxes use the same tests as BindDisplayVariables, so a family is not
    // offered a switch that has no entry in its configuration.
    TS_AddWidgets(window, aspect, TS_IncludeIf(HasGraphicalStartup(), startup),
                  TS_IncludeIf(HasEnvornScreen(), envorn), png, nullptr);

    // The two size lists differ by this setting, so the table in the main window is rebuilt as
    // soon as the box changes.
    TS_SignalConnect(TS_WIDGET(aspect), "changed", FillWindowSizeTable, size_table);
}

void OpenDisplayDialog() {
    TS_Window *window = TS_NewWindow("Display Configuration");
    TS_SetWindowHelpURL(window, help_url);

    TS_Table *size_table = TS_NewTable(3);
    // The size table is tied to fullscreen being 0, as window_width and window_height matter for
    // windowed mode.
    TS_AddWidgets(window, TS_NewCheckBox("Full screen", &fullscreen),
                  TS_NewConditional(&fullscreen, 0, size_table), nullptr);
    TS_SetColumnWidths(window, 42);
    TS_SetWindowPosition(window, TS_HORIZ_CENTER, TS_VERT_TOP, 40, 6);

    // The first fill is a direct call; later ones come from the signal in the advanced window.
    FillWindowSizeTable(nullptr, size_table);

    TS_WindowAction *advanced = TS_NewWindowAction('a', "Advanced");
    TS_SetWindowAction(window, TS_ACTION_CENTER, advanced);
    TS_SignalConnect(TS_WIDGET(advanced), "pressed", OpenAdvancedDisplayDialog, size_table);
}

// Repeats the initial values at the top of the file, so a changed default has to be changed in
// both places.
void ResetDisplayVariables() {
    fullscreen = 1;
    aspect_ratio_correct = 1;
    window_width = 640;
    window_height = 480;
    fullscreen_width = 0;
    fullscreen_height = 0;
    startup_delay = 1000;
    graphical_startup = 1;
    show_envorn = 1;
    show_diskicon = 1;
    png_screenshots = 0;
    usegamma = 0;
    force_software_renderer = 0;
    ReplaceString(&video_driver, "");
    ReplaceString(&window_position, "");
    // The next SetVideoDriverEnv looks at the environment afresh. video_env_string is kept, since
    // the environment may still point to it.
    video_env_checked = false;
    video_env_from_system = false;
}
