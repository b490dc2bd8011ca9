// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/misc.h"

#include "platform/platform.h"
#include "tests/support/encoding_error.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <cerrno>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// Owns a string returned by the helpers under test.
using Owned = std::unique_ptr<char, decltype(&free)>;
// Takes over a string from malloc and frees it when the owner goes away. Null is fine, as
// unique_ptr does not call its deleter then. In Own(...).get() the temporary lives until the end
// of the full expression, long enough for the comparison around it.
Owned Own(char *text) {
    return Owned(text, &free);
}

// The size counts the terminator, so a size of 4 holds three characters: "abc" fits and gives
// true, while "abcdef" is cut to "abc" and gives false. The result tells whether the whole text
// was copied.
TEST(Misc, CopyStringCutsAndTerminates) {
    struct Case {
        size_t size;
        const char *src;
        const char *expected;
        bool result;
    };
    const Case cases[] = {
        {4, "abcdef", "abc", false}, {4, "abc", "abc", true}, {4, "", "", true},
        {1, "x", "", false},         {1, "", "", true},       {10, "abcdef", "abcdef", true},
    };
    for (const Case &c : cases) {
        char buffer[16];
        // The filler makes a write beyond the given size visible. The buffer must stay larger than
        // the largest size in the table, because buffer[c.size] is read below.
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(M_CopyString(buffer, c.src, c.size), c.result) << c.src << " size " << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.src << " size " << c.size;
        // Nothing beyond the given size is touched.
        EXPECT_EQ(buffer[c.size], '#') << c.src << " size " << c.size;
    }
    // Size 0 leaves no room even for a terminator, so the call must fail without writing a byte.
    char untouched = '#';
    EXPECT_FALSE(M_CopyString(&untouched, "abc", 0));
    EXPECT_EQ(untouched, '#');
}

TEST(Misc, AppendStringUsesTheSpaceAfterTheExistingText) {
    struct Case {
        std::string initial; // bytes of the buffer before the call, NUL included where wanted
        size_t size;
        const char *src;
        const char *expected;
        bool result;
    };
    // The size is that of the whole buffer, not of the free part. With "ab" in a buffer of 4, one
    // character fits before the terminator, so "cdef" adds only "c" and the result is false. A
    // full buffer still accepts an empty text.
    const Case cases[] = {
        {std::string("ab\0", 3), 8, "cdef", "abcdef", true},
        {std::string("ab\0", 3), 4, "cdef", "abc", false},
        {std::string("abc\0", 4), 4, "d", "abc", false},
        {std::string("abc\0", 4), 4, "", "abc", true},
        {std::string("\0", 1), 4, "xyz", "xyz", true},
    };
    for (const Case &c : cases) {
        char buffer[16];
        memset(buffer, '#', sizeof buffer);
        // Only the listed bytes are copied, and the rest stays '#'. The terminator therefore has
        // to be part of `initial`, which is why those strings are built with an explicit length.
        memcpy(buffer, c.initial.data(), c.initial.size());
        EXPECT_EQ(M_AppendString(buffer, c.src, c.size), c.result) << c.initial << "+" << c.src;
        EXPECT_STREQ(buffer, c.expected) << c.initial << "+" << c.src;
        EXPECT_EQ(buffer[c.size], '#') << c.initial << "+" << c.src;
    }
    // A buffer with no terminator within its size has no space left.
    char full[5] = {'a', 'b', 'c', 'd', '#'};
    // The first four bytes hold no NUL, so there is no end to append to. The array is compared by
    // length afterwards, since it is still no C string.
    EXPECT_FALSE(M_AppendString(full, "e", 4));
    EXPECT_EQ(std::string(full, 5), "abcd#");
}

TEST(Misc, StringJoinConcatenatesUpToTheNull) {
    // The null marks the end of the variable arguments and must close each call. An empty part
    // does not end the list, as the next call shows.
    EXPECT_STREQ(Own(M_StringJoin("vorn", ".", "cfg", nullptr)).get(), "vorn.cfg");
    EXPECT_STREQ(Own(M_StringJoin("a", "", "b", "", nullptr)).get(), "ab");
    EXPECT_STREQ(Own(M_StringJoin("only", nullptr)).get(), "only");
    EXPECT_STREQ(Own(M_StringJoin("", nullptr)).get(), "");
}

TEST(Misc, StringReplaceReplacesEveryOccurrenceFromTheLeft) {
    struct Case {
        const char *text;
        const char *needle;
        const char *replacement;
        const char *expected;
    };
    // The search goes on behind each match and does not look at replaced text. In "aaaaa" the
    // needle "aa" matches at 0 and 2 and leaves one "a", hence "bba". Replacing "-" by "--" ends
    // after two matches, although the new text contains the needle again.
    const Case cases[] = {
        {"Quillaven Vorn Setup", "Vorn", "Umbrane", "Quillaven Umbrane Setup"},
        {"Quillaven Vorn Setup", "Runak", "Tolvar", "Quillaven Vorn Setup"},
        {"aaaaa", "aa", "b", "bba"},
        {"abab", "ab", "", ""},
        {"x.cfg.cfg", ".cfg", ".ini", "x.ini.ini"},
        {"vorn", "vorn", "umbrane", "umbrane"},
        {"", "a", "b", ""},
        {"a-b-c", "-", "--", "a--b--c"},
        {"abc", "", "x", "abc"}, // an empty needle changes nothing
    };
    for (const Case &c : cases) {
        Owned result = Own(M_StringReplace(c.text, c.needle, c.replacement));
        EXPECT_STREQ(result.get(), c.expected)
            << c.text << " / " << c.needle << " -> " << c.replacement;
        // The result is a new string even when nothing was replaced, so the caller can free it in
        // every case.
        EXPECT_NE(result.get(), c.text);
    }
}

TEST(Misc, PrefixMustBeStrictlyShorterSuffixMayBeEqual) {
    struct Case {
        const char *text;
        const char *affix;
        bool prefix;
        bool suffix;
    };
    // "joyb_" compared with itself is no prefix but is a suffix. The same rule decides the empty
    // affix: it is a prefix of "abc" but not of "", and a suffix of both. Letter case counts.
    const Case cases[] = {
        {"joyb_fire", "joyb_", true, false},
        {"joyb_", "joyb_", false, true},
        {"joy", "joyb_", false, false},
        {".cfg", ".cfg", false, true},
        {"vorn.cfg", ".cfg", false, true},
        {"vorn.cfg", "cfg", false, true},
        {"cfg", ".cfg", false, false},
        {"abc", "", true, true},
        {"", "", false, true},
        {"JOYB_fire", "joyb_", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(M_HasPrefix(c.text, c.affix), c.prefix) << c.text << " prefix " << c.affix;
        EXPECT_EQ(M_HasSuffix(c.text, c.affix), c.suffix) << c.text << " suffix " << c.affix;
    }
}

TEST(Misc, CaseChangesWorkInPlaceOnAsciiLetters) {
    // An array and not a pointer to a literal, because the function writes into the text. The two
    // bytes in the middle are the UTF-8 form of a non-ASCII letter and have to stay as they are;
    // changing either by itself could break the encoding.
    char upper[] = "Vorn2.wad \xc3\xa4-x";
    M_ToUpper(upper);
    EXPECT_STREQ(upper, "VORN2.WAD \xc3\xa4-X");
    char lower[] = "RUNAK.Wad \xc3\x84_Z";
    M_ToLower(lower);
    EXPECT_STREQ(lower, "runak.wad \xc3\x84_z");
}

TEST(Misc, DupStringCopies) {
    const char text[] = "player name";
    Owned copy = Own(M_DupString(text));
    EXPECT_STREQ(copy.get(), text);
    // A separate block, so changing or freeing the copy leaves the source alone. An empty text
    // also gives a string and not null.
    EXPECT_NE(copy.get(), text);
    EXPECT_STREQ(Own(M_DupString("")).get(), "");
}

// The result is the number of characters stored, not the length that the whole text would have
// had, as snprintf returns. With size 9 the text is cut to the 8 characters "port 234" and the
// result is 8, so it can serve as an index of the terminator.
TEST(Misc, FormatStringCutsToTheBufferAndReportsTheLengthWritten) {
    struct Case {
        size_t size;
        const char *expected;
        int result;
    };
    // Formats "port 2342" (9 characters).
    const Case cases[] = {
        {32, "port 2342", 9}, {10, "port 2342", 9}, {9, "port 234", 8}, {5, "port", 4}, {1, "", 0},
    };
    for (const Case &c : cases) {
        char buffer[40];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(M_FormatString(buffer, c.size, "port %d", 2342), c.result) << "size " << c.size;
        EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "size " << c.size;
    }
    char untouched = '#';
    // Nothing can be stored at size 0, not even the terminator, so the result is 0 and the byte
    // keeps its value.
    EXPECT_EQ(M_FormatString(&untouched, 0, "%s", "abc"), 0);
    EXPECT_EQ(untouched, '#');
}

// The toolkit's TS_snprintf follows the same rule (one core for both).
TEST(Misc, FormatStringKeepsTheTextBeforeAnEncodingError) {
    // The behaviour can be provoked only where the C library refuses the character; elsewhere the
    // test is skipped and not counted as a failure.
    if (!CLibraryReportsEncodingErrors()) {
        GTEST_SKIP() << "this C library reports no encoding error for an unwritable character";
    }
    char buffer[32];
    // The three characters ahead of the failing one remain, and the result counts them. A negative
    // result, as snprintf gives for an encoding error, must not reach the caller.
    EXPECT_EQ(M_FormatString(buffer, sizeof buffer, kEncodingErrorFormat, kUnwritableText), 3);
    EXPECT_STREQ(buffer, "abc");
}

TEST(Misc, PathExistsForFilesAndDirectories) {
    TempDir dir;
    std::string file = dir.Write("vorn.cfg", "x");
    EXPECT_TRUE(M_PathExists(file.c_str()));
    EXPECT_TRUE(M_PathExists(dir.path().c_str()));
    // A directory is also found with a separator at the end of its name.
    EXPECT_TRUE(M_PathExists((dir.path() + PL_DIR_SEPARATOR).c_str()));
    // Names outside ASCII, and outside the ANSI code page of a western Windows (日本).
    const std::string sub = dir.File("Größe ë 日本");
    // The path is converted explicitly because a plain narrow string given to std::filesystem is
    // not read as UTF-8 on Windows.
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(sub)));
    EXPECT_TRUE(M_PathExists(sub.c_str()));
    EXPECT_TRUE(M_PathExists(dir.Write("Zoë 日本.cfg", "x").c_str()));
    EXPECT_FALSE(M_PathExists(dir.File("missing.cfg").c_str()));
    EXPECT_FALSE(M_PathExists(dir.File("missing/x.cfg").c_str()));
    EXPECT_FALSE(M_PathExists(""));
}

TEST(Misc, FileLengthKeepsThePosition) {
    TempDir dir;
    std::string path = dir.Write("data.bin", std::string(1234, 'z'));
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // A position that is neither the start nor the end reveals a length function that seeks to the
    // end and does not go back, or that merely rewinds.
    ASSERT_EQ(fseek(file, 100, SEEK_SET), 0);
    EXPECT_EQ(M_FileLength(file), 1234);
    EXPECT_EQ(ftell(file), 100);
    fclose(file);

    std::string empty = dir.Write("empty.bin", "");
    file = fopen(empty.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(M_FileLength(file), 0);
    fclose(file);
}

TEST(Misc, CreateDirectoryMakesOneLevelAndReportsFailure) {
    TempDir dir;
    std::string path = dir.File("savegames");
    // The result is 0 for success or an errno value, as the failures below show.
    EXPECT_EQ(M_CreateDirectory(path.c_str()), 0);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
#ifndef _WIN32
    // The expected mode is 0755 without the bits of the process's umask: a umask of 022 leaves
    // 0755, one of 077 leaves 0700. umask() can only be read by setting it, so the lambda sets 0
    // and restores the old value at once.
    EXPECT_EQ(
        info.st_mode & 0777, 0755u & ~[] {
            mode_t mask = umask(0);
            umask(mask);
            return mask;
        }());
#endif

    // A directory that already exists is reported as an error of its own, so a caller that does
    // not mind has to accept EEXIST.
    EXPECT_EQ(M_CreateDirectory(path.c_str()), EEXIST);
    EXPECT_EQ(M_CreateDirectory(""), ENOENT);
    EXPECT_EQ(M_CreateDirectory(dir.File("no/such/parent").c_str()), ENOENT);
    // The failed call must not leave the first missing level behind.
    EXPECT_FALSE(FileExists(dir.File("no")));
}

TEST(Misc, FindFileCaseTriesTheNameVariantsInOrder) {
    TempDir dir;
    const std::string sep = PL_DIR_SEPARATOR_STR;
    // The directory must exist before the loop writes "Games/x.wad" into it.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("Games")));
    for (const char *name : {"RUNAK.wad", "vorn.wad", "UMBRANE.WAD", "Tolvar.wad", "Games/x.wad",
                             "README", ".Cfg", "A"}) {
        dir.Write(name, "");
    }
    struct Case {
        const char *asked;
        const char *found; // null when nothing matches
    };
    // The numbers name the step that finds the file. "TOLVAR.WAD" needs all five: unchanged,
    // "tolvar.wad", "TOLVAR.WAD" and "TOLVAR.wad" do not exist, then "Tolvar.wad" does. The
    // directory part is used as given, so "games/x.wad" finds nothing in "Games".
    const Case cases[] = {
        {"RUNAK.wad", "RUNAK.wad"},     // 1: unchanged
        {"VORN.WAD", "vorn.wad"},       // 2: lower case
        {"Umbrane.Wad", "UMBRANE.WAD"}, // 3: upper case
        {"runak.WAD", "RUNAK.wad"},     // 4: upper-case name, lower-case extension
        {"Runak.wad", "RUNAK.wad"},     // 4
        {"TOLVAR.WAD", "Tolvar.wad"},   // 5: capital first letter
        {"readme", "README"},           // 3 without an extension
        {".cfg", nullptr},              // no step 4 for a leading dot, step 5 gives ".cfg"
        {"a", "A"},                     // 3; no step 5 for one character
        {"Games/X.WAD", "Games/x.wad"}, // only the file-name part changes
        {"games/x.wad", nullptr},
        {"rUNAK.wAD", "RUNAK.wad"},
        {"missing.wad", nullptr},
    };
    // Where file names ignore letter case (Windows), the unchanged name already finds every
    // file that exists in any case.
    const bool names_ignore_case = FileExists(dir.path() + sep + "rUnAk.WaD");
    for (const Case &c : cases) {
        std::string asked = dir.path() + sep + c.asked;
        const char *expected = c.found;
        if (names_ignore_case) {
            // There the first step succeeds for all names but the missing one, and the path comes
            // back in the spelling that was asked for, not the one on disk.
            expected = std::string(c.asked) == "missing.wad" ? nullptr : c.asked;
        }
        Owned found = Own(M_FindFileCase(asked.c_str()));
        if (expected == nullptr) {
            EXPECT_EQ(found.get(), nullptr) << c.asked << " found " << found.get();
        } else {
            ASSERT_NE(found.get(), nullptr) << c.asked;
            // The result is the full path with its directory, ready to be opened, and not just the
            // file name.
            EXPECT_EQ(std::string(found.get()), dir.path() + sep + expected) << c.asked;
        }
    }
}

TEST(Misc, OemToUtf8ReturnsAnOwnedConvertedCopy) {
    const char text[] = "Sp\xc3\xa4ler";
    Owned converted = Own(M_OemToUtf8(text));
    // The expected text comes from the platform function itself, because the conversion depends on
    // the system; the test thus fixes only that the helper passes the text through it and returns
    // an own copy.
    EXPECT_STREQ(converted.get(), PL_OemToUtf8(text).c_str());
    EXPECT_NE(converted.get(), text);
    EXPECT_STREQ(Own(M_OemToUtf8("")).get(), "");
}

TEST(Misc, ElapsedMillisecondsStartsAtZeroAndAdvances) {
    // Zero is expected from this call, so an earlier use of the function in the same process could
    // make the check fail.
    EXPECT_EQ(ElapsedMilliseconds(), 0u);
    unsigned int before = ElapsedMilliseconds();
    // Without the pause both readings could fall into the same millisecond and be equal, which the
    // strict comparison below would reject.
    SDL_Delay(5);
    unsigned int after = ElapsedMilliseconds();
    EXPECT_GT(after, before);
}

} // namespace
