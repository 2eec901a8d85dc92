// The main loop's tick as the loop runs it, without the window: the tick itself (the game's
// step in play on the test game in widescreen, progress, the end-of-game check, the sound
// hand-off to a running audio device, the widescreen capture), then the frame's picture drawn
// with its side panels. Reports ticks per second and the share of the 20 ms frame.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "morvi/app/main/loop.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// The walk of tick n: right all the time, a jump held for 12 ticks of every 64.
void walk(FrameInput& in, std::uint64_t n) {
    in.right = 1;
    in.jump = n % 64 < 12 ? 1 : 0;
}

void BM_loop_tick(benchmark::State& st) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        st.SkipWithError(SDL_GetError());
        return;
    }
    testkit::install_game();
    // Progress is saved to settings.conf: in a folder of the benchmark's own.
    const auto config =
        std::filesystem::temp_directory_path() / ("morvi-loop-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        auto device = audio::open_device(AudioSettings{});
        if (!device) {
            st.SkipWithError(device.error().c_str());
            return;
        }
        (*device)->start();
        auto loop = std::make_unique<main::LoopState>();
        loop->audio_device = device->get();
        loop->settings.widescreen = Widescreen::On;
        loop->state = GameState::new_game();
        loop->pending.new_game = 0;
        main::TickClock clock;
        clock.owed = std::chrono::nanoseconds(clock.period_ns);
        main::run_tick(*loop, clock);  // starts the game
        const GameState start = loop->state;
        Framebuffer frame;
        WidePanels panels;
        std::uint64_t n = 0;
        for (auto _ : st) {
            walk(loop->frame_input, n);
            clock.owed = std::chrono::nanoseconds(clock.period_ns);
            main::run_tick(*loop, clock);
            main::draw_picture(*loop, clock, frame, panels);
            benchmark::DoNotOptimize(frame.pixels.data());
            ++n;
            // Back to the start when play stops (a death, the stage's end) or after a stretch.
            if (!loop->state.in_normal_play() || n % 2000 == 0) {
                st.PauseTiming();
                loop->state = start;
                loop->capture = main::WideCapture{};
                st.ResumeTiming();
            }
        }
        st.SetItemsProcessed(st.iterations());  // ticks per second
        // Seconds per tick over the 20 ms of a frame, in per cent.
        st.counters["frame_share_pct"] =
            benchmark::Counter(1.0 / 5000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
    }
    ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_loop_tick)->MeasureProcessCPUTime();

}  // namespace
