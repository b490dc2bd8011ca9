// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/config.h"

#include "config/controls.h"
#include "foundation/args.h"
#include "foundation/error.h"
#include "foundation/message.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "textscreen/keys.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace {

// A binding of the wrong type is a programming error: stop in every build type, naming the
// failed expression the way assert does, through the one way the program fails.
#define CONFIG_CHECK(expression)                                                                   \
    ((expression) ? static_cast<void>(0)                                                           \
                  : I_Error("%s:%d: %s: Assertion `%s' failed.", __FILE__, __LINE__, __func__,     \
                            #expression))

// The tables of config/entries.cpp.
ConfigCollection &MainCollection() {
    return *M_MainConfigCollection();
}

ConfigCollection &ExtraCollection() {
    return *M_ExtraConfigCollection();
}

// What the games' reader takes of a line: a name of up to 79 characters and a value of up to 99.
constexpr size_t kNameLimit = 79;
// The quotes around a string count towards this limit, which leaves 97 bytes for the text itself;
// ReadableString cuts to that.
constexpr size_t kValueLimit = 99;

// The default names, kept apart from the collections' paths because a command-line parameter may
// take their place when DecidePath runs.
std::string main_file_name;
std::string extra_file_name;

// Exact, case-sensitive search from the front. A missing name gives null, which the loader treats
// as a line to pass over and GetVariable as an error.
ConfigVariable *FindInCollection(ConfigCollection &collection, const char *name) {
    for (int i = 0; i < collection.count; ++i) {
        if (strcmp(collection.variables[i].name, name) == 0) {
            return &collection.variables[i];
        }
    }
    return nullptr;
}

ConfigVariable *GetVariable(const char *name) {
    ConfigVariable *variable = FindInCollection(MainCollection(), name);
    if (variable == nullptr) {
        variable = FindInCollection(ExtraCollection(), name);
    }
    if (variable == nullptr) {
        I_Error("Unknown configuration variable: '%s'", name);
    }
    return variable;
}

// "0x" followed by hex digits, or whatever the base-detecting conversion makes of the text; no
// number gives 0. Out-of-range values saturate, as a 32-bit long would.
int ParseInt(const char *text) {
    if (strncmp(text, "0x", 2) == 0) {
        // Read unsigned and wide so that the whole 32-bit range fits before the limit is applied:
        // "0xfffffffe" becomes -2, and "0x1ffffffff" is cut to 0xffffffff, which is -1.
        unsigned long long value = strtoull(text + 2, nullptr, 16);
        if (value > UINT32_MAX) {
            value = UINT32_MAX;
        }
        // Hex is the 32-bit pattern, so a negative value written as 0xfffffffe reads back.
        return static_cast<int>(static_cast<uint32_t>(value));
    }
    // Base 0 lets the text choose: "12" is 12, "010" is octal 8, "-0x10" is -16. Reading stops at
    // the first character that does not fit, so "12abc" is 12 and "abc" is 0.
    long long value = strtoll(text, nullptr, 0);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// The one place where text becomes a value, shared by the loader and M_SetConfigValue. The
// location must not be null; both callers check `bound` before they come here.
void SetVariable(ConfigVariable &variable, const char *text) {
    switch (variable.type) {
    case DEFAULT_INT:
    case DEFAULT_INT_HEX:
        *static_cast<int *>(variable.location) = ParseInt(text);
        break;
    case DEFAULT_STRING: {
        // The variable owns its string: every bound string holds a heap string or null.
        char **location = static_cast<char **>(variable.location);
        // The copy is made before the old string is freed, because the text may be that very
        // string, for instance one obtained from M_GetConfigString.
        char *replacement = M_DupString(text);
        free(*location);
        *location = replacement;
    } break;
    case DEFAULT_FLOAT:
        *static_cast<float *>(variable.location) = static_cast<float>(strtod(text, nullptr));
        break;
    case DEFAULT_KEY: {
        // The file holds scan codes while the program works with key numbers. Both are remembered,
        // so that ScanCodeToSave can tell later whether the program has changed the key since it
        // was read.
        int scan_code = ParseInt(text);
        variable.untranslated = scan_code;
        variable.loaded_key = M_ScanCodeToKey(scan_code);
        *static_cast<int *>(variable.location) = variable.loaded_key;
        break;
    }
    }
}

// Line ends and other control characters; bytes of UTF-8 sequences are text.
bool IsUnprintable(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for being
    // below 0x20; as unsigned they stay text.
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Takes the int from getc, not a char, so that EOF stays distinct from every byte. EOF is not
// blank, which is what ends the skipping loops at the end of the file.
bool IsBlank(int c) {
    return c != EOF && isspace(c);
}

// Takes the line end as well, so the next read starts on a fresh line.
void SkipLine(FILE *file) {
    int c;
    do {
        c = getc(file);
    } while (c != EOF && c != '\n');
}

// Reads the next entry as the pattern "%79s %99[^\n]\n" would: a name, blanks (line breaks
// included), a value up to the line end. Where that pattern would leave the rest of an overlong
// name or value to be read as the next entry, the rest of the line is skipped instead, so one
// bad line never eats the next. False at the end of the file.
bool ReadEntry(FILE *file, std::string *name, std::string *value) {
    // Goes round again only after an overlong name; otherwise the first pass returns.
    for (;;) {
        int c = getc(file);
        while (IsBlank(c)) {
            c = getc(file);
        }
        if (c == EOF) {
            return false;
        }
        name->clear();
        // When this loop stops, c is already the character after the name. That is how a name of
        // exactly 79 characters followed by a blank is accepted, while an 80th character sends the
        // whole line to be skipped.
        while (c != EOF && !isspace(c) && name->size() < kNameLimit) {
            name->push_back(static_cast<char>(c));
            c = getc(file);
        }
        if (c != EOF && !isspace(c)) {
            // No entry has so long a name.
            SkipLine(file);
            continue;
        }
        // A name alone on its line takes the next line as its value: "foo" followed by the line
        // "bar 5" gives the name foo with the value "bar 5", and bar is not seen as an entry.
        while (IsBlank(c)) {
            c = getc(file);
        }
        // A name with nothing after it is dropped, so its variable keeps the value it had.
        if (c == EOF) {
            return false;
        }
        value->clear();
        while (c != EOF && c != '\n' && value->size() < kValueLimit) {
            value->push_back(static_cast<char>(c));
            c = getc(file);
        }
        // A value of exactly 99 characters stops with c at the line end, already consumed, and
        // nothing more is skipped. With 100 or more, the first 99 are kept and the rest of the
        // line goes.
        if (c != EOF && c != '\n') {
            SkipLine(file);
        }
        return true;
    }
}

// Variables must be bound before this runs, since lines for unbound ones are passed over. A
// setting without a line keeps the value its variable already has, which is how defaults work, and
// of two lines with the same name the later one wins.
void LoadCollection(ConfigCollection &collection) {
    // Cleared at each load, so an earlier failure does not block saving after a later load that
    // succeeds.
    collection.load_error = 0;
    FILE *file = nullptr;
    int error = PL_OpenRegularFile(collection.path.c_str(), false, &file);
    if (error != 0) {
        // Nothing there is the usual first start; anything else is remembered, so that the
        // save does not put defaults in place of a file it never read.
        if (error != ENOENT) {
            collection.load_error = error;
        }
        return;
    }
    std::string name;
    std::string value;
    while (ReadEntry(file, &name, &value)) {
        ConfigVariable *variable = FindInCollection(collection, name.c_str());
        // Unknown and unbound names are passed over silently. They are not kept for the save
        // either, which writes bound variables only.
        if (variable == nullptr || !variable->bound) {
            continue;
        }
        // A NUL read from the file ends the text, as it would for the games.
        value.resize(strlen(value.c_str()));
        // Removes, for example, the carriage return of a line ended in the Windows way. This has
        // to come before the quote test, which looks at the last character.
        while (!value.empty() && IsUnprintable(value.back())) {
            value.pop_back();
        }
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        // Only the outer pair goes: "a"b" within quotes gives a"b, matching the saver, which
        // writes inner quotes as they are.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        SetVariable(*variable, value.c_str());
    }
    // Values read before the error stay in effect, but load_error keeps a save from replacing the
    // file with what may be only part of its settings.
    if (ferror(file)) {
        collection.load_error = EIO;
    }
    fclose(file);
}

// The way back from a key number to what the file holds. The order of the three cases matters:
// shift first, then an unchanged key, then the table lookup.
int ScanCodeToSave(const ConfigVariable &variable) {
    int key = *static_cast<const int *>(variable.location);
    // Shift stands at both shift keys' scan codes; the games expect the right one.
    if (key == KEY_SHIFT) {
        // Tested ahead of the unchanged-key case, so even a file that was read with the left
        // shift's code is written back with this one.
        return 54;
    }
    // Keep the file's own scan code while the key is unchanged, so a key that stands twice in
    // the table (keypad minus, keypad 5) is written as it was read.
    if (variable.untranslated != 0 && key == variable.loaded_key) {
        // An untranslated value of 0 means that no usable scan code was read, so the key goes
        // through the lookup below instead.
        return variable.untranslated;
    }
    // A negative result means that the key has no scan code; its key number is then written
    // unchanged.
    int scan_code = M_KeyToScanCode(key);
    return scan_code >= 0 ? scan_code : key;
}

// The longest part of `text` that the reader takes back whole inside the quotes, cut where a
// character begins: no line break, and the quotes within the value's limit.
std::string_view ReadableString(const char *text) {
    // The result is a view into `text`, not a copy, so it must be used while that string lives.
    // Null is not accepted; the caller puts an empty string in its place.
    std::string_view value(text);
    // Without a line break find gives npos, and substr then keeps the whole text.
    value = value.substr(0, value.find('\n'));
    constexpr size_t limit = kValueLimit - 2;
    if (value.size() > limit) {
        // The value is longer than the limit here, so value[97] exists. If a three-byte character
        // fills bytes 95 to 97, the cut steps back over 97 and 96 and stops at 95, leaving the
        // character out whole.
        size_t cut = limit;
        // UTF-8 continuation bytes are 10xxxxxx; a cut before one would split a character.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        value = value.substr(0, cut);
    }
    return value;
}

// Writes one line in the form ReadEntry takes apart again. The variable must be bound, because its
// location is read without a check.
void AppendVariable(std::string *out, const ConfigVariable &variable) {
    // The name and one blank, padded with blanks to 30 columns.
    char line[64];
    M_FormatString(line, sizeof line, "%-29s ", variable.name);
    *out += line;
    switch (variable.type) {
    case DEFAULT_INT:
        M_FormatString(line, sizeof line, "%i", *static_cast<const int *>(variable.location));
        break;
    case DEFAULT_INT_HEX:
        // Printed as unsigned so that a negative value comes out as its 32-bit pattern: -2 is
        // written as 0xfffffffe, which ParseInt turns back into -2.
        M_FormatString(line, sizeof line, "0x%x",
                       static_cast<unsigned int>(*static_cast<const int *>(variable.location)));
        break;
    case DEFAULT_STRING: {
        // A bound string may still be null. It is saved as a pair of quotes, so after the next
        // load it is an empty string, no longer null.
        const char *text = *static_cast<char *const *>(variable.location);
        *out += '"';
        *out += ReadableString(text != nullptr ? text : "");
        *out += "\"\n";
        // Strings go straight to the output, since they can be longer than the line buffer, and
        // have written their own line end by now; falling through would add the name a second
        // time.
        return;
    }
    // The largest float has 39 digits before the point; with a sign, the point and six decimals
    // that makes 47 characters. Anything finer than six decimals is lost in the file.
    case DEFAULT_FLOAT:
        // 64 bytes hold the largest float in "%f".
        M_FormatString(line, sizeof line, "%f",
                       static_cast<double>(*static_cast<const float *>(variable.location)));
        break;
    case DEFAULT_KEY:
        M_FormatString(line, sizeof line, "%i", ScanCodeToSave(variable));
        break;
    }
    *out += line;
    *out += '\n';
}

// Builds the whole file in memory first, so the disk is touched only when the contents are
// complete.
std::string CollectionText(const ConfigCollection &collection) {
    std::string text;
    for (int i = 0; i < collection.count; ++i) {
        const ConfigVariable &variable = collection.variables[i];
        if (variable.bound) {
            AppendVariable(&text, variable);
        }
    }
    return text;
}

// Saves one collection to `path`; the reason for the user when it did not. The platform layer
// writes the new contents beside the target and moves them over it once every byte is out, so a
// failed save (full disk, no permission, a killed process) never leaves a cut configuration.
// A user's file is followed through its links and left alone when the user may not write it or
// it could not be read; a private copy replaces whatever holds its name.
std::optional<std::string> SaveCollection(const ConfigCollection &collection,
                                          const std::string &path, PL_SaveKind kind,
                                          int *unsynced) {
    if (path.empty()) {
        return PL_ErrorText(ENOENT);
    }
    const bool user_file = kind == PL_SaveKind::user_file;
    const std::string text = CollectionText(collection);
    const std::string target = user_file ? PL_ResolveLinks(path.c_str()) : path;
    PL_FileStatus status{};
    int error = PL_GetFileStatus(target.c_str(), &status);
    const bool exists = error == 0;
    if (!exists && error != ENOENT) {
        return PL_ErrorText(error);
    }
    if (exists && !status.regular) {
        return PL_ErrorText(PL_ERROR_NOT_REGULAR);
    }
    if (exists && user_file && path == collection.path && collection.load_error != 0) {
        return "It could not be read (" + PL_ErrorText(collection.load_error) +
               "), so it was left as it is";
    }
    if (exists && user_file && !status.writable) {
        return PL_ErrorText(EACCES);
    }

    error = PL_SaveFile(target.c_str(), text, kind, unsynced);
    if (error != 0) {
        return PL_ErrorText(error);
    }
    return std::nullopt;
}

void SaveInto(ConfigSaveResult *result, const ConfigCollection &collection, const std::string &path,
              PL_SaveKind kind) {
    int unsynced = 0;
    std::optional<std::string> reason = SaveCollection(collection, path, kind, &unsynced);
    if (reason) {
        result->failures.push_back({path, *reason});
    } else if (unsynced != 0 && kind == PL_SaveKind::user_file) {
        // A test run's copies live only as long as the run: a power cut takes that anyway.
        result->unsynced.push_back({path, PL_ErrorText(unsynced)});
    }
}

void DecidePath(std::string &path, const char *parameter, const char *message,
                const std::string &default_name) {
    int index = M_ArgIndex(parameter, 1);
    if (index > 0) {
        path = qv_argv[index + 1];
        I_Info(message, path.c_str());
    } else {
        path = default_name;
    }
}

} // namespace

// Also serves key settings, which are stored as int. Only the address is kept, so the variable
// must outlive its use here, and its present value stands as the default until a load or
// M_SetConfigValue replaces it.
void M_BindConfigInt(const char *name, int *location) {
    ConfigVariable *variable = GetVariable(name);
    CONFIG_CHECK(variable->type == DEFAULT_INT || variable->type == DEFAULT_INT_HEX ||
                 variable->type == DEFAULT_KEY);
    variable->location = location;
    variable->bound = true;
}

void M_BindConfigFloat(const char *name, float *location) {
    ConfigVariable *variable = GetVariable(name);
    CONFIG_CHECK(variable->type == DEFAULT_FLOAT);
    variable->location = location;
    variable->bound = true;
}

// The string behind `location` must be null or allocated with malloc, because setting a new value
// frees the old one; a string literal there would break on the first load.
void M_BindConfigString(const char *name, char **location) {
    ConfigVariable *variable = GetVariable(name);
    CONFIG_CHECK(variable->type == DEFAULT_STRING);
    variable->location = location;
    variable->bound = true;
}

// The text is read just as it would be from the file, so a key setting expects a scan code, not a
// key number. False means that the variable is not bound; an unknown name goes to I_Error.
bool M_SetConfigValue(const char *name, const char *value) {
    ConfigVariable *variable = GetVariable(name);
    if (!variable->bound) {
        return false;
    }
    SetVariable(*variable, value);
    return true;
}

// Null can mean unbound, not a string setting, or a string that is itself null. The pointer
// belongs to the variable and is no longer valid once a new value is set.
const char *M_GetConfigString(const char *name) {
    ConfigVariable *variable = GetVariable(name);
    if (!variable->bound || variable->type != DEFAULT_STRING) {
        return nullptr;
    }
    return *static_cast<char **>(variable->location);
}

// Must come before M_LoadConfigFiles, which takes its defaults from here; calling it later does
// not change paths already chosen.
void M_SetConfigFileNames(const char *main_name, const char *extra_name) {
    main_file_name = main_name;
    extra_file_name = extra_name;
}

void M_LoadConfigFiles() {
    DecidePath(MainCollection().path, "-config", "\tdefault file: %s\n", main_file_name);
    I_Info("saving config in %s\n", MainCollection().path.c_str());
    DecidePath(ExtraCollection().path, "-extraconfig", "        extra configuration file: %s\n",
               extra_file_name);
    LoadCollection(MainCollection());
    LoadCollection(ExtraCollection());
}

ConfigSaveResult M_SaveConfigFiles() {
    ConfigSaveResult result;
    SaveInto(&result, MainCollection(), MainCollection().path, PL_SaveKind::user_file);
    SaveInto(&result, ExtraCollection(), ExtraCollection().path, PL_SaveKind::user_file);
    return result;
}

ConfigSaveResult M_SaveConfigFilesTo(const char *main_path, const char *extra_path) {
    ConfigSaveResult result;
    SaveInto(&result, MainCollection(), main_path, PL_SaveKind::private_copy);
    SaveInto(&result, ExtraCollection(), extra_path, PL_SaveKind::private_copy);
    return result;
}

char *M_GetSaveDirectory() {
    int index = M_ArgIndex("-savedir", 1);
    if (index <= 0) {
        return M_DupString("");
    }
    const char *directory = qv_argv[index + 1];
    if (!M_PathExists(directory)) {
        int error = M_CreateDirectory(directory);
        if (error != 0) {
            // Nothing to change to: the game keeps its own save directory.
            I_Warning("Could not create the save directory %s: %s\n", directory,
                      PL_ErrorText(error).c_str());
            return M_DupString("");
        }
    }
    char *result = M_StringJoin(directory, PL_DIR_SEPARATOR_STR, nullptr);
    I_Info("Save directory changed to %s.\n", result);
    return result;
}

void M_ResetConfigBindings() {
    for (ConfigCollection *collection : {&MainCollection(), &ExtraCollection()}) {
        for (int i = 0; i < collection->count; ++i) {
            ConfigVariable &variable = collection->variables[i];
            variable.location = nullptr;
            variable.bound = false;
            variable.untranslated = 0;
            variable.loaded_key = 0;
        }
        collection->path.clear();
        collection->load_error = 0;
    }
    main_file_name.clear();
    extra_file_name.clear();
}
