// Speed of the game program's two frame passes on the test game: the raster-interrupt frame
// and the main logic of a player walking right over a scrolling first stage, in frames per
// second (the game needs 50).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "morvi/base/mem64.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// The test game's first stage in play, the player on its start, the screen copied from the map.
GameState game_in_play() {
    const testkit::TestGame game;
    const auto image = game.image();
    testkit::install_game(game);
    const auto table = [&](std::size_t at, std::size_t size) {
        return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                         image.begin() + static_cast<std::ptrdiff_t>(at + size));
    };

    GameState s{morvi::Mem64(image)};
    s.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    s.current_map = table(testkit::stage1_map_address, 5120);
    s.flag_0431 = 0;
    // The play field shows map columns 0 to 39 in screen rows 5 to 24.
    for (std::size_t row = 0; row < testkit::map_rows; ++row) {
        for (std::size_t column = 0; column < 40; ++column) {
            s.screen_ram[(row + 5) * 40 + column] = s.current_map[row * 256 + column];
        }
    }
    return s;
}

void BM_irq_and_main_logic(benchmark::State& state) {
    auto start = game_in_play();
    auto s = start;
    const FrameInput right{.right = 1};
    int frame = 0;
    for (auto _ : state) {
        s.run_irq_frame(right);
        s.run_main_logic();
        benchmark::DoNotOptimize(s.scroll_fine);
        // Start over before the walk reaches the first pit.
        if (++frame == 120) {
            state.PauseTiming();
            s = start;
            frame = 0;
            state.ResumeTiming();
        }
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_irq_and_main_logic);

}  // namespace
