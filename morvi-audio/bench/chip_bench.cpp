// Sound from each emulation through the chip interface: what players hear, the test game's
// title music and in-game music as the program plays them (60 s each); the busy three-voice
// filtered stream (60 s, writes once a frame); and one second with everything on (combined
// waveforms, ring modulation, sync, noise, all through the filter). Each reports emulated
// seconds per second of CPU time (x_real_time; run on one core, e.g. under taskset -c 3).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "morvi/audio/chip.hpp"
#include "morvi/testkit/game_music.hpp"
#include "morvi/testkit/sid_stream.hpp"

namespace {

constexpr SidSetup alt_setup{0.5, 0.5, 2, 2};

void one_second(benchmark::State& state, SidSetup setup) {
    auto c = chip::create_chip(setup);
    for (const auto& w : testkit::everything_on_writes()) c->write(w.reg, w.value);
    std::vector<std::int16_t> out(512);  // the audio callback's buffer
    for (auto _ : state) {
        for (int frame = 0; frame < 50; ++frame) {
            c->write(22, testkit::everything_on_sweep(frame));
            std::uint32_t cycles = 19656;
            while (cycles > 0) cycles = c->clock(cycles, out).cycles_left;
        }
        benchmark::ClobberMemory();
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs cycles to the end, taking every sample.
void run(SidChip& c, std::uint32_t cycles, std::vector<std::int16_t>& out) {
    while (cycles > 0) cycles = c.clock(cycles, out).cycles_left;
}

// Frame lists played as the SID player plays them: each write once its cycle of the frame has
// run, the rest of the frame after the last.
void play(benchmark::State& state, SidSetup setup, const std::vector<std::vector<SidWrite>>& frames,
          std::uint32_t frame_cycles) {
    std::vector<std::int16_t> out(512);  // the audio callback's buffer
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = chip::create_chip(setup);
        state.ResumeTiming();
        for (const auto& list : frames) {
            std::uint32_t at = 0;
            for (const SidWrite& w : list) {
                if (w.cycle >= frame_cycles) break;
                run(*c, w.cycle - at, out);
                at = w.cycle;
                c->write(w.reg, w.value);
            }
            run(*c, frame_cycles - at, out);
        }
        seconds += static_cast<double>(frames.size()) * frame_cycles / chip::pal_clock_hz;
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

const std::vector<std::vector<SidWrite>>& busy_stream() {
    static const auto frames = [] {
        std::vector<std::vector<SidWrite>> lists;
        for (const auto& frame : testkit::busy_sid_stream(3000)) {
            auto& list = lists.emplace_back();
            for (const auto& w : frame)
                list.push_back({testkit::sid_stream_write_cycle, w.reg, w.value});
        }
        return lists;
    }();
    return frames;
}
const std::vector<std::vector<SidWrite>>& title_music() {
    static const auto frames = testkit::title_music_frames(3000);
    return frames;
}
const std::vector<std::vector<SidWrite>>& ingame_music() {
    static const auto frames = testkit::ingame_music_frames(3000);
    return frames;
}

void music(benchmark::State& state, SidSetup setup,
           const std::vector<std::vector<SidWrite>>& frames) {
    play(state, setup, frames, testkit::music_frame_cycles);
}
void busy(benchmark::State& state, SidSetup setup) {
    play(state, setup, busy_stream(), testkit::sid_stream_frame_cycles);
}

void BM_main_chip_title_music(benchmark::State& state) { music(state, SidSetup{}, title_music()); }
void BM_main_chip_ingame_music(benchmark::State& state) {
    music(state, SidSetup{}, ingame_music());
}
void BM_alt_chip_title_music(benchmark::State& state) { music(state, alt_setup, title_music()); }
void BM_alt_chip_ingame_music(benchmark::State& state) { music(state, alt_setup, ingame_music()); }
void BM_main_chip_busy_stream(benchmark::State& state) { busy(state, SidSetup{}); }
void BM_alt_chip_busy_stream(benchmark::State& state) { busy(state, alt_setup); }
void BM_main_chip(benchmark::State& state) { one_second(state, SidSetup{}); }
void BM_alt_chip(benchmark::State& state) { one_second(state, alt_setup); }
BENCHMARK(BM_main_chip_title_music)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_main_chip_ingame_music)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_alt_chip_title_music)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_alt_chip_ingame_music)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_main_chip_busy_stream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_alt_chip_busy_stream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_main_chip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_alt_chip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
