// SPDX-License-Identifier: GPL-2.0-or-later
// qv-fontgen: builds the three code page 437 cell fonts of the text screen (4 x 8, 8 x 16 and
// 16 x 32 pixels) from packaged PCF bitmap fonts and writes them as C++ arrays in the glyph
// format of textscreen/fonts.h.
//
// Sources and rules:
// - "normal" and "large" take every glyph from the Unicode-indexed ter-u16n_unicode.pcf.gz and
//   ter-u32n_unicode.pcf.gz, looked up through the code page table below.
// - "small" takes its glyphs from 4x6.pcf.gz, set in the middle six rows of the eight-row cell.
//   Box drawing characters have their edge rows copied outwards so that vertical strokes reach
//   rows 0 and 7 (the integral halves U+2320 and U+2321 downwards and upwards only); block elements
//   are stretched to the full cell height; shades are tiled over the whole cell. A character 4x6
//   lacks is taken from 5x8.pcf.gz and narrowed to four columns: when column 0 is blank and column
//   4 is not, column 0 is dropped, otherwise column 4 is OR-merged into column 3.
// - A character found in none of a font's sources becomes a hollow box (the outline of columns
//   0 to width-2 and rows 1 to height-2). Code 0 is always blank.
// Every substitution and fallback is reported on standard error.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Unicode code point shown by each cell character: code page 437 with the graphic forms of the
// control positions.
constexpr char32_t kCodePage437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, //
};

// ---- PCF reading ----

constexpr uint32_t PCF_PROPERTIES = 1u << 0;
constexpr uint32_t PCF_ACCELERATORS = 1u << 1;
constexpr uint32_t PCF_METRICS = 1u << 2;
constexpr uint32_t PCF_BITMAPS = 1u << 3;
constexpr uint32_t PCF_BDF_ENCODINGS = 1u << 5;
constexpr uint32_t PCF_BDF_ACCELERATORS = 1u << 8;

constexpr uint32_t PCF_FORMAT_MASK = 0xFFFFFF00u;
constexpr uint32_t PCF_DEFAULT_FORMAT = 0x000;
constexpr uint32_t PCF_INKBOUNDS = 0x200;
constexpr uint32_t PCF_ACCEL_W_INKBOUNDS = 0x100;
constexpr uint32_t PCF_COMPRESSED_METRICS = 0x100;

constexpr uint32_t PCF_GLYPH_PAD_MASK = 3u;
constexpr uint32_t PCF_BYTE_MASK = 1u << 2; // set: most significant byte first
constexpr uint32_t PCF_BIT_MASK = 1u << 3;  // set: most significant bit is the leftmost pixel
constexpr uint32_t PCF_SCAN_UNIT_SHIFT = 4;

constexpr uint16_t kNoGlyph = 0xFFFF;

[[noreturn]] void Fail(const std::string &message) {
    throw std::runtime_error(message);
}

std::vector<uint8_t> ReadGzipFile(const std::string &path) {
    // gzread passes files that are not compressed through unchanged.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        Fail("cannot open " + path);
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (;;) {
        int n = gzread(file, buffer, sizeof buffer);
        if (n < 0) {
            int code = 0;
            std::string message = gzerror(file, &code);
            gzclose(file);
            Fail("cannot read " + path + ": " + message);
        }
        if (n == 0) {
            break;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    gzclose(file);
    return data;
}

// Reads one table of the file; every read is checked against the table's end.
class TableReader {
  public:
    TableReader(const std::vector<uint8_t> &data, uint32_t offset, uint32_t size, std::string what)
        : data_(data), pos_(offset), what_(std::move(what)) {
        // Font compilers round table sizes up, so the last table may claim bytes past the end of
        // the file; the reads below are what must stay inside it.
        if (offset > data_.size()) {
            Fail(what_ + " table starts past the end of the file");
        }
        end_ = std::min(static_cast<size_t>(offset) + size, data_.size());
        // The format word itself is always least significant byte first.
        format_ = U32();
        msb_first_ = (format_ & PCF_BYTE_MASK) != 0;
    }

    uint32_t format() const { return format_; }
    size_t pos() const { return pos_; }
    void Seek(size_t pos) {
        if (pos > end_) {
            Fail(what_ + " table is truncated");
        }
        pos_ = pos;
    }
    void Skip(size_t n) { Seek(pos_ + n); }

    uint8_t U8() {
        Need(1);
        return data_[pos_++];
    }
    int16_t I16() {
        Need(2);
        uint16_t a = data_[pos_], b = data_[pos_ + 1];
        pos_ += 2;
        return static_cast<int16_t>(msb_first_ ? (a << 8 | b) : (b << 8 | a));
    }
    uint32_t U32() {
        Need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t byte = data_[pos_ + i];
            v |= msb_first_ ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        pos_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    const uint8_t *Bytes(size_t n) {
        Need(n);
        const uint8_t *p = data_.data() + pos_;
        pos_ += n;
        return p;
    }

  private:
    void Need(size_t n) const {
        if (n > end_ - pos_) {
            Fail(what_ + " table is truncated");
        }
    }

    const std::vector<uint8_t> &data_;
    size_t pos_;
    size_t end_;
    std::string what_;
    uint32_t format_ = 0;
    bool msb_first_ = false;
};

struct Metrics {
    int left_bearing = 0;
    int right_bearing = 0;
    int width = 0; // advance
    int ascent = 0;
    int descent = 0;
};

struct PcfGlyph {
    Metrics metrics;
    int bitmap_w = 0;            // right bearing - left bearing
    int bitmap_h = 0;            // ascent + descent
    std::vector<uint8_t> pixels; // bitmap_w * bitmap_h, row by row, 1 = ink

    bool Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * bitmap_w + x] != 0; }
};

class PcfFont {
  public:
    explicit PcfFont(const std::string &path) : file_name_(BaseName(path)) {
        Parse(ReadGzipFile(path));
    }

    const std::string &file_name() const { return file_name_; }
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    std::string Property(const std::string &name) const {
        auto it = properties_.find(name);
        return it == properties_.end() ? std::string() : it->second;
    }
    const PcfGlyph *Find(char32_t code_point) const {
        auto it = index_of_.find(code_point);
        return it == index_of_.end() ? nullptr : &glyphs_[it->second];
    }

  private:
    struct TocEntry {
        uint32_t type, format, size, offset;
    };

    static std::string BaseName(const std::string &path) {
        size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    void Parse(const std::vector<uint8_t> &data) {
        if (data.size() < 8 || data[0] != 1 || data[1] != 'f' || data[2] != 'c' || data[3] != 'p') {
            Fail(file_name_ + " is not a PCF font");
        }
        auto le32 = [&](size_t at) {
            return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                   static_cast<uint32_t>(data[at + 2]) << 16 |
                   static_cast<uint32_t>(data[at + 3]) << 24;
        };
        uint32_t count = le32(4);
        if (count > 64 || 8 + static_cast<size_t>(count) * 16 > data.size()) {
            Fail(file_name_ + ": bad table of contents");
        }
        for (uint32_t i = 0; i < count; ++i) {
            size_t at = 8 + static_cast<size_t>(i) * 16;
            toc_.push_back({le32(at), le32(at + 4), le32(at + 8), le32(at + 12)});
        }

        if (const TocEntry *e = Table(PCF_PROPERTIES)) {
            ReadProperties(data, *e);
        }
        const TocEntry *metrics = Table(PCF_METRICS);
        const TocEntry *bitmaps = Table(PCF_BITMAPS);
        const TocEntry *encodings = Table(PCF_BDF_ENCODINGS);
        if (metrics == nullptr || bitmaps == nullptr || encodings == nullptr) {
            Fail(file_name_ + ": metrics, bitmaps or encodings table missing");
        }
        std::vector<Metrics> all_metrics = ReadMetrics(data, *metrics);
        ReadBitmaps(data, *bitmaps, all_metrics);
        ReadEncodings(data, *encodings);
        ReadAscent(data);
    }

    const TocEntry *Table(uint32_t type) const {
        for (const TocEntry &e : toc_) {
            if (e.type == type) {
                return &e;
            }
        }
        return nullptr;
    }

    TableReader Open(const std::vector<uint8_t> &data, const TocEntry &e, const char *what) {
        TableReader r(data, e.offset, e.size, file_name_ + ": " + what);
        if (r.format() != e.format) {
            Fail(file_name_ + ": " + what + " table format differs from its table of contents");
        }
        return r;
    }

    void ReadProperties(const std::vector<uint8_t> &data, const TocEntry &e) {
        TableReader r = Open(data, e, "properties");
        if ((r.format() & PCF_FORMAT_MASK) != PCF_DEFAULT_FORMAT) {
            Fail(file_name_ + ": unknown properties format");
        }
        int32_t n = r.I32();
        if (n < 0 || n > 4096) {
            Fail(file_name_ + ": bad property count");
        }
        struct Raw {
            uint32_t name;
            bool is_string;
            int32_t value;
        };
        std::vector<Raw> raw;
        for (int32_t i = 0; i < n; ++i) {
            Raw p;
            p.name = r.U32();
            p.is_string = r.U8() != 0;
            p.value = r.I32();
            raw.push_back(p);
        }
        if ((n & 3) != 0) {
            r.Skip(4 - (n & 3));
        }
        uint32_t strings_size = r.U32();
        const uint8_t *strings = r.Bytes(strings_size);
        auto text_at = [&](uint32_t offset) {
            if (offset >= strings_size) {
                Fail(file_name_ + ": property text out of range");
            }
            const char *s = reinterpret_cast<const char *>(strings + offset);
            size_t len = 0;
            while (offset + len < strings_size && s[len] != '\0') {
                ++len;
            }
            return std::string(s, len);
        };
        for (const Raw &p : raw) {
            properties_[text_at(p.name)] =
                p.is_string ? text_at(static_cast<uint32_t>(p.value)) : std::to_string(p.value);
        }
    }

    static Metrics ReadUncompressedMetrics(TableReader &r) {
        Metrics m;
        m.left_bearing = r.I16();
        m.right_bearing = r.I16();
        m.width = r.I16();
        m.ascent = r.I16();
        m.descent = r.I16();
        r.I16(); // attributes
        return m;
    }

    std::vector<Metrics> ReadMetrics(const std::vector<uint8_t> &data, const TocEntry &e) {
        TableReader r = Open(data, e, "metrics");
        std::vector<Metrics> out;
        uint32_t kind = r.format() & PCF_FORMAT_MASK;
        if (kind == PCF_COMPRESSED_METRICS) {
            int count = static_cast<uint16_t>(r.I16());
            for (int i = 0; i < count; ++i) {
                Metrics m;
                m.left_bearing = r.U8() - 0x80;
                m.right_bearing = r.U8() - 0x80;
                m.width = r.U8() - 0x80;
                m.ascent = r.U8() - 0x80;
                m.descent = r.U8() - 0x80;
                out.push_back(m);
            }
        } else if (kind == PCF_DEFAULT_FORMAT || kind == PCF_INKBOUNDS) {
            int32_t count = r.I32();
            if (count < 0 || count > 0x10000) {
                Fail(file_name_ + ": bad metrics count");
            }
            for (int32_t i = 0; i < count; ++i) {
                out.push_back(ReadUncompressedMetrics(r));
            }
        } else {
            Fail(file_name_ + ": unknown metrics format");
        }
        return out;
    }

    void ReadBitmaps(const std::vector<uint8_t> &data, const TocEntry &e,
                     const std::vector<Metrics> &metrics) {
        TableReader r = Open(data, e, "bitmaps");
        uint32_t format = r.format();
        if ((format & PCF_FORMAT_MASK) != PCF_DEFAULT_FORMAT) {
            Fail(file_name_ + ": unknown bitmaps format");
        }
        int32_t count = r.I32();
        if (count < 0 || static_cast<size_t>(count) != metrics.size()) {
            Fail(file_name_ + ": bitmap count differs from metrics count");
        }
        std::vector<uint32_t> offsets;
        for (int32_t i = 0; i < count; ++i) {
            offsets.push_back(r.U32());
        }
        uint32_t sizes[4];
        for (uint32_t &s : sizes) {
            s = r.U32();
        }
        const uint32_t pad_index = format & PCF_GLYPH_PAD_MASK;
        const uint32_t data_size = sizes[pad_index];
        const uint8_t *bits = r.Bytes(data_size);

        const int pad = 1 << pad_index;                              // bytes per row unit
        const int unit = 1 << ((format >> PCF_SCAN_UNIT_SHIFT) & 3); // bytes per scan unit
        const bool msb_byte = (format & PCF_BYTE_MASK) != 0;
        const bool msb_bit = (format & PCF_BIT_MASK) != 0;
        if (unit > pad) {
            Fail(file_name_ + ": scan unit larger than the glyph padding");
        }

        for (int32_t i = 0; i < count; ++i) {
            PcfGlyph g;
            g.metrics = metrics[i];
            g.bitmap_w = std::max(0, g.metrics.right_bearing - g.metrics.left_bearing);
            g.bitmap_h = std::max(0, g.metrics.ascent + g.metrics.descent);
            g.pixels.assign(static_cast<size_t>(g.bitmap_w) * g.bitmap_h, 0);
            const size_t stride = (static_cast<size_t>(g.bitmap_w) + 8 * pad - 1) / (8 * pad) * pad;
            if (offsets[i] > data_size || stride * g.bitmap_h > data_size - offsets[i]) {
                Fail(file_name_ + ": glyph bitmap out of range");
            }
            for (int y = 0; y < g.bitmap_h; ++y) {
                const uint8_t *row = bits + offsets[i] + stride * y;
                for (int x = 0; x < g.bitmap_w; ++x) {
                    // A row is a sequence of scan units; within a unit the bit order picks the
                    // pixel's bit, and the byte order says where that bit's byte is stored.
                    const int unit_bits = 8 * unit;
                    const int in_unit = x % unit_bits;
                    const int bit = msb_bit ? unit_bits - 1 - in_unit : in_unit;
                    const int byte_in_unit = msb_byte ? unit - 1 - bit / 8 : bit / 8;
                    const size_t byte = static_cast<size_t>(x / unit_bits) * unit + byte_in_unit;
                    if ((row[byte] >> (bit % 8)) & 1) {
                        g.pixels[static_cast<size_t>(y) * g.bitmap_w + x] = 1;
                    }
                }
            }
            glyphs_.push_back(std::move(g));
        }
    }

    void ReadEncodings(const std::vector<uint8_t> &data, const TocEntry &e) {
        TableReader r = Open(data, e, "encodings");
        if ((r.format() & PCF_FORMAT_MASK) != PCF_DEFAULT_FORMAT) {
            Fail(file_name_ + ": unknown encodings format");
        }
        int min2 = r.I16(), max2 = r.I16(), min1 = r.I16(), max1 = r.I16();
        r.I16(); // default character
        if (min2 > max2 || min1 > max1 || min2 < 0 || max2 > 255 || min1 < 0 || max1 > 255) {
            Fail(file_name_ + ": bad encoding range");
        }
        for (int b1 = min1; b1 <= max1; ++b1) {
            for (int b2 = min2; b2 <= max2; ++b2) {
                uint16_t index = static_cast<uint16_t>(r.I16());
                if (index == kNoGlyph) {
                    continue;
                }
                if (index >= glyphs_.size()) {
                    Fail(file_name_ + ": encoding points past the last glyph");
                }
                index_of_[static_cast<char32_t>(b1 * 256 + b2)] = index;
            }
        }
    }

    void ReadAscent(const std::vector<uint8_t> &data) {
        // The BDF accelerators are the more exact ones where both exist.
        const TocEntry *e = Table(PCF_BDF_ACCELERATORS);
        if (e == nullptr) {
            e = Table(PCF_ACCELERATORS);
        }
        if (e != nullptr) {
            TableReader r = Open(data, *e, "accelerators");
            uint32_t kind = r.format() & PCF_FORMAT_MASK;
            if (kind != PCF_DEFAULT_FORMAT && kind != PCF_ACCEL_W_INKBOUNDS) {
                Fail(file_name_ + ": unknown accelerators format");
            }
            r.Skip(8); // no-overlap ... draw direction flags and padding
            ascent_ = r.I32();
            descent_ = r.I32();
            return;
        }
        std::string a = Property("FONT_ASCENT"), d = Property("FONT_DESCENT");
        if (a.empty() || d.empty()) {
            Fail(file_name_ + ": no font ascent");
        }
        ascent_ = std::atoi(a.c_str());
        descent_ = std::atoi(d.c_str());
    }

    std::string file_name_;
    std::vector<TocEntry> toc_;
    std::vector<PcfGlyph> glyphs_;
    std::map<char32_t, size_t> index_of_;
    std::map<std::string, std::string> properties_;
    int ascent_ = 0;
    int descent_ = 0;
};

// ---- Cells ----

struct Cell {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> px;

    Cell(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
    bool Get(int x, int y) const { return px[static_cast<size_t>(y) * w + x] != 0; }
    void Set(int x, int y, bool on = true) { px[static_cast<size_t>(y) * w + x] = on ? 1 : 0; }
    bool ColumnBlank(int x) const {
        for (int y = 0; y < h; ++y) {
            if (Get(x, y)) {
                return false;
            }
        }
        return true;
    }
};

// Draws a glyph by its metrics: the font's baseline lies `top` rows plus the font ascent below
// the top of the cell; whatever falls outside the cell is clipped.
Cell Place(const PcfFont &font, const PcfGlyph &g, int w, int h, int top) {
    Cell cell(w, h);
    const int baseline = top + font.ascent();
    for (int gy = 0; gy < g.bitmap_h; ++gy) {
        const int y = baseline - g.metrics.ascent + gy;
        for (int gx = 0; gx < g.bitmap_w; ++gx) {
            const int x = g.metrics.left_bearing + gx;
            if (x >= 0 && x < w && y >= 0 && y < h && g.Pixel(gx, gy)) {
                cell.Set(x, y);
            }
        }
    }
    return cell;
}

Cell HollowBox(int w, int h) {
    Cell cell(w, h);
    for (int x = 0; x <= w - 2; ++x) {
        cell.Set(x, 1);
        cell.Set(x, h - 2);
    }
    for (int y = 1; y <= h - 2; ++y) {
        cell.Set(0, y);
        cell.Set(w - 2, y);
    }
    return cell;
}

bool IsBoxDrawing(char32_t cp) {
    return cp >= 0x2500 && cp <= 0x257F;
}
bool IsShade(char32_t cp) {
    return cp >= 0x2591 && cp <= 0x2593;
}
bool IsBlock(char32_t cp) {
    return cp >= 0x2580 && cp <= 0x259F && !IsShade(cp);
}

// Fits a glyph of the six-row text font into the eight-row cell.
Cell SmallFromSixRows(const PcfFont &font, const PcfGlyph &g, char32_t cp) {
    const int text_h = font.ascent() + font.descent();
    const int top = (8 - text_h) / 2;
    if (IsBlock(cp) || IsShade(cp)) {
        Cell six = Place(font, g, 4, text_h, 0);
        Cell cell(4, 8);
        for (int y = 0; y < 8; ++y) {
            // Blocks: each cell row takes the source row under its centre, so halves stay
            // halves. Shades: the dither pattern repeats above and below the text rows, which
            // keeps its rhythm.
            const int src =
                IsShade(cp) ? ((y - top) % text_h + text_h) % text_h : (2 * y + 1) * text_h / 16;
            for (int x = 0; x < 4; ++x) {
                cell.Set(x, y, six.Get(x, src));
            }
        }
        return cell;
    }
    Cell cell = Place(font, g, 4, 8, top);
    // Strokes that touch the text area's edges continue to the cell's edges, so that frames
    // join across rows; the halves of the integral sign join in the middle.
    const bool up = IsBoxDrawing(cp) || cp == 0x2321;
    const bool down = IsBoxDrawing(cp) || cp == 0x2320;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; up && y < top; ++y) {
            cell.Set(x, y, cell.Get(x, top));
        }
        for (int y = top + text_h; down && y < 8; ++y) {
            cell.Set(x, y, cell.Get(x, top + text_h - 1));
        }
    }
    return cell;
}

// Narrows a five-column glyph to four columns; returns a note saying how.
Cell Narrow(const Cell &wide, std::string *how) {
    Cell cell(4, wide.h);
    const bool drop_first = wide.ColumnBlank(0) && !wide.ColumnBlank(4);
    for (int y = 0; y < wide.h; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool on =
                drop_first ? wide.Get(x + 1, y) : wide.Get(x, y) || (x == 3 && wide.Get(4, y));
            cell.Set(x, y, on);
        }
    }
    if (drop_first) {
        *how = "blank column 0 dropped";
    } else if (wide.ColumnBlank(4)) {
        *how = "blank column 4 dropped";
    } else {
        *how = "column 4 merged into column 3";
    }
    return cell;
}

std::string Hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

std::string Describe(int code, char32_t cp) {
    return "code " + std::to_string(code) + " (U+" + Hex(static_cast<unsigned>(cp), 4) + ")";
}

struct FontSpec {
    const char *name;      // as in the text screen's font table
    const char *our_name;  // the name of our derived font
    const char *array;     // array defined in the output file
    const char *size_name; // constant of fonts.h giving the array size
    const char *output;    // file written into the output directory
    int w, h;
};

constexpr FontSpec kSmall = {
    "small", "qv-cp437-4x8", "TS_FontSmallData", "TS_FONT_SMALL_BYTES", "font_small.cpp", 4, 8};
constexpr FontSpec kNormal = {
    "normal", "qv-cp437-8x16", "TS_FontNormalData", "TS_FONT_NORMAL_BYTES", "font_normal.cpp", 8,
    16};
constexpr FontSpec kLarge = {
    "large", "qv-cp437-16x32", "TS_FontLargeData", "TS_FONT_LARGE_BYTES", "font_large.cpp", 16, 32};

struct BuiltFont {
    const FontSpec *target;
    std::vector<std::string> sources;
    std::vector<std::string> notice; // comment lines on origin and licence
    std::vector<Cell> glyphs;        // 256, in code order
};

void Log(const FontSpec &target, const std::string &message) {
    std::fprintf(stderr, "qv-fontgen: %s: %s\n", target.name, message.c_str());
}

BuiltFont BuildSmall(const std::string &font_dir) {
    PcfFont text(font_dir + "/4x6.pcf.gz");
    PcfFont extra(font_dir + "/5x8.pcf.gz");
    if (text.ascent() + text.descent() > 8 || extra.ascent() + extra.descent() > 8) {
        Fail("4x6.pcf.gz or 5x8.pcf.gz is taller than eight rows");
    }
    BuiltFont out{&kSmall, {text.file_name(), extra.file_name()}, {}, {}};
    out.notice = {"Derived from the public domain fonts 4x6 and 5x8 (\"Public domain font.  "
                  "Share and enjoy.\")."};
    for (int code = 0; code < 256; ++code) {
        const char32_t cp = kCodePage437[code];
        if (code == 0) {
            out.glyphs.emplace_back(4, 8);
        } else if (const PcfGlyph *g = text.Find(cp)) {
            out.glyphs.push_back(SmallFromSixRows(text, *g, cp));
        } else if (const PcfGlyph *g = extra.Find(cp)) {
            std::string how;
            out.glyphs.push_back(
                Narrow(Place(extra, *g, 5, 8, (8 - extra.ascent() - extra.descent()) / 2), &how));
            Log(kSmall, Describe(code, cp) + " not in " + text.file_name() + ", taken from " +
                            extra.file_name() + " (" + how + ")");
        } else {
            out.glyphs.push_back(HollowBox(4, 8));
            Log(kSmall, Describe(code, cp) + " in neither " + text.file_name() + " nor " +
                            extra.file_name() + ", drawn as a hollow box");
        }
    }
    return out;
}

BuiltFont BuildFromUnicodeFont(const FontSpec &target, const std::string &path) {
    PcfFont font(path);
    const int text_h = font.ascent() + font.descent();
    if (text_h > target.h) {
        Fail(font.file_name() + " is taller than " + std::to_string(target.h) + " rows");
    }
    BuiltFont out{&target, {font.file_name()}, {}, {}};
    std::string copyright = font.Property("COPYRIGHT");
    if (copyright.empty()) {
        Fail(font.file_name() + " has no copyright notice");
    }
    out.notice = {"A Modified Version of a font under the SIL Open Font License 1.1",
                  "(textscreen/fonts/LICENSE-OFL.txt). " + copyright + "."};
    const int top = (target.h - text_h) / 2;
    for (int code = 0; code < 256; ++code) {
        const char32_t cp = kCodePage437[code];
        if (code == 0) {
            out.glyphs.emplace_back(target.w, target.h);
        } else if (const PcfGlyph *g = font.Find(cp)) {
            out.glyphs.push_back(Place(font, *g, target.w, target.h, top));
        } else {
            out.glyphs.push_back(HollowBox(target.w, target.h));
            Log(target,
                Describe(code, cp) + " not in " + font.file_name() + ", drawn as a hollow box");
        }
    }
    return out;
}

BuiltFont BuildFont(const std::string &name, const std::string &font_dir) {
    if (name == kSmall.name) {
        return BuildSmall(font_dir);
    }
    if (name == kNormal.name) {
        return BuildFromUnicodeFont(kNormal, font_dir + "/ter-u16n_unicode.pcf.gz");
    }
    if (name == kLarge.name) {
        return BuildFromUnicodeFont(kLarge, font_dir + "/ter-u32n_unicode.pcf.gz");
    }
    Fail("no font named \"" + name + "\"");
}

std::vector<uint8_t> Pack(const BuiltFont &font) {
    const int w = font.target->w, h = font.target->h;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 256 / 8);
    size_t bit = 0;
    for (const Cell &cell : font.glyphs) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x, ++bit) {
                if (cell.Get(x, y)) {
                    bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
                }
            }
        }
    }
    return bytes;
}

// Wraps comment text at word boundaries so that no line is longer than 100 columns.
void WriteComment(std::ostream &out, const std::string &text) {
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > 97) {
            out << "// " << line << "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        out << "// " << line << "\n";
    }
}

std::string Source(const BuiltFont &font) {
    const FontSpec &target = *font.target;
    std::ostringstream out;
    std::string from;
    for (size_t i = 0; i < font.sources.size(); ++i) {
        from += (i == 0 ? "" : " and ") + font.sources[i];
    }
    out << "// generated by qv-fontgen from " << from << "; do not edit\n";
    std::string notice;
    for (const std::string &line : font.notice) {
        notice += (notice.empty() ? "" : " ") + line;
    }
    WriteComment(out, std::string(target.our_name) + ": code page 437 in " +
                          std::to_string(target.w) + " x " + std::to_string(target.h) +
                          " pixel cells. " + notice);
    out << "#include \"textscreen/fonts.h\"\n\n";
    out << "// clang-format off\n";
    out << "const unsigned char " << target.array << "[" << target.size_name << "] = {\n";
    const std::vector<uint8_t> bytes = Pack(font);
    const size_t glyph_bytes = static_cast<size_t>(target.w) * target.h / 8;
    for (size_t line = 0; line < bytes.size(); line += 16) {
        // A comment names the characters that start on this line.
        std::string label;
        for (size_t at = line; at < line + 16; at += glyph_bytes) {
            if (at % glyph_bytes == 0) {
                const int code = static_cast<int>(at / glyph_bytes);
                label += (label.empty() ? "" : ", ") + std::to_string(code) + " U+" +
                         Hex(static_cast<unsigned>(kCodePage437[code]), 4);
            }
        }
        if (!label.empty()) {
            out << "    // " << label << "\n";
        }
        out << "   ";
        for (size_t i = line; i < line + 16; ++i) {
            out << " 0x" << Hex(bytes[i], 2) << ",";
        }
        out << "\n";
    }
    out << "};\n";
    out << "// clang-format on\n";
    return out.str();
}

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        Fail("cannot write " + path);
    }
}

// "65", "0x41", "176-178" or "0xB0-0xB2", separated by commas.
std::vector<int> ParseCodes(const std::string &list) {
    std::vector<int> codes;
    std::istringstream in(list);
    std::string item;
    auto number = [&](const std::string &s) {
        char *end = nullptr;
        long v = std::strtol(s.c_str(), &end, 0);
        if (s.empty() || *end != '\0' || v < 0 || v > 255) {
            Fail("bad character code \"" + s + "\"");
        }
        return static_cast<int>(v);
    };
    while (std::getline(in, item, ',')) {
        size_t dash = item.find('-');
        int first = number(item.substr(0, dash));
        int last = dash == std::string::npos ? first : number(item.substr(dash + 1));
        for (int c = first; c <= last; ++c) {
            codes.push_back(c);
        }
    }
    return codes;
}

void Preview(const BuiltFont &font, const std::vector<int> &codes) {
    const int w = font.target->w, h = font.target->h;
    const int per_row = std::max(1, std::min(16, 132 / (w + 2)));
    for (size_t first = 0; first < codes.size(); first += per_row) {
        const size_t last = std::min(codes.size(), first + per_row);
        std::string head;
        for (size_t i = first; i < last; ++i) {
            std::string label = std::to_string(codes[i]);
            label.resize(static_cast<size_t>(w) + 2, ' ');
            head += label;
        }
        std::printf("%s\n", head.c_str());
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (size_t i = first; i < last; ++i) {
                const Cell &cell = font.glyphs[codes[i]];
                for (int x = 0; x < w; ++x) {
                    row += cell.Get(x, y) ? '#' : '.';
                }
                row += "  ";
            }
            std::printf("%s\n", row.c_str());
        }
        std::printf("\n");
    }
}

void Usage(FILE *to) {
    std::fprintf(to, "usage: qv-fontgen [--font-dir DIR] --out-dir DIR\n"
                     "       qv-fontgen [--font-dir DIR] --preview small|normal|large "
                     "[--codes LIST]\n"
                     "Builds the text screen's code page 437 fonts from PCF fonts in DIR\n"
                     "(default /usr/share/fonts/X11/misc): 4x6.pcf.gz and 5x8.pcf.gz,\n"
                     "ter-u16n_unicode.pcf.gz and ter-u32n_unicode.pcf.gz.\n"
                     "--out-dir writes font_small.cpp, font_normal.cpp and font_large.cpp;\n"
                     "--preview prints glyphs as text (LIST e.g. 1-31,127,0xB0-0xDF).\n");
}

int Run(int argc, char **argv) {
    std::string font_dir = "/usr/share/fonts/X11/misc";
    std::optional<std::string> out_dir, preview, codes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Fail(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--font-dir") {
            font_dir = value();
        } else if (arg == "--out-dir") {
            out_dir = value();
        } else if (arg == "--preview") {
            preview = value();
        } else if (arg == "--codes") {
            codes = value();
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            Usage(stderr);
            return 2;
        }
    }
    if (out_dir.has_value() == preview.has_value()) {
        Usage(stderr);
        return 2;
    }

    if (preview) {
        BuiltFont font = BuildFont(*preview, font_dir);
        std::vector<int> list;
        if (codes) {
            list = ParseCodes(*codes);
        } else {
            for (int c = 0; c < 256; ++c) {
                list.push_back(c);
            }
        }
        Preview(font, list);
        return 0;
    }

    // Build all three before writing any, so that a missing source leaves the old files alone.
    std::vector<BuiltFont> fonts;
    for (const FontSpec *target : {&kSmall, &kNormal, &kLarge}) {
        fonts.push_back(BuildFont(target->name, font_dir));
    }
    for (const BuiltFont &font : fonts) {
        WriteFile(*out_dir + "/" + font.target->output, Source(font));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qv-fontgen: %s\n", e.what());
        return 1;
    }
}
