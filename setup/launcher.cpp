#include "setup/launcher.h"

#include "config/config.h"
#include "foundation/args.h"
#include "foundation/error.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "textscreen/textscreen.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HasWhitespace(const char *text) {
    for (; *text != '\0'; ++text) {
        if (isspace(static_cast<unsigned char>(*text))) {
            return true;
        }
    }
    return false;
}

// The game is always looked for beside the setup itself, never on the search path.
std::string GameExecutablePath() {
    std::string own_path = PL_ExecutablePath();
    size_t separator = own_path.rfind(PL_DIR_SEPARATOR);
    std::string directory =
        separator == std::string::npos ? std::string() : own_path.substr(0, separator + 1);
    return directory + GetGameExecutable();
}

void TestActionPressed(TS_Widget *, void *) {
    TestControls();
}

} // namespace

char *TempFilePath(const char *name) {
    std::optional<std::string> temp_directory = PL_GetEnv("TEMP");
    return M_StringJoin(temp_directory ? temp_directory->c_str() : ".", PL_DIR_SEPARATOR_STR, name,
                        nullptr);
}

ResponseFile *NewResponseFile() {
    char *path = TempFilePath("quillave.rsp");
    // The temporary directory may be shared: a file or link someone left at this name must
    // neither be written through nor let others read the arguments.
    FILE *file = PL_CreateFileExclusive(path, true);
    if (file == nullptr) {
        free(path);
        fprintf(stderr, "Error opening response file\n");
        exit(-1);
    }
    ResponseFile *response_file = new ResponseFile{path, file};
    free(path);
    return response_file;
}

void AddResponseLine(ResponseFile *response_file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(response_file->file, format, args);
    va_end(args);
    fputc('\n', response_file->file);
}

void AddPassThroughArgs(ResponseFile *response_file) {
    for (int i = 1; i < qv_argc; ++i) {
        const char *arg = qv_argv[i];
        if (HasWhitespace(arg)) {
            AddResponseLine(response_file, "\"%s\"", arg);
        } else {
            AddResponseLine(response_file, "%s", arg);
        }
    }
}

int RunGame(ResponseFile *response_file) {
    fclose(response_file->file);
    std::string argument = "@" + response_file->path;
    std::string game = GameExecutablePath();
    std::string failure;
    int result = PL_RunProgram(game, argument, &failure);
    if (!failure.empty()) {
        // Otherwise the setup would just end (or return to the dialog) without a word.
        I_ReportError("Failed to start the game '%s': %s", game.c_str(), failure.c_str());
    }
    PL_RemoveFile(response_file->path.c_str());
    delete response_file;
    return result;
}

void TestControls() {
    TS_Window *message_box =
        TS_MessageBox("Starting Vorn", "Starting Vorn to test the\nsettings.  Please wait.");
    // The setup is not redrawn while the game runs, so the message has to be on screen now.
    TS_DrawDesktop();

    char *main_path = TempFilePath("tmp.cfg");
    char *extra_path = TempFilePath("extratmp.cfg");
    M_SaveConfigFilesTo(main_path, extra_path);

    ResponseFile *response_file = NewResponseFile();
    AddResponseLine(response_file, "-testcontrols");
    AddResponseLine(response_file, "-config \"%s\"", main_path);
    AddResponseLine(response_file, "-extraconfig \"%s\"", extra_path);
    RunGame(response_file);

    TS_CloseWindow(message_box);
    PL_RemoveFile(main_path);
    PL_RemoveFile(extra_path);
    free(main_path);
    free(extra_path);
}

TS_WindowAction *NewTestAction() {
    TS_WindowAction *action = TS_NewWindowAction('t', "Test");
    TS_SignalConnect(TS_WIDGET(action), "pressed", TestActionPressed, nullptr);
    return action;
}
