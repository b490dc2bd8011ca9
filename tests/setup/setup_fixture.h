// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the setup tests: scoped environment variables and argument lists, an IWAD
// tree of the test's own, and reading the dialogs back from the screen.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "config/config.h"
#include "foundation/args.h"
#include "game/iwad.h"
#include "platform/platform.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/shell.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

// Sets or removes an environment variable for one scope and puts the old value back after it.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name), old_(GetEnvUtf8(name)) {
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void Set(const char *value) const {
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// TEMP on a directory of the test's own and the fake game's record in another, for one launch.
struct LaunchDirs {
    TempDir temp;
    TempDir records;
    const std::string record_path = records.File("run");
    ScopedEnv temp_env{"TEMP", temp.path().c_str()};
    ScopedEnv record_env{FAKE_GAME_RECORD_ENV, record_path.c_str()};
};

// Holds an argument list for one test and restores the previous one after it.
class ArgList {
  public:
    ArgList() : old_argc_(qv_argc), old_argv_(qv_argv) {}
    ~ArgList() { M_SetArgs(old_argc_, old_argv_); }
    ArgList(const ArgList &) = delete;
    ArgList &operator=(const ArgList &) = delete;

    void Set(const std::vector<std::string> &args) {
        words_ = args;
        pointers_.clear();
        for (std::string &word : words_) {
            pointers_.push_back(word.data());
        }
        pointers_.push_back(nullptr);
        M_SetArgs(static_cast<int>(words_.size()), pointers_.data());
    }

  private:
    int old_argc_;
    char **old_argv_;
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
};

struct Cell {
    int x;
    int y;
};

// The first cell where `text` starts on screen, searching row by row.
inline std::optional<Cell> FindOnScreen(const std::string &text) {
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        const std::string row = TsScreenRow(y);
        const size_t at = row.find(text);
        if (at != std::string::npos) {
            // Columns count characters, not bytes.
            return Cell{static_cast<int>(TS_UTF8Length(row.substr(0, at).c_str())), y};
        }
    }
    return std::nullopt;
}

// The whole screen, one line per row.
inline std::string ScreenText() {
    std::string text;
    for (int y = 0; y < TS_SCREEN_H; ++y) {
        text += TsScreenRow(y) + "\n";
    }
    return text;
}

// The family whose "-game" name is `name`.
inline const GameFamily &FamilyNamed(const std::string &name) {
    for (const GameFamily &family : game_families) {
        if (family.name == name) {
            return family;
        }
    }
    throw std::logic_error("no such family: " + name);
}

// Points the IWAD search at a directory of the test's own (and nowhere else the test controls),
// and starts the selection and the configuration store afresh.
class SelectionState {
  public:
    SelectionState() {
        for (const char *name : {"VORNWADDIR", "VORNWADPATH"}) {
            const char *value = std::getenv(name);
            saved_env_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        unsetenv("VORNWADPATH");
        setenv("VORNWADDIR", wads_.path().c_str(), 1);
        ResetIwadSearchDirs();
        ResetGameSelection();
        M_ResetConfigBindings();
    }
    ~SelectionState() {
        for (const auto &[name, value] : saved_env_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        ResetIwadSearchDirs();
        ResetGameSelection();
        M_ResetConfigBindings();
    }
    SelectionState(const SelectionState &) = delete;
    SelectionState &operator=(const SelectionState &) = delete;

    void InstallIwads(std::initializer_list<const char *> names) const {
        InstallIwads(std::vector<const char *>(names));
    }
    void InstallIwads(const std::vector<const char *> &names) const {
        for (const char *name : names) {
            wads_.Write(name, "IWAD");
        }
    }

    // Installs the IWADs and applies the family as game selection does, with a fresh search.
    void Apply(const std::string &family, const std::vector<const char *> &wads = {}) const {
        InstallIwads(wads);
        ResetIwadSearchDirs();
        ApplyGame(&FamilyNamed(family));
    }

  private:
    TempDir wads_;
    std::vector<std::pair<const char *, std::optional<std::string>>> saved_env_;
};

// The response file of a run: quillave.rsp in a directory of its own inside `temp`, whose name
// starts with quillave-. Empty when the path is not of that form.
inline std::string RunDirectoryOf(const std::string &response_path, const std::string &temp) {
    const std::string prefix = temp + PL_DIR_SEPARATOR_STR + "quillave-";
    const std::string suffix = std::string(PL_DIR_SEPARATOR_STR) + "quillave.rsp";
    if (response_path.rfind(prefix, 0) != 0 || !response_path.ends_with(suffix) ||
        response_path.size() <= prefix.size() + suffix.size()) {
        return {};
    }
    const std::string directory = response_path.substr(0, response_path.size() - suffix.size());
    return directory.find(PL_DIR_SEPARATOR, prefix.size()) == std::string::npos ? directory : "";
}

// The lines `write` adds to a response file, as the game would read them. The record is the
// test's own, over a file made as the launcher makes its own (private, text mode) in a directory
// of the test's own, so none of the launcher's run directories or paths to remove at the exit is
// made for it.
inline std::string ResponseLines(const std::function<void(ResponseFile *)> &write) {
    TempDir dir;
    ResponseFile record{dir.File("quillave.rsp"), nullptr, {}, false};
    if (PL_CreateFileExclusive(record.path.c_str(), true, &record.file) != 0) {
        ADD_FAILURE() << "cannot make " << record.path;
        return {};
    }
    write(&record);
    fclose(record.file);
    EXPECT_FALSE(record.write_failed);
    return ReadTextFile(record.path);
}

// The first cell where `text` starts on screen or, with `right_of` set, the first non-blank cell
// right of it on its row (where the control of a row labelled `text` begins), moved `dx` cells
// further.
inline std::optional<Cell> CellOf(const std::string &text, bool right_of = false, int dx = 0) {
    std::optional<Cell> cell = FindOnScreen(text);
    if (cell && right_of) {
        cell->x += static_cast<int>(TS_UTF8Length(text.c_str()));
        while (cell->x < TS_SCREEN_W - 1 && TsCellChar(cell->x, cell->y) == ' ') {
            ++cell->x;
        }
    }
    if (cell) {
        cell->x += dx;
    }
    return cell;
}

// One step of a scripted setup run: a key press, a click on the first place on screen that
// shows a text (or on the control of the row it labels), or an action of the test's own (which
// must queue an event, such as a controller's button press, or the loop waits for ever).
struct SetupStep {
    SetupStep(SDL_Scancode key) : key(key) {}
    SetupStep(const char *click) : click(click) {}
    SetupStep(void (*action)()) : action(action) {}
    // A step that presses nothing: it writes the screen as it is to standard output.
    static SetupStep PrintScreen() {
        SetupStep step(SDL_SCANCODE_UNKNOWN);
        step.print_screen = true;
        return step;
    }
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    const char *click = nullptr;
    bool control = false;
    Uint8 button = SDL_BUTTON_LEFT;
    void (*action)() = nullptr;
    bool print_screen = false;
};

// A click with `button` on the control of the row labelled `label`.
inline SetupStep ClickControlOf(const char *label, Uint8 button = SDL_BUTTON_LEFT) {
    SetupStep step(label);
    step.control = true;
    step.button = button;
    return step;
}

// A click with another button than the left one on `text`.
inline SetupStep ClickWith(Uint8 button, const char *text) {
    SetupStep step(text);
    step.button = button;
    return step;
}

// Runs the whole setup (RunSetup) with the argument list `words` in a child process and works it
// through `steps`, one step per drawing pass as a person would: what a step opens is drawn before
// the next step looks at the screen. `prepare` runs in the child before the start-up. The child
// ends through whatever the steps lead to (the quit prompt, a launch); a text that does not show up
// ends it with status 3, a start-up that never ends is killed after a minute. Each of these, a
// main loop that returns and an end before the last step fail the test.
inline ChildResult RunSetupInChild(const std::vector<std::string> &words,
                                   const std::vector<SetupStep> &steps,
                                   const std::function<void()> &prepare = {}) {
    return RunInChild([&] {
#ifndef _WIN32
        alarm(60);
#endif
        ArgList child_args;
        child_args.Set(words);
        static std::vector<SetupStep> pending;
        static int misses;
        pending = steps;
        misses = 0;
        // After every drawing pass, not every present: a step that changes nothing on screen
        // presents nothing.
        TS_SetDrawHook(
            [](void *) {
                // Until the input of the step before has been handled, this picture may not
                // show what it opens yet.
                if (pending.empty() || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
                    return;
                }
                // Printing pushes no event, so the next step follows in the same picture.
                while (!pending.empty() && pending.front().print_screen) {
                    printf("%s", TsScreenText().c_str());
                    pending.erase(pending.begin());
                }
                if (pending.empty()) {
                    return;
                }
                const SetupStep step = pending.front();
                if (step.action != nullptr) {
                    step.action();
                } else if (step.click == nullptr) {
                    TsPushScancode(step.key);
                } else if (std::optional<Cell> at = CellOf(step.click, step.control)) {
                    TsClickCell(at->x, at->y, step.button);
                } else if (++misses < 20) {
                    // A click before it may still be on its way: the pointer's move to it takes
                    // a pass of the loop of its own.
                    return;
                } else {
                    ADD_FAILURE() << "no \"" << step.click << "\" on screen:\n" << TsScreenText();
                    fprintf(stderr, "no \"%s\" on screen\n", step.click);
                    exit(3);
                }
                misses = 0;
                pending.erase(pending.begin());
            },
            nullptr);
        // A run that ends before its last step never did what the test meant.
        atexit([] {
            if (!pending.empty()) {
                ADD_FAILURE() << "the setup ended with " << pending.size() << " steps not taken";
            }
        });
        if (prepare) {
            prepare();
        }
        RunSetup();
        // The setup is left through exit, by the quit prompt or a launch.
        ADD_FAILURE() << "the main loop ended";
        printf("main loop ended\n");
    });
}
