// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ci_skip.h"

#include "tests/support/environment.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

bool went_on = false;

void CannotRunHere() {
    went_on = false;
    SKIP_OUTSIDE_CI() << "planted: no namespace here";
    went_on = true;
}

// What CannotRunHere reports with CI set to `ci` (unset when null).
void RunWithCi(const char *ci, testing::TestPartResultArray *reported) {
    const std::optional<std::string> old = GetEnvUtf8("CI");
    if (ci != nullptr) {
        setenv("CI", ci, 1);
    } else {
        unsetenv("CI");
    }
    {
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, reported);
        CannotRunHere();
    }
    if (old) {
        setenv("CI", old->c_str(), 1);
    } else {
        unsetenv("CI");
    }
}

TEST(SkipOutsideCi, SkipsUnlessCiIsSetToAnythingAndThenFails) {
    struct Case {
        const char *ci;
        testing::TestPartResult::Type type;
    };
    const Case cases[] = {
        {nullptr, testing::TestPartResult::kSkip},
        {"", testing::TestPartResult::kSkip},
        {"1", testing::TestPartResult::kFatalFailure},
        {"true", testing::TestPartResult::kFatalFailure},
        {"false", testing::TestPartResult::kFatalFailure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ci != nullptr ? "CI=\"" + std::string(c.ci) + "\"" : "CI unset");
        testing::TestPartResultArray reported;
        RunWithCi(c.ci, &reported);
        ASSERT_EQ(reported.size(), 1);
        const testing::TestPartResult &result = reported.GetTestPartResult(0);
        EXPECT_EQ(result.type(), c.type);
        EXPECT_NE(std::string(result.message()).find("planted: no namespace here"),
                  std::string::npos)
            << result.message();
        EXPECT_FALSE(went_on) << "the test went on after it";
    }
}

} // namespace
