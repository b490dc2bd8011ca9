// SPDX-License-Identifier: GPL-2.0-or-later
// The program's one argument list and the queries every part reads its parameters with.
#pragma once

// Set once at start-up (and replaced by the response-file expansion); never freed.
extern int qv_argc;
extern char **qv_argv;

// Stores the process arguments as the argument list.
void M_SetArgs(int argc, char **argv);

// Index of the first argument from 1 that equals `name` ignoring ASCII case and leaves room for
// `following` values after it; 0 when there is none.
int M_ArgIndex(const char *name, int following);

bool M_ArgExists(const char *name);

// The part of element 0 after its last directory separator; points into element 0.
const char *M_ExecutableName();

// Replaces every "@file" argument by the words of that file.
void M_ExpandResponseFiles();
