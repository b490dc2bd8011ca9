// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/error.h"
#include "foundation/exit_hook.h"
#include "foundation/message.h"

#include "tests/foundation/arg_list.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(Error, WritesTheMessageAndABlankLineToStandardErrorAndExitsMinusOne) {
    ChildResult child = RunInChild([] {
        ScopedArgs args({"prog", "-NOGUI"});
        I_Error("Bad value %d for '%s'", 42, "-port");
    });
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.err, "Bad value 42 for '-port'\n\n");
    EXPECT_EQ(child.out, "");
}

TEST(Error, MessageLongerThanTheBoxBufferIsWrittenWhole) {
    std::string message(600, 'x');
    message += "<end>";
    ChildResult child = RunInChild([&] {
        ScopedArgs args({"prog", "-nogui"});
        I_Error("%s", message.c_str());
    });
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.err, message + "\n\n");
}

TEST(Error, ReportedErrorReadsAsAFatalOneButReturns) {
    ChildResult child = RunInChild([] {
        ScopedArgs args({"prog", "-nogui"});
        I_ReportError("Failed to start the game '%s': %s", "C:\\Vorn\\vorn.exe", "File not found.");
        printf("went on\n");
        // A fatal error afterwards is still reported: a report is no fatal error in progress.
        I_Error("then fatal");
    });
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.err, "Failed to start the game 'C:\\Vorn\\vorn.exe': File not found.\n\n"
                         "then fatal\n\n");
    EXPECT_EQ(child.out, "went on\n");
}

void FailAgainWhileExiting() {
    I_Error("second error");
}

TEST(Error, ErrorWhileReportingAnErrorOnlyWarnsAndExits) {
    // The first report ends the process; an exit handler that fails again must not report a
    // second time.
    ChildResult child = RunInChild([] {
        ScopedArgs args({"prog", "-nogui"});
        atexit(FailAgainWhileExiting);
        I_Error("first error");
    });
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.err, "first error\n\nWarning: recursive call to I_Error detected.\n");
}

TEST(Error, WithoutNoGuiTheMessageBoxIsTriedAndTheProcessStillEnds) {
    // With no display the message box cannot appear and SDL returns at once; the report on
    // standard error and the exit status are the same.
    ChildResult child = RunInChild([] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ScopedArgs args({"prog"});
        I_Error("No IWAD found");
    });
    EXPECT_EQ(child.exit_status, 255);
    EXPECT_EQ(child.err, "No IWAD found\n\n");
}

TEST(Messages, InformationGoesToStandardOutputAndWarningsToStandardErrorEachAtOnce) {
    // _Exit writes out nothing that is still buffered: only what each call flushed arrives.
    ChildResult child = RunInChild([] {
        I_Info("Found response file %s!\n", "args.rsp");
        I_Warning("Warning: %s\n", "Network is unreachable");
        I_Info("\nNo such response file!");
        _Exit(0);
    });
    EXPECT_EQ(child.out, "Found response file args.rsp!\n\nNo such response file!");
    EXPECT_EQ(child.err, "Warning: Network is unreachable\n");
}

void ExitThroughHandler(int status) {
    printf("handler %d\n", status);
    fflush(stdout);
    exit(status + 2);
}

TEST(Exit, EndsThroughTheInstalledHandlerOrWithTheStatusItself) {
    struct Case {
        const char *what;
        void (*end)();
        const char *out;
        int status;
    };
    const Case cases[] = {
        {"I_Exit without a handler", [] { I_Exit(4); }, "", 4},
        {"I_Exit",
         [] {
             I_SetExitHandler(ExitThroughHandler);
             I_Exit(3);
         },
         "handler 3\n", 5},
        {"I_Error",
         [] {
             ScopedArgs args({"prog", "-nogui"});
             I_SetExitHandler(ExitThroughHandler);
             I_Error("fatal");
         },
         "handler -1\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChildResult child = RunInChild(c.end);
        EXPECT_EQ(child.exit_status, c.status);
        EXPECT_EQ(child.out, c.out);
    }
}

} // namespace
