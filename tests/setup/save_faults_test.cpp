// SPDX-License-Identifier: GPL-2.0-or-later
// Saves of a real family's files under real faults: full small file systems in a private mount
// namespace, SIGKILL in the middle of saving, and files of other users (which needs root).
#include "config/config.h"
#include "foundation/args.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/multiplayer.h"
#include "tests/config/config_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#ifdef __linux__

#include "tests/support/full_disk.h"
#include "tests/support/syscall_faults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runak's extra file is longer than one 4 KiB page, so rewriting it in place needs a new block.
constexpr int kRunak = 2;
constexpr uid_t kNobody = 65534;
// A child that cannot make what its test needs says why and ends as SKIP_OUTSIDE_CI_IF_CANNOT_RUN
// expects.
[[noreturn]] void CannotRun(const std::string &what) {
    ExitCannotRunHere(what + ": " + strerror(errno));
}

// A child whose test went wrong before its check ends with another status, which fails it.
[[noreturn]] void Broken(const std::string &what) {
    fprintf(stderr, "%s", what.c_str());
    fflush(stderr);
    _exit(3);
}

// The setup's own start for Runak: the family's bindings and defaults, then both files read
// from the paths given with "-config" and "-extraconfig".
void StartRunak(const std::string &main_path, const std::string &extra_path) {
    SetTestArgs({"quillaven-setup", "-nogui", "-config", main_path, "-extraconfig", extra_path});
    ApplyGame(&game_families[kRunak]);
    BindGameVariables();
    SetChatMacroDefaults();
    SetPlayerNameDefault();
    M_LoadConfigFiles();
    fflush(stdout);
}

// Every failure of a save as "path: reason" lines.
std::string Failures(const ConfigSaveResult &result) {
    std::string text;
    for (const ConfigSaveFailure &failure : result.failures) {
        text += failure.path + ": " + failure.reason + "\n";
    }
    return text;
}

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// In a child: a private mount namespace with a small tmpfs at `dir` as the working directory.
void EnterSmallFileSystem(const std::string &dir) {
    MountSmallFileSystem(dir, 256, "0755");
    if (chdir(dir.c_str()) != 0) {
        CannotRun("chdir");
    }
}

enum class Full { blocks, inodes, both };

// Takes every block or every inode (or both) of the file system of the working directory.
void Fill(Full full) {
    if (full != Full::inodes) {
        int fd = open("filler", O_WRONLY | O_CREAT | O_EXCL, 0600);
        static const char page[4096] = {};
        while (fd >= 0 && write(fd, page, sizeof page) > 0) {
        }
        if (fd < 0 || errno != ENOSPC) {
            Broken(std::string("filling the blocks: ") + strerror(errno));
        }
        close(fd);
    }
    // Empty files take an inode each and no block.
    for (int i = 0; full != Full::blocks; ++i) {
        int fd = open(("inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno != ENOSPC) {
                Broken(std::string("filling the inodes: ") + strerror(errno));
            }
            return;
        }
        close(fd);
    }
}

// What a file holds compared with its old and its new contents.
std::string StateOf(const std::string &path, const std::string &old_bytes,
                    const std::string &new_bytes) {
    if (!fs::exists(path)) {
        return "missing";
    }
    const std::string bytes = ReadFileBytes(path);
    return bytes == old_bytes ? "old" : bytes == new_bytes ? "new" : "cut";
}

struct FullDiskCase {
    const char *name;
    Full full;
    bool unwritable_dir; // saved by an unprivileged user in a directory only root may write
    bool long_names;     // names too long for any other name beside them
    bool files_exist;
    const char *main_state;
    const char *extra_state;
    const char *reasons; // which of main and extra failed, as "main extra", "extra", ...
};

TEST(SaveOnAFullDisk, NeverCutsTheFileAndLeavesNothingBehind) {
    const std::string long_part(255 - 8, 'n');
    const FullDiskCase cases[] = {
        {"no block left", Full::blocks, false, false, true, "old", "old", "main extra"},
        {"no inode left", Full::inodes, false, false, true, "old", "old", "main extra"},
        {"neither block nor inode left", Full::both, false, false, true, "old", "old",
         "main extra"},
        // Written in place, which first puts a copy of the old text after it, so that a kill
        // leaves the old text or the new one: with no block left for that copy, both files keep
        // their old bytes.
        {"no block left, directory not writable", Full::blocks, true, false, true, "old", "old",
         "main extra"},
        {"no inode left, directory not writable", Full::inodes, true, false, true, "new", "new",
         ""},
        {"no block left, files with the longest names", Full::blocks, false, true, true, "old",
         "old", "main extra"},
        {"no block left, new files with the longest names", Full::blocks, false, true, false,
         "missing", "missing", "main extra"},
        {"no inode left, new files with the longest names", Full::inodes, false, true, false,
         "missing", "missing", "main extra"},
    };
    for (const FullDiskCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string main_name = c.long_names ? long_part + ".cfg" : "runak.cfg";
        const std::string extra_name = c.long_names ? long_part + ".xcf" : "quillaven-runak.cfg";
        ChildResult result = RunInChild([&] {
            EnterSmallFileSystem(dir.path());
            const std::string main_path = dir.File(main_name);
            const std::string extra_path = dir.File(extra_name);
            const std::string old_main = "snd_channels 4\n";
            const std::string old_extra = "snd_samplerate 22050\n";
            if (c.files_exist) {
                dir.Write(main_name, old_main);
                dir.Write(extra_name, old_extra);
            }
            StartRunak(main_path, extra_path);
            M_SetConfigValue("snd_samplerate", "48000");
            // The new contents, as a save with room gives them.
            const ConfigSaveResult with_room = M_SaveConfigFilesTo("new-main", "new-extra");
            if (!with_room.ok()) {
                Broken("saving with room: " + Failures(with_room));
            }
            const std::string new_main = ReadFileBytes("new-main");
            const std::string new_extra = ReadFileBytes("new-extra");
            unlink("new-main");
            unlink("new-extra");
            if (new_extra.size() <= 4096) {
                Broken("the extra file fits in one block");
            }
            if (c.unwritable_dir && (chown(main_path.c_str(), kNobody, kNobody) != 0 ||
                                     chown(extra_path.c_str(), kNobody, kNobody) != 0)) {
                CannotRun("chown");
            }
            Fill(c.full);
            if (c.unwritable_dir && (setresgid(kNobody, kNobody, kNobody) != 0 ||
                                     setresuid(kNobody, kNobody, kNobody) != 0)) {
                CannotRun("dropping to an unprivileged user");
            }
            const ConfigSaveResult saved = M_SaveConfigFiles();
            std::string reasons;
            for (const ConfigSaveFailure &failure : saved.failures) {
                const char *which = failure.path == main_path ? "main" : "extra";
                reasons += (reasons.empty() ? "" : " ") + std::string(which);
                if (failure.reason != "No space left on device") {
                    reasons += "(" + failure.reason + ")";
                }
            }
            std::vector<std::string> others;
            for (const std::string &name : NamesIn(".")) {
                if (name != main_name && name != extra_name && name != "filler" &&
                    name.rfind("inode", 0) != 0) {
                    others.push_back(name);
                }
            }
            fprintf(stderr, "%s|%s|%s|%s", StateOf(main_path, old_main, new_main).c_str(),
                    StateOf(extra_path, old_extra, new_extra).c_str(), reasons.c_str(),
                    Joined(others).c_str());
        });
        SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err,
                  std::string(c.main_state) + "|" + c.extra_state + "|" + c.reasons + "|");
    }
}

ChildResult RunAsNobody(const std::function<void()> &body);

// Everything a save may leave beside the two files: the hidden names of its new files.
std::vector<std::string> LeftBeside(const std::string &dir) {
    std::vector<std::string> names = NamesIn(dir);
    std::erase_if(names, [](const std::string &name) {
        return name == "runak.cfg" || name == "quillaven-runak.cfg" || name.ends_with(".link");
    });
    return names;
}

// Two settings that give files of different lengths, so a cut file is neither.
void SetState(int state) {
    M_SetConfigValue("player_name", state == 0 ? "a" : "a much longer player name than a");
    M_SetConfigValue("snd_channels", state == 0 ? "1" : "16");
}

struct SavedFiles {
    std::string main, extra;
};

// Both files as a setup that starts next reads them: loaded, and written again in full.
SavedFiles ReadBack(const std::string &main_path, const std::string &extra_path,
                    const TempDir &scratch) {
    const std::string main_copy = scratch.File("main");
    const std::string extra_copy = scratch.File("extra");
    ChildResult result = RunInChild([&] {
        StartRunak(main_path, extra_path);
        fprintf(stderr, "%s",
                Failures(M_SaveConfigFilesTo(main_copy.c_str(), extra_copy.c_str())).c_str());
    });
    EXPECT_EQ(result.err, "");
    return {ReadFileBytes(main_copy), ReadFileBytes(extra_copy)};
}

// Where the files of a kill loop are, and so how they are saved.
enum class SavedHow {
    replaced,    // a new file moved over the old one
    hard_linked, // each file has a second name: written in place
    unwritable,  // in a directory only root may write, saved as 65534: written in place
};

struct KillLoopCase {
    const char *name;
    SavedHow how;
    int runs;
};

TEST(SaveUnderSigkill, EveryFileIsOldOrNewWholeAndNothingStaysBeside) {
    const KillLoopCase cases[] = {
        {"replaced", SavedHow::replaced, 200},
        {"hard-linked, written in place", SavedHow::hard_linked, 320},
        {"in a directory the user cannot write, written in place", SavedHow::unwritable, 320},
    };
    for (const KillLoopCase &c : cases) {
        SCOPED_TRACE(c.name);
        const bool as_nobody = c.how == SavedHow::unwritable;
        if (as_nobody && geteuid() != 0) {
            if (RunningInCi()) {
                ADD_FAILURE() << "an unwritable directory needs root, which CI has";
            }
            printf("%s: left out (needs root)\n", c.name);
            continue;
        }
        TempDir dir;
        const std::string sub = dir.File("configs");
        ASSERT_TRUE(fs::create_directory(sub));
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string main_path = sub + "/runak.cfg";
        const std::string extra_path = sub + "/quillaven-runak.cfg";
        // The two states' bytes, as any save gives them.
        SavedFiles states[2];
        for (int state = 0; state < 2; ++state) {
            ChildResult result = RunInChild([&] {
                StartRunak(main_path, extra_path);
                SetState(state);
                const std::string scratch = dir.File("state");
                fprintf(stderr, "%s",
                        Failures(M_SaveConfigFilesTo(scratch.c_str(), (scratch + "x").c_str()))
                            .c_str());
            });
            ASSERT_EQ(result.exit_status, 0);
            ASSERT_EQ(result.err, "");
            states[state] = {ReadFileBytes(dir.File("state")), ReadFileBytes(dir.File("statex"))};
        }
        ASSERT_NE(states[0].main.size(), states[1].main.size());
        ASSERT_NE(states[0].extra.size(), states[1].extra.size());
        dir.Write("configs/runak.cfg", states[0].main);
        dir.Write("configs/quillaven-runak.cfg", states[0].extra);
        if (c.how == SavedHow::hard_linked) {
            fs::create_hard_link(main_path, main_path + ".link");
            fs::create_hard_link(extra_path, extra_path + ".link");
        }
        if (as_nobody) {
            ASSERT_EQ(chown(main_path.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(extra_path.c_str(), kNobody, kNobody), 0);
        }

        // The child saves for ever, alternating; it says when it is about to start.
        // The offsets' key is printed with the figures, so a failing run names what it drew.
        std::random_device entropy;
        const unsigned offsets_key = entropy();
        std::mt19937 random(offsets_key);
        std::uniform_int_distribution<int> offset_us(0, 4000);
        int mixed = 0;
        int left_after_kill = 0;
        std::vector<std::string> left_names;
        for (int run = 0; run < c.runs; ++run) {
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            fflush(stdout);
            fflush(stderr);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(ready[0]);
                // The paths it reports thousands of times would only bury the test's output.
                int null_fd = open("/dev/null", O_WRONLY);
                dup2(null_fd, STDOUT_FILENO);
                if (as_nobody && (setresgid(kNobody, kNobody, kNobody) != 0 ||
                                  setresuid(kNobody, kNobody, kNobody) != 0)) {
                    CannotRun("dropping to an unprivileged user");
                }
                StartRunak(main_path, extra_path);
                (void)!write(ready[1], "r", 1);
                for (int i = 0;; ++i) {
                    SetState(i % 2);
                    (void)M_SaveConfigFiles();
                }
            }
            close(ready[1]);
            char byte = 0;
            if (read(ready[0], &byte, 1) != 1) {
                close(ready[0]);
                int status = 0;
                waitpid(pid, &status, 0);
                const bool exited = WIFEXITED(status);
                FAIL() << "the saving child ended before it began, "
                       << (exited ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)))
                       << (exited && WEXITSTATUS(status) == kCannotRunHere
                               ? ": it could not become user 65534"
                               : "");
            }
            close(ready[0]);
            usleep(static_cast<useconds_t>(offset_us(random)));
            kill(pid, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

            const SavedFiles read = ReadBack(main_path, extra_path, dir);
            mixed += read.main != states[0].main && read.main != states[1].main;
            mixed += read.extra != states[0].extra && read.extra != states[1].extra;
            const std::vector<std::string> left = LeftBeside(sub);
            left_after_kill += static_cast<int>(left.size());
            left_names.insert(left_names.end(), left.begin(), left.end());
        }
        // A kill between naming the new file and moving it leaves it; the next save removes it.
        const auto save = [&] {
            StartRunak(main_path, extra_path);
            fprintf(stderr, "%s", Failures(M_SaveConfigFiles()).c_str());
        };
        ChildResult result = as_nobody ? RunAsNobody(save) : RunInChild(save);
        EXPECT_EQ(result.err, "");
        printf("%s: %d runs killed at random offsets (key %u): %d of %d files mixed, %d files "
               "left right after a kill, %zu after the next save\n",
               c.name, c.runs, offsets_key, mixed, 2 * c.runs, left_after_kill,
               LeftBeside(sub).size());
        EXPECT_EQ(mixed, 0) << "offsets key " << offsets_key;
        EXPECT_EQ(LeftBeside(sub), std::vector<std::string>{}) << "offsets key " << offsets_key;
        for (const std::string &name : left_names) {
            EXPECT_TRUE(name.rfind(".runak.cfg.", 0) == 0 ||
                        name.rfind(".quillaven-runak.cfg.", 0) == 0)
                << name;
        }
        // Once a save is whole the files hold its text alone.
        const std::string main = ReadFileBytes(main_path);
        const std::string extra = ReadFileBytes(extra_path);
        EXPECT_TRUE(main == states[0].main || main == states[1].main) << main;
        EXPECT_TRUE(extra == states[0].extra || extra == states[1].extra) << extra;
        if (c.how == SavedHow::hard_linked) {
            EXPECT_EQ(ReadFileBytes(main_path + ".link"), main);
        }
    }
}

// Two setups saving the same files at once: neither takes the other's new file for one a
// killed save left, so every save succeeds, and the files are always one of them whole.
TEST(SaveUnderSigkill, TwoInstancesSavingAtOnceNeverRemoveEachOthersFiles) {
    TempDir dir;
    const std::string main_path = dir.File("runak.cfg");
    const std::string extra_path = dir.File("quillaven-runak.cfg");
    constexpr int kSaves = 300;
    std::vector<pid_t> children;
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    fflush(stdout);
    fflush(stderr);
    for (int instance = 0; instance < 2; ++instance) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, STDOUT_FILENO);
            StartRunak(main_path, extra_path);
            std::string failures;
            for (int i = 0; i < kSaves; ++i) {
                SetState(i % 2);
                failures += Failures(M_SaveConfigFiles());
            }
            failures += "|";
            (void)!write(results[1], failures.data(), failures.size());
            _exit(0);
        }
        children.push_back(pid);
    }
    close(results[1]);
    std::string reported;
    char buffer[4096];
    for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;) {
        reported.append(buffer, static_cast<size_t>(n));
    }
    close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(reported, "||");
    EXPECT_EQ(LeftBeside(dir.path()), std::vector<std::string>{});
}

// The new files stand in their places, but the directory's new entries could not be put on the
// disk: that is no failed save (the launch or the end goes on), and standard error warns of what
// a power cut may take.
TEST(SaveWarnings, DirectorySyncFailingAfterTheMoveIsAWarningNotAFailure) {
    TempDir dir;
    const std::string main_path = dir.File("runak.cfg");
    const std::string extra_path = dir.File("quillaven-runak.cfg");
    ChildResult result = RunInChild([&] {
        StartRunak(main_path, extra_path);
        M_SetConfigValue("snd_channels", "16");
        // Each file's save opens its directory first, so it gets the lowest free descriptor.
        const int probe = open("/", O_RDONLY | O_DIRECTORY);
        close(probe);
        if (!FailSyscalls({{SYS_fsync, EIO, SyscallFault::Match{0, ~0u, unsigned(probe)}}})) {
            CannotRun("installing a seccomp filter");
        }
        printf("saved: %d\n", SaveConfigOrReport());
    });
    SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(result.out.ends_with("saved: 1\n")) << result.out;
    const std::string warning = " was saved, but the change may not survive a power cut: "
                                "Input/output error\n";
    EXPECT_EQ(result.err, "Warning: " + main_path + warning + "Warning: " + extra_path + warning);
    EXPECT_NE(ReadFileBytes(main_path).find("snd_channels                  16\n"),
              std::string::npos);
}

// Runs `body` in a child as user 65534 (files and directories are handed over first by the
// test itself); needs root to begin with.
ChildResult RunAsNobody(const std::function<void()> &body) {
    return RunInChild([&] {
        if (setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0) {
            CannotRun("dropping to an unprivileged user");
        }
        body();
    });
}

struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
    ino_t inode;
};

Ownership OwnershipOf(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino};
}

struct IdentityCase {
    const char *name;
    bool as_nobody;   // the save runs as 65534, else as root
    uid_t file_owner; // of both files, group the same
    mode_t file_mode;
    uid_t directory_owner;
    mode_t directory_mode;
};

// The files keep their owner, group, permissions and inode: a file of another user that the
// saver may write, a file root saves for another user, a file in a sticky directory.
TEST(SaveKeepsTheFile, OwnerGroupPermissionsAndInode) {
    if (geteuid() != 0) {
        SKIP_OUTSIDE_CI() << "these cases need root: files of other users";
    }
    const IdentityCase cases[] = {
        {"another user's writable file", true, 0, 0666, kNobody, 0755},
        {"root saving another user's file", false, kNobody, 0640, 0, 0755},
        {"another user's writable file in a sticky directory", true, 0, 0666, 0, 01777},
    };
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string sub = dir.File("configs");
        ASSERT_TRUE(fs::create_directory(sub));
        const std::string main_path = sub + "/runak.cfg";
        const std::string extra_path = sub + "/quillaven-runak.cfg";
        for (const std::string &path : {main_path, extra_path}) {
            dir.Write("configs/" + fs::path(path).filename().string(), "snd_channels 4\n");
            ASSERT_EQ(chown(path.c_str(), c.file_owner, c.file_owner), 0);
            ASSERT_EQ(chmod(path.c_str(), c.file_mode), 0);
        }
        ASSERT_EQ(chown(sub.c_str(), c.directory_owner, c.directory_owner), 0);
        ASSERT_EQ(chmod(sub.c_str(), c.directory_mode), 0);
        // The temporary directory itself must let 65534 through.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const Ownership before[] = {OwnershipOf(main_path), OwnershipOf(extra_path)};
        const auto save = [&] {
            StartRunak(main_path, extra_path);
            M_SetConfigValue("snd_channels", "16");
            fprintf(stderr, "%s", Failures(M_SaveConfigFiles()).c_str());
        };
        ChildResult result = c.as_nobody ? RunAsNobody(save) : RunInChild(save);
        SKIP_OUTSIDE_CI_IF_CANNOT_RUN(result);
        ASSERT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        int index = 0;
        for (const std::string &path : {main_path, extra_path}) {
            const Ownership after = OwnershipOf(path);
            EXPECT_EQ(after.owner, before[index].owner) << path;
            EXPECT_EQ(after.group, before[index].group) << path;
            EXPECT_EQ(after.mode, before[index].mode) << path;
            if (c.as_nobody) {
                // Only root could have given a new file the old owner: it was written in place.
                EXPECT_EQ(after.inode, before[index].inode) << path;
            }
            ++index;
        }
        EXPECT_NE(ReadFileBytes(main_path).find("snd_channels                  16\n"),
                  std::string::npos);
        EXPECT_EQ(NamesIn(sub), (std::vector<std::string>{"quillaven-runak.cfg", "runak.cfg"}));
    }
}

} // namespace

#endif
