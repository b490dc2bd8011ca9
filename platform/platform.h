// SPDX-License-Identifier: GPL-2.0-or-later
// The only interface to the operating system. Everything here has a Win32 implementation
// (win32.cpp) and a POSIX one (posix.cpp); CMake builds exactly one of them, beside the code
// both share (common.cpp).
//
// Every text that crosses this interface is UTF-8, as all text inside the program is: paths,
// environment values, command lines and system messages. The Win32 half converts to and from
// UTF-16 and uses the wide calls, so names outside the ANSI code page work; nothing outside this
// layer opens, inspects, removes or renames a file or reads the environment itself.
//
// Errors: every call that can fail returns 0 or an error code, which is an errno value (the
// Win32 half maps the system's own codes to them in one place) or one of the PL_ERROR codes.
// Results come back through out-parameters, which a failed call leaves as they were. errno itself
// is never part of the answer.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#ifdef _WIN32
inline constexpr char PL_DIR_SEPARATOR = '\\';
inline constexpr const char *PL_DIR_SEPARATOR_STR = "\\";
inline constexpr const char *PL_EXE_SUFFIX = ".exe";
#else
inline constexpr char PL_DIR_SEPARATOR = '/';
inline constexpr const char *PL_DIR_SEPARATOR_STR = "/";
inline constexpr const char *PL_EXE_SUFFIX = "";
#endif

// Stands for "something other than a regular file (a directory, a pipe, a device) is at the
// path"; every other error code is an errno value.
inline constexpr int PL_ERROR_NOT_REGULAR = -2;
// Another program holds the file locked, and did not let it go within a few seconds.
inline constexpr int PL_ERROR_IN_USE = -3;

// The text of an error code, for messages to the user; the same texts on every system.
std::string PL_ErrorText(int error);

// The directory that holds the running executable, ending with the directory separator.
int PL_ExecutableDirectory(std::string *directory);

// Reads a plain string value (REG_SZ) under HKEY_LOCAL_MACHINE. ENOENT for a missing key or
// value, EINVAL for a value of another type, ENOSYS on a system without a registry.
int PL_ReadRegistryString(const char *subkey, const char *value_name, std::string *value);

// Starts the program at `path` with the single argument `argument` and waits for it to end.
// 0 once it ran, with *status its exit status (-1 when it was killed or its status cannot be
// read); otherwise why it could not be started.
// The program shares the hold on this process's run directories (PL_MakeRunDirectory).
int PL_RunProgram(const std::string &path, const std::string &argument, int *status);

// Converts text in the system's OEM code page to UTF-8. Where the OEM code page is UTF-8
// already, this is a copy.
std::string PL_OemToUtf8(const char *text);

// Creates one directory (parents are not created); EEXIST when something is there already.
int PL_MakeDirectory(const char *path);

// Removes an empty directory.
int PL_RemoveDirectory(const char *path);

// Opens a file as fopen does, with the same mode texts.
int PL_OpenFile(const char *path, const char *mode, FILE **file);

// What stands at a path, symbolic links followed.
struct PL_FileStatus {
    bool directory;
    bool regular;           // an ordinary file: no directory, device or pipe
    bool writable;          // this process may write it
    unsigned mode;          // permission bits (POSIX); 0 where the system has none
    long long owner, group; // POSIX owner and group; -1 where the system has none
    unsigned long links;    // names the file has (hard links)
};

// ENOENT when nothing is at the path.
int PL_GetFileStatus(const char *path, PL_FileStatus *status);

// Removes a file (or a link, never what it points to).
int PL_RemoveFile(const char *path);

// The value of an environment variable; none when it is not set. Looking cannot fail.
std::optional<std::string> PL_GetEnv(const char *name);

// Sets an environment variable of this process (and so of the programs it starts), or removes
// it when `value` is null.
int PL_SetEnv(const char *name, const char *value);

// The directory for the files of one run that a game is given: "TEMP" when it is set; otherwise
// "TMPDIR" (when it is not empty) or the system's temporary directory on POSIX systems, and the
// working directory (".") on Windows, where "TEMP" is always set.
std::string PL_TemporaryDirectory();

// The per-user data directory named `name`: ${XDG_DATA_HOME:-$HOME/.local/share}/name on POSIX
// systems (an XDG_DATA_HOME that is not an absolute path is ignored, as the XDG rules say), each
// missing directory on the way made with mode 0700; an existing one is left as it is. ENOSYS on
// Windows, whose programs keep their files beside themselves.
int PL_UserDataDirectory(const char *name, std::string *path);

// Makes `path` the working directory, which relative paths and the programs started afterwards
// use.
int PL_SetWorkingDirectory(const char *path);

// Opens a web address in the user's browser; 0 once the request was handed to the system.
int PL_OpenURL(const char *url);

// Horizontal dots per inch of the screen.
int PL_ScreenDpi(int *dpi);

// Moves the file `from` over `to` in one step, replacing a file already there, and puts the
// change on the disk. When the move fails both files are as they were; an error in putting it
// on the disk comes after the move is done.
int PL_ReplaceFile(const char *from, const char *to);

// Opens an existing regular file for reading (bytes when `binary`, else text) without ever
// waiting on a pipe or a device; *size (when given) is its size in bytes.
int PL_OpenRegularFile(const char *path, bool binary, FILE **file,
                       unsigned long long *size = nullptr);

// Opens an existing file for reading as bytes without ever waiting on a pipe or a device, and
// tells its length, as a file is read by seeking to its end: a regular file, or a device that
// says where it ends (/dev/null: at 0, so it reads as empty). What cannot say it (a pipe, a
// socket, a terminal) gives PL_ERROR_NOT_REGULAR, a directory EISDIR.
int PL_OpenFileOfKnownLength(const char *path, FILE **file, unsigned long long *length);

// The path with every symbolic link at its last component followed to the file it names, so
// a write through the result changes what the link points at; the path itself when it is no
// link (or the system has none). A link that points nowhere gives the path it points to.
std::string PL_ResolveLinks(const char *path);

// How PL_SaveFile treats the file it replaces.
enum class PL_SaveKind {
    // The user's own file, which keeps its permissions, owner, group and other names (hard
    // links). Where a new file could not keep them (only EPERM from giving it the owner says
    // so), or where no new file can stand beside it for a reason that writing the file itself
    // avoids (a directory the user may not write or whose sticky bit refuses the replacement, a
    // name too long for another beside it), the file is written over in place, in steps that
    // leave it reading as the old text or the new one whenever a kill comes (to a reader of
    // "name value" lines, for whom the last line of a name counts and blank runs are nothing);
    // when a write fails the old text is put back. Writing in place waits a few seconds at most
    // for a lock another program holds on the file (flock), then gives PL_ERROR_IN_USE.
    user_file,
    // A private copy: whatever holds the name (a link included) is replaced by a new file that
    // only the user may read and write.
    private_copy,
};

// Writes `text` as text (lines ending in CR LF on Windows) to `path`, which names a regular file
// or nothing yet. The new contents go completely into a new file beside the target (an unnamed
// one where the file system has them), which is put on the disk and then moved over the target
// in one step, the directory synchronised after. The file holds either `text` or, with an
// error, what it held before; a full, failing or over-quota disk (ENOSPC, EIO, EDQUOT) leaves it
// untouched. Nothing is left beside it, and the hidden new files of earlier saves of the same
// name that were killed are removed (never those of a save running now).
// 0 once the file holds `text`. The directory's new entry may still fail to reach the disk
// after that: *unsynced (when given) then holds why, and the new contents stand but may not
// survive a power cut; otherwise it is set to 0.
int PL_SaveFile(const char *path, std::string_view text, PL_SaveKind kind, int *unsynced = nullptr);

// Creates a new directory inside `parent`, which only this user may enter, whose name is
// `prefix` followed by characters nobody can predict; *created holds its path.
int PL_MakePrivateDirectory(const char *parent, const char *prefix, std::string *created);

// Creates `path` as a new, empty file for writing (text mode) and opens it. Whatever stood at
// the path before (a file, or a link, which is removed and never followed) is replaced by a
// file of our own; when anything else still holds the name when the file is made, it fails.
// `private_to_user` makes the file readable and writable by the user alone where the system has
// such permissions.
int PL_CreateFileExclusive(const char *path, bool private_to_user, FILE **file);

// Files and directories of one run (a response file, its private directory, temporary copies of
// the configuration) that must not outlive the process. While registered, each is removed,
// newest first, when the process ends through exit() or through a termination signal (below).
// There is no limit but memory (ENOMEM).
int PL_RemoveAtEnd(const char *path);

// Takes `path` off that list, once the program has removed it itself (and lets go of it, when it
// is a run directory).
void PL_ForgetAtEnd(const char *path);

// Connects standard output and standard error to where the user can read them, first thing in
// main. The Windows program is a GUI program, which starts without a console of its own: a
// stream whose handle was given (redirected to a file or a pipe) is kept, and one without goes
// to the console of the process that started it, when that has one (a command prompt). Nothing
// needs doing on POSIX systems, whose programs always get their streams.
void PL_ConnectStandardStreams();

// Creates a run's private directory inside `parent` as PL_MakePrivateDirectory does, registers it
// with PL_RemoveAtEnd and holds it: while this process lives, and after that while any program
// PL_RunProgram started from here still runs, PL_RemoveEndedRuns leaves it alone. On Windows
// the program is not handed the hold, so once this process has ended the directory stays only
// while the program holds one of its files open. On failure nothing is left.
int PL_MakeRunDirectory(const char *parent, const char *prefix, std::string *created);

// Removes the run directories that ended runs left in `parent` (a setup ended by a signal while
// its game ran leaves them to the game): those named `prefix` and the random characters
// PL_MakePrivateDirectory adds, this user's and held by nobody, with the files in them.
void PL_RemoveEndedRuns(const char *parent, const char *prefix);

// From now on SIGTERM, SIGINT and SIGHUP end the process at once, whatever it is doing (its
// main loop, a message box, the wait for a game): nothing is saved, the paths registered with
// PL_RemoveAtEnd are removed (unless a program that PL_RunProgram started still runs: they are
// its files, left to it), and the process ends as the signal's default action ends it. On
// Windows the same holds for Ctrl+C and Ctrl+Break and for the closing of the console, logoff
// and shutdown. Called before SDL starts, which would otherwise turn SIGINT and SIGTERM into a
// quit request. A terminal held by the screen (below) is given back first.
void PL_EndOnTerminationSignals();

// While the screen is drawn in the terminal, the function that gives the terminal back as the
// shell had it (normal screen, echo, line mode, cursor); null removes it. PL_RestoreTerminal
// runs it once and removes it, returning whether there was one: a fatal error calls it before
// its message, and so does the termination signals' handler, so it must be async-signal-safe.
using PL_TerminalRestore = void (*)();
void PL_SetTerminalRestore(PL_TerminalRestore restore);
bool PL_RestoreTerminal();

// True once a screen has been drawn in the terminal in this run: messages then go to standard
// error alone, as with "-nogui", never into a message box of a display.
bool PL_TerminalScreenUsed();
