// SPDX-License-Identifier: GPL-2.0-or-later
// The known IWADs with their missions and modes, the search for installed IWADs, and the levels
// each game edition has. Nothing here opens or reads an IWAD: a file counts as present when it
// can be opened for reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The values are bit numbers in mission masks and travel in server information.
enum GameMission : int32_t {
    MISSION_VORN = 0,
    MISSION_VORN2 = 1,
    MISSION_KZR = 2,
    MISSION_OSTRAKEL = 3,
    MISSION_PLIM = 4,
    MISSION_ZORQ = 5,
    MISSION_UMBRANE = 6,
    MISSION_RUNAK = 7,
    MISSION_TOLVAR = 8,
    MISSION_NONE = 9,
};

enum GameMode : int32_t {
    GAMEMODE_SHAREWARE = 0,
    GAMEMODE_REGISTERED = 1,
    GAMEMODE_COMMERCIAL = 2,
    GAMEMODE_RETAIL = 3,
    GAMEMODE_UNKNOWN = 4, // matches any mode in IwadDescriptionFor
};

struct IwadInfo {
    const char *name; // file name without a directory, e.g. "vorn2.wad"
    GameMission mission;
    GameMode mode;
    const char *description;
};

inline constexpr int IWAD_TABLE_SIZE = 14;
inline constexpr int IWAD_SEARCH_DIRS_MAX = 128;

// The constant table of known IWADs; look-ups take the first match and lists keep this order.
extern const IwadInfo iwads[IWAD_TABLE_SIZE];

// Looks for `name` (a file name or a path) as given, then in every search directory in order.
// Returns a new malloc'd path the caller frees, or null. Builds the search list on first use.
char *FindIwadFile(const char *name);

// The table rows whose mission bit is set in `mission_mask` and whose file is present, in table
// order, ended by a null pointer. The array (room for every row and the terminator) is malloc'd
// for the caller to free; the rows themselves are constant. Builds the search list on first use.
const IwadInfo **ListAvailableIwads(uint32_t mission_mask);

// The name of the first row with exactly this mission and mode, else "unknown.wad".
const char *IwadFileNameFor(GameMission mission, GameMode mode);

// The description of the first row with this mission and mode, where GAMEMODE_UNKNOWN matches
// any mode; else "Unknown game?".
const char *IwadDescriptionFor(GameMission mission, GameMode mode);

bool IsValidLevel(GameMission mission, GameMode mode, int episode, int map);

// The number of consecutive valid episodes starting at 1 (0 when episode 1 does not exist).
int CountEpisodes(GameMission mission, GameMode mode);

// True where levels are named by episode and map rather than by map number alone.
bool MissionUsesEpisodes(GameMission mission);

// True when `path` ends in a directory separator followed by `name`, ignoring letter case.
bool PathNamesFile(const char *path, const char *name);

// The search list is built once per run. For tests: GetIwadSearchDirs shows it (building it
// first if needed), and ResetIwadSearchDirs empties it so that the next search builds it again
// from the current environment; the program itself never resets it.
const std::vector<std::string> &GetIwadSearchDirs();
void ResetIwadSearchDirs();

// Where the search reads the registry; PL_ReadRegistryString unless a test installs its own
// reader. Passing null restores the system's reader.
using IwadRegistryReader = std::optional<std::string> (*)(const char *subkey,
                                                          const char *value_name);
void SetIwadRegistryReader(IwadRegistryReader reader);
