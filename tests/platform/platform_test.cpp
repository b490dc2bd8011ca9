// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/platform.h"

#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include "tests/support/syscall_faults.h"

#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#endif

TEST(Platform, ExecutableDirectoryHoldsThisTestProgram) {
    std::string directory;
    ASSERT_EQ(PL_ExecutableDirectory(&directory), 0);
    ASSERT_FALSE(directory.empty());
#ifdef _WIN32
    // A full path starts with its drive: "C:\".
    ASSERT_GE(directory.size(), 3u);
    EXPECT_EQ(directory.substr(1, 2), ":\\");
#else
    EXPECT_EQ(directory.front(), PL_DIR_SEPARATOR);
#endif
    EXPECT_EQ(directory.back(), PL_DIR_SEPARATOR);
    PL_FileStatus status{};
    const std::string self = directory + "platform_tests" + PL_EXE_SUFFIX;
    ASSERT_EQ(PL_GetFileStatus(self.c_str(), &status), 0) << self;
    EXPECT_TRUE(status.regular);
}

TEST(Platform, PrivateDirectoriesAreNewEachTimeAndOnlyTheUsersOwn) {
    TempDir dir;
    std::string first;
    std::string second;
    ASSERT_EQ(PL_MakePrivateDirectory(dir.path().c_str(), "run-", &first), 0);
    ASSERT_EQ(PL_MakePrivateDirectory(dir.path().c_str(), "run-", &second), 0);
    EXPECT_NE(first, second);
    const std::string prefix = dir.path() + PL_DIR_SEPARATOR_STR + "run-";
    // Searching backwards from position 0 can match at the start alone, so this is a "starts with"
    // test.
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_GE(first.size(), prefix.size() + 6) << "too few unpredictable characters";
    EXPECT_TRUE(std::filesystem::is_directory(first));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode; 0700 leaves read, write and search to the
    // owner and nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    EXPECT_EQ(PL_RemoveDirectory(first.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(first));
    // Removing a directory that is gone is reported, not passed over, so a caller can tell the two
    // outcomes apart.
    EXPECT_EQ(PL_RemoveDirectory(first.c_str()), ENOENT);

    std::string untouched = "as before";
    // The parent must exist already: it is not created on the way, and the output string keeps its
    // old text on failure.
    EXPECT_EQ(PL_MakePrivateDirectory(dir.File("missing").c_str(), "run-", &untouched), ENOENT);
    EXPECT_EQ(untouched, "as before");
}

TEST(Platform, OpenRegularFileRefusesDirectoriesAndReportsWhy) {
    TempDir dir;
    FILE *file = nullptr;
    ASSERT_EQ(PL_OpenRegularFile(dir.Write("a.cfg", "x").c_str(), false, &file), 0);
    EXPECT_EQ(fgetc(file), 'x');
    fclose(file);
    // Cleared because fclose leaves the old pointer value behind; the last check can then prove
    // that neither refused open stored a stream.
    file = nullptr;
    // On Linux a plain fopen for reading accepts a directory and fails at the first read, so the
    // refusal has to be made at the open.
    EXPECT_EQ(PL_OpenRegularFile(dir.path().c_str(), false, &file), EISDIR);
    EXPECT_EQ(PL_OpenRegularFile(dir.File("missing").c_str(), false, &file), ENOENT);
    EXPECT_EQ(file, nullptr);
}

// Both halves give the same texts, the C library's, and one of their own.
TEST(Platform, ErrorTextsAreTheSameEverywhere) {
    EXPECT_EQ(PL_ErrorText(PL_ERROR_NOT_REGULAR), "Not a regular file");
    EXPECT_EQ(PL_ErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(PL_ErrorText(ENOSPC), "No space left on device");
    EXPECT_EQ(PL_ErrorText(EACCES), "Permission denied");
}

#ifndef _WIN32

TEST(Platform, RunProgramPassesOneArgumentAndReturnsTheExitStatus) {
    TempDir dir;
    // Run by sh, the script finds its own path in $0, which is the one argument passed. It writes
    // that path to "seen" in its own directory, without a line end so that the bytes compare
    // equal, and then exits with 7.
    std::string script = dir.Write("game.sh", "printf '%s' \"$0\" > \"$(dirname \"$0\")/seen\"\n"
                                              "exit 7\n");
    int status = -1;
    // The return value says whether the program could be run; how it ended comes back separately
    // in status.
    EXPECT_EQ(PL_RunProgram("/bin/sh", script, &status), 0);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(ReadFileBytes(dir.File("seen")), script);
}

// Opening a pipe for reading normally blocks until a writer comes, and here none does, so an open
// that waits hangs the test instead of failing it. /dev/zero stands for a device whose data has no
// end, where reading to the end would not finish.
TEST(Platform, OpenRegularFileNeverWaitsOnAPipeOrReadsADevice) {
    TempDir dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string &path : {pipe, std::string("/dev/zero")}) {
        FILE *file = nullptr;
        EXPECT_EQ(PL_OpenRegularFile(path.c_str(), true, &file), PL_ERROR_NOT_REGULAR) << path;
        EXPECT_EQ(file, nullptr) << path;
    }
}

TEST(Platform, ResolveLinksFollowsEveryLinkOfTheLastComponent) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directory(dir.File("real"));
    // A relative target counts from the directory that holds the link, not from the working
    // directory. "real/file" is not created, so the chain ends at a name that does not exist.
    fs::create_symlink("real/file", dir.File("middle"));
    fs::create_symlink(dir.File("middle"), dir.File("link"));
    // Two steps are traced: "link" leads to the absolute path of "middle", whose relative target
    // then gives "real/file" under the temporary directory. A path that is no link, or does not
    // exist, comes back unchanged in the next two checks.
    EXPECT_EQ(PL_ResolveLinks(dir.File("link").c_str()), dir.File("real/file"));
    EXPECT_EQ(PL_ResolveLinks(dir.File("real").c_str()), dir.File("real"));
    EXPECT_EQ(PL_ResolveLinks(dir.File("none").c_str()), dir.File("none"));
    // A loop ends after a bounded number of steps, at some link of it.
    fs::create_symlink("loop-b", dir.File("loop-a"));
    fs::create_symlink("loop-a", dir.File("loop-b"));
    const std::string looped = PL_ResolveLinks(dir.File("loop-a").c_str());
    // Which of the two names comes out depends on how many steps are taken before giving up, so
    // both are accepted.
    EXPECT_TRUE(looped == dir.File("loop-a") || looped == dir.File("loop-b")) << looped;
}

TEST(Platform, PosixHasNoRegistryAndUtf8AsOemCodePage) {
    std::string value = "as before";
    // ENOSYS tells "no registry on this system" apart from a missing value, and the output string
    // stays as it was.
    EXPECT_EQ(PL_ReadRegistryString("Software\\Valve\\Steam", "InstallPath", &value), ENOSYS);
    EXPECT_EQ(value, "as before");
    // The bytes c3 a4 are one UTF-8 letter and must pass through unconverted. The escape \xa4 ends
    // before the l because that is no hex digit; a following letter from a to f would be taken
    // into it.
    EXPECT_EQ(PL_OemToUtf8("Sp\xc3\xa4ler"), "Sp\xc3\xa4ler");
}

#endif

TEST(Platform, RunProgramThatCannotStartSaysWhy) {
    TempDir dir;
    int status = 12345;
    EXPECT_EQ(PL_RunProgram(dir.File("no-such-game"), "@x", &status), ENOENT);
    // A status no real run would give shows that a failed start does not write to the output.
    EXPECT_EQ(status, 12345);
#ifndef _WIN32
    // A program that runs is no failure, whatever its status.
    EXPECT_EQ(PL_RunProgram("/bin/sh", "-c", &status), 0);
    // sh -c without a command is a usage error, which the shell ends with status 2. That belongs
    // in status, while the call itself still returns 0.
    EXPECT_EQ(status, 2);
#endif
}

// Names outside ASCII, and outside the ANSI code page of a western Windows (日本).
TEST(PlatformFiles, StatOpenAndRemoveTellFilesFromDirectories) {
    TempDir dir;
    const std::string file = dir.Write("Zoë vörn 日本.cfg", "abc");
    const std::string sub = dir.File("Größe ë ö 日本");
    ASSERT_EQ(PL_MakeDirectory(sub.c_str()), 0);
    // An existing directory is reported, so a caller that accepts one has to allow EEXIST itself.
    EXPECT_EQ(PL_MakeDirectory(sub.c_str()), EEXIST);

    struct Case {
        std::string path;
        int error;
        bool directory;
        bool regular;
    };
    // A trailing separator does not change the answer for a directory. A name below a missing
    // directory gives the same ENOENT as a missing name, although Windows has separate codes for
    // the two, and so does an empty path.
    const Case cases[] = {
        {file, 0, false, true},
        {sub, 0, true, false},
        {sub + PL_DIR_SEPARATOR, 0, true, false},
        {dir.File("missing"), ENOENT, false, false},
        {dir.File("missing") + PL_DIR_SEPARATOR + "x", ENOENT, false, false},
        {"", ENOENT, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        PL_FileStatus status{};
        // Both flags start as the opposite of what is expected, so a call that returns 0 without
        // filling them in fails the comparison.
        status.directory = !c.directory;
        status.regular = !c.regular;
        ASSERT_EQ(PL_GetFileStatus(c.path.c_str(), &status), c.error);
        if (c.error == 0) {
            EXPECT_EQ(status.directory, c.directory);
            EXPECT_EQ(status.regular, c.regular);
            if (c.regular) {
                // Checked for files alone, because the link count of a directory differs between
                // file systems.
                EXPECT_EQ(status.links, 1u);
            }
        }
    }

    FILE *in = nullptr;
    ASSERT_EQ(PL_OpenFile(file.c_str(), "rb", &in), 0);
    // Larger than the file, so a count of 3 shows that the end was reached, and zero-filled, so
    // the 3 bytes read form a terminated string.
    char bytes[8] = {};
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, in), 3u);
    fclose(in);
    EXPECT_STREQ(bytes, "abc");
    in = nullptr;
    EXPECT_EQ(PL_OpenFile(dir.File("missing").c_str(), "rb", &in), ENOENT);
    EXPECT_EQ(in, nullptr);

    EXPECT_EQ(PL_RemoveFile(file.c_str()), 0);
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(PL_RemoveFile(file.c_str()), ENOENT) << "gone already";
    // The error number for a directory differs between systems, so the test asks just for a
    // failure and for the directory to survive it.
    EXPECT_NE(PL_RemoveFile(sub.c_str()), 0) << "a directory is no file";
    EXPECT_TRUE(FileExists(sub));

    // A file created afresh and moved over another, inside the directory.
    const std::string old_file =
        dir.Write("Größe ë ö 日本" + std::string(PL_DIR_SEPARATOR_STR) + "默认.cfg", "old");
    const std::string new_file = sub + PL_DIR_SEPARATOR + "neu ë.tmp";
    FILE *out = nullptr;
    ASSERT_EQ(PL_CreateFileExclusive(new_file.c_str(), true, &out), 0);
    fputs("new", out);
    // Closing flushes the text to the file and, on Windows, gives up the handle that would
    // otherwise stand in the way of the move.
    fclose(out);
    // The target exists at this point. The C runtime's rename refuses that on Windows, so
    // overwriting is part of what PL_ReplaceFile has to provide.
    EXPECT_EQ(PL_ReplaceFile(new_file.c_str(), old_file.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(old_file), "new");
    EXPECT_FALSE(FileExists(new_file));
}

// A refused replace tells its own reason, whatever errno held before, and changes nothing.
TEST(PlatformFiles, FailedReplaceReportsItsOwnReason) {
    TempDir dir;
    const std::string file = dir.Write("file.cfg", "old");
    const std::string sub = dir.File("sub");
    ASSERT_EQ(PL_MakeDirectory(sub.c_str()), 0);
    // With a file in it the directory is not empty, so even a system that lets a move replace an
    // empty directory must refuse, and "keep" shows afterwards that nothing was cleared away.
    dir.Write("sub" + std::string(PL_DIR_SEPARATOR_STR) + "keep", "x");
    struct Case {
        std::string from, to;
        int error;
    };
    const Case cases[] = {
        {dir.File("missing"), file, ENOENT},
        {file, dir.File("no-such-dir") + PL_DIR_SEPARATOR + "file.cfg", ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // A value that none of the cases expects: if the call returned a stale errno instead of
        // its own reason, ENOSPC would come out.
        errno = ENOSPC;
        EXPECT_EQ(PL_ReplaceFile(c.from.c_str(), c.to.c_str()), c.error);
    }
    // A directory in the way: refused for a reason of its own (which differs by system).
    errno = ENOSPC;
    const int error = PL_ReplaceFile(file.c_str(), sub.c_str());
    EXPECT_NE(error, 0);
    EXPECT_NE(error, ENOSPC);
    EXPECT_EQ(ReadFileBytes(file), "old");
    EXPECT_TRUE(FileExists(sub + PL_DIR_SEPARATOR + "keep"));
}

TEST(PlatformSave, WritesTheWholeTextOverTheFileAndLeavesNothingBeside) {
    TempDir dir;
    const std::string path = dir.Write("Zoë 日本.cfg", "old contents, longer than the new\n");
    for (PL_SaveKind kind : {PL_SaveKind::user_file, PL_SaveKind::private_copy}) {
        ASSERT_EQ(PL_SaveFile(path.c_str(), "a 1\nb 2\n", kind), 0);
        EXPECT_EQ(ReadTextFile(path), "a 1\nb 2\n");
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"Zoë 日本.cfg"});
    }
    const std::string fresh = dir.File("new.cfg");
    ASSERT_EQ(PL_SaveFile(fresh.c_str(), "c 3\n", PL_SaveKind::user_file), 0);
    EXPECT_EQ(ReadTextFile(fresh), "c 3\n");
    EXPECT_EQ(PL_SaveFile(dir.File("missing/x.cfg").c_str(), "c 3\n", PL_SaveKind::user_file),
              ENOENT);
    EXPECT_EQ(PL_SaveFile(dir.path().c_str(), "c 3\n", PL_SaveKind::user_file),
              PL_ERROR_NOT_REGULAR);
}

// Other names of the file (hard links) see the new contents: it is written in place, not
// replaced by a file of its own.
TEST(PlatformSave, FileWithOtherNamesKeepsThem) {
    TempDir dir;
    const std::string path = dir.Write("main.cfg", "old\n");
    const std::string other = dir.File("other name.cfg");
    std::error_code error;
    std::filesystem::create_hard_link(PathFromUtf8(path), PathFromUtf8(other), error);
    if (error) {
        SKIP_OUTSIDE_CI() << "this file system has no hard links: " << error.message();
    }
    ASSERT_EQ(PL_SaveFile(path.c_str(), "new, and longer than before\n", PL_SaveKind::user_file),
              0);
    EXPECT_EQ(ReadTextFile(other), "new, and longer than before\n");
    ASSERT_EQ(PL_SaveFile(path.c_str(), "short\n", PL_SaveKind::user_file), 0);
    EXPECT_EQ(ReadTextFile(other), "short\n");
    PL_FileStatus status{};
    ASSERT_EQ(PL_GetFileStatus(path.c_str(), &status), 0);
    EXPECT_EQ(status.links, 2u);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"main.cfg", "other name.cfg"}));
}

// The hidden names a save gives its new files: a dot, the file's name, a dot and a random part
// (16 hex digits from the Win32 half, six letters or digits as mkstemp's from the POSIX one).
#ifdef _WIN32
const char *const kSaveNames[] = {".main.cfg.0123456789abcdef", ".main.cfg.fedcba9876543210"};
#else
const char *const kSaveNames[] = {".main.cfg.aB3xY9", ".main.cfg.Qz7Kp2"};
#endif

// Holds a file open as a save that is still running holds its new file: locked (POSIX), or
// open without leave to delete it (Windows).
class HeldFile {
  public:
    // A failure to open or lock leaves file_ null, so the caller must check held() before relying
    // on the hold.
    explicit HeldFile(const std::string &path) {
#ifdef _WIN32
        // The C runtime opens files with sharing for reading and writing but not for deletion, so
        // removing this one fails while it is open.
        file_ = _wfopen(PathFromUtf8(path).c_str(), L"rb");
#else
        file_ = fopen(path.c_str(), "rb");
        // flock ties the lock to this open file, not to the process, so a save within the same
        // process that opens the file anew still meets it. An fcntl lock would not hold off its
        // own process.
        if (file_ != nullptr && flock(fileno(file_), LOCK_EX) != 0) {
            fclose(file_);
            file_ = nullptr;
        }
#endif
    }
    ~HeldFile() {
        if (file_ != nullptr) {
            // Closing also ends the hold, since no other descriptor shares the lock.
            fclose(file_);
        }
    }
    // A copy would close the same stream a second time.
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool held() const {
        return file_ != nullptr;
    }

  private:
    FILE *file_ = nullptr;
};

// A killed save leaves its hidden new file behind; the next save of the same file removes it,
// but never the file of a save still running, nor anything else.
TEST(PlatformSave, NextSaveRemovesWhatKilledSavesLeftAndNothingElse) {
    TempDir dir;
    const std::string path = dir.Write("main.cfg", "old\n");
    const std::string stale = dir.Write(kSaveNames[0], "cut");
    const std::string running = dir.Write(kSaveNames[1], "");
    HeldFile held(running);
    ASSERT_TRUE(held.held());
    const std::vector<std::string> others = {
        ".main.cfg.bak",
        std::string(kSaveNames[0]) + "0",
        std::string(".other.cfg") + (kSaveNames[0] + strlen(".main.cfg")),
        "main.cfg.tmp",
    };
    for (const std::string &name : others) {
        dir.Write(name, "someone else's\n");
    }
    ASSERT_EQ(PL_SaveFile(path.c_str(), "new\n", PL_SaveKind::user_file), 0);
    EXPECT_EQ(ReadTextFile(path), "new\n");
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(FileExists(running));
    for (const std::string &name : others) {
        EXPECT_EQ(ReadFileBytes(dir.File(name)), "someone else's\n") << name;
    }
}

#ifdef __linux__

ino_t InodeOf(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// The number the next descriptor this process opens will get.
int NextDescriptor() {
    const int fd = open("/", O_RDONLY | O_DIRECTORY);
    close(fd);
    return fd;
}

// A save's system calls failing for real, one way each: what the save says, and what the file
// and its directory hold afterwards.
TEST(PlatformSaveFaults, EachFailureIsReportedAndTheOldFileKept) {
    enum Where { alone, hard_linked };
    struct Case {
        const char *name;
        Where where;
        // The faults; the directory's descriptor, once known, where a fault names it.
        std::vector<SyscallFault> (*faults)(int directory_fd);
        int error;    // what PL_SaveFile returns
        int unsynced; // what it says of the directory's sync
        bool saved;   // the file holds the new text (else the old one)
        bool same_inode;
    };
    using Faults = std::vector<SyscallFault>;
    const Case cases[] = {
        // Only EPERM says the owner cannot be kept, and so leads to writing in place.
        {"fchown EPERM", alone,
         [](int) {
             return Faults{{SYS_fchown, EPERM, {}}};
         },
         0, 0, true, true},
        {"fchown EIO", alone,
         [](int) {
             return Faults{{SYS_fchown, EIO, {}}};
         },
         EIO, 0, false, true},
        {"fchown ENOSPC", alone,
         [](int) {
             return Faults{{SYS_fchown, ENOSPC, {}}};
         },
         ENOSPC, 0, false, true},
        {"fchown EDQUOT", alone,
         [](int) {
             return Faults{{SYS_fchown, EDQUOT, {}}};
         },
         EDQUOT, 0, false, true},
        {"fchown EINTR", alone,
         [](int) {
             return Faults{{SYS_fchown, EINTR, {}}};
         },
         EINTR, 0, false, true},
        // Interrupted for ever: given up after a bounded number of tries.
        {"pwrite EINTR for ever", alone,
         [](int) {
             return Faults{{SYS_pwrite64, EINTR, {}}};
         },
         EINTR, 0, false, true},
        {"pwrite EINTR for ever, in place", hard_linked,
         [](int) {
             return Faults{{SYS_pwrite64, EINTR, {}}};
         },
         EINTR, 0, false, true},
        // No unnamed files, and the named one cannot be looked at: it is removed, not left.
        {"no O_TMPFILE, fstat EIO", alone,
         [](int) {
             return Faults{
                 {SYS_openat, EOPNOTSUPP, SyscallFault::Match{2, O_TMPFILE, O_TMPFILE}},
                 {SYS_newfstatat, EIO, SyscallFault::Match{3, AT_EMPTY_PATH, AT_EMPTY_PATH}},
                 {SYS_fstat, EIO, {}}};
         },
         EIO, 0, false, true},
        // The new file is in its place; only the directory's entry may not be on the disk.
        {"directory sync EIO", alone,
         [](int directory_fd) {
             return Faults{{SYS_fsync, EIO,
                            SyscallFault::Match{0, ~0u, static_cast<unsigned>(directory_fd)}}};
         },
         0, EIO, true, false},
        {"directory sync EIO, in place", hard_linked,
         [](int directory_fd) {
             return Faults{{SYS_fsync, EIO,
                            SyscallFault::Match{0, ~0u, static_cast<unsigned>(directory_fd)}}};
         },
         0, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Write("main.cfg", "old contents, longer than the new\n");
        if (c.where == hard_linked) {
            std::filesystem::create_hard_link(path, dir.File("main.cfg.link"));
        }
        const ino_t inode = InodeOf(path);
        ChildResult result = RunInChild([&] {
            // The save opens its directory first, so it gets the lowest free descriptor.
            if (!FailSyscalls(c.faults(NextDescriptor()))) {
                ExitCannotRunHere(std::string("no seccomp filter: ") + strerror(errno));
            }
            int unsynced = -1;
            const int error = PL_SaveFile(path.c_str(), "new\n", PL_SaveKind::user_file, &unsynced);
            fprintf(stderr, "%d %d", error, unsynced);
        });
        SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, std::to_string(c.error) + " " + std::to_string(c.unsynced));
        EXPECT_EQ(ReadFileBytes(path), c.saved ? "new\n" : "old contents, longer than the new\n");
        EXPECT_EQ(InodeOf(path) == inode, c.same_inode);
        std::vector<std::string> expected = {"main.cfg"};
        if (c.where == hard_linked) {
            expected.push_back("main.cfg.link");
        }
        EXPECT_EQ(NamesIn(dir.path()), expected) << "left beside the file";
    }
}

// Lines of settings as a game's file holds them, `size` bytes in all, lines of many lengths.
std::string SettingsText(const std::string &name, size_t size) {
    std::string text;
    for (int i = 0; text.size() + 60 < size; ++i) {
        text += name + "_" + std::to_string(i) + " \"" + std::string(i % 41, 'v') + "\"\n";
    }
    text += name + "_last " + std::string(size - text.size() - name.size() - 7, 'x') + "\n";
    return text;
}

// A save in place killed as it writes, its write cut at the end of a page (as the kernel may
// cut it): the file holds the old text and whole lines of its copy only, never half a line,
// which a game would read as the line's value. Each page end in turn, through the file size
// limit, whose signal ends the save there.
TEST(PlatformSaveFaults, InPlaceSaveCutAtAnyPageEndLeavesWholeLinesOnly) {
    constexpr size_t kPage = 4096;
    constexpr int kCut = 9;
    const struct {
        const char *name;
        size_t old_size, new_size;
    } cases[] = {
        {"old text within a page", 3000, 2000},
        {"old text of two pages", 6000, 5000},
        {"old text of three pages", 10000, 2000},
        {"old text ending at a page end", 2 * kPage, 3000},
        {"new text longer, the copy after it", 6000, 13000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old_text = SettingsText("old", c.old_size);
        const std::string new_text = SettingsText("new", c.new_size);
        ASSERT_EQ(old_text.size(), c.old_size);
        std::set<std::string> old_lines;
        for (size_t at = 0; at < old_text.size();) {
            const size_t end = old_text.find('\n', at);
            old_lines.insert(old_text.substr(at, end - at));
            at = end + 1;
        }
        bool whole = false;
        for (size_t limit = (c.old_size / kPage + 1) * kPage; !whole; limit += kPage) {
            SCOPED_TRACE("cut at " + std::to_string(limit));
            ASSERT_LT(limit, 8 * kPage) << "the save never ended";
            TempDir dir;
            const std::string path = dir.Write("main.cfg", old_text);
            std::filesystem::create_hard_link(path, dir.File("main.cfg.link"));
            ChildResult result = RunInChild([&] {
                struct sigaction cut {};
                cut.sa_handler = [](int) { _exit(kCut); };
                sigemptyset(&cut.sa_mask);
                struct rlimit size {};
                getrlimit(RLIMIT_FSIZE, &size);
                size.rlim_cur = limit;
                if (sigaction(SIGXFSZ, &cut, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0) {
                    ExitCannotRunHere(std::string("no file size limit: ") + strerror(errno));
                }
                fprintf(stderr, "%d", PL_SaveFile(path.c_str(), new_text, PL_SaveKind::user_file));
            });
            SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
            const std::string bytes = ReadFileBytes(path);
            if (result.exit_status == 0) {
                EXPECT_EQ(result.err, "0");
                EXPECT_EQ(bytes, new_text);
                whole = true;
                continue;
            }
            ASSERT_EQ(result.exit_status, kCut) << result.err;
            ASSERT_EQ(bytes.size(), limit);
            ASSERT_EQ(bytes.substr(0, old_text.size()), old_text);
            for (size_t at = old_text.size(); at < bytes.size();) {
                size_t end = bytes.find('\n', at);
                end = end == std::string::npos ? bytes.size() : end;
                // The blanks that fill the rest of a page run on into the line after them.
                const size_t first = bytes.find_first_not_of(" \t", at);
                if (first < end) {
                    const std::string line = bytes.substr(first, end - first);
                    EXPECT_TRUE(old_lines.contains(line)) << "half a line: \"" << line << '"';
                }
                at = end + 1;
            }
        }
    }
}

// A file written in place (it has a second name) that another program holds locked: a lock let
// go soon is waited for, one held on is not waited for beyond a few seconds, and the save then
// says that the file is in use, leaving it as it was.
TEST(PlatformSave, LockOfAnotherProgramIsWaitedForAFewSecondsAtMost) {
    TempDir dir;
    const std::string path = dir.Write("main.cfg", "old\n");
    std::filesystem::create_hard_link(path, dir.File("main.cfg.link"));
    for (const bool let_go_soon : {true, false}) {
        SCOPED_TRACE(let_go_soon ? "let go soon" : "held on");
        const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_SH), 0);
        std::thread letting_go;
        if (let_go_soon) {
            letting_go = std::thread([held] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                close(held);
            });
        }
        // The second save's own text, so that a save past the lock would show.
        const int error =
            PL_SaveFile(path.c_str(), let_go_soon ? "new\n" : "newer\n", PL_SaveKind::user_file);
        if (let_go_soon) {
            letting_go.join();
            EXPECT_EQ(error, 0);
            EXPECT_EQ(ReadFileBytes(path), "new\n");
        } else {
            close(held);
            EXPECT_EQ(error, PL_ERROR_IN_USE);
            EXPECT_EQ(PL_ErrorText(error), "The file is in use by another program");
            EXPECT_EQ(ReadFileBytes(path), "new\n") << "the refused save changed it";
        }
    }
}

#endif

TEST(PlatformEnvironment, ValueOrNoneWhenUnset) {
    setenv("QV_PLATFORM_TEST_VALUE", "C:\\Users\\Zoë\\Vörn 日本", 1);
    EXPECT_EQ(PL_GetEnv("QV_PLATFORM_TEST_VALUE"), "C:\\Users\\Zoë\\Vörn 日本");
    // Longer than any first guess at the value's size.
    const std::string long_value(3000, 'v');
    setenv("QV_PLATFORM_TEST_VALUE", long_value.c_str(), 1);
    EXPECT_EQ(PL_GetEnv("QV_PLATFORM_TEST_VALUE"), long_value);
    unsetenv("QV_PLATFORM_TEST_VALUE");
    // An unset variable is an empty optional, which keeps it apart from a variable set to an empty
    // text.
    EXPECT_FALSE(PL_GetEnv("QV_PLATFORM_TEST_VALUE").has_value());
}

// What PL_SetEnv sets, the C runtime's getenv (which SDL reads) sees too; null removes it.
TEST(PlatformEnvironment, SetEnvIsSeenEverywhereAndNullRemoves) {
    ChildResult result = RunInChild([] {
        ASSERT_EQ(PL_SetEnv("QV_PLATFORM_TEST_SET", "Zoë 日本"), 0);
        EXPECT_EQ(PL_GetEnv("QV_PLATFORM_TEST_SET"), "Zoë 日本");
        EXPECT_EQ(GetEnvUtf8("QV_PLATFORM_TEST_SET"), "Zoë 日本");
        ASSERT_EQ(PL_SetEnv("QV_PLATFORM_TEST_SET", nullptr), 0);
        EXPECT_FALSE(PL_GetEnv("QV_PLATFORM_TEST_SET").has_value());
        EXPECT_FALSE(GetEnvUtf8("QV_PLATFORM_TEST_SET").has_value());
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// TEMP when it is set; otherwise, on POSIX systems, TMPDIR unless it is empty, then /tmp (never
// the working directory, which may be the home directory); Windows always has TEMP and keeps
// "." for a process started without it.
TEST(PlatformEnvironment, TemporaryDirectoryIsTempElseTheSystemsOwn) {
    struct Case {
        const char *temp;
        const char *tmpdir;
        std::string expected;
    };
    const Case cases[] = {
        {"/var/tmp/qv", "/tmp/other", "/var/tmp/qv"},
#ifdef _WIN32
        {nullptr, "C:\\other", "."},
#else
        {"", "/tmp/other", ""}, // a TEMP that is set counts, even empty
        {nullptr, "/tmp/other", "/tmp/other"},
        {nullptr, "", "/tmp"},
        {nullptr, nullptr, "/tmp"},
#endif
    };
    ChildResult result = RunInChild([&] {
        for (const Case &c : cases) {
            PL_SetEnv("TEMP", c.temp);
            PL_SetEnv("TMPDIR", c.tmpdir);
            EXPECT_EQ(PL_TemporaryDirectory(), c.expected)
                << "TEMP=" << (c.temp ? c.temp : "(unset)")
                << " TMPDIR=" << (c.tmpdir ? c.tmpdir : "(unset)");
        }
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

#ifdef _WIN32
TEST(PlatformEnvironment, WindowsHasNoUserDataDirectory) {
    std::string path = "untouched";
    EXPECT_EQ(PL_UserDataDirectory("quillaven-vorn", &path), ENOSYS);
    EXPECT_EQ(path, "untouched");
}
#else
// ${XDG_DATA_HOME:-$HOME/.local/share}/name, an XDG_DATA_HOME that is no absolute path ignored;
// what is missing is made for the user alone even under a loose umask, what exists keeps its
// mode, and something else in the way is an error that names no path.
TEST(PlatformEnvironment, UserDataDirectoryFollowsTheXdgRulesAndIsTheUsersOwn) {
    TempDir dir;
    const std::string home = dir.File("home");
    const std::string data = dir.File("data");
    struct Case {
        const char *name;
        std::optional<std::string> xdg_data_home;
        std::string expected;
        std::vector<std::string> made; // every one with mode 0700
    };
    const Case cases[] = {
        {"unset",
         std::nullopt,
         home + "/.local/share/quillaven-vorn",
         {home, home + "/.local", home + "/.local/share", home + "/.local/share/quillaven-vorn"}},
        {"empty",
         "",
         home + "/.local/share/quillaven-umbrane",
         {home + "/.local/share/quillaven-umbrane"}},
        {"relative",
         "data",
         home + "/.local/share/quillaven-runak",
         {home + "/.local/share/quillaven-runak"}},
        {"absolute", data, data + "/quillaven-tolvar", {data, data + "/quillaven-tolvar"}},
        {"absolute, existing", data, data + "/quillaven-tolvar", {}},
    };
    const char *const names[] = {"quillaven-vorn", "quillaven-umbrane", "quillaven-runak",
                                 "quillaven-tolvar", "quillaven-tolvar"};
    ChildResult result = RunInChild([&] {
        umask(002);
        ASSERT_EQ(PL_SetEnv("HOME", home.c_str()), 0);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE(c.name);
            PL_SetEnv("XDG_DATA_HOME", c.xdg_data_home ? c.xdg_data_home->c_str() : nullptr);
            std::string path;
            ASSERT_EQ(PL_UserDataDirectory(names[i], &path), 0);
            EXPECT_EQ(path, c.expected);
            for (const std::string &made : c.made) {
                struct stat st;
                ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
                EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
                EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
            }
        }
        // One the user made as he likes stays so.
        ASSERT_EQ(chmod((data + "/quillaven-tolvar").c_str(), 0750), 0);
        std::string path;
        ASSERT_EQ(PL_UserDataDirectory("quillaven-tolvar", &path), 0);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);

        // A file where a directory should be.
        PL_SetEnv("XDG_DATA_HOME", nullptr);
        const std::string file_home = dir.Write("a-file", "x");
        ASSERT_EQ(PL_SetEnv("HOME", file_home.c_str()), 0);
        path = "untouched";
        EXPECT_EQ(PL_UserDataDirectory("quillaven-vorn", &path), ENOTDIR);
        EXPECT_EQ(path, "untouched");
        ASSERT_EQ(PL_SetEnv("XDG_DATA_HOME", file_home.c_str()), 0);
        EXPECT_EQ(PL_UserDataDirectory("quillaven-vorn", &path), ENOTDIR);
        EXPECT_EQ(path, "untouched");
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
}
#endif

// A run's files and directories, registered for removal, go when a termination signal ends the
// process (newest first, so that the directory is empty by its turn) and the process ends as
// the signal ends it; a path taken off the list stays.
TEST(PlatformEnd, TerminationSignalRemovesTheRunsPathsAndEndsTheProcess) {
#ifdef _WIN32
    // Windows raises no signal from outside; Ctrl+C and Ctrl+Break reach the C runtime as these.
    const int signals[] = {SIGINT, SIGBREAK, SIGTERM};
#else
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
#endif
    for (int signal_number : signals) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        const std::string run = dir.File("run");
        const std::string file = run + PL_DIR_SEPARATOR_STR + "quillave.rsp";
        const std::string kept = dir.Write("kept", "x");
        ChildResult result = RunInChild([&] {
            // Installed in the child, so the signal handling of the test program stays as it is.
            PL_EndOnTerminationSignals();
            ASSERT_EQ(PL_MakeDirectory(run.c_str()), 0);
            ASSERT_EQ(PL_RemoveAtEnd(run.c_str()), 0);
            FILE *response = nullptr;
            ASSERT_EQ(PL_OpenFile(file.c_str(), "w", &response), 0);
            fclose(response);
            ASSERT_EQ(PL_RemoveAtEnd(file.c_str()), 0);
            ASSERT_EQ(PL_RemoveAtEnd(kept.c_str()), 0);
            // Registered and then taken off, so the file tests the forgetting and not merely a
            // path that was left out.
            PL_ForgetAtEnd(kept.c_str());
#ifdef _WIN32
            raise(signal_number);
#else
            // With the signal unblocked and no other thread to take it, kill delivers it before
            // returning, so the next statement is not reached.
            kill(getpid(), signal_number);
#endif
            // Shows up in the captured output, and fails the check for empty output, if the
            // process outlives the signal.
            printf("went on\n");
        });
        EXPECT_EQ(result.exit_status, -1) << "not ended by the signal";
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(run)));
        EXPECT_TRUE(FileExists(kept));
    }
}

TEST(PlatformEnd, ExitRemovesWhatIsStillRegistered) {
    TempDir dir;
    const std::string run = dir.File("run");
    const std::string done = dir.File("done");
    ChildResult result = RunInChild([&] {
        ASSERT_EQ(PL_MakeDirectory(run.c_str()), 0);
        ASSERT_EQ(PL_RemoveAtEnd(run.c_str()), 0);
        ASSERT_EQ(PL_MakeDirectory(done.c_str()), 0);
        ASSERT_EQ(PL_RemoveAtEnd(done.c_str()), 0);
        PL_ForgetAtEnd(done.c_str());
        // exit runs the handlers registered for a normal end, unlike _exit, and the clean-up must
        // leave the status of 7 as it is.
        exit(7);
    });
    EXPECT_EQ(result.exit_status, 7);
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(run)));
    EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(done)));
}

// No small fixed number of places: a long run that keeps registering (and a path whose removal
// keeps failing stays registered) never finds the list full.
TEST(PlatformEnd, ListHasNoSmallLimit) {
    TempDir dir;
    constexpr int kPaths = 1000;
    ChildResult result = RunInChild([&] {
        for (int i = 0; i < kPaths; ++i) {
            const std::string path = dir.Write("p" + std::to_string(i), "x");
            ASSERT_EQ(PL_RemoveAtEnd(path.c_str()), 0) << i;
            if (i % 2 == 1) {
                PL_ForgetAtEnd(path.c_str());
            }
        }
        exit(0);
    });
    EXPECT_EQ(result.exit_status, 0);
    for (int i = 0; i < kPaths; ++i) {
        EXPECT_EQ(FileExists(dir.File("p" + std::to_string(i))), i % 2 == 1) << i;
    }
}

// Setups starting at once, each removing what ended runs left and then making its own run
// directory, as every setup starts: one may find another's new directory before that one holds
// it and take it for a left one, but the other then makes a new one, and never fails.
TEST(PlatformEnd, SetupsStartingAtOnceEachGetARunDirectory) {
    TempDir dir;
    const std::string runs = dir.File("runs");
    ASSERT_EQ(PL_MakeDirectory(runs.c_str()), 0);
    constexpr int kSetups = 8;
    constexpr int kStarts = 400;
    std::atomic<int> failures{0};
    std::atomic<int> first_error{0};
    std::vector<std::thread> setups;
    for (int i = 0; i < kSetups; ++i) {
        setups.emplace_back([&] {
            for (int start = 0; start < kStarts; ++start) {
                PL_RemoveEndedRuns(runs.c_str(), "run-");
                std::string run;
                const int error = PL_MakeRunDirectory(runs.c_str(), "run-", &run);
                if (error != 0) {
                    ++failures;
                    int none = 0;
                    first_error.compare_exchange_strong(none, error);
                    continue;
                }
                // Ended: its directory is one a run left, for the others to remove.
                PL_ForgetAtEnd(run.c_str());
            }
        });
    }
    for (std::thread &setup : setups) {
        setup.join();
    }
    EXPECT_EQ(failures.load(), 0) << "of " << kSetups * kStarts
                                  << " starts; the first: " << PL_ErrorText(first_error.load());
    PL_RemoveEndedRuns(runs.c_str(), "run-");
    EXPECT_EQ(NamesIn(runs), std::vector<std::string>{});
}

#ifndef _WIN32
// A run directory is held by its process and by the programs it starts: a termination signal
// that ends the process while its program runs leaves the run's files to the program, and
// PL_RemoveEndedRuns removes them only once the program has ended too; a directory nobody holds
// goes with what is in it, and names that are none of a run's stay.
TEST(PlatformEnd, RunDirectoryStaysWhileItsProgramRuns) {
    TempDir dir;
    const std::string game =
        dir.Write("game.sh", "#!/bin/sh\n"
                             // The test reads the forked process's output to its end.
                             "exec >/dev/null 2>&1\n"
                             "kill -TERM $PPID\n"
                             "while kill -0 $PPID 2>/dev/null; do sleep 0.01; done\n"
                             // Whole or not there: the test waits for the name.
                             "cat \"$1\" > \"$(dirname \"$0\")/reading\"\n"
                             "mv \"$(dirname \"$0\")/reading\" \"$(dirname \"$0\")/read-late\"\n"
                             "while [ ! -e \"$(dirname \"$0\")/end-now\" ]; do sleep 0.01; done\n");
    ASSERT_EQ(chmod(game.c_str(), 0755), 0);
    const std::string runs = dir.File("runs");
    ASSERT_EQ(PL_MakeDirectory(runs.c_str()), 0);
    const std::string left = runs + "/run-Ab3dE9";
    ASSERT_EQ(PL_MakeDirectory(left.c_str()), 0);
    FILE *file = nullptr;
    ASSERT_EQ(PL_OpenFile((left + "/quillave.rsp").c_str(), "w", &file), 0);
    fclose(file);
    const std::string other = runs + "/run-other-name";
    ASSERT_EQ(PL_MakeDirectory(other.c_str()), 0);

    ChildResult result = RunInChild([&] {
        PL_EndOnTerminationSignals();
        std::string run;
        ASSERT_EQ(PL_MakeRunDirectory(runs.c_str(), "run-", &run), 0);
        const std::string response = run + "/quillave.rsp";
        FILE *out = nullptr;
        ASSERT_EQ(PL_OpenFile(response.c_str(), "w", &out), 0);
        fputs("-one\n", out);
        fclose(out);
        ASSERT_EQ(PL_RemoveAtEnd(response.c_str()), 0);
        // A second process of ours cannot take a held directory for a left one.
        PL_RemoveEndedRuns(runs.c_str(), "run-");
        ASSERT_TRUE(FileExists(response)) << "a held run was removed";
        ASSERT_FALSE(std::filesystem::exists(left)) << "a left run was not removed";
        int status = 0;
        PL_RunProgram(game, response, &status);
        printf("went on\n");
    });
    EXPECT_EQ(result.exit_status, -1) << "not ended by the signal";
    EXPECT_EQ(result.out, "");
    for (int i = 0; i < 500 && !FileExists(dir.File("read-late")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadFileBytes(dir.File("read-late")), "-one\n");
    PL_RemoveEndedRuns(runs.c_str(), "run-");
    EXPECT_EQ(NamesIn(runs).size(), 2u) << "the running program's directory was removed";
    dir.Write("end-now", "");
    bool removed = false;
    for (int i = 0; i < 500 && !removed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PL_RemoveEndedRuns(runs.c_str(), "run-");
        removed = NamesIn(runs).size() == 1;
    }
    EXPECT_TRUE(removed) << "the ended run was left";
    EXPECT_TRUE(std::filesystem::exists(other));
}
#endif
