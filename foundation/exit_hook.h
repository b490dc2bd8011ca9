// SPDX-License-Identifier: GPL-2.0-or-later
// The seam through which I_Error and I_Exit (foundation/error.h) end the process. Fuzz targets
// and tests install a handler that unwinds instead, so that such an end is an ordinary outcome
// of one input rather than the end of the whole run.
#pragma once

using ExitHandler = void (*)(int status);

// Makes `handler` take the place of exit() (null restores exit()) and returns the previous one.
// A handler must not return; if it does, the process ends all the same.
ExitHandler I_SetExitHandler(ExitHandler handler);
