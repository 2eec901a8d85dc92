// Sound from each emulation through the chip interface: the busy three-voice filtered
// stream (60 s, writes once a frame), and one second with everything on (combined waveforms,
// ring modulation, sync, noise, all through the filter). Each reports emulated seconds per
// second of CPU time.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "morvi/audio/chip.hpp"
#include "morvi/testkit/sid_stream.hpp"

namespace {

void busy(SidChip& c) {
    constexpr std::array<std::array<std::uint8_t, 2>, 25> writes{
        {{0, 0x45},  {1, 0x1D},  {3, 0x08},  {5, 0x22},  {6, 0xF4},  {4, 0x75},  {7, 0x10},
         {8, 0x31},  {10, 0x04}, {12, 0x11}, {13, 0xE6}, {11, 0x33}, {14, 0xA0}, {15, 0x44},
         {19, 0x00}, {20, 0xF0}, {18, 0x81}, {21, 0x05}, {22, 0x60}, {23, 0xF7}, {24, 0x3F},
         {2, 0x00},  {9, 0x00},  {16, 0x00}, {17, 0x08}}};
    for (const auto& w : writes) c.write(w[0], w[1]);
}

void one_second(benchmark::State& state, SidSetup setup) {
    auto c = chip::create_chip(setup);
    busy(*c);
    std::vector<std::int16_t> out(512);  // the audio callback's buffer
    for (auto _ : state) {
        for (int frame = 0; frame < 50; ++frame) {
            c->write(22, static_cast<std::uint8_t>(0x20 + frame * 3));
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

void busy_stream(benchmark::State& state, SidSetup setup) {
    const auto stream = testkit::busy_sid_stream(3000);
    std::vector<std::int16_t> out(512);  // the audio callback's buffer
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = chip::create_chip(setup);
        state.ResumeTiming();
        for (const auto& frame : stream) {
            run(*c, testkit::sid_stream_write_cycle, out);
            for (const auto& w : frame) c->write(w.reg, w.value);
            run(*c, testkit::sid_stream_frame_cycles - testkit::sid_stream_write_cycle, out);
        }
        seconds += 3000.0 * testkit::sid_stream_frame_cycles / chip::pal_clock_hz;
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_main_chip_busy_stream(benchmark::State& state) { busy_stream(state, SidSetup{}); }
void BM_alt_chip_busy_stream(benchmark::State& state) {
    busy_stream(state, SidSetup{0.5, 0.5, 2, 2});
}
void BM_main_chip(benchmark::State& state) { one_second(state, SidSetup{}); }
void BM_alt_chip(benchmark::State& state) { one_second(state, SidSetup{0.5, 0.5, 2, 2}); }
BENCHMARK(BM_main_chip_busy_stream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_alt_chip_busy_stream)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_main_chip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_alt_chip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
