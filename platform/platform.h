// The only interface to the operating system. Everything here has a Win32 implementation
// (win32.cpp) and a POSIX one (posix.cpp); CMake builds exactly one of them.
//
// Every text that crosses this interface is UTF-8, as all text inside the program is: paths,
// environment values, command lines and system messages. The Win32 half converts to and from
// UTF-16 and uses the wide calls, so names outside the ANSI code page work; nothing outside this
// layer opens, inspects, removes or renames a file or reads the environment itself.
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
// returns its exit status; -1 when it could not be started or its status cannot be read. When
// it could not be started and `failure` is given, *failure is set to the system's reason
// (otherwise it is left empty), so a status of -1 the program itself returned is told apart.
int PL_RunProgram(const std::string &path, const std::string &argument,
                  std::string *failure = nullptr);

// Converts text in the system's OEM code page to UTF-8. Where the OEM code page is UTF-8
// already, this is a copy.
std::string PL_OemToUtf8(const char *text);

// Creates one directory (parents are not created); false when it could not be made, for
// instance because it exists already.
bool PL_MakeDirectory(const char *path);

// Opens a file as fopen does, with the same mode texts; null (and errno set) when it cannot be
// opened.
FILE *PL_OpenFile(const char *path, const char *mode);

// What stands at a path, links followed.
struct PL_FileInfo {
    bool is_directory;
    bool is_regular; // an ordinary file: no directory, device or pipe
};

// False when nothing can be found at the path (or the system refuses to look).
bool PL_Stat(const char *path, PL_FileInfo *info);

// Removes a file (or a link, never what it points to); false when the system refused.
bool PL_RemoveFile(const char *path);

// The value of an environment variable; none when it is not set.
std::optional<std::string> PL_GetEnv(const char *name);

// Opens a web address in the user's browser; whether that worked is not reported.
void PL_OpenURL(const char *url);

// Horizontal dots per inch of the screen; false when the system cannot tell.
bool PL_ScreenDpi(int *dpi);

// Moves the file `from` over `to` in one step, replacing a file already there; false when the
// system refused (errno tells why), and then both files are as they were.
bool PL_ReplaceFile(const char *from, const char *to);

// Error codes below are errno values; this one stands for "something other than a regular file
// (a directory, a pipe, a device) is at the path".
inline constexpr int PL_ERROR_NOT_REGULAR = -2;

// The text of an error code, for messages to the user.
std::string PL_ErrorText(int error);

// Opens an existing regular file for reading (bytes when `binary`, else text) without ever
// waiting on a pipe or a device. Null when it cannot be opened; *error then tells why.
FILE *PL_OpenRegularFile(const char *path, bool binary, int *error);

// What stands at a path, symbolic links followed.
struct PL_FileStatus {
    bool regular;           // a regular file
    bool writable;          // this process may write it
    unsigned mode;          // permission bits (POSIX); 0 where the system has none
    long long owner, group; // POSIX owner and group; -1 where the system has none
};

// 0 and *status filled when something is at the path; otherwise the error (ENOENT when
// nothing is there).
int PL_GetFileStatus(const char *path, PL_FileStatus *status);

// The path with every symbolic link at its last component followed to the file it names, so
// a write through the result changes what the link points at; the path itself when it is no
// link (or the system has none). A link that points nowhere gives the path it points to.
std::string PL_ResolveLinks(const char *path);

// Creates a new file with a name of its own, which no other file can hold, in the directory of
// `path` and opens it for writing (text mode). It takes the permission bits and, where the
// system lets it, the owner of `like`; without `like`, the user alone may read and write it
// when `private_to_user` is set, and the usual permissions apply otherwise. Null when nothing
// can be created there (*error tells why); otherwise *created holds its path.
FILE *PL_CreateFileBeside(const char *path, const PL_FileStatus *like, bool private_to_user,
                          std::string *created, int *error);

// Opens the existing regular file at `path` for writing in place (text mode), keeping its
// contents until they are written over; when nothing is at the path a new file is created
// there. Null when it cannot be opened; *error then tells why.
FILE *PL_OpenFileForRewrite(const char *path, bool private_to_user, int *error);

// Flushes the file, cuts it at the current position and puts its contents on the disk; 0 or
// the error.
int PL_FinishFile(FILE *file);

// Creates a new directory inside `parent`, which only this user may enter, whose name is
// `prefix` followed by characters nobody can predict. Empty when it cannot be made; *error
// then tells why.
std::string PL_MakePrivateDirectory(const char *parent, const char *prefix, int *error);

// Removes an empty directory; false when it cannot.
bool PL_RemoveDirectory(const char *path);

// Creates `path` as a new, empty file for writing (text mode) and opens it. Whatever stood at
// the path before (a file, or a link, which is removed and never followed) is replaced by a
// file of our own; when anything else still holds the name when the file is made, it fails.
// `private_to_user` makes the file readable and writable by the user alone where the system has
// such permissions. Null when the file cannot be created.
FILE *PL_CreateFileExclusive(const char *path, bool private_to_user);
