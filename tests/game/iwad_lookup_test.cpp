// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/iwad.h"

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Looks up each mission and mode pair both ways. The file name needs a row with both values, while
// the description also takes GAMEMODE_UNKNOWN as a match for the mission's first row: MISSION_VORN
// with that mode gives "unknown.wad" but "Vorn". A known mode without a row, such as
// GAMEMODE_REGISTERED here, gives neither.
TEST(IwadLookup, FileNameNeedsAnExactModeDescriptionAcceptsUnknown) {
    struct Case {
        GameMission mission;
        GameMode mode;
        const char *file_name;
        const char *description;
    };
    const Case cases[] = {
        {MISSION_VORN, GAMEMODE_RETAIL, "vorn.wad", "Vorn"}, // row 3 before novaqua1.wad
        {MISSION_VORN, GAMEMODE_SHAREWARE, "vorn1.wad", "Vorn Shareware"},
        {MISSION_VORN, GAMEMODE_UNKNOWN, "unknown.wad", "Vorn"},
        {MISSION_VORN, GAMEMODE_REGISTERED, "unknown.wad", "Unknown game?"},
        {MISSION_VORN2, GAMEMODE_COMMERCIAL, "vorn2.wad", "Vorn II"}, // before NovaDM
        {MISSION_OSTRAKEL, GAMEMODE_COMMERCIAL, "ostrakel.wad", "Final Vorn: Ostrakel Experiment"},
        {MISSION_KZR, GAMEMODE_UNKNOWN, "unknown.wad", "Final Vorn: KZR: Malvexion"},
        {MISSION_PLIM, GAMEMODE_RETAIL, "plim.wad", "Plim Quest"},
        {MISSION_ZORQ, GAMEMODE_COMMERCIAL, "zorq.wad", "Zorq"},
        {MISSION_UMBRANE, GAMEMODE_SHAREWARE, "umbrane1.wad", "Umbrane Shareware"},
        {MISSION_UMBRANE, GAMEMODE_UNKNOWN, "unknown.wad", "Umbrane"}, // first row of the mission
        {MISSION_RUNAK, GAMEMODE_COMMERCIAL, "runak.wad", "Runak"},
        {MISSION_TOLVAR, GAMEMODE_COMMERCIAL, "tolvar1.wad", "Tolvar"},
        {MISSION_TOLVAR, GAMEMODE_RETAIL, "unknown.wad", "Unknown game?"},
        {MISSION_NONE, GAMEMODE_UNKNOWN, "unknown.wad", "Unknown game?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mission " + std::to_string(c.mission) + " mode " + std::to_string(c.mode));
        EXPECT_STREQ(IwadFileNameFor(c.mission, c.mode), c.file_name);
        EXPECT_STREQ(IwadDescriptionFor(c.mission, c.mode), c.description);
    }
}

// Runs in a fresh current directory holding a few IWADs, with no other search directory.
class IwadList : public testing::Test {
  protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        fs::current_path(dir.path());
        for (const char *name : {"VORN2.WAD", "novadm.wad", "umbrane1.wad", "vorn.wad",
                                 "tolvar1.wad", "novaqua1.wad"}) {
            dir.Write(name, "IWAD");
        }
        // A value set on the machine running the tests could bring in IWADs of its own and add
        // rows to the lists.
        unsetenv("VORNWADDIR");
        unsetenv("VORNWADPATH");
        // The search list is kept between calls, so one built by an earlier test has to go before
        // this directory is searched.
        ResetIwadSearchDirs();
    }
    // The process leaves the test directory here, while dir still exists; the members are
    // destroyed only after TearDown.
    void TearDown() override {
        ResetIwadSearchDirs();
        fs::current_path(saved_cwd_);
    }

    TempDir dir;

  private:
    fs::path saved_cwd_;
};

// Bit n of the mask selects the mission with value n, so 1u << MISSION_VORN2 lists rows 0 and 7
// only. Present files of other missions are left out, and a mask that matches nothing gives an
// empty list, not a null pointer.
TEST_F(IwadList, KeepsTableOrderForTheMissionsOfTheMask) {
    struct Case {
        uint32_t mask;
        std::vector<int> rows; // indices into the IWAD table
    };
    const Case cases[] = {
        {0x3f, {0, 3, 7, 9}},
        {1u << MISSION_VORN2, {0, 7}},
        {1u << MISSION_VORN, {3, 9}},
        {0x40, {11}},
        {0x80, {}},
        {0x100, {13}},
        {0x1ff, {0, 3, 7, 9, 11, 13}},
        {0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        const IwadInfo **list = ListAvailableIwads(c.mask);
        ASSERT_NE(list, nullptr);
        std::vector<int> rows;
        // The list ends with a null pointer. The size limit stops the loop one row past the
        // table's size if that end is missing, so the comparison fails instead of the loop running
        // on.
        for (const IwadInfo **row = list; *row != nullptr && rows.size() <= IWAD_TABLE_SIZE;
             ++row) {
            // The subtraction holds only because the entries point into the iwads table itself.
            rows.push_back(static_cast<int>(*row - iwads));
        }
        EXPECT_EQ(rows, c.rows);
        // Only the array belongs to the caller; the rows are part of the table.
        free(list);
    }
}

} // namespace
