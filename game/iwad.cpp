// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/iwad.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "config/config.h"
#include "foundation/error.h"
#include "foundation/misc.h"
#include "platform/platform.h"

// Matches a fixed table of known IWADs against the files on this machine. A search tries the name
// as given, then walks a directory list built from the current directory, the environment, the
// registry and fixed root directories, in that order, so earlier sources win. The list and the
// replaceable registry reader are shared state without a lock. Building the list can also fill in
// the sound patch setting. Name and description look-ups use the table alone, where row order
// decides between rows of equal mission and mode: "vorn2.wad" comes before "novadm.wad".
const IwadInfo iwads[IWAD_TABLE_SIZE] = {
    {"vorn2.wad", MISSION_VORN2, GAMEMODE_COMMERCIAL, "Vorn II"},
    {"ostrakel.wad", MISSION_OSTRAKEL, GAMEMODE_COMMERCIAL, "Final Vorn: Ostrakel Experiment"},
    {"kzr.wad", MISSION_KZR, GAMEMODE_COMMERCIAL, "Final Vorn: KZR: Malvexion"},
    {"vorn.wad", MISSION_VORN, GAMEMODE_RETAIL, "Vorn"},
    {"vorn1.wad", MISSION_VORN, GAMEMODE_SHAREWARE, "Vorn Shareware"},
    {"plim.wad", MISSION_PLIM, GAMEMODE_RETAIL, "Plim Quest"},
    {"zorq.wad", MISSION_ZORQ, GAMEMODE_COMMERCIAL, "Zorq"},
    {"novadm.wad", MISSION_VORN2, GAMEMODE_COMMERCIAL, "NovaDM"},
    {"novaqua2.wad", MISSION_VORN2, GAMEMODE_COMMERCIAL, "Novaqua: Phase 2"},
    {"novaqua1.wad", MISSION_VORN, GAMEMODE_RETAIL, "Novaqua: Phase 1"},
    {"umbrane.wad", MISSION_UMBRANE, GAMEMODE_RETAIL, "Umbrane"},
    {"umbrane1.wad", MISSION_UMBRANE, GAMEMODE_SHAREWARE, "Umbrane Shareware"},
    {"runak.wad", MISSION_RUNAK, GAMEMODE_COMMERCIAL, "Runak"},
    {"tolvar1.wad", MISSION_TOLVAR, GAMEMODE_COMMERCIAL, "Tolvar"},
};

namespace {

// Every location lies under HKEY_LOCAL_MACHINE, the only root the platform layer reads. Sub-keys
// keep their backslashes: they are registry paths, not file paths.
struct RegistryLocation {
    const char *sub_key;
    const char *value_name;
};

const RegistryLocation uninstall_locations[] = {
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ultimate Vorn for Windows 95",
     "UninstallString"},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorn II for Windows 95",
     "UninstallString"},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Final Vorn for Windows 95",
     "UninstallString"},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorn Shareware for Windows 95",
     "UninstallString"},
};

// Each root found here is tried with every entry of install_sub_dirs, so these five locations can
// add up to 30 search directories.
const RegistryLocation install_root_locations[] = {
    {"Software\\Brightmoor\\VORN Collector's Edition\\v1.0", "INSTALLPATH"},
    {"Software\\GOG.com\\Games\\1435848814", "PATH"},
    {"Software\\GOG.com\\Games\\1435848742", "PATH"},
    {"Software\\GOG.com\\Games\\1435827232", "PATH"},
    {"Software\\GOG.com\\Games\\1432899949", "PATH"},
};

const RegistryLocation steam_location = {"Software\\Valve\\Steam", "InstallPath"};

// Uninstall strings are Windows command lines, so the marker keeps its backslash everywhere.
constexpr const char *uninstall_marker = "\\uninstl.exe /S ";

// The file-system paths below are written with backslashes as on Windows and joined with the
// platform's separator (NativePath).
const char *const install_sub_dirs[] = {
    ".", "Vorn2", "Final Vorn", "Ultimate Vorn", "Ostrakel", "KZR",
};

const char *const steam_sub_paths[] = {
    "steamapps\\common\\vorn 2\\base",
    "steamapps\\common\\final vorn\\base",
    "steamapps\\common\\ultimate vorn\\base",
    "steamapps\\common\\umbrane ashcrown\\base",
    "steamapps\\common\\runak\\base",
    "steamapps\\common\\runak hollowkeep\\base",
    "steamapps\\common\\VORN 3 QPX Edition\\base\\wads",
    "steamapps\\common\\Tolvar",
};

const char *const steam_patch_sub_path =
    "steamapps\\common\\VORN 3 QPX Edition\\base\\classicmusic\\instruments";

// Root-relative, on the current drive.
const char *const dos_dirs[] = {
    "vorn2",  "ostrakel", "kzr",      "vorn_se", "vorn",    "vorns",
    "vornsw", "umbrane",  "umbrn_se", "runak",   "runakhk", "tolvar",
};

struct IwadSearchDirs {
    std::vector<std::string> dirs; // at most IWAD_SEARCH_DIRS_MAX
    bool built = false;
};

IwadSearchDirs search_dirs;
// The system's registry: a value that cannot be read, for whatever reason, is none.
std::optional<std::string> ReadSystemRegistry(const char *subkey, const char *value_name) {
    std::string value;
    if (PL_ReadRegistryString(subkey, value_name, &value) != 0) {
        return std::nullopt;
    }
    return value;
}

// Every registry read of the search goes through this pointer, Steam patch detection included, so
// one replacement covers them all.
IwadRegistryReader registry_reader = ReadSystemRegistry;

std::string NativePath(const char *path) {
    std::string result = path;
    for (char &c : result) {
        if (c == '\\') {
            c = PL_DIR_SEPARATOR;
        }
    }
    return result;
}

// Only `sub_path` has its backslashes converted; `dir` is kept as it was read. With '/' as
// separator, "/s" and "steamapps\\common\\Tolvar" give "/s/steamapps/common/Tolvar".
std::string JoinPath(const std::string &dir, const char *sub_path) {
    return dir + PL_DIR_SEPARATOR + NativePath(sub_path);
}

std::optional<std::string> ReadRegistryString(const RegistryLocation &location) {
    return registry_reader(location.sub_key, location.value_name);
}

// Once the list is full, further directories are dropped without a word.
void AddIwadSearchDir(std::string dir) {
    // The sources other than VORNWADPATH add at most 56 entries (1 for ".", 1 for VORNWADDIR, 4
    // uninstall, 30 install, 8 Steam, 12 DOS). Up to 72 pieces of VORNWADPATH therefore fit;
    // beyond that the DOS directories, added last, are the first to be lost.
    if (search_dirs.dirs.size() < static_cast<size_t>(IWAD_SEARCH_DIRS_MAX)) {
        search_dirs.dirs.push_back(std::move(dir));
    }
}

void AddEnvironmentDirs() {
    if (std::optional<std::string> dir = PL_GetEnv("VORNWADDIR")) {
        AddIwadSearchDir(*dir);
    }
    if (std::optional<std::string> path = PL_GetEnv("VORNWADPATH")) {
        // Every ';' ends a piece, so "a;;b" gives three entries, the middle one empty.
        const char *start = path->c_str();
        for (;;) {
            const char *end = strchr(start, ';');
            // The text after the last ';' is a piece too: "a;b" adds "a" further down and "b"
            // here, where the loop ends.
            if (end == nullptr) {
                AddIwadSearchDir(start);
                break;
            }
            AddIwadSearchDir(std::string(start, end));
            start = end + 1;
        }
    }
}

void AddRegistryDirs() {
    for (const RegistryLocation &location : uninstall_locations) {
        std::optional<std::string> value = ReadRegistryString(location);
        if (!value) {
            continue;
        }
        // Whatever follows the marker is the install directory, further arguments included.
        size_t marker = value->find(uninstall_marker);
        if (marker != std::string::npos) {
            AddIwadSearchDir(value->substr(marker + strlen(uninstall_marker)));
        }
    }

    for (const RegistryLocation &location : install_root_locations) {
        std::optional<std::string> root = ReadRegistryString(location);
        if (!root) {
            continue;
        }
        for (const char *sub_dir : install_sub_dirs) {
            AddIwadSearchDir(JoinPath(*root, sub_dir));
        }
    }

    if (std::optional<std::string> steam = ReadRegistryString(steam_location)) {
        for (const char *sub_path : steam_sub_paths) {
            AddIwadSearchDir(JoinPath(*steam, sub_path));
        }
    }
}

void AddDosDirs() {
    for (const char *dir : dos_dirs) {
        // The std::string is needed for the concatenation, since two plain character pointers
        // cannot be added.
        AddIwadSearchDir(PL_DIR_SEPARATOR_STR + std::string(dir));
    }
}

// Points the sound patch setting at the instruments shipped with the Steam edition when it is
// still empty. While the setting is unbound (as on the start-up path, where the first search
// runs before binding) the read yields none and the write changes nothing.
void DetectSoundPatches() {
    // A path that is already set wins over the detected one.
    const char *current = M_GetGusPatchPath();
    if (current != nullptr && current[0] != '\0') {
        return;
    }
    std::optional<std::string> steam = ReadRegistryString(steam_location);
    if (!steam) {
        return;
    }
    std::string patch_dir = JoinPath(*steam, steam_patch_sub_path);
    std::string probe = patch_dir + PL_DIR_SEPARATOR + "ACBASS.PAT";
    // One instrument file stands for the whole set: without it the setting stays as it is, so it
    // is not pointed at a directory that lacks the instruments.
    if (M_PathExists(probe.c_str())) {
        M_SetGusPatchPath(patch_dir.c_str());
    }
}

// The order of these calls is the search priority. `built` is set last and makes later calls
// return at once, so changes to the environment or registry go unnoticed until
// ResetIwadSearchDirs.
void BuildIwadSearchDirs() {
    if (search_dirs.built) {
        return;
    }
    AddIwadSearchDir(".");
    AddEnvironmentDirs();
    AddRegistryDirs();
    AddDosDirs();
    DetectSoundPatches();
    search_dirs.built = true;
}

bool EqualIgnoringCase(const char *a, const char *b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // may be, hence the casts.
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // The loop stops at the end of the shorter string, so this holds only if both ended together:
    // "vorn.wa" against "vorn.wad" compares the zero byte with 'd' and fails.
    return *a == *b;
}

} // namespace

bool PathNamesFile(const char *path, const char *name) {
    size_t path_length = strlen(path);
    size_t name_length = strlen(name);
    // Equal lengths are refused as well, because a separator must precede the name; this also
    // keeps tail[-1] inside the string. For "/w/vorn2.wad" (12) and "vorn2.wad" (9) the tail
    // starts at 3 and tail[-1] is the second '/'.
    if (path_length <= name_length) {
        return false;
    }
    const char *tail = path + path_length - name_length;
    return tail[-1] == PL_DIR_SEPARATOR && EqualIgnoringCase(tail, name);
}

char *FindIwadFile(const char *name) {
    if (char *found = M_FindFileCase(name); found != nullptr) {
        return found;
    }

    // Reached only when the name is not found as given, so a direct hit neither builds the list
    // nor runs the sound patch detection.
    BuildIwadSearchDirs();

    for (const std::string &dir : search_dirs.dirs) {
        // An entry from the environment may be the full path of the wanted file itself.
        char *probe = M_FindFileCase(dir.c_str());
        if (probe != nullptr) {
            // The entry itself is compared, not the path found for it. On a match the caller takes
            // over `probe`; otherwise it is freed and the entry is treated as a directory.
            if (PathNamesFile(dir.c_str(), name)) {
                return probe;
            }
            free(probe);
        }

        char *path = M_StringJoin(dir.c_str(), PL_DIR_SEPARATOR_STR, name, nullptr);
        char *found = M_FindFileCase(path);
        free(path);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

const IwadInfo **ListAvailableIwads(uint32_t mission_mask) {
    auto *result =
        static_cast<const IwadInfo **>(calloc(IWAD_TABLE_SIZE + 1, sizeof(const IwadInfo *)));
    if (result == nullptr) {
        I_Error("ListAvailableIwads: Failed to allocate the list");
    }
    int count = 0;
    for (const IwadInfo &iwad : iwads) {
        // The mission value is a bit number: mask 3 selects MISSION_VORN (bit 0) and MISSION_VORN2
        // (bit 1).
        if ((mission_mask & (1u << iwad.mission)) == 0) {
            continue;
        }
        // Only presence matters here, so the path is freed and the result points at the constant
        // table row.
        if (char *path = FindIwadFile(iwad.name); path != nullptr) {
            free(path);
            result[count++] = &iwad;
        }
    }
    result[count] = nullptr;
    return result;
}

// The mode must match exactly. No row has GAMEMODE_UNKNOWN or GAMEMODE_REGISTERED, so both give
// "unknown.wad" for every mission.
const char *IwadFileNameFor(GameMission mission, GameMode mode) {
    for (const IwadInfo &iwad : iwads) {
        if (iwad.mission == mission && iwad.mode == mode) {
            return iwad.name;
        }
    }
    return "unknown.wad";
}

// With GAMEMODE_UNKNOWN table order decides: MISSION_VORN gives "Vorn" from the "vorn.wad" row,
// ahead of the shareware and Novaqua rows.
const char *IwadDescriptionFor(GameMission mission, GameMode mode) {
    for (const IwadInfo &iwad : iwads) {
        if (iwad.mission == mission && (mode == GAMEMODE_UNKNOWN || iwad.mode == mode)) {
            return iwad.description;
        }
    }
    return "Unknown game?";
}

// The reference is to the shared list itself, so ResetIwadSearchDirs empties what a caller still
// holds.
const std::vector<std::string> &GetIwadSearchDirs() {
    BuildIwadSearchDirs();
    return search_dirs.dirs;
}

void ResetIwadSearchDirs() {
    search_dirs = IwadSearchDirs{};
}

// A list already built keeps what the former reader returned; call ResetIwadSearchDirs for the new
// reader to affect the directories.
void SetIwadRegistryReader(IwadRegistryReader reader) {
    registry_reader = reader != nullptr ? reader : ReadSystemRegistry;
}
