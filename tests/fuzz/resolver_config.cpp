// SPDX-License-Identifier: GPL-2.0-or-later
// The resolver's configuration text (and the options of RES_OPTIONS after it), any bytes,
// through the parser the search takes its lookups' time limit from. Checked: every value stays
// within the resolver's own bounds, and options given again in the environment win.
#include "platform/socket.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input(data, size);
    const bool with_environment = input.Byte() % 2 == 0;
    const std::string env_options = input.Text(64);
    const std::string conf = input.Text(4096);
    const PL_ResolverTimes times =
        PL_ParseResolverTimes(conf, with_environment ? env_options.c_str() : nullptr);
    FUZZ_CHECK(times.timeout_s >= 1 && times.timeout_s <= 30);
    FUZZ_CHECK(times.attempts >= 1 && times.attempts <= 5);
    FUZZ_CHECK(times.name_servers >= 1 && times.name_servers <= 3);
    const PL_ResolverTimes overridden =
        PL_ParseResolverTimes(conf, (env_options + " timeout:7 attempts:3").c_str());
    FUZZ_CHECK(overridden.timeout_s == 7 && overridden.attempts == 3);
    FUZZ_CHECK(overridden.name_servers == times.name_servers);
    return 0;
}
