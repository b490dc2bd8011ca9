// SPDX-License-Identifier: GPL-2.0-or-later
// Address texts as a master list or the join dialog gives them ("host", "host:port"), any bytes
// up to a NUL, through the UDP module's split and its at-once lookup (dotted addresses only:
// nothing here asks a name server). Checked: the host is the text before the first ':', the
// port the module's without one and the number after it where that is plain decimal; and an
// address taken at once reads back, through its text, as the very same endpoint, whose text
// names the port exactly when it is not 2342.
#include "net/lookup.h"
#include "net/net.h"
#include "net/sdl_udp.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/network_order.h"

#include <cstdint>
#include <string>

namespace {

// The value of a port text that starts with at most five digits worth at most 65535 (whatever
// follows them), or -1 for any other text.
long PlainPort(const std::string &text) {
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    if (digits == 0 || digits > 5) {
        return -1;
    }
    const long value = std::stol(text.substr(0, digits));
    return value <= 65535 ? value : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    const std::string text = input.Text(300);

    std::string host;
    uint16_t port = 0;
    NET_SDL_SplitAddress(text.c_str(), &host, &port);
    const size_t colon = text.find(':');
    FUZZ_CHECK(host == text.substr(0, colon));
    if (colon == std::string::npos) {
        FUZZ_CHECK(port == WirePort(static_cast<unsigned int>(NET_SDL_Port())));
    } else if (const long plain = PlainPort(text.substr(colon + 1)); plain >= 0) {
        FUZZ_CHECK(port == WirePort(static_cast<unsigned int>(plain)));
    }

    NET_Endpoint *endpoint = NET_SDL_Lookups.at_once(text.c_str());
    if (endpoint != nullptr) {
        const std::string shown = NET_EndpointText(endpoint);
        FUZZ_CHECK(NET_SDL_Lookups.at_once(shown.c_str()) == endpoint);
        std::string shown_host;
        uint16_t shown_port = 0;
        NET_SDL_SplitAddress(shown.c_str(), &shown_host, &shown_port);
        FUZZ_CHECK(shown_port == port);
        FUZZ_CHECK((shown.find(':') != std::string::npos) == (port != WirePort(2342)));
    }
    return 0;
}
