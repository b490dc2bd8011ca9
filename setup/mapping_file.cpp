// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a gamecontrollerdb.txt: every line is looked at once, and only the lines of the pads
// that are connected reach SDL, which looks through all its mappings for each one it is given.
#include "setup/gamepad_mapping.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <vector>

#include "foundation/message.h"
#include "platform/platform.h"
#include "setup/launcher.h"

namespace {

// Longer lines are no mapping SDL writes; they are skipped whole.
constexpr size_t kLongestLine = 64 * 1024;

// The 16 bytes of a GUID in SDL's 32-digit text form; none for any other text.
std::optional<SDL_JoystickGUID> ReadGuid(std::string_view text) {
    if (text.size() != 32) {
        return std::nullopt;
    }
    SDL_JoystickGUID guid;
    for (size_t i = 0; i < 16; ++i) {
        int byte = 0;
        for (const char c : text.substr(2 * i, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            byte = byte * 16 + digit;
        }
        guid.data[i] = static_cast<Uint8>(byte);
    }
    return guid;
}

} // namespace

SDL_JoystickGUID MappingKey(SDL_JoystickGUID guid) {
    // SDL matches a pad's mapping without the checksum of its name (bytes 2 and 3) and, failing
    // an exact match, without its version (bytes 12 and 13): a line that differs only there may
    // be the pad's.
    guid.data[2] = guid.data[3] = 0;
    guid.data[12] = guid.data[13] = 0;
    return guid;
}

bool MappingLineFor(std::string_view line, const std::vector<SDL_JoystickGUID> &keys,
                    std::string_view platform) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        return false;
    }
    // As SDL's own reader of these files: only the lines of this platform.
    const size_t field = line.find("platform:");
    if (field == std::string_view::npos) {
        return false;
    }
    std::string_view named = line.substr(field + 9);
    named = named.substr(0, named.find(','));
    if (named.size() != platform.size() ||
        !std::equal(named.begin(), named.end(), platform.begin(), [](char a, char b) {
            return SDL_tolower(static_cast<unsigned char>(a)) ==
                   SDL_tolower(static_cast<unsigned char>(b));
        })) {
        return false;
    }
    const std::optional<SDL_JoystickGUID> guid = ReadGuid(line.substr(0, comma));
    if (!guid) {
        // Not a GUID of a device ("xinput"): SDL decides.
        return true;
    }
    const SDL_JoystickGUID key = MappingKey(*guid);
    for (const SDL_JoystickGUID &connected : keys) {
        if (SDL_memcmp(&connected, &key, sizeof key) == 0) {
            return true;
        }
    }
    return false;
}

void LoadControllerMappingsFile() {
    std::string path;
    if (const std::optional<std::string> named = PL_GetEnv("SDL_GAMECONTROLLERCONFIG_FILE");
        named && !named->empty()) {
        path = *named;
    } else {
        const std::string directory = SetupProgramDirectory();
        if (directory.empty()) {
            return;
        }
        path = directory + "gamecontrollerdb.txt";
    }

    FILE *file = nullptr;
    unsigned long long size = 0;
    if (const int error = PL_OpenRegularFile(path.c_str(), true, &file, &size); error != 0) {
        if (error != ENOENT) {
            I_Warning("Cannot read controller mappings from %s: %s\n", path.c_str(),
                      PL_ErrorText(error).c_str());
        }
        return;
    }
    if (size > static_cast<unsigned long long>(INT_MAX)) {
        fclose(file);
        I_Warning("Cannot read controller mappings from %s: %s\n", path.c_str(),
                  PL_ErrorText(EFBIG).c_str());
        return;
    }

    std::vector<SDL_JoystickGUID> keys;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        keys.push_back(MappingKey(SDL_JoystickGetDeviceGUID(i)));
    }
    const std::string_view platform = SDL_GetPlatform();
    std::vector<std::string> lines;
    std::string line;
    bool too_long = false;
    char buffer[64 * 1024];
    const auto end_line = [&] {
        if (!too_long && MappingLineFor(line, keys, platform)) {
            lines.push_back(line);
        }
        line.clear();
        too_long = false;
    };
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) {
        std::string_view chunk(buffer, got);
        while (!chunk.empty()) {
            const size_t newline = chunk.find_first_of("\r\n");
            const std::string_view part = chunk.substr(0, newline);
            if (!too_long && line.size() + part.size() <= kLongestLine) {
                line.append(part);
            } else {
                too_long = true;
            }
            if (newline == std::string_view::npos) {
                break;
            }
            end_line();
            chunk.remove_prefix(newline + 1);
        }
    }
    end_line();
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        I_Warning("Cannot read controller mappings from %s: %s\n", path.c_str(),
                  PL_ErrorText(EIO).c_str());
        return;
    }
    for (const std::string &mapping : lines) {
        if (SDL_GameControllerAddMapping(mapping.c_str()) < 0) {
            I_Warning("Cannot read controller mappings from %s: %s\n", path.c_str(),
                      SDL_GetError());
        }
    }
}
