// The chip's cost: the busy three-voice filtered stream (60 s of it, writes once a frame)
// with two-pass sinc resampling to 44.1 kHz, and one second with everything on (combined
// waveforms, ring modulation and hard sync, all voices through a resonant filter). Each
// reports emulated seconds per second of CPU time of the clocking loop alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "morvi/testkit/sid_stream.hpp"
#include "residfp/residfp.h"

namespace {

constexpr double pal_clock_hz = 985248.0;

ResidFpWrapper* default_chip() {
    ResidFpWrapper* chip = residfp_create(0);
    residfp_set_sampling_parameters(chip, pal_clock_hz, 1, 44100.0);
    residfp_reset(chip);
    residfp_set_filter6581_curve(chip, 0.5);
    residfp_set_filter6581_range(chip, 0.5);
    residfp_set_combined_waveforms(chip, 2);
    residfp_set_external_filter(chip, 1.0);
    return chip;
}

void BM_busy_stream(benchmark::State& state) {
    const auto stream = testkit::busy_sid_stream(3000);
    std::vector<std::int16_t> buffer(2000);
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        ResidFpWrapper* chip = default_chip();
        state.ResumeTiming();
        for (const auto& frame : stream) {
            benchmark::DoNotOptimize(
                residfp_clock(chip, testkit::sid_stream_write_cycle, buffer.data()));
            for (const auto& w : frame) residfp_write(chip, w.reg, w.value);
            benchmark::DoNotOptimize(residfp_clock(
                chip, testkit::sid_stream_frame_cycles - testkit::sid_stream_write_cycle,
                buffer.data()));
        }
        seconds += 3000.0 * testkit::sid_stream_frame_cycles / pal_clock_hz;
        state.PauseTiming();
        residfp_destroy(chip);
        state.ResumeTiming();
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_busy_stream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_everything_on(benchmark::State& state) {
    constexpr int frame_cycles = 19656;
    ResidFpWrapper* chip = default_chip();
    for (const auto& w : testkit::everything_on_writes()) residfp_write(chip, w.reg, w.value);
    std::vector<std::int16_t> buffer(frame_cycles);
    for (auto _ : state) {
        // Fifty frames, with a filter sweep written at every frame start as a player would.
        for (int frame = 0; frame < 50; ++frame) {
            residfp_write(chip, 22, testkit::everything_on_sweep(frame));
            benchmark::DoNotOptimize(residfp_clock(chip, frame_cycles, buffer.data()));
        }
        benchmark::ClobberMemory();
    }
    residfp_destroy(chip);
    const double seconds =
        static_cast<double>(state.iterations()) * 50 * frame_cycles / pal_clock_hz;
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["chip_cycles"] = benchmark::Counter(
        static_cast<double>(state.iterations() * 50 * frame_cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_everything_on)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
