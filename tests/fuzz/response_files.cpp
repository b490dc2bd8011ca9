// SPDX-License-Identifier: GPL-2.0-or-later
// Response-file expansion with files that name each other: the input is cut into files at
// every "\n--\n"; the command line names the first file and whatever else the last part says.
// Inside the files "@1", "@2", ... name the others.
#include "foundation/args.h"
#include "foundation/zone.h"
#include "foundation/zone_internal.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMaxFiles = 6;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzCatchExits();
    // Response files are named relative to the working directory.
    if (chdir(FuzzScratchDirectory().c_str()) != 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t end = input.find("\n--\n", start);
        if (end == std::string::npos || parts.size() + 1 == kMaxFiles) {
            parts.push_back(input.substr(start));
            break;
        }
        parts.push_back(input.substr(start, end - start));
        start = end + 4;
    }
    for (int i = 0; i < kMaxFiles; ++i) {
        unlink(std::to_string(i).c_str());
    }
    // The last part is the rest of the command line, one word per line.
    std::vector<std::string> words = {"quillaven-setup", "-nogui", "@0"};
    if (parts.size() > 1) {
        std::string rest = parts.back();
        parts.pop_back();
        for (size_t start = 0; start <= rest.size();) {
            size_t end = rest.find('\n', start);
            if (end == std::string::npos) {
                end = rest.size();
            }
            if (words.size() < 20) {
                words.push_back(rest.substr(start, end - start));
            }
            start = end + 1;
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        FuzzWriteFile(std::to_string(i), parts[i]);
    }

    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    M_SetArgs(static_cast<int>(words.size()), argv.data());

    try {
        M_ExpandResponseFiles();
        // The list stays terminated and within its room.
        FUZZ_CHECK(qv_argc >= 1 && qv_argc < 100);
        FUZZ_CHECK(qv_argv[qv_argc] == nullptr);
        FUZZ_CHECK(strcmp(qv_argv[0], "quillaven-setup") == 0);
        for (int i = 0; i < qv_argc; ++i) {
            FUZZ_CHECK(qv_argv[i] != nullptr);
        }
        FUZZ_CHECK(M_ArgExists("-nogui"));
    } catch (const FuzzExit &) {
        // A missing file, an unclosed quote or too many words: the program would have ended.
    }
    M_SetArgs(0, nullptr);
    // The expanded lists live in the zone for the whole run of the program; here only for one
    // input.
    Z_FreeTag(PU_STATIC);
    return 0;
}
