// Speed of the carried-over title music: whole PAL frames of the test game's music, one raster
// interrupt and the sixteen NMIs of its timer, as the title machine runs them; reported as
// frames and CPU cycles of the routine per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "morvi/core/title_music.hpp"
#include "morvi/testkit/title_music.hpp"

namespace {

constexpr std::uint32_t pal_frame_cycles = 19656;

// One run as the owner prepares it; returns the routine's cycles.
std::uint32_t run_at(TitleMusic& m, morvi::Addr entry) {
    testkit::run_title_music_at(m, entry);
    return m.cycles;
}

void BM_title_music_frame(benchmark::State& state) {
    const auto image = testkit::title_music_image();
    TitleMusic start(image, title_music::decode(image));
    run_at(start, title_music::irq_entry);  // the timers are set
    TitleMusic m = start;
    std::uint64_t cycles = 0;
    int frame = 0;
    for (auto _ : state) {
        // Restart now and then, so that the sample keeps playing in most frames.
        if (++frame == 40) {
            m = start;
            frame = 0;
        }
        cycles += run_at(m, title_music::irq_entry);
        for (std::uint32_t at = m.nmi_latch + 1u; at < pal_frame_cycles; at += m.nmi_latch + 1u) {
            cycles += run_at(m, m.mem.word_at(title_music::nmi_vector));
        }
        benchmark::DoNotOptimize(m.sid.data());
    }
    state.SetItemsProcessed(state.iterations());  // frames per second
    state.counters["cycles"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_title_music_frame);

}  // namespace
