// One chip producing one second of sound with everything on: three gated voices (combined
// waveforms, pulse, noise, ring modulation and hard sync), all through the filter with
// resonance, the output stage, and two-pass sinc resampling to 44.1 kHz.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "residfp/residfp.h"

namespace {

constexpr int pal_cycles_per_second = 985248;
constexpr int frame_cycles = 19656;

void busy_chip(ResidFpWrapper* chip) {
    // register, value
    constexpr std::array<std::array<int, 2>, 25> writes{
        {{0, 0x45},  {1, 0x1D},  {2, 0x00},  {3, 0x08},  {5, 0x22},  {6, 0xF4},
         {4, 0x75},  // pulse+tri, ring
         {7, 0x10},  {8, 0x31},  {9, 0x00},  {10, 0x04}, {12, 0x11}, {13, 0xE6},
         {11, 0x33},                                                  // saw+tri, sync
         {14, 0xA0}, {15, 0x44}, {19, 0x00}, {20, 0xF0}, {18, 0x81},  // noise
         {21, 0x05}, {22, 0x60}, {23, 0xF7}, {24, 0x3F}, {16, 0x00}, {17, 0x08}}};
    for (const auto& w : writes) residfp_write(chip, w[0], w[1]);
}

void BM_one_second_of_sound(benchmark::State& state) {
    ResidFpWrapper* chip = residfp_create(0);
    residfp_set_sampling_parameters(chip, 985248.0, 1, 44100.0);
    residfp_set_combined_waveforms(chip, 2);
    residfp_set_external_filter(chip, 1.0);
    busy_chip(chip);
    std::vector<std::int16_t> buffer(frame_cycles);
    for (auto _ : state) {
        // Fifty frames, with a filter sweep written at every frame start as a player would.
        for (int frame = 0; frame < 50; ++frame) {
            residfp_write(chip, 22, 0x20 + frame * 3);
            benchmark::DoNotOptimize(residfp_clock(chip, frame_cycles, buffer.data()));
        }
        benchmark::ClobberMemory();
    }
    residfp_destroy(chip);
    const double seconds =
        static_cast<double>(state.iterations()) * 50 * frame_cycles / pal_cycles_per_second;
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["chip_cycles"] = benchmark::Counter(
        static_cast<double>(state.iterations() * 50 * frame_cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_one_second_of_sound)->Unit(benchmark::kMillisecond);

}  // namespace
