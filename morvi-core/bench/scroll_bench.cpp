// Speed of the per-frame scrolling and movement work: whole column copies (reported as copy
// steps per second) and walking frames of the player over a scrolling field (frames per
// second).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "morvi/core/player_move.hpp"
#include "morvi/core/scroll.hpp"
#include "morvi/core/state.hpp"

namespace {

GameState marked_state() {
    GameState s;
    for (std::size_t i = 0; i < s.screen_ram.size(); ++i) {
        s.screen_ram[i] = static_cast<std::uint8_t>(i);
        s.color_ram[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (std::size_t i = 0; i < s.current_map.size(); ++i) {
        s.current_map[i] = static_cast<std::uint8_t>(i * 13);
    }
    return s;
}

void BM_scroll_copy(benchmark::State& st) {
    GameState s = marked_state();
    s.wide_k = static_cast<std::uint8_t>(st.range(0));
    for (auto _ : st) {
        s.scroll_copy_done = 0;
        s.map_column = static_cast<std::uint8_t>(s.map_column + 1);
        s.scroll_copy(scroll::copy_steps);
        benchmark::DoNotOptimize(s.screen_ram[0]);
    }
    st.counters["copy_steps"] = benchmark::Counter(
        static_cast<double>(st.iterations()) * static_cast<double>(scroll::copy_steps),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_scroll_copy)->Arg(0)->Arg(6);

// The player walking right at full speed at the scroll edge: the field scrolls every frame
// and a column copy follows every fourth.
void BM_walk_frame(benchmark::State& st) {
    GameState s = marked_state();
    s.player_x_low = 160;
    s.player_momentum = 32;
    s.joystick_directions = 0x08;
    for (auto _ : st) {
        s.scroll_subpixel = static_cast<std::uint8_t>((s.scroll_subpixel + 1) & 3);
        player_move::move_player(s);
        if (s.scroll_wrap_flag == 255) {
            s.scroll_wrap_flag = 254;
            // Stay off the map's end, where the player would walk on instead.
            s.map_column = static_cast<std::uint8_t>(s.map_column == 255 ? 1 : s.map_column + 1);
            s.scroll_copy_done = 0;
        }
        s.scroll_copy(scroll::copy_steps);
        benchmark::DoNotOptimize(s.scroll_fine);
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_walk_frame);

}  // namespace
