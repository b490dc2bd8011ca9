// SPDX-License-Identifier: GPL-2.0-or-later
// Running the selected family's game: a response file of arguments in the temporary directory,
// the game started with "@" and that file's path, and the test run of the control dialogs on
// temporary copies of the configuration files.
#pragma once

#include <cstdio>
#include <string>

struct TS_WindowAction;

// One exists from NewResponseFile until RunGame has finished with it.
struct ResponseFile {
    std::string path;
    FILE *file;
    // The private directory made for this file alone, removed with it; empty when the file
    // lives in a directory its caller made.
    std::string directory;
    // A line could not be written: RunGame then starts no game.
    bool write_failed;
};

// The temporary directory (PL_TemporaryDirectory: "TEMP", else on POSIX systems "TMPDIR" or
// /tmp, on Windows "."), a directory separator and `name`; a new heap string for the caller.
char *TempFilePath(const char *name);

// Creates quillave.rsp, readable by the user only, in a new directory of its own inside the
// temporary directory, which only the user may enter and whose name nobody can predict, so no
// file that anyone left in the temporary directory can take its place. When it cannot be
// created, "Error opening response file" goes to standard error and to the error message box
// (unless "-nogui"), and the process ends with status -1.
ResponseFile *NewResponseFile();

// One line: the formatted text and a line end.
void AddResponseLine(ResponseFile *response_file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Every argument of the setup's own command line, one per line, quoted when it holds whitespace.
void AddPassThroughArgs(ResponseFile *response_file);

// The directory of the setup's own executable, with a separator at its end; empty when the
// system cannot tell.
std::string SetupProgramDirectory();

// Starts the game executable found beside the setup's own executable with "@" and the response
// file's path, waits for it and returns its exit status, or -1 when it could not be started.
// Consumes the record: the file is deleted and the record freed in every case. When a line or
// the closing of the file failed, no game starts and the process ends as when the file cannot be
// created.
int RunGame(ResponseFile *response_file);

// Closes and deletes a response file that no game will read, with its directory, and frees the
// record.
void DiscardResponseFile(ResponseFile *response_file);

// Runs the game with "-testcontrols" on temporary copies of the current settings, kept with the
// response file in a new private directory, then deletes them with it. The real configuration
// files are not touched. When a copy cannot be written, a message box says why and the game is
// not started.
void TestControls();

// Removes the run directories that earlier setups left in the temporary directory, with their
// files, once no game of theirs still runs: a setup ended by a signal while its game ran leaves
// the game its response file and copies.
void RemoveEndedRuns();

// Saves both configuration files. When one cannot be written, shows a message box that names
// the file and the reason, and returns false: the caller then starts no game and ends nothing.
bool SaveConfigOrReport();

// The "Test" action (key t) of the control dialogs; its "pressed" runs TestControls.
TS_WindowAction *NewTestAction();
