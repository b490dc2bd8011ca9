// SPDX-License-Identifier: GPL-2.0-or-later
// Process entry, compiled only into the executable: it starts the setup, so it sits with it
// rather than in foundation/, which includes nothing built on it. On Windows SDL2's
// main-function glue calls this with UTF-8 words taken from the wide command line; elsewhere it
// is the process entry itself.
#include "foundation/args.h"
#include "platform/platform.h"
#include "setup/shell.h"

#include <SDL.h>

int main(int argc, char **argv) {
    // The Windows program has no console of its own: what it prints goes where it was sent, or
    // to the console it was started from.
    PL_ConnectStandardStreams();
    // A logout, a Ctrl+C in the terminal or a kill ends the setup at once, as "No" would, instead
    // of opening the quit prompt that nobody may be there to answer.
    PL_EndOnTerminationSignals();
    M_SetArgs(argc, argv);
    M_ExpandResponseFiles();
    RunSetup();
    return 0;
}
