// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/join_game.h"

#include "config/config.h"
#include "game/iwad.h"
#include "net/query.h"
#include "net/sdl_udp.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/netgame.h"
#include "setup/search_wake.h"
#include "setup/shell.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_game/fake_game_record.h"
#include "tests/support/fake_net.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ts_harness.h"
#include "textscreen/textscreen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif
#ifdef __linux__
#include "tests/support/forged_flood.h"
#include "tests/support/name_server.h"
#include "tests/support/private_network.h"
#endif

namespace {

const GameFamily &Family(const char *name) {
    for (const GameFamily &family : game_families) {
        if (std::string(family.name) == name) {
            return family;
        }
    }
    throw std::logic_error("no such family");
}

// Runs the real main loop; `step` sees the picture after every drawing pass (a pass that
// changed nothing presents nothing, so the present hook would miss it) and returns true once
// the test has seen what it waited for, which closes every window and so ends the loop. A
// harmless event after each pass keeps the loop from waiting for input that never comes. Fails
// after `limit_ms`.
void RunLoopUntil(const std::function<bool()> &step, Uint32 limit_ms = 10000) {
    struct Driver {
        const std::function<bool()> *step;
        Uint32 start;
        Uint32 limit_ms;
        bool timed_out;
    } driver{&step, SDL_GetTicks(), limit_ms, false};
    TS_SetDrawHook(
        [](void *data) {
            auto *d = static_cast<Driver *>(data);
            const bool late = SDL_GetTicks() - d->start > d->limit_ms;
            if (late || (*d->step)()) {
                d->timed_out = late;
                TsCloseAllWindows();
            }
            TsPushKeyUp(SDL_SCANCODE_F12, SDLK_F12);
        },
        &driver);
    TS_MainLoop();
    TS_SetDrawHook(nullptr, nullptr);
    TsDrainEvents();
    EXPECT_FALSE(driver.timed_out) << "gave up waiting; the screen was:\n" << TsScreenText();
}

// Runs the real main loop with no input of its own, so that it sleeps between passes as it does
// for a player; `step` runs after every pass and returns true once the test has seen what it
// waited for, which closes every window. Should the loop sleep past `limit_ms`, quit requests
// end it and the test fails. Returns the number of passes.
int RunLoopAsleep(const std::function<bool()> &step, Uint32 limit_ms = 15000) {
    struct Driver {
        const std::function<bool()> *step;
        int passes = 0;
    } driver{&step};
    TS_SetDrawHook(
        [](void *data) {
            auto *d = static_cast<Driver *>(data);
            ++d->passes;
            if ((*d->step)()) {
                TsCloseAllWindows();
                // The loop ends once its wait does.
                TsPushKeyUp(SDL_SCANCODE_F12, SDLK_F12);
            }
        },
        &driver);
    TsLoopWatchdog watchdog{std::chrono::milliseconds(limit_ms)};
    TS_MainLoop();
    const bool rescued = watchdog.Stop();
    TS_SetDrawHook(nullptr, nullptr);
    TsDrainEvents();
    EXPECT_FALSE(rescued) << "the loop slept on; the screen was:\n" << TsScreenText();
    return driver.passes;
}

// The rows of the server list from the top, as "address ping" (ping without "ms").
std::vector<std::string> ListedRows(const std::vector<const FakeUdpResponder *> &servers) {
    std::vector<std::pair<int, std::string>> found;
    for (const FakeUdpResponder *server : servers) {
        if (const std::optional<Cell> at = FindOnScreen(server->Address())) {
            std::string ping = TsScreenRow(at->y, 5, 7);
            ping = ping.substr(0, ping.find("ms"));
            found.push_back({at->y, server->Address() + " " + ping});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> rows;
    for (const auto &row : found) {
        rows.push_back(row.second);
    }
    return rows;
}

// A server that answers each query after `delay_ms`.
FakeUdpResponder::Handler LateServer(int delay_ms) {
    return [delay_ms](const std::string &request) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        return GameServerHandler({})(request);
    };
}

class JoinGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen.ok());
        ResetNetGameVariables();
        ResetJoinGameVariables();
        args.Set({"quillaven-setup", "-nogui"});
    }
    void TearDown() override {
        TsCloseAllWindows();
        TS_SetPeriodicCallback(nullptr, nullptr, 0);
        ResetJoinGameVariables();
        ResetNetGameVariables();
    }

    void Apply(const char *family, std::initializer_list<const char *> wads = {}) {
        iwads.InstallIwads(wads);
        ResetIwadSearchDirs();
        ApplyGame(&Family(family));
    }

    void UseMaster(const FakeUdpResponder &responder) {
        ASSERT_TRUE(responder.ok()) << responder.error();
        master_env.Set(responder.Address().c_str());
    }

    // The dialog, then "Find server on Internet..." pressed as the user would.
    void SearchThroughMaster() {
        OpenJoinGameDialog();
        TS_DrawDesktop();
        const std::optional<Cell> button = FindOnScreen("Find server on Internet...");
        ASSERT_TRUE(button.has_value()) << ScreenText();
        TsClickCell(button->x + 1, button->y);
        TsDispatchAll();
        ASSERT_NE(ServerListWindow(), nullptr);
    }

    TsScreenGuard screen;
    SelectionState iwads;
    ArgList args;
    ScopedEnv master_env{"QV_MASTER_SERVER", nullptr};
};

TEST_F(JoinGameTest, DialogLayout) {
    Apply("vorn", {"vorn.wad", "vorn2.wad"});
    OpenJoinGameDialog();
    TS_DrawDesktop();
    TsExpectGoldenScreen(GoldenPath("join-game.txt"));
    TS_Window *window = TS_GetActiveWindow();
    EXPECT_STREQ(window->title, "Join multiplayer game");
    ASSERT_NE(window->help_url, nullptr);
    EXPECT_TRUE(std::string(window->help_url).ends_with("setup-multi-join"));
    ASSERT_NE(window->actions[TS_ACTION_RIGHT], nullptr);
    EXPECT_EQ(window->actions[TS_ACTION_RIGHT]->key, KEY_F10);
    EXPECT_EQ(window->actions[TS_ACTION_CENTER]->key, 'w');

    // The address box is selected: typing goes into it.
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    for (const char *c : {"1", "0", ".", "0", ".", "0", ".", "7"}) {
        TsPushText(c);
    }
    TsPushScancode(SDL_SCANCODE_RETURN);
    TsDispatchAll();
    EXPECT_STREQ(connect_address, "10.0.0.7");
}

TEST_F(JoinGameTest, RunakDialogHasTheClassRow) {
    Apply("runak");
    OpenJoinGameDialog();
    TS_DrawDesktop();
    TsExpectGoldenScreen(GoldenPath("join-game-runak.txt"));
}

// Each row: the ping, the address, and the description as one line of at most 46 characters,
// cut between two characters (never inside one), with control characters shown as blanks.
TEST_F(JoinGameTest, ServerListShowsEachAnsweringServerWithItsPingAddressAndDescription) {
    Apply("vorn");
    struct Case {
        const char *what;
        std::string description;
        std::string shown_start; // the 41 columns the pane shows of it
        int width;
    };
    const std::string a44(44, 'a');
    std::string e50;
    for (int i = 0; i < 50; ++i) {
        e50 += "\u00e9";
    }
    const Case cases[] = {
        {"47 characters", "Forty-seven characters long description: cut!!X",
         "Forty-seven characters long description: ", 46},
        {"line breaks and a tab", "Line one\r\nLine two\tend", "Line one  Line two end", 22},
        {"46th byte inside a character", a44 + "\u20acbcd", std::string(41, 'a'), 46},
        {"two bytes a character", e50, e50.substr(0, 41 * 2), 46},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeServerInfo info;
        info.description = c.description;
        FakeUdpResponder server(GameServerHandler(info));
        ASSERT_TRUE(server.ok());
        FakeUdpResponder master(MasterServerHandler({server.Address()}));
        UseMaster(master);
        SearchThroughMaster();
        EXPECT_STREQ(ServerListWindow()->title, "Find internet server");

        std::string ping, address, description_start, next_row;
        int description_width = 0;
        int description_height = 0;
        RunLoopUntil([&] {
            const std::optional<Cell> at = FindOnScreen(server.Address());
            if (!at.has_value()) {
                return false;
            }
            // The pane shows the ping in its first 7 columns, then the address button in the
            // next 22, then the start of the description.
            ping = TsScreenRow(at->y, 5, 7);
            address = TsScreenRow(at->y, 12, 22);
            description_start = TsScreenRow(at->y, 34, 41);
            next_row = TsScreenRow(at->y + 1, 34, 41);
            // The pane is the window's last widget; in its table, row 0 holds the column struts
            // and row 1 the server.
            const TS_Table &window = ServerListWindow()->table;
            auto *pane = reinterpret_cast<TS_ScrollPane *>(window.cells[window.cell_count - 1]);
            TS_Widget *description = reinterpret_cast<TS_Table *>(pane->child)->cells[3 + 2];
            TS_CalcWidgetSize(description);
            description_width = description->width;
            description_height = description->height;
            return true;
        });
        const size_t digits = ping.find_first_not_of("0123456789");
        EXPECT_GT(digits, 0u) << ping;
        EXPECT_EQ(ping.substr(digits), "ms" + std::string(5 - digits, ' ')) << ping;
        // The port is shown: it is not 2342.
        EXPECT_EQ(address, server.Address() + std::string(22 - server.Address().size(), ' '));
        EXPECT_EQ(description_start,
                  c.shown_start + std::string(41 - std::min<size_t>(41, c.width), ' '));
        EXPECT_EQ(description_width, c.width);
        EXPECT_EQ(description_height, 1);
        EXPECT_EQ(next_row, std::string(41, ' '));
    }
}

TEST_F(JoinGameTest, ServerListWithNoAnswerSaysSo) {
    Apply("vorn");
    FakeUdpResponder master(MasterServerHandler({}));
    UseMaster(master);
    SearchThroughMaster();
    RunLoopUntil([] {
        if (!FindOnScreen("No servers found.").has_value()) {
            return false;
        }
        TsExpectGoldenScreen(GoldenPath("server-list-empty.txt"));
        return true;
    });
}

// A server flooding the client with replies is listed once, keys are still answered (Escape
// closes the list), and closing the list mid-search stops the polling: a server that stayed
// silent is never asked again.
TEST_F(JoinGameTest, FloodIsListedOnceAndClosingTheListStopsTheSearch) {
    Apply("vorn");
    const std::vector<std::string> flood(2000, QueryReplyBytes({}));
    FakeUdpResponder flooder([&flood](const std::string &) { return flood; });
    FakeUdpResponder silent([](const std::string &) { return std::vector<std::string>{}; });
    ASSERT_TRUE(flooder.ok() && silent.ok());
    FakeUdpResponder master(MasterServerHandler({flooder.Address(), silent.Address()}));
    UseMaster(master);
    SearchThroughMaster();

    int rows = 0;
    Uint32 closed_at = 0;
    RunLoopUntil([&] {
        if (closed_at == 0) {
            if (!FindOnScreen(flooder.Address()).has_value() || silent.Received().empty()) {
                return false;
            }
            const std::vector<std::string> screen_rows = TsScreenRows(0, 0, 80, 25);
            rows = static_cast<int>(
                std::count_if(screen_rows.begin(), screen_rows.end(), [&](const std::string &r) {
                    return r.find(flooder.Address()) != r.npos;
                }));
            TsPushScancode(SDL_SCANCODE_ESCAPE);
            closed_at = SDL_GetTicks();
            return false;
        }
        // Well past the silent server's second query, had the search gone on.
        return ServerListWindow() == nullptr && SDL_GetTicks() - closed_at > 2600;
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(ServerListWindow(), nullptr);
    EXPECT_EQ(silent.Received().size(), 1u);
    EXPECT_EQ(flooder.Received().size(), 1u);
}

// The loop sleeps while servers are asked, and each reply wakes it: the rows show in the order
// the servers answered, with pings no shorter than their delays, all of them before the silent
// server is asked again (which is when a loop woken by deadlines alone would first look), and
// in a few dozen passes rather than one a millisecond. Closing the list ends the watch.
TEST_F(JoinGameTest, InternetSearchSleepsAndEachReplyWakesIt) {
    Apply("vorn");
    FakeUdpResponder slow(LateServer(300));
    FakeUdpResponder fast(LateServer(0));
    FakeUdpResponder middle(LateServer(100));
    FakeUdpResponder silent(SilentHandler());
    ASSERT_TRUE(slow.ok() && fast.ok() && middle.ok() && silent.ok());
    FakeUdpResponder master(
        MasterServerHandler({slow.Address(), fast.Address(), middle.Address(), silent.Address()}));
    UseMaster(master);
    SearchThroughMaster();
    std::vector<std::string> rows;
    size_t silent_asked = 0;
    const int passes = RunLoopAsleep([&] {
        rows = ListedRows({&slow, &fast, &middle});
        silent_asked = silent.Received().size();
        return rows.size() == 3 || silent_asked > 1;
    });
    EXPECT_EQ(silent_asked, 1u) << "the rows waited for a deadline";
    ASSERT_EQ(rows.size(), 3u) << ScreenText();
    const std::vector<std::pair<const FakeUdpResponder *, int>> order = {
        {&fast, 0}, {&middle, 100}, {&slow, 300}};
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string address = order[i].first->Address();
        ASSERT_EQ(rows[i].rfind(address + " ", 0), 0u) << i << ": " << rows[i];
        // The clock reads whole milliseconds.
        EXPECT_GE(std::stoi(rows[i].substr(address.size() + 1)), order[i].second - 2) << rows[i];
    }
    EXPECT_LT(passes, 100) << "the loop polled instead of sleeping";
    EXPECT_FALSE(SearchWakeWatching()) << "the list is closed";
}

#ifdef __linux__
// The same on the local network, and a reply that arrives while a key is being handled (the
// wake's event is taken off the queue with the key) still shows before the next broadcast.
TEST_F(JoinGameTest, LocalNetworkSearchSleepsAndAReplyDuringInputIsNotLost) {
    Apply("vorn");
    RunInPrivateNetwork(true, [this] {
        FakeUdpResponder listener(SilentHandler(), {.port = 2342, .broadcast = true});
        FakeUdpResponder late(LateServer(150), {.port = 2342, .broadcast = true});
        FakeUdpResponder early(LateServer(20), {.port = 2342, .broadcast = true});
        FakeUdpResponder during_key(SilentHandler());
        ASSERT_TRUE(listener.ok() && late.ok() && early.ok() && during_key.ok());
        OpenJoinGameDialog();
        FindLanServer();
        // While the key is handled, the reply is sent and has arrived before the handler returns.
        TS_SetWindowKeyListener(
            ServerListWindow(),
            [](TS_Window *, int key, void *data) {
                if (key != 'x') {
                    return 0;
                }
                static_cast<FakeUdpResponder *>(data)->SendTo(
                    QueryReplyBytes({}), static_cast<uint16_t>(NET_SDL_LocalPort()));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return 1;
            },
            &during_key);
        std::vector<std::string> rows;
        size_t broadcasts = 0;
        bool key_pushed = false;
        RunLoopAsleep([&] {
            rows = ListedRows({&early, &late, &during_key});
            broadcasts = listener.Received().size();
            if (rows.size() == 2 && !key_pushed) {
                key_pushed = true;
                TsPushScancode(SDL_SCANCODE_X);
            }
            return rows.size() == 3 || broadcasts > 1;
        });
        EXPECT_EQ(broadcasts, 1u) << "a row waited for the next broadcast";
        ASSERT_EQ(rows.size(), 3u) << ScreenText();
        EXPECT_EQ(rows[0].rfind(early.Address() + " ", 0), 0u) << rows[0];
        EXPECT_EQ(rows[1].rfind(late.Address() + " ", 0), 0u) << rows[1];
        EXPECT_GE(std::stoi(rows[1].substr(late.Address().size() + 1)), 148) << rows[1];
        EXPECT_EQ(rows[2].rfind(during_key.Address() + " ", 0), 0u) << rows[2];
    });
}
#endif

TEST_F(JoinGameTest, ChoosingAServer) {
    struct Case {
        const char *what;
        ServerRow row;
        bool address_taken;
        int selected;
        const char *box_title; // null: no title; "": no box
        std::string box_text;
    };
    const Case cases[] = {
        {"no players, unknown game",
         {"127.0.0.1:5000", 0, 0, GAMEMODE_UNKNOWN, MISSION_NONE},
         true,
         0,
         "",
         ""},
        {"game in progress",
         {"127.0.0.1:5000", 1, 2, GAMEMODE_RETAIL, MISSION_VORN},
         false,
         0,
         "Cannot connect to server",
         "Gameplay is already in progress\non this server."},
        {"second row's game",
         {"127.0.0.1:5000", 0, 1, GAMEMODE_RETAIL, MISSION_VORN},
         true,
         1,
         "",
         ""},
        {"missing IWAD",
         {"127.0.0.1:5000", 0, 3, GAMEMODE_RETAIL, MISSION_UMBRANE},
         true,
         0,
         nullptr,
         "The game on this server seems to be:\n\n   Umbrane\n\nbut the IWAD file umbrane.wad is "
         "not found!\nWithout the required IWAD file, it may not be\npossible to join this "
         "game."},
    };
    Apply("vorn", {"vorn.wad", "vorn2.wad"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TsCloseAllWindows();
        ResetJoinGameVariables();
        selected_iwad = 0;
        OpenJoinGameDialog();
        TS_Window *dialog = TS_GetActiveWindow();
        OpenServerListWindow("Find internet server");
        TS_Window *list = ServerListWindow();

        ChooseServer(&c.row);
        if (c.address_taken) {
            EXPECT_STREQ(connect_address, "127.0.0.1:5000");
            EXPECT_EQ(ServerListWindow(), nullptr);
        } else {
            EXPECT_EQ(connect_address, nullptr);
            EXPECT_EQ(ServerListWindow(), list);
        }
        EXPECT_EQ(selected_iwad, c.selected);
        EXPECT_STREQ(selected_iwad_name, iwad_choices[c.selected]->name);
        TS_Window *top = TS_GetActiveWindow();
        if (c.box_title != nullptr && c.box_title[0] == '\0') {
            EXPECT_EQ(top, c.address_taken ? dialog : list);
        } else {
            ASSERT_NE(top, dialog);
            ASSERT_NE(top, list);
            EXPECT_STREQ(top->title, c.box_title);
            TS_DrawDesktop();
            std::string first_line = c.box_text.substr(0, c.box_text.find('\n'));
            EXPECT_TRUE(FindOnScreen(first_line).has_value()) << ScreenText();
            TS_CloseWindow(top);
        }
        if (c.selected == 1) {
            // The dropdown shows the row the server's game matched.
            TS_DrawDesktop();
            const std::optional<Cell> game = FindOnScreen("Game ");
            ASSERT_TRUE(game.has_value());
            EXPECT_NE(TsScreenRow(game->y).find("Vorn "), std::string::npos) << ScreenText();
        }
    }
}

TEST_F(JoinGameTest, ConnectWithoutAnAddressAsksForOne) {
    Apply("vorn");
    OpenJoinGameDialog();
    for (const char *address : std::initializer_list<const char *>{"", " \t ", nullptr}) {
        free(connect_address);
        connect_address = address != nullptr ? strdup(address) : nullptr;
        TsPushKey(SDL_SCANCODE_F10, SDLK_F10);
        TsDispatchAll();
        TS_Window *box = TS_GetActiveWindow();
        EXPECT_EQ(box->title, nullptr);
        TS_DrawDesktop();
        EXPECT_TRUE(FindOnScreen("Please enter a server address").has_value()) << ScreenText();
        EXPECT_TRUE(FindOnScreen("to connect to.").has_value());
        TS_CloseWindow(box);
    }
}

// A blank inside an address is a typing error: it is reported, and nothing is launched (a
// launch would end this process).
TEST_F(JoinGameTest, AddressWithABlankInsideIsReportedInsteadOfLaunched) {
    Apply("vorn");
    OpenJoinGameDialog();
    free(connect_address);
    connect_address = strdup("  my server:2342 ");
    TsPushKey(SDL_SCANCODE_F10, SDLK_F10);
    TsDispatchAll();
    TS_Window *box = TS_GetActiveWindow();
    EXPECT_EQ(box->title, nullptr);
    TS_DrawDesktop();
    EXPECT_TRUE(FindOnScreen("The server address").has_value()) << ScreenText();
    EXPECT_TRUE(FindOnScreen("   my server:2342").has_value()) << ScreenText();
    EXPECT_TRUE(FindOnScreen("has a blank inside it.").has_value()) << ScreenText();
    TS_CloseWindow(box);
}

#ifdef __linux__
// A master whose name never resolves: the screen keeps being drawn and keys taken while it is
// looked up, Escape closes the list on the pass that reads it, and the lookup goes with it. (A
// lookup on the interface's thread would hold the first pass for the resolver's 10 s.)
TEST_F(JoinGameTest, EscapeClosesTheListWhileTheMasterIsStillLookedUp) {
    Apply("vorn");
    RunInPrivateNetwork(false, [this] {
        FakeNameServer names(10, 1);
        master_env.Set("master.silent.test");
        SearchThroughMaster();
        int passes = 0;
        int pending_at_escape = -1;
        RunLoopUntil(
            [&] {
                ++passes;
                if (passes == 20) {
                    pending_at_escape = NET_NumPendingLookups();
                    TsPushScancode(SDL_SCANCODE_ESCAPE);
                }
                return passes > 20 && ServerListWindow() == nullptr;
            },
            3000);
        EXPECT_EQ(pending_at_escape, 1);
        EXPECT_EQ(ServerListWindow(), nullptr);
        EXPECT_EQ(NET_NumPendingLookups(), 0);
        // The lookup was real: its query reached the name server, which never answers.
        for (int waited = 0; waited < 3000 && names.Queries() == 0; waited += 10) {
            SDL_Delay(10);
        }
        EXPECT_GE(names.Queries(), 1);
    });
}

// "Find server on local network..." inside a private network: a server on the broadcast port is
// listed as a server on the local network is, by its address alone.
TEST_F(JoinGameTest, LocalNetworkSearchListsTheServerThatAnswers) {
    Apply("vorn");
    RunInPrivateNetwork(true, [this] {
        FakeServerInfo info;
        info.description = "LAN party";
        FakeUdpResponder server(GameServerHandler(info), {.port = 2342, .broadcast = true});
        ASSERT_TRUE(server.ok()) << server.error();
        OpenJoinGameDialog();
        TS_DrawDesktop();
        const std::optional<Cell> button = FindOnScreen("Find server on local network...");
        ASSERT_TRUE(button.has_value()) << ScreenText();
        TsClickCell(button->x + 1, button->y);
        TsDispatchAll();
        ASSERT_NE(ServerListWindow(), nullptr);
        EXPECT_STREQ(ServerListWindow()->title, "Find LAN server");
        bool chosen = false;
        RunLoopUntil([&] {
            if (!chosen) {
                if (const std::optional<Cell> at = FindOnScreen(server.Address())) {
                    EXPECT_NE(TsScreenRow(at->y).find("LAN party"), std::string::npos);
                    TsClickCell(at->x + 1, at->y);
                    chosen = true;
                }
                return false;
            }
            return ServerListWindow() == nullptr;
        });
        EXPECT_STREQ(connect_address, server.Address().c_str());
    });
}

// A crowded local network: 400 senders answer the broadcast, the list takes the first
// NET_MAX_SERVERS and says in one line at its end how many more were left out.
TEST_F(JoinGameTest, CrowdedLocalNetworkFillsTheListAndSaysHowManyWereLeftOut) {
    Apply("vorn");
    RunInPrivateNetwork(true, [this] {
        OpenJoinGameDialog();
        FindLanServer();
        FakeServerInfo forged;
        forged.description = "forged";
        ForgedFlood flood(400, QueryReplyBytes(forged), static_cast<uint16_t>(NET_SDL_LocalPort()),
                          4000);
        const TS_Table &window = ServerListWindow()->table;
        auto *pane = reinterpret_cast<TS_ScrollPane *>(window.cells[window.cell_count - 1]);
        std::optional<Cell> line;
        RunLoopUntil(
            [&] {
                pane->y_offset = 1 << 20; // the end of the list, at the next layout
                line = FindOnScreen("The list is full:");
                return line.has_value();
            },
            15000);
        flood.Stop();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->x, 12);
        EXPECT_EQ(TsScreenRow(line->y, 12, 51),
                  "The list is full: 144 more servers were not listed.");
        EXPECT_EQ(NET_NumQueryEntries(), 1 + static_cast<int>(NET_MAX_SERVERS));
    });
}

// With no network the search stops, and the list says why instead of the program ending.
TEST_F(JoinGameTest, LocalNetworkSearchWithoutANetworkShowsTheError) {
    Apply("vorn");
    RunInPrivateNetwork(false, [this] {
        OpenJoinGameDialog();
        FindLanServer();
        RunLoopUntil([] {
            // A sentence with the system's reason, from the address column on; no function
            // names.
            const std::optional<Cell> at =
                FindOnScreen("The search could not send its query: Network is unreachable.");
            if (at.has_value()) {
                EXPECT_EQ(at->x, 12);
                EXPECT_FALSE(FindOnScreen("NET_SDL_SendPacket").has_value()) << ScreenText();
                EXPECT_FALSE(FindOnScreen("No servers found.").has_value());
            }
            return at.has_value();
        });
    });
}
#endif

// JoinGame in a child: the response file's lines, then the game runs and the setup ends.
class JoinGameLaunchTest : public ::testing::Test {
  protected:
    std::string LaunchedLines(const char *family, const char *address = "127.0.0.1:5000") {
        ChildResult result = RunInChild([&] {
            ResetGameSelection();
            M_ResetConfigBindings();
            ResetNetGameVariables();
            ArgList args;
            args.Set({"quillaven-setup", "-config", config.File("main.cfg"), "-extraconfig",
                      config.File("extra.cfg"), "-nogui"});
            ApplyGame(&Family(family));
            // The paths the launch saves to are decided at start-up.
            M_LoadConfigFiles();
            TsScreenGuard screen;
            OpenJoinGameDialog();
            player_class = 1;
            extra_params[0] = strdup("-nomusic");
            extra_wads[0] = strdup("my maps/e1.wad");
            connect_address = strdup(address);
            JoinGame();
            ADD_FAILURE() << "JoinGame returned: the setup did not end";
        });
        EXPECT_EQ(result.exit_status, 0) << result.err;
        FakeGameRun run;
        EXPECT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
        return TextFromFile(run.response_bytes);
    }

    SelectionState iwads;
    TempDir temp;
    TempDir records;
    TempDir config;
    const std::string record_path = records.File("run");
    ScopedEnv temp_env{"TEMP", temp.path().c_str()};
    ScopedEnv record_env{FAKE_GAME_RECORD_ENV, record_path.c_str()};
};

TEST_F(JoinGameLaunchTest, ResponseFileLinesInOrder) {
    const std::string tail = "-config\n" + config.File("main.cfg") + "\n-extraconfig\n" +
                             config.File("extra.cfg") + "\n-nogui\n";
    EXPECT_EQ(LaunchedLines("vorn"), "-connect 127.0.0.1:5000\n-nomusic\n-iwad vorn.wad\n-file\n"
                                     "\"my maps/e1.wad\"\n" +
                                         tail);
    // Runak's class right after "-connect", before the extra parameters.
    EXPECT_EQ(LaunchedLines("runak"), "-connect 127.0.0.1:5000\n-class 1\n-nomusic\n-iwad "
                                      "runak.wad\n-file\n\"my maps/e1.wad\"\n" +
                                          tail);
}

TEST_F(JoinGameLaunchTest, BlanksAroundTheAddressAreLeftOut) {
    EXPECT_EQ(LaunchedLines("vorn", " \t127.0.0.1:5000  ").rfind("-connect 127.0.0.1:5000\n", 0),
              0u);
}

} // namespace

namespace {

// The whole program in a child, as a player uses it: the main menu's "Join a Network Game",
// "Find server on Internet...", which finds a fake server through the fake master, the server's
// row chosen, and F10. The fake game records how it was started.
TEST(JoinGameEndToEnd, ServerFoundThroughTheMasterIsJoined) {
    SelectionState iwads;
    iwads.InstallIwads({"vorn.wad", "vorn2.wad"});
    FakeServerInfo info;
    info.players = 1;
    info.mode = GAMEMODE_RETAIL;
    info.mission = MISSION_VORN;
    TempDir config;
    TempDir temp;
    TempDir records;
    const std::string record_path = records.File("run");
    ScopedEnv temp_env("TEMP", temp.path().c_str());
    ScopedEnv record_env(FAKE_GAME_RECORD_ENV, record_path.c_str());
    const std::vector<std::string> words = {"quillaven-setup",
                                            "-game",
                                            "vorn",
                                            "-config",
                                            config.File("default.cfg"),
                                            "-extraconfig",
                                            config.File("quillaven-vorn.cfg"),
                                            "-nogui"};

    ChildResult result = RunInChild([&] {
#ifndef _WIN32
        alarm(60); // a run that never ends is killed and fails the test
#endif
        // The responders' threads start in the child: a fork while they run could copy a lock
        // one of them holds (the sanitizers' allocator), and the child would wait on it forever.
        FakeUdpResponder server(GameServerHandler(info));
        FakeUdpResponder master(MasterServerHandler({server.Address()}));
        if (!server.ok() || !master.ok()) {
            printf("no responders: %s %s\n", server.error().c_str(), master.error().c_str());
            fflush(stdout);
            _exit(2);
        }
        ScopedEnv master_env("QV_MASTER_SERVER", master.Address().c_str());
        // Say which server the child talks to: the parent checks the game's "-connect".
        printf("server %s\n", server.Address().c_str());
        fflush(stdout);
        ArgList child_args;
        child_args.Set(words);
        static std::string address;
        address = server.Address();
        // After each drawing pass: click what the player would click next, or press F10 once
        // the address is taken.
        TS_SetDrawHook(
            [](void *) {
                static bool connected = false;
                const auto click = [](const std::string &text) {
                    if (const std::optional<Cell> at = FindOnScreen(text)) {
                        TsClickCell(at->x + 1, at->y);
                        return true;
                    }
                    return false;
                };
                if (ServerListWindow() != nullptr) {
                    click(address);
                } else if (connect_address != nullptr && !connected) {
                    connected = true;
                    TsPushKey(SDL_SCANCODE_F10, SDLK_F10);
                } else if (!click("Find server on Internet...")) {
                    click("Join a Network Game");
                }
                TsPushKeyUp(SDL_SCANCODE_F12, SDLK_F12);
            },
            nullptr);
        RunSetup();
        printf("main loop ended\n");
    });
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("main loop ended"), std::string::npos);
    const size_t at = result.out.find("server ");
    ASSERT_NE(at, std::string::npos) << result.out;
    const std::string address = result.out.substr(at + 7, result.out.find('\n', at) - at - 7);

    FakeGameRun run;
    ASSERT_TRUE(ReadFakeGameRecord(record_path, &run)) << "the game did not run";
    ASSERT_EQ(run.args.size(), 2u);
    EXPECT_EQ(TextFromFile(run.response_bytes),
              "-connect " + address + "\n-iwad vorn.wad\n-game\nvorn\n-config\n" +
                  config.File("default.cfg") + "\n-extraconfig\n" +
                  config.File("quillaven-vorn.cfg") + "\n-nogui\n");
    EXPECT_TRUE(FileExists(config.File("default.cfg")));
}

} // namespace
