// The audio callback's work in samples per second: the menu music alone, split music and
// effects at partial volumes, and the mixing loops alone on chips that cost nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "morvi/audio/mixer.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// Two voices and the filter busy, as in a game tick.
SidRegisters busy_registers() {
    return {0x45, 0x1D, 0x00, 0x08, 0x41, 0x22, 0xF4, 0x10, 0x31, 0x00, 0x04, 0x21, 0x11,
            0xE6, 0xA0, 0x44, 0x00, 0x08, 0x81, 0x00, 0xF0, 0x05, 0x60, 0xF7, 0x3F};
}

// A chip whose samples cost nothing, to time the mixer's own loops.
class FreeChip final : public SidChip {
public:
    void write(std::uint8_t, std::uint8_t) override {}
    void reset() override {}
    Clocked clock(std::uint32_t cycles, std::span<std::int16_t> out) override {
        const std::size_t n = std::min<std::size_t>(out.size(), cycles / 22);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(i * 977);
        return {n, n == out.size() ? cycles - static_cast<std::uint32_t>(n * 22) : 0};
    }
};

void run(benchmark::State& state, AudioMixer& mixer) {
    std::vector<std::int16_t> buffer(512);  // one callback
    for (auto _ : state) {
        mixer.callback(reinterpret_cast<std::uint8_t*>(buffer.data()),
                       static_cast<int>(buffer.size() * 2));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["samples"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(buffer.size()),
        benchmark::Counter::kIsRate);
}

void BM_callback_menu_music(benchmark::State& state) {
    testkit::install_sound_driver();
    auto mixer = AudioMixer::build({});
    run(state, *mixer);
}
BENCHMARK(BM_callback_menu_music);

void BM_callback_split_sources(benchmark::State& state) {
    testkit::install_sound_driver();
    auto mixer = AudioMixer::build({false, 7, 8, 6});
    mixer->set_mix_second(true);
    mixer->music().set_live(busy_registers());
    mixer->effects().set_live(busy_registers());
    run(state, *mixer);
}
BENCHMARK(BM_callback_split_sources);

void BM_mixing_loops(benchmark::State& state) {
    AudioMixer mixer(SidPlayer(std::make_unique<FreeChip>()),
                     SidPlayer(std::make_unique<FreeChip>()), {false, 7, 8, 6});
    mixer.set_mix_second(true);
    run(state, mixer);
}
BENCHMARK(BM_mixing_loops);

}  // namespace
