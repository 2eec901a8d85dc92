// Speed of engine B's object work per game frame: four walkers pacing between two walls on a
// floor, with the spawner scanning a stage list of 80 records and the shot flying; reported as
// frames per second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "../tests/engine_b_fixture.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"

namespace {

constexpr std::uint8_t wall = 0x41;

GameState pacing_walkers() {
    auto s = eb_test::state();
    s.engine_b->classes[wall] = 1;
    for (std::size_t c = 0; c < 40; ++c) s.screen_ram[18 * 40 + c] = wall;
    s.screen_ram[17 * 40 + 4] = wall;
    s.screen_ram[17 * 40 + 36] = wall;
    s.engine_b->types.assign(55, std::nullopt);
    s.engine_b->types[1] = eb_test::Type{}.record();
    for (int k = 4; k < 8; ++k) {
        eb_test::place(s, k, eb_test::Type{}, static_cast<std::uint8_t>(60 + 40 * (k - 4)), 173);
    }
    // A list whose records lie beyond the columns that the frames reach.
    for (std::uint8_t i = 0; i < 80; ++i) s.engine_b->current.spawns.push_back({200, 16, 1});
    s.anim_counter = 3;
    return s;
}

void BM_engine_b_frame(benchmark::State& st) {
    auto s = pacing_walkers();
    std::uint8_t column = 0;
    for (auto _ : st) {
        // A new map column each frame keeps the spawner scanning; fire keeps a shot in the air.
        s.map_column = column;
        column = static_cast<std::uint8_t>((column + 1) % 150);
        s.joystick_fire = 1;
        engine_b::step_objects(s);
        benchmark::DoNotOptimize(s.en.spr_xy);
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_engine_b_frame);

}  // namespace
