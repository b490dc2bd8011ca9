// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/iwad.h"

#include "config/config.h"
#include "foundation/misc.h"
#include "platform/platform.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Must be defined before dos_dirs, which uses it while the file's globals are being initialised in
// order.
const std::string sep = PL_DIR_SEPARATOR_STR;

// The fixed directories that close the search list, in the order the search adds them. Each starts
// with a separator and so lies at the root, not under the test's current directory.
const std::vector<std::string> dos_dirs = {
    sep + "vorn2",    sep + "ostrakel", sep + "kzr",     sep + "vorn_se",
    sep + "vorn",     sep + "vorns",    sep + "vornsw",  sep + "umbrane",
    sep + "umbrn_se", sep + "runak",    sep + "runakhk", sep + "tolvar",
};

// Joins the parts in order, so an expected list can be written one source at a time; an empty part
// adds nothing.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Registry contents served to the search, and every read it made, in order.
std::map<std::pair<std::string, std::string>, std::string> fake_registry;
std::vector<std::string> registry_reads;

std::optional<std::string> FakeRegistryRead(const char *subkey, const char *value_name) {
    // The read is recorded before the lookup, so values that are not there show up in the order
    // check too. The map compares letters exactly: a value stored as "InstallPath" is not found
    // under "INSTALLPATH".
    registry_reads.push_back(std::string(subkey) + " : " + value_name);
    auto it = fake_registry.find({subkey, value_name});
    if (it == fake_registry.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Clears an environment variable for the life of the object, then puts back the earlier value, or
// unsets it if there was none. Guards on the same name can be nested, since the inner one restores
// what it found. Only the pointer to the name is kept, so the name must outlive the guard; the
// tests pass literals.
class EnvVar {
  public:
    explicit EnvVar(const char *name) : name_(name) {
        if (const char *value = getenv(name)) {
            // The value is copied because the pointer from getenv may not stay valid once the
            // variable is changed.
            saved_ = value;
        }
        unsetenv(name);
    }
    ~EnvVar() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    void Set(const std::string &value) { setenv(name_, value.c_str(), 1); }

  private:
    const char *name_;
    std::optional<std::string> saved_;
};

// Runs each test in a fresh current directory with neither search variable set, no registry
// values, and a search list that has not been built.
class IwadSearch : public testing::Test {
  protected:
    // The guards for both variables are members, so the environment is already cleared when this
    // runs. The fake reader has to be in place before a test's first lookup, since that is when
    // the registry is read.
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        fs::current_path(root.path());
        fake_registry.clear();
        registry_reads.clear();
        SetIwadRegistryReader(FakeRegistryRead);
        ResetIwadSearchDirs();
    }

    // Drops the list built from the fake registry, then the reader itself, so neither reaches a
    // later test. The environment comes back afterwards, when the guards are destroyed with the
    // fixture.
    void TearDown() override {
        ResetIwadSearchDirs();
        SetIwadRegistryReader(nullptr);
        M_ResetConfigBindings();
        fs::current_path(saved_cwd_);
    }

    // Creates `relative` (with its parent directories) under the test's root; returns its path.
    std::string MakeFile(const std::string &relative) {
        // The names are UTF-8, and a plain conversion to a path would read them in the system's
        // own encoding on Windows.
        fs::path path = PathFromUtf8(root.path()) / PathFromUtf8(relative);
        fs::create_directories(path.parent_path());
        root.Write(relative, "IWAD");
        return Utf8FromPath(path);
    }

    std::string MakeDir(const std::string &relative) {
        fs::path path = PathFromUtf8(root.path()) / PathFromUtf8(relative);
        fs::create_directories(path);
        return Utf8FromPath(path);
    }

    // True where the file system finds a file under any letter case of its name.
    bool NamesIgnoreCase() {
        // The probe gets a directory of its own, so it adds no file to the one being searched.
        TempDir probe;
        probe.Write("probe", "");
        return FileExists(probe.File("PROBE"));
    }

    // FindIwadFile as a std::string; "<none>" when nothing was found.
    static std::string Find(const char *name) {
        char *found = FindIwadFile(name);
        if (found == nullptr) {
            return "<none>";
        }
        // The caller owns the returned buffer, so the text is copied before the buffer is freed.
        std::string result = found;
        free(found);
        return result;
    }

    TempDir root;
    EnvVar dir_var{"VORNWADDIR"};
    EnvVar path_var{"VORNWADPATH"};

  private:
    fs::path saved_cwd_;
};

// An unset variable adds no entry, but one set to an empty value adds an empty entry. VORNWADPATH
// is split at each semicolon and empty pieces are kept: "p1;;p2" gives "p1", "" and "p2", and
// "p1;" gives "p1" and "". VORNWADDIR is taken whole and comes first.
TEST_F(IwadSearch, EnvironmentEntriesFollowTheCurrentDirectory) {
    struct Case {
        std::optional<std::string> dir;
        std::optional<std::string> path;
        std::vector<std::string> entries; // between "." and the DOS-era directories
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}},  {"d1", std::nullopt, {"d1"}},
        {std::nullopt, "p1", {"p1"}},      {"d1", "p1;;p2", {"d1", "p1", "", "p2"}},
        {std::nullopt, "p1;", {"p1", ""}}, {std::nullopt, ";", {"", ""}},
        {std::nullopt, "", {""}},          {"", "a;b;c", {"", "a", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("VORNWADDIR=" + c.dir.value_or("<unset>") +
                     " VORNWADPATH=" + c.path.value_or("<unset>"));
#ifdef _WIN32
        // An unset optional does not equal "", so only the cases with an empty value are skipped.
        if (c.dir == "" || c.path == "") {
            continue; // Windows keeps no variable with an empty value
        }
#endif
        // New guards in each round clear what the round before has set.
        EnvVar dir("VORNWADDIR");
        EnvVar path("VORNWADPATH");
        if (c.dir) {
            dir.Set(*c.dir);
        }
        if (c.path) {
            path.Set(*c.path);
        }
        // The list would otherwise still be the one from the first case.
        ResetIwadSearchDirs();
        EXPECT_EQ(GetIwadSearchDirs(), Concat({{"."}, c.entries, dos_dirs}));
    }
}

TEST_F(IwadSearch, RegistryEntriesComeBetweenEnvironmentAndDosDirectories) {
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    fake_registry[{uninstall + "Ultimate Vorn for Windows 95", "UninstallString"}] =
        "C:\\Games\\UV\\uninstl.exe /S C:\\Games\\UV";
    // Without the marker the value names no directory.
    fake_registry[{uninstall + "Vorn II for Windows 95", "UninstallString"}] =
        "C:\\Games\\V2\\setup.exe /S C:\\Games\\V2";
    // Everything after the marker counts, further arguments included.
    fake_registry[{uninstall + "Vorn Shareware for Windows 95", "UninstallString"}] =
        "C:\\VS\\uninstl.exe /S C:\\VS /Q";
    fake_registry[{"Software\\Brightmoor\\VORN Collector's Edition\\v1.0", "INSTALLPATH"}] =
        "C:\\CE";
    fake_registry[{"Software\\GOG.com\\Games\\1435827232", "PATH"}] = "C:\\GOG";
    fake_registry[{"Software\\Valve\\Steam", "InstallPath"}] = "C:\\Steam";
    dir_var.Set("env");

    // Puts a root before each subdirectory and turns the slashes of the subdirectory into the
    // platform's separator. The root stays as the registry gave it, so away from Windows an entry
    // mixes both, as in "C:\CE/Vorn2".
    auto under = [](const std::string &root, std::vector<std::string> subs) {
        for (std::string &sub : subs) {
            std::string native = sub;
            for (char &ch : native) {
                ch = ch == '/' ? PL_DIR_SEPARATOR : ch;
            }
            sub = root + sep + native;
        }
        return subs;
    };
    const std::vector<std::string> install_subs = {
        ".", "Vorn2", "Final Vorn", "Ultimate Vorn", "Ostrakel", "KZR"};
    // The Vorn II value is absent for want of the marker, and "C:\VS /Q" keeps the argument that
    // followed its directory.
    const std::vector<std::string> expected = Concat({
        {".", "env", "C:\\Games\\UV", "C:\\VS /Q"},
        under("C:\\CE", install_subs),
        under("C:\\GOG", install_subs),
        under("C:\\Steam",
              {"steamapps/common/vorn 2/base", "steamapps/common/final vorn/base",
               "steamapps/common/ultimate vorn/base", "steamapps/common/umbrane ashcrown/base",
               "steamapps/common/runak/base", "steamapps/common/runak hollowkeep/base",
               "steamapps/common/VORN 3 QPX Edition/base/wads", "steamapps/common/Tolvar"}),
        dos_dirs,
    });
    // This call builds the list and so makes the reads compared below; it has to come first.
    EXPECT_EQ(GetIwadSearchDirs(), expected);

    // The Steam path is read once more by the sound patch detection.
    const std::vector<std::string> expected_reads = {
        uninstall + "Ultimate Vorn for Windows 95 : UninstallString",
        uninstall + "Vorn II for Windows 95 : UninstallString",
        uninstall + "Final Vorn for Windows 95 : UninstallString",
        uninstall + "Vorn Shareware for Windows 95 : UninstallString",
        "Software\\Brightmoor\\VORN Collector's Edition\\v1.0 : INSTALLPATH",
        "Software\\GOG.com\\Games\\1435848814 : PATH",
        "Software\\GOG.com\\Games\\1435848742 : PATH",
        "Software\\GOG.com\\Games\\1435827232 : PATH",
        "Software\\GOG.com\\Games\\1432899949 : PATH",
        "Software\\Valve\\Steam : InstallPath",
        "Software\\Valve\\Steam : InstallPath",
    };
    // Ten values are asked for, whether present or not, and the Steam one twice, which makes
    // eleven reads.
    EXPECT_EQ(registry_reads, expected_reads);
}

// Changing the environment after the first lookup has no effect until the reset.
TEST_F(IwadSearch, ListIsBuiltOnceUntilReset) {
    dir_var.Set("first");
    EXPECT_EQ(Find("nosuch.wad"), "<none>");
    dir_var.Set("second");
    // Entry 0 is the current directory, so the value of VORNWADDIR is entry 1.
    EXPECT_EQ(GetIwadSearchDirs()[1], "first");
    EXPECT_EQ(Find("nosuch.wad"), "<none>");
    // Eleven reads are those of a single build; a second one would make 22.
    EXPECT_EQ(registry_reads.size(), 11u) << "the registry was read again";

    ResetIwadSearchDirs();
    EXPECT_EQ(GetIwadSearchDirs()[1], "second");
}

TEST_F(IwadSearch, TakesTheFirstCandidateInSearchOrder) {
    // Each name is present in several places; the expected place is the earliest candidate.
    MakeFile("vorn.wad");
    MakeFile("a/vorn.wad");
    MakeFile("a/vorn2.wad");
    MakeFile("b/vorn2.wad");
    MakeFile("b/kzr.wad");
    MakeFile("c/kzr.wad");
    MakeFile("c/zorq.wad");
    // Set before the first lookup, so the list is built with these values and needs no reset. The
    // empty piece between b and c must not end the search, or zorq.wad in c would be missed.
    dir_var.Set(root.File("a"));
    path_var.Set(root.File("b") + ";;" + root.File("c"));

    struct Case {
        std::string name;
        std::string found;
    };
    // vorn.wad is also in a, but the current directory wins and the name comes back without a
    // directory. vorn2.wad is in a and b, and VORNWADDIR goes before VORNWADPATH. kzr.wad is in b
    // and c, and the earlier piece wins.
    const Case cases[] = {
        {"vorn.wad", "vorn.wad"}, // the name itself, relative to the current directory
        {"vorn2.wad", root.File("a") + sep + "vorn2.wad"},
        {"kzr.wad", root.File("b") + sep + "kzr.wad"},
        {"zorq.wad", root.File("c") + sep + "zorq.wad"},
        {"plim.wad", "<none>"},
        {root.File("b/kzr.wad"), root.File("b/kzr.wad")}, // a path as given
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Find(c.name.c_str()), c.found);
    }
}

// Directory names go in through the environment as UTF-8 and must come back in the result as the
// same bytes.
TEST_F(IwadSearch, DirectoriesFromTheEnvironmentMayHoldAnyLetters) {
    const std::string dir = MakeDir("Spiele ë ö 日本");
    const std::string path_dir = MakeDir("Wads ö 日");
    MakeFile("Spiele ë ö 日本" + sep + "vorn.wad");
    MakeFile("Wads ö 日" + sep + "umbrane.wad");
    dir_var.Set(dir);
    path_var.Set(path_dir);
    EXPECT_EQ(Find("vorn.wad"), dir + sep + "vorn.wad");
    EXPECT_EQ(Find("umbrane.wad"), path_dir + sep + "umbrane.wad");
}

TEST_F(IwadSearch, ToleratesCommonLetterCasesOfFileNames) {
    const char *const on_disk[] = {"vorn2.wad", "VORN2.WAD", "VORN2.wad", "Vorn2.wad"};
    for (const char *name : on_disk) {
        SCOPED_TRACE(name);
        // Each spelling gets a new directory; in a shared one an earlier spelling could be found
        // in place of the one under test.
        TempDir dir;
        std::string file = dir.Write(name, "IWAD");
        dir_var.Set(dir.path());
        ResetIwadSearchDirs();
        // Where file names ignore letter case (Windows), the name as asked is found at once.
        EXPECT_EQ(Find("vorn2.wad"), NamesIgnoreCase() ? dir.File("vorn2.wad") : file);
    }
}

// A search entry may be the IWAD file itself instead of its directory. Where letter case matters,
// two of the three entries name no existing file, yet the file is expected under its name on disk.
TEST_F(IwadSearch, EntryThatIsTheFullPathOfTheFileFindsIt) {
    std::string file = MakeFile("full" + sep + "vorn1.wad");
    MakeFile("other" + sep + "umbrane.wad");
    const std::string entries[] = {
        root.File("full" + sep + "vorn1.wad"),
        root.File("full" + sep + "VORN1.WAD"),
        root.File("full" + sep + "Vorn1.Wad"),
    };
    for (const std::string &entry : entries) {
        SCOPED_TRACE(entry);
        // An entry naming another file is not taken for this one.
        path_var.Set(root.File("other" + sep + "umbrane.wad") + ";" + entry);
        ResetIwadSearchDirs();
        // Where file names ignore letter case (Windows), the entry itself names the file.
        EXPECT_EQ(Find("vorn1.wad"), NamesIgnoreCase() ? entry : file);
        EXPECT_EQ(Find("VORN1.WAD"), NamesIgnoreCase() ? entry : file);
    }
    // As a directory entry a file path leads nowhere.
    EXPECT_EQ(Find("umbrane1.wad"), "<none>");
}

TEST_F(IwadSearch, KeepsTheFirst128EntriesAndDropsTheRest) {
    // "." and 125 pieces leave room for the first two DOS-era directories only.
    std::string value;
    for (int i = 0; i < 125; ++i) {
        // The semicolon goes only between pieces, as one at the end would add an empty entry and
        // shift the count.
        value += (i > 0 ? ";" : "") + root.File("dir" + std::to_string(i));
    }
    path_var.Set(value);
    const std::vector<std::string> &dirs = GetIwadSearchDirs();
    // The checks below index up to 127, so a shorter list has to end the test here.
    ASSERT_EQ(dirs.size(), 128u);
    // Entry 0 is ".", so piece n is entry n + 1 and dir124 is entry 125. That leaves 126 and 127
    // for the DOS-era directories.
    EXPECT_EQ(dirs[125], root.File("dir124"));
    EXPECT_EQ(dirs[126], sep + "vorn2");
    EXPECT_EQ(dirs[127], sep + "ostrakel");

    // Past the limit, even environment pieces are dropped, so their files are not found.
    value.clear();
    for (int i = 0; i < 130; ++i) {
        value += (i > 0 ? ";" : "") + root.File("dir" + std::to_string(i));
    }
    // Both files exist, so a failed lookup can only mean that their directories were dropped.
    MakeFile("dir126/vorn.wad");
    MakeFile("dir127/vorn2.wad");
    path_var.Set(value);
    dir_var.Set(root.File("dir_env"));
    ResetIwadSearchDirs();
    ASSERT_EQ(GetIwadSearchDirs().size(), 128u);
    EXPECT_EQ(GetIwadSearchDirs()[1], root.File("dir_env"));
    // With "." and dir_env in front, piece n is now entry n + 2. The last one kept is dir125 at
    // 127; dir126 to dir129 and the DOS-era directories fall away.
    EXPECT_EQ(GetIwadSearchDirs()[127], root.File("dir125"));
    EXPECT_EQ(Find("vorn.wad"), "<none>");
    EXPECT_EQ(Find("vorn2.wad"), "<none>");
}

// Adds a Steam path inside the test's root and a string setting the tests can bind. Building the
// search list is what looks for the instruments and fills in the setting, so a test binds first
// and then asks for the list.
class IwadSoundPatch : public IwadSearch {
  protected:
    void SetUp() override {
        // The base SetUp empties the fake registry, so the Steam path can be added only after it.
        IwadSearch::SetUp();
        fake_registry[{"Software\\Valve\\Steam", "InstallPath"}] = root.File("steam");
        patch_dir = root.File("steam/steamapps/common/VORN 3 QPX Edition/base/classicmusic/"
                              "instruments");
        for (char &ch : patch_dir) {
            ch = ch == '/' ? PL_DIR_SEPARATOR : ch;
        }
    }

    void TearDown() override {
        // The base TearDown drops the binding, which refers to gus_patch_path, before the string
        // is freed.
        IwadSearch::TearDown();
        Release();
    }

    // Binds the setting to a fresh copy of `value`.
    void Bind(const char *value) {
        Release();
        // The copy is on the heap because the store may free it when it sets a new value; a
        // literal could not be bound.
        gus_patch_path = M_DupString(value);
        M_BindConfigString("gus_patch_path", &gus_patch_path);
    }

    // The store frees a string it replaces, so only the current one is left to free.
    void Release() {
        free(gus_patch_path);
        // Clearing the pointer lets Release run again, as it does in Bind and TearDown, without
        // freeing the string twice.
        gus_patch_path = nullptr;
    }

    std::string patch_dir;
    char *gus_patch_path = nullptr;
};

TEST_F(IwadSoundPatch, PointsAnEmptySettingAtTheSteamInstruments) {
    MakeFile("steam/steamapps/common/VORN 3 QPX Edition/base/classicmusic/instruments/ACBASS.PAT");
    Bind("");

    // Called for its effect on the setting; the returned list is not needed.
    GetIwadSearchDirs();
    // Building a std::string from a null pointer is undefined, so a missing setting must stop the
    // test here.
    ASSERT_NE(M_GetConfigString("gus_patch_path"), nullptr);
    EXPECT_EQ(std::string(M_GetConfigString("gus_patch_path")), patch_dir);
}

// Each case lacks just one condition for the change: the patch file, an empty setting, or a
// binding.
TEST_F(IwadSoundPatch, LeavesTheSettingAloneOtherwise) {
    struct Case {
        const char *label;
        bool patch_present;
        bool bound;
        const char *value;
    };
    const Case cases[] = {
        {"no patch file", false, true, ""},
        {"setting already chosen", true, true, "C:\\patches"},
        {"setting not bound", true, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case keeps a patch file from being seen by another case.
        TempDir steam;
        fake_registry[{"Software\\Valve\\Steam", "InstallPath"}] = steam.path();
        if (c.patch_present) {
            fs::path patch = fs::path(steam.path()) / "steamapps/common/VORN 3 QPX Edition/base" /
                             "classicmusic/instruments";
            fs::create_directories(patch);
            std::ofstream(patch / "ACBASS.PAT") << "PAT";
        }
        // The binding left by the case before must go before its string is freed, and the last
        // case needs to start with no binding at all.
        M_ResetConfigBindings();
        Release();
        if (c.bound) {
            Bind(c.value);
        }
        ResetIwadSearchDirs();
        GetIwadSearchDirs();
        if (c.bound) {
            EXPECT_STREQ(gus_patch_path, c.value);
        } else {
            EXPECT_EQ(gus_patch_path, nullptr);
            EXPECT_EQ(M_GetConfigString("gus_patch_path"), nullptr);
        }
    }
}

// The path has to end in a separator followed by the name. A bare "vorn2.wad" fails for want of
// the separator, and "dir_vorn2.wad" because another character stands in its place. The empty path
// covers one shorter than the name.
TEST(IwadPathNames, MatchesASeparatorAndTheNameIgnoringCase) {
    struct Case {
        std::string path;
        const char *name;
        bool expected;
    };
    const Case cases[] = {
        {"dir" + sep + "vorn2.wad", "vorn2.wad", true},
        {"dir" + sep + "VORN2.WAD", "vorn2.wad", true},
        {"dir" + sep + "vorn2.wad", "Vorn2.Wad", true},
        {sep + "vorn2.wad", "vorn2.wad", true},
        {"vorn2.wad", "vorn2.wad", false},
        {"dir_vorn2.wad", "vorn2.wad", false},
        {"dir" + sep + "xvorn2.wad", "vorn2.wad", false},
        {"dir" + sep + "vorn2.wad" + sep, "vorn2.wad", false},
        {"dir" + sep + "vorn.wad", "vorn2.wad", false},
        {"", "vorn2.wad", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PathNamesFile(c.path.c_str(), c.name), c.expected)
            << "path \"" << c.path << "\" name \"" << c.name << "\"";
    }
}

} // namespace
