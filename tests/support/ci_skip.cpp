// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/ci_skip.h"

#include "tests/support/environment.h"

#include <cstdio>
#include <cstdlib>

bool RunningInCi() {
    const std::optional<std::string> ci = GetEnvUtf8("CI");
    return ci.has_value() && !ci->empty();
}

testing::TestPartResult::Type CiSkipResultType() {
    return RunningInCi() ? testing::TestPartResult::kFatalFailure : testing::TestPartResult::kSkip;
}

const char *CiSkipPrefix() {
    return RunningInCi() ? "CI must run this test, but it cannot run here" : "";
}

void ExitCannotRunHere(const std::string &why) {
    fprintf(stderr, "%s\n", why.c_str());
    fflush(nullptr);
    // Not exit(): the child's copies of the parent's objects must not run their destructors.
    std::_Exit(kCannotRunHere);
}
