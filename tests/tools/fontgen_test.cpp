// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/fonts.h"

#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks a font generator and the glyph tables it makes, in two independent parts. The first runs
// the generator as a child process with chosen source and output directories and judges its exit
// status, messages, written files and printed preview. Its layout test draws glyphs as text, turns
// them into a BDF font, has bdftopcf compile that, and compares the parsed preview with rows
// worked out by hand. The second part starts no process: it reads the font data linked into the
// test through small pixel helpers and checks the rules the drawn characters must keep.
const char kFontDir[] = "/usr/share/fonts/X11/misc";
// These must all be installed before a test that reads kFontDir can run; the names also appear in
// the expected messages and in the fonts the tests write themselves.
const char *const kSourceFonts[] = {"4x6.pcf.gz", "5x8.pcf.gz", "ter-u16n_unicode.pcf.gz",
                                    "ter-u32n_unicode.pcf.gz"};
const char *const kOutputs[] = {"font_small.cpp", "font_normal.cpp", "font_large.cpp"};

// The generator's path is fixed at compile time through QV_FONTGEN_PATH, so the tests do not
// depend on PATH to find it.
ChildResult RunGenerator(const std::vector<std::string> &args) {
    return RunProgram(QV_FONTGEN_PATH, args);
}

// Names of the packaged source fonts that are not installed, empty when all are.
std::string MissingSourceFonts() {
    std::string missing;
    for (const char *name : kSourceFonts) {
        if (!FileExists(std::string(kFontDir) + "/" + name)) {
            // The separator goes in front of every name but the first, giving for example
            // "4x6.pcf.gz, 5x8.pcf.gz".
            missing += std::string(missing.empty() ? "" : ", ") + name;
        }
    }
    return missing;
}

// Returns an empty string when the file cannot be opened. A read error ends the loop just as the
// end of the file does, so the caller has to check the size of the result.
std::string Gunzip(const std::string &path) {
    std::string data;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return data;
    }
    char buffer[65536];
    int n;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        data.append(buffer, static_cast<size_t>(n));
    }
    gzclose(file);
    return data;
}

// A macro and not a function, because a skip that works by returning, as GTEST_SKIP does, has to
// return from the test body itself. The do-while makes it a single statement that takes a
// semicolon.
#define SKIP_WITHOUT_SOURCE_FONTS()                                                                \
    do {                                                                                           \
        std::string missing = MissingSourceFonts();                                                \
        if (!missing.empty()) {                                                                    \
            SKIP_OUTSIDE_CI() << "font packages xfonts-base and xfonts-terminus not installed "    \
                                 "(missing "                                                       \
                              << missing << " in " << kFontDir << ")";                             \
        }                                                                                          \
    } while (0)

// Generates all outputs into a temporary directory, so the committed files are only read and a
// failing run leaves the source tree as it was.
TEST(FontgenRegeneration, OutputIsByteIdenticalToTheCommittedFiles) {
    SKIP_WITHOUT_SOURCE_FONTS();
    TempDir out;
    ChildResult r = RunGenerator({"--out-dir", out.path(), "--font-dir", kFontDir});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (const char *name : kOutputs) {
        std::string fresh = ReadFileBytes(out.File(name));
        std::string committed =
            ReadFileBytes(std::string(QV_SOURCE_DIR) + "/textscreen/fonts/" + name);
        // Without this, two empty strings would compare equal and pass for identical files.
        ASSERT_FALSE(fresh.empty()) << name;
        // Compares inside EXPECT_TRUE because EXPECT_EQ would print both whole files when they
        // differ.
        EXPECT_TRUE(fresh == committed)
            << name << " differs from the committed file; regenerate with qv-fontgen --out-dir "
            << "textscreen/fonts";
    }
    // What 4x6 lacks comes from 5x8, and the generator says so.
    EXPECT_NE(r.err.find("small: code 1 (U+263A) not in 4x6.pcf.gz, taken from 5x8.pcf.gz"),
              std::string::npos)
        << r.err;
    // The whole log is searched, so a hollow box reported for any of the sizes fails the test.
    EXPECT_EQ(r.err.find("hollow box"), std::string::npos) << r.err;
}

// Points the generator at an empty font directory, so this test needs no installed fonts. The
// expected message also fixes 4x6.pcf.gz as the first font that is opened.
TEST(FontgenErrors, MissingSourceFontFailsAndWritesNothing) {
    TempDir fonts, out;
    ChildResult r = RunGenerator({"--out-dir", out.path(), "--font-dir", fonts.path()});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("qv-fontgen: cannot open " + fonts.path() + "/4x6.pcf.gz"),
              std::string::npos)
        << r.err;
    for (const char *name : kOutputs) {
        EXPECT_FALSE(FileExists(out.File(name))) << name;
    }
}

// Starts from the real 4x6 font and hands the generator one damaged variant after another. Each
// must end in exit status 1 and a message of its own, which a crash would not give.
TEST(FontgenErrors, DamagedFontFailsWithAMessage) {
    SKIP_WITHOUT_SOURCE_FONTS();
    const std::string font = Gunzip(std::string(kFontDir) + "/4x6.pcf.gz");
    // The longest cut below keeps 175000 bytes. A font of, say, 150000 bytes would pass through
    // that substr whole and the case would test nothing; this also catches an empty result from
    // Gunzip.
    ASSERT_GT(font.size(), 180000u);
    struct Case {
        const char *what;
        std::string bytes;
    };
    std::string wrong_count = font;
    wrong_count[4] = '\x7f'; // table count far beyond the file
    // The cuts go ever deeper into the file. The one at 40 bytes keeps the 8-byte header and two
    // 16-byte entries of the table list; the later offsets depend on how the packaged font is laid
    // out, so another build of it may need other numbers.
    const Case cases[] = {
        {"no PCF header", "not a font at all"},
        {"cut inside the table of contents", font.substr(0, 40)},
        {"cut inside the metrics", font.substr(0, 2000)},
        {"cut inside the bitmaps", font.substr(0, 20000)},
        {"cut inside the encodings", font.substr(0, 100000)},
        {"cut before the accelerators", font.substr(0, 175000)},
        {"table count out of range", wrong_count},
    };
    for (const Case &c : cases) {
        // Fresh directories for each case, so that no file from an earlier case can satisfy or
        // spoil the checks.
        TempDir fonts, out;
        // The reader passes files that are not compressed through unchanged.
        fonts.Write("4x6.pcf.gz", c.bytes);
        ChildResult r = RunGenerator({"--out-dir", out.path(), "--font-dir", fonts.path()});
        EXPECT_EQ(r.exit_status, 1) << c.what << "\n" << r.err;
        // A match at position 0 means the message is the very first thing on stderr. Only the
        // prefix is fixed, as the wording may differ from case to case.
        EXPECT_EQ(r.err.rfind("qv-fontgen: ", 0), 0u) << c.what << "\n" << r.err;
        EXPECT_FALSE(FileExists(out.File("font_small.cpp"))) << c.what;
    }
}

// A hand-made test font for one cell size, compiled to PCF by bdftopcf in every layout it can
// write, and read back through the generator's preview.
struct TestGlyph {
    // Written to the BDF as the encoding. The preview is asked by character cell code instead, so
    // the glyph for 0x2502 comes back under 179.
    int code_point;
    int x_offset, y_offset; // BDF bounding box offset of the bitmap from the origin
    // Top to bottom, with '#' for a set pixel. The length of the first row is the width of the
    // glyph, so there must be at least one row by the time MakeBdf runs.
    std::vector<std::string> rows;
};

// Writes a font with an 8 by 16 cell, 12 rows above the baseline and 4 below. The font's bounding
// box stays at the cell size even when a glyph is larger, while each glyph states its true box in
// BBX; that is how the clipping cases get into the font.
std::string MakeBdf(const std::vector<TestGlyph> &glyphs) {
    std::ostringstream bdf;
    bdf << "STARTFONT 2.1\nFONT -qv-test-medium-r-normal--16-160-75-75-c-80-iso10646-1\n"
        << "SIZE 16 75 75\nFONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 3\nFONT_ASCENT 12\n"
        << "FONT_DESCENT 4\nCOPYRIGHT \"test font\"\nENDPROPERTIES\nCHARS " << glyphs.size()
        << "\n";
    for (const TestGlyph &g : glyphs) {
        const int w = static_cast<int>(g.rows[0].size());
        bdf << "STARTCHAR u" << g.code_point << "\nENCODING " << g.code_point
            << "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX " << w << " " << g.rows.size() << " " << g.x_offset
            << " " << g.y_offset << "\nBITMAP\n";
        for (const std::string &row : g.rows) {
            // BDF rows are hex digits for whole bytes, leftmost pixel in the highest bit, filled
            // up with zeros on the right. The five pixels "..#.." become 00100000 and are written
            // as 20.
            for (int byte = 0; byte < (w + 7) / 8; ++byte) {
                int v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const size_t x = static_cast<size_t>(byte) * 8 + bit;
                    // The length test comes first, so the padding columns never index past the end
                    // of the row.
                    v = v << 1 | (x < row.size() && row[x] == '#');
                }
                // Two digits and the terminating zero; v holds eight bits, so it never needs a
                // third digit.
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02X", v);
                bdf << hex;
            }
            bdf << "\n";
        }
        bdf << "ENDCHAR\n";
    }
    bdf << "ENDFONT\n";
    return bdf.str();
}

#ifndef _WIN32
// Looks through PATH without starting anything. An unset PATH counts as empty and gives false, and
// empty entries are skipped.
bool OnPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}
#endif

// Glyph rows by code, from the text the preview prints: a line of codes, then one line per
// pixel row with the glyphs side by side.
std::map<int, std::vector<std::string>> ParsePreview(const std::string &text, int h) {
    std::map<int, std::vector<std::string>> glyphs;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        std::istringstream head(line);
        std::vector<int> codes;
        // Extraction stops at the end of the line, so "65 103" yields the two codes in the order
        // in which their glyphs stand in the rows below.
        for (int code; head >> code;) {
            codes.push_back(code);
        }
        // The row count is tested before getline; the other way round, the loop would swallow the
        // line after the last pixel row, which may be the next line of codes.
        for (int y = 0; y < h && std::getline(lines, line); ++y) {
            std::istringstream row(line);
            std::string cells;
            for (int code : codes) {
                row >> cells;
                // Each pass adds one row to every glyph of the block, so after h lines each has
                // its full height.
                glyphs[code].push_back(cells);
            }
        }
    }
    return glyphs;
}

// Returns the format word a PCF file lists for the given table type, or all ones when the type is
// not listed. The list starts at byte 8 with 16 bytes an entry, type first and format second, and
// the string must hold the whole list.
uint32_t TableFormat(const std::string &pcf, uint32_t type) {
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            // Goes from the highest byte down, so the bytes 01 02 00 00 give 0x201. The cast keeps
            // bytes from 0x80 up from being sign-extended into the higher bits.
            v = v << 8 | static_cast<unsigned char>(pcf[at + i]);
        }
        return v;
    };
    for (uint32_t i = 0, n = le32(4); i < n; ++i) {
        if (le32(8 + i * 16) == type) {
            return le32(8 + i * 16 + 4);
        }
    }
    return 0xFFFFFFFFu;
}

// Compiles the same glyphs with every option list, with and without the wide glyph, and expects
// the same preview each time. A mistake in the generator's handling of bit order, byte order or
// padding would show as moved or mirrored pixels.
TEST(FontgenPcfLayouts, EveryLayoutPlacesTheSameGlyphs) {
#ifdef _WIN32
    GTEST_SKIP() << "bdftopcf is a tool of the build machine, not of Windows";
#else
    if (!OnPath("bdftopcf")) {
        SKIP_OUTSIDE_CI() << "bdftopcf (package xfonts-utils) not installed";
    }
#endif
    // The baseline lies between cell rows 11 and 12, so a bitmap with offset y ends on row 11 - y.
    // 'A' with offset 0 and seven rows fills rows 5 to 11, and 'g' with offset -3 and six rows
    // fills rows 9 to 14.
    std::vector<TestGlyph> glyphs = {
        // Sits on the baseline, one column in.
        {'A', 1, 0, {"..#..", ".#.#.", "#...#", "#####", "#...#", "#...#", "#...#"}},
        // Descends three rows below the baseline.
        {'g', 2, -3, {".###", "#..#", "#..#", ".###", "...#", "###."}},
        // Taller than the cell at both ends and wider to the left: clipped.
        {0x2502, 3, -6, {}},
        {0x2500, -2, 6, {"############", "#.#.#.#.#.#."}},
        {0x2588, 0, -4, std::vector<std::string>(16, "########")},
        // Three bytes a row, of which only the middle one is inside the cell.
        {0x2592,
         -8,
         0,
         {"########"
          "#..#.##."
          "########",
          "#.#.#.#."
          ".##..#.#"
          "##..##..",
          "........"
          "#......#"
          "........"}},
    };
    for (int y = 0; y < 20; ++y) {
        // Index 2 is the 0x2502 entry, whose list was left empty above; keep the index in step
        // when glyphs are added or reordered.
        glyphs[2].rows.push_back(y % 2 == 0 ? "#." : ".#");
    }
    // Copied only after the loop has filled in the rows, as MakeBdf reads the first row of every
    // glyph.
    std::vector<TestGlyph> with_wide = glyphs;
    // A left bearing beyond what fits a byte makes bdftopcf write uncompressed metrics.
    with_wide.push_back({0x2591,
                         -150,
                         2,
                         {std::string(150, '#') + "#.##...#" + std::string(42, '#'),
                          std::string(150, '.') + ".#..###." + std::string(42, '.')}});
    const std::string e = "........";
    // Keyed by the cell codes passed to --codes, not by code point, with 16 rows of 8 columns
    // each.
    std::map<int, std::vector<std::string>> expected;
    expected['A'] = {e,          e,          e,          e,          e,          "...#....",
                     "..#.#...", ".#...#..", ".#####..", ".#...#..", ".#...#..", ".#...#..",
                     e,          e,          e,          e};
    expected['g'] = {e, e,          e,          e,          e,          e,          e,          e,
                     e, "...###..", "..#..#..", "..#..#..", "...###..", ".....#..", "..###...", e};
    // The bitmap starts at column -2, so its first two and last two columns fall away. Its offset
    // of 6 puts the two rows at 4 and 5.
    expected[196] = {e, e, e, e, "########", "#.#.#.#.", e, e, e, e, e, e, e, e, e, e};
    expected[219] = std::vector<std::string>(16, "########");
    expected[177] = {e, e, e, e, e, e, e, e, e, "#..#.##.", ".##..#.#", "#......#", e, e, e, e};
    // Starts at column -150, so characters 150 to 157 of each row land in the cell; the offset of
    // 2 puts the rows at 8 and 9.
    expected[176] = {e, e, e, e, e, e, e, e, "#.##...#", ".#..###.", e, e, e, e, e, e};
    for (int y = 0; y < 16; ++y) {
        // Rows -2 to 17 of the cell; the parity of the pattern survives the clipping.
        expected[179].push_back(y % 2 == 0 ? "...#...." : "....#...");
    }
    // Options of bdftopcf: -p sets the row padding and -u the scanline unit in bytes, -m or -l the
    // bit order, -M or -L the byte order, and -i leaves out the ink metrics. No two lists may lead
    // to the same bitmap format, or the count at the end of the test fails.
    const std::vector<std::vector<std::string>> layouts = {
        {},
        {"-p1", "-u1", "-m", "-M"},
        {"-p2", "-u2", "-l", "-M"},
        {"-p4", "-u4", "-l", "-L"},
        {"-p4", "-u1", "-m", "-L"},
        {"-p4", "-u2", "-m", "-L", "-i"},
        {"-p2", "-u1", "-l", "-M"},
    };
    // Gathered over both rounds. The wide glyph changes the metrics and not the bitmap format, so
    // the second round must add nothing new.
    std::set<uint32_t> bitmap_formats;
    for (bool wide : {false, true}) {
        TempDir dir;
        const std::string bdf = dir.Write("test.bdf", MakeBdf(wide ? with_wide : glyphs));
        for (const std::vector<std::string> &options : layouts) {
            std::string label = wide ? "uncompressed metrics" : "compressed metrics";
            for (const std::string &o : options) {
                label += " " + o;
            }
            SCOPED_TRACE(label);
            // The name under which the generator looks for the font of the normal size. The
            // content is plain PCF despite the ending, which lets TableFormat read it directly,
            // and each layout overwrites the file of the one before.
            const std::string pcf = dir.File("ter-u16n_unicode.pcf.gz");
            std::vector<std::string> args = options;
            args.insert(args.end(), {"-o", pcf, bdf});
            ChildResult made = RunProgram("bdftopcf", args);
            ASSERT_EQ(made.exit_status, 0) << made.err;
            const std::string bytes = ReadFileBytes(pcf);
            ASSERT_GT(bytes.size(), 8u);
            // Type bit 2 is the metrics table, and 0x100 in its format marks compressed metrics.
            // This proves that the wide glyph really forces the other form; otherwise both rounds
            // would test the same thing.
            EXPECT_EQ((TableFormat(bytes, 1u << 2) & 0x100) == 0, wide);
            bitmap_formats.insert(TableFormat(bytes, 1u << 3));

            ChildResult r = RunGenerator({"--font-dir", dir.path(), "--preview", "normal",
                                          "--codes", "65,103,176,177,179,196,219"});
            ASSERT_EQ(r.exit_status, 0) << r.err;
            std::map<int, std::vector<std::string>> got = ParsePreview(r.out, 16);
            for (const auto &[code, rows] : expected) {
                if (code == 176 && !wide) {
                    continue; // absent: the fallback box
                }
                // Indexing creates an empty entry for a code the preview did not print, so a
                // missing glyph is reported as a mismatch.
                EXPECT_EQ(got[code], rows) << "code " << code;
            }
        }
    }
    EXPECT_EQ(bitmap_formats.size(), layouts.size());
}

// Reads a font packed at one bit a pixel: glyphs in order of code, w * h bits each, no padding
// between rows or glyphs, lowest bit of a byte first. No index is checked, so callers must keep
// code, x and y in range.
struct FontView {
    const char *name;
    const unsigned char *data;
    int w, h;

    bool Pixel(int code, int x, int y) const {
        // In the 4 by 8 font, code 65, x 1, y 2 is bit 65 * 32 + 2 * 4 + 1 = 2089, which is bit 1
        // of byte 261.
        const size_t bit = static_cast<size_t>(code) * w * h + static_cast<size_t>(y) * w + x;
        return (data[bit / 8] >> (bit % 8)) & 1;
    }
    // The leftmost pixel becomes bit 0, so a printed mask reads mirrored against the screen.
    uint64_t Row(int code, int y) const {
        uint64_t mask = 0;
        for (int x = 0; x < w; ++x) {
            mask |= static_cast<uint64_t>(Pixel(code, x, y)) << x;
        }
        return mask;
    }
    uint64_t Column(int code, int x) const {
        uint64_t mask = 0;
        for (int y = 0; y < h; ++y) {
            // Widened before the shift: the large font has 32 rows, and shifting a plain int that
            // far would overflow.
            mask |= static_cast<uint64_t>(Pixel(code, x, y)) << y;
        }
        return mask;
    }
    int Ink(int code) const {
        int n = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                n += Pixel(code, x, y);
            }
        }
        return n;
    }
    // A mask of the lowest bits, 15 for four. It takes fewer than 64 bits; the largest use here is
    // the height of 32.
    uint64_t Full(int bits) const { return (uint64_t{1} << bits) - 1; }
};

// The sizes must match the packed data, as Pixel derives every offset from them. The small font
// has to stay first because a later test takes it by index.
const FontView kFonts[] = {
    {"small", TS_FontSmallData, 4, 8},
    {"normal", TS_FontNormalData, 8, 16},
    {"large", TS_FontLargeData, 16, 32},
};

TEST(FontGlyphs, BlanksAndBlocksFillExactlyTheirPart) {
    for (const FontView &f : kFonts) {
        SCOPED_TRACE(f.name);
        for (int code : {0, 32, 255}) {
            EXPECT_EQ(f.Ink(code), 0) << "code " << code;
        }
        for (int y = 0; y < f.h; ++y) {
            const bool top = y < f.h / 2;
            EXPECT_EQ(f.Row(219, y), f.Full(f.w)) << "full block, row " << y;
            EXPECT_EQ(f.Row(223, y), top ? f.Full(f.w) : 0) << "upper half, row " << y;
            EXPECT_EQ(f.Row(220, y), top ? 0 : f.Full(f.w)) << "lower half, row " << y;
            EXPECT_EQ(f.Row(221, y), f.Full(f.w / 2)) << "left half, row " << y;
            // The left half is the low bits of a row, as Row puts column 0 in bit 0. In the small
            // font the left half is 3 and the right half 15 & ~3 = 12.
            EXPECT_EQ(f.Row(222, y), f.Full(f.w) & ~f.Full(f.w / 2)) << "right half, row " << y;
        }
    }
}

TEST(FontGlyphs, FrameCharactersJoinTheirNeighbours) {
    // (upper, lower): the bottom row of the first meets the top row of the second.
    const int vertical[][2] = {
        {218, 179}, {179, 179}, {179, 192}, {179, 217}, {191, 179}, {194, 179},
        {179, 193}, {197, 197}, {195, 179}, {180, 179}, {186, 186}, {201, 186},
        {187, 186}, {186, 200}, {186, 188}, {203, 186}, {186, 202}, {206, 206},
        {204, 186}, {185, 186}, {184, 179}, {183, 186}, {213, 179}, {214, 186},
    };
    // (left, right): the last column of the first meets the first column of the second.
    const int horizontal[][2] = {
        {196, 196}, {218, 196}, {196, 191}, {192, 196}, {196, 217}, {195, 196}, {196, 180},
        {196, 197}, {194, 196}, {205, 205}, {201, 205}, {205, 187}, {200, 205}, {205, 188},
        {204, 205}, {205, 185}, {213, 205}, {205, 184}, {214, 196}, {196, 183},
    };
    for (const FontView &f : kFonts) {
        SCOPED_TRACE(f.name);
        for (const auto &p : vertical) {
            const uint64_t edge = f.Row(p[0], f.h - 1);
            // Two blank edges would also be equal, so the edge has to hold ink before the
            // comparison means anything.
            EXPECT_NE(edge, 0u) << p[0] << " above " << p[1];
            EXPECT_EQ(edge, f.Row(p[1], 0)) << p[0] << " above " << p[1];
        }
        for (const auto &p : horizontal) {
            const uint64_t edge = f.Column(p[0], f.w - 1);
            EXPECT_NE(edge, 0u) << p[0] << " left of " << p[1];
            EXPECT_EQ(edge, f.Column(p[1], 0)) << p[0] << " left of " << p[1];
        }
        // Matching edges alone would allow a gap in the middle of the cell; one unbroken row and
        // one unbroken column rule that out for the plain lines.
        bool full_row = false, full_column = false;
        for (int y = 0; y < f.h; ++y) {
            full_row = full_row || f.Row(196, y) == f.Full(f.w);
        }
        for (int x = 0; x < f.w; ++x) {
            full_column = full_column || f.Column(179, x) == f.Full(f.h);
        }
        EXPECT_TRUE(full_row) << "horizontal line 196";
        EXPECT_TRUE(full_column) << "vertical line 179";
    }
}

TEST(FontGlyphs, ShadesCoverTheCellWithRisingDensity) {
    for (const FontView &f : kFonts) {
        SCOPED_TRACE(f.name);
        // No band of two blank rows or columns, also across the edge to the next cell, so that
        // shaded areas show no seams between cells.
        for (int code : {176, 177, 178}) {
            for (int y = 0; y < f.h; ++y) {
                // The modulo pairs the last row with row 0, standing for the same character in the
                // cell below; in the small font that is row 7 with row 0.
                EXPECT_NE(f.Row(code, y) | f.Row(code, (y + 1) % f.h), 0u) << code << " row " << y;
            }
            for (int x = 0; x < f.w; ++x) {
                EXPECT_NE(f.Column(code, x) | f.Column(code, (x + 1) % f.w), 0u)
                    << code << " column " << x;
            }
        }
        EXPECT_LT(f.Ink(176), f.Ink(177));
        EXPECT_LT(f.Ink(177), f.Ink(178));
        // Even the densest shade must leave a pixel blank, or it would look like the full block.
        EXPECT_LT(f.Ink(178), f.w * f.h);
    }
}

TEST(FontGlyphs, EveryCharacterIsDrawn) {
    for (const FontView &f : kFonts) {
        SCOPED_TRACE(f.name);
        // Codes 0, 32 and 255 are left out, as they have to be blank.
        for (int code = 1; code < 255; ++code) {
            if (code != 32) {
                EXPECT_GT(f.Ink(code), 0) << "code " << code;
            }
        }
        // Accented letters are not their base letters.
        const int pairs[][2] = {{130, 'e'}, {129, 'u'}, {142, 'A'}, {164, 'n'}, {135, 'c'}};
        for (const auto &p : pairs) {
            bool differs = false;
            for (int y = 0; y < f.h; ++y) {
                // One differing row is enough; the test does not ask where the accent sits.
                differs = differs || f.Row(p[0], y) != f.Row(p[1], y);
            }
            EXPECT_TRUE(differs) << p[0] << " against " << static_cast<char>(p[1]);
        }
    }
}

TEST(FontGlyphs, SmallTextKeepsTheTopAndBottomRowsFree) {
    const FontView &small = kFonts[0];
    for (int code = 33; code < 127; ++code) {
        // With rows 0 and 7 blank, two lines of text set directly below each other stay two pixel
        // rows apart. Code 32 is outside the range because it is blank anyway.
        EXPECT_EQ(small.Row(code, 0), 0u) << static_cast<char>(code);
        EXPECT_EQ(small.Row(code, 7), 0u) << static_cast<char>(code);
    }
}

} // namespace
