// Speed of one legacy-model frame: the player runs and shoots over flat ground while a stage's
// enemies spawn, walk and die; reported as frames per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "morvi/core/data.hpp"
#include "morvi/core/legacy.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

constexpr int frames_per_run = 2000;

GameState running_game() {
    GameState s;
    s.screen = Screen::InGame;
    s.stage = 10;
    s.lives = 3;
    s.god_mode = true;
    s.has_breaker = true;
    s.has_shot = true;
    for (std::size_t i = 17 * 256; i < s.current_map.size(); ++i) {
        s.current_map[i] = testkit::tile::ground;
    }
    s.enemy_spawns = legacy::stage_spawns(10);
    return s;
}

void BM_legacy_frame(benchmark::State& st) {
    testkit::install_game();
    const GameState start = running_game();
    GameState s = start;
    FrameInput input;
    input.fire = 1;
    int frame = 0;
    for (auto _ : st) {
        // Runs right, then back left, jumping now and then.
        input.right = frame % 1600 < 800 ? 1 : 0;
        input.left = input.right != 0 ? 0 : 1;
        input.jump = frame % 50 == 0 ? 1 : 0;
        s.run_legacy_frame(input);
        benchmark::DoNotOptimize(s.score);
        if (++frame == frames_per_run) {
            st.PauseTiming();
            s = start;
            frame = 0;
            st.ResumeTiming();
        }
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_legacy_frame);

}  // namespace
