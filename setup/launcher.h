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
};

// "TEMP" (or "." when it is not set), a directory separator and `name`; a new heap string for
// the caller.
char *TempFilePath(const char *name);

// Creates quillave.rsp in the temporary directory afresh (never through a link or a file that
// was there before), readable by the user only. When it cannot be created the process ends with
// status -1.
ResponseFile *NewResponseFile();

// One line: the formatted text and a line end.
void AddResponseLine(ResponseFile *response_file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Every argument of the setup's own command line, one per line, quoted when it holds whitespace.
void AddPassThroughArgs(ResponseFile *response_file);

// Starts the game executable found beside the setup's own executable with "@" and the response
// file's path, waits for it and returns its exit status, or -1 when it could not be started.
// Consumes the record: the file is deleted and the record freed in every case.
int RunGame(ResponseFile *response_file);

// Runs the game with "-testcontrols" on temporary copies of the current settings, then deletes
// them. The real configuration files are not touched.
void TestControls();

// The "Test" action (key t) of the control dialogs; its "pressed" runs TestControls.
TS_WindowAction *NewTestAction();
