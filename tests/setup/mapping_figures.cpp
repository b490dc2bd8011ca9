// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of reading a large gamecontrollerdb.txt: files of many lines (distinct pads of this
// platform, the connected pad's line last) are generated, and the wall time of
// LoadControllerMappingsFile is measured with one virtual pad attached, as the controller
// detection calls it on the interface thread. Each run also checks that the pad's line was
// taken.
// Usage: setup_mapping_figures [lines ...]   (default: 8000 32000 64000 1600000)
// Every size after the first meets the mappings the ones before it added, as repeated
// detections of one run of the setup do; give one size per run for figures of a fresh start.
#include "setup/gamepad_mapping.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Line(const std::string &guid, const std::string &name) {
    return guid + "," + name +
           ",a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,leftshoulder:b4,"
           "leftx:a0,lefty:a1,rightshoulder:b5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:" +
           SDL_GetPlatform() + ",\n";
}

} // namespace

int main(int argc, char **argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {8000, 32000, 64000, 1600000};
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 6;
    desc.nbuttons = 13;
    desc.nhats = 1;
    desc.name = "Figures pad";
    const int pad = SDL_JoystickAttachVirtualEx(&desc);
    char pad_guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(pad), pad_guid, sizeof pad_guid);
    // Lines of the database carry no checksum of the pad's name.
    std::memcpy(pad_guid + 4, "0000", 4);
    const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                             "/qv-mapping-figures-" + std::to_string(getpid()) + ".txt";
    setenv("SDL_GAMECONTROLLERCONFIG_FILE", path.c_str(), 1);
    for (const long lines : sizes) {
        FILE *file = fopen(path.c_str(), "wb");
        for (long i = 0; i + 1 < lines; ++i) {
            char guid[33];
            // Bus 0x0003 (USB), vendor and product from the line's number, version 0x0110.
            snprintf(guid, sizeof guid, "03000000%04lx0000%04lx000010010000", (i >> 16) & 0xffff,
                     i & 0xffff);
            fputs(Line(guid, "Pad " + std::to_string(i)).c_str(), file);
        }
        fputs(Line(pad_guid, "Figures pad").c_str(), file);
        const long bytes = ftell(file);
        fclose(file);
        const auto start = std::chrono::steady_clock::now();
        LoadControllerMappingsFile();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printf("%8ld lines, %7.1f MB: %8.3f s, the pad's line %s\n", lines, bytes / 1e6, seconds,
               SDL_IsGameController(pad) ? "taken" : "MISSING");
        fflush(stdout);
    }
    remove(path.c_str());
    SDL_Quit();
    return 0;
}
