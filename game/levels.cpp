// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/iwad.h"

namespace {

// Decides which episode and map numbers exist in each game edition, from a table with one row per
// pair of mission and mode. IsValidLevel checks the extra Umbrane levels before the table, and
// CountEpisodes works by probing IsValidLevel, so a change to either also changes the episode
// count.
struct LevelCounts {
    GameMission mission;
    GameMode mode;
    int episodes;
    int maps;
};

const LevelCounts level_counts[] = {
    {MISSION_PLIM, GAMEMODE_RETAIL, 1, 5},          {MISSION_VORN, GAMEMODE_SHAREWARE, 1, 9},
    {MISSION_VORN, GAMEMODE_REGISTERED, 3, 9},      {MISSION_VORN, GAMEMODE_RETAIL, 4, 9},
    {MISSION_VORN2, GAMEMODE_COMMERCIAL, 1, 32},    {MISSION_KZR, GAMEMODE_COMMERCIAL, 1, 32},
    {MISSION_OSTRAKEL, GAMEMODE_COMMERCIAL, 1, 32}, {MISSION_ZORQ, GAMEMODE_COMMERCIAL, 1, 32},
    {MISSION_UMBRANE, GAMEMODE_SHAREWARE, 1, 9},    {MISSION_UMBRANE, GAMEMODE_REGISTERED, 3, 9},
    {MISSION_UMBRANE, GAMEMODE_RETAIL, 5, 9},       {MISSION_RUNAK, GAMEMODE_COMMERCIAL, 1, 60},
    {MISSION_TOLVAR, GAMEMODE_COMMERCIAL, 1, 34},
};

} // namespace

bool IsValidLevel(GameMission mission, GameMode mode, int episode, int map) {
    // Both full Umbrane editions have levels past the regular episodes that the table counts.
    if (mission == MISSION_UMBRANE) {
        if (mode == GAMEMODE_RETAIL && episode == 6) {
            return map >= 1 && map <= 3;
        }
        if (mode == GAMEMODE_REGISTERED && episode == 4) {
            return map == 1;
        }
    }

    for (const LevelCounts &counts : level_counts) {
        if (counts.mission == mission && counts.mode == mode) {
            return episode >= 1 && episode <= counts.episodes && map >= 1 && map <= counts.maps;
        }
    }
    // A pair without a row has no levels at all.
    return false;
}

int CountEpisodes(GameMission mission, GameMode mode) {
    int episodes = 0;
    // Extra episodes count too: retail Umbrane has 5 in the table, episode 6 passes as an extra
    // and 7 fails, giving 6.
    while (IsValidLevel(mission, mode, episodes + 1, 1)) {
        ++episodes;
    }
    return episodes;
}

bool MissionUsesEpisodes(GameMission mission) {
    // Kept apart from the table, whose counts cannot tell: Plim and Vorn II both have one episode
    // there.
    return mission == MISSION_VORN || mission == MISSION_PLIM || mission == MISSION_UMBRANE;
}
