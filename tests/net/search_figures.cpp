// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the server search under hostile conditions, measured on the real network code
// with real sockets, each scenario in network and mount namespaces of its own (run as root;
// nothing reaches the machine's network or its name server):
//   - the longest poll step while host names never resolve (and with a master that never
//     resolves), the poll driven once a millisecond as the desktop does;
//   - servers listed under a junk flood during a master search and under forged replies during
//     a local-network search, 10,000 datagrams a second each;
//   - the time to the first row (and to all three) behind 120 silent entries;
//   - the time to add 100,000 entries.
// Usage: net_search_figures [runs per scenario, default 3]
#include "net/query.h"
#include "net/sdl_udp.h"
#include "tests/support/fake_net.h"

#include <SDL.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `body` in a child inside fresh network and mount namespaces with loopback up, the
// broadcast routed to it, and a name server on 127.0.0.1:53 that never answers.
void InPrivateNetwork(const std::function<void()> &body) {
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            system("ip link set lo up && ip route add 255.255.255.255/32 dev lo src 127.0.0.1") !=
                0) {
            perror("private network");
            _exit(2);
        }
        char conf[] = "/tmp/qv-figures-resolv-XXXXXX";
        const int fd = mkstemp(conf);
        const std::string text = "nameserver 127.0.0.1\noptions timeout:10 attempts:1\n";
        if (fd < 0 || write(fd, text.data(), text.size()) < 0 ||
            mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            perror("resolv.conf");
            _exit(2);
        }
        close(fd);
        unlink(conf);
        const int dns = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(53);
        if (bind(dns, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            perror("name server");
            _exit(2);
        }
        NET_SDL_Shutdown(); // a socket of the machine's own network is never used
        body();
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

struct Outcome {
    std::set<std::string> listed;
    double longest_step_ms = 0;
    double first_row_ms = -1;
    double all_rows_ms = -1;
    bool ended = false;
};

void Listed(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int, void *data) {
    auto *outcome = static_cast<Outcome *>(data);
    if (std::string(info->description) != "forged") {
        outcome->listed.insert(NET_EndpointText(endpoint));
    }
}

// Polls once a millisecond, as the desktop's periodic callback does, timing every step.
Outcome Drive(Clock::time_point started, unsigned int limit_ms, size_t rows_wanted = 0) {
    Outcome outcome;
    while (MsSince(started) < limit_ms) {
        const Clock::time_point step = Clock::now();
        const bool goes_on = NET_PollQueries(Listed, &outcome);
        outcome.longest_step_ms = std::max(outcome.longest_step_ms, MsSince(step));
        if (outcome.first_row_ms < 0 && !outcome.listed.empty()) {
            outcome.first_row_ms = MsSince(started);
        }
        if (rows_wanted > 0 && outcome.all_rows_ms < 0 && outcome.listed.size() >= rows_wanted) {
            outcome.all_rows_ms = MsSince(started);
            break;
        }
        if (!goes_on) {
            outcome.ended = true;
            break;
        }
        SDL_Delay(1);
    }
    return outcome;
}

// The search's own port, where a flood is aimed.
uint16_t LocalPort() {
    return static_cast<uint16_t>(NET_SDL_LocalPort());
}

// Polls the flooded search to its end and prints how many of the `servers` it listed.
void ReportFlood(const char *scenario, int servers, const char *datagrams, Clock::time_point start,
                 FakeFlood *flood) {
    const Outcome outcome = Drive(start, 20000);
    const long sent = flood->Stop();
    printf("  %s: %zu of %d servers listed, %ld %s in %.1f s, longest poll step %.2f ms\n",
           scenario, outcome.listed.size(), servers, sent, datagrams, MsSince(start) / 1000,
           outcome.longest_step_ms);
}

void NamesThatNeverResolve(int names) {
    InPrivateNetwork([names] {
        FakeUdpResponder good(GameServerHandler({}));
        std::vector<std::string> list;
        for (int i = 0; i < names; ++i) {
            list.push_back("n" + std::to_string(i) + ".silent.test");
        }
        list.push_back(good.Address());
        FakeUdpResponder master(MasterServerHandler(list));
        setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
        const Clock::time_point start = Clock::now();
        NET_BeginMasterSearch();
        const Outcome outcome = Drive(start, 200000);
        printf("  %3d names that never resolve: longest poll step %.2f ms, server listed at %.0f "
               "ms, search ended at %.0f ms\n",
               names, outcome.longest_step_ms, outcome.first_row_ms, MsSince(start));
    });
}

void MasterThatNeverResolves() {
    InPrivateNetwork([] {
        setenv("QV_MASTER_SERVER", "master.silent.test", 1);
        const Clock::time_point start = Clock::now();
        NET_BeginMasterSearch();
        const double begin_ms = MsSince(start);
        const Outcome outcome = Drive(start, 20000);
        printf("  master that never resolves: search started in %.2f ms, longest poll step %.2f "
               "ms, ended at %.0f ms\n",
               begin_ms, outcome.longest_step_ms, MsSince(start));
    });
}

void JunkFlood() {
    InPrivateNetwork([] {
        std::vector<std::unique_ptr<FakeUdpResponder>> servers;
        std::vector<std::string> list;
        for (int i = 0; i < 93; ++i) {
            servers.push_back(std::make_unique<FakeUdpResponder>(GameServerHandler({})));
            list.push_back(servers.back()->Address());
        }
        FakeUdpResponder master(MasterServerHandler(list));
        FakeUdpResponder junk(SilentHandler());
        setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
        const Clock::time_point start = Clock::now();
        NET_BeginMasterSearch();
        FakeFlood flood({&junk}, WireU16(14) + "junk without an end", LocalPort());
        ReportFlood("junk flood in a master search", 93, "junk datagrams", start, &flood);
    });
}

void ForgedReplies() {
    InPrivateNetwork([] {
        std::vector<std::unique_ptr<FakeUdpResponder>> servers;
        for (int i = 0; i < 20; ++i) {
            servers.push_back(std::make_unique<FakeUdpResponder>(
                GameServerHandler({}), FakeUdpResponder::Options{.port = 2342, .broadcast = true}));
        }
        std::vector<std::unique_ptr<FakeUdpResponder>> forgers;
        std::vector<FakeUdpResponder *> from;
        for (int i = 0; i < 8; ++i) {
            forgers.push_back(std::make_unique<FakeUdpResponder>(SilentHandler()));
            from.push_back(forgers.back().get());
        }
        FakeServerInfo forged;
        forged.description = "forged";
        const Clock::time_point start = Clock::now();
        NET_BeginLanSearch();
        FakeFlood flood(from, QueryReplyBytes(forged), LocalPort());
        ReportFlood("forged replies in a local-network search", 20, "forged replies", start,
                    &flood);
    });
}

void BehindSilentEntries() {
    InPrivateNetwork([] {
        const ServersBehindSilentEntries servers;
        FakeUdpResponder master(MasterServerHandler(servers.list));
        setenv("QV_MASTER_SERVER", master.Address().c_str(), 1);
        const Clock::time_point start = Clock::now();
        NET_BeginMasterSearch();
        const Outcome outcome = Drive(start, 30000, 3);
        printf("  three servers behind 120 silent entries: first row at %.0f ms, all three at "
               "%.0f ms, longest poll step %.2f ms\n",
               outcome.first_row_ms, outcome.all_rows_ms, outcome.longest_step_ms);
    });
}

void HundredThousandEntries() {
    InPrivateNetwork([] {
        NET_ResetQueries();
        std::vector<NET_Endpoint *> endpoints;
        for (uint32_t i = 0; i < 100000; ++i) {
            endpoints.push_back(NET_SDL_InternEndpoint(0x0a000000u | i, 1000));
        }
        const Clock::time_point start = Clock::now();
        for (NET_Endpoint *endpoint : endpoints) {
            NET_FindEntry(endpoint, true);
        }
        printf("  100,000 entries added in %.1f ms (endpoints interned beforehand)\n",
               MsSince(start));
    });
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? atoi(argv[1]) : 3;
    SDL_Init(SDL_INIT_TIMER);
    for (int run = 1; run <= runs; ++run) {
        printf("run %d\n", run);
        NamesThatNeverResolve(3);
        NamesThatNeverResolve(90);
        MasterThatNeverResolves();
        JunkFlood();
        ForgedReplies();
        BehindSilentEntries();
        HundredThousandEntries();
    }
    return 0;
}
