// SPDX-License-Identifier: GPL-2.0-or-later
// The IWAD search list built from VORNWADDIR and a VORNWADPATH of any bytes ("@" in the input
// stands for a scratch directory that holds vorn2.wad, "^" for that file's full path). Checked:
// the list never grows past its bound; it starts with "." and the directory, then holds the
// path's pieces in order, every ';' ending one, so they join back into the path unless the bound
// cut them off; and the search finds the IWAD where a piece names its directory or the file,
// always as a path that names it.
#include "game/iwad.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<std::string> NoRegistry(const char *, const char *) {
    return std::nullopt;
}

std::string Expanded(const std::string &text, const std::string &dir, const std::string &file) {
    std::string result;
    for (char c : text) {
        result += c == '@' ? dir : c == '^' ? file : std::string(1, c);
    }
    return result;
}

std::vector<std::string> Pieces(const std::string &path) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t end; (end = path.find(';', start)) != std::string::npos; start = end + 1) {
        pieces.push_back(path.substr(start, end - start));
    }
    pieces.push_back(path.substr(start));
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzCatchExits();
    SetIwadRegistryReader(NoRegistry);
    FuzzWriteFile(FuzzScratchDirectory() + "/vorn2.wad", "IWAD");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    const std::string &dir = FuzzScratchDirectory();
    const std::string file = dir + "/vorn2.wad";
    // The environment holds no NUL: the directory ends at the first, the path takes the rest.
    const std::string wad_dir = Expanded(input.Text(64), dir, file);
    const std::string wad_path = Expanded(input.Text(1 << 16), dir, file);
    setenv("VORNWADDIR", wad_dir.c_str(), 1);
    setenv("VORNWADPATH", wad_path.c_str(), 1);
    ResetIwadSearchDirs();

    const std::vector<std::string> &dirs = GetIwadSearchDirs();
    FUZZ_CHECK(dirs.size() <= static_cast<size_t>(IWAD_SEARCH_DIRS_MAX));
    FUZZ_CHECK(dirs.size() >= 2 && dirs[0] == "." && dirs[1] == wad_dir);
    const std::vector<std::string> pieces = Pieces(wad_path);
    const size_t room = static_cast<size_t>(IWAD_SEARCH_DIRS_MAX) - 2;
    const size_t kept = pieces.size() < room ? pieces.size() : room;
    for (size_t i = 0; i < kept; ++i) {
        FUZZ_CHECK(dirs[2 + i] == pieces[i]);
    }

    bool findable = wad_dir == dir;
    for (size_t i = 0; i < kept; ++i) {
        findable |= pieces[i] == dir || pieces[i] == file;
    }
    char *found = FindIwadFile("vorn2.wad");
    FUZZ_CHECK(!findable || found != nullptr);
    if (found != nullptr) {
        FUZZ_CHECK(PathNamesFile(found, "vorn2.wad") || std::string(found) == "vorn2.wad");
        free(found);
    }
    return 0;
}
