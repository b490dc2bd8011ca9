// SPDX-License-Identifier: GPL-2.0-or-later
// The real program in a real terminal: tmux runs it in a pseudo-terminal of a chosen size, keys
// go in with send-keys and the screen comes back with capture-pane. The terminal must show what
// the window shows, save what the window saves, and give the terminal back as it found it.
#include "tests/setup/setup_fixture.h"
#include "tests/setup/startup_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

// The Windows build has no screen in a terminal.
#ifdef QV_TERMINAL_SCREEN
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lines without their trailing blanks, which capture-pane leaves out.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// The 80 x 25 part of a terminal's lines that starts at (left, top), trimmed as above.
std::string ScreenPart(const std::vector<std::string> &lines, int left, int top) {
    std::string part;
    for (int y = top; y < top + TS_SCREEN_H; ++y) {
        std::string line = y < static_cast<int>(lines.size()) ? lines[y] : "";
        // Columns count characters, and the screen's characters are one to three bytes.
        const char *start = TS_UTF8Skip(line.c_str(), static_cast<unsigned int>(left));
        line = start;
        line.erase(line.find_last_not_of(' ') + 1);
        part += line + "\n";
    }
    return part;
}

// Whether `stty -a` lists `flag` as on (off flags read "-flag").
bool HasFlag(const std::string &stty, const std::string &flag) {
    std::istringstream words(stty);
    std::string word;
    while (words >> word) {
        if (word == flag) {
            return true;
        }
    }
    return false;
}

bool WaitUntil(const std::function<bool()> &done, int seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// How a terminal session starts the setup.
struct TerminalOptions {
    int width = 80;
    int height = 25;
    const char *family = "vorn";
    std::vector<std::string> environment = {"TEXTSCREEN_TERMINAL=1"};
    std::string setup_path = QV_SETUP_PATH;
    // Typed at an interactive shell, the setup is a job of its own, as a user starts it.
    bool from_a_shell = false;
    // By default 16 colours and the mouse reports of the type tmux describes itself with.
    std::string terminal_type = "tmux-256color";
};

std::vector<std::string> SetupArgs(const char *family, const std::string &dir) {
    return {"-game", family, "-config", dir + "/main.cfg", "-extraconfig", dir + "/extra.cfg"};
}

// A tmux server of the test's own (its socket in a directory of the test's own) with one pane
// that runs the setup in `directory`, then records its exit status and the terminal's mode
// after it (`stty -a`) and waits to be killed.
class TerminalSession {
  public:
    TerminalSession(const TempDir &directory, const TerminalOptions &options = {})
        : dir_(directory.path()) {
        std::string command = "env -u SDL_VIDEODRIVER";
        for (const std::string &setting : options.environment) {
            command += " '" + setting + "'";
        }
        command += " '" + options.setup_path + "'";
        for (const std::string &arg : SetupArgs(options.family, dir_)) {
            command += " '" + arg + "'";
        }
        const std::string script = dir_ + "/run.sh";
        std::ofstream out(script);
        out << "cd '" << dir_ << "' || exit 1\n" << command << "\n";
        out << "echo $? > status\nstty -a > stty-after\nexec sleep 600\n";
        out.close();
        std::ofstream config(dir_ + "/tmux.conf");
        config << "set -g default-terminal " << options.terminal_type << "\n";
        config.close();
        const ChildResult started = Tmux(
            {"-f", dir_ + "/tmux.conf", "new-session", "-d", "-x", std::to_string(options.width),
             "-y", std::to_string(options.height), "-e", "LC_ALL=C.UTF-8", "-e", "TEMP=" + dir_,
             options.from_a_shell ? "sh -i" : "sh " + script});
        started_ = started.exit_status == 0;
        EXPECT_TRUE(started_) << started.out << started.err;
        if (options.from_a_shell) {
            Keys({"-l", "cd '" + dir_ + "' && " + command});
            Keys({"Enter"});
        }
    }
    ~TerminalSession() { Tmux({"kill-server"}); }

    bool started() const { return started_; }

    static bool Available() { return RunProgram("tmux", {"-V"}).exit_status == 0; }

    ChildResult Tmux(std::vector<std::string> args) const {
        args.insert(args.begin(), {"-S", dir_ + "/tmux.sock"});
        return RunProgram("tmux", args);
    }

    // The pane's lines as it shows them now; with colours and attributes as escape sequences
    // when `escapes`.
    std::string Capture(bool escapes = false) const {
        std::vector<std::string> args = {"capture-pane", "-p"};
        if (escapes) {
            args.push_back("-e");
        }
        return Tmux(args).out;
    }
    std::string Screen(int left = 0, int top = 0) const {
        return ScreenPart(Lines(Capture()), left, top);
    }
    bool WaitForText(const std::string &text) const {
        return WaitUntil([&] { return Capture().find(text) != std::string::npos; });
    }
    // Waits until the 80 x 25 screen at (left, top) reads `expected`; false with *seen the last
    // screen read when it never did.
    bool WaitForScreen(const std::string &expected, std::string *seen, int left = 0,
                       int top = 0) const {
        return WaitUntil([&] {
                   *seen = Screen(left, top);
                   return *seen == expected || Ended();
               }) &&
               *seen == expected;
    }
    void Keys(const std::vector<std::string> &keys) const {
        std::vector<std::string> args = {"send-keys"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
    }
    // Presses each key once the one before it shows on screen, as a person types: keys that
    // arrive together are all handled before the window that the first one opens is drawn.
    void Type(const std::vector<std::string> &keys) const {
        for (const std::string &key : keys) {
            const std::string before = Capture(true);
            Keys({key});
            EXPECT_TRUE(WaitUntil([&] { return Capture(true) != before || Ended(); }))
                << "nothing changed after " << key << ":\n"
                << Capture();
        }
    }
    void Bytes(const std::vector<std::string> &hex) const {
        std::vector<std::string> args = {"send-keys", "-H"};
        args.insert(args.end(), hex.begin(), hex.end());
        Tmux(args);
    }

    // A mouse report of the terminal type's kind (X10: button, column and row, each plus 32,
    // counted from 1) for the cell at (column, row) of the terminal.
    void Mouse(int button, int column, int row) const {
        char hex[3][3];
        std::snprintf(hex[0], sizeof hex[0], "%02x", 32 + button);
        std::snprintf(hex[1], sizeof hex[1], "%02x", 33 + column);
        std::snprintf(hex[2], sizeof hex[2], "%02x", 33 + row);
        Bytes({"1b", "5b", "4d", hex[0], hex[1], hex[2]});
    }
    // The cell where `text` first shows in the pane; false when it does not.
    bool Find(const std::string &text, int *column, int *row) const {
        const std::vector<std::string> lines = Lines(Capture());
        for (size_t y = 0; y < lines.size(); ++y) {
            const size_t at = lines[y].find(text);
            if (at != std::string::npos) {
                *column = static_cast<int>(TS_UTF8Length(lines[y].substr(0, at).c_str()));
                *row = static_cast<int>(y);
                return true;
            }
        }
        return false;
    }
    // Clicks with the left button where `text` first shows; false when it does not.
    bool Click(const std::string &text) const {
        int column, row;
        if (!Find(text, &column, &row)) {
            return false;
        }
        Mouse(0, column, row);
        Mouse(3, column, row);
        return true;
    }
    // The terminal's cursor, as "column,row".
    std::string Cursor() const {
        std::string cursor = Tmux({"display-message", "-p", "#{cursor_x},#{cursor_y}"}).out;
        cursor.erase(cursor.find_last_not_of("\n") + 1);
        return cursor;
    }

    std::string File(const std::string &name) const { return dir_ + "/" + name; }
    bool Ended() const { return FileExists(File("stty-after")); }
    std::string ExitStatus() const { return ReadFileBytes(File("status")); }

    // The terminal device of the pane.
    std::string Tty() const {
        std::string tty = Tmux({"display-message", "-p", "#{pane_tty}"}).out;
        tty.erase(tty.find_last_not_of("\n") + 1);
        return tty;
    }

    // The setup's process: the child of the pane's shell.
    pid_t SetupPid() const {
        const pid_t shell = std::atoi(Tmux({"display-message", "-p", "#{pane_pid}"}).out.c_str());
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state;
            pid_t parent = 0;
            if (stat >> pid >> name >> state >> parent && parent == shell) {
                return std::atoi(pid.c_str());
            }
        }
        return -1;
    }

  private:
    std::string dir_;
    bool started_ = false;
};

// Each test runs the real program in terminals of its own; the fixture's session starts at the
// main menu.
class TerminalScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TerminalSession::Available()) {
            SKIP_OUTSIDE_CI() << "tmux is not installed (scripts/install-deps installs it)";
        }
    }
    // Starts the setup in a terminal of its own; true once the main menu shows.
    bool StartAtMainMenu(const TerminalOptions &options = {}) {
        session_ = std::make_unique<TerminalSession>(dir, options);
        return session_->started() && session_->WaitForText("Main Menu");
    }
    const TerminalSession &session() const { return *session_; }

    TempDir dir;

  private:
    std::unique_ptr<TerminalSession> session_;
};

// A key as tmux names it and as SDL's scancode, so one walk drives the terminal and the window.
struct Key {
    const char *tmux;
    SDL_Scancode scancode;
};
const Key kDown = {"Down", SDL_SCANCODE_DOWN};
const Key kUp = {"Up", SDL_SCANCODE_UP};
const Key kEnter = {"Enter", SDL_SCANCODE_RETURN};
const Key kEscape = {"Escape", SDL_SCANCODE_ESCAPE};
const Key kSpace = {"Space", SDL_SCANCODE_SPACE};
const Key kTab = {"Tab", SDL_SCANCODE_TAB};
const Key kF2 = {"F2", SDL_SCANCODE_F2};
const Key kQ = {"q", SDL_SCANCODE_Q};

// A walk from the main menu to one screen, and back.
struct Walk {
    const char *title; // what the screen shows
    std::vector<Key> keys;
    std::vector<Key> back;
};

std::vector<Key> Repeated(const Key &key, int times, std::vector<Key> then = {}) {
    std::vector<Key> keys(static_cast<size_t>(times), key);
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

// Down n times from the first button of the main menu and Enter open its n-th dialog; Escape
// and Up n times come back.
Walk MenuWalk(const char *title, int position) {
    std::vector<Key> back = {kEscape};
    back.insert(back.end(), static_cast<size_t>(position), kUp);
    return {title, Repeated(kDown, position, {kEnter}), back};
}

// The main menu itself, every dialog it opens in its order, and the warp dialog.
const std::vector<Walk> kDialogs = {
    {"Main Menu", {}, {}},
    MenuWalk("Display Configuration", 0),
    MenuWalk("Sound configuration", 1),
    MenuWalk("Keyboard configuration", 2),
    MenuWalk("Mouse configuration", 3),
    MenuWalk("Gamepad/Joystick configuration", 4),
    MenuWalk("Compatibility", 5),
    MenuWalk("Start multiplayer game", 7),
    MenuWalk("Join multiplayer game", 8),
    MenuWalk("Multiplayer Configuration", 9),
    {"Level Warp", {kF2}, {kEscape}},
};

// The window's screens for `walks`, one after the other, in a setup of `family` with its files
// in `config`: the real start-up in a child process with the dummy video driver. Leaves by the
// quit prompt's "No".
std::vector<std::string> WindowScreens(const char *family, const TempDir &config,
                                       const std::vector<Walk> &walks) {
    std::vector<SetupStep> steps;
    for (const Walk &walk : walks) {
        for (const Key &key : walk.keys) {
            steps.emplace_back(key.scancode);
        }
        steps.push_back(SetupStep::PrintScreen());
        for (const Key &key : walk.back) {
            steps.emplace_back(key.scancode);
        }
    }
    steps.insert(steps.end(), {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    ResetSetupState();
    const ChildResult result =
        RunSetupInChild({"quillaven-setup", "-game", family, "-config", config.File("main.cfg"),
                         "-extraconfig", config.File("extra.cfg"), "-nogui"},
                        steps);
    ResetSetupState();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // Each screen begins with the title bar; the configuration paths come before the first.
    std::vector<std::string> screens;
    const std::vector<std::string> lines = Lines(result.out);
    for (size_t i = 0; i + TS_SCREEN_H <= lines.size(); ++i) {
        if (lines[i].rfind(" Quillaven ", 0) != 0) {
            continue;
        }
        std::string screen;
        for (size_t y = i; y < i + TS_SCREEN_H; ++y) {
            screen += lines[y] + "\n";
        }
        screens.push_back(screen);
        i += TS_SCREEN_H - 1;
    }
    return screens;
}

std::vector<std::string> TmuxKeys(const std::vector<Key> &keys) {
    std::vector<std::string> names;
    for (const Key &key : keys) {
        names.push_back(key.tmux);
    }
    return names;
}

TEST_F(TerminalScreenTest, MainMenuAndEveryDialogShowWhatTheWindowShows) {
    for (const char *family : {"vorn", "runak"}) {
        SCOPED_TRACE(family);
        TempDir window_config;
        const std::vector<std::string> expected = WindowScreens(family, window_config, kDialogs);
        ASSERT_EQ(expected.size(), kDialogs.size());

        TempDir dir;
        TerminalSession terminal(dir, {.family = family});
        ASSERT_TRUE(terminal.started());
        for (size_t i = 0; i < kDialogs.size(); ++i) {
            SCOPED_TRACE(kDialogs[i].title);
            terminal.Keys(TmuxKeys(kDialogs[i].keys));
            std::string seen;
            EXPECT_TRUE(terminal.WaitForScreen(expected[i], &seen))
                << "the window:\n"
                << expected[i] << "the terminal:\n"
                << seen;
            terminal.Keys(TmuxKeys(kDialogs[i].back));
        }
        terminal.Keys({"Escape", "Down", "Enter"});
        EXPECT_TRUE(WaitUntil([&] { return terminal.Ended(); }));
        EXPECT_EQ(terminal.ExitStatus(), "0\n");
    }
}

// A walk through the display, keyboard and multiplayer dialogs that changes one thing in each
// (full screen off, Move Forward on q, the player name), then "Yes" in the quit prompt.
TEST_F(TerminalScreenTest, AWalkThroughTheDialogsSavesWhatTheSameWalkInTheWindowSaves) {
    const std::vector<Key> display = {kEnter, kSpace, kEscape};
    const std::vector<Key> keyboard = {kDown, kDown, kEnter, kEnter, kQ, kEscape, kUp, kUp};
    const std::vector<Key> multiplayer_open = Repeated(kDown, 9, {kEnter, kEnter});
    const std::vector<Key> multiplayer_close = {kEnter, kEscape};

    TempDir window_config;
    std::vector<SetupStep> steps;
    for (const std::vector<Key> *part : {&display, &keyboard, &multiplayer_open}) {
        for (const Key &key : *part) {
            steps.emplace_back(key.scancode);
        }
    }
    // One character a text event, as a keyboard types them.
    steps.emplace_back(+[] { TsPushText("A"); });
    steps.emplace_back(+[] { TsPushText("d"); });
    steps.emplace_back(+[] { TsPushText("a"); });
    for (const Key &key : multiplayer_close) {
        steps.emplace_back(key.scancode);
    }
    steps.insert(steps.end(), {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN});
    ResetSetupState();
    const ChildResult window = RunSetupInChild({"quillaven-setup", "-game", "vorn", "-config",
                                                window_config.File("main.cfg"), "-extraconfig",
                                                window_config.File("extra.cfg"), "-nogui"},
                                               steps);
    ResetSetupState();
    ASSERT_EQ(window.exit_status, 0) << window.err;

    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    terminal.Type(TmuxKeys(display));
    terminal.Type(TmuxKeys(keyboard));
    terminal.Type(TmuxKeys(multiplayer_open));
    terminal.Keys({"-l", "Ada"});
    terminal.Type(TmuxKeys(multiplayer_close));
    terminal.Type({"Escape", "Enter"});
    ASSERT_TRUE(WaitUntil([&] { return terminal.Ended(); })) << terminal.Capture();
    EXPECT_EQ(terminal.ExitStatus(), "0\n");

    // The family's defaults, which the walk changed in each file.
    const std::pair<const char *, const char *> files[] = {{"main.cfg", "default.cfg"},
                                                           {"extra.cfg", "quillaven-vorn.cfg"}};
    for (const auto &[file, defaults] : files) {
        SCOPED_TRACE(file);
        const std::string saved = ReadFileBytes(window_config.File(file));
        EXPECT_EQ(ReadFileBytes(dir.File(file)), saved);
        EXPECT_NE(saved, ReadFileBytes(GoldenPath(defaults)));
    }
    const std::string extra = ReadFileBytes(window_config.File("extra.cfg"));
    EXPECT_NE(extra.find("Ada\""), std::string::npos) << "the walk changed no name:\n" << extra;
}

// A screen that does not fit says what it needs and comes back when the terminal grows; a
// larger terminal shows it centred, and a click lands on the cell it shows.
TEST_F(TerminalScreenTest, SmallTerminalSaysWhatItNeedsAndALargerOneCentresTheScreen) {
    TerminalSession terminal(dir, {.width = 60, .height = 20});
    ASSERT_TRUE(terminal.started());
    EXPECT_TRUE(terminal.WaitForText("Please make this terminal at least 80x25 (it is 60x20)."))
        << terminal.Capture();
    // Keys typed blind do nothing. The key is read before the terminal is large enough: a
    // second small size comes first, and its message shows only once the setup has woken for it.
    terminal.Keys({"Enter"});
    terminal.Tmux({"resize-window", "-x", "70", "-y", "22"});
    ASSERT_TRUE(terminal.WaitForText("Please make this terminal at least 80x25 (it is 70x22)."))
        << terminal.Capture();

    terminal.Tmux({"resize-window", "-x", "100", "-y", "30"});
    ASSERT_TRUE(terminal.WaitForText("Main Menu")) << terminal.Capture();
    const std::vector<std::string> lines = Lines(terminal.Capture());
    ASSERT_GE(lines.size(), 3u);
    // Ten columns and two rows around the screen.
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind("           Quillaven Vorn Setup", 0), 0u) << lines[2];
    const std::string menu = ScreenPart(lines, 10, 2);
    EXPECT_EQ(menu.find("Display Configuration"), std::string::npos) << menu;

    // "Configure Sound" is on row 8 of the screen, column 25: row 10, column 35 of the terminal.
    terminal.Mouse(0, 35, 10);
    terminal.Mouse(3, 35, 10);
    EXPECT_TRUE(terminal.WaitForText("Sound configuration")) << terminal.Capture();
}

// The PC's colours as the terminal's: the frame of the main menu is bright cyan, its chosen
// button bright white on grey, the title bar black on grey; with eight colours the bright ones
// are bold. capture-pane -e writes each change of colour before the cell it starts at.
TEST_F(TerminalScreenTest, ColoursAreTheTerminalsOwn) {
    struct Case {
        const char *terminal_type;
        const char *frame;
        const char *chosen;
    };
    const Case cases[] = {
        {"tmux-256color", "\033[96m\u250c", "\033[97m\033[47mConfigure Display"},
        {"screen", "\033[1m\033[36m\u250c", "\033[37m\033[47mConfigure Display"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.terminal_type);
        TempDir dir;
        TerminalSession terminal(dir, {.terminal_type = c.terminal_type});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.WaitForText("Main Menu"));
        const std::vector<std::string> lines = Lines(terminal.Capture(true));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[0].rfind("\033[30m\033[47m Quillaven Vorn Setup", 0), 0u) << lines[0];
        EXPECT_NE(lines[4].find(c.frame), std::string::npos) << lines[4];
        EXPECT_NE(lines[7].find(c.chosen), std::string::npos) << lines[7];
    }
}

// A binding prompt takes what the terminal reports: the wheel as buttons 4 and 5, and a key;
// the key prompt says which keys only the window can bind.
TEST_F(TerminalScreenTest, BindingPromptsTakeTheWheelAndKeysTheTerminalReports) {
    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    terminal.Type({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(terminal.Click("More controls..."));
    ASSERT_TRUE(terminal.WaitForText("Additional mouse buttons")) << terminal.Capture();
    ASSERT_TRUE(terminal.Click("(none)"));
    ASSERT_TRUE(terminal.WaitForText("Press the new mouse button...")) << terminal.Capture();
    // The wheel turned down, anywhere: button 65 of the report.
    terminal.Mouse(65, 0, 0);
    EXPECT_TRUE(terminal.WaitForText("Move backward           BUTTON #5")) << terminal.Capture();

    terminal.Type({"Escape", "Escape", "Up", "Enter"});
    ASSERT_TRUE(terminal.WaitForText("Keyboard configuration")) << terminal.Capture();
    terminal.Type({"Enter"});
    EXPECT_TRUE(terminal.WaitForText("A terminal cannot report Shift, Ctrl")) << terminal.Capture();
    EXPECT_TRUE(terminal.WaitForText("or Alt alone: bind those in the window."));
    terminal.Keys({"F5"});
    EXPECT_TRUE(terminal.WaitForText("Move Forward   F5")) << terminal.Capture();
}

// Every key the terminal sends a sequence or a character for reaches a binding as the window's
// key: bound to Move Forward one after the other, each shows its name there.
TEST_F(TerminalScreenTest, TheTerminalsKeysBindAsTheWindowsKeys) {
    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    terminal.Type({"Down", "Down", "Enter"});
    ASSERT_TRUE(terminal.WaitForText("Keyboard configuration"));
    struct Case {
        const char *tmux_key;
        const char *shown;
    };
    const Case cases[] = {
        {"Home", "HOME"}, {"End", "END"},   {"PPage", "PAGEUP"}, {"NPage", "PGDN"},
        {"IC", "INSERT"}, {"DC", "DELETE"}, {"F1", "F1"},        {"F11", "F11"},
        {"F12", "F12"},   {"Tab", "TAB"},   {"BTab", "TAB"},     {"BSpace", "BACKSP"},
        {"Left", "LEFT"}, {"Up", "UP"},     {"x", "X"},          {"X", "X"},
        {"!", "1"},       {"C-a", "A"},     {"M-b", "B"},        {"KP5", "5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmux_key);
        terminal.Type({"Enter"});
        ASSERT_TRUE(terminal.WaitForText("Press the new key...")) << terminal.Capture();
        terminal.Keys({c.tmux_key});
        const std::string row = std::string("Move Forward   ") + c.shown + " ";
        EXPECT_TRUE(terminal.WaitForText(row)) << terminal.Capture();
        // A prompt still open would take the next Enter as its key.
        ASSERT_TRUE(WaitUntil(
            [&] { return terminal.Capture().find("Press the new key...") == std::string::npos; }));
    }
}

// A blinking cell blinks with nothing typed: the cursor of an input box being edited.
TEST_F(TerminalScreenTest, BlinkingCellsBlinkWithoutInput) {
    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    terminal.Type(TmuxKeys(Repeated(kDown, 9, {kEnter, kEnter})));
    ASSERT_TRUE(terminal.WaitForText("Player name:"));
    const std::string first = terminal.Capture(true);
    std::string second;
    ASSERT_TRUE(WaitUntil([&] {
        second = terminal.Capture(true);
        return second != first;
    })) << "the screen stood still";
    EXPECT_TRUE(WaitUntil([&] { return terminal.Capture(true) != second; }));
    // And typed text beyond ASCII arrives as typed, as do the keypad's digits and operators,
    // which come as sequences in the keypad mode the screen turns on.
    terminal.Keys({"-l", "\u00e9"});
    terminal.Keys({"KP7", "KP0", "KP+", "KP."});
    EXPECT_TRUE(terminal.WaitForText("Player name:  player\u00e970+.")) << terminal.Capture();
}

// The keypad types and binds its characters whatever the terminal: where the terminal's
// description names its keys (xterm's), the terminal library decodes them into key codes; where
// it does not (tmux's), they come as sequences.
TEST_F(TerminalScreenTest, TheKeypadTypesAndBindsItsCharactersOnEveryTerminal) {
    for (const char *terminal_type : {"tmux-256color", "xterm-256color"}) {
        SCOPED_TRACE(terminal_type);
        TempDir case_dir;
        TerminalSession terminal(case_dir, {.terminal_type = terminal_type});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.WaitForText("Main Menu"));
        terminal.Type(TmuxKeys(Repeated(kDown, 9, {kEnter, kEnter})));
        ASSERT_TRUE(terminal.WaitForText("Player name:")) << terminal.Capture();
        terminal.Keys({"KP1", "KP2", "KP3", "KP4", "KP5", "KP6", "KP7", "KP8", "KP9", "KP0", "KP/",
                       "KP*", "KP-", "KP+", "KP."});
        EXPECT_TRUE(terminal.WaitForText("Player name:  player1234567890/*-+."))
            << terminal.Capture();

        terminal.Type({"KPEnter", "Escape", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Enter"});
        ASSERT_TRUE(terminal.WaitForText("Keyboard configuration")) << terminal.Capture();
        terminal.Type({"Enter"});
        ASSERT_TRUE(terminal.WaitForText("Press the new key...")) << terminal.Capture();
        terminal.Keys({"KP8"});
        EXPECT_TRUE(terminal.WaitForText("Move Forward   8 ")) << terminal.Capture();
    }
}

// A screen reader follows the terminal's cursor: it rests where the chosen control begins, as
// the player moves through the main menu and a dialog, and where typing goes in a box being
// edited.
TEST_F(TerminalScreenTest, TheCursorRestsOnTheChosenControl) {
    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    struct Step {
        std::vector<std::string> keys;
        // The cursor is `offset` cells right of where this first shows.
        const char *text;
        int offset;
    };
    const Step steps[] = {
        {{}, "Configure Display", 0},
        {{"Down"}, "Configure Sound", 0},
        {{"Down", "Down"}, "Configure Mouse", 0},
        {{"Up"}, "Configure Keyboard", 0},
        {TmuxKeys(Repeated(kDown, 7)), "Multiplayer Configuration", 0},
        {{"Enter"}, "Player name:  player", 14},
        {{"Down"}, "#1  Hang on, back in a moment.", 4},
        {{"Up"}, "Player name:  player", 14},
        // Editing: after the name, where the next character goes.
        {{"Enter"}, "Player name:  player", 20},
        {{"-l", "Ad"}, "Player name:  playerAd", 22},
        {{"Enter"}, "Player name:  playerAd", 14},
        {{"Escape"}, "Multiplayer Configuration", 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string(step.text) + " +" + std::to_string(step.offset));
        if (!step.keys.empty()) {
            terminal.Keys(step.keys);
        }
        std::string expected = "(not shown)";
        std::string cursor;
        EXPECT_TRUE(WaitUntil([&] {
            int column, row;
            if (terminal.Find(step.text, &column, &row)) {
                expected = std::to_string(column + step.offset) + "," + std::to_string(row);
            }
            cursor = terminal.Cursor();
            return cursor == expected;
        })) << "the cursor is at "
            << cursor << ", not " << expected << "\n"
            << terminal.Capture();
    }
}

// A terminal that cannot place the cursor cannot show the screen: the setup says so and ends.
TEST_F(TerminalScreenTest, ADumbTerminalEndsWithTheStartUpFailure) {
    TerminalSession terminal(dir, {.terminal_type = "dumb"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(WaitUntil([&] { return terminal.Ended(); })) << terminal.Capture();
    EXPECT_EQ(terminal.ExitStatus(), "255\n");
    EXPECT_NE(terminal.Capture().find("Failed to initialize GUI"), std::string::npos)
        << terminal.Capture();
    EXPECT_TRUE(HasFlag(ReadFileBytes(terminal.File("stty-after")), "icanon"));
}

// SIGTERM ends the setup at once; the shell gets its terminal back: echo and line mode.
TEST_F(TerminalScreenTest, TerminationSignalGivesTheTerminalBack) {
    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    const pid_t setup = terminal.SetupPid();
    ASSERT_GT(setup, 0);
    ASSERT_EQ(kill(setup, SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return terminal.Ended(); })) << terminal.Capture();
    EXPECT_EQ(terminal.ExitStatus(), std::to_string(128 + SIGTERM) + "\n");
    const std::string mode = ReadFileBytes(terminal.File("stty-after"));
    for (const char *flag : {"icanon", "echo", "icrnl", "isig"}) {
        EXPECT_TRUE(HasFlag(mode, flag)) << flag << " is off:\n" << mode;
    }
    // The shell's own screen is back, the setup's is gone.
    EXPECT_EQ(terminal.Capture().find("Main Menu"), std::string::npos) << terminal.Capture();
    EXPECT_FALSE(FileExists(dir.File("main.cfg")));
}

// Ctrl+Z stops the setup with the shell's mode and screen back; "fg" brings it back with its
// screen as it was.
TEST_F(TerminalScreenTest, CtrlZStopsTheSetupWithTheTerminalGivenBack) {
    ASSERT_TRUE(StartAtMainMenu({.from_a_shell = true}));
    const TerminalSession &terminal = session();
    const std::string menu = terminal.Screen();

    terminal.Keys({"C-z"});
    ASSERT_TRUE(terminal.WaitForText("Stopped")) << terminal.Capture();
    EXPECT_EQ(terminal.Capture().find("Main Menu"), std::string::npos) << terminal.Capture();
    const ChildResult mode = RunProgram("stty", {"-a", "-F", terminal.Tty()});
    ASSERT_EQ(mode.exit_status, 0) << mode.err;
    for (const char *flag : {"icanon", "echo"}) {
        EXPECT_TRUE(HasFlag(mode.out, flag)) << flag << " is off while stopped:\n" << mode.out;
    }

    terminal.Keys({"-l", "fg"});
    terminal.Keys({"Enter"});
    std::string seen;
    EXPECT_TRUE(terminal.WaitForScreen(menu, &seen)) << seen;
    // And it still answers.
    terminal.Keys({"Enter"});
    EXPECT_TRUE(terminal.WaitForText("Display Configuration")) << terminal.Capture();
}

// The test action runs the game: the game gets the terminal as the shell has it (its own
// screen, echo, line mode), reads what is typed, and afterwards the dialog is drawn again.
TEST_F(TerminalScreenTest, TheGameGetsTheTerminalAndTheSetupComesBackAfterIt) {
    // The game is looked for beside the setup: a copy of the setup, with a game of the test's own.
    const std::string setup = dir.File("quillaven-setup");
    fs::copy_file(QV_SETUP_PATH, setup);
    const std::string game = dir.Write("quillaven-vorn", "#!/bin/sh\n"
                                                         "stty -a > game-stty\n"
                                                         "echo 'The game runs; type a line.'\n"
                                                         "read line\n"
                                                         "echo \"$line\" > game-line\n");
    fs::permissions(game, fs::perms::owner_all);
    ASSERT_TRUE(StartAtMainMenu({.setup_path = setup}));
    const TerminalSession &terminal = session();
    terminal.Type({"Down", "Down", "Enter"});
    ASSERT_TRUE(terminal.WaitForText("Keyboard configuration"));
    const std::string dialog = terminal.Screen();

    terminal.Keys({"t"});
    ASSERT_TRUE(terminal.WaitForText("The game runs; type a line.")) << terminal.Capture();
    EXPECT_EQ(terminal.Capture().find("Keyboard configuration"), std::string::npos);
    terminal.Keys({"-l", "over"});
    terminal.Keys({"Enter"});
    std::string seen;
    EXPECT_TRUE(terminal.WaitForScreen(dialog, &seen)) << seen;
    EXPECT_EQ(ReadFileBytes(dir.File("game-line")), "over\n");
    const std::string mode = ReadFileBytes(dir.File("game-stty"));
    for (const char *flag : {"icanon", "echo", "icrnl"}) {
        EXPECT_TRUE(HasFlag(mode, flag)) << flag << " is off for the game:\n" << mode;
    }
    terminal.Type({"Escape", "Escape", "Down", "Enter"});
    EXPECT_TRUE(WaitUntil([&] { return terminal.Ended(); }));
    EXPECT_EQ(terminal.ExitStatus(), "0\n");
}

// What one key press in a menu costs on the line: the two buttons whose colours change, not the
// screen.
TEST_F(TerminalScreenTest, OneKeyPressInAMenuWritesFewBytes) {
    ASSERT_TRUE(StartAtMainMenu());
    const TerminalSession &terminal = session();
    const std::string output = dir.File("output");
    terminal.Tmux({"pipe-pane", "-O", "cat > '" + output + "'"});
    ASSERT_TRUE(WaitUntil([&] { return FileExists(output); }));
    terminal.Type({"Down"});
    // The pipe carries what the pane got once the screen shows it.
    uintmax_t bytes = 0;
    WaitUntil([&] {
        const uintmax_t now = fs::file_size(output);
        const bool settled = now > 0 && now == bytes;
        bytes = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return settled;
    });
    terminal.Tmux({"pipe-pane"});
    printf("bytes written for one key press in the main menu: %ju\n", bytes);
    RecordProperty("bytes_per_menu_key", static_cast<int>(bytes));
    EXPECT_GT(bytes, 0u);
    // The whole screen is over 2000 cells; the two buttons are 62.
    EXPECT_LT(bytes, 400u);
}

// Without a display the setup comes up in the terminal it was started from; without a display
// and without a terminal it says so and ends, instead of waiting in a window nobody sees.
TEST_F(TerminalScreenTest, WithoutADisplayTheTerminalIsTakenOrTheSetupEnds) {
    const std::vector<std::string> no_display = {
        "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "TEXTSCREEN_TERMINAL"};
    EXPECT_TRUE(StartAtMainMenu({.environment = no_display})) << session().Capture();

    TempDir plain;
    std::vector<std::string> args = {"20", "env", "-u", "SDL_VIDEODRIVER"};
    args.insert(args.end(), no_display.begin(), no_display.end());
    args.push_back(QV_SETUP_PATH);
    const std::vector<std::string> setup_args = SetupArgs("vorn", plain.path());
    args.insert(args.end(), setup_args.begin(), setup_args.end());
    const ChildResult ended = RunProgram("timeout", args);
    EXPECT_EQ(ended.exit_status, 255) << "124 is a setup that waited invisibly\n" << ended.err;
    EXPECT_NE(ended.err.find("Failed to initialize GUI\n"), std::string::npos) << ended.err;
}

} // namespace
#endif
