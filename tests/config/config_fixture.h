// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the configuration tests: a command line for the store to read, the names
// that are bound, and a fixture that starts every test from a store with nothing bound.
#pragma once

#include "config/config.h"
#include "config/controls.h"
#include "foundation/args.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Replaces the program's argument list; element 0 is the program name. The list is kept alive
// until the next call.
inline void SetTestArgs(const std::vector<std::string> &args) {
    static std::vector<std::string> words;
    static std::vector<char *> argv;
    words = args;
    argv.clear();
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    M_SetArgs(static_cast<int>(words.size()), argv.data());
}

// The bound names of a collection, in table order.
inline std::vector<std::string> BoundNames(const ConfigCollection *collection) {
    std::vector<std::string> names;
    for (int i = 0; i < collection->count; ++i) {
        if (collection->variables[i].bound) {
            names.push_back(collection->variables[i].name);
        }
    }
    return names;
}

inline const ConfigVariable *FindEntry(const char *name) {
    for (const ConfigCollection *collection :
         {M_MainConfigCollection(), M_ExtraConfigCollection()}) {
        for (int i = 0; i < collection->count; ++i) {
            if (std::string(collection->variables[i].name) == name) {
                return &collection->variables[i];
            }
        }
    }
    return nullptr;
}

class ConfigStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        M_ResetConfigBindings();
        ResetControlDefaults();
        // A fatal error in a child process must not wait for a message box.
        SetTestArgs({"quillaven-setup", "-nogui"});
    }
    void TearDown() override {
        M_ResetConfigBindings();
        ResetControlDefaults();
    }
};
