// The only interface to the operating system. Everything here has a Win32 implementation
// (win32.cpp) and a POSIX one (posix.cpp); CMake builds exactly one of them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#ifdef _WIN32
inline constexpr char PL_DIR_SEPARATOR = '\\';
inline constexpr const char *PL_DIR_SEPARATOR_STR = "\\";
inline constexpr const char *PL_EXE_SUFFIX = ".exe";
#else
inline constexpr char PL_DIR_SEPARATOR = '/';
inline constexpr const char *PL_DIR_SEPARATOR_STR = "/";
inline constexpr const char *PL_EXE_SUFFIX = "";
#endif

// Full path of the running executable, in UTF-8; empty when the system cannot tell.
std::string PL_ExecutablePath();

// Reads a plain string value (REG_SZ) under HKEY_LOCAL_MACHINE. Any other value type, a missing
// key or value, or a system without a registry gives none.
std::optional<std::string> PL_ReadRegistryString(const char *subkey, const char *value_name);

// Starts the program at `path` with the single argument `argument`, waits for it to end and
// returns its exit status; -1 when it could not be started or its status cannot be read.
// Both texts are in the OEM code page (Windows) or UTF-8 (elsewhere).
int PL_RunProgram(const std::string &path, const std::string &argument);

// Converts text in the system's OEM code page to UTF-8. Where the OEM code page is UTF-8
// already, this is a copy.
std::string PL_OemToUtf8(const char *text);

// Creates one directory (parents are not created); false when it could not be made, for
// instance because it exists already.
bool PL_MakeDirectory(const char *path);

// Opens a web address in the user's browser; whether that worked is not reported.
void PL_OpenURL(const char *url);

// Horizontal dots per inch of the screen; false when the system cannot tell.
bool PL_ScreenDpi(int *dpi);

// Moves the file `from` over `to` in one step, replacing a file already there; false when the
// system refused, and then both files are as they were.
bool PL_ReplaceFile(const char *from, const char *to);

// Creates `path` as a new, empty file for writing (text mode) and opens it. Whatever stood at
// the path before (a file, or a link, which is removed and never followed) is replaced by a
// file of our own; when anything else still holds the name when the file is made, it fails.
// `private_to_user` makes the file readable and writable by the user alone where the system has
// such permissions. Null when the file cannot be created.
FILE *PL_CreateFileExclusive(const char *path, bool private_to_user);
