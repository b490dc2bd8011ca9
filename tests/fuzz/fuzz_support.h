// SPDX-License-Identifier: GPL-2.0-or-later
// What every fuzz target shares: a fatal error or a process end becomes an exception that the
// target catches (an ordinary outcome of one input), a private scratch directory, the headless
// SDL set-up, and a check that reports a failed property as a finding.
#pragma once

#include "foundation/exit_hook.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Thrown where the program would have ended.
struct FuzzExit {
    int status;
};

inline void ThrowFuzzExit(int status) {
    throw FuzzExit{status};
}

// Installs the unwinding exit path; call once, from LLVMFuzzerInitialize or the first input.
inline void FuzzCatchExits() {
    I_SetExitHandler(ThrowFuzzExit);
}

// A directory of this process alone, made once, in memory where the system has such a place.
inline const std::string &FuzzScratchDirectory() {
    // Never destroyed: the exit handler that removes the directory still needs the name.
    static const std::string *directory = [] {
        // In memory where the system has /dev/shm and lets us write there (a container or a
        // chroot may not), otherwise in TMPDIR or /tmp.
        auto *name = new std::string("/dev/shm/qv-fuzz-XXXXXX");
        if (mkdtemp(name->data()) == nullptr) {
            const char *tmp = getenv("TMPDIR");
            *name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qv-fuzz-XXXXXX";
            if (mkdtemp(name->data()) == nullptr) {
                perror("mkdtemp");
                abort();
            }
        }
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzScratchDirectory(), ignored);
        });
        return name;
    }();
    return *directory;
}

// Headless SDL: no display and no GPU.
inline void FuzzHeadlessSdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Writes `bytes` exactly as the file at `path`.
inline void FuzzWriteFile(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        abort();
    }
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// A property that does not hold is a finding: report it and abort, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);       \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

// Takes typed values off the front of a fuzz input; past its end every value is zero.
class FuzzInput {
  public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    uint8_t Byte() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

    // Any 32-bit value.
    int Int() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | Byte();
        }
        return static_cast<int>(value);
    }

    // A value in [low, high].
    int Range(int low, int high) {
        const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
        const uint32_t value = static_cast<uint32_t>(Int());
        return span == 0 ? static_cast<int>(value)
                         : static_cast<int>(static_cast<uint32_t>(low) + value % span);
    }

    // Bytes up to the next NUL (or the end), at most `limit` of them.
    std::string Text(size_t limit = 256) {
        std::string text;
        while (size_ > 0 && text.size() < limit) {
            const uint8_t byte = Byte();
            if (byte == 0) {
                break;
            }
            text.push_back(static_cast<char>(byte));
        }
        return text;
    }

  private:
    const uint8_t *data_;
    size_t size_;
};
