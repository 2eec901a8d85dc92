// Speed of engine B's object work per game frame: three or four walkers pacing between two walls
// on a floor, a stage list of 80 records and the shot flying; reported as frames per second, with
// the heap allocations per frame (the object work may allocate only the copy of the object list
// that the spawner scans, which it makes only while a sprite is free).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "../tests/engine_b_fixture.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/allocation_count.hpp"

namespace {

constexpr std::uint8_t wall = 0x41;

GameState pacing_walkers(int walkers) {
    auto s = eb_test::state();
    s.engine_b->classes[wall] = 1;
    for (std::size_t c = 0; c < 40; ++c) s.screen_ram[18 * 40 + c] = wall;
    s.screen_ram[17 * 40 + 4] = wall;
    s.screen_ram[17 * 40 + 36] = wall;
    s.engine_b->types.assign(55, std::nullopt);
    s.engine_b->types[1] = eb_test::Type{}.record();
    for (int k = 4; k < 4 + walkers; ++k) {
        eb_test::place(s, k, eb_test::Type{}, static_cast<std::uint8_t>(60 + 40 * (k - 4)), 173);
    }
    // A list whose records lie beyond the columns that the frames reach.
    for (std::uint8_t i = 0; i < 80; ++i) s.engine_b->current.spawns.push_back({200, 16, 1});
    s.anim_counter = 3;
    return s;
}

// Argument: the walkers; with four, the walkers, the player and the shot fill all eight sprites
// and the spawner stops before it copies the list.
void BM_engine_b_frame(benchmark::State& st) {
    auto s = pacing_walkers(static_cast<int>(st.range(0)));
    std::uint8_t column = 0;
    std::uint64_t frames_with_a_free_sprite = 0;
    const std::uint64_t allocations_before = testkit::allocations();
    for (auto _ : st) {
        // A new map column each frame keeps the spawner scanning; fire keeps a shot in the air.
        s.map_column = column;
        column = static_cast<std::uint8_t>((column + 1) % 150);
        s.joystick_fire = 1;
        // The spawner copies the list only on frames with a free sprite, once at most.
        if (s.en.vic_me != 0xff) ++frames_with_a_free_sprite;
        engine_b::step_objects(s);
        benchmark::DoNotOptimize(s.en.spr_xy);
    }
    const auto frames = static_cast<double>(st.iterations());
    const auto allocated = static_cast<double>(testkit::allocations() - allocations_before);
    st.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    st.counters["allocs_per_frame"] = allocated / frames;
    st.counters["free_sprite_share"] = static_cast<double>(frames_with_a_free_sprite) / frames;
}
BENCHMARK(BM_engine_b_frame)->Arg(3)->Arg(4);

}  // namespace
