// SPDX-License-Identifier: GPL-2.0-or-later
// Frame costs of the text screen for each font: a frame in which every cell changed, a frame in
// which one cell changed, and a pass in which nothing changed; beside them the floor (a ready
// picture of the same size copied into the window's surface and sent to the screen, nothing
// else), what the same floor costs through an SDL renderer, and, when libtcod is installed, the
// same 80 x 25 console drawn by it. Every benchmark measures wall time and the CPU time of all
// threads of the process; with QV_XSERVER_PID set (scripts/bench --x11) also the X server's CPU
// time, and the sum of both per frame.
#include "textscreen/screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "textscreen/fonts.h"
#include "textscreen/textscreen.h"

#ifdef QV_HAVE_LIBTCOD
#include <libtcod.h>
#endif

namespace {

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

// Measures around a benchmark's loop what Google Benchmark does not see: the X server's CPU
// time (when scripts/bench names its process), the CPU a frame costs the process and the X
// server together ("cpu_all", per iteration) and that as a share of one core over the wall time
// measured ("cpu_share").
class CpuCounters {
  public:
    CpuCounters() { xserver_pid_ = PL_GetEnv("QV_XSERVER_PID").value_or(""); }
    void Start() {
        process_start_ = ProcessCpuSeconds();
        xserver_start_ = xserver_pid_.empty() ? 0 : OtherProcessCpuSeconds(xserver_pid_);
        wall_start_ = std::chrono::steady_clock::now();
    }
    void Stop() {
        process_ += ProcessCpuSeconds() - process_start_;
        if (!xserver_pid_.empty()) {
            xserver_ += OtherProcessCpuSeconds(xserver_pid_) - xserver_start_;
        }
        wall_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start_).count();
    }
    void Report(benchmark::State &state) const {
        if (!xserver_pid_.empty()) {
            state.counters["x_cpu"] =
                benchmark::Counter(xserver_, benchmark::Counter::kAvgIterations);
        }
        state.counters["cpu_all"] =
            benchmark::Counter(process_ + xserver_, benchmark::Counter::kAvgIterations);
        state.counters["cpu_share"] = wall_ > 0 ? (process_ + xserver_) / wall_ : 0;
    }

  private:
    std::string xserver_pid_;
    double process_start_ = 0;
    double xserver_start_ = 0;
    std::chrono::steady_clock::time_point wall_start_;
    double process_ = 0;
    double xserver_ = 0;
    double wall_ = 0;
};

// Runs `body` once per iteration of the benchmark loop, between the CPU counters.
template <typename Body>
void Measure(benchmark::State &state, Body body) {
    CpuCounters counters;
    counters.Start();
    for (auto _ : state) {
        body();
    }
    counters.Stop();
    counters.Report(state);
}

// Opens the headless screen with the given font for one benchmark and closes it again.
class HeadlessScreen {
  public:
    explicit HeadlessScreen(const char *font) {
        HeadlessVideo();
        setenv("TEXTSCREEN_FONT", font, 1);
        // A busy X server now and then refuses a connection; a few tries ride that out.
        for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
            ok_ = TS_InitScreen() == 1;
        }
        unsetenv("TEXTSCREEN_FONT");
    }
    ~HeadlessScreen() {
        if (ok_) {
            TS_ShutdownScreen();
        }
    }
    HeadlessScreen(const HeadlessScreen &) = delete;
    HeadlessScreen &operator=(const HeadlessScreen &) = delete;

    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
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

void BM_FullScreenChange(benchmark::State &state, const char *font) {
    HeadlessScreen screen(font);
    if (!screen.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    ShowScreen(0);
    TS_RefreshScreen();
    int variant = 1;
    Measure(state, [&] {
        ShowScreen(variant);
        variant ^= 1;
        TS_RefreshScreen();
    });
}

void BM_OneCellChange(benchmark::State &state, const char *font) {
    HeadlessScreen screen(font);
    if (!screen.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    ShowScreen(0);
    TS_RefreshScreen();
    unsigned char *cell = TS_GetScreenData() + (12 * TS_SCREEN_W + 40) * 2;
    Measure(state, [&] {
        cell[0] ^= 1;
        TS_RefreshScreen();
    });
}

void BM_UnchangedPass(benchmark::State &state, const char *font) {
    HeadlessScreen screen(font);
    if (!screen.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    ShowScreen(0);
    TS_RefreshScreen();
    Measure(state, [] { benchmark::DoNotOptimize(TS_RefreshScreen()); });
}

bool StartVideo(benchmark::State &state) {
    HeadlessVideo();
    // A busy X server now and then refuses a connection; a few tries ride that out.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
    }
    state.SkipWithError(SDL_GetError());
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

// Opens a window of the font's picture size on the screen's path (its own surface, no
// OpenGL) and measures `body` (window, surface) as the benchmark loop.
template <typename Body>
void OnWindowSurface(benchmark::State &state, const FontSize *font, Body body) {
    // Read when the video subsystem starts, as the text screen does.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!StartVideo(state)) {
        return;
    }
    SDL_Window *window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          TS_SCREEN_W * font->w, TS_SCREEN_H * font->h, 0);
    SDL_Surface *surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        state.SkipWithError(surface == nullptr ? SDL_GetError() : "not a 32-bit window surface");
    } else {
        Measure(state, [&] { body(window, surface); });
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The least a frame of this size can cost on the screen's path: a ready picture copied into the
// window's surface, line by line, and the whole window sent to the screen.
void BM_Floor(benchmark::State &state, const char *font_name) {
    const FontSize *font = FindFont(font_name);
    const int w = TS_SCREEN_W * font->w;
    const std::vector<uint32_t> picture = ReadyPicture(w, TS_SCREEN_H * font->h);
    OnWindowSurface(state, font, [&](SDL_Window *window, SDL_Surface *surface) {
        auto *line = static_cast<unsigned char *>(surface->pixels);
        for (int y = 0; y < surface->h; ++y, line += surface->pitch) {
            std::memcpy(line, picture.data() + static_cast<size_t>(y) * w,
                        static_cast<size_t>(w) * 4);
        }
        SDL_UpdateWindowSurface(window);
    });
}

// The least any present costs on the screen's path: one cell's rectangle of an unchanged
// surface sent to the screen.
void BM_PresentFloor(benchmark::State &state, const char *font_name) {
    const FontSize *font = FindFont(font_name);
    const SDL_Rect cell = {40 * font->w, 12 * font->h, font->w, font->h};
    OnWindowSurface(state, font, [&](SDL_Window *window, SDL_Surface *) {
        SDL_UpdateWindowSurfaceRects(window, &cell, 1);
    });
}

// The same floor through the renderer SDL picks by default (under X11 OpenGL, here a CPU
// rasteriser): a ready picture uploaded into a streaming texture, copied and presented.
void BM_RendererFloor(benchmark::State &state, const char *font_name) {
    const FontSize *font = FindFont(font_name);
    if (!StartVideo(state)) {
        return;
    }
    const int w = TS_SCREEN_W * font->w;
    const int h = TS_SCREEN_H * font->h;
    SDL_Window *window =
        SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
    SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture *texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                                        SDL_TEXTUREACCESS_STREAMING, w, h)
                                    : nullptr;
    if (texture == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) == 0) {
            state.SetLabel(info.name);
        }
        const std::vector<uint32_t> picture = ReadyPicture(w, h);
        Measure(state, [&] {
            SDL_UpdateTexture(texture, nullptr, picture.data(), w * 4);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        });
        SDL_DestroyTexture(texture);
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A pass of the main loop over three overlapping windows of typical dialog contents when
// nothing changed: layout, widget drawing, frames and shadows, and finding that there is
// nothing to present.
void BM_DesktopUnchangedPass(benchmark::State &state) {
    HeadlessScreen screen("normal");
    if (!screen.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    static int flags[3] = {1, 0, 1};
    static int choice = 1;
    TS_SetDesktopTitle("Benchmark desktop");
    for (int i = 0; i < 3; ++i) {
        TS_Window *window = TS_NewWindow("Settings window");
        TS_SetWindowPosition(window, TS_HORIZ_LEFT, TS_VERT_TOP, 4 + i * 12, 2 + i * 4);
        TS_SetWindowHelpURL(window, "https://help.example/setup");
        TS_Table *radios = TS_NewTable(3);
        TS_AddWidgets(radios, TS_NewRadioButton("Low", &choice, 0),
                      TS_NewRadioButton("Medium", &choice, 1),
                      TS_NewRadioButton("High", &choice, 2), nullptr);
        TS_AddWidgets(window, TS_NewLabel("A label that spans the window\nover two lines"),
                      TS_NewCheckBox("Enable sound effects", &flags[0]),
                      TS_NewInvertedCheckBox("Allow vertical movement", &flags[1]),
                      TS_NewSeparator("Detail"), radios, TS_NewSeparator(nullptr),
                      TS_NewButton("More controls..."), TS_NewButton("Other keys..."), nullptr);
    }
    TS_DrawDesktop();
    Measure(state, [] { TS_DrawDesktop(); });
    while (TS_Window *window = TS_GetActiveWindow()) {
        TS_CloseWindow(window);
    }
}

// The main loop with a 1 ms periodic callback and nothing changing on screen, as while a server
// search waits for replies: one iteration is 100 passes. Its real time shows how often the
// callback runs, its CPU time what idling at that rate costs ("cpu_share": the share of one
// core, X server included).
void BM_PeriodicCallbackLoop(benchmark::State &state, const char *font) {
    HeadlessScreen screen(font);
    if (!screen.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    constexpr int kPasses = 100;
    struct Count {
        int calls = 0;
        TS_Window *window = nullptr;
    } count;
    CpuCounters counters;
    for (auto _ : state) {
        state.PauseTiming();
        count.calls = 0;
        count.window = TS_NewWindow("Searching");
        TS_AddWidgets(count.window, TS_NewLabel("Looking for game servers..."), nullptr);
        TS_SetPeriodicCallback(
            [](void *data) {
                auto *c = static_cast<Count *>(data);
                if (++c->calls == kPasses) {
                    TS_SetPeriodicCallback(nullptr, nullptr, 0);
                    TS_CloseWindow(c->window);
                }
            },
            &count, 1);
        TS_DrawDesktop(); // the window's first picture is not part of idling
        counters.Start();
        state.ResumeTiming();
        TS_MainLoop();
        state.PauseTiming();
        counters.Stop();
        state.ResumeTiming();
    }
    counters.Report(state);
    state.counters["callbacks/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kPasses, benchmark::Counter::kIsRate);
}

// The least 100 passes of such a loop can cost: a window open on the same driver, and SDL's own
// wait of 1 ms, nothing else, 100 times.
void BM_WaitFloor(benchmark::State &state, const char *font) {
    HeadlessScreen screen(font);
    if (!screen.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Measure(state, [] {
        SDL_Event event;
        for (int i = 0; i < 100; ++i) {
            SDL_WaitEventTimeout(&event, 1);
        }
    });
    state.counters["waits/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
                                                   benchmark::Counter::kIsRate);
}

#ifdef QV_HAVE_LIBTCOD
// The same console drawn by libtcod's SDL2 renderer with our glyphs as its tileset, every cell
// changing from one frame to the next.
void BM_LibtcodFullScreenChange(benchmark::State &state, const char *font_name) {
    const FontSize *font = FindFont(font_name);
    HeadlessVideo();
    TCOD_Tileset *tileset = TCOD_tileset_new(font->w, font->h);
    std::vector<TCOD_ColorRGBA> glyph(static_cast<size_t>(font->w) * font->h);
    for (int c = 0; c < 256; ++c) {
        for (int p = 0; p < font->w * font->h; ++p) {
            const int bit = c * font->w * font->h + p;
            const bool set = (font->data[bit / 8] >> (bit % 8)) & 1;
            glyph[static_cast<size_t>(p)] = {255, 255, 255, static_cast<uint8_t>(set ? 255 : 0)};
        }
        if (TCOD_tileset_set_tile_(tileset, TS_CodePage[c], glyph.data()) != TCOD_E_OK) {
            state.SkipWithError(TCOD_get_error());
            TCOD_tileset_delete(tileset);
            return;
        }
    }
    TCOD_ContextParams params{};
    params.tcod_version = TCOD_COMPILEDVERSION;
    params.columns = TS_SCREEN_W;
    params.rows = TS_SCREEN_H;
    params.renderer_type = TCOD_RENDERER_SDL2;
    params.tileset = tileset;
    params.window_title = "";
    TCOD_Context *context = nullptr;
    TCOD_Error made = TCOD_E_ERROR;
    for (int attempt = 0; attempt < 5 && made != TCOD_E_OK; ++attempt) {
        made = TCOD_context_new(&params, &context);
    }
    if (made != TCOD_E_OK) {
        state.SkipWithError(TCOD_get_error());
        TCOD_tileset_delete(tileset);
        return;
    }
    static const TCOD_ColorRGBA colors[16] = {
        {0x00, 0x00, 0x00, 255}, {0x00, 0x00, 0xa8, 255}, {0x00, 0xa8, 0x00, 255},
        {0x00, 0xa8, 0xa8, 255}, {0xa8, 0x00, 0x00, 255}, {0xa8, 0x00, 0xa8, 255},
        {0xa8, 0x54, 0x00, 255}, {0xa8, 0xa8, 0xa8, 255}, {0x54, 0x54, 0x54, 255},
        {0x54, 0x54, 0xfe, 255}, {0x54, 0xfe, 0x54, 255}, {0x54, 0xfe, 0xfe, 255},
        {0xfe, 0x54, 0x54, 255}, {0xfe, 0x54, 0xfe, 255}, {0xfe, 0xfe, 0x54, 255},
        {0xfe, 0xfe, 0xfe, 255},
    };
    TCOD_Console *console = TCOD_console_new(TS_SCREEN_W, TS_SCREEN_H);
    int variant = 0;
    Measure(state, [&] {
        const unsigned char *cells = screens.cells[variant];
        variant ^= 1;
        for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
            console->tiles[i] = {TS_CodePage[cells[i * 2]], colors[cells[i * 2 + 1] & 0x0f],
                                 colors[cells[i * 2 + 1] >> 4]};
        }
        TCOD_context_present(context, console, nullptr);
    });
    TCOD_console_delete(console);
    TCOD_context_delete(context);
    TCOD_tileset_delete(tileset);
}
#endif

// Wall time decides the iterations and is the "Time" column; "CPU" is every thread of the
// process. Further arguments are more settings for each.
#define QV_PER_FONT(bm, unit, ...)                                                                 \
    BENCHMARK_CAPTURE(bm, small, "small")                                                          \
        ->Unit(unit)                                                                               \
        ->MeasureProcessCPUTime()                                                                  \
        ->UseRealTime() __VA_ARGS__;                                                               \
    BENCHMARK_CAPTURE(bm, normal, "normal")                                                        \
        ->Unit(unit)                                                                               \
        ->MeasureProcessCPUTime()                                                                  \
        ->UseRealTime() __VA_ARGS__;                                                               \
    BENCHMARK_CAPTURE(bm, large, "large")                                                          \
        ->Unit(unit)                                                                               \
        ->MeasureProcessCPUTime()                                                                  \
        ->UseRealTime() __VA_ARGS__

QV_PER_FONT(BM_Floor, benchmark::kMicrosecond);
QV_PER_FONT(BM_PresentFloor, benchmark::kMicrosecond);
QV_PER_FONT(BM_RendererFloor, benchmark::kMicrosecond);
QV_PER_FONT(BM_FullScreenChange, benchmark::kMicrosecond);
QV_PER_FONT(BM_OneCellChange, benchmark::kMicrosecond);
QV_PER_FONT(BM_UnchangedPass, benchmark::kMicrosecond);
BENCHMARK(BM_DesktopUnchangedPass)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
QV_PER_FONT(BM_WaitFloor, benchmark::kMillisecond, ->Iterations(10));
QV_PER_FONT(BM_PeriodicCallbackLoop, benchmark::kMillisecond, ->Iterations(10));
#ifdef QV_HAVE_LIBTCOD
QV_PER_FONT(BM_LibtcodFullScreenChange, benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
