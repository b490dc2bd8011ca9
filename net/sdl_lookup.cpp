// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/lookup.h"
#include "net/sdl_udp.h"
#include "platform/socket.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Where the system has no resolver configuration to read (Windows keeps its resolver's times to
// itself): room for a few tries of a few seconds each.
constexpr unsigned int kUnknownResolverLimitMs = 15000;
// Beyond the resolver's own tries: its answer still has to travel and be collected.
constexpr unsigned int kLimitMarginMs = 1000;

// Shared by the module and one lookup thread; the thread touches nothing else, so it may
// outlive an abandoned search or the module itself.
struct Job {
    std::string host_name;
    bool reserved = false;
    std::atomic<bool> done{false};
    bool found = false;
    uint32_t host = 0;
};

struct Lookup {
    unsigned int ticket;
    uint16_t port; // network byte order
    std::shared_ptr<Job> job;
};

struct Lookups {
    std::vector<Lookup> wanted; // answers still to hand out
    std::vector<std::shared_ptr<Job>> running;
};

Lookups lookups;
// Read by the lookup threads, so it may change while they run.
std::atomic<void (*)()> wake_hook{nullptr};

void ForgetFinishedThreads() {
    std::erase_if(lookups.running,
                  [](const std::shared_ptr<Job> &job) { return job->done.load(); });
}

NET_Endpoint *AtOnce(const char *text) {
    std::string host_name;
    uint16_t port;
    NET_SDL_SplitAddress(text, &host_name, &port);
    uint32_t host;
    return PL_ParseNumericHost(host_name.c_str(), &host) ? NET_SDL_InternEndpoint(host, port)
                                                         : nullptr;
}

bool Start(unsigned int ticket, const char *text, bool reserved) {
    ForgetFinishedThreads();
    uint16_t port;
    std::string host_name;
    NET_SDL_SplitAddress(text, &host_name, &port);
    // A name already being looked up (by an abandoned search, or twice in one list) takes that
    // lookup's answer: a search started again and again costs no more threads.
    for (const std::shared_ptr<Job> &job : lookups.running) {
        if (job->host_name == host_name) {
            lookups.wanted.push_back({ticket, port, job});
            return true;
        }
    }
    const auto same_kind = std::count_if(
        lookups.running.begin(), lookups.running.end(),
        [reserved](const std::shared_ptr<Job> &job) { return job->reserved == reserved; });
    if (same_kind >= (reserved ? NET_MAX_RESERVED_LOOKUP_THREADS : NET_MAX_LOOKUP_THREADS)) {
        return false;
    }
    auto job = std::make_shared<Job>();
    job->host_name = std::move(host_name);
    job->reserved = reserved;
    try {
        std::thread([job] {
            uint32_t host = 0;
            job->found = PL_LookupHost(job->host_name.c_str(), &host);
            job->host = host;
            job->done.store(true, std::memory_order_release);
            if (void (*hook)() = wake_hook.load()) {
                hook();
            }
        }).detach();
    } catch (const std::system_error &) {
        return false; // the system has no thread to give
    }
    lookups.running.push_back(job);
    lookups.wanted.push_back({ticket, port, std::move(job)});
    return true;
}

bool Finished(unsigned int *ticket, NET_Endpoint **endpoint) {
    for (auto it = lookups.wanted.begin(); it != lookups.wanted.end(); ++it) {
        if (it->job->done.load(std::memory_order_acquire)) {
            *ticket = it->ticket;
            *endpoint = it->job->found ? NET_SDL_InternEndpoint(it->job->host, it->port) : nullptr;
            lookups.wanted.erase(it);
            return true;
        }
    }
    return false;
}

void Abandon() {
    lookups.wanted.clear();
}

void SetWakeHook(void (*hook)()) {
    wake_hook.store(hook);
}

// A lost query is sent again after the resolver's time-out, to the same or the next name
// server: two sends are what a lossy link needs. A resolver that would send only once is given
// only that time.
unsigned int TimeLimit() {
    PL_ResolverTimes times;
    if (!PL_ReadResolverTimes(&times)) {
        return kUnknownResolverLimitMs;
    }
    const int sends = std::min(times.attempts * times.name_servers, 2);
    return static_cast<unsigned int>(sends * times.timeout_s) * 1000 + kLimitMarginMs;
}

} // namespace

NET_LookupService NET_SDL_Lookups = {
    .at_once = AtOnce,
    .start = Start,
    .finished = Finished,
    .abandon = Abandon,
    .set_wake_hook = SetWakeHook,
    .time_limit = TimeLimit,
};

int NET_SDL_RunningLookups() {
    ForgetFinishedThreads();
    return static_cast<int>(lookups.running.size());
}
