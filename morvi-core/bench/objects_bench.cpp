// Speed of the object code per game frame: the object chain with four walkers pacing between
// two walls, and the sprite collisions of eight overlapping sprites; reported as frames per
// second.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "../tests/object_fixture.hpp"
#include "morvi/core/enemy.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"

namespace {

// Four crawlers on a floor between walls at columns 4 and 36, turning at them for ever.
GameState pacing_walkers() {
    auto s = object_test::playing();
    for (std::size_t c = 0; c < 40; ++c) s.screen_ram[18 * 40 + c] = testkit::tile::brick;
    s.screen_ram[17 * 40 + 4] = testkit::tile::brick;
    s.screen_ram[17 * 40 + 36] = testkit::tile::brick;
    const auto record = testkit::TestGame().object_record(testkit::object::crawler);
    for (std::size_t slot = 4; slot < 8; ++slot) {
        for (std::size_t j = 0; j < 20; ++j) s.en.col[8 * j + slot] = record.tables[j];
        s.en.spr_xy[2 * (slot - 3)] = static_cast<std::uint8_t>(60 + 40 * (slot - 4));
        s.en.spr_xy[2 * (slot - 3) + 1] = 173;
        s.en.spr_ptr[slot - 3] = testkit::sprite::crawler;
    }
    s.en.vic_me = 0xf7;
    return s;
}

void BM_object_chain(benchmark::State& st) {
    auto s = pacing_walkers();
    for (auto _ : st) {
        enemy::run_object_steps(s);
        benchmark::DoNotOptimize(s.en.spr_xy);
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_object_chain);

void BM_sprite_collisions(benchmark::State& st) {
    auto s = pacing_walkers();
    auto& vic = s.en.vic_frame;
    vic.me = 0xff;
    vic.mmc = 0xf0;
    for (std::size_t n = 0; n < 8; ++n) {
        vic.ptr[n] = static_cast<std::uint8_t>(testkit::sprite::boss + n);
        vic.xy[2 * n] = static_cast<std::uint8_t>(100 + 3 * n);
        vic.xy[2 * n + 1] = static_cast<std::uint8_t>(100 + 2 * n);
    }
    for (auto _ : st) benchmark::DoNotOptimize(enemy::sprite_collisions(s));
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_sprite_collisions);

}  // namespace
