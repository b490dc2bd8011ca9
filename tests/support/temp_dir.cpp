// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

// Gives tests temporary directories and small file helpers that take UTF-8 paths. On Windows a
// per-test record tracks the directories made, so that a child process, which runs the test again
// from its start, gets its parent's directories in the same order and can remove the ones it made
// itself. Elsewhere mkdtemp makes each directory and no record is kept. Text read back is brought
// to LF line ends.
std::filesystem::path PathFromUtf8(const std::string &path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8FromPath(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
#include "tests/support/environment.h"
#include "tests/support/windows_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Positions in `made` pair with those in `inherited`, which is why removed directories must stay
// listed: dropping one would shift each later match.
struct TestTempDirs {
    std::string test;
    std::vector<std::string> made;        // in order, removed ones included
    std::vector<std::string> inherited;   // the parent's, when this is its child
    std::vector<std::string> child_owned; // alive, made by the child itself
};

// Gives the record of the running test. A changed test name starts an empty record, and in a child
// the parent's list is read from the environment, split at '|'.
TestTempDirs &DirsOfThisTest() {
    static TestTempDirs dirs;
    std::string test = CurrentTestName();
    if (dirs.test != test) {
        dirs = TestTempDirs{test, {}, {}, {}};
        if (IsChildOfThisTest()) {
            std::istringstream list(GetEnvUtf8(kChildTempDirsVariable).value_or(""));
            for (std::string dir; std::getline(list, dir, '|');) {
                dirs.inherited.push_back(dir);
            }
        }
    }
    return dirs;
}

} // namespace

std::string MakeUniqueTempDirectory() {
    static std::mt19937_64 random{std::random_device{}()};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "qv-test-" + std::to_string(random() % 1000000000000ull);
        std::error_code error;
        // False without an error also means that the name is taken, so a directory left by
        // something else is never adopted; another random name is tried, up to 100 times.
        if (std::filesystem::create_directory(base / name, error)) {
            return Utf8FromPath(base / name);
        }
    }
    throw std::runtime_error("no temporary directory could be made");
}

std::vector<std::string> TempDirsOfThisTest() {
    return DirsOfThisTest().made;
}

void RemoveChildOwnTempDirs() {
    for (const std::string &dir : DirsOfThisTest().child_owned) {
        std::error_code ignored;
        std::filesystem::remove_all(PathFromUtf8(dir), ignored);
    }
}

TempDir::TempDir() {
    // A child of RunInChild takes over the parent's directory at the same position, so that
    // what the child writes there is where the parent looks for it.
    TestTempDirs &dirs = DirsOfThisTest();
    // With two inherited directories, the child's first and second TempDir take those over, and
    // the third makes a new one that goes into `child_owned`.
    if (dirs.made.size() < dirs.inherited.size()) {
        path_ = dirs.inherited[dirs.made.size()];
        std::error_code ignored;
        std::filesystem::create_directories(PathFromUtf8(path_), ignored);
    } else {
        path_ = MakeUniqueTempDirectory();
        if (IsChildOfThisTest()) {
            dirs.child_owned.push_back(path_);
        }
    }
    dirs.made.push_back(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(PathFromUtf8(path_), ignored);
    // Removed directories leave `child_owned`, so RemoveChildOwnTempDirs handles only those whose
    // destructor has not run.
    std::vector<std::string> &owned = DirsOfThisTest().child_owned;
    owned.erase(std::remove(owned.begin(), owned.end(), path_), owned.end());
}

#else

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

#endif

std::string TempDir::File(const std::string &name) const {
    return path_ + static_cast<char>(std::filesystem::path::preferred_separator) + name;
}

std::string TempDir::Write(const std::string &name, const std::string &bytes) const {
    std::string full = File(name);
    std::ofstream out(PathFromUtf8(full), std::ios::binary | std::ios::trunc);
    out << bytes;
    return full;
}

std::string ReadFileBytes(const std::string &path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string ReadTextFile(const std::string &path) {
    return TextFromFile(ReadFileBytes(path));
}

std::string TextFromFile(const std::string &bytes) {
#ifdef _WIN32
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Drops only a CR directly before an LF; a lone CR is kept. "a\r\nb\n" becomes "a\nb\n"
        // and also records a failure for byte 4, where the LF has no CR. The failure does not stop
        // the loop, so the text is still returned whole.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            ADD_FAILURE() << "a line end without CR at byte " << i << " of a text file:\n" << bytes;
        }
        text.push_back(bytes[i]);
    }
    return text;
#else
    return bytes;
#endif
}

bool FileExists(const std::string &path) {
    return std::filesystem::exists(PathFromUtf8(path));
}

std::vector<std::string> NamesIn(const std::string &directory) {
    std::vector<std::string> names;
    std::error_code error;
    // On an error the iterator equals the end, so the loop does not run and the list stays empty.
    for (const auto &entry : std::filesystem::directory_iterator(PathFromUtf8(directory), error)) {
        names.push_back(Utf8FromPath(entry.path().filename()));
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}
