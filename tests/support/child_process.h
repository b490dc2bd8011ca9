// Runs code in a forked child so that tests can watch a function that ends the process.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
    int exit_status; // as passed to exit(), 0..255; -1 when the child was killed by a signal
    std::string out; // everything the child wrote to standard output
    std::string err; // everything the child wrote to standard error
};

// Forks, runs `body` in the child with stdout and stderr captured, and exits the child with
// status 0 when `body` returns.
ChildResult RunInChild(const std::function<void()> &body);
