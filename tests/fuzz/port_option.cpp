// SPDX-License-Identifier: GPL-2.0-or-later
// A "-port" value of any bytes up to a NUL, read as the UDP module starts (the module opens a
// socket on a free local port of its own and sends nothing). Checked: a plain decimal value is
// the module's port, cut to 16 bits past 65535 as the games cut it; the same text after a ':'
// gives an address the same port; and an address without a port takes the module's.
#include "foundation/args.h"
#include "net/sdl_udp.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/network_order.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The value of a text that starts with one to nine digits (whatever follows them), or -1.
long long PlainNumber(const std::string &text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > 9) {
        return -1;
    }
    return std::stoll(text.substr(0, digits));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzCatchExits();
    FuzzHeadlessSdl();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    std::string value = input.Text(64);
    std::vector<std::string> words = {"quillaven-setup", "-port", value};
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    M_SetArgs(static_cast<int>(words.size()), argv.data());

    // "-port" is read again by each start of the module.
    NET_SDL_Shutdown();
    NET_Failure failure;
    if (!NET_SDL_InitClient(&failure)) {
        return 0; // no socket to be had just now: nothing was read
    }
    const int port = NET_SDL_Port();
    FUZZ_CHECK(port >= 0 && port <= 65535);
    if (const long long plain = PlainNumber(value); plain >= 0) {
        FUZZ_CHECK(port == static_cast<int>(plain % 65536));
    }
    std::string host;
    uint16_t wire = 0;
    NET_SDL_SplitAddress(("10.0.0.1:" + value).c_str(), &host, &wire);
    FUZZ_CHECK(wire == WirePort(static_cast<unsigned int>(port)));
    NET_SDL_SplitAddress("10.0.0.1", &host, &wire);
    FUZZ_CHECK(wire == WirePort(static_cast<unsigned int>(port)));
    NET_SDL_Shutdown();
    M_SetArgs(0, nullptr);
    return 0;
}
