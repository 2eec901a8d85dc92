// The legacy scene as the main loop draws it once per frame: status rows, clouds and a map
// full of tiles, scrolled within a character; and the player's sprites over it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "morvi/render/framebuffer.hpp"
#include "morvi/render/parallax.hpp"
#include "morvi/render/tiles.hpp"
#include "morvi/testkit/store.hpp"

namespace {

void BM_draw_scene(benchmark::State& st) {
    testkit::install_game();
    Framebuffer fb;
    std::vector<std::uint8_t> map(5120);
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(1 + i % 200);
    std::uint64_t frame = 0;
    for (auto _ : st) {
        parallax::draw_scene(fb.view(), map, 3 + frame % 1600, frame / 2, 123456, 42, 300, 7, 6, 2,
                             5, false);
        ++frame;
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.counters["frames"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_draw_scene);

void BM_draw_sprites(benchmark::State& st) {
    testkit::install_game();
    Framebuffer fb;
    for (auto _ : st) {
        for (std::uint64_t n = 0; n < 8; ++n) {
            tiles::draw_sprite(fb.view(), 64 + n, 40 + 30 * n, 100, 2, 5, 7);
            tiles::draw_sprite_white(fb.view(), 72 + n, 40 + 30 * n, 130);
        }
        benchmark::DoNotOptimize(fb.pixels.data());
    }
    st.counters["sprites"] =
        benchmark::Counter(static_cast<double>(st.iterations() * 16), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_draw_sprites);

}  // namespace
