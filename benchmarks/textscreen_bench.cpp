// SPDX-License-Identifier: GPL-2.0-or-later
// Frame costs of the text screen for each font, each measured against a floor in pairs: every
// pair runs the floor and the subject back to back in this process (in alternating order, so
// that a drift of the machine's load weighs on both alike), and the ratio of their CPU per frame
// is taken per pair; the benchmark reports the median and the range of those ratios and each
// side's median figures. Subjects: a frame in which every cell changed, a frame in which one
// cell changed, a pass in which nothing changed, a desktop pass over three windows, the SDL
// renderer's path, and (when libtcod is installed) the same 80 x 25 console drawn by libtcod, on
// SDL's software renderer (the present path ours takes) and on SDL's default. Floors: a ready
// picture of the same size copied into the window's surface and sent to the screen, and one
// cell's rectangle of an unchanged surface sent to the screen. Loops: the main loop while a
// server search sleeps, and a loop polling once a millisecond, each against a blocking wait of
// the same length. Every figure counts the CPU time of all threads of the process; with
// QV_XSERVER_PID set (scripts/bench --x11) also the X server's.
#include "textscreen/screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "textscreen/fonts.h"
#include "textscreen/textscreen.h"

#ifdef QV_HAVE_LIBTCOD
#include <libtcod.h>
#endif

namespace {

// Pairs per benchmark, and about how long each side of a pair runs.
constexpr int kPairs = 11;
constexpr double kSideSeconds = 0.02;

struct FontSize {
    const char *name;
    int w;
    int h;
    const unsigned char *data;
};

const FontSize *FindFont(const char *name) {
    static const FontSize fonts[] = {
        {"small", 4, 8, TS_FontSmallData},
        {"normal", 8, 16, TS_FontNormalData},
        {"large", 16, 32, TS_FontLargeData},
    };
    for (const FontSize &font : fonts) {
        if (std::strcmp(font.name, name) == 0) {
            return &font;
        }
    }
    return nullptr;
}

void HeadlessVideo() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU time of every thread of the process `pid`, in seconds, from the scheduler's own
// nanosecond count (/proc/PID/task/*/schedstat), which the tick-based figures would round away.
double OtherProcessCpuSeconds(const std::string &pid) {
    double total = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (schedstat >> ns) {
            total += static_cast<double>(ns) * 1e-9;
        }
    }
    return total;
}

// What one side of a pair cost per frame, in seconds.
struct Cost {
    double wall = 0;
    double process = 0;
    double xserver = 0;
    double all() const { return process + xserver; }
};

// Runs `frame` `count` times and measures it: wall time, the process's CPU, the X server's
// (when scripts/bench names its process).
Cost MeasureFrames(int count, const std::function<void()> &frame) {
    static const std::string xserver_pid = PL_GetEnv("QV_XSERVER_PID").value_or("");
    const double process_start = ProcessCpuSeconds();
    const double xserver_start = xserver_pid.empty() ? 0 : OtherProcessCpuSeconds(xserver_pid);
    const auto wall_start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        frame();
    }
    Cost cost;
    cost.wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count() /
        count;
    cost.process = (ProcessCpuSeconds() - process_start) / count;
    if (!xserver_pid.empty()) {
        cost.xserver = (OtherProcessCpuSeconds(xserver_pid) - xserver_start) / count;
    }
    return cost;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Something measured frame by frame: set up when made, torn down when destroyed.
class Frames {
  public:
    virtual ~Frames() = default;
    // Empty when ready, else why not.
    std::string error;
    // Shown beside the benchmark (the renderer a path ended up on).
    std::string label;
    virtual void Frame() = 0;
    // The window the frames are shown in, if any.
    virtual SDL_Window *Window() { return nullptr; }
};

// Puts the subject's window at the left of the screen and the floor's beside it, so that
// neither covers the other: the X server sends no pixels to a covered window, which would make
// the one below cost nothing. (scripts/bench --x11 makes the screen wide enough for two.)
void PlaceSideBySide(Frames &subject, Frames &floor) {
    int x = 0;
    for (Frames *frames : {&subject, &floor}) {
        if (SDL_Window *window = frames->Window()) {
            SDL_SetWindowPosition(window, x, 0);
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            x += w;
        }
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Runs `pairs` pairs of floor and subject, each side about kSideSeconds long (at least one
// frame), alternating which goes first, and reports per-pair ratios and each side's medians.
// `frames_per_side` fixes the count instead (for the loops, whose frames are long).
void RunPairs(benchmark::State &state, Frames &floor, Frames &subject, int frames_per_side = 0) {
    for (Frames *frames : {&floor, &subject}) {
        if (!frames->error.empty()) {
            state.SkipWithError(frames->error.c_str());
            return;
        }
    }
    PlaceSideBySide(subject, floor);
    // Warm up, and find how many frames fill a side.
    const auto count_for = [&](Frames &frames) {
        if (frames_per_side > 0) {
            return frames_per_side;
        }
        frames.Frame();
        const Cost once = MeasureFrames(3, [&] { frames.Frame(); });
        return std::clamp(static_cast<int>(kSideSeconds / std::max(once.wall, 1e-9)), 1, 100000);
    };
    const int floor_count = count_for(floor);
    const int subject_count = count_for(subject);
    std::vector<double> ratios, wall_ratios;
    std::vector<double> s_wall, s_process, s_x, s_all, f_wall, f_all;
    int pair = 0;
    for (auto _ : state) {
        Cost f, s;
        if (pair++ % 2 == 0) {
            f = MeasureFrames(floor_count, [&] { floor.Frame(); });
            s = MeasureFrames(subject_count, [&] { subject.Frame(); });
        } else {
            s = MeasureFrames(subject_count, [&] { subject.Frame(); });
            f = MeasureFrames(floor_count, [&] { floor.Frame(); });
        }
        state.SetIterationTime(s.wall);
        ratios.push_back(f.all() > 0 ? s.all() / f.all() : 0);
        wall_ratios.push_back(f.wall > 0 ? s.wall / f.wall : 0);
        s_wall.push_back(s.wall);
        s_process.push_back(s.process);
        s_x.push_back(s.xserver);
        s_all.push_back(s.all());
        f_wall.push_back(f.wall);
        f_all.push_back(f.all());
    }
    state.counters["pairs"] = static_cast<double>(ratios.size());
    state.counters["wall"] = Median(s_wall);
    state.counters["cpu_process"] = Median(s_process);
    state.counters["cpu_x"] = Median(s_x);
    state.counters["cpu_all"] = Median(s_all);
    state.counters["floor_wall"] = Median(f_wall);
    state.counters["floor_cpu_all"] = Median(f_all);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["wall_ratio"] = Median(wall_ratios);
    // Shares of one core, for the loops.
    state.counters["share"] = Median(s_wall) > 0 ? Median(s_all) / Median(s_wall) : 0;
    state.counters["floor_share"] = Median(f_wall) > 0 ? Median(f_all) / Median(f_wall) : 0;
    std::string label = subject.label;
    if (!floor.label.empty()) {
        label += (label.empty() ? "" : "; ") + std::string("floor: ") + floor.label;
    }
    state.SetLabel(label);
}

bool StartVideo(std::string *error) {
    HeadlessVideo();
    // A busy X server now and then refuses a connection; a few tries ride that out.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
    }
    *error = SDL_GetError();
    return false;
}

// A ready picture of w x h pixels.
std::vector<uint32_t> ReadyPicture(int w, int h) {
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00ffffffu;
    }
    return picture;
}

// A window of the font's picture size on the screen's path: its own surface, no OpenGL.
class SurfaceWindow : public Frames {
  protected:
    explicit SurfaceWindow(const FontSize *font) : font_(font) {
        // Read when the video subsystem starts, as the text screen does.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!StartVideo(&error)) {
            return;
        }
        video_ = true;
        window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   TS_SCREEN_W * font->w, TS_SCREEN_H * font->h, 0);
        surface_ = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
        if (surface_ == nullptr || surface_->format->BytesPerPixel != 4) {
            error = surface_ == nullptr ? SDL_GetError() : "not a 32-bit window surface";
        }
    }
    SDL_Window *Window() override { return window_; }
    ~SurfaceWindow() override {
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        if (video_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    const FontSize *font_;
    bool video_ = false;
    SDL_Window *window_ = nullptr;
    SDL_Surface *surface_ = nullptr;
};

// The least a frame of this size can cost on the screen's path: a ready picture copied into the
// window's surface, line by line, and the whole window sent to the screen.
class Floor : public SurfaceWindow {
  public:
    explicit Floor(const FontSize *font)
        : SurfaceWindow(font),
          picture_(ReadyPicture(TS_SCREEN_W * font->w, TS_SCREEN_H * font->h)) {}
    void Frame() override {
        const int w = TS_SCREEN_W * font_->w;
        auto *line = static_cast<unsigned char *>(surface_->pixels);
        for (int y = 0; y < surface_->h; ++y, line += surface_->pitch) {
            std::memcpy(line, picture_.data() + static_cast<size_t>(y) * w,
                        static_cast<size_t>(w) * 4);
        }
        SDL_UpdateWindowSurface(window_);
    }

  private:
    std::vector<uint32_t> picture_;
};

// The least any present costs on the screen's path: one cell's rectangle of an unchanged
// surface sent to the screen.
class PresentFloor : public SurfaceWindow {
  public:
    explicit PresentFloor(const FontSize *font) : SurfaceWindow(font) {}
    void Frame() override {
        const SDL_Rect cell = {40 * font_->w, 12 * font_->h, font_->w, font_->h};
        SDL_UpdateWindowSurfaceRects(window_, &cell, 1);
    }
};

// The floor's picture through an SDL renderer (SDL's default, unless `driver` names one):
// uploaded into a streaming texture, copied and presented.
class RendererPath : public Frames {
  public:
    RendererPath(const FontSize *font, const char *driver)
        : w_(TS_SCREEN_W * font->w), picture_(ReadyPicture(w_, TS_SCREEN_H * font->h)) {
        if (!StartVideo(&error)) {
            return;
        }
        video_ = true;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
        window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w_,
                                   TS_SCREEN_H * font->h, 0);
        renderer_ = window_ != nullptr ? SDL_CreateRenderer(window_, -1, 0) : nullptr;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
        texture_ = renderer_ != nullptr
                       ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STREAMING, w_, TS_SCREEN_H * font->h)
                       : nullptr;
        SDL_RendererInfo info;
        if (texture_ == nullptr) {
            error = SDL_GetError();
        } else if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            label = info.name;
        }
    }
    SDL_Window *Window() override { return window_; }
    ~RendererPath() override {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
        }
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        if (video_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    void Frame() override {
        SDL_UpdateTexture(texture_, nullptr, picture_.data(), w_ * 4);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

  private:
    int w_;
    std::vector<uint32_t> picture_;
    bool video_ = false;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
};

// Two screens of varied characters and colours, none blinking, that differ in every cell.
struct Screens {
    unsigned char cells[2][TS_SCREEN_W * TS_SCREEN_H * 2];

    Screens() {
        for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
            for (int v = 0; v < 2; ++v) {
                cells[v][i * 2] = static_cast<unsigned char>(32 + (i * 7 + v) % 224);
                cells[v][i * 2 + 1] = static_cast<unsigned char>((i * 13 + v * 5) % 128);
            }
        }
    }
};

const Screens screens;

void ShowScreen(int variant) {
    std::memcpy(TS_GetScreenData(), screens.cells[variant], sizeof(screens.cells[variant]));
}

// The text screen open with the font, showing the first screen.
class TextScreen : public Frames {
  public:
    explicit TextScreen(const char *font) {
        HeadlessVideo();
        setenv("TEXTSCREEN_FONT", font, 1);
        // A busy X server now and then refuses a connection; a few tries ride that out.
        for (int attempt = 0; attempt < 5 && !open_; ++attempt) {
            open_ = TS_InitScreen() == 1;
        }
        unsetenv("TEXTSCREEN_FONT");
        if (!open_) {
            error = SDL_GetError();
            return;
        }
        ShowScreen(0);
        TS_RefreshScreen();
    }
    ~TextScreen() override {
        if (open_) {
            TS_ShutdownScreen();
        }
    }
    SDL_Window *Window() override { return open_ ? TS_GetScreenWindow() : nullptr; }

  private:
    bool open_ = false;
};

// Every cell changed (each in other colours than its neighbours, the worst case), then
// TS_RefreshScreen.
class FullScreenChange : public TextScreen {
  public:
    using TextScreen::TextScreen;
    void Frame() override {
        ShowScreen(variant_);
        variant_ ^= 1;
        TS_RefreshScreen();
    }

  private:
    int variant_ = 1;
};

class OneCellChange : public TextScreen {
  public:
    using TextScreen::TextScreen;
    void Frame() override {
        TS_GetScreenData()[(12 * TS_SCREEN_W + 40) * 2] ^= 1;
        TS_RefreshScreen();
    }
};

// TS_RefreshScreen with nothing changed: it presents nothing.
class UnchangedPass : public TextScreen {
  public:
    using TextScreen::TextScreen;
    void Frame() override { benchmark::DoNotOptimize(TS_RefreshScreen()); }
};

// A drawing pass over three overlapping windows of typical dialog contents when nothing
// changed: layout, widget drawing, frames and shadows, and finding that there is nothing to
// present.
class DesktopUnchangedPass : public TextScreen {
  public:
    DesktopUnchangedPass() : TextScreen("normal") {
        if (!error.empty()) {
            return;
        }
        TS_SetDesktopTitle("Benchmark desktop");
        for (int i = 0; i < 3; ++i) {
            TS_Window *window = TS_NewWindow("Settings window");
            TS_SetWindowPosition(window, TS_HORIZ_LEFT, TS_VERT_TOP, 4 + i * 12, 2 + i * 4);
            TS_SetWindowHelpURL(window, "https://help.example/setup");
            TS_Table *radios = TS_NewTable(3);
            TS_AddWidgets(radios, TS_NewRadioButton("Low", &choice_, 0),
                          TS_NewRadioButton("Medium", &choice_, 1),
                          TS_NewRadioButton("High", &choice_, 2), nullptr);
            TS_AddWidgets(window, TS_NewLabel("A label that spans the window\nover two lines"),
                          TS_NewCheckBox("Enable sound effects", &flags_[0]),
                          TS_NewInvertedCheckBox("Allow vertical movement", &flags_[1]),
                          TS_NewSeparator("Detail"), radios, TS_NewSeparator(nullptr),
                          TS_NewButton("More controls..."), TS_NewButton("Other keys..."), nullptr);
        }
        TS_DrawDesktop();
    }
    ~DesktopUnchangedPass() override {
        while (TS_Window *window = TS_GetActiveWindow()) {
            TS_CloseWindow(window);
        }
    }
    void Frame() override { TS_DrawDesktop(); }

  private:
    int flags_[3] = {1, 0, 1};
    int choice_ = 1;
};

// One "frame" is kWaits waits of kWaitMs each.
constexpr int kWaits = 5;
constexpr int kWaitMs = 100;

// The least such a stretch of waiting can cost: SDL's blocking wait for an event, nothing else,
// while the subject's window is open on the same driver and nothing arrives.
class BlockingWait : public Frames {
  public:
    BlockingWait() {
        if (StartVideo(&error)) {
            video_ = true;
        }
    }
    ~BlockingWait() override {
        if (video_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    void Frame() override {
        // A pending event would end every wait at once.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (int i = 0; i < kWaits; ++i) {
            SDL_WaitEventTimeout(nullptr, kWaitMs);
        }
    }

  private:
    bool video_ = false;
};

// The real main loop with a window open and a periodic callback: `period` 0 is the server
// search as it now waits (the callback asks for its next call kWaitMs later, as the search does
// for its next deadline), 1 the former design that polled once a millisecond.
class CallbackLoop : public TextScreen {
  public:
    explicit CallbackLoop(unsigned int period) : TextScreen("normal"), period_(period) {}
    void Frame() override {
        calls_ = 0;
        window_ = TS_NewWindow("Searching");
        TS_AddWidgets(window_, TS_NewLabel("Looking for game servers..."), nullptr);
        TS_DrawDesktop(); // the window's first picture is not part of waiting
        start_ = SDL_GetTicks();
        TS_SetPeriodicCallback(Call, this, period_ == 0 ? kWaitMs : period_);
        TS_MainLoop();
    }

  private:
    static void Call(void *data) {
        auto *loop = static_cast<CallbackLoop *>(data);
        ++loop->calls_;
        if (loop->period_ == 0 && loop->calls_ < kWaits) {
            TS_SetPeriodicCallback(Call, loop, kWaitMs);
        } else if (loop->period_ != 0 && SDL_GetTicks() - loop->start_ < kWaits * kWaitMs) {
            // Polling on, until as long as the floor waited.
        } else {
            TS_SetPeriodicCallback(nullptr, nullptr, 0);
            TS_CloseWindow(loop->window_);
        }
    }

    unsigned int period_;
    int calls_ = 0;
    Uint32 start_ = 0;
    TS_Window *window_ = nullptr;
};

#ifdef QV_HAVE_LIBTCOD
// The same console drawn by libtcod's SDL2 renderer with our glyphs as its tileset, every cell
// changing from one frame to the next, on the SDL render driver named (null: SDL's default).
class Libtcod : public Frames {
  public:
    Libtcod(const FontSize *font, const char *driver) {
        HeadlessVideo();
        tileset_ = TCOD_tileset_new(font->w, font->h);
        std::vector<TCOD_ColorRGBA> glyph(static_cast<size_t>(font->w) * font->h);
        for (int c = 0; c < 256; ++c) {
            for (int p = 0; p < font->w * font->h; ++p) {
                const int bit = c * font->w * font->h + p;
                const bool set = (font->data[bit / 8] >> (bit % 8)) & 1;
                glyph[static_cast<size_t>(p)] = {255, 255, 255,
                                                 static_cast<uint8_t>(set ? 255 : 0)};
            }
            if (TCOD_tileset_set_tile_(tileset_, TS_CodePage[c], glyph.data()) != TCOD_E_OK) {
                error = TCOD_get_error();
                return;
            }
        }
        TCOD_ContextParams params{};
        params.tcod_version = TCOD_COMPILEDVERSION;
        params.columns = TS_SCREEN_W;
        params.rows = TS_SCREEN_H;
        params.renderer_type = TCOD_RENDERER_SDL2;
        params.tileset = tileset_;
        params.window_title = "";
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
        TCOD_Error made = TCOD_E_ERROR;
        for (int attempt = 0; attempt < 5 && made != TCOD_E_OK; ++attempt) {
            made = TCOD_context_new(&params, &context_);
        }
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
        if (made != TCOD_E_OK) {
            error = TCOD_get_error();
            return;
        }
        SDL_RendererInfo info;
        if (SDL_Renderer *renderer = TCOD_context_get_sdl_renderer(context_);
            renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
            label = std::string("libtcod on ") + info.name;
        }
        console_ = TCOD_console_new(TS_SCREEN_W, TS_SCREEN_H);
    }
    SDL_Window *Window() override {
        return context_ != nullptr ? TCOD_context_get_sdl_window(context_) : nullptr;
    }
    ~Libtcod() override {
        if (console_ != nullptr) {
            TCOD_console_delete(console_);
        }
        if (context_ != nullptr) {
            TCOD_context_delete(context_);
        }
        TCOD_tileset_delete(tileset_);
    }
    void Frame() override {
        static const TCOD_ColorRGBA colors[16] = {
            {0x00, 0x00, 0x00, 255}, {0x00, 0x00, 0xa8, 255}, {0x00, 0xa8, 0x00, 255},
            {0x00, 0xa8, 0xa8, 255}, {0xa8, 0x00, 0x00, 255}, {0xa8, 0x00, 0xa8, 255},
            {0xa8, 0x54, 0x00, 255}, {0xa8, 0xa8, 0xa8, 255}, {0x54, 0x54, 0x54, 255},
            {0x54, 0x54, 0xfe, 255}, {0x54, 0xfe, 0x54, 255}, {0x54, 0xfe, 0xfe, 255},
            {0xfe, 0x54, 0x54, 255}, {0xfe, 0x54, 0xfe, 255}, {0xfe, 0xfe, 0x54, 255},
            {0xfe, 0xfe, 0xfe, 255},
        };
        const unsigned char *cells = screens.cells[variant_];
        variant_ ^= 1;
        for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
            console_->tiles[i] = {TS_CodePage[cells[i * 2]], colors[cells[i * 2 + 1] & 0x0f],
                                  colors[cells[i * 2 + 1] >> 4]};
        }
        TCOD_context_present(context_, console_, nullptr);
    }

  private:
    TCOD_Tileset *tileset_ = nullptr;
    TCOD_Context *context_ = nullptr;
    TCOD_Console *console_ = nullptr;
    int variant_ = 0;
};
#endif

// A pair benchmark: the floor and the subject made for the font, then the pairs.
template <typename MakeFloor, typename MakeSubject>
void Pair(benchmark::State &state, const char *font_name, MakeFloor make_floor,
          MakeSubject make_subject, int frames_per_side = 0) {
    const FontSize *font = FindFont(font_name);
    std::unique_ptr<Frames> subject = make_subject(font);
    std::unique_ptr<Frames> floor = make_floor(font);
    RunPairs(state, *floor, *subject, frames_per_side);
}

// Makers of each kind of frames for a font.
template <typename T>
std::unique_ptr<Frames> ForFont(const FontSize *font) {
    return std::make_unique<T>(font);
}
template <typename T>
std::unique_ptr<Frames> ForFontName(const FontSize *font) {
    return std::make_unique<T>(font->name);
}
template <typename T>
std::unique_ptr<Frames> Alone(const FontSize *) {
    return std::make_unique<T>();
}
std::unique_ptr<Frames> DefaultRenderer(const FontSize *font) {
    return std::make_unique<RendererPath>(font, nullptr);
}
std::unique_ptr<Frames> SearchLoop(const FontSize *) {
    return std::make_unique<CallbackLoop>(0);
}
std::unique_ptr<Frames> MillisecondLoop(const FontSize *) {
    return std::make_unique<CallbackLoop>(1);
}

void BM_FullScreenChange(benchmark::State &state, const char *font) {
    Pair(state, font, ForFont<Floor>, ForFontName<FullScreenChange>);
}
void BM_OneCellChange(benchmark::State &state, const char *font) {
    Pair(state, font, ForFont<PresentFloor>, ForFontName<OneCellChange>);
}
void BM_UnchangedPass(benchmark::State &state, const char *font) {
    Pair(state, font, ForFont<PresentFloor>, ForFontName<UnchangedPass>);
}
void BM_PresentFloor(benchmark::State &state, const char *font) {
    Pair(state, font, ForFont<Floor>, ForFont<PresentFloor>);
}
void BM_RendererFloor(benchmark::State &state, const char *font) {
    Pair(state, font, ForFont<Floor>, DefaultRenderer);
}
void BM_DesktopUnchangedPass(benchmark::State &state, const char *font) {
    Pair(state, font, ForFont<Floor>, Alone<DesktopUnchangedPass>);
}
void BM_SearchWaitLoop(benchmark::State &state, const char *font) {
    Pair(state, font, Alone<BlockingWait>, SearchLoop, 1);
}
void BM_PollingLoop(benchmark::State &state, const char *font) {
    Pair(state, font, Alone<BlockingWait>, MillisecondLoop, 1);
}
#ifdef QV_HAVE_LIBTCOD
// Ours against libtcod, each frame every cell changed: libtcod is the floor of the pair.
void BM_LibtcodSoftware(benchmark::State &state, const char *font) {
    Pair(
        state, font,
        [](const FontSize *f) -> std::unique_ptr<Frames> {
            return std::make_unique<Libtcod>(f, "software");
        },
        ForFontName<FullScreenChange>);
}
void BM_LibtcodDefault(benchmark::State &state, const char *font) {
    Pair(
        state, font,
        [](const FontSize *f) -> std::unique_ptr<Frames> {
            return std::make_unique<Libtcod>(f, nullptr);
        },
        ForFontName<FullScreenChange>);
}
#endif

#define QV_PAIR(bm, font, pairs)                                                                   \
    BENCHMARK_CAPTURE(bm, font, #font)                                                             \
        ->Iterations(pairs)                                                                        \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMicrosecond)
#define QV_PER_FONT(bm)                                                                            \
    QV_PAIR(bm, small, kPairs);                                                                    \
    QV_PAIR(bm, normal, kPairs);                                                                   \
    QV_PAIR(bm, large, kPairs)

QV_PER_FONT(BM_FullScreenChange);
QV_PER_FONT(BM_OneCellChange);
QV_PER_FONT(BM_UnchangedPass);
QV_PER_FONT(BM_PresentFloor);
QV_PER_FONT(BM_RendererFloor);
QV_PAIR(BM_DesktopUnchangedPass, normal, kPairs);
#ifdef QV_HAVE_LIBTCOD
QV_PER_FONT(BM_LibtcodSoftware);
QV_PER_FONT(BM_LibtcodDefault);
#endif
QV_PAIR(BM_SearchWaitLoop, normal, kPairs);
QV_PAIR(BM_PollingLoop, normal, kPairs);

} // namespace

BENCHMARK_MAIN();
