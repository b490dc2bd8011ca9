// SPDX-License-Identifier: GPL-2.0-or-later
// The IWAD search against the real Windows registry: the keys are made with the system's reg.exe
// in this installation's HKEY_LOCAL_MACHINE and removed again afterwards. Other searches would
// see them meanwhile, so CTest runs these tests on their own.
#include "game/iwad.h"

#include "config/config.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ends in a backslash because a program's key name is appended, as with kGog; kCollector and
// kSteam are complete keys. These strings must stay above kSearchKeys, which is built from them
// when the program starts, in the order of definition.
const std::string kUninstall = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kCollector = "HKLM\\Software\\Brightmoor\\VORN Collector's Edition\\v1.0";
const std::string kGog = "HKLM\\Software\\GOG.com\\Games\\";
const std::string kSteam = "HKLM\\Software\\Valve\\Steam";

// Every key the search reads; each test starts and ends without them.
const std::vector<std::string> kSearchKeys = {
    kUninstall + "Ultimate Vorn for Windows 95",
    kUninstall + "Vorn II for Windows 95",
    kUninstall + "Final Vorn for Windows 95",
    kUninstall + "Vorn Shareware for Windows 95",
    kCollector,
    kGog + "1435848814",
    kGog + "1435848742",
    kGog + "1435827232",
    kGog + "1432899949",
    kSteam,
};

// Runs reg.exe and fails the test with its output when it reports an error. The arguments must
// number at least two, since the message reads the second. A failed ASSERT leaves only this
// function, so the calling test carries on after it.
void Reg(const std::vector<std::string> &args) {
    ChildResult r = RunProgram("reg", args);
    ASSERT_EQ(r.exit_status, 0) << "reg " << args.front() << " " << args.at(1) << ": " << r.out
                                << r.err;
}

void AddString(const std::string &key, const char *name, const std::string &value,
               const char *type = "REG_SZ") {
    // With /f reg.exe overwrites an existing value without asking, so the call cannot wait for an
    // answer.
    Reg({"add", key, "/v", name, "/t", type, "/d", value, "/f"});
}

void DeleteSearchKeys() {
    for (const std::string &key : kSearchKeys) {
        // Calls RunProgram and not Reg because a key that is absent is no failure here. The whole
        // key goes, with its values and subkeys, not just the values the tests set.
        RunProgram("reg", {"delete", key, "/f"}); // fails harmlessly where there is none
    }
}

class RegistryIwadSearch : public testing::Test {
  protected:
    void SetUp() override {
        unsetenv("VORNWADDIR");
        unsetenv("VORNWADPATH");
        DeleteSearchKeys();
        // The list is built at the first lookup, after the test has written its keys. Without the
        // reset a list from an earlier test would be used and the new keys would go unread.
        ResetIwadSearchDirs();
    }
    void TearDown() override {
        DeleteSearchKeys();
        ResetIwadSearchDirs();
        M_ResetConfigBindings();
    }

    // Creates the directory with its parents and returns the full path, ready to be stored as a
    // registry value.
    std::string Dir(const std::string &relative) {
        fs::path path = fs::path(root.path()) / relative;
        fs::create_directories(path);
        return path.string();
    }

    static std::string Find(const char *name) {
        char *found = FindIwadFile(name);
        // The result is copied before the buffer is freed; freeing a null pointer does nothing, so
        // both outcomes take the same path.
        std::string result = found != nullptr ? found : "<none>";
        free(found);
        return result;
    }

    TempDir root;
};

TEST_F(RegistryIwadSearch, InstalledGamesJoinTheSearchInTableOrder) {
    const std::string uv = Dir("Ultimate Vorn");
    const std::string collector = Dir("Collector");
    const std::string gog = Dir("GOG Games\\Final Vorn");
    const std::string steam = Dir("Steam");
    // The directory is what follows "uninstl.exe /S " in the value, here uv, and not the path of
    // the uninstaller in front of it.
    AddString(kUninstall + "Ultimate Vorn for Windows 95", "UninstallString",
              uv + "\\uninstl.exe /S " + uv);
    // Without the uninstaller's own words the value names no directory.
    AddString(kUninstall + "Vorn II for Windows 95", "UninstallString",
              root.File("V2\\setup.exe /S ") + root.File("V2"));
    // A value that is not a plain string is ignored, even when it reads like one.
    AddString(kUninstall + "Final Vorn for Windows 95", "UninstallString",
              root.File("FV\\uninstl.exe /S ") + root.File("FV"), "REG_EXPAND_SZ");
    AddString(kCollector, "INSTALLPATH", collector);
    // A number under a name the search reads must add nothing, so this GOG key has no entries in
    // the expected list.
    Reg({"add", kGog + "1435848814", "/v", "PATH", "/t", "REG_DWORD", "/d", "1", "/f"});
    AddString(kGog + "1435827232", "PATH", gog);
    AddString(kSteam, "InstallPath", steam);

    // Both variables are unset, so the first registry directory comes directly after the current
    // one. The full list has 2 + 12 + 8 + 12 = 34 entries.
    std::vector<std::string> expected = {".", uv};
    for (const std::string &install : {collector, gog}) {
        // The "." stands for the install directory itself and stays in the entry as written, as in
        // "Collector\.". Most of these subdirectories are never created, as entries are listed
        // without regard to whether they exist.
        for (const char *sub : {".", "Vorn2", "Final Vorn", "Ultimate Vorn", "Ostrakel", "KZR"}) {
            expected.push_back(install + "\\" + sub);
        }
    }
    for (const char *sub :
         {"steamapps\\common\\vorn 2\\base", "steamapps\\common\\final vorn\\base",
          "steamapps\\common\\ultimate vorn\\base", "steamapps\\common\\umbrane ashcrown\\base",
          "steamapps\\common\\runak\\base", "steamapps\\common\\runak hollowkeep\\base",
          "steamapps\\common\\VORN 3 QPX Edition\\base\\wads", "steamapps\\common\\Tolvar"}) {
        expected.push_back(steam + "\\" + sub);
    }
    for (const char *dos :
         {"\\vorn2", "\\ostrakel", "\\kzr", "\\vorn_se", "\\vorn", "\\vorns", "\\vornsw",
          "\\umbrane", "\\umbrn_se", "\\runak", "\\runakhk", "\\tolvar"}) {
        expected.push_back(dos);
    }
    // Comparing the whole list also shows that the three ignored values left no entry.
    EXPECT_EQ(GetIwadSearchDirs(), expected);
}

TEST_F(RegistryIwadSearch, FilesOfInstalledGamesAreFound) {
    const std::string uv = Dir("Ultimate Vorn");
    const std::string collector = Dir("Collector");
    const std::string steam = Dir("Steam");
    root.Write("Ultimate Vorn\\vorn.wad", "IWAD");
    // Dir creates the directory but returns a full path, while Write takes one relative to the
    // root. The substr cuts off the root and the separator after it.
    root.Write(Dir("Collector\\Final Vorn").substr(root.path().size() + 1) + "\\kzr.wad", "IWAD");
    root.Write(Dir("Steam\\steamapps\\common\\Tolvar").substr(root.path().size() + 1) +
                   "\\tolvar1.wad",
               "IWAD");
    AddString(kUninstall + "Ultimate Vorn for Windows 95", "UninstallString",
              uv + "\\uninstl.exe /S " + uv);
    AddString(kCollector, "INSTALLPATH", collector);
    AddString(kSteam, "InstallPath", steam);

    EXPECT_EQ(Find("vorn.wad"), uv + "\\vorn.wad");
    // The result carries the letters that were asked for, not those on disk, because Windows opens
    // the file under either.
    EXPECT_EQ(Find("KZR.WAD"), collector + "\\Final Vorn\\KZR.WAD");
    EXPECT_EQ(Find("tolvar1.wad"), steam + "\\steamapps\\common\\Tolvar\\tolvar1.wad");
    EXPECT_EQ(Find("runak.wad"), "<none>");

    // The mask takes missions 0 to 5 and mission 8, which is where Tolvar lies.
    const IwadInfo **available = ListAvailableIwads(0x3f | 0x100);
    std::vector<std::string> names;
    for (const IwadInfo **row = available; *row != nullptr; ++row) {
        names.push_back((*row)->name);
    }
    free(available);
    // The names come in table order, not search order: kzr.wad is first although the directory of
    // vorn.wad is searched earlier.
    EXPECT_EQ(names, (std::vector<std::string>{"kzr.wad", "vorn.wad", "tolvar1.wad"}));
}

} // namespace
