// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of the server search under hostile conditions, measured on the real network code
// with real sockets, each scenario in network and mount namespaces of its own with a name server
// of its own (run as root; nothing reaches the machine's network or its name server):
//   - the longest poll step while host names never resolve (and with a master that never
//     resolves), the poll driven once a millisecond as the desktop does;
//   - a lossy link: the first query of every name lost, at the resolver's usual time-outs;
//   - every lookup thread held by a resolver that never answers, and 200 quick restarts;
//   - servers listed under a junk flood during a master search and under forged replies during
//     a local-network search, 10,000 datagrams a second each;
//   - a crowded local network: forged answers from many senders while the real server list
//     runs in the real main loop, with the longest pass of the loop and the time a key takes to
//     show;
//   - the time to the first row (and to all three) behind 120 silent entries;
//   - the time to add 100,000 entries.
// Usage: net_search_figures [runs per scenario, default 3] [only the scenarios whose name holds
// this text: unresolved-3, unresolved-90, unresolved-master, lossy-dns, held-lookups, junk-flood,
// forged-replies, crowded-lan-0, crowded-lan-20000, crowded-lan-100000, behind-silent,
// many-entries]
#include "net/lookup.h"
#include "net/query.h"
#include "net/sdl_udp.h"
#include "setup/join_game.h"
#include "tests/support/fake_net.h"
#include "tests/support/forged_flood.h"
#include "tests/support/name_server.h"
#include "tests/support/private_network.h"
#include "textscreen/textscreen.h"

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Runs `body` in a child inside a fresh network namespace with loopback up and the broadcast
// routed to it; the body makes its own name server.
void InPrivateNetwork(const std::function<void()> &body) {
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        EnterPrivateNetwork(true);
        body();
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printf("  (scenario failed: status %d)\n", status);
    }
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
        if (outcome.all_rows_ms < 0 && rows_wanted > 0 && outcome.listed.size() >= rows_wanted) {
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

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024;
        }
    }
    return -1;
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
        FakeNameServer name_server(10, 1);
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
        FakeNameServer name_server(10, 1);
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

// The first query of every name lost, at the resolver's usual time-outs (5 s, two tries): the
// master by name and ten servers by name.
void LossyNames() {
    InPrivateNetwork([] {
        FakeNameServer name_server(5, 2);
        std::vector<std::unique_ptr<FakeUdpResponder>> servers;
        std::vector<std::string> list;
        for (int i = 0; i < 10; ++i) {
            servers.push_back(std::make_unique<FakeUdpResponder>(GameServerHandler({})));
            const std::string name = "server" + std::to_string(i) + ".lossy.test";
            name_server.AnswerAfterOneLoss(name, "127.0.0.1");
            list.push_back(name + ":" + std::to_string(servers.back()->port()));
        }
        FakeUdpResponder master(MasterServerHandler(list));
        name_server.AnswerAfterOneLoss("master.lossy.test", "127.0.0.1");
        setenv("QV_MASTER_SERVER", ("master.lossy.test:" + std::to_string(master.port())).c_str(),
               1);
        const Clock::time_point start = Clock::now();
        NET_BeginMasterSearch();
        const Outcome outcome = Drive(start, 60000, 10);
        printf("  first query of every name lost: master asked %zu times, %zu of 10 named "
               "servers listed, first at %.0f ms, all at %.0f ms, lookup limit %u ms\n",
               master.Received().size(), outcome.listed.size(), outcome.first_row_ms,
               outcome.all_rows_ms, NET_SDL_Lookups.time_limit());
    });
}

// Every lookup thread held by a resolver that never answers (as abandoned searches leave them),
// then a search whose master is a name the name server answers; and 200 searches started one
// after another with a master that never resolves.
void HeldLookups() {
    InPrivateNetwork([] {
        FakeNameServer name_server(30, 1);
        name_server.Answer("master.test", "127.0.0.1");
        for (int i = 0; i < NET_MAX_LOOKUP_THREADS; ++i) {
            NET_SDL_Lookups.start(100 + i, ("held" + std::to_string(i) + ".test").c_str(), false);
        }
        NET_SDL_Lookups.abandon();
        FakeUdpResponder good(GameServerHandler({}));
        FakeUdpResponder master(MasterServerHandler({good.Address()}));
        setenv("QV_MASTER_SERVER", ("master.test:" + std::to_string(master.port())).c_str(), 1);
        const Clock::time_point start = Clock::now();
        NET_BeginMasterSearch();
        const Outcome outcome = Drive(start, 60000);
        printf("  every lookup thread held: %zu of 1 server listed, search %s at %.0f ms\n",
               outcome.listed.size(), outcome.ended ? "ended" : "still running", MsSince(start));
    });
    InPrivateNetwork([] {
        FakeNameServer name_server(10, 1);
        setenv("QV_MASTER_SERVER", "master.silent.test", 1);
        Outcome ignored;
        for (int i = 0; i < 200; ++i) {
            NET_BeginMasterSearch();
            NET_PollQueries(Listed, &ignored);
        }
        const int threads = NET_SDL_RunningLookups();
        const Clock::time_point start = Clock::now();
        Drive(start, 60000);
        printf("  200 quick restarts, master never resolves: %d lookup threads after them, last "
               "search ended %.0f ms after it began\n",
               threads, MsSince(start));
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

// What the main loop sees while the real server list of a local-network search runs: every
// pass timed from the periodic callback to the end of its drawing (the wait left out), and a key
// pressed after every 20th pass timed until the pass that handled it has drawn.
struct LoopFigures {
    Clock::time_point started;
    Clock::time_point step_started;
    Clock::time_point key_pushed;
    bool key_waiting = false;
    bool polled = false;
    int passes = 0;
    std::vector<double> pass_ms;
    std::vector<double> key_ms;
    TS_Table *table = nullptr;
};

LoopFigures loop;

bool SearchRunning();

// The list's own step, timed; it puts its own callback back with the period it chose, which
// this one takes over, so that the loop waits as the real list makes it wait.
void TimedPoll(void *) {
    loop.step_started = Clock::now();
    loop.polled = true;
    PollServerSearch(loop.table);
    if (SearchRunning()) {
        const unsigned int wait = NET_QueryWaitTime();
        TS_SetPeriodicCallback(TimedPoll, nullptr,
                               wait == NET_NO_WAIT_LIMIT ? 0 : std::max(wait, 1u));
    }
}

bool SearchRunning() {
    if (NET_QueryError() != nullptr) {
        return false;
    }
    for (int i = 0; i < NET_NumQueryEntries(); ++i) {
        const NET_QueryEntryState state = NET_QueryEntryAt(i)->state;
        if (state == ENTRY_WAITING || state == ENTRY_ASKED) {
            return true;
        }
    }
    return NET_NumPendingLookups() > 0;
}

void AfterDrawing(void *) {
    const Clock::time_point now = Clock::now();
    if (loop.polled) {
        loop.polled = false;
        loop.pass_ms.push_back(
            std::chrono::duration<double, std::milli>(now - loop.step_started).count());
    }
    if (loop.key_waiting) {
        loop.key_ms.push_back(
            std::chrono::duration<double, std::milli>(now - loop.key_pushed).count());
        loop.key_waiting = false;
    }
    ++loop.passes;
    if (!SearchRunning()) {
        // As a test's harmless key: the loop, which now waits for input alone, goes on.
        SDL_Event key = {};
        key.type = SDL_KEYUP;
        key.key.keysym.scancode = SDL_SCANCODE_F12;
        key.key.keysym.sym = SDLK_F12;
        SDL_PushEvent(&key);
    } else if (loop.passes % 20 == 0) {
        SDL_Event key = {};
        key.type = SDL_KEYDOWN;
        key.key.keysym.scancode = loop.passes % 40 == 0 ? SDL_SCANCODE_DOWN : SDL_SCANCODE_UP;
        key.key.keysym.sym = SDL_GetKeyFromScancode(key.key.keysym.scancode);
        SDL_PushEvent(&key);
        key.type = SDL_KEYUP;
        SDL_PushEvent(&key);
        loop.key_pushed = Clock::now();
        loop.key_waiting = true;
    }
    if (MsSince(loop.started) > 12000) {
        while (TS_Window *window = TS_GetActiveWindow()) {
            TS_CloseWindow(window);
        }
    }
}

double Longest(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void CrowdedLocalNetwork(int senders, int per_second) {
    InPrivateNetwork([senders, per_second] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        if (TS_InitScreen() != 1) {
            printf("  crowded local network: no text screen\n");
            return;
        }
        std::vector<std::unique_ptr<FakeUdpResponder>> servers;
        for (int i = 0; i < 20; ++i) {
            FakeServerInfo info;
            info.description = "real " + std::to_string(i);
            servers.push_back(std::make_unique<FakeUdpResponder>(
                GameServerHandler(info),
                FakeUdpResponder::Options{.port = 2342, .broadcast = true}));
        }
        FakeServerInfo forged;
        forged.description = "forged";
        const double resident_before = ResidentMb();
        loop = LoopFigures{};
        loop.started = Clock::now();
        FindLanServer();
        const TS_Table &window = ServerListWindow()->table;
        auto *pane = reinterpret_cast<TS_ScrollPane *>(window.cells[window.cell_count - 1]);
        loop.table = reinterpret_cast<TS_Table *>(pane->child);
        TS_SetPeriodicCallback(TimedPoll, nullptr, 1);
        std::unique_ptr<ForgedFlood> flood;
        if (senders > 0) {
            flood = std::make_unique<ForgedFlood>(senders, QueryReplyBytes(forged), LocalPort(),
                                                  per_second);
        }
        TS_SetDrawHook(AfterDrawing, nullptr);
        TS_MainLoop();
        TS_SetDrawHook(nullptr, nullptr);
        const long sent = flood != nullptr ? flood->Stop() : 0;
        int real = 0;
        for (int i = 0; i < NET_NumQueryEntries(); ++i) {
            const NET_QueryEntry *entry = NET_QueryEntryAt(i);
            for (const auto &server : servers) {
                real += entry->endpoint != nullptr && entry->state == ENTRY_ANSWERED &&
                                NET_EndpointText(entry->endpoint) == server->Address()
                            ? 1
                            : 0;
            }
        }
        char keys[96] = "no key pressed";
        if (!loop.key_ms.empty()) {
            snprintf(keys, sizeof keys, "key shown after median %.2f ms, longest %.2f ms",
                     Median(loop.key_ms), Longest(loop.key_ms));
        }
        printf("  %d forged senders at %d datagrams/s (%ld sent): %d entries, %d of 20 real "
               "servers listed, %u left out; main-loop pass median %.2f ms, longest %.2f ms; %s; "
               "resident memory +%.1f MB\n",
               senders, per_second, sent, NET_NumQueryEntries() - 1, real, NET_QueryUnlisted(),
               Median(loop.pass_ms), Longest(loop.pass_ms), keys, ResidentMb() - resident_before);
        TS_ShutdownScreen();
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
    const std::string only = argc > 2 ? argv[2] : "";
    const struct {
        const char *name;
        std::function<void()> run;
    } scenarios[] = {
        {"unresolved-3", [] { NamesThatNeverResolve(3); }},
        {"unresolved-90", [] { NamesThatNeverResolve(90); }},
        {"unresolved-master", MasterThatNeverResolves},
        {"lossy-dns", LossyNames},
        {"held-lookups", HeldLookups},
        {"junk-flood", JunkFlood},
        {"forged-replies", ForgedReplies},
        {"crowded-lan-0", [] { CrowdedLocalNetwork(0, 0); }},
        {"crowded-lan-20000", [] { CrowdedLocalNetwork(20000, 10000); }},
        {"crowded-lan-100000", [] { CrowdedLocalNetwork(100000, 50000); }},
        {"behind-silent", BehindSilentEntries},
        {"many-entries", HundredThousandEntries},
    };
    SDL_Init(SDL_INIT_TIMER);
    for (int run = 1; run <= runs; ++run) {
        printf("run %d\n", run);
        for (const auto &scenario : scenarios) {
            if (only.empty() || std::string(scenario.name).find(only) != std::string::npos) {
                scenario.run();
            }
        }
    }
    return 0;
}
