// SPDX-License-Identifier: GPL-2.0-or-later
// Runs code in a child process so that tests can watch a function that ends the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    int exit_status; // as passed to exit(), 0..255; -1 when the child was killed by a signal
    std::string out; // everything the child wrote to standard output
    std::string err; // everything the child wrote to standard error
};

// Runs `body` in a child process with stdout and stderr captured, and exits the child with
// status 0 when `body` returns. A check that fails in the child (EXPECT, ASSERT, ADD_FAILURE, in
// any of its threads) fails the calling test at the check's file and line, also when the child
// goes on to exit or crash; a skip in the child skips the calling test. The child's checks go
// to the parent instead of the child's own result, so HasFailure() in the child does not see
// them: a body that must stop after a failed check returns (ASSERT does) or exits.
//
// POSIX forks. Windows cannot, so there the test binary starts itself again, running only the
// current test: the child goes through the test up to this call (earlier calls in the test
// return the results the parent got, and each TempDir is the parent's at the same position),
// runs `body` there and ends. The test must therefore take the same path up to each call in
// every run. On Windows an abort, a crash or an unhandled exception gives -1, like a signal.
ChildResult RunInChild(const std::function<void()> &body);

// Runs the program at `path` (looked up on PATH when it names no directory) with `args`, waits
// for it and captures its output; exit status 127 when it cannot be started.
ChildResult RunProgram(const std::string &path, const std::vector<std::string> &args);
