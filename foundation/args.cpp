// SPDX-License-Identifier: GPL-2.0-or-later
#include "foundation/args.h"

#include "foundation/error.h"
#include "foundation/message.h"
#include "foundation/misc.h"
#include "foundation/zone.h"
#include "platform/platform.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

int qv_argc = 0;
char **qv_argv = nullptr;

namespace {

// Room of the vector that replaces the argument list after a response file. The last entry stays
// null, so the list remains terminated like the one the process was started with.
constexpr int kMaxArgs = 100;

// The vector that replaces the argument list while one response file is expanded.
class NewArgs {
  public:
    explicit NewArgs(const char *file_name)
        : file_name_(file_name),
          args_(static_cast<char **>(Z_Malloc(kMaxArgs * sizeof(char *), PU_STATIC, nullptr))) {
        for (int i = 0; i < kMaxArgs; ++i) {
            args_[i] = nullptr;
        }
    }

    void Append(char *arg) {
        if (count_ >= kMaxArgs - 1) {
            I_Error("Too many arguments after expanding response file '%s' (at most %i)",
                    file_name_, kMaxArgs - 1);
        }
        args_[count_++] = arg;
    }

    int count() const { return count_; }
    char **args() const { return args_; }

  private:
    const char *file_name_;
    char **args_;
    int count_ = 0;
};

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// The whole file (`size_found` bytes, as far as its end lies) plus one byte for the terminator
// of a last word that ends the file.
char *ReadWholeFile(FILE *handle, const char *file_name, unsigned long long size_found,
                    long *length) {
    if (size_found >= static_cast<unsigned long long>(INT_MAX)) {
        I_Error("Failed to read full contents of '%s'", file_name);
    }
    *length = static_cast<long>(size_found);
    char *contents =
        static_cast<char *>(Z_Malloc(static_cast<int>(*length) + 1, PU_STATIC, nullptr));
    size_t size = static_cast<size_t>(*length);
    size_t done = 0;
    while (done < size) {
        size_t n = fread(contents + done, 1, size - done, handle);
        if (n == 0) {
            I_Error("Failed to read full contents of '%s'", file_name);
        }
        done += n;
    }
    contents[size] = '\0';
    return contents;
}

// Cuts the contents into words in place, appending each to `args`.
void SplitWords(char *contents, long length, const char *file_name, NewArgs *args) {
    char *end = contents + length;
    char *p = contents;
    for (;;) {
        while (p < end && isspace(static_cast<unsigned char>(*p))) {
            ++p;
        }
        if (p >= end) {
            return;
        }
        if (*p == '"') {
            char *word = ++p;
            while (p < end && *p != '"' && *p != '\n') {
                ++p;
            }
            if (p >= end || *p == '\n') {
                I_Error("Quotes unclosed in response file '%s'", file_name);
            }
            *p++ = '\0';
            args->Append(word);
        } else {
            char *word = p;
            while (p < end && !isspace(static_cast<unsigned char>(*p))) {
                ++p;
            }
            // At the end this writes the extra byte after the contents.
            *p = '\0';
            if (p < end) {
                ++p;
            }
            args->Append(word);
        }
    }
}

} // namespace

void M_SetArgs(int argc, char **argv) {
    qv_argc = argc;
    qv_argv = argv;
}

int M_ArgIndex(const char *name, int following) {
    for (int i = 1; i < qv_argc - following; ++i) {
        if (strcasecmp(name, qv_argv[i]) == 0) {
            return i;
        }
    }
    return 0;
}

bool M_ArgExists(const char *name) {
    return M_ArgIndex(name, 0) > 0;
}

const char *M_ExecutableName() {
    const char *separator = strrchr(qv_argv[0], PL_DIR_SEPARATOR);
    return separator != nullptr ? separator + 1 : qv_argv[0];
}

void M_ExpandResponseFiles() {
    // Element 0 is the program path, never a response file.
    for (int i = 1; i < qv_argc; ++i) {
        if (qv_argv[i][0] != '@') {
            continue;
        }
        const char *file_name = qv_argv[i] + 1;
        FILE *opened = nullptr;
        // A file is read as far as its end lies: /dev/null ends at once and so is empty.
        unsigned long long size = 0;
        int error = PL_OpenFileOfKnownLength(file_name, &opened, &size);
        FileHandle handle(opened);
        if (error != 0) {
            // A pipe, a terminal or a directory has no end to read up to.
            if (error == EISDIR || error == PL_ERROR_NOT_REGULAR) {
                I_Error("Failed to read full contents of '%s'", file_name);
            }
            // Not a fatal error: the user only mistyped a name, no message box is wanted.
            I_Info("\nNo such response file!");
            I_Exit(1);
        }
        I_Info("Found response file %s!\n", file_name);

        long length = 0;
        char *contents = ReadWholeFile(handle.get(), file_name, size, &length);
        handle.reset();

        NewArgs args(file_name);
        for (int k = 0; k < i; ++k) {
            args.Append(qv_argv[k]);
        }
        SplitWords(contents, length, file_name, &args);
        for (int k = i + 1; k < qv_argc; ++k) {
            args.Append(qv_argv[k]);
        }

        // The old vector and its strings are left alone: the new list still points into them.
        // Scanning goes on after the first word taken from the file.
        qv_argc = args.count();
        qv_argv = args.args();
    }
}
