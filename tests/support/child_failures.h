// SPDX-License-Identifier: GPL-2.0-or-later
// Failed checks of a child process, carried to the parent so that they fail the parent's test.
#pragma once

#include <functional>
#include <string>

// In the child: from now on every failed or skipped check, of any thread, is given to `send` as
// one record at once (so that an exit or a crash right after it cannot lose it) instead of
// going into the child's own test result, whatever reporter an enclosing check had put in place.
void ForwardChildChecks(std::function<void(const std::string &record)> send);

// In the parent: reports each check in `records` (what the child sent, in order) in the running
// test, at the child's file and line; a record cut short fails the test too.
void ReportChildChecks(const std::string &records);
