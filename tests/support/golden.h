// SPDX-License-Identifier: GPL-2.0-or-later
// Golden files (screens as text, configuration files) live in golden/ beside the sources of the
// test program that reads them; its build names that folder QV_TEST_SOURCE_DIR.
#pragma once

#include <string>

#ifndef QV_TEST_SOURCE_DIR
#error "a test program with golden files defines QV_TEST_SOURCE_DIR (its source folder)"
#endif

// The golden file `name` (with its extension) of this test program.
inline std::string GoldenPath(const std::string &name) {
    return std::string(QV_TEST_SOURCE_DIR) + "/golden/" + name;
}
