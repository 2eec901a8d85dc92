// Speed of the carried-over title music: whole PAL frames of the test game's music, one raster
// interrupt and the sixteen NMIs of its timer, as the title machine runs them; reported as
// frames, 6502 instructions and CPU cycles of the routine per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>

#include "morvi/core/title_music.hpp"
#include "morvi/testkit/title_music.hpp"

namespace {

constexpr std::uint32_t pal_frame_cycles = 19656;

// What the routine did in the runs of the timed frames.
struct Work {
    std::uint64_t instructions = 0;
    std::uint64_t cycles = 0;
};

// One run as the owner prepares it, its writes taken as the owner takes them.
void run_at(TitleMusic& m, morvi::Addr entry, Work& work) {
    work.instructions += testkit::run_title_music_counted(m, entry);
    work.cycles += m.cycles;
    benchmark::DoNotOptimize(std::exchange(m.writes, {}));
}

void BM_title_music_frame(benchmark::State& state) {
    const auto image = testkit::title_music_image();
    TitleMusic start(image, title_music::decode(image));
    testkit::run_title_music_at(start, title_music::irq_entry);  // the timers are set
    TitleMusic m = start;
    Work work;
    int frame = 0;
    for (auto _ : state) {
        // Restart now and then, so that the sample keeps playing in most frames.
        if (++frame == 40) {
            m = start;
            frame = 0;
        }
        run_at(m, title_music::irq_entry, work);
        for (std::uint32_t at = m.nmi_latch + 1u; at < pal_frame_cycles; at += m.nmi_latch + 1u) {
            run_at(m, m.mem.word_at(title_music::nmi_vector), work);
        }
        benchmark::DoNotOptimize(m.sid.data());
    }
    const auto rate = [](std::uint64_t n) {
        return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
    };
    state.counters["frames"] = rate(static_cast<std::uint64_t>(state.iterations()));
    state.counters["instructions"] = rate(work.instructions);
    state.counters["cycles"] = rate(work.cycles);
}
BENCHMARK(BM_title_music_frame);

}  // namespace
