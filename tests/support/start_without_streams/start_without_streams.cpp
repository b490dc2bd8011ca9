// SPDX-License-Identifier: GPL-2.0-or-later
// Windows console program: starts the program named by its first argument, with the rest of its
// own command line, giving it no standard handles at all, as Windows starts a GUI program from a
// command prompt. It waits for the program and ends with its exit status (127 when it could not
// be started). The program's output can only reach this program's console if the program
// attaches to it.
//
// Usage: start-without-streams.exe PROGRAM [ARGUMENTS...]
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// The rest of the command line after the first word, which is this program's own name.
const wchar_t *AfterFirstWord(const wchar_t *line) {
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"') {
            quoted = !quoted;
        }
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

} // namespace

int main() {
    std::wstring command_line = AfterFirstWord(GetCommandLineW());
    if (command_line.empty()) {
        fwprintf(stderr, L"usage: start-without-streams PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // and every handle null
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        fwprintf(stderr, L"start-without-streams: cannot start %ls (%lu)\n", command_line.c_str(),
                 GetLastError());
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
