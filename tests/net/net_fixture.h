// Helpers shared by the network tests.
#pragma once

#include "foundation/args.h"
#include "net/query.h"
#include "tests/support/fake_net.h"

#include <SDL.h>

#include <string>
#include <vector>

// Holds an argument list for one scope and restores the previous one after it.
class NetArgs {
  public:
    explicit NetArgs(std::vector<std::string> words)
        : old_argc_(qv_argc), old_argv_(qv_argv), words_(std::move(words)) {
        for (std::string &word : words_) {
            pointers_.push_back(word.data());
        }
        pointers_.push_back(nullptr);
        M_SetArgs(static_cast<int>(words_.size()), pointers_.data());
    }
    ~NetArgs() { M_SetArgs(old_argc_, old_argv_); }
    NetArgs(const NetArgs &) = delete;
    NetArgs &operator=(const NetArgs &) = delete;

  private:
    int old_argc_;
    char **old_argv_;
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
};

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
