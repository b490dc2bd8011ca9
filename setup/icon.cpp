#include "setup/icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Color {
    float r, g, b;
};

Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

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

// The colour of the picture at one sample point; alpha 0 outside the tile.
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

uint32_t ToByte(float value) {
    return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::array<uint32_t, SETUP_ICON_W * SETUP_ICON_H> DrawIcon() {
    std::array<uint32_t, SETUP_ICON_W * SETUP_ICON_H> pixels{};
    constexpr int samples = 4; // per axis, for smooth edges
    for (int py = 0; py < SETUP_ICON_H; ++py) {
        for (int px = 0; px < SETUP_ICON_W; ++px) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            int covered = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    Color c;
                    if (Sample(px + (sx + 0.5f) / samples, py + (sy + 0.5f) / samples, &c)) {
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
            const float alpha = static_cast<float>(covered) / (samples * samples);
            pixels[static_cast<size_t>(py) * SETUP_ICON_W + px] =
                ToByte(r / covered) << 24 | ToByte(g / covered) << 16 | ToByte(b / covered) << 8 |
                ToByte(alpha);
        }
    }
    return pixels;
}

} // namespace

const uint32_t *SetupIconPixels() {
    static const std::array<uint32_t, SETUP_ICON_W *SETUP_ICON_H> pixels = DrawIcon();
    return pixels.data();
}
