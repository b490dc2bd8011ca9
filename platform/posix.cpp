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
