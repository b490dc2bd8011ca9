// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/join_game.h"

#include "foundation/misc.h"
#include "game/iwad.h"
#include "net/query.h"
#include "net/sdl_udp.h"
#include "setup/game_select.h"
#include "setup/launcher.h"
#include "setup/netgame.h"
#include "setup/run_action.h"
#include "setup/search_wake.h"
#include "textscreen/textscreen.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Collects a server address and starts the game as a client of it, with connect_address as the
// meeting point: the input box edits it, choosing a listed server replaces it, and JoinGame writes
// it to the response file. A search button begins a query and opens the list window, whose
// periodic callback polls the network; each answer comes back through AddServerRow, which adds a
// table row and keeps its data in server_rows. Closing the window ends the polling. The address is
// released with free wherever it is replaced, so it has to be a heap string or null.
char *connect_address = nullptr;

namespace {

// The server list's columns.
constexpr int kPingColumnWidth = 7;
constexpr int kAddressColumnWidth = 22;
// Together with the address column this sets the wrap width for a search error: 22 + 40 = 62
// characters.
constexpr int kDescriptionColumnWidth = 40;
// A server's description is cut to this many characters in its row.
constexpr size_t kDescriptionLength = 46;

// Without a thread that waits for replies, the list looks for them this often.
constexpr unsigned int kUnwatchedPollMs = 4;

// Set when a list opens and put back to null by StopServerSearch; ResetJoinGameVariables closes a
// window only when this is not null.
TS_Window *server_list_window = nullptr;
// The rows' data, owned here because the buttons that point at it cannot free it; they all
// belong to the current list window and are dropped when the next one opens.
std::vector<std::unique_ptr<ServerRow>> server_rows;

void RowPressed(TS_Widget *, void *user_data) {
    ChooseServer(static_cast<const ServerRow *>(user_data));
}

void PollCallback(void *user_data) {
    PollServerSearch(static_cast<TS_Table *>(user_data));
}

// The main loop sleeps between poll steps until a reply arrives, a lookup finishes, input comes,
// or the search's next deadline.
void StartWaking(TS_Table *table) {
    // A thread wakes the main loop when a reply arrives (see search_wake.h); without one,
    // SleepUntilNextStep looks for replies now and then.
    StartSearchWake(NET_SDL_Socket());
    NET_SetQueryWakeHook(TS_WakeMainLoop);
    TS_SetPeriodicCallback(PollCallback, table, 1);
}

void SleepUntilNextStep(TS_Table *table) {
    RearmSearchWake();
    unsigned int wait = NET_QueryWaitTime();
    if (!SearchWakeWatching()) {
        wait = std::min(wait, kUnwatchedPollMs);
    }
    // A period of 0 is no limit: the wait ends on a reply, a lookup or input only.
    const unsigned int period = wait == NET_NO_WAIT_LIMIT ? 0 : std::max(wait, 1u);
    TS_SetPeriodicCallback(PollCallback, table, period);
}

void StopWaking() {
    TS_SetPeriodicCallback(nullptr, nullptr, 0);
    NET_SetQueryWakeHook(nullptr);
    StopSearchWake();
}

void AddRowCallback(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int ping,
                    void *user_data) {
    AddServerRow(endpoint, info, ping, static_cast<TS_Table *>(user_data));
}

// The text broken into lines of at most `width` characters at blanks (a longer word stays
// whole), so that a long message fits the columns of the list.
std::string WrapText(const std::string &text, size_t width) {
    std::string wrapped;
    size_t line_start = 0;
    size_t last_blank = std::string::npos;
    // The length is checked after each character, and the latest blank of the line becomes the
    // break. With width 5, "ab cd ef" gets its break when the second blank makes six characters,
    // giving "ab cd" and "ef". A word longer than the width has no blank to use, so its line ends
    // at the first blank after it.
    for (char c : text) {
        wrapped += c;
        if (c == ' ') {
            last_blank = wrapped.size() - 1;
        }
        if (wrapped.size() - line_start > width && last_blank != std::string::npos &&
            last_blank >= line_start) {
            wrapped[last_blank] = '\n';
            line_start = last_blank + 1;
            // No blank can follow the one just replaced, since it was the latest, so the new line
            // starts with none recorded.
            last_blank = std::string::npos;
        }
    }
    return wrapped;
}

// The description as its row shows it: at most kDescriptionLength characters, cut between two,
// with control characters (a line break would make the row several lines tall) as blanks. The
// text ends where a malformed sequence begins, as its drawing would.
std::string RowDescription(const char *text) {
    std::string shown;
    const char *p = text;
    for (size_t n = 0; n < kDescriptionLength && *p != '\0'; ++n) {
        const char *start = p;
        const unsigned int c = TS_DecodeUTF8(&p);
        if (p == start) {
            break;
        }
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
        shown.append(control ? " " : std::string(start, p));
    }
    return shown;
}

// A search that stopped early, as a sentence with the system's own reason.
std::string FailureSentence(const NET_QueryFailure &failure) {
    const char *what = "";
    switch (failure.kind) {
    case NET_FAILED_OPEN:
        what = "The search could not open a network socket";
        break;
    case NET_FAILED_SEND:
        what = "The search could not send its query";
        break;
    case NET_FAILED_RECEIVE:
        what = "The search could not receive the answers";
        break;
    }
    return std::string(what) + ": " + failure.reason + ".";
}

// A line of the list below its rows, from the address column to the end of the row.
void AddListLine(TS_Table *table, const std::string &text) {
    TS_AddWidgets(
        table, TS_CELL_EMPTY,
        TS_NewLabel(WrapText(text, kAddressColumnWidth + kDescriptionColumnWidth).c_str()),
        TS_CELL_SPAN_RIGHT, nullptr);
}

// The text without the blanks (spaces and tabs) a paste brings along at either end.
std::string TrimBlanks(const char *text) {
    std::string trimmed = text;
    const size_t first = trimmed.find_first_not_of(" \t");
    // Text of blanks alone has to leave here: first would be npos, and the substr below would
    // throw.
    if (first == std::string::npos) {
        return {};
    }
    // The tail is cut before the head so that first still counts from the start of the string. For
    // "  a b " first is 2 and the last other character is at 4, so erasing from 5 and taking the
    // rest from 2 gives "a b"; the inner blank stays.
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    return trimmed.substr(first);
}

} // namespace

void OpenJoinGameDialog() {
    TS_Window *window = TS_NewWindow("Join multiplayer game");
    TS_SetTableColumns(TS_ToTable(window), 2);
    TS_SetColumnWidths(window, 12, 12);
    TS_SetWindowHelpURL(window, QV_HELP_BASE_URL "setup-multi-join");

    TS_AddWidgets(window, TS_NewLabel("Game"), MakeIwadSelector(), nullptr);
    // The mission is tested while the window is built; JoinGame tests it again before it writes
    // the class.
    if (selected_mission == MISSION_RUNAK) {
        TS_AddWidgets(window, TS_NewLabel("Character class "),
                      TS_NewDropDownList(&player_class, player_class_names, NUM_PLAYER_CLASSES),
                      nullptr);
    }

    TS_InputBox *address = TS_NewInputBox(&connect_address, 30);
    TS_AddWidgets(window, TS_NewSeparator("Server"), TS_NewLabel("Connect to address: "), address,
                  TS_NewButtonWithCallback("Find server on Internet...",
                                           RunAction<FindInternetServer>, nullptr),
                  TS_CELL_SPAN_RIGHT,
                  TS_NewButtonWithCallback("Find server on local network...",
                                           RunAction<FindLanServer>, nullptr),
                  TS_CELL_SPAN_RIGHT, TS_NewStrut(0, 1), TS_CELL_SPAN_RIGHT,
                  TS_NewButtonWithCallback("Add extra parameters...",
                                           RunAction<OpenExtraParamsWindow>, nullptr),
                  nullptr);
    TS_SelectWidget(TS_ToTable(window), TS_WIDGET(address));

    TS_SetWindowAction(window, TS_ACTION_CENTER, MakeAddWadsAction());
    TS_WindowAction *connect = TS_NewWindowAction(KEY_F10, "Connect");
    TS_SignalConnect(TS_WIDGET(connect), "pressed", RunAction<JoinGame>, nullptr);
    TS_SetWindowAction(window, TS_ACTION_RIGHT, connect);
}

// All checks on the address come before the response file is created, so a refused address leaves
// nothing half written and the dialog stays open for a correction.
void JoinGame() {
    const std::string address = connect_address != nullptr ? TrimBlanks(connect_address) : "";
    if (address.empty()) {
        TS_MessageBox(nullptr, "Please enter a server address\nto connect to.");
        return;
    }
    // The game would take the parts as two words: an address mistyped, never meant.
    if (address.find_first_of(" \t") != std::string::npos) {
        TS_MessageBox(nullptr, "The server address\n\n   %s\n\nhas a blank inside it.",
                      address.c_str());
        return;
    }
    // Puts the trimmed text back where the dialog keeps it. connect_address cannot be null here,
    // because null gave an empty address and returned above, and freeing it is possible because
    // address holds its own copy.
    if (address != connect_address) {
        free(connect_address);
        connect_address = M_DupString(address.c_str());
    }
    ResponseFile *response_file = NewResponseFile();
    AddResponseLine(response_file, "-connect %s", connect_address);
    if (selected_mission == MISSION_RUNAK) {
        AddResponseLine(response_file, "-class %i", player_class);
    }
    WriteExtraParams(response_file);
    if (selected_iwad_name != nullptr) {
        AddResponseLine(response_file, "-iwad %s", selected_iwad_name);
    }
    WriteWadFiles(response_file);
    LaunchAndExit(response_file);
}

// The query is started before the window opens, because the window's callback polls whatever
// search is under way.
void FindLanServer() {
    NET_BeginLanSearch();
    OpenServerListWindow("Find LAN server");
}

void FindInternetServer() {
    // An unresolvable master has been reported; the list then shows that nothing was found.
    NET_BeginMasterSearch();
    OpenServerListWindow("Find internet server");
}

void OpenServerListWindow(const char *title) {
    server_rows.clear();
    server_list_window = TS_NewWindow(title);
    TS_Table *table = TS_NewTable(3);
    TS_AddToTable(server_list_window, TS_NewScrollPane(70, 10, table));
    TS_SetColumnWidths(table, kPingColumnWidth, kAddressColumnWidth, kDescriptionColumnWidth);
    StartWaking(table);
    TS_SignalConnect(TS_WIDGET(server_list_window), "closed", RunAction<StopServerSearch>, nullptr);
}

void PollServerSearch(TS_Table *table) {
    if (NET_PollQueries(AddRowCallback, table)) {
        SleepUntilNextStep(table);
        return;
    }
    StopWaking();
    if (const NET_QueryFailure *failure = NET_QueryError()) {
        // The search was cut short: say why instead of pretending nothing answered.
        AddListLine(table, FailureSentence(*failure));
    } else if (server_rows.empty()) {
        TS_AddWidgets(table, TS_CELL_EMPTY, TS_NewLabel("No servers found."), nullptr);
    }
    if (const unsigned int unlisted = NET_QueryUnlisted(); unlisted > 0) {
        char line[80];
        M_FormatString(line, sizeof line, "The list is full: %u%s more servers were not listed.",
                       unlisted, unlisted >= NET_UNLISTED_COUNT_LIMIT ? " or" : "");
        AddListLine(table, line);
    }
}

void AddServerRow(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int ping,
                  TS_Table *table) {
    char ping_text[16];
    M_FormatString(ping_text, sizeof ping_text, "%ims", static_cast<int>(ping));
    const std::string description = RowDescription(info->description);

    auto row = std::make_unique<ServerRow>();
    M_CopyString(row->address, NET_EndpointText(endpoint), sizeof row->address);
    row->state = info->state;
    row->players = info->players;
    row->mode = info->mode;
    row->mission = info->mission;
    TS_AddWidgets(table, TS_NewLabel(ping_text),
                  TS_NewButtonWithCallback(row->address, RowPressed, row.get()),
                  TS_NewLabel(description.c_str()), nullptr);
    server_rows.push_back(std::move(row));
}

void StopServerSearch() {
    StopWaking();
    NET_AbandonLookups();
    server_list_window = nullptr;
}

void ChooseServer(const ServerRow *row) {
    // A nonzero state refuses the server before anything is changed, so the previous address and
    // IWAD choice survive and the list stays open.
    if (row->state != 0) {
        TS_MessageBox("Cannot connect to server",
                      "Gameplay is already in progress\non this server.");
        return;
    }
    free(connect_address);
    connect_address = M_DupString(row->address);

    // With no players on the server the mode and mission are not compared and the current IWAD
    // choice is kept.
    if (row->players > 0) {
        const auto mission = static_cast<GameMission>(row->mission);
        const auto mode = static_cast<GameMode>(row->mode);
        bool found = false;
        // The list ends at a null entry and may itself be null, in which case nothing is found.
        // The first entry that matches both mode and mission wins, and its index and name are set
        // together because JoinGame writes the name.
        for (int i = 0; iwad_choices != nullptr && iwad_choices[i] != nullptr; ++i) {
            if (iwad_choices[i]->mode == mode && iwad_choices[i]->mission == mission) {
                selected_iwad = i;
                selected_iwad_name = iwad_choices[i]->name;
                found = true;
                break;
            }
        }
        // This is only a warning: the address has been taken and the list closes as it does after
        // a match.
        if (!found) {
            TS_MessageBox(nullptr,
                          "The game on this server seems to be:\n\n   %s\n\nbut the IWAD file %s "
                          "is not found!\nWithout the required IWAD file, it may not be\npossible "
                          "to join this game.",
                          IwadDescriptionFor(mission, mode), IwadFileNameFor(mission, mode));
        }
    }
    // Its "closed" stops the search; the row data goes with the next list.
    TS_CloseWindow(server_list_window);
}

TS_Window *ServerListWindow() {
    return server_list_window;
}

void ResetJoinGameVariables() {
    // The window is closed before the rows are cleared, since its buttons point at them.
    if (server_list_window != nullptr) {
        TS_CloseWindow(server_list_window);
    }
    free(connect_address);
    connect_address = nullptr;
    server_rows.clear();
}
