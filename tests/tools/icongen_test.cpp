// SPDX-License-Identifier: GPL-2.0-or-later
// The icon files drawn at build time: valid PNGs and an .ico, and one picture in all of them and
// in the window icon.
#include "setup/icon.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Straight RGBA pixels, rows top to bottom.
struct Picture {
    // Stays 0 when decoding fails, so a caller that asserts the width stops before it touches the
    // pixels.
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Points at the four bytes of one pixel, without a range check, and is valid only as long as
    // the picture lives. In a picture 16 wide, (3, 2) is at byte (2 * 16 + 3) * 4 = 140.
    const uint8_t *At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// PNG stores its numbers with the highest byte first. The casts to uint8_t keep bytes from 0x80 up
// from being sign-extended over the others.
uint32_t Big32(const std::string &s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}

// The .ico counterpart, for fields of up to four bytes with the lowest byte first: 28 00 00 00 in
// hex gives 40.
uint32_t Little(const std::string &s, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | uint8_t(s[at + i]);
    }
    return value;
}

// Reads an 8-bit RGBA PNG of unfiltered rows, checking every chunk's CRC; fails the test and
// returns an empty picture on anything else.
Picture DecodePng(const std::string &png, const std::string &what) {
    Picture picture;
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        ADD_FAILURE() << what << ": no PNG signature";
        return {};
    }
    std::string idat;
    bool ended = false;
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. Anything after
    // IEND is ignored.
    for (size_t at = 8; at + 12 <= png.size() && !ended;) {
        const uint32_t length = Big32(png, at);
        // Has to come before the data is cut out and the CRC is read, as both rely on the length
        // being true.
        if (at + 12 + length > png.size()) {
            ADD_FAILURE() << what << ": chunk runs past the end";
            return {};
        }
        const std::string type = png.substr(at + 4, 4);
        const std::string data = png.substr(at + 8, length);
        const uint32_t crc = Big32(png, at + 8 + length);
        // The CRC covers the type and the data but not the length field.
        const std::string body = png.substr(at + 4, 4 + length);
        if (crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size()) != crc) {
            ADD_FAILURE() << what << ": bad CRC in " << type;
            return {};
        }
        if (type == "IHDR") {
            picture.width = int(Big32(data, 0));
            picture.height = int(Big32(data, 4));
            // The five bytes after width and height: bit depth 8, colour type 6, then compression,
            // filter and interlace 0. The braces build the string from single bytes; a literal
            // would end at the first zero.
            if (data.substr(8) != std::string{8, 6, 0, 0, 0}) {
                ADD_FAILURE() << what << ": not 8-bit RGBA without interlace";
                return {};
            }
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream, so they are joined first and inflated
            // together.
            idat += data;
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || picture.width <= 0) {
        ADD_FAILURE() << what << ": no IHDR or IEND";
        return {};
    }
    // Each row has a filter byte in front of its pixels, so a 16-pixel row takes 65 bytes.
    const size_t row = size_t(picture.width) * 4 + 1;
    std::string raw(row * picture.height, '\0');
    uLongf raw_size = raw.size();
    // raw_size goes in as the room available and comes back as the bytes written. Too much data
    // makes uncompress fail, and too little is caught by the comparison of sizes.
    if (uncompress(reinterpret_cast<Bytef *>(raw.data()), &raw_size,
                   reinterpret_cast<const Bytef *>(idat.data()), idat.size()) != Z_OK ||
        raw_size != raw.size()) {
        ADD_FAILURE() << what << ": image data does not inflate to " << raw.size() << " bytes";
        return {};
    }
    for (int y = 0; y < picture.height; ++y) {
        if (raw[y * row] != 0) {
            ADD_FAILURE() << what << ": row " << y << " is filtered";
            return {};
        }
        // Leaves out the filter byte, so rgba holds pixels only, without gaps between rows.
        picture.rgba.insert(picture.rgba.end(), raw.begin() + y * row + 1,
                            raw.begin() + (y + 1) * row);
    }
    return picture;
}

std::string IconFile(const std::string &name) {
    return std::string(QV_ICON_DIR) + "/" + name;
}

// After a failed decode the picture has width 0, which is why the callers assert the width first.
Picture Png(int size) {
    const std::string name = "quillaven-setup-" + std::to_string(size) + ".png";
    return DecodePng(ReadFileBytes(IconFile(name)), name);
}

constexpr int kPngSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};

TEST(IconFiles, EachPngHasItsSizeAndShowsTheTileOnATransparentGround) {
    for (int size : kPngSizes) {
        SCOPED_TRACE(size);
        const Picture png = Png(size);
        ASSERT_EQ(png.width, size);
        ASSERT_EQ(png.height, size);
        for (int x : {0, size - 1}) {
            for (int y : {0, size - 1}) {
                EXPECT_EQ(png.At(x, y)[3], 0) << x << "," << y;
            }
        }
        // Opaque in the middle and on the tile's left part, beside the ring.
        EXPECT_EQ(png.At(size / 2, size / 2)[3], 255);
        // Scales column 20 of a 128-pixel design to the size at hand, rounding down: column 2 at
        // 16 pixels, column 40 at 256.
        EXPECT_EQ(png.At(size * 20 / 128, size / 2)[3], 255);
    }
}

// Every size is the 256-pixel master averaged over its pixels' area, here where whole blocks of
// the master make up one pixel. Colours are compared where a pixel is almost opaque, as
// rounding of faint edge pixels moves their colour.
TEST(IconFiles, SmallerSizesAreTheLargestAveraged) {
    const Picture master = Png(256);
    ASSERT_EQ(master.width, 256);
    // Only sizes that divide 256 are taken; at 20, 24, 40 or 48 a pixel would cover fractions of
    // master pixels.
    for (int size : {16, 32, 64, 128}) {
        SCOPED_TRACE(size);
        const Picture png = Png(size);
        ASSERT_EQ(png.width, size);
        const int block = 256 / size;
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                double sum[4] = {0, 0, 0, 0};
                for (int by = 0; by < block; ++by) {
                    for (int bx = 0; bx < block; ++bx) {
                        const uint8_t *p = master.At(x * block + bx, y * block + by);
                        for (int c = 0; c < 3; ++c) {
                            // Colours are weighted by alpha, so transparent pixels do not darken
                            // the average. Dividing by the alpha sum below undoes the weight: four
                            // opaque pixels with 100, 100, 200 and 200 give 600 * 255 / 1020 =
                            // 150.
                            sum[c] += p[c] * p[3] / 255.0;
                        }
                        sum[3] += p[3];
                    }
                }
                const uint8_t *q = png.At(x, y);
                const double alpha = sum[3] / (block * block);
                // Counts mismatches rather than reporting each pixel, so a wrong picture gives one
                // failure. The tolerance of one step allows for rounding.
                differing += std::abs(q[3] - alpha) > 1.0;
                if (alpha > 250) {
                    for (int c = 0; c < 3; ++c) {
                        differing += std::abs(q[c] - sum[c] * 255.0 / sum[3]) > 2.0;
                    }
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(IconFiles, TheWindowIconIsThe128PixelPng) {
    const Picture png = Png(128);
    ASSERT_EQ(png.width, SETUP_ICON_W);
    ASSERT_EQ(png.height, SETUP_ICON_H);
    const uint32_t *pixels = SetupIconPixels();
    int differing = 0;
    for (int y = 0; y < SETUP_ICON_H; ++y) {
        for (int x = 0; x < SETUP_ICON_W; ++x) {
            const uint8_t *p = png.At(x, y);
            // The window icon packs red into the highest byte and alpha into the lowest, so opaque
            // red is 0xFF0000FF.
            const uint32_t expected =
                uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            differing += pixels[y * SETUP_ICON_W + x] != expected;
        }
    }
    EXPECT_EQ(differing, 0);
}

// The .ico holds the sizes up to 64 as 32-bit bitmaps (rows bottom up, BGRA, then the 1-bit
// mask) and 256 as PNG, each the same pixels as the PNG of its size.
TEST(IconFiles, TheIcoHoldsTheSameImagesAsThePngs) {
    const std::string ico = ReadFileBytes(IconFile("quillaven-setup.ico"));
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(Little(ico, 0, 2), 0u);
    EXPECT_EQ(Little(ico, 2, 2), 1u) << "not an icon";
    const uint32_t count = Little(ico, 4, 2);
    // One fewer than the PNG files, as the 128-pixel size is not in the .ico.
    ASSERT_EQ(count, 8u);
    ASSERT_GE(ico.size(), 6 + 16 * count);
    std::vector<int> sizes;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        // Width and height have one byte each in the directory, and 0 stands for 256.
        const int size = uint8_t(ico[entry]) == 0 ? 256 : uint8_t(ico[entry]);
        SCOPED_TRACE(size);
        sizes.push_back(size);
        EXPECT_EQ(uint8_t(ico[entry + 1]) == 0 ? 256 : uint8_t(ico[entry + 1]), size);
        EXPECT_EQ(Little(ico, entry + 6, 2), 32u);
        const uint32_t length = Little(ico, entry + 8, 4), offset = Little(ico, entry + 12, 4);
        // Checked before substr, which would quietly return a shorter image.
        ASSERT_LE(size_t(offset) + length, ico.size());
        const std::string image = ico.substr(offset, length);
        const Picture png = Png(size);
        ASSERT_EQ(png.width, size);
        if (size == 256) {
            EXPECT_EQ(DecodePng(image, "256 in the .ico").rgba, png.rgba);
            continue;
        }
        ASSERT_EQ(Little(image, 0, 4), 40u);
        EXPECT_EQ(Little(image, 4, 4), uint32_t(size));
        // The height in the bitmap header counts the colour rows and the mask rows together.
        EXPECT_EQ(Little(image, 8, 4), uint32_t(2 * size));
        EXPECT_EQ(Little(image, 14, 2), 32u);
        // Mask rows are padded to whole groups of four bytes: 4 bytes at 16 pixels, 8 at 48.
        const size_t mask_row = (size + 31) / 32 * 4;
        ASSERT_EQ(image.size(), 40 + size_t(size) * size * 4 + mask_row * size);
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            // The rows are stored from the bottom up. At 16 pixels, y = 0 starts at 40 + 15 * 64 =
            // 1000.
            const size_t row = 40 + size_t(size - 1 - y) * size * 4;
            const size_t mask = 40 + size_t(size) * size * 4 + (size - 1 - y) * mask_row;
            for (int x = 0; x < size; ++x) {
                const uint8_t *p = png.At(x, y);
                const size_t at = row + size_t(x) * 4;
                differing += uint8_t(image[at]) != p[2] || uint8_t(image[at + 1]) != p[1] ||
                             uint8_t(image[at + 2]) != p[0] || uint8_t(image[at + 3]) != p[3];
                // The highest bit is the leftmost pixel, and a set bit means transparent, so it
                // must be set exactly where alpha is 0.
                const bool masked = uint8_t(image[mask + x / 8]) & (0x80 >> (x % 8));
                differing += masked != (p[3] == 0);
            }
        }
        EXPECT_EQ(differing, 0);
    }
    // Fixes the order of the entries as well as the set of sizes.
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

} // namespace
