// Presentation rates on SDL's software renderer with the dummy video driver (no display):
// a sharp three-times frame, the CRT look, and an overlay rebuild after a viewport change.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "morvi/app/present.hpp"
#include "morvi/render/framebuffer.hpp"

namespace {

struct Headless {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    // Sets the dummy video driver before SDL_Init reads it, so a hidden window and a software
    // renderer can be made without any display.
    Headless(int w, int h) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    ~Headless() {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void present_loop(benchmark::State& st, bool crt, Viewport first, Viewport second) {
    Headless sdl(1152, 816);
    {
        // The texture and the presenter live in this inner block, so they are destroyed before
        // sdl's destructor destroys the renderer and quits SDL, also on the early return.
        auto picture = present::create_picture_texture(sdl.renderer);
        if (!picture) {
            st.SkipWithError(picture.error().c_str());
            return;
        }
        Presenter presenter(sdl.renderer, std::move(*picture));
        presenter.crt = crt;
        Framebuffer fb;
        // Drawn once, before timing: every iteration presents the same pixels, so only the
        // presentation is measured.
        framebuffer::draw_text(fb.view(), 40, 60, "BENCHMARK FRAME 0123456789", 0xFFFFFFFF);
        const WidePanels panels;
        bool flip = false;
        for (auto _ : st) {
            // flip alternates the viewports: first, second, first, and so on. When both are the
            // same, the viewport never changes between frames.
            const auto& v = flip ? second : first;
            flip = !flip;
            auto done =
                present::present_frame(presenter, sdl.renderer, v, false, fb.pixels, panels);
            benchmark::DoNotOptimize(done);
        }
        st.counters["frames"] =
            benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
    }
}

// The two viewports differ only in the first argument of compute, 0 against 2, on the same 1152 x
// 816 window.
const Viewport three_times = Viewport::compute(0, false, 1152, 816, false);
const Viewport fitted = Viewport::compute(2, false, 1152, 816, false);

}  // namespace

static void BM_present_sharp_3x(benchmark::State& st) {
    present_loop(st, false, three_times, three_times);
}
BENCHMARK(BM_present_sharp_3x);

static void BM_present_sharp_prescaled(benchmark::State& st) {
    present_loop(st, false, fitted, fitted);
}
BENCHMARK(BM_present_sharp_prescaled);

static void BM_present_crt_3x(benchmark::State& st) {
    present_loop(st, true, three_times, three_times);
}
BENCHMARK(BM_present_crt_3x);

// Every frame rebuilds the overlay, as on each window resize.
static void BM_present_crt_overlay_rebuild(benchmark::State& st) {
    // Passing two different viewports makes each iteration see a changed viewport through the
    // alternation in present_loop.
    present_loop(st, true, three_times, fitted);
}
BENCHMARK(BM_present_crt_overlay_rebuild);
