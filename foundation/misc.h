// SPDX-License-Identifier: GPL-2.0-or-later
// String, path and file helpers shared by the whole program. Returned strings are allocated with
// malloc and belong to the caller; running out of memory is a fatal error.
#pragma once

#include <cstdarg>
#include <cstdio>

bool M_CopyString(char *dest, const char *src, size_t size);
bool M_AppendString(char *dest, const char *src, size_t size);

// Concatenates every argument up to the terminating null pointer.
char *M_StringJoin(const char *first, ...) __attribute__((sentinel));
char *M_StringReplace(const char *text, const char *needle, const char *replacement);
bool M_HasPrefix(const char *text, const char *prefix);
bool M_HasSuffix(const char *text, const char *suffix);
void M_ToUpper(char *text);
void M_ToLower(char *text);
char *M_DupString(const char *text);

int M_FormatString(char *buf, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int M_FormatStringV(char *buf, size_t size, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));

bool M_PathExists(const char *path);
long M_FileLength(FILE *handle);
// Creates one directory; 0 or the error code of the platform layer (EEXIST when it exists).
int M_CreateDirectory(const char *path);
char *M_FindFileCase(const char *path);
char *M_OemToUtf8(const char *text);

// Milliseconds since the first call (which returns 0).
unsigned int ElapsedMilliseconds();
