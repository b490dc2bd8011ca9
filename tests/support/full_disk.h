// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only: a full disk for real, as a small file system with no block left, mounted in a
// mount namespace of a child process's own so that nothing outside the test sees it.
#pragma once

#include <functional>
#include <map>
#include <string>

// Runs `body` in a child process where a small tmpfs is mounted at `directory` (which must
// exist), holding `files` (name to bytes) and then a file "filler" that takes every block left.
// Files and directories can still be made there, but nothing written into them reaches it. A
// failed check in `body` fails the test. Where no mount namespace can be made (it takes root)
// the test skips outside CI and fails in CI (SKIP_OUTSIDE_CI). A skip returns from this function
// only: a test whose own checks after it need the body to have run returns when IsSkipped().
void RunWithFullFileSystem(const std::string &directory,
                           const std::map<std::string, std::string> &files,
                           const std::function<void()> &body);

// In a child process (of RunInChild or fork): a mount namespace of the child's own, with a tmpfs
// of `size_kib` KiB and 64 inodes mounted at `directory` (which must exist), its root directory
// in `mode`. Where that cannot be made, the child ends through ExitCannotRunHere.
void MountSmallFileSystem(const std::string &directory, int size_kib, const char *mode);
