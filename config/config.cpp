#include "config/config.h"

#include "config/controls.h"
#include "foundation/args.h"
#include "foundation/error.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "textscreen/keys.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// A binding of the wrong type is a programming error: stop in every build type, reporting the
// failed expression the way assert does.
#define CONFIG_CHECK(expression)                                                                   \
    ((expression) ? static_cast<void>(0) : CheckFailed(#expression, __FILE__, __LINE__, __func__))

[[noreturn]] void CheckFailed(const char *expression, const char *file, int line,
                              const char *function) {
    fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    fflush(stderr);
    abort();
}

constexpr ConfigVariable Entry(const char *name, ConfigVariableType type) {
    return ConfigVariable{name, nullptr, type, 0, 0, false};
}

ConfigVariable main_variables[] = {
    Entry("mouse_sensitivity", DEFAULT_INT),
    Entry("sfx_volume", DEFAULT_INT),
    Entry("music_volume", DEFAULT_INT),
    Entry("show_talk", DEFAULT_INT),
    Entry("voice_volume", DEFAULT_INT),
    Entry("show_messages", DEFAULT_INT),
    Entry("key_right", DEFAULT_KEY),
    Entry("key_left", DEFAULT_KEY),
    Entry("key_up", DEFAULT_KEY),
    Entry("key_down", DEFAULT_KEY),
    Entry("key_strafeleft", DEFAULT_KEY),
    Entry("key_straferight", DEFAULT_KEY),
    Entry("key_useHealth", DEFAULT_KEY),
    Entry("key_jump", DEFAULT_KEY),
    Entry("key_flyup", DEFAULT_KEY),
    Entry("key_flydown", DEFAULT_KEY),
    Entry("key_flycenter", DEFAULT_KEY),
    Entry("key_lookup", DEFAULT_KEY),
    Entry("key_lookdown", DEFAULT_KEY),
    Entry("key_lookcenter", DEFAULT_KEY),
    Entry("key_invquery", DEFAULT_KEY),
    Entry("key_mission", DEFAULT_KEY),
    Entry("key_invPop", DEFAULT_KEY),
    Entry("key_invKey", DEFAULT_KEY),
    Entry("key_invHome", DEFAULT_KEY),
    Entry("key_invEnd", DEFAULT_KEY),
    Entry("key_invleft", DEFAULT_KEY),
    Entry("key_invright", DEFAULT_KEY),
    Entry("key_invLeft", DEFAULT_KEY),
    Entry("key_invRight", DEFAULT_KEY),
    Entry("key_useartifact", DEFAULT_KEY),
    Entry("key_invUse", DEFAULT_KEY),
    Entry("key_invDrop", DEFAULT_KEY),
    Entry("key_lookUp", DEFAULT_KEY),
    Entry("key_lookDown", DEFAULT_KEY),
    Entry("key_fire", DEFAULT_KEY),
    Entry("key_use", DEFAULT_KEY),
    Entry("key_strafe", DEFAULT_KEY),
    Entry("key_speed", DEFAULT_KEY),
    Entry("use_mouse", DEFAULT_INT),
    Entry("mouseb_fire", DEFAULT_INT),
    Entry("mouseb_strafe", DEFAULT_INT),
    Entry("mouseb_forward", DEFAULT_INT),
    Entry("mouseb_jump", DEFAULT_INT),
    Entry("use_joystick", DEFAULT_INT),
    Entry("joyb_fire", DEFAULT_INT),
    Entry("joyb_strafe", DEFAULT_INT),
    Entry("joyb_use", DEFAULT_INT),
    Entry("joyb_speed", DEFAULT_INT),
    Entry("joyb_jump", DEFAULT_INT),
    Entry("screenblocks", DEFAULT_INT),
    Entry("screensize", DEFAULT_INT),
    Entry("detaillevel", DEFAULT_INT),
    Entry("snd_channels", DEFAULT_INT),
    Entry("snd_musicdevice", DEFAULT_INT),
    Entry("snd_sfxdevice", DEFAULT_INT),
    Entry("snd_sbport", DEFAULT_INT),
    Entry("snd_sbirq", DEFAULT_INT),
    Entry("snd_sbdma", DEFAULT_INT),
    Entry("snd_mport", DEFAULT_INT),
    Entry("usegamma", DEFAULT_INT),
    Entry("savedir", DEFAULT_STRING),
    Entry("messageson", DEFAULT_INT),
    Entry("back_flat", DEFAULT_STRING),
    Entry("nickname", DEFAULT_STRING),
    Entry("chatmacro0", DEFAULT_STRING),
    Entry("chatmacro1", DEFAULT_STRING),
    Entry("chatmacro2", DEFAULT_STRING),
    Entry("chatmacro3", DEFAULT_STRING),
    Entry("chatmacro4", DEFAULT_STRING),
    Entry("chatmacro5", DEFAULT_STRING),
    Entry("chatmacro6", DEFAULT_STRING),
    Entry("chatmacro7", DEFAULT_STRING),
    Entry("chatmacro8", DEFAULT_STRING),
    Entry("chatmacro9", DEFAULT_STRING),
    Entry("comport", DEFAULT_INT),
};

ConfigVariable extra_variables[] = {
    Entry("video_driver", DEFAULT_STRING),
    Entry("window_position", DEFAULT_STRING),
    Entry("fullscreen", DEFAULT_INT),
    Entry("video_display", DEFAULT_INT),
    Entry("aspect_ratio_correct", DEFAULT_INT),
    Entry("window_width", DEFAULT_INT),
    Entry("window_height", DEFAULT_INT),
    Entry("fullscreen_width", DEFAULT_INT),
    Entry("fullscreen_height", DEFAULT_INT),
    Entry("force_software_renderer", DEFAULT_INT),
    Entry("startup_delay", DEFAULT_INT),
    Entry("graphical_startup", DEFAULT_INT),
    Entry("show_envorn", DEFAULT_INT),
    Entry("show_diskicon", DEFAULT_INT),
    Entry("png_screenshots", DEFAULT_INT),
    Entry("snd_samplerate", DEFAULT_INT),
    Entry("snd_cachesize", DEFAULT_INT),
    Entry("snd_maxslicetime_ms", DEFAULT_INT),
    Entry("snd_pitchshift", DEFAULT_INT),
    Entry("snd_musiccmd", DEFAULT_STRING),
    Entry("snd_dmxoption", DEFAULT_STRING),
    Entry("opl_io_port", DEFAULT_INT_HEX),
    Entry("use_libsamplerate", DEFAULT_INT),
    Entry("libsamplerate_scale", DEFAULT_FLOAT),
    Entry("music_pack_path", DEFAULT_STRING),
    Entry("timidity_cfg_path", DEFAULT_STRING),
    Entry("gus_patch_path", DEFAULT_STRING),
    Entry("gus_ram_kb", DEFAULT_INT),
    Entry("vanilla_savegame_limit", DEFAULT_INT),
    Entry("vanilla_demo_limit", DEFAULT_INT),
    Entry("vanilla_keyboard_mapping", DEFAULT_INT),
    Entry("player_name", DEFAULT_STRING),
    Entry("grabmouse", DEFAULT_INT),
    Entry("novert", DEFAULT_INT),
    Entry("mouse_acceleration", DEFAULT_FLOAT),
    Entry("mouse_threshold", DEFAULT_INT),
    Entry("mouseb_strafeleft", DEFAULT_INT),
    Entry("mouseb_straferight", DEFAULT_INT),
    Entry("mouseb_use", DEFAULT_INT),
    Entry("mouseb_backward", DEFAULT_INT),
    Entry("mouseb_prevweapon", DEFAULT_INT),
    Entry("mouseb_nextweapon", DEFAULT_INT),
    Entry("dclick_use", DEFAULT_INT),
    Entry("joystick_guid", DEFAULT_STRING),
    Entry("joystick_index", DEFAULT_INT),
    Entry("joystick_x_axis", DEFAULT_INT),
    Entry("joystick_x_invert", DEFAULT_INT),
    Entry("joystick_y_axis", DEFAULT_INT),
    Entry("joystick_y_invert", DEFAULT_INT),
    Entry("joystick_strafe_axis", DEFAULT_INT),
    Entry("joystick_strafe_invert", DEFAULT_INT),
    Entry("joystick_physical_button0", DEFAULT_INT),
    Entry("joystick_physical_button1", DEFAULT_INT),
    Entry("joystick_physical_button2", DEFAULT_INT),
    Entry("joystick_physical_button3", DEFAULT_INT),
    Entry("joystick_physical_button4", DEFAULT_INT),
    Entry("joystick_physical_button5", DEFAULT_INT),
    Entry("joystick_physical_button6", DEFAULT_INT),
    Entry("joystick_physical_button7", DEFAULT_INT),
    Entry("joystick_physical_button8", DEFAULT_INT),
    Entry("joystick_physical_button9", DEFAULT_INT),
    Entry("joystick_physical_button10", DEFAULT_INT),
    Entry("joyb_strafeleft", DEFAULT_INT),
    Entry("joyb_straferight", DEFAULT_INT),
    Entry("joyb_menu_activate", DEFAULT_INT),
    Entry("joyb_toggle_automap", DEFAULT_INT),
    Entry("joyb_prevweapon", DEFAULT_INT),
    Entry("joyb_nextweapon", DEFAULT_INT),
    Entry("key_pause", DEFAULT_KEY),
    Entry("key_menu_activate", DEFAULT_KEY),
    Entry("key_menu_up", DEFAULT_KEY),
    Entry("key_menu_down", DEFAULT_KEY),
    Entry("key_menu_left", DEFAULT_KEY),
    Entry("key_menu_right", DEFAULT_KEY),
    Entry("key_menu_back", DEFAULT_KEY),
    Entry("key_menu_forward", DEFAULT_KEY),
    Entry("key_menu_confirm", DEFAULT_KEY),
    Entry("key_menu_abort", DEFAULT_KEY),
    Entry("key_menu_help", DEFAULT_KEY),
    Entry("key_menu_save", DEFAULT_KEY),
    Entry("key_menu_load", DEFAULT_KEY),
    Entry("key_menu_volume", DEFAULT_KEY),
    Entry("key_menu_detail", DEFAULT_KEY),
    Entry("key_menu_qsave", DEFAULT_KEY),
    Entry("key_menu_endgame", DEFAULT_KEY),
    Entry("key_menu_messages", DEFAULT_KEY),
    Entry("key_menu_qload", DEFAULT_KEY),
    Entry("key_menu_quit", DEFAULT_KEY),
    Entry("key_menu_gamma", DEFAULT_KEY),
    Entry("key_spy", DEFAULT_KEY),
    Entry("key_menu_incscreen", DEFAULT_KEY),
    Entry("key_menu_decscreen", DEFAULT_KEY),
    Entry("key_menu_screenshot", DEFAULT_KEY),
    Entry("key_map_toggle", DEFAULT_KEY),
    Entry("key_map_north", DEFAULT_KEY),
    Entry("key_map_south", DEFAULT_KEY),
    Entry("key_map_east", DEFAULT_KEY),
    Entry("key_map_west", DEFAULT_KEY),
    Entry("key_map_zoomin", DEFAULT_KEY),
    Entry("key_map_zoomout", DEFAULT_KEY),
    Entry("key_map_maxzoom", DEFAULT_KEY),
    Entry("key_map_follow", DEFAULT_KEY),
    Entry("key_map_grid", DEFAULT_KEY),
    Entry("key_map_mark", DEFAULT_KEY),
    Entry("key_map_clearmark", DEFAULT_KEY),
    Entry("key_weapon1", DEFAULT_KEY),
    Entry("key_weapon2", DEFAULT_KEY),
    Entry("key_weapon3", DEFAULT_KEY),
    Entry("key_weapon4", DEFAULT_KEY),
    Entry("key_weapon5", DEFAULT_KEY),
    Entry("key_weapon6", DEFAULT_KEY),
    Entry("key_weapon7", DEFAULT_KEY),
    Entry("key_weapon8", DEFAULT_KEY),
    Entry("key_prevweapon", DEFAULT_KEY),
    Entry("key_nextweapon", DEFAULT_KEY),
    Entry("key_arti_all", DEFAULT_KEY),
    Entry("key_arti_health", DEFAULT_KEY),
    Entry("key_arti_poisonbag", DEFAULT_KEY),
    Entry("key_arti_blastradius", DEFAULT_KEY),
    Entry("key_arti_teleport", DEFAULT_KEY),
    Entry("key_arti_teleportother", DEFAULT_KEY),
    Entry("key_arti_egg", DEFAULT_KEY),
    Entry("key_arti_invulnerability", DEFAULT_KEY),
    Entry("key_message_refresh", DEFAULT_KEY),
    Entry("key_demo_quit", DEFAULT_KEY),
    Entry("key_multi_msg", DEFAULT_KEY),
    Entry("key_multi_msgplayer1", DEFAULT_KEY),
    Entry("key_multi_msgplayer2", DEFAULT_KEY),
    Entry("key_multi_msgplayer3", DEFAULT_KEY),
    Entry("key_multi_msgplayer4", DEFAULT_KEY),
    Entry("key_multi_msgplayer5", DEFAULT_KEY),
    Entry("key_multi_msgplayer6", DEFAULT_KEY),
    Entry("key_multi_msgplayer7", DEFAULT_KEY),
    Entry("key_multi_msgplayer8", DEFAULT_KEY),
};

ConfigCollection main_collection = {
    main_variables, static_cast<int>(std::size(main_variables)), {}};
ConfigCollection extra_collection = {
    extra_variables, static_cast<int>(std::size(extra_variables)), {}};

std::string main_file_name;
std::string extra_file_name;

ConfigVariable *FindInCollection(ConfigCollection &collection, const char *name) {
    for (int i = 0; i < collection.count; ++i) {
        if (strcmp(collection.variables[i].name, name) == 0) {
            return &collection.variables[i];
        }
    }
    return nullptr;
}

ConfigVariable *GetVariable(const char *name) {
    ConfigVariable *variable = FindInCollection(main_collection, name);
    if (variable == nullptr) {
        variable = FindInCollection(extra_collection, name);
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
        unsigned long long value = strtoull(text + 2, nullptr, 16);
        if (value > UINT32_MAX) {
            value = UINT32_MAX;
        }
        // Hex is the 32-bit pattern, so a negative value written as 0xfffffffe reads back.
        return static_cast<int>(static_cast<uint32_t>(value));
    }
    long long value = strtoll(text, nullptr, 0);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

void SetVariable(ConfigVariable &variable, const char *text) {
    switch (variable.type) {
    case DEFAULT_INT:
    case DEFAULT_INT_HEX:
        *static_cast<int *>(variable.location) = ParseInt(text);
        break;
    case DEFAULT_STRING: {
        // The variable owns its string: every bound string holds a heap string or null.
        char **location = static_cast<char **>(variable.location);
        char *replacement = M_DupString(text);
        free(*location);
        *location = replacement;
    } break;
    case DEFAULT_FLOAT:
        *static_cast<float *>(variable.location) = static_cast<float>(strtod(text, nullptr));
        break;
    case DEFAULT_KEY: {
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
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

void LoadCollection(ConfigCollection &collection) {
    FILE *file = PL_OpenFile(collection.path.c_str(), "r");
    if (file == nullptr) {
        return;
    }
    char name[80];
    char value[100];
    while (!feof(file) && !ferror(file)) {
        if (fscanf(file, "%79s %99[^\n]\n", name, value) != 2) {
            continue;
        }
        ConfigVariable *variable = FindInCollection(collection, name);
        if (variable == nullptr || !variable->bound) {
            continue;
        }
        size_t length = strlen(value);
        while (length > 0 && IsUnprintable(value[length - 1])) {
            value[--length] = '\0';
        }
        const char *text = value;
        if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
            value[length - 1] = '\0';
            ++text;
        }
        SetVariable(*variable, text);
    }
    fclose(file);
}

int ScanCodeToSave(const ConfigVariable &variable) {
    int key = *static_cast<const int *>(variable.location);
    // Shift stands at both shift keys' scan codes; the games expect the right one.
    if (key == KEY_SHIFT) {
        return 54;
    }
    // Keep the file's own scan code while the key is unchanged, so a key that stands twice in
    // the table (keypad minus, keypad 5) is written as it was read.
    if (variable.untranslated != 0 && key == variable.loaded_key) {
        return variable.untranslated;
    }
    int scan_code = M_KeyToScanCode(key);
    return scan_code >= 0 ? scan_code : key;
}

bool WriteVariable(FILE *file, const ConfigVariable &variable) {
    // The name and one blank, padded with blanks to 30 columns.
    if (fprintf(file, "%-29s ", variable.name) < 0) {
        return false;
    }
    int result = -1;
    switch (variable.type) {
    case DEFAULT_INT:
        result = fprintf(file, "%i\n", *static_cast<const int *>(variable.location));
        break;
    case DEFAULT_INT_HEX:
        result = fprintf(file, "0x%x\n",
                         static_cast<unsigned int>(*static_cast<const int *>(variable.location)));
        break;
    case DEFAULT_STRING: {
        const char *text = *static_cast<char *const *>(variable.location);
        result = fprintf(file, "\"%s\"\n", text != nullptr ? text : "");
        break;
    }
    case DEFAULT_FLOAT:
        result = fprintf(file, "%f\n",
                         static_cast<double>(*static_cast<const float *>(variable.location)));
        break;
    case DEFAULT_KEY:
        result = fprintf(file, "%i\n", ScanCodeToSave(variable));
        break;
    }
    return result >= 0;
}

// Writes the new contents beside the file and moves them over it only when every byte is out,
// so a failed save (full disk, no permission) never leaves a truncated configuration behind.
// The file beside it is always made afresh and the move replaces a link at the path rather than
// writing through it; `private_to_user` keeps the copies of a test run, which lie in a shared
// temporary directory, from being read by others.
bool SaveCollection(const ConfigCollection &collection, const std::string &path,
                    bool private_to_user) {
    if (path.empty()) {
        return false;
    }
    std::string temp_path = path + ".tmp";
    FILE *file = PL_CreateFileExclusive(temp_path.c_str(), private_to_user);
    if (file == nullptr) {
        return false;
    }
    bool ok = true;
    for (int i = 0; ok && i < collection.count; ++i) {
        const ConfigVariable &variable = collection.variables[i];
        if (variable.bound) {
            ok = WriteVariable(file, variable);
        }
    }
    ok = fflush(file) == 0 && ok;
    ok = !ferror(file) && ok;
    ok = fclose(file) == 0 && ok;
    if (!ok || !PL_ReplaceFile(temp_path.c_str(), path.c_str())) {
        PL_RemoveFile(temp_path.c_str());
        return false;
    }
    return true;
}

void DecidePath(std::string &path, const char *parameter, const char *message,
                const std::string &default_name) {
    int index = M_ArgIndex(parameter, 1);
    if (index > 0) {
        path = qv_argv[index + 1];
        printf(message, path.c_str());
    } else {
        path = default_name;
    }
}

} // namespace

ConfigCollection *M_MainConfigCollection() {
    return &main_collection;
}

ConfigCollection *M_ExtraConfigCollection() {
    return &extra_collection;
}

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

void M_BindConfigString(const char *name, char **location) {
    ConfigVariable *variable = GetVariable(name);
    CONFIG_CHECK(variable->type == DEFAULT_STRING);
    variable->location = location;
    variable->bound = true;
}

bool M_SetConfigValue(const char *name, const char *value) {
    ConfigVariable *variable = GetVariable(name);
    if (!variable->bound) {
        return false;
    }
    SetVariable(*variable, value);
    return true;
}

const char *M_GetConfigString(const char *name) {
    ConfigVariable *variable = GetVariable(name);
    if (!variable->bound || variable->type != DEFAULT_STRING) {
        return nullptr;
    }
    return *static_cast<char **>(variable->location);
}

void M_SetConfigFileNames(const char *main_name, const char *extra_name) {
    main_file_name = main_name;
    extra_file_name = extra_name;
}

void M_LoadConfigFiles() {
    DecidePath(main_collection.path, "-config", "\tdefault file: %s\n", main_file_name);
    printf("saving config in %s\n", main_collection.path.c_str());
    DecidePath(extra_collection.path, "-extraconfig", "        extra configuration file: %s\n",
               extra_file_name);
    LoadCollection(main_collection);
    LoadCollection(extra_collection);
}

void M_SaveConfigFiles() {
    SaveCollection(main_collection, main_collection.path, false);
    SaveCollection(extra_collection, extra_collection.path, false);
}

void M_SaveConfigFilesTo(const char *main_path, const char *extra_path) {
    SaveCollection(main_collection, main_path, true);
    SaveCollection(extra_collection, extra_path, true);
}

char *M_GetSaveDirectory() {
    int index = M_ArgIndex("-savedir", 1);
    if (index <= 0) {
        return M_DupString("");
    }
    const char *directory = qv_argv[index + 1];
    if (!M_PathExists(directory)) {
        M_CreateDirectory(directory);
    }
    char *result = M_StringJoin(directory, PL_DIR_SEPARATOR_STR, nullptr);
    printf("Save directory changed to %s.\n", result);
    return result;
}

void M_ResetConfigBindings() {
    for (ConfigCollection *collection : {&main_collection, &extra_collection}) {
        for (int i = 0; i < collection->count; ++i) {
            ConfigVariable &variable = collection->variables[i];
            variable.location = nullptr;
            variable.bound = false;
            variable.untranslated = 0;
            variable.loaded_key = 0;
        }
        collection->path.clear();
    }
    main_file_name.clear();
    extra_file_name.clear();
}
