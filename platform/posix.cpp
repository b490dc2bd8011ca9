// SPDX-License-Identifier: GPL-2.0-or-later
// POSIX half of the platform layer: no registry, UTF-8 as the OEM code page, processes through
// posix_spawn, the browser through xdg-open. Portable to any POSIX system: what only Linux has
// comes through posix_system.h, from linux.cpp or, elsewhere, from portable.cpp.
#include "platform/platform.h"

#include "platform/in_place.h"
#include "platform/posix_system.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pwd.h>
#include <spawn.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/no_linux_names.h"

extern char **environ;

int PL_ExecutableDirectory(std::string *directory) {
    // POSIX has no call for it; SDL knows each system's own way (a link under /proc, sysctl, the
    // bundle).
    char *base = SDL_GetBasePath();
    if (base == nullptr) {
        return ENOENT;
    }
    *directory = base;
    SDL_free(base);
    return 0;
}

int PL_ReadRegistryString(const char *, const char *, std::string *) {
    return ENOSYS;
}

namespace {

// Spawns argv[0] (searched on PATH when `search` is set); 0 and *pid, or the error.
int Spawn(const std::vector<const char *> &argv, bool search, pid_t *pid) {
    char *const *args = const_cast<char *const *>(argv.data());
    return search ? posix_spawnp(pid, argv[0], nullptr, nullptr, args, environ)
                  : posix_spawn(pid, argv[0], nullptr, nullptr, args, environ);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0, or the errno of a call that reported failure.
int ErrorOf(bool succeeded) {
    return succeeded ? 0 : errno;
}

// A stream for a descriptor open for writing; on failure the descriptor is closed and
// `remove_on_failure`, a file made for this stream, removed.
int StreamForDescriptor(int fd, const char *mode, const char *remove_on_failure, FILE **file) {
    FILE *stream = fdopen(fd, mode);
    if (stream == nullptr) {
        int error = errno;
        close(fd);
        if (remove_on_failure != nullptr) {
            unlink(remove_on_failure);
        }
        return error;
    }
    *file = stream;
    return 0;
}

// A new or changed name lives in its directory: without this a crash could still bring back the
// old file, or no file at all. A file system that cannot sync a directory says EINVAL; there
// is nothing more to be done.
int SyncDirectory(int fd) {
    return fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

std::string DirectoryOf(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path + 1)) : "";
}

const char *BaseName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

std::string PL_OemToUtf8(const char *text) {
    return text;
}

int PL_MakeDirectory(const char *path) {
    return ErrorOf(mkdir(path, 0755) == 0);
}

int PL_OpenFile(const char *path, const char *mode, FILE **file) {
    FILE *opened = fopen(path, mode);
    if (opened == nullptr) {
        return errno;
    }
    *file = opened;
    return 0;
}

int PL_RemoveFile(const char *path) {
    return ErrorOf(unlink(path) == 0);
}

std::optional<std::string> PL_GetEnv(const char *name) {
    const char *value = getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The environment holds the system's own text, which here is UTF-8 already: the
    // conversion from the OEM code page is a copy.
    return PL_OemToUtf8(value);
}

int PL_SetEnv(const char *name, const char *value) {
    return ErrorOf(value == nullptr ? unsetenv(name) == 0 : setenv(name, value, 1) == 0);
}

std::string PL_TemporaryDirectory() {
    if (std::optional<std::string> temp = PL_GetEnv("TEMP")) {
        return *temp;
    }
    // An empty TMPDIR names no directory.
    std::optional<std::string> tmpdir = PL_GetEnv("TMPDIR");
    return tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp";
}

int PL_UserDataDirectory(const char *name, std::string *path) {
    std::string base;
    std::optional<std::string> data_home = PL_GetEnv("XDG_DATA_HOME");
    if (data_home && !data_home->empty() && data_home->front() == '/') {
        base = *data_home;
    } else {
        std::optional<std::string> home = PL_GetEnv("HOME");
        if (!home || home->empty()) {
            const struct passwd *user = getpwuid(getuid());
            if (user == nullptr || user->pw_dir == nullptr) {
                return ENOENT;
            }
            home = user->pw_dir;
        }
        base = *home + "/.local/share";
    }
    const std::string directory = base + "/" + name;
    // Each missing directory from the top down; one that exists keeps its mode.
    for (size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
        const std::string part = directory.substr(0, end);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (end == std::string::npos) {
            break;
        }
    }
    struct stat info;
    if (stat(directory.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    *path = directory;
    return 0;
}

int PL_SetWorkingDirectory(const char *path) {
    return ErrorOf(chdir(path) == 0);
}

void PL_ConnectStandardStreams() {}

int PL_OpenURL(const char *url) {
    // The browser is left running on its own; only the short-lived xdg-open is reaped.
    pid_t pid = -1;
    int error = Spawn({"xdg-open", url, nullptr}, true, &pid);
    if (error == 0) {
        WaitForExit(pid);
    }
    return error;
}

int PL_ScreenDpi(int *dpi) {
    float hdpi = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0 || hdpi <= 0.0f) {
        return ENOSYS;
    }
    *dpi = static_cast<int>(hdpi + 0.5f);
    return 0;
}

int PL_ReplaceFile(const char *from, const char *to) {
    if (std::rename(from, to) != 0) {
        return errno;
    }
    std::string directory = DirectoryOf(to);
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = SyncDirectory(fd);
    close(fd);
    return error;
}

int PL_CreateFileExclusive(const char *path, bool private_to_user, FILE **file) {
    // Removing first and then insisting on a new file means nobody else's file or link at this
    // name is ever written through; a name taken again in between makes the open fail.
    if (unlink(path) != 0 && errno != ENOENT) {
        return errno;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  private_to_user ? 0600 : 0666);
    if (fd < 0) {
        return errno;
    }
    return StreamForDescriptor(fd, "w", path, file);
}

namespace {

// Opens `path` for reading without waiting on a pipe; *length is the size of a regular file,
// or where a device says it ends when `devices` lets it be one.
int OpenForReading(const char *path, bool binary, bool devices, FILE **file,
                   unsigned long long *length) {
    // Without O_NONBLOCK opening a pipe that nobody writes waits for ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return error;
    }
    off_t end = st.st_size;
    const bool device = devices && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
    if (device) {
        // A terminal cannot say where it ends (ESPIPE); /dev/null ends at 0.
        end = lseek(fd, 0, SEEK_END);
        if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) {
            end = -1;
        }
    }
    if ((!S_ISREG(st.st_mode) && !device) || end < 0) {
        close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : PL_ERROR_NOT_REGULAR;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int error = StreamForDescriptor(fd, binary ? "rb" : "r", nullptr, file);
    if (error == 0 && length != nullptr) {
        *length = static_cast<unsigned long long>(end);
    }
    return error;
}

} // namespace

int PL_OpenRegularFile(const char *path, bool binary, FILE **file, unsigned long long *size) {
    return OpenForReading(path, binary, false, file, size);
}

int PL_OpenFileOfKnownLength(const char *path, FILE **file, unsigned long long *length) {
    return OpenForReading(path, true, true, file, length);
}

int PL_GetFileStatus(const char *path, PL_FileStatus *status) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return errno;
    }
    status->directory = S_ISDIR(st.st_mode);
    status->regular = S_ISREG(st.st_mode);
    status->links = static_cast<unsigned long>(st.st_nlink);
    // The effective ids decide, as they do for the open that would follow.
    status->writable = faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
    status->mode = st.st_mode & 07777;
    status->owner = st.st_uid;
    status->group = st.st_gid;
    return 0;
}

std::string PL_ResolveLinks(const char *path) {
    std::string current = path;
    // The same bound as the system's own for links within links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) {
            break;
        }
        std::string next(target.data(), static_cast<size_t>(n));
        if (next.empty()) {
            break;
        }
        // A relative target is relative to the directory that holds the link.
        if (next[0] != '/') {
            size_t slash = current.rfind('/');
            if (slash != std::string::npos) {
                next = current.substr(0, slash + 1) + next;
            }
        }
        current = next;
    }
    return current;
}

namespace {

// A descriptor closed when it goes.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// A call interrupted this many times in a row without getting anywhere is given up: a file
// system that says EINTR for ever would otherwise hold the save for ever.
constexpr int kInterruptedTries = 100;

int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
    for (int interrupted = 0; !bytes.empty();) {
        ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR && ++interrupted < kInterruptedTries) {
                continue;
            }
            return errno;
        }
        interrupted = 0;
        bytes.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return 0;
}

int ReadAll(int fd, std::string *contents) {
    contents->clear();
    char buffer[8192];
    int interrupted = 0;
    for (off_t offset = 0;;) {
        ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR && ++interrupted < kInterruptedTries) {
                continue;
            }
            return errno;
        }
        interrupted = 0;
        if (n == 0) {
            return 0;
        }
        contents->append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

// The hidden names of a save's new files: "." and the target's name, a dot and six letters or
// digits, as mkstemp makes them.
constexpr size_t kRandomLength = 6;
constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string TemporaryName(const std::string &base) {
    unsigned char random[kRandomLength];
    if (getentropy(random, sizeof random) != 0) {
        // Uniqueness, not secrecy, is what counts here: O_EXCL and linkat refuse a taken name.
        for (size_t i = 0; i < kRandomLength; ++i) {
            random[i] = static_cast<unsigned char>(rand());
        }
    }
    std::string name = "." + base + ".";
    for (unsigned char byte : random) {
        name += kNameLetters[byte % (sizeof kNameLetters - 1)];
    }
    return name;
}

bool IsTemporaryNameOf(const char *name, const std::string &base) {
    const size_t length = strlen(name);
    if (length != base.size() + 2 + kRandomLength || name[0] != '.' ||
        base.compare(0, base.size(), name + 1, base.size()) != 0 || name[base.size() + 1] != '.') {
        return false;
    }
    for (const char *c = name + base.size() + 2; *c != '\0'; ++c) {
        if (!isalnum(static_cast<unsigned char>(*c))) {
            return false;
        }
    }
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the new files that killed saves of `base` left in the directory: ours, or made for
// the target's owner (by root). Each save holds a lock on its file from the moment it has a
// name until it is renamed or removed, so a file whose lock can be taken belongs to nobody any
// more; one still locked is another instance saving right now and is left alone.
void RemoveStaleTemporaries(int dirfd, const std::string &base, uid_t target_owner) {
    DIR *directory = fdopendir(dup(dirfd));
    if (directory == nullptr) {
        return;
    }
    while (const dirent *entry = readdir(directory)) {
        if (!IsTemporaryNameOf(entry->d_name, base)) {
            continue;
        }
        Descriptor file(openat(dirfd, entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened;
        struct stat named;
        if (!file || fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            (opened.st_uid != geteuid() && opened.st_uid != target_owner) ||
            flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Still the file we locked, not one made under the same name since.
        if (fstatat(dirfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named)) {
            unlinkat(dirfd, entry->d_name, 0);
        }
    }
    closedir(directory);
}

// A new file beside the target, locked for as long as it is ours. `name` stays empty while it
// has none (an unnamed file, which a killed process leaves nowhere).
struct NewFile {
    Descriptor fd;
    std::string name;
};

int CreateNewFile(int dirfd, const std::string &base, bool unnamed, NewFile *file) {
    if (unnamed) {
        file->fd.reset(PL_OpenUnnamedFile(dirfd));
        if (file->fd) {
            flock(file->fd.get(), LOCK_EX);
            return 0;
        }
        // Systems and file systems without unnamed files say so in several ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            return errno;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(base);
        Descriptor fd(openat(dirfd, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        // Between the open and the lock another instance's clean-up may have taken the file
        // for a stale one: only a file still at its name is ours.
        flock(fd.get(), LOCK_EX);
        struct stat opened;
        if (fstat(fd.get(), &opened) != 0) {
            // Nobody takes a locked file for a stale one, so the name is still ours to remove.
            const int error = errno;
            unlinkat(dirfd, name.c_str(), 0);
            return error;
        }
        struct stat named;
        if (fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named)) {
            file->fd = std::move(fd);
            file->name = std::move(name);
            return 0;
        }
    }
    return EEXIST;
}

// Gives an unnamed file a hidden name of its own, so it can be moved over the target.
int NameNewFile(int dirfd, const std::string &base, NewFile *file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(base);
        const int error = PL_NameUnnamedFile(file->fd.get(), dirfd, name.c_str());
        if (error == 0) {
            file->name = std::move(name);
            return 0;
        }
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

void RemoveNewFile(int dirfd, NewFile *file) {
    if (!file->name.empty()) {
        unlinkat(dirfd, file->name.c_str(), 0);
        file->name.clear();
    }
    file->fd.reset();
}

class DescriptorInPlace final : public InPlaceFile {
  public:
    explicit DescriptorInPlace(int fd) : fd_(fd) {}
    int ReadAll(std::string *contents) override { return ::ReadAll(fd_, contents); }
    int WriteAt(unsigned long long offset, std::string_view bytes) override {
        return WriteAllAt(fd_, bytes, static_cast<off_t>(offset));
    }
    int Resize(unsigned long long size) override {
        return ErrorOf(ftruncate(fd_, static_cast<off_t>(size)) == 0);
    }
    int Sync() override { return ErrorOf(fsync(fd_) == 0); }

  private:
    int fd_;
};

// How long a save waits for another program's lock on the file it writes in place.
constexpr auto kLockWait = std::chrono::seconds(3);

// Locks the file against other writers, waiting a few seconds at most for a lock someone else
// holds; PL_ERROR_IN_USE when it stays taken. A file system without locks is written unlocked,
// as before there were any.
int LockWithinLimit(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(5);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return PL_ERROR_IN_USE;
        }
        usleep(static_cast<useconds_t>(std::chrono::microseconds(pause).count()));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    return 0;
}

// Writes the target itself: over its old contents when it `exists`, else as a new file of
// its own name (when nothing longer fits beside it), which a failed write removes again.
// *unsynced as for PL_SaveFile.
int WriteInPlace(int dirfd, const std::string &base, std::string_view text, bool exists,
                 mode_t mode, int *unsynced) {
    if (!exists) {
        Descriptor fd(openat(dirfd, base.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd) {
            return errno;
        }
        int error = WriteAllAt(fd.get(), text, 0);
        if (error == 0) {
            error = ErrorOf(fsync(fd.get()) == 0);
        }
        if (error != 0) {
            unlinkat(dirfd, base.c_str(), 0);
            return error;
        }
        *unsynced = SyncDirectory(dirfd);
        return 0;
    }
    Descriptor fd(openat(dirfd, base.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        return errno;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return PL_ERROR_NOT_REGULAR;
    }
    // Two saves in place at once would mix their bytes.
    if (const int error = LockWithinLimit(fd.get()); error != 0) {
        return error;
    }
    DescriptorInPlace file(fd.get());
    return RewriteInPlace(file, text);
}

// What a new file in the target's place must keep of the old one.
struct Identity {
    bool keep_owner;
    uid_t owner;
    gid_t group;
    mode_t mode;
};

// Codes of this file only, never returned: the new file could not take the old one's owner or
// group, or an unnamed file could not be given a name.
constexpr int kOwnerNotKept = -100;
constexpr int kNoName = -101;

// Makes the new file beside the target and writes it completely, ready to be moved.
int WriteNewFile(int dirfd, const std::string &base, std::string_view text,
                 const Identity &identity, bool unnamed, NewFile *file) {
    int error = CreateNewFile(dirfd, base, unnamed, file);
    if (error != 0) {
        return error;
    }
    const int fd = file->fd.get();
    // Only root may give a file away; anyone else keeps a file of another owner (or of a
    // group they are not in) by writing it in place. Any other failure (a failing or full disk)
    // is no reason to write the file in place: it fails the save.
    if (identity.keep_owner && fchown(fd, identity.owner, identity.group) != 0) {
        return errno == EPERM ? kOwnerNotKept : errno;
    }
    error = ErrorOf(fchmod(fd, identity.mode) == 0);
    if (error == 0) {
        error = WriteAllAt(fd, text, 0);
    }
    if (error == 0) {
        error = ErrorOf(fsync(fd) == 0);
    }
    if (error == 0 && file->name.empty()) {
        error = NameNewFile(dirfd, base, file);
        if (error != 0 && error != ENOSPC && error != EDQUOT && error != EIO) {
            error = kNoName;
        }
    }
    return error;
}

mode_t UsualMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

int PL_SaveFile(const char *path, std::string_view text, PL_SaveKind kind, int *unsynced) {
    int unsynced_here = 0;
    if (unsynced == nullptr) {
        unsynced = &unsynced_here;
    }
    *unsynced = 0;
    const bool user_file = kind == PL_SaveKind::user_file;
    const std::string directory = DirectoryOf(path);
    const std::string base = BaseName(path);
    if (base.empty()) {
        return EISDIR;
    }
    Descriptor dirfd(
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirfd) {
        return errno;
    }
    struct stat old;
    bool exists = false;
    if (user_file) {
        if (fstatat(dirfd.get(), base.c_str(), &old, 0) == 0) {
            exists = true;
            if (!S_ISREG(old.st_mode)) {
                return PL_ERROR_NOT_REGULAR;
            }
        } else if (errno != ENOENT) {
            return errno;
        }
    }
    RemoveStaleTemporaries(dirfd.get(), base, exists ? old.st_uid : geteuid());

    Identity identity{exists, 0, 0, 0600};
    if (exists) {
        identity = {true, old.st_uid, old.st_gid, static_cast<mode_t>(old.st_mode & 0777)};
    } else if (user_file) {
        identity.mode = UsualMode();
    }
    // Replacing a file with other names would split it from them.
    if (exists && old.st_nlink > 1) {
        return WriteInPlace(dirfd.get(), base, text, true, identity.mode, unsynced);
    }
    const long name_max = fpathconf(dirfd.get(), _PC_NAME_MAX);
    NewFile file;
    int error = 0;
    if (name_max > 0 && base.size() + 2 + kRandomLength > static_cast<size_t>(name_max)) {
        error = ENAMETOOLONG;
    } else {
        error = WriteNewFile(dirfd.get(), base, text, identity, true, &file);
        if (error == kNoName) {
            file.fd.reset();
            error = WriteNewFile(dirfd.get(), base, text, identity, false, &file);
        }
    }
    if (error == 0) {
        if (renameat(dirfd.get(), file.name.c_str(), dirfd.get(), base.c_str()) == 0) {
            file.name.clear();
            *unsynced = SyncDirectory(dirfd.get());
            return 0;
        }
        error = errno;
    }
    RemoveNewFile(dirfd.get(), &file);
    // A full, failing or over-quota disk leaves the file alone. What only a new name beside
    // the file meets (a directory the user may not write or whose sticky bit refuses the
    // replacement, a name too long for another beside it, an owner the user cannot give) is
    // avoided by writing the file itself.
    const bool avoided_in_place =
        error == kOwnerNotKept || error == EACCES || error == EPERM || error == ENAMETOOLONG;
    if (user_file && avoided_in_place && (exists || error == ENAMETOOLONG)) {
        return WriteInPlace(dirfd.get(), base, text, exists, identity.mode, unsynced);
    }
    return error == kOwnerNotKept || error == kNoName ? EPERM : error;
}

int PL_MakePrivateDirectory(const char *parent, const char *prefix, std::string *created) {
    // mkdtemp makes the directory with mode 0700 under a name nobody could have taken before.
    std::string name = std::string(parent) + "/" + prefix + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        return errno;
    }
    *created = name;
    return 0;
}

int PL_RemoveDirectory(const char *path) {
    return ErrorOf(rmdir(path) == 0);
}

namespace {

// The paths to remove at the end. A signal handler reads them, so a registration is a record
// that is never freed, published complete: `order` is 0 for a free record, else the rank of its
// registration, and the path is written only while it is 0. Free records are used again.
struct EndPath {
    std::atomic<unsigned> order{0};
    size_t capacity = 0;
    char *path = nullptr;
    EndPath *next = nullptr;
};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read from a signal handler");
std::atomic<EndPath *> end_paths{nullptr};
std::atomic<unsigned> end_path_rank{0};
// Set while PL_RunProgram waits for a program: its run's files are then left to it.
std::atomic<bool> program_running{false};
// Registrations and holds are made on the program's own threads, one at a time.
std::mutex end_paths_lock;

// The run directories this process holds: a descriptor of each with a lock on it, which the
// programs it starts inherit, so that the lock lasts as long as any of them runs.
struct HeldDirectory {
    std::string path;
    Descriptor fd;
};
std::vector<HeldDirectory> held_directories;

// Only calls that are safe in a signal handler.
void RemoveEndPaths() {
    for (;;) {
        EndPath *newest = nullptr;
        unsigned newest_order = 0;
        for (EndPath *slot = end_paths.load(); slot != nullptr; slot = slot->next) {
            const unsigned order = slot->order.load();
            if (order > newest_order) {
                newest = slot;
                newest_order = order;
            }
        }
        if (newest == nullptr) {
            return;
        }
        if (unlink(newest->path) != 0) {
            rmdir(newest->path);
        }
        newest->order.store(0);
    }
}

void EndOnSignal(int signal_number) {
    PL_RestoreTerminal();
    // A game still running reads its response file and its copies when it likes: they stay, and
    // the next run of the setup removes them once the game has ended (PL_RemoveEndedRuns).
    if (!program_running.load()) {
        RemoveEndPaths();
    }
    // Ended by the signal itself, so whoever waits for the setup sees why it ended.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

// Removes what a run directory holds and then the directory; entries that are no plain file or
// link, and so none of a run's, are left (and with them the directory).
void RemoveRunDirectory(int parent_fd, const char *name, int fd) {
    DIR *directory = fdopendir(dup(fd));
    if (directory != nullptr) {
        while (const dirent *entry = readdir(directory)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                unlinkat(fd, entry->d_name, 0);
            }
        }
        closedir(directory);
    }
    unlinkat(parent_fd, name, AT_REMOVEDIR);
}

} // namespace

int PL_MakeRunDirectory(const char *parent, const char *prefix, std::string *created) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        int error = PL_MakePrivateDirectory(parent, prefix, &name);
        if (error != 0) {
            return error;
        }
        // Between the making and the lock another setup starting may take it for one a run
        // left: gone, locked by that setup to remove it, or removed between our open and lock
        // (only a directory still at its name is ours). The other setup removes it.
        Descriptor fd(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const bool locked = fd && flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        if (!locked && (errno == ENOENT || errno == EWOULDBLOCK)) {
            continue;
        }
        struct stat opened;
        struct stat named;
        if (!locked || fstat(fd.get(), &opened) != 0) {
            error = errno;
            rmdir(name.c_str());
            return error;
        }
        if (lstat(name.c_str(), &named) != 0 || !SameFile(opened, named)) {
            continue;
        }
        error = PL_RemoveAtEnd(name.c_str());
        if (error != 0) {
            rmdir(name.c_str());
            return error;
        }
        std::lock_guard<std::mutex> hold(end_paths_lock);
        held_directories.push_back({name, std::move(fd)});
        *created = std::move(name);
        return 0;
    }
    return EEXIST;
}

void PL_RemoveEndedRuns(const char *parent, const char *prefix) {
    Descriptor parent_fd(open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *directory = parent_fd ? fdopendir(dup(parent_fd.get())) : nullptr;
    if (directory == nullptr) {
        return;
    }
    const size_t prefix_length = strlen(prefix);
    while (const dirent *entry = readdir(directory)) {
        // Only the names PL_MakePrivateDirectory gives: the prefix and six more characters.
        if (strncmp(entry->d_name, prefix, prefix_length) != 0 ||
            strlen(entry->d_name) != prefix_length + 6) {
            continue;
        }
        Descriptor fd(openat(parent_fd.get(), entry->d_name,
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        // Ours, and held by no process: its setup and every game it started have ended.
        if (!fd || fstat(fd.get(), &opened) != 0 || opened.st_uid != geteuid() ||
            flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        RemoveRunDirectory(parent_fd.get(), entry->d_name, fd.get());
    }
    closedir(directory);
}

int PL_RemoveAtEnd(const char *path) {
    static const bool at_exit = std::atexit(RemoveEndPaths) == 0;
    if (!at_exit) {
        return ENOMEM;
    }
    const size_t size = std::strlen(path) + 1;
    std::lock_guard<std::mutex> hold(end_paths_lock);
    EndPath *slot = nullptr;
    for (EndPath *free = end_paths.load(); free != nullptr && slot == nullptr; free = free->next) {
        if (free->order.load() == 0 && free->capacity >= size) {
            slot = free;
        }
    }
    if (slot == nullptr) {
        slot = new (std::nothrow) EndPath;
        char *storage = new (std::nothrow) char[size];
        if (slot == nullptr || storage == nullptr) {
            delete slot;
            delete[] storage;
            return ENOMEM;
        }
        slot->capacity = size;
        slot->path = storage;
        slot->next = end_paths.load();
        end_paths.store(slot);
    }
    std::memcpy(slot->path, path, size);
    slot->order.store(++end_path_rank);
    return 0;
}

void PL_ForgetAtEnd(const char *path) {
    std::lock_guard<std::mutex> hold(end_paths_lock);
    for (EndPath *slot = end_paths.load(); slot != nullptr; slot = slot->next) {
        if (slot->order.load() != 0 && std::strcmp(slot->path, path) == 0) {
            slot->order.store(0);
        }
    }
    std::erase_if(held_directories,
                  [path](const HeldDirectory &held) { return held.path == path; });
}

int PL_RunProgram(const std::string &path, const std::string &argument, int *status) {
    // The program inherits a copy of each held run directory's locked descriptor (only it:
    // they exist only while it is started), so its files count as in use until it ends.
    std::vector<Descriptor> inherited;
    {
        std::lock_guard<std::mutex> hold(end_paths_lock);
        for (const HeldDirectory &held : held_directories) {
            inherited.emplace_back(fcntl(held.fd.get(), F_DUPFD, 0));
        }
    }
    program_running.store(true);
    pid_t pid = -1;
    const int error = Spawn({path.c_str(), argument.c_str(), nullptr}, false, &pid);
    inherited.clear();
    if (error == 0) {
        *status = WaitForExit(pid);
    }
    program_running.store(false);
    return error;
}

void PL_EndOnTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = EndOnSignal;
    sigemptyset(&action.sa_mask);
    // The three block each other, so that a second one cannot cut the removal short.
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal_number, &action, nullptr);
    }
}
