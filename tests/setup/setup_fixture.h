// Helpers shared by the setup tests: scoped environment variables and argument lists, an IWAD
// tree of the test's own, and reading the dialogs back from the screen.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "foundation/args.h"
#include "game/iwad.h"
#include "setup/game_select.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

// Sets or removes an environment variable for one scope and puts the old value back after it.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = getenv(name)) {
            old_ = old;
        }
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
        for (const char *name : names) {
            wads_.Write(name, "IWAD");
        }
    }

  private:
    TempDir wads_;
    std::vector<std::pair<const char *, std::optional<std::string>>> saved_env_;
};
