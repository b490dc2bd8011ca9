// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/error.h"

#include "foundation/args.h"
#include "foundation/exit_hook.h"
#include "foundation/message.h"
#include "foundation/misc.h"
#include "foundation/version.h"
#include "platform/platform.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdlib>

namespace {

// Set on entry and cleared only when an installed exit handler unwinds: a fatal error raised
// while one is being reported (from a message box, SDL's shutdown or an exit handler) must not
// report again.
bool already_quitting = false;

// Standard error gets the whole text; the message box only what fits.
__attribute__((format(printf, 1, 0))) void ShowError(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    I_WarningV(format, copy);
    va_end(copy);
    I_Warning("\n\n");

    char message[512];
    M_FormatStringV(message, sizeof message, format, args);
    I_ShowErrorBox(message);
}

ExitHandler exit_handler = nullptr;

} // namespace

void I_ShowErrorBox(const char *message) {
    // A setup in the terminal may have no display for a box; its messages go to standard error.
    if (!M_ArgExists("-nogui") && !PL_TerminalScreenUsed()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quillaven Vorn " QV_VERSION, message,
                                 nullptr);
    }
}

ExitHandler I_SetExitHandler(ExitHandler handler) {
    ExitHandler previous = exit_handler;
    exit_handler = handler;
    return previous;
}

void I_Exit(int status) {
    if (exit_handler != nullptr) {
        exit_handler(status);
    }
    exit(status);
}

void I_Error(const char *format, ...) {
    if (already_quitting) {
        I_Warning("Warning: recursive call to I_Error detected.\n");
        exit(-1);
    }
    already_quitting = true;
    // The message goes to the shell's screen, not over the setup's.
    PL_RestoreTerminal();

    va_list args;
    va_start(args, format);
    ShowError(format, args);
    va_end(args);

    if (exit_handler != nullptr) {
        // The handler unwinds and the run goes on, so a later fatal error is no recursion.
        already_quitting = false;
        exit_handler(-1);
    }
    SDL_Quit();
    exit(-1);
}

void I_ReportError(const char *format, ...) {
    va_list args;
    va_start(args, format);
    ShowError(format, args);
    va_end(args);
}
