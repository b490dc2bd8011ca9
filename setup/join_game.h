// SPDX-License-Identifier: GPL-2.0-or-later
// "Join multiplayer game": the IWAD (and Runak's class), a server address typed or chosen from a
// server list that a search on the local network or through the master server fills, and
// "Connect", which runs the game as a client of that server and ends the setup.
#pragma once

struct NET_Endpoint;
struct NET_ServerInfo;
struct TS_Table;

// The server address, a heap string edited by the dialog (null at first); kept for the run.
extern char *connect_address;

// The main menu's "Join a Network Game".
void OpenJoinGameDialog();

// "Connect": asks for an address when there is none, otherwise writes the response file and
// launches the game; that never returns.
void JoinGame();

// The two search buttons: each starts a new search and opens the server list.
void FindLanServer();
void FindInternetServer();

// The server list; polls the search from the desktop's periodic callback until it ends or the
// window is closed.
void OpenServerListWindow(const char *title);
void PollServerSearch(TS_Table *table);
void AddServerRow(NET_Endpoint *endpoint, NET_ServerInfo *info, unsigned int ping, TS_Table *table);
void StopServerSearch();

// The address and the state, players, mode and mission of an answering server, copied when
// its row is added.
struct ServerRow {
    char address[128];
    int state;
    int players;
    int mode;
    int mission;
};

// The row's address button: takes the address and picks the matching IWAD, or refuses a server
// whose game is already running.
void ChooseServer(const ServerRow *row);

// The open server list window, or null.
struct TS_Window *ServerListWindow();

// connect_address and the server list back to their program-start state (tests).
void ResetJoinGameVariables();
