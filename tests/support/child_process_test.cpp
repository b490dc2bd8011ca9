// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/child_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Plants failures, a skip and a passing check in child processes and verifies what arrives in the
// parent. Small bodies each end the child differently, and RunCatching runs one while a catching
// reporter is in place, so the planted failures land in an array and not in the running test. The
// tests then compare type, message, file, line and exit status. This constant counts on the
// EXPECT_EQ standing exactly two lines below it, so nothing may be inserted between them.
constexpr int kExpectLine = __LINE__ + 2;
void FailedExpect() {
    EXPECT_EQ(1 + 1, 3) << "planted expect";
    printf("went on\n");
}

// ASSERT_TRUE returns from this function only, so the child still ends normally with status 0.
void FailedAssert() {
    ASSERT_TRUE(false) << "planted assert";
    printf("went on\n");
}

void FailedThenExit() {
    ADD_FAILURE() << "planted before exit";
    exit(3);
}

void FailedThenAbort() {
    ADD_FAILURE() << "planted before abort";
    fflush(nullptr);
    abort();
}

// The join makes sure the check has been reported before the body returns and the child ends.
void FailedInAnotherThread() {
    std::thread([] { ADD_FAILURE() << "planted in a thread"; }).join();
}

// gtest appends the trace to the failure message, so the table looks for the trace text to show
// that it travels too.
void FailedInsideTrace() {
    SCOPED_TRACE("traced step");
    ADD_FAILURE() << "planted in a trace";
}

#ifndef _WIN32
// The failure crosses two processes: the child reports the grandchild's record as a check of its
// own, which its forwarder sends on to the test.
void FailedInAGrandchild() {
    ChildResult inner = RunInChild([] { ADD_FAILURE() << "planted in a grandchild"; });
    printf("inner %d\n", inner.exit_status);
}
#endif

void Skipped() {
    GTEST_SKIP() << "planted skip";
}

void Passes() {
    EXPECT_EQ(1 + 1, 2);
    printf("fine\n");
}

// Runs `body` in a child and catches, instead of failing this test, what the child reports.
int RunCatching(void (*body)(), testing::TestPartResultArray *reported) {
    // Lives until this function returns, after RunInChild has reported the child's records, so the
    // callers' own checks reach the test as usual.
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, reported);
    return RunInChild(body).exit_status;
}

TEST(RunInChild, EveryFailedCheckOfTheChildFailsTheTest) {
    struct Case {
        const char *what;
        void (*body)();
        const char *message;
        testing::TestPartResult::Type type;
        int status;
    };
    const Case cases[] = {
        {"EXPECT", FailedExpect, "planted expect", testing::TestPartResult::kNonFatalFailure, 0},
        {"ASSERT", FailedAssert, "planted assert", testing::TestPartResult::kFatalFailure, 0},
        {"exit", FailedThenExit, "planted before exit", testing::TestPartResult::kNonFatalFailure,
         3},
        {"abort", FailedThenAbort, "planted before abort",
         testing::TestPartResult::kNonFatalFailure, -1},
        {"thread", FailedInAnotherThread, "planted in a thread",
         testing::TestPartResult::kNonFatalFailure, 0},
        {"trace", FailedInsideTrace, "traced step", testing::TestPartResult::kNonFatalFailure, 0},
#ifndef _WIN32
        {"grandchild", FailedInAGrandchild, "planted in a grandchild",
         testing::TestPartResult::kNonFatalFailure, 0},
#endif
        {"skip", Skipped, "planted skip", testing::TestPartResult::kSkip, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::TestPartResultArray reported;
        EXPECT_EQ(RunCatching(c.body, &reported), c.status);
        // Exactly one also rules out a check reported twice; ASSERT because GetTestPartResult(0)
        // aborts on an empty array.
        ASSERT_EQ(reported.size(), 1);
        const testing::TestPartResult &result = reported.GetTestPartResult(0);
        EXPECT_EQ(result.type(), c.type);
        EXPECT_NE(std::string(result.message()).find(c.message), std::string::npos)
            << result.message();
        // A std::string must not be built from a null pointer, so this has to stop the test first.
        ASSERT_NE(result.file_name(), nullptr);
        EXPECT_NE(std::string(result.file_name()).find("child_process_test.cpp"), std::string::npos)
            << result.file_name();
    }
}

TEST(RunInChild, FailureIsReportedAtTheChildsCheck) {
    testing::TestPartResultArray reported;
    RunCatching(FailedExpect, &reported);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.GetTestPartResult(0).line_number(), kExpectLine);
    // gtest prints the value of 1 + 1 here, so the generated part of the message came across along
    // with the planted text.
    EXPECT_NE(std::string(reported.GetTestPartResult(0).message()).find("Which is: 2"),
              std::string::npos)
        << reported.GetTestPartResult(0).message();
}

TEST(RunInChild, ChildWhoseChecksHoldReportsNothing) {
    testing::TestPartResultArray reported;
    EXPECT_EQ(RunCatching(Passes, &reported), 0);
    EXPECT_EQ(reported.size(), 0);
    // Run again without the catcher, as a passing body has nothing to report; the exact match
    // shows that no record leaks into standard output.
    ChildResult result = RunInChild(Passes);
    EXPECT_EQ(result.out, "fine\n");
}

} // namespace
