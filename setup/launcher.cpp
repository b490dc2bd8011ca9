// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/launcher.h"

#include "config/config.h"
#include "foundation/args.h"
#include "foundation/error.h"
#include "foundation/message.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "setup/run_action.h"
#include "textscreen/textscreen.h"

#include <cctype>
#include <cerrno>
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
    // Without its own path the setup can only look in the working directory.
    return SetupProgramDirectory() + GetGameExecutable();
}

constexpr const char *kRunPrefix = "quillave-";

// A new private directory inside the temporary directory, for the files of one run; 0 or the
// error. Whatever ends the process, the run's files go with it, except that a game still
// running keeps them (RemoveEndedRuns clears them after it).
int MakeRunDirectory(std::string *directory) {
    return PL_MakeRunDirectory(PL_TemporaryDirectory().c_str(), kRunPrefix, directory);
}

// A path that cannot go now (the game left a file in the directory, or something still holds the
// file open, as a virus scanner may) stays registered, so that the exit tries again.
void RemoveRunPath(const std::string &path, bool directory) {
    const int error = directory ? PL_RemoveDirectory(path.c_str()) : PL_RemoveFile(path.c_str());
    if (error == 0 || error == ENOENT) {
        PL_ForgetAtEnd(path.c_str());
    }
}

// A response file that is not there, or not whole, must start no game: the game would run
// without its arguments ("Connect" connecting nowhere). The run's files go at the exit.
[[noreturn]] void FailResponseFile() {
    // The message is for the shell's screen, not over the setup's.
    PL_RestoreTerminal();
    I_Warning("Error opening response file\n");
    I_ShowErrorBox("Error opening response file");
    I_Exit(-1);
}

ResponseFile *CreateResponseFile(const std::string &directory, bool owns_directory) {
    std::string path = directory + PL_DIR_SEPARATOR_STR + "quillave.rsp";
    FILE *file = nullptr;
    if (PL_RemoveAtEnd(path.c_str()) != 0 ||
        PL_CreateFileExclusive(path.c_str(), true, &file) != 0) {
        FailResponseFile();
    }
    return new ResponseFile{path, file, owns_directory ? directory : std::string(), false};
}

// Deletes the file and its own directory and frees the record.
void RemoveResponseFile(ResponseFile *response_file) {
    RemoveRunPath(response_file->path, false);
    if (!response_file->directory.empty()) {
        RemoveRunPath(response_file->directory, true);
    }
    delete response_file;
}

// A long path keeps its end, which names the file: the message box holds 255 bytes and a line
// of the screen 80 characters.
std::string ShortPath(const std::string &path) {
    constexpr unsigned int limit = 70;
    const unsigned int length = TS_UTF8Length(path.c_str());
    if (length <= limit) {
        return path;
    }
    return "..." + std::string(TS_UTF8Skip(path.c_str(), length - (limit - 3)));
}

// Shows why files were not written, and warns on standard error of files whose change may not
// survive a power cut; true when every file was written. Files that failed for the same reason
// share it.
bool ReportSaveResult(const ConfigSaveResult &result) {
    // Saved all the same: the setup goes on (or ends) as after any save, so this is a warning.
    for (const ConfigSaveFailure &unsynced : result.unsynced) {
        I_Warning("Warning: %s was saved, but the change may not survive a power cut: %s\n",
                  unsynced.path.c_str(), unsynced.reason.c_str());
    }
    if (result.ok()) {
        return true;
    }
    std::string text = "Could not save";
    for (size_t i = 0; i < result.failures.size(); ++i) {
        const ConfigSaveFailure &failure = result.failures[i];
        text += "\n" + ShortPath(failure.path);
        if (i + 1 == result.failures.size() || result.failures[i + 1].reason != failure.reason) {
            text += "\n" + failure.reason + ".";
        }
    }
    TS_MessageBox("Settings not saved", "%s", text.c_str());
    return false;
}

} // namespace

std::string SetupProgramDirectory() {
    std::string directory;
    return PL_ExecutableDirectory(&directory) == 0 ? directory : std::string();
}

char *TempFilePath(const char *name) {
    return M_StringJoin(PL_TemporaryDirectory().c_str(), PL_DIR_SEPARATOR_STR, name, nullptr);
}

ResponseFile *NewResponseFile() {
    // The temporary directory may be shared: in a directory of our own, nothing someone else
    // left behind can stand at the file's name, and nobody else can read the arguments.
    std::string directory;
    if (MakeRunDirectory(&directory) != 0) {
        FailResponseFile();
    }
    return CreateResponseFile(directory, true);
}

void AddResponseLine(ResponseFile *response_file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const bool written = vfprintf(response_file->file, format, args) >= 0;
    va_end(args);
    if (!written || fputc('\n', response_file->file) == EOF) {
        response_file->write_failed = true;
    }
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
    // The lines may reach the disk only now, when the file is closed.
    const bool written = !response_file->write_failed && ferror(response_file->file) == 0;
    if (fclose(response_file->file) != 0 || !written) {
        RemoveResponseFile(response_file);
        FailResponseFile();
    }
    std::string argument = "@" + response_file->path;
    std::string game = GameExecutablePath();
    int result = -1;
    // A screen in the terminal hands it to the game meanwhile, and is drawn anew afterwards.
    TS_LeaveScreen();
    int error = PL_RunProgram(game, argument, &result);
    if (error != 0) {
        // Otherwise the setup would just end (or return to the dialog) without a word.
        I_ReportError("Failed to start the game '%s': %s", game.c_str(),
                      PL_ErrorText(error).c_str());
    }
    TS_ReturnToScreen();
    RemoveResponseFile(response_file);
    return result;
}

void DiscardResponseFile(ResponseFile *response_file) {
    fclose(response_file->file);
    RemoveResponseFile(response_file);
}

void TestControls() {
    TS_Window *message_box =
        TS_MessageBox("Starting Vorn", "Starting Vorn to test the\nsettings.  Please wait.");
    // The setup is not redrawn while the game runs, so the message has to be on screen now.
    TS_DrawDesktop();

    // The copies and the response file share one private directory, removed afterwards.
    std::string directory;
    const int error = MakeRunDirectory(&directory);
    if (error != 0) {
        TS_CloseWindow(message_box);
        char *temp_path = TempFilePath("");
        ConfigSaveResult result;
        result.failures.push_back({temp_path, PL_ErrorText(error)});
        ReportSaveResult(result);
        free(temp_path);
        return;
    }
    const std::string main_path = directory + PL_DIR_SEPARATOR_STR + "tmp.cfg";
    const std::string extra_path = directory + PL_DIR_SEPARATOR_STR + "extratmp.cfg";
    ConfigSaveResult saved;
    for (const std::string &path : {main_path, extra_path}) {
        if (const int registered = PL_RemoveAtEnd(path.c_str()); registered != 0) {
            saved.failures.push_back({path, PL_ErrorText(registered)});
        }
    }
    if (saved.ok()) {
        saved = M_SaveConfigFilesTo(main_path.c_str(), extra_path.c_str());
    }
    if (saved.ok()) {
        ResponseFile *response_file = CreateResponseFile(directory, false);
        AddResponseLine(response_file, "-testcontrols");
        AddResponseLine(response_file, "-config \"%s\"", main_path.c_str());
        AddResponseLine(response_file, "-extraconfig \"%s\"", extra_path.c_str());
        RunGame(response_file);
    }

    TS_CloseWindow(message_box);
    RemoveRunPath(main_path, false);
    RemoveRunPath(extra_path, false);
    RemoveRunPath(directory, true);
    ReportSaveResult(saved);
}

void RemoveEndedRuns() {
    PL_RemoveEndedRuns(PL_TemporaryDirectory().c_str(), kRunPrefix);
}

bool SaveConfigOrReport() {
    return ReportSaveResult(M_SaveConfigFiles());
}

TS_WindowAction *NewTestAction() {
    TS_WindowAction *action = TS_NewWindowAction('t', "Test");
    TS_SignalConnect(TS_WIDGET(action), "pressed", RunAction<TestControls>, nullptr);
    return action;
}
