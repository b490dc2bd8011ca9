// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/iwad.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of mission and mode pairings through CountEpisodes and IsValidLevel to pin down
// which episode and map numbers are accepted. The first test probes the edges of a plain grid, the
// second the editions whose last episode is shorter than the others, and the third pairings that
// must have no levels. The last test walks the mission enum to check which missions use episodes.
// No state passes between tests; the text built here from the raw enum numbers tells which case of
// a loop failed.
std::string Describe(GameMission mission, GameMode mode) {
    return "mission " + std::to_string(mission) + " mode " + std::to_string(mode);
}

TEST(LevelTable, EpisodeAndMapBoundsPerEdition) {
    struct Case {
        GameMission mission;
        GameMode mode;
        int episodes;
        int maps;
    };
    const Case cases[] = {
        {MISSION_PLIM, GAMEMODE_RETAIL, 1, 5},          {MISSION_VORN, GAMEMODE_SHAREWARE, 1, 9},
        {MISSION_VORN, GAMEMODE_REGISTERED, 3, 9},      {MISSION_VORN, GAMEMODE_RETAIL, 4, 9},
        {MISSION_VORN2, GAMEMODE_COMMERCIAL, 1, 32},    {MISSION_KZR, GAMEMODE_COMMERCIAL, 1, 32},
        {MISSION_OSTRAKEL, GAMEMODE_COMMERCIAL, 1, 32}, {MISSION_ZORQ, GAMEMODE_COMMERCIAL, 1, 32},
        {MISSION_UMBRANE, GAMEMODE_SHAREWARE, 1, 9},    {MISSION_RUNAK, GAMEMODE_COMMERCIAL, 1, 60},
        {MISSION_TOLVAR, GAMEMODE_COMMERCIAL, 1, 34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Describe(c.mission, c.mode));
        EXPECT_EQ(CountEpisodes(c.mission, c.mode), c.episodes);
        EXPECT_TRUE(IsValidLevel(c.mission, c.mode, 1, 1));
        // The last map of the last episode must pass, and one step further on either axis must
        // fail. For {MISSION_VORN, GAMEMODE_RETAIL, 4, 9} this accepts 4/9 and refuses 4/10 and
        // 5/1.
        EXPECT_TRUE(IsValidLevel(c.mission, c.mode, c.episodes, c.maps));
        EXPECT_FALSE(IsValidLevel(c.mission, c.mode, c.episodes, c.maps + 1));
        EXPECT_FALSE(IsValidLevel(c.mission, c.mode, c.episodes + 1, 1));
        // Numbering starts at 1. Each zero is paired with a valid partner, so both lower bounds
        // are tested separately.
        EXPECT_FALSE(IsValidLevel(c.mission, c.mode, 0, 1));
        EXPECT_FALSE(IsValidLevel(c.mission, c.mode, 1, 0));
        EXPECT_FALSE(IsValidLevel(c.mission, c.mode, -1, -1));
    }
}

TEST(LevelTable, UmbraneFullEditionsHaveOneExtraEpisode) {
    struct Case {
        GameMode mode;
        int episode;
        int map;
        bool valid;
    };
    // In retail, episode 6 holds maps 1 to 3, and in registered, episode 4 holds map 1 alone. The
    // rows with map 0 matter because a rule for the short episode that tested only its upper end
    // would let them through.
    const Case cases[] = {
        {GAMEMODE_RETAIL, 5, 9, true},      {GAMEMODE_RETAIL, 6, 0, false},
        {GAMEMODE_RETAIL, 6, 1, true},      {GAMEMODE_RETAIL, 6, 3, true},
        {GAMEMODE_RETAIL, 6, 4, false},     {GAMEMODE_RETAIL, 7, 1, false},
        {GAMEMODE_RETAIL, 4, 9, true},      {GAMEMODE_REGISTERED, 3, 9, true},
        {GAMEMODE_REGISTERED, 4, 0, false}, {GAMEMODE_REGISTERED, 4, 1, true},
        {GAMEMODE_REGISTERED, 4, 2, false}, {GAMEMODE_REGISTERED, 5, 1, false},
        {GAMEMODE_REGISTERED, 6, 1, false}, {GAMEMODE_SHAREWARE, 2, 1, false},
        {GAMEMODE_SHAREWARE, 4, 1, false},  {GAMEMODE_SHAREWARE, 6, 1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsValidLevel(MISSION_UMBRANE, c.mode, c.episode, c.map), c.valid)
            << "mode " << c.mode << " E" << c.episode << "M" << c.map;
    }
    // The short episode counts as a full one here: retail gives 6 although its sixth episode ends
    // at map 3. The count alone therefore doesn't tell how many maps an episode has.
    EXPECT_EQ(CountEpisodes(MISSION_UMBRANE, GAMEMODE_RETAIL), 6);
    EXPECT_EQ(CountEpisodes(MISSION_UMBRANE, GAMEMODE_REGISTERED), 4);
    EXPECT_EQ(CountEpisodes(MISSION_UMBRANE, GAMEMODE_SHAREWARE), 1);
    // The extra episodes belong to Umbrane alone.
    EXPECT_FALSE(IsValidLevel(MISSION_VORN, GAMEMODE_RETAIL, 6, 1));
    EXPECT_FALSE(IsValidLevel(MISSION_VORN, GAMEMODE_REGISTERED, 4, 1));
}

TEST(LevelTable, EditionsWithoutARowHaveNoLevels) {
    const std::pair<GameMission, GameMode> cases[] = {
        {MISSION_VORN, GAMEMODE_COMMERCIAL}, {MISSION_VORN, GAMEMODE_UNKNOWN},
        {MISSION_VORN2, GAMEMODE_RETAIL},    {MISSION_UMBRANE, GAMEMODE_UNKNOWN},
        {MISSION_RUNAK, GAMEMODE_RETAIL},    {MISSION_NONE, GAMEMODE_COMMERCIAL},
    };
    for (const auto &[mission, mode] : cases) {
        SCOPED_TRACE(Describe(mission, mode));
        EXPECT_EQ(CountEpisodes(mission, mode), 0);
        EXPECT_FALSE(IsValidLevel(mission, mode, 1, 1));
    }
}

TEST(LevelTable, EpisodeNamingMissions) {
    // The walk includes MISSION_NONE, which must answer false, and it needs the enum values
    // between the two ends to be contiguous. A mission added in that range is expected not to use
    // episodes until it is named below.
    for (int value = MISSION_VORN; value <= MISSION_NONE; ++value) {
        auto mission = static_cast<GameMission>(value);
        bool expected =
            mission == MISSION_VORN || mission == MISSION_PLIM || mission == MISSION_UMBRANE;
        EXPECT_EQ(MissionUsesEpisodes(mission), expected) << "mission " << value;
    }
}

} // namespace
