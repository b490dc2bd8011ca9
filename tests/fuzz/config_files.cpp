// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a main and an extra configuration file with one family's entries bound, then saving,
// loading what was saved and saving again: the second save must give the same bytes as the
// first. The first byte picks the family; the rest is the main file, "\n==\n", the extra file.
#include "config/config.h"
#include "foundation/args.h"
#include "setup/game_select.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string &path) {
    std::string bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, n);
        }
        fclose(file);
    }
    return bytes;
}

// Points "-config" and "-extraconfig" at the two files and loads them.
void LoadFrom(const std::string &main_path, const std::string &extra_path) {
    static std::vector<std::string> words;
    static std::vector<char *> argv;
    words = {"quillaven-setup", "-nogui", "-config", main_path, "-extraconfig", extra_path};
    argv.clear();
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    M_SetArgs(static_cast<int>(words.size()), argv.data());
    M_LoadConfigFiles();
}

// The family's entries with their defaults, as at start-up; the IWAD search of a real start
// is left out, the binding does not depend on it.
void BindFamily(int family) {
    ResetGameSelection();
    selected_mission = game_families[family].mission;
    M_ResetConfigBindings();
    BindGameVariables();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzCatchExits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t split = input.find("\n==\n");
    const std::string main_bytes = input.substr(0, split);
    const std::string extra_bytes = split == std::string::npos ? "" : input.substr(split + 4);

    const std::string &dir = FuzzScratchDirectory();
    const std::string main_path = dir + "/main.cfg";
    const std::string extra_path = dir + "/extra.cfg";
    FuzzWriteFile(main_path, main_bytes);
    FuzzWriteFile(extra_path, extra_bytes);

    try {
        BindFamily(data[0] % GAME_FAMILY_COUNT);
        LoadFrom(main_path, extra_path);
        FUZZ_CHECK(
            M_SaveConfigFilesTo((dir + "/main1.cfg").c_str(), (dir + "/extra1.cfg").c_str()).ok());
        const std::string main1 = ReadFile(dir + "/main1.cfg");
        const std::string extra1 = ReadFile(dir + "/extra1.cfg");

        LoadFrom(dir + "/main1.cfg", dir + "/extra1.cfg");
        FUZZ_CHECK(
            M_SaveConfigFilesTo((dir + "/main2.cfg").c_str(), (dir + "/extra2.cfg").c_str()).ok());
        FUZZ_CHECK(ReadFile(dir + "/main2.cfg") == main1);
        FUZZ_CHECK(ReadFile(dir + "/extra2.cfg") == extra1);
    } catch (const FuzzExit &) {
        // A fatal error is an ordinary end for an input.
    }
    M_SetArgs(0, nullptr);
    return 0;
}
