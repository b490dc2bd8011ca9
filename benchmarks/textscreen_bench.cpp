// Frame costs of the text screen under the headless dummy video driver with software rendering.
#include "textscreen/screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "textscreen/textscreen.h"

namespace {

// Opens the headless screen for one benchmark and closes it again.
class HeadlessScreen {
  public:
    HeadlessScreen() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        ok_ = TS_InitScreen() == 1;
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

// Every cell a different character and colour pair, none blinking.
void FillVaried() {
    unsigned char *cells = TS_GetScreenData();
    for (int i = 0; i < TS_SCREEN_W * TS_SCREEN_H; ++i) {
        cells[i * 2] = static_cast<unsigned char>(32 + (i * 7) % 224);
        cells[i * 2 + 1] = static_cast<unsigned char>((i * 13) % 128);
    }
}

void BM_UpdateScreen(benchmark::State &state) {
    HeadlessScreen screen;
    if (!screen.ok()) {
        state.SkipWithError("the text screen did not open");
        return;
    }
    FillVaried();
    for (auto _ : state) {
        TS_UpdateScreen();
    }
    state.SetItemsProcessed(state.iterations() * TS_SCREEN_W * TS_SCREEN_H);
}
BENCHMARK(BM_UpdateScreen)->Unit(benchmark::kMicrosecond);

// Three overlapping windows of typical dialog contents, so every pass measures layout, widget
// drawing, frames and shadows as well as presenting the frame.
void BM_DrawDesktop(benchmark::State &state) {
    HeadlessScreen screen;
    if (!screen.ok()) {
        state.SkipWithError("the text screen did not open");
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
    for (auto _ : state) {
        TS_DrawDesktop();
    }
    while (TS_Window *window = TS_GetActiveWindow()) {
        TS_CloseWindow(window);
    }
}
BENCHMARK(BM_DrawDesktop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
