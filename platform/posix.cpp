// POSIX half of the platform layer: no registry, UTF-8 as the OEM code page, processes through
// posix_spawn, the browser through xdg-open.
#include "platform/platform.h"

#include <SDL.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

int PL_ExecutablePath(std::string *path) {
    std::vector<char> buffer(PATH_MAX + 1);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return errno;
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            path->assign(buffer.data(), static_cast<size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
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

std::string DirectoryOf(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path + 1)) : "";
}

const char *BaseName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

int PL_RunProgram(const std::string &path, const std::string &argument, int *status) {
    pid_t pid = -1;
    int error = Spawn({path.c_str(), argument.c_str(), nullptr}, false, &pid);
    if (error != 0) {
        return error;
    }
    *status = WaitForExit(pid);
    return 0;
}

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
    // The new name lives in the directory: without this a crash could still bring back the old
    // file, or no file at all.
    std::string directory = DirectoryOf(to);
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = ErrorOf(fsync(fd) == 0);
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

int PL_OpenRegularFile(const char *path, bool binary, FILE **file) {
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
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : PL_ERROR_NOT_REGULAR;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return StreamForDescriptor(fd, binary ? "rb" : "r", nullptr, file);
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

int PL_CreateFileBeside(const char *path, const PL_FileStatus *like, bool private_to_user,
                        FILE **file, std::string *created) {
    // A hidden name with a random part: mkstemp never opens a name that is already taken.
    std::string name = DirectoryOf(path) + "." + BaseName(path) + ".XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    mode_t mode;
    if (like != nullptr) {
        mode = static_cast<mode_t>(like->mode & 0777);
        // Only root may give a file away; for everyone else the owner stays, and so may the
        // group, which is all that the system allows.
        if (fchown(fd, static_cast<uid_t>(like->owner), static_cast<gid_t>(like->group)) != 0) {
            (void)!fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(like->group));
        }
    } else if (private_to_user) {
        mode = 0600;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) {
        int error = errno;
        close(fd);
        unlink(name.c_str());
        return error;
    }
    int error = StreamForDescriptor(fd, "w", name.c_str(), file);
    if (error == 0) {
        *created = name;
    }
    return error;
}

int PL_OpenFileForRewrite(const char *path, bool private_to_user, FILE **file) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // A file of our own, made just now: it is regular, and nothing else is to be checked.
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  private_to_user ? 0600 : 0666);
        if (fd < 0) {
            return errno;
        }
        return StreamForDescriptor(fd, "w", path, file);
    }
    if (fd < 0) {
        return errno;
    }
    struct stat st;
    int error = ErrorOf(fstat(fd, &st) == 0);
    if (error == 0 && !S_ISREG(st.st_mode)) {
        error = PL_ERROR_NOT_REGULAR;
    }
    if (error != 0) {
        close(fd);
        return error;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return StreamForDescriptor(fd, "w", nullptr, file);
}

int PL_FinishFile(FILE *file) {
    if (fflush(file) != 0 || ferror(file)) {
        return errno != 0 ? errno : EIO;
    }
    int fd = fileno(file);
    off_t end = ftello(file);
    if (end < 0 || ftruncate(fd, end) != 0 || fsync(fd) != 0) {
        return errno;
    }
    return 0;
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
