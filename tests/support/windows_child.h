// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by RunInChild and TempDir on Windows, where a child process runs the current test again
// up to the RunInChild call it stands for.
#pragma once

#include <string>
#include <vector>

// Set in the child's environment: the test it runs, the call it stops at, the directory of the
// exchange files, and the parent's TempDir directories of the test, in order, joined by '|'.
inline constexpr char kChildTestVariable[] = "QV_CHILD_TEST";
inline constexpr char kChildCallVariable[] = "QV_CHILD_CALL";
inline constexpr char kChildDirVariable[] = "QV_CHILD_DIR";
inline constexpr char kChildTempDirsVariable[] = "QV_CHILD_TEMP_DIRS";

// "Suite.Name" of the running test; empty outside a test.
std::string CurrentTestName();

// True in a child that RunInChild started for the running test.
bool IsChildOfThisTest();

// The directories of every TempDir the running test has made so far, in order, removed ones
// included.
std::vector<std::string> TempDirsOfThisTest();

// Removes the directories of the TempDirs still alive that the child made itself rather than
// took over from its parent; for a child that ends without unwinding.
void RemoveChildOwnTempDirs();

// A new empty directory for internal use, not counted among the test's TempDirs.
std::string MakeUniqueTempDirectory();
