// SPDX-License-Identifier: GPL-2.0-or-later
// The one rule for a test that needs what a machine may not give (root, a namespace, a mount,
// a display of its own, a tool the install script brings): outside CI it is skipped with its
// reason; in CI, which must run every test, it fails. CI counts as set when the CI variable
// holds anything but the empty text, whatever the service puts there ("true", "1", ...).
//
//     if (!display.ok()) {
//         SKIP_OUTSIDE_CI() << "no display of our own: " << display.why();
//     }
#pragma once

#include <gtest/gtest.h>

#include <string>

bool RunningInCi();

// What SKIP_OUTSIDE_CI reports: a skip, or in CI a fatal failure, with this text before the
// caller's reason.
testing::TestPartResult::Type CiSkipResultType();
const char *CiSkipPrefix();

// Returns from the calling function (a test, a fixture's SetUp, a helper returning void) as
// GTEST_SKIP or, in CI, as FAIL does; the reason is streamed after it.
#define SKIP_OUTSIDE_CI()                                                                          \
    return ::testing::internal::AssertHelper(CiSkipResultType(), __FILE__, __LINE__,               \
                                             CiSkipPrefix()) = ::testing::Message()

// For a child of RunInChild (or of fork) that cannot make what its test needs, a namespace or a
// mount, say: ExitCannotRunHere writes the reason to standard error and ends the child with
// kCannotRunHere, and SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result) in the parent then skips or fails
// the test with that reason.
inline constexpr int kCannotRunHere = 77;
[[noreturn]] void ExitCannotRunHere(const std::string &why);

#define SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result)                                                      \
    do {                                                                                           \
        if ((result).exit_status == kCannotRunHere) {                                              \
            SKIP_OUTSIDE_CI() << (result).err;                                                     \
        }                                                                                          \
    } while (0)
