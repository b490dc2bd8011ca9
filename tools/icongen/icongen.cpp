// SPDX-License-Identifier: GPL-2.0-or-later
// qv-icongen: draws the setup's icon (a quill forming the tail of a "Q" on a rounded blue tile)
// once, as a 256 x 256 master picture, and writes every form of it that is built or installed:
// - setup_icon_pixels.cpp: the 128 x 128 window icon as the array behind SetupIconPixels();
// - quillaven-setup-<size>.png for the hicolor theme sizes 16, 32, 48, 64, 128 and 256, and for
//   the .ico's other sizes 20, 24 and 40 (not installed; they show what the .ico holds);
// - quillaven-setup.ico with the sizes Explorer asks for at 100 to 200 % scale: 16, 20, 24, 32,
//   40, 48 and 64 (uncompressed) and 256 (PNG).
// Every smaller size is the master averaged over each target pixel's area, so all of them show
// the same pixels. Runs at build time on the build machine; never linked into the program.
//
// Usage: qv-icongen --out-dir DIR

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kMasterSize = 256;
constexpr int kWindowIconSize = 128;
constexpr int kPngSizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
constexpr int kIcoSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// One picture of straight (not premultiplied) 8-bit RGBA pixels, rows top to bottom.
struct Image {
    int size = 0;
    std::vector<uint8_t> rgba;
};

struct Color {
    float r, g, b;
};

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The drawing is laid out on a 128-unit square.

// Inside the rounded square tile that carries the picture.
bool InTile(float x, float y) {
    constexpr float lo = 6.0f, hi = 122.0f, radius = 22.0f;
    float dx = std::max({lo + radius - x, 0.0f, x - (hi - radius)});
    float dy = std::max({lo + radius - y, 0.0f, y - (hi - radius)});
    return x >= lo && x <= hi && y >= lo && y <= hi && dx * dx + dy * dy <= radius * radius;
}

// Position along the quill (0 at the top of the feather, 1 at the nib) and the signed distance
// across it.
void QuillCoordinates(float x, float y, float *along, float *across) {
    constexpr float ax = 64.0f, ay = 60.0f, bx = 118.0f, by = 118.0f;
    const float dx = bx - ax, dy = by - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    *along = ((x - ax) * dx + (y - ay) * dy) / (length * length);
    *across = ((x - ax) * -dy + (y - ay) * dx) / length;
}

// Half the width of the feather's vane at `along`; wider on the upper side than the lower.
float VaneHalfWidth(float along, float across) {
    constexpr float vane_end = 0.74f;
    if (along < 0.0f || along > vane_end) {
        return -1.0f;
    }
    float swell = std::sin(3.14159265f * std::pow(along / vane_end, 0.7f));
    return (across < 0.0f ? 14.0f : 9.0f) * swell;
}

// The colour of the picture at one sample point; false outside the tile.
bool Sample(float x, float y, Color *out) {
    if (!InTile(x, y)) {
        return false;
    }
    const Color tile_top = {0.10f, 0.17f, 0.72f};
    const Color tile_bottom = {0.03f, 0.06f, 0.40f};
    Color color = Mix(tile_top, tile_bottom, (y - 6.0f) / 116.0f);

    // A lighter rim inside the tile's edge.
    if (!InTile(x - 3.0f, y) || !InTile(x + 3.0f, y) || !InTile(x, y - 3.0f) ||
        !InTile(x, y + 3.0f)) {
        color = {0.33f, 0.33f, 1.0f};
    }

    // The ring of the "Q".
    const float rx = x - 58.0f, ry = y - 56.0f;
    const float radius = std::sqrt(rx * rx + ry * ry);
    if (radius >= 26.0f && radius <= 39.0f) {
        color = Mix({1.0f, 0.87f, 0.36f}, {0.93f, 0.62f, 0.12f}, (y - 17.0f) / 78.0f);
    }

    // The quill that forms the tail of the "Q": a dark outline, the vane, the shaft, the nib.
    float along = 0.0f, across = 0.0f;
    QuillCoordinates(x, y, &along, &across);
    const float vane = VaneHalfWidth(along, across);
    const float distance = std::fabs(across);
    const bool on_shaft = along >= -0.04f && along <= 0.9f && distance <= 1.4f;
    const float nib = along > 0.86f && along <= 1.0f ? 3.2f * (1.0f - along) / 0.14f : -1.0f;
    if ((vane >= 0.0f && distance <= vane + 2.0f) ||
        (along >= -0.06f && along <= 1.02f && distance <= std::max(nib, 1.4f) + 2.0f)) {
        color = {0.02f, 0.03f, 0.18f};
    }
    if (vane >= 0.0f && distance <= vane) {
        // Faint barbs across the vane.
        const bool barb = std::fmod(along * 60.0f + distance * 0.35f, 2.0f) < 0.35f;
        color = barb ? Color{0.78f, 0.80f, 0.86f} : Color{0.97f, 0.97f, 0.99f};
    }
    if (on_shaft) {
        color = {0.66f, 0.62f, 0.55f};
    }
    if (nib >= 0.0f && distance <= nib) {
        color = {0.20f, 0.20f, 0.24f};
    }
    *out = color;
    return true;
}

uint8_t ToByte(double value) {
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// The master: each pixel the average of 4 x 4 samples, so edges are smooth.
Image DrawMaster() {
    constexpr int samples = 4;
    constexpr float unit = 128.0f / kMasterSize;
    Image image{kMasterSize, std::vector<uint8_t>(size_t{kMasterSize} * kMasterSize * 4)};
    for (int py = 0; py < kMasterSize; ++py) {
        for (int px = 0; px < kMasterSize; ++px) {
            double r = 0.0, g = 0.0, b = 0.0;
            int covered = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    Color c;
                    if (Sample((px + (sx + 0.5f) / samples) * unit,
                               (py + (sy + 0.5f) / samples) * unit, &c)) {
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        ++covered;
                    }
                }
            }
            if (covered == 0) {
                continue;
            }
            uint8_t *pixel = &image.rgba[(static_cast<size_t>(py) * kMasterSize + px) * 4];
            pixel[0] = ToByte(r / covered);
            pixel[1] = ToByte(g / covered);
            pixel[2] = ToByte(b / covered);
            pixel[3] = ToByte(static_cast<double>(covered) / (samples * samples));
        }
    }
    return image;
}

// The master averaged over the area each target pixel covers, weighting colour by alpha so that
// transparent pixels lend no colour to the edge.
Image Downscale(const Image &master, int size) {
    if (size == master.size) {
        return master;
    }
    const double scale = static_cast<double>(master.size) / size;
    Image image{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
    // How much of master row or column i lies inside [lo, hi).
    const auto overlap = [](int i, double lo, double hi) {
        return std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)));
    };
    for (int ty = 0; ty < size; ++ty) {
        const double y0 = ty * scale, y1 = (ty + 1) * scale;
        for (int tx = 0; tx < size; ++tx) {
            const double x0 = tx * scale, x1 = (tx + 1) * scale;
            double sum[4] = {0, 0, 0, 0};
            for (int y = static_cast<int>(y0); y < std::ceil(y1) && y < master.size; ++y) {
                const double wy = overlap(y, y0, y1);
                for (int x = static_cast<int>(x0); x < std::ceil(x1) && x < master.size; ++x) {
                    const double w = wy * overlap(x, x0, x1);
                    const uint8_t *p = &master.rgba[(static_cast<size_t>(y) * master.size + x) * 4];
                    const double alpha = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += w * alpha * p[c] / 255.0;
                    }
                    sum[3] += w * alpha;
                }
            }
            uint8_t *out = &image.rgba[(static_cast<size_t>(ty) * size + tx) * 4];
            const double area = scale * scale;
            if (sum[3] > 0.0) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = ToByte(sum[c] / sum[3]);
                }
            }
            out[3] = ToByte(sum[3] / area);
            if (out[3] == 0) {
                out[0] = out[1] = out[2] = 0;
            }
        }
    }
    return image;
}

void PutBig32(std::string &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift & 0xff));
    }
}

void PutLittle(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
    }
}

void PutPngChunk(std::string &out, const char *type, const std::string &data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBig32(out, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size())));
}

// An 8-bit RGBA PNG; every row unfiltered, compressed as one zlib stream.
std::string EncodePng(const Image &image) {
    std::string raw;
    const size_t row = static_cast<size_t>(image.size) * 4;
    for (int y = 0; y < image.size; ++y) {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char *>(&image.rgba[y * row]), row);
    }
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef *>(raw.data()), raw.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    packed.resize(packed_size);

    std::string header;
    PutBig32(header, static_cast<uint32_t>(image.size));
    PutBig32(header, static_cast<uint32_t>(image.size));
    header += std::string{8, 6, 0, 0, 0}; // 8 bits, RGBA, deflate, filter method 0, not interlaced
    std::string png = "\x89PNG\r\n\x1a\n";
    PutPngChunk(png, "IHDR", header);
    PutPngChunk(png, "IDAT", packed);
    PutPngChunk(png, "IEND", "");
    return png;
}

// A 32-bit device-independent bitmap as an icon image holds it: the header gives twice the
// height (colour rows, then the transparency mask), rows bottom to top in BGRA order, then a
// 1-bit mask that is ignored where alpha is present but must be there.
std::string EncodeIconBitmap(const Image &image) {
    const int size = image.size;
    const int mask_row = (size + 31) / 32 * 4;
    std::string out;
    PutLittle(out, 40, 4); // BITMAPINFOHEADER
    PutLittle(out, static_cast<uint32_t>(size), 4);
    PutLittle(out, static_cast<uint32_t>(size * 2), 4);
    PutLittle(out, 1, 2);  // planes
    PutLittle(out, 32, 2); // bits per pixel
    PutLittle(out, 0, 4);  // uncompressed
    PutLittle(out, static_cast<uint32_t>(size * size * 4 + mask_row * size), 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t *p = &image.rgba[(static_cast<size_t>(y) * size + x) * 4];
            out.push_back(static_cast<char>(p[2]));
            out.push_back(static_cast<char>(p[1]));
            out.push_back(static_cast<char>(p[0]));
            out.push_back(static_cast<char>(p[3]));
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::string bits(static_cast<size_t>(mask_row), '\0');
        for (int x = 0; x < size; ++x) {
            if (image.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] == 0) {
                bits[x / 8] = static_cast<char>(bits[x / 8] | 0x80 >> (x % 8));
            }
        }
        out += bits;
    }
    return out;
}

// An icon file: the directory, then each image; the 256-pixel one as PNG, as Windows expects.
std::string EncodeIco(const std::vector<Image> &images) {
    std::vector<std::string> data;
    for (const Image &image : images) {
        data.push_back(image.size >= 256 ? EncodePng(image) : EncodeIconBitmap(image));
    }
    std::string out;
    PutLittle(out, 0, 2);
    PutLittle(out, 1, 2); // icon
    PutLittle(out, static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].size;
        out.push_back(static_cast<char>(size >= 256 ? 0 : size)); // 0 stands for 256
        out.push_back(static_cast<char>(size >= 256 ? 0 : size));
        out.push_back(0); // no palette
        out.push_back(0);
        PutLittle(out, 1, 2);  // planes
        PutLittle(out, 32, 2); // bits per pixel
        PutLittle(out, static_cast<uint32_t>(data[i].size()), 4);
        PutLittle(out, offset, 4);
        offset += static_cast<uint32_t>(data[i].size());
    }
    for (const std::string &d : data) {
        out += d;
    }
    return out;
}

// The window icon as C++: one 32-bit value per pixel, red in the most significant byte, then
// green, blue and alpha, the layout setup/icon.h describes.
std::string EncodeSource(const Image &image) {
    std::string out = "// SPDX-License-Identifier: GPL-2.0-or-later\n"
                      "// generated by qv-icongen; do not edit\n"
                      "#include \"setup/icon.h\"\n\n"
                      "namespace {\n\n"
                      "const uint32_t pixels[SETUP_ICON_W * SETUP_ICON_H] = {\n";
    char word[16];
    const size_t count = static_cast<size_t>(image.size) * image.size;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = &image.rgba[i * 4];
        const uint32_t value =
            uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        snprintf(word, sizeof word, "0x%08x,", value);
        out += i % 8 == 0 ? "    " : " ";
        out += word;
        if (i % 8 == 7) {
            out += '\n';
        }
    }
    out += "};\n\n} // namespace\n\n"
           "const uint32_t *SetupIconPixels() {\n"
           "    return pixels;\n"
           "}\n";
    return out;
}

bool WriteFile(const std::string &path, const std::string &data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    file.close();
    if (!file) {
        fprintf(stderr, "qv-icongen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || std::string(argv[1]) != "--out-dir") {
        fprintf(stderr, "usage: qv-icongen --out-dir DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    const Image master = DrawMaster();

    bool ok =
        WriteFile(dir + "/setup_icon_pixels.cpp", EncodeSource(Downscale(master, kWindowIconSize)));
    for (int size : kPngSizes) {
        const std::string png = EncodePng(Downscale(master, size));
        ok = !png.empty() && ok;
        ok = WriteFile(dir + "/quillaven-setup-" + std::to_string(size) + ".png", png) && ok;
    }
    std::vector<Image> ico_images;
    for (int size : kIcoSizes) {
        ico_images.push_back(Downscale(master, size));
    }
    ok = WriteFile(dir + "/quillaven-setup.ico", EncodeIco(ico_images)) && ok;
    return ok ? 0 : 1;
}
