// Speed of the carried-over sound driver: the play entry, once per game frame, on the test
// game's driver while a track plays; reported as play calls and instructions per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "morvi/core/sound_driver.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/sound_driver_labels.hpp"

namespace {

constexpr int frames_per_pass = 1024;

void play(Driver& d) { d.call(sound_driver::play_entry, 0, 0, 0, false); }

// Instructions of the next play call: the smallest budget that the call does not use up is one
// more than its count (the final RTS is not counted).
std::uint64_t instructions_of_play(const Driver& d) {
    std::uint32_t low = 1;
    std::uint32_t high = 1;
    const auto ends_within = [&](std::uint32_t budget) {
        auto probe = d;
        probe.start_limited(sound_driver::play_entry, 0, 0, 0, false, budget);
        return !probe.paused;
    };
    while (!ends_within(high)) high *= 2;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (ends_within(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low - 1;
}

// Track `track` started on an initialised driver and played for a while.
Driver playing(std::uint8_t track) {
    Driver d(testkit::sound_driver_image(), sound_driver::decode(testkit::sound_driver_image()));
    d.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    d.call(sound_driver::music_entry, track, 0, 0, false);
    d.call(sound_driver::effect_entry, 7, 0, 0, false);
    for (int frame = 0; frame < 10; ++frame) play(d);
    return d;
}

void BM_play(benchmark::State& state) {
    const Driver start = playing(static_cast<std::uint8_t>(state.range(0)));
    std::uint64_t instructions = 0;
    {
        Driver counting = start;
        for (int frame = 0; frame < frames_per_pass; ++frame) {
            instructions += instructions_of_play(counting);
            play(counting);
        }
    }
    Driver d = start;
    for (auto _ : state) {
        state.PauseTiming();
        d = start;
        state.ResumeTiming();
        for (int frame = 0; frame < frames_per_pass; ++frame) play(d);
        benchmark::DoNotOptimize(d.sid);
    }
    const auto passes = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(passes * static_cast<double>(instructions)));
    state.counters["play_calls"] =
        benchmark::Counter(passes * frames_per_pass, benchmark::Counter::kIsRate);
    state.counters["insns_per_call"] = static_cast<double>(instructions) / frames_per_pass;
}
BENCHMARK(BM_play)->Arg(1)->Arg(3);

// One long run of a jump to itself: the dispatch loop alone, without per-call set-up.
void BM_long_run(benchmark::State& state) {
    Driver d(testkit::sound_driver_image(), sound_driver::decode(testkit::sound_driver_image()));
    for (auto _ : state) {
        d.start_limited(testkit::sound_driver_labels::probe_spin, 0, 0, 0, false, 1'000'000);
        benchmark::DoNotOptimize(d.pc);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_long_run);

}  // namespace
