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

std::string PL_ExecutablePath() {
    std::vector<char> buffer(PATH_MAX + 1);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> PL_ReadRegistryString(const char *, const char *) {
    return std::nullopt;
}

namespace {

// Spawns argv[0] (searched on PATH when `search` is set) and returns its pid, or -1 with the
// error number in *error.
pid_t Spawn(const std::vector<const char *> &argv, bool search, int *error = nullptr) {
    pid_t pid = -1;
    char *const *args = const_cast<char *const *>(argv.data());
    int rc = search ? posix_spawnp(&pid, argv[0], nullptr, nullptr, args, environ)
                    : posix_spawn(&pid, argv[0], nullptr, nullptr, args, environ);
    if (error != nullptr) {
        *error = rc;
    }
    return rc == 0 ? pid : -1;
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

} // namespace

int PL_RunProgram(const std::string &path, const std::string &argument, std::string *failure) {
    int error = 0;
    pid_t pid = Spawn({path.c_str(), argument.c_str(), nullptr}, false, &error);
    if (failure != nullptr) {
        failure->clear();
    }
    if (pid < 0) {
        if (failure != nullptr) {
            *failure = strerror(error);
        }
        return -1;
    }
    return WaitForExit(pid);
}

std::string PL_OemToUtf8(const char *text) {
    return text;
}

bool PL_MakeDirectory(const char *path) {
    return mkdir(path, 0755) == 0;
}

FILE *PL_OpenFile(const char *path, const char *mode) {
    return fopen(path, mode);
}

bool PL_Stat(const char *path, PL_FileInfo *info) {
    struct stat status;
    if (stat(path, &status) != 0) {
        return false;
    }
    info->is_directory = S_ISDIR(status.st_mode);
    info->is_regular = S_ISREG(status.st_mode);
    return true;
}

bool PL_RemoveFile(const char *path) {
    return unlink(path) == 0;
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

void PL_OpenURL(const char *url) {
    // The browser is left running on its own; only the short-lived xdg-open is reaped.
    pid_t pid = Spawn({"xdg-open", url, nullptr}, true);
    if (pid >= 0) {
        WaitForExit(pid);
    }
}

bool PL_ScreenDpi(int *dpi) {
    float hdpi = 0.0f;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) != 0 || hdpi <= 0.0f) {
        return false;
    }
    *dpi = static_cast<int>(hdpi + 0.5f);
    return true;
}

bool PL_ReplaceFile(const char *from, const char *to) {
    return std::rename(from, to) == 0;
}

FILE *PL_CreateFileExclusive(const char *path, bool private_to_user) {
    // Removing first and then insisting on a new file means nobody else's file or link at this
    // name is ever written through; a name taken again in between makes the open fail.
    if (unlink(path) != 0 && errno != ENOENT) {
        return nullptr;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  private_to_user ? 0600 : 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE *file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        unlink(path);
    }
    return file;
}

std::string PL_ErrorText(int error) {
    if (error == PL_ERROR_NOT_REGULAR) {
        return "Not a regular file";
    }
    return strerror(error);
}

FILE *PL_OpenRegularFile(const char *path, bool binary, int *error) {
    // Without O_NONBLOCK opening a pipe that nobody writes waits for ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : PL_ERROR_NOT_REGULAR;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *file = fdopen(fd, binary ? "rb" : "r");
    if (file == nullptr) {
        *error = errno;
        close(fd);
    }
    return file;
}

int PL_GetFileStatus(const char *path, PL_FileStatus *status) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return errno;
    }
    status->regular = S_ISREG(st.st_mode);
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

std::string DirectoryOf(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path + 1)) : "";
}

const char *BaseName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

FILE *OpenForWriting(int fd, const char *remove_on_failure, int *error) {
    FILE *file = fdopen(fd, "w");
    if (file == nullptr) {
        *error = errno;
        close(fd);
        if (remove_on_failure != nullptr) {
            unlink(remove_on_failure);
        }
    }
    return file;
}

} // namespace

FILE *PL_CreateFileBeside(const char *path, const PL_FileStatus *like, bool private_to_user,
                          std::string *created, int *error) {
    // A hidden name with a random part: mkstemp never opens a name that is already taken.
    std::string name = DirectoryOf(path) + "." + BaseName(path) + ".XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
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
        *error = errno;
        close(fd);
        unlink(name.c_str());
        return nullptr;
    }
    FILE *file = OpenForWriting(fd, name.c_str(), error);
    if (file != nullptr) {
        *created = name;
    }
    return file;
}

FILE *PL_OpenFileForRewrite(const char *path, bool private_to_user, int *error) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const char *created = nullptr;
    if (fd < 0 && errno == ENOENT) {
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_to_user ? 0600 : 0666);
        created = path;
    }
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = PL_ERROR_NOT_REGULAR;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenForWriting(fd, created, error);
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

std::string PL_MakePrivateDirectory(const char *parent, const char *prefix, int *error) {
    // mkdtemp makes the directory with mode 0700 under a name nobody could have taken before.
    std::string name = std::string(parent) + "/" + prefix + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        *error = errno;
        return {};
    }
    return name;
}

bool PL_RemoveDirectory(const char *path) {
    return rmdir(path) == 0;
}
