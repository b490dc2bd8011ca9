// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for a family's game executable in the launcher tests: records its arguments, the
// response file it was given and the configuration files that file names, then exits with the
// status the test asked for.
#include "tests/support/fake_game/fake_game_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include "tests/support/utf8_win32.h"
#endif

namespace {

bool ReadWholeFile(const std::string &path, std::string *bytes, int *mode) {
    FILE *file = OpenFakeGameFile(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bytes->clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes->append(buffer, n);
    }
    struct stat info;
    *mode = fstat(fileno(file), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    fclose(file);
    return true;
}

std::string Octal(int mode) {
    char text[16];
    snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return text;
}

// A line "-config "path"" names a configuration file; the quotes are optional.
void RecordConfigFiles(FILE *record, const std::string &response) {
    size_t start = 0;
    while (start < response.size()) {
        size_t end = response.find('\n', start);
        if (end == std::string::npos) {
            end = response.size();
        }
        std::string line = response.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // a CR LF line end, as text mode writes it on Windows
        }
        for (const char *option : {"-config", "-extraconfig"}) {
            const std::string prefix = std::string(option) + " ";
            if (line.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            std::string path = line.substr(prefix.size());
            if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
                path = path.substr(1, path.size() - 2);
            }
            WriteFakeGameField(record, "config_option", option);
            WriteFakeGameField(record, "config_path", path);
            std::string bytes;
            int mode = -1;
            if (ReadWholeFile(path, &bytes, &mode)) {
                WriteFakeGameField(record, "config_bytes", bytes);
                WriteFakeGameField(record, "config_mode", Octal(mode));
            }
        }
    }
}

} // namespace

// The arguments as UTF-8: on Windows taken from the wide command line, which the C runtime's
// argv gives only in the ANSI code page.
std::vector<std::string> Arguments(int argc, char **argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        args.push_back(WideToUtf8(wide[i]));
    }
    LocalFree(wide);
#else
    args.assign(argv, argv + argc);
#endif
    return args;
}

#ifndef _WIN32
// Sends the signal the test asked for to the setup, then waits up to ten seconds for the setup
// to end; whether it did, or none when no signal was asked for.
std::optional<bool> SignalParent() {
    const std::optional<std::string> signal = FakeGameEnv(FAKE_GAME_SIGNAL_PARENT_ENV);
    if (!signal) {
        return std::nullopt;
    }
    const pid_t parent = getppid();
    kill(parent, atoi(signal->c_str()));
    // Once the setup is gone this process has another parent.
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        usleep(10000);
        ended = getppid() != parent;
    }
    return ended;
}
#endif

int main(int argc, char **argv) {
    const std::optional<std::string> record_path = FakeGameEnv(FAKE_GAME_RECORD_ENV);
#ifndef _WIN32
    // A game that reads its files late reads them only once the setup has gone.
    const bool read_late = FakeGameEnv(FAKE_GAME_READ_LATE_ENV).has_value();
    std::optional<bool> parent_ended = read_late ? SignalParent() : std::nullopt;
#endif
    if (record_path) {
        FILE *record = OpenFakeGameFile(*record_path, "wb");
        if (record == nullptr) {
            return 125;
        }
        const std::vector<std::string> args = Arguments(argc, argv);
        for (const std::string &arg : args) {
            WriteFakeGameField(record, "arg", arg);
        }
        WriteFakeGameField(record, "cwd", FakeGameWorkingDirectory());
        if (args.size() > 1 && args[1][0] == '@') {
            std::string bytes;
            int mode = -1;
            if (ReadWholeFile(args[1].substr(1), &bytes, &mode)) {
                WriteFakeGameField(record, "response", bytes);
                WriteFakeGameField(record, "response_mode", Octal(mode));
                RecordConfigFiles(record, bytes);
            }
            if (const std::optional<std::string> left = FakeGameEnv(FAKE_GAME_LEAVE_ENV)) {
                const std::string response = args[1].substr(1);
                const size_t separator = response.find_last_of("/\\");
                const std::string directory =
                    separator == std::string::npos ? "" : response.substr(0, separator + 1);
                if (FILE *file = OpenFakeGameFile(directory + *left, "wb")) {
                    fclose(file);
                }
            }
        }
        fclose(record);
    }
#ifndef _WIN32
    if (!read_late) {
        parent_ended = SignalParent();
    }
    if (parent_ended && record_path) {
        if (FILE *record = OpenFakeGameFile(*record_path, "ab")) {
            WriteFakeGameField(record, "parent_ended", *parent_ended ? "1" : "0");
            fclose(record);
        }
    }
#endif
    const std::optional<std::string> status = FakeGameEnv(FAKE_GAME_EXIT_ENV);
    return status ? atoi(status->c_str()) : 0;
}
