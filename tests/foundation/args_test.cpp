// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/args.h"

#include "platform/platform.h"
#include "tests/foundation/arg_list.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Brackets keep word boundaries and empty words visible: {"a", "", "b"} becomes "[a][][b]",
// whereas plain concatenation would make {"ab"} and {"a", "b"} look equal.
std::string Join(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) {
        text += "[" + word + "]";
    }
    return text;
}

TEST(Args, ArgIndexIgnoresCaseAndLeavesRoomForFollowingValues) {
    struct Case {
        std::vector<std::string> args;
        const char *name;
        int following;
        int expected;
    };
    // An expected 0 means no match. A match counts only if `following` more entries come after it:
    // "-warp" at index 1 with following 2 needs an entry at index 3, so {"prog", "-warp", "1"}
    // gives 0. With "-x" and "-X" both present, the earlier one wins.
    const Case cases[] = {
        {{"prog", "-CONFIG", "my.cfg"}, "-config", 1, 1},
        {{"prog", "-Config", "my.cfg"}, "-CONFIG", 1, 1},
        {{"prog", "-config"}, "-config", 1, 0},
        {{"prog", "-config"}, "-config", 0, 1},
        {{"prog", "a", "-port", "2342"}, "-port", 1, 2},
        {{"prog", "-warp", "1", "2"}, "-warp", 2, 1},
        {{"prog", "-warp", "1"}, "-warp", 2, 0},
        {{"prog", "-x", "-X", "v"}, "-x", 1, 1},
        {{"prog", "-nogui2"}, "-nogui", 0, 0},
        {{"-nogui"}, "-nogui", 0, 0}, // element 0 is the program path
        {{"prog"}, "-nogui", 0, 0},
    };
    for (const Case &c : cases) {
        // Lives for one iteration, so the previous list is back in place before the next case
        // installs its own.
        ScopedArgs args(c.args);
        EXPECT_EQ(M_ArgIndex(c.name, c.following), c.expected)
            << Join(c.args) << " name " << c.name << " following " << c.following;
        // Existence must agree with a search that asks for no following values. Index 0 can stand
        // for "not found" because the program path is not searched.
        EXPECT_EQ(M_ArgExists(c.name), M_ArgIndex(c.name, 0) > 0) << Join(c.args);
    }
}

TEST(Args, ArgExistsFindsAParameterAnywhereAfterTheProgramPath) {
    ScopedArgs args({"prog", "-game", "vorn", "-NoGui"});
    EXPECT_TRUE(M_ArgExists("-nogui"));
    EXPECT_TRUE(M_ArgExists("vorn"));
    // "prog" is in the list, but only as element 0, which the search skips.
    EXPECT_FALSE(M_ArgExists("prog"));
    EXPECT_FALSE(M_ArgExists("-port"));
}

TEST(Args, ExecutableNameIsThePartAfterTheLastSeparator) {
    const std::string sep = PL_DIR_SEPARATOR_STR;
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"games" + sep + "vorn" + sep + "vorn-setup", "vorn-setup"},
        {"umbrane-setup", "umbrane-setup"},
        {sep + "runak-setup", "runak-setup"},
        {"dir" + sep, ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        ScopedArgs args({c.path});
        const char *name = M_ExecutableName();
        EXPECT_EQ(std::string(name), c.expected) << c.path;
        // No copy: the name lies inside element 0.
        EXPECT_GE(name, qv_argv[0]) << c.path;
        // The bound is inclusive because a path ending in a separator has an empty name: for "dir"
        // plus one separator the result points at the terminating NUL, four characters in.
        EXPECT_LE(name, qv_argv[0] + c.path.size()) << c.path;
    }
}

// What a child process saw after expanding its arguments.
struct Expansion {
    int status;
    std::string out;
    // After a successful run this holds the raw NUL-separated report, after a failed one the error
    // message.
    std::string err;
    std::vector<std::string> args; // the list after expansion
    bool terminated;               // the entry after the last one is null
};

// Expands `args` in a child, so that a wrong "@" lookup or a fatal error cannot end the test
// program. The child reports the resulting list on standard error, NUL-separated.
Expansion ExpandInChild(const std::vector<std::string> &args) {
    ChildResult child = RunInChild([&] {
        ScopedArgs installed(args);
        M_ExpandResponseFiles();
        // The report is the count, then each word, every one closed by a NUL, then the verdict on
        // the terminator without one. For {"prog", "x"} that is "2", "prog", "x", "null". NUL is
        // the one byte an argument cannot contain, so blanks, line breaks and empty words survive.
        fprintf(stderr, "%d", qv_argc);
        fputc('\0', stderr);
        for (int i = 0; i < qv_argc; ++i) {
            fputs(qv_argv[i], stderr);
            fputc('\0', stderr);
        }
        fputs(qv_argv[qv_argc] == nullptr ? "null" : "not null", stderr);
    });
    Expansion result{child.exit_status, child.out, child.err, {}, false};
    // A child that ended early wrote no report to parse. The caller still gets its status and both
    // outputs, with an empty list and `terminated` false.
    if (child.exit_status != 0) {
        return result;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    // An empty argument puts two NULs side by side and yields an empty field. What follows the
    // last NUL is the terminator verdict, picked up after the loop.
    for (size_t nul = child.err.find('\0'); nul != std::string::npos;
         nul = child.err.find('\0', start)) {
        fields.push_back(child.err.substr(start, nul - start));
        start = nul + 1;
    }
    std::string last = child.err.substr(start);
    // The count is itself a field, so two arguments make three fields with "2" in front. Any other
    // text on standard error, such as a warning ahead of the count, breaks this match and is
    // reported instead of being taken for arguments.
    if (fields.empty() || std::to_string(fields.size() - 1) != fields[0]) {
        ADD_FAILURE() << "unexpected report from the child: " << child.err;
        return result;
    }
    result.args.assign(fields.begin() + 1, fields.end());
    result.terminated = last == "null";
    return result;
}

class ResponseFile : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(ResponseFile, SplitsContentsIntoWords) {
    struct Case {
        const char *name;
        std::string contents;
        std::vector<std::string> words;
    };
    // A quote opens a quoted word only at the start of a word, and the closing quote ends that
    // word even with no blank after it: "abc"def gives abc and def, while ab"cd" stays one word
    // with its quotes. Backslashes are ordinary characters, so Windows paths need no escaping.
    const Case cases[] = {
        {"blanks", "-warp 1\t2\n-skill  4\n", {"-warp", "1", "2", "-skill", "4"}},
        {"lf", "-iwad\nvorn2.wad\n-nogui\n", {"-iwad", "vorn2.wad", "-nogui"}},
        {"crlf", "-iwad\r\nvorn2.wad\r\n-nogui\r\n", {"-iwad", "vorn2.wad", "-nogui"}},
        {"all whitespace kinds", "\v a\fb\rc \t", {"a", "b", "c"}},
        {"no final newline", "-file last", {"-file", "last"}},
        {"quoted path",
         "-iwad \"C:\\Games\\Quillaven Vorn\\vorn.wad\"\n",
         {"-iwad", "C:\\Games\\Quillaven Vorn\\vorn.wad"}},
        {"empty quotes", "a \"\" b", {"a", "", "b"}},
        {"quote ends word", "\"abc\"def", {"abc", "def"}},
        {"two quoted words", "\"abc\"\"d e\"", {"abc", "d e"}},
        {"inner quote ordinary", "ab\"cd\" x\"", {"ab\"cd\"", "x\""}},
        {"carriage return inside quotes", "\"a\r b\"", {"a\r b"}},
        {"quoted at end", "x \"y\"", {"x", "y"}},
        {"utf-8 words",
         "-file \"C:\\Spiele\\Größe 日本.wad\"\n",
         {"-file", "C:\\Spiele\\Größe 日本.wad"}},
    };
    for (const Case &c : cases) {
        // A name outside ASCII (and outside the ANSI code page of a western Windows).
        std::string path = dir_.Write("args ë ö 日本.rsp", c.contents);
        // Arguments on both sides of the "@" word show that the file's words are put in its place,
        // not appended, and that the neighbours keep their order.
        Expansion e = ExpandInChild({"prog", "-before", "@" + path, "-after"});
        ASSERT_EQ(e.status, 0) << c.name << ": " << e.out << e.err;
        std::vector<std::string> expected = {"prog", "-before"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        expected.push_back("-after");
        EXPECT_EQ(Join(e.args), Join(expected)) << c.name;
        EXPECT_TRUE(e.terminated) << c.name;
        EXPECT_EQ(e.out, "Found response file " + path + "!\n") << c.name;
    }
}

TEST_F(ResponseFile, EmptyOrBlankFileRemovesItsWordAndSkipsTheNextArgument) {
    for (const char *contents : {"", " \r\n\t\n"}) {
        std::string path = dir_.Write("empty.rsp", contents);
        // The word that moves into the place of "@file" is not examined, so the missing file
        // after it is never opened.
        Expansion e = ExpandInChild({"prog", "@" + path, "@" + dir_.File("missing"), "x"});
        // Opening the missing file would have ended the child with status 1, so status 0 shows it
        // was passed over.
        ASSERT_EQ(e.status, 0) << e.out << e.err;
        EXPECT_EQ(Join(e.args), Join({"prog", "@" + dir_.File("missing"), "x"}));
        EXPECT_TRUE(e.terminated);
    }
}

TEST_F(ResponseFile, FirstWordOfAFileIsKeptButLaterWordsAreExpanded) {
    std::string inner = dir_.Write("inner.rsp", "in1 \"in 2\"");
    // The outer file's first word lands at index 1, where "@outer" stood, and the scan goes on at
    // index 2. So "@missing" stays as it is, while "@inner", the third word, is reached and
    // expanded.
    std::string outer =
        dir_.Write("outer.rsp", "@" + dir_.File("missing") + "\nmid @" + inner + "\nend");
    std::string second = dir_.Write("second.rsp", "s1 s2");
    Expansion e = ExpandInChild({"prog", "@" + outer, "tail", "@" + second});
    ASSERT_EQ(e.status, 0) << e.out << e.err;
    EXPECT_EQ(Join(e.args), Join({"prog", "@" + dir_.File("missing"), "mid", "in1", "in 2", "end",
                                  "tail", "s1", "s2"}));
    EXPECT_TRUE(e.terminated);
    // The messages follow the scan from left to right: the inner file's word was inserted ahead of
    // "tail", so it is opened before the second file.
    EXPECT_EQ(e.out, "Found response file " + outer + "!\nFound response file " + inner +
                         "!\nFound response file " + second + "!\n");
}

TEST_F(ResponseFile, ProgramPathIsNeverExpanded) {
    Expansion e = ExpandInChild({"@" + dir_.File("missing"), "a"});
    // A lookup of element 0 would fail on the missing file and exit with 1.
    ASSERT_EQ(e.status, 0) << e.out << e.err;
    EXPECT_EQ(Join(e.args), Join({"@" + dir_.File("missing"), "a"}));
    EXPECT_EQ(e.out, "");
}

TEST_F(ResponseFile, MissingFileEndsTheProgramWithStatusOne) {
    // A lone "@" leaves an empty file name, which must end the same way as a name that does not
    // exist.
    for (const std::string &word : {"@" + dir_.File("missing.rsp"), std::string("@")}) {
        Expansion e = ExpandInChild({"prog", "-nogui", word});
        EXPECT_EQ(e.status, 1) << word;
        // This message goes to standard output and has no final newline, unlike the fatal errors
        // below, which go to standard error and end with status 255.
        EXPECT_EQ(e.out, "\nNo such response file!") << word;
        EXPECT_EQ(e.err, "") << word;
    }
}

TEST_F(ResponseFile, UnclosedQuoteIsFatal) {
    // A quoted word must close on its own line: "b, newline, c" fails although a second quote
    // follows. A carriage return alone is allowed inside quotes, so in the third text it is the
    // line feed that is fatal.
    for (const char *contents : {"a \"b c", "\"b\nc\"", "x \"\r\n\"", "\""}) {
        std::string path = dir_.Write("quotes.rsp", contents);
        Expansion e = ExpandInChild({"prog", "-nogui", "@" + path});
        // 255 is the low eight bits of an exit status of -1.
        EXPECT_EQ(e.status, 255) << contents;
        EXPECT_EQ(e.err, "Quotes unclosed in response file '" + path + "'\n\n") << contents;
    }
}

TEST_F(ResponseFile, PipeOrDirectoryIsFatalAndNeverWaitedOn) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO among its files";
#else
    // A FIFO that nobody writes would block the open for ever: the child is killed after a
    // minute, so such a regression fails instead of hanging.
    const std::string pipe = dir_.File("pipe.rsp");
    // Without the FIFO the path would merely be missing, and the test would exercise a different
    // failure with status 1.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string directory = dir_.File("directory.rsp");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    for (const std::string &path : {pipe, directory}) {
        // ExpandInChild does not serve here, since the alarm has to be set inside the child before
        // the file is opened. No list is reported because the expansion is expected to end the
        // process.
        ChildResult child = RunInChild([&] {
            alarm(60);
            ScopedArgs args({"prog", "-nogui", "@" + path});
            M_ExpandResponseFiles();
        });
        EXPECT_EQ(child.exit_status, 255) << path;
        EXPECT_EQ(child.err, "Failed to read full contents of '" + path + "'\n\n");
    }
#endif
}

// A device is read as far as it says it ends: /dev/null (and /dev/zero) at once, so the response
// file is empty and its word goes, as for any empty file.
TEST_F(ResponseFile, DeviceThatEndsAtOnceIsAnEmptyResponseFile) {
#ifdef _WIN32
    const std::vector<std::string> devices = {"NUL"};
#else
    const std::vector<std::string> devices = {"/dev/null", "/dev/zero"};
#endif
    for (const std::string &device : devices) {
        Expansion e = ExpandInChild({"prog", "@" + device, "-nogui"});
        EXPECT_EQ(e.status, 0) << device << ": " << e.err;
        EXPECT_EQ(e.args, (std::vector<std::string>{"prog", "-nogui"})) << device;
    }
}

TEST_F(ResponseFile, ListHoldsAtMostNinetyNineArgumentsAndStaysTerminated) {
    // Builds n numbered words, one per line: words(3) is w0, w1 and w2.
    auto words = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += "w" + std::to_string(i) + "\n";
        }
        return text;
    };
    // prog, -nogui, the words, -after: 99 entries fit, the hundredth slot keeps the null.
    std::string fits = dir_.Write("fits.rsp", words(96));
    Expansion e = ExpandInChild({"prog", "-nogui", "@" + fits, "-after"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.args.size(), 99u);
    // With 2 + 96 + 1 entries the list is exactly full, and the argument after the file must not
    // be the one dropped.
    EXPECT_EQ(e.args.back(), "-after");
    EXPECT_TRUE(e.terminated);

    struct Case {
        const char *name;
        int words;
        std::vector<std::string> tail;
    };
    // The first case overflows while the file's own words go in: 2 + 150. In the second, 2 + 96 =
    // 98 entries still fit, "-after" is the 99th and "-more" is one too many, so arguments behind
    // the file are counted too.
    const Case too_many[] = {
        {"words of the file", 150, {}},
        {"arguments after the file", 96, {"-after", "-more"}},
    };
    for (const Case &c : too_many) {
        std::string path = dir_.Write("many.rsp", words(c.words));
        std::vector<std::string> args = {"prog", "-nogui", "@" + path};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        Expansion fatal = ExpandInChild(args);
        EXPECT_EQ(fatal.status, 255) << c.name;
        // The message names the response file even when it is the arguments after it that exceed
        // the limit.
        EXPECT_EQ(fatal.err, "Too many arguments after expanding response file '" + path +
                                 "' (at most 99)\n\n")
            << c.name;
    }
}

} // namespace
