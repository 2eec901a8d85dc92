// Speed of the whole per-frame step on the test game in play: the first three stages started as
// a game starts them, the player pacing right and left with a jump now and then, a stretch of
// each stage in turn; in frames per second on one core (the game needs 50; a frame should take
// under 1 % of its 20 ms). Only frames in normal play are timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

constexpr std::array<std::uint32_t, 3> stages{1, 2, 3};
constexpr std::uint64_t stretch = 1500;  // frames of play on a stage before the next one

// Frame n of the pacing: 40 frames right, 40 left, a jump held for 12 frames of every 64.
FrameInput pace(std::uint64_t n) {
    FrameInput in;
    const bool right = n % 80 < 40;
    in.right = right ? 1 : 0;
    in.left = right ? 0 : 1;
    in.jump = n % 64 < 12 ? 1 : 0;
    return in;
}

// Stage n as a game starts it, past the first frame, which only shows the set-up. God mode
// keeps the player in play when an object or a hazard would end the stretch.
GameState started(std::uint32_t stage) {
    auto s = GameState::new_at_stage(stage);
    s.god_mode = true;
    s.step(FrameInput{});
    return s;
}

void BM_step_in_play(benchmark::State& state) {
    testkit::install_game(testkit::TestGame());
    std::vector<GameState> starts;
    for (const auto stage : stages) starts.push_back(started(stage));

    std::size_t at = 0;
    auto s = starts[at];
    std::uint64_t n = 0;
    std::uint64_t frames = 0;
    std::uint64_t left_play = 0;
    for (auto _ : state) {
        s.step(pace(n++));
        benchmark::DoNotOptimize(s.scroll_fine);
        ++frames;
        // On to the next stage after a stretch, or when play stops all the same.
        const bool in_play = s.in_normal_play();
        if (!in_play || n == stretch) {
            state.PauseTiming();
            if (!in_play) ++left_play;
            at = (at + 1) % starts.size();
            s = starts[at];
            n = 0;
            state.ResumeTiming();
        }
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Stretches that ended early: play left normal play (should stay 0).
    state.counters["left_play"] = static_cast<double>(left_play);
}
BENCHMARK(BM_step_in_play);

}  // namespace
