// SPDX-License-Identifier: GPL-2.0-or-later
// Included last by the portable sources of the POSIX half: what only Linux has belongs in
// linux.cpp, so naming it after this point fails to build on Linux as it would elsewhere.
#pragma once

#undef O_TMPFILE
#undef AT_EMPTY_PATH
#undef SOCK_CLOEXEC
#undef SOCK_NONBLOCK
#pragma GCC poison O_TMPFILE AT_EMPTY_PATH SOCK_CLOEXEC SOCK_NONBLOCK pipe2
