// The music driver's play entry, one frame of the test edition's song a call.
#include <benchmark/benchmark.h>

#include <memory>

#include "edition.hpp"
#include "morvi/engine_c/music/driver.hpp"

namespace engine_c {

static void BM_music_play_frame(benchmark::State& st) {
    auto driver = std::make_unique<MusicDriver>();
    driver->mem = morvi::Mem64(slv_kit::edition_image());
    music::call_driver(*driver, music::track_entry, 0);
    for (auto _ : st) {
        music::call_driver(*driver, music::play_entry, 0);
        benchmark::DoNotOptimize(driver->sid);
    }
    st.SetItemsProcessed(st.iterations());  // frames per second
}
BENCHMARK(BM_music_play_frame);

}  // namespace engine_c
