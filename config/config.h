// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration store: named entries of the main and the extra configuration file, each tied
// to a program variable once bound, read from and written to the files in their exact syntax.
#pragma once

#include <string>
#include <vector>

enum ConfigVariableType {
    DEFAULT_INT = 0,     // int, written in decimal
    DEFAULT_INT_HEX = 1, // int, written as 0x followed by lower-case hex digits
    DEFAULT_STRING = 2,  // char *, a heap string owned by the variable; null when it holds none
    DEFAULT_FLOAT = 3,   // float
    DEFAULT_KEY = 4,     // int key code, stored in the file as a keyboard scan code
};

struct ConfigVariable {
    const char *name;
    void *location; // int *, float * or char ** by type; null until bound
    ConfigVariableType type;
    int untranslated; // DEFAULT_KEY: the scan code as last read from the file, 0 when none was
    int loaded_key;   // DEFAULT_KEY: the key code that scan code translated to
    bool bound;
};

struct ConfigCollection {
    ConfigVariable *variables; // in the order of the lines of the written file
    int count;
    std::string path; // decided by M_LoadConfigFiles
    // Why the file at `path` was there but could not be read (an error code of the platform
    // layer), 0 when it was read or did not exist. Such a file is never replaced by a save: it
    // was not read, so the defaults would take the place of the user's settings.
    int load_error;
};

// A file that a save did not write, and why, in words for the user.
struct ConfigSaveFailure {
    std::string path;
    std::string reason;
};

struct ConfigSaveResult {
    std::vector<ConfigSaveFailure> failures; // in the order the files were tried
    // Files that hold their new contents, but whose change may not survive a power cut (the
    // directory's new entry could not be put on the disk), and why.
    std::vector<ConfigSaveFailure> unsynced;
    bool ok() const { return failures.empty(); }
};

// The two fixed tables, held for the whole run.
ConfigCollection *M_MainConfigCollection();
ConfigCollection *M_ExtraConfigCollection();

// Binding looks the name up in the main collection, then the extra one. A name in neither is a
// fatal error; binding an entry of another type fails an assertion. Rebinding replaces the
// address.
void M_BindConfigInt(const char *name, int *location); // DEFAULT_INT, DEFAULT_INT_HEX, DEFAULT_KEY
void M_BindConfigFloat(const char *name, float *location);
void M_BindConfigString(const char *name, char **location);

// Parses `value` by the entry's type, exactly as a value read from a file, and stores it. False
// (and nothing changed) when the entry is not bound.
bool M_SetConfigValue(const char *name, const char *value);

// The current string of a bound DEFAULT_STRING entry; null when unbound or of another type.
const char *M_GetConfigString(const char *name);

// The sound entry "gus_patch_path", which the IWAD search fills in when it finds the Steam
// edition's instruments: named here, beside the table that holds it, so that the search does not
// spell it. Its string, null while unbound; setting it changes nothing while it is unbound.
const char *M_GetGusPatchPath();
bool M_SetGusPatchPath(const char *directory);

// The default file names of the chosen game, relative to the working directory.
void M_SetConfigFileNames(const char *main_name, const char *extra_name);

// Decides both paths ("-config", "-extraconfig" or the recorded names), reports them on standard
// output and reads both files. A missing file, or anything at the path that is no regular file,
// leaves every variable at its default. A value is read as the games read it, up to 99
// characters; the rest of an overlong line is skipped.
void M_LoadConfigFiles();

// Writes the bound entries of both collections to their decided paths and reports every file it
// could not write. A file is replaced only once its new contents are completely written and on
// the disk (PL_SaveFile), and the save changes nothing but the contents: through a symbolic link
// it writes the file the link names, the file keeps its permissions, owner, group and hard
// links, and a file the user may not write or that could not be read is left alone.
// A string value is cut, at a character boundary, to the longest that reads back whole.
[[nodiscard]] ConfigSaveResult M_SaveConfigFiles();
// Writes both collections to other paths (a test run), the new files readable by the user alone;
// later saves still use the decided paths.
[[nodiscard]] ConfigSaveResult M_SaveConfigFilesTo(const char *main_path, const char *extra_path);

// With "-savedir" and a value: the value followed by a directory separator, after creating the
// directory when missing; otherwise an empty string. A new heap string for the caller.
char *M_GetSaveDirectory();

// Returns the store to its state at program start: every entry unbound with no scan code read,
// no file names recorded and no paths decided. For a fresh start (tests); the program variables
// themselves are left alone.
void M_ResetConfigBindings();
