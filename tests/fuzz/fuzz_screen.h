// SPDX-License-Identifier: GPL-2.0-or-later
// For the fuzz targets that draw: the text screen opened once, headless, before the first input.
#pragma once

#include "tests/fuzz/fuzz_support.h"
#include "textscreen/screen.h"

#include <cstdlib>

inline int FuzzOpenScreen() {
    FuzzHeadlessSdl();
    if (!TS_InitScreen()) {
        abort();
    }
    return 0;
}
