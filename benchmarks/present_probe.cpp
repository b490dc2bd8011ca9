// SPDX-License-Identifier: GPL-2.0-or-later
// Loaded into a program with LD_PRELOAD by scripts/bench --program: at the program's first
// present (of the window surface or of a renderer) it lets the present happen, prints the wall
// clock (nanoseconds since the epoch) on standard error, and ends the program; the script takes
// the time it started the program from it. The same probe times the setup and the bare window
// program, so that both are measured the same way. With QV_PROBE_EVERY_PRESENT set it prints
// "present-ns <ns>" after every present instead and lets the program run on.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

void ReportAndExit() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long now_ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    static const bool every = SDL_getenv("QV_PROBE_EVERY_PRESENT") != nullptr;
    std::fprintf(stderr, "%s %lld\n", every ? "present-ns" : "first-present-ns", now_ns);
    std::fflush(stderr);
    if (!every) {
        _exit(0);
    }
}

template <typename F>
F Next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int SDL_UpdateWindowSurface(SDL_Window *window) {
    static auto next = Next<int (*)(SDL_Window *)>("SDL_UpdateWindowSurface");
    const int result = next(window);
    ReportAndExit();
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count) {
    static auto next =
        Next<int (*)(SDL_Window *, const SDL_Rect *, int)>("SDL_UpdateWindowSurfaceRects");
    const int result = next(window, rects, count);
    ReportAndExit();
    return result;
}

void SDL_RenderPresent(SDL_Renderer *renderer) {
    static auto next = Next<void (*)(SDL_Renderer *)>("SDL_RenderPresent");
    next(renderer);
    ReportAndExit();
}
}
