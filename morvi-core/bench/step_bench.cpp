// Speed of the whole per-frame step on the test game in play: the first stage started as a
// game starts it, the player walking right and jumping now and then, in frames per second on
// one core (the game needs 50; a frame should take under 1 % of its 20 ms).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// The walk of frame n: right all the time, a jump held for 12 frames of every 64.
FrameInput walk(std::uint64_t n) {
    FrameInput in;
    in.right = 1;
    in.jump = n % 64 < 12 ? 1 : 0;
    return in;
}

void BM_step_in_play(benchmark::State& state) {
    testkit::install_game(testkit::TestGame());
    auto start = GameState::new_at_stage(1);
    // Past the first frame, which only shows the set-up.
    start.step(FrameInput{});
    auto s = start;
    std::uint64_t n = 0;
    for (auto _ : state) {
        s.step(walk(n++));
        benchmark::DoNotOptimize(s.scroll_fine);
        // Back to the start when play stops (a death, the stage's end) or after a stretch.
        if (!s.in_normal_play() || n == 2000) {
            state.PauseTiming();
            s = start;
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());  // frames per second
}
BENCHMARK(BM_step_in_play);

}  // namespace
