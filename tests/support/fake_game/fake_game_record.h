// SPDX-License-Identifier: GPL-2.0-or-later
// What the fake game program saw when the setup started it, and how the tests read it back.
// The fake game writes its record to the file named by QV_FAKE_GAME_RECORD and ends with the
// status given in QV_FAKE_GAME_EXIT (0 when unset).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char *FAKE_GAME_RECORD_ENV = "QV_FAKE_GAME_RECORD";
inline constexpr const char *FAKE_GAME_EXIT_ENV = "QV_FAKE_GAME_EXIT";
// POSIX: a signal number the fake game sends its parent (the setup) once its record is written;
// it then waits up to ten seconds for the setup to end and records whether it did.
inline constexpr const char *FAKE_GAME_SIGNAL_PARENT_ENV = "QV_FAKE_GAME_SIGNAL_PARENT";
// POSIX, with the signal above: the game sends it and waits for the setup to end first, and
// only then reads its response file and the configuration files it names, as a game that reads
// them late does.
inline constexpr const char *FAKE_GAME_READ_LATE_ENV = "QV_FAKE_GAME_READ_LATE";
// A file name the fake game creates beside its response file, as a game may leave a file behind.
inline constexpr const char *FAKE_GAME_LEAVE_ENV = "QV_FAKE_GAME_LEAVE";

// A configuration file named in the response file, as it was while the game ran.
struct FakeGameConfig {
    std::string option; // "-config" or "-extraconfig"
    std::string path;
    bool exists = false;
    std::string bytes;
    int mode = -1; // permission bits
};

struct FakeGameRun {
    std::vector<std::string> args; // the whole argument vector, element 0 included
    bool has_response_file = false;
    std::string response_bytes;
    int response_mode = -1; // permission bits of the response file
    std::vector<FakeGameConfig> configs;
    bool parent_ended = false; // the setup ended after the signal, while the game still ran
    std::string working_directory;
};

// Files and variables named in UTF-8, whatever the system's ANSI code page
// (fake_game_record.cpp).
FILE *OpenFakeGameFile(const std::string &path, const char *mode);
std::optional<std::string> FakeGameEnv(const char *name);
// The fake game's working directory, in UTF-8.
std::string FakeGameWorkingDirectory();

// The record is a sequence of fields, each "<name> <length>\n" followed by that many bytes and
// a newline, so that any bytes survive the trip.
inline void WriteFakeGameField(FILE *file, const char *name, const std::string &bytes) {
    fprintf(file, "%s %zu\n", name, bytes.size());
    fwrite(bytes.data(), 1, bytes.size(), file);
    fputc('\n', file);
}

// False when the file is missing or malformed.
inline bool ReadFakeGameRecord(const std::string &path, FakeGameRun *run) {
    FILE *file = OpenFakeGameFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    *run = FakeGameRun{};
    bool ok = true;
    char name[64];
    size_t length = 0;
    while (ok && fscanf(file, "%63s %zu", name, &length) == 2) {
        std::string bytes(length, '\0');
        ok = fgetc(file) == '\n' && fread(bytes.data(), 1, length, file) == length &&
             fgetc(file) == '\n';
        const std::string field = name;
        if (field == "arg") {
            run->args.push_back(bytes);
        } else if (field == "response") {
            run->has_response_file = true;
            run->response_bytes = bytes;
        } else if (field == "response_mode") {
            run->response_mode = std::stoi(bytes, nullptr, 8);
        } else if (field == "config_option") {
            run->configs.push_back({bytes, "", false, "", -1});
        } else if (field == "config_path" && !run->configs.empty()) {
            run->configs.back().path = bytes;
        } else if (field == "config_bytes" && !run->configs.empty()) {
            run->configs.back().exists = true;
            run->configs.back().bytes = bytes;
        } else if (field == "config_mode" && !run->configs.empty()) {
            run->configs.back().mode = std::stoi(bytes, nullptr, 8);
        } else if (field == "cwd") {
            run->working_directory = bytes;
        } else if (field == "parent_ended") {
            run->parent_ended = bytes == "1";
        } else {
            ok = false;
        }
    }
    ok = ok && feof(file);
    fclose(file);
    return ok;
}
