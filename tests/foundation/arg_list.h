// SPDX-License-Identifier: GPL-2.0-or-later
// An argument list owned by a test and installed as the program's list while it lives.
#pragma once

#include "foundation/args.h"

#include <string>
#include <vector>

class ScopedArgs {
  public:
    explicit ScopedArgs(std::vector<std::string> words)
        : words_(std::move(words)), saved_argc_(qv_argc), saved_argv_(qv_argv) {
        for (std::string &word : words_) {
            pointers_.push_back(word.data());
        }
        pointers_.push_back(nullptr);
        M_SetArgs(static_cast<int>(words_.size()), pointers_.data());
    }
    ~ScopedArgs() { M_SetArgs(saved_argc_, saved_argv_); }
    ScopedArgs(const ScopedArgs &) = delete;
    ScopedArgs &operator=(const ScopedArgs &) = delete;

  private:
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
    int saved_argc_;
    char **saved_argv_;
};
