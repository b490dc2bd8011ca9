// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The resolver's configuration read as the resolver reads it: its time-out and attempts from
// "options" lines (the last one wins, RES_OPTIONS after the file), held to the resolver's own
// bounds; its name servers counted up to the three it uses.
TEST(PlatformResolver, TimesAreReadAsTheResolverReadsThem) {
    struct Case {
        const char *what;
        std::string conf;
        const char *env_options;
        int timeout_s, attempts, name_servers;
    };
    const Case cases[] = {
        {"empty: the resolver's defaults and the local server", "", nullptr, 5, 2, 1},
        {"options", "nameserver 10.0.0.1\noptions timeout:2 attempts:3 rotate\n", nullptr, 2, 3, 1},
        {"tabs, comments, and the last option winning",
         "# options timeout:9\n;options attempts:4\noptions\ttimeout:1\noptions timeout:3\n",
         nullptr, 3, 2, 1},
        {"bounds", "options timeout:0 attempts:99\n", nullptr, 1, 5, 1},
        {"large and odd numbers", "options timeout:99999999999999999999 attempts:-2 attempts:x\n",
         nullptr, 30, 1, 1},
        {"name servers, at most three",
         "nameserver 10.0.0.1\nnameserver 10.0.0.2\nnameserver\t::1\nnameserver 10.0.0.4\n",
         nullptr, 5, 2, 3},
        {"not keywords", "nameservers 10.0.0.1\noptionstimeout:1\nnameserver\noptions", nullptr, 5,
         2, 1},
        {"the environment after the file", "options timeout:4 attempts:1\n", "attempts:4", 4, 4, 1},
        {"carriage returns", "options timeout:2\r\nnameserver 10.0.0.1\r\n", nullptr, 2, 2, 1},
    };
    for (const Case &c : cases) {
        const PL_ResolverTimes times = PL_ParseResolverTimes(c.conf, c.env_options);
        EXPECT_EQ(times.timeout_s, c.timeout_s) << c.what;
        EXPECT_EQ(times.attempts, c.attempts) << c.what;
        EXPECT_EQ(times.name_servers, c.name_servers) << c.what;
    }
}

} // namespace
