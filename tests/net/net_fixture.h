// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the network tests.
#pragma once

#include "net/query.h"
#include "tests/foundation/arg_list.h"
#include "tests/support/fake_net.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// One server the search reported.
struct Reported {
    NET_Endpoint *endpoint;
    std::string text;
    NET_ServerInfo info; // texts cleared: they pointed into the datagram
    std::string version;
    std::string description;
    unsigned int ping;
};

inline void RecordReport(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int ping,
                         void *user_data) {
    auto *reports = static_cast<std::vector<Reported> *>(user_data);
    Reported r{endpoint, NET_EndpointText(endpoint), *info, info->version, info->description, ping};
    r.info.version = nullptr;
    r.info.description = nullptr;
    reports->push_back(r);
}

// Polls as the desktop would (about once a millisecond) until the search ends or `limit_ms`
// passes, or `until` says stop; true when the search ended.
template <typename Until>
bool PollSearch(std::vector<Reported> *reports, unsigned int limit_ms, Until until) {
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < limit_ms) {
        if (!NET_PollQueries(RecordReport, reports)) {
            return true;
        }
        if (until()) {
            return false;
        }
        SDL_Delay(1);
    }
    return false;
}

inline bool PollSearch(std::vector<Reported> *reports, unsigned int limit_ms) {
    return PollSearch(reports, limit_ms, [] { return false; });
}

// A master search polled to its end or for `limit_ms`, and what it wrote to stderr meanwhile.
struct CapturedSearch {
    bool began = false;
    bool ended = false;
    std::vector<Reported> reports;
    std::string err;
};

inline CapturedSearch RunMasterSearchCapturingStderr(unsigned int limit_ms) {
    CapturedSearch search;
    testing::internal::CaptureStderr();
    search.began = NET_BeginMasterSearch();
    if (search.began) {
        search.ended = PollSearch(&search.reports, limit_ms);
    }
    search.err = testing::internal::GetCapturedStderr();
    return search;
}

// The search ended without an error and listed the server at `address` alone.
inline void ExpectOnlyListed(const CapturedSearch &search, const std::string &address) {
    EXPECT_EQ(NET_QueryError(), nullptr) << NET_QueryError()->message;
    ASSERT_EQ(search.reports.size(), 1u);
    EXPECT_EQ(search.reports[0].text, address);
}
