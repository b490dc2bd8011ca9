// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/lookup.h"
#include "net/sdl_udp.h"
#include "platform/socket.h"

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A system resolver that never answers holds its thread for as long as the resolver's own
// timeouts say; this many such threads at most, so a hostile list cannot pile them up.
constexpr size_t kMaxThreads = 64;

// Shared by the module and one lookup thread; the thread touches nothing else, so it may
// outlive an abandoned search or the module itself.
struct Job {
    std::string host_name;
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

bool Start(unsigned int ticket, const char *text) {
    ForgetFinishedThreads();
    if (lookups.running.size() >= kMaxThreads) {
        return false;
    }
    uint16_t port;
    auto job = std::make_shared<Job>();
    NET_SDL_SplitAddress(text, &job->host_name, &port);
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
        return false; // no thread now; asked again later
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

} // namespace

NET_LookupService NET_SDL_Lookups = {
    .at_once = AtOnce,
    .start = Start,
    .finished = Finished,
    .abandon = Abandon,
    .set_wake_hook = SetWakeHook,
};

int NET_SDL_RunningLookups() {
    ForgetFinishedThreads();
    return static_cast<int>(lookups.running.size());
}
