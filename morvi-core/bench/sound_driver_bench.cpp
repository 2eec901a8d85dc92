// Speed of the carried-over sound driver: the play entry, once per game frame, on the test
// game's driver while a track plays; reported as play calls and instructions per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "morvi/core/sound_driver.hpp"
#include "morvi/testkit/sound_driver.hpp"

namespace {

constexpr int frames_per_pass = 1024;

void play(Driver& d) { d.call(sound_driver::play_entry, 0, 0, 0, false); }

// Instructions of the next call of `entry`: the smallest budget that the call does not use up
// is one more than its count (the final RTS is not counted).
std::uint64_t instructions_of(const Driver& d, morvi::Addr entry, std::uint8_t a = 0,
                              std::uint8_t y = 0) {
    std::uint32_t low = 1;
    std::uint32_t high = 1;
    const auto ends_within = [&](std::uint32_t budget) {
        auto probe = d;
        probe.start_limited(entry, a, 0, y, false, budget);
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
            instructions += instructions_of(counting, sound_driver::play_entry);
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
    state.counters["instructions"] =
        benchmark::Counter(passes * static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["play_calls"] =
        benchmark::Counter(passes * frames_per_pass, benchmark::Counter::kIsRate);
    state.counters["insns_per_call"] = static_cast<double>(instructions) / frames_per_pass;
}
BENCHMARK(BM_play)->Arg(1)->Arg(3);

// A track's start as a stage start makes it: the init entry, the music entry, an effect and
// the first play call, on one driver (the init resets what the last round left); reported as
// calls and instructions per second.
void BM_track_start(benchmark::State& state) {
    const auto track = static_cast<std::uint8_t>(state.range(0));
    struct Entry {
        morvi::Addr at;
        std::uint8_t a;
        std::uint8_t y;
    };
    const std::array<Entry, 4> calls{{
        {sound_driver::init_entry, 0, sound_driver::init_y},
        {sound_driver::music_entry, track, 0},
        {sound_driver::effect_entry, 7, 0},
        {sound_driver::play_entry, 0, 0},
    }};
    Driver d = playing(track);
    std::uint64_t instructions = 0;
    {
        Driver counting = d;
        for (const auto& call : calls) {
            instructions += instructions_of(counting, call.at, call.a, call.y);
            counting.call(call.at, call.a, 0, call.y, false);
        }
    }
    for (auto _ : state) {
        for (const auto& call : calls) d.call(call.at, call.a, 0, call.y, false);
        benchmark::DoNotOptimize(d.sid);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["calls"] =
        benchmark::Counter(rounds * calls.size(), benchmark::Counter::kIsRate);
    state.counters["instructions"] =
        benchmark::Counter(rounds * static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["insns_per_call"] = static_cast<double>(instructions) / calls.size();
}
BENCHMARK(BM_track_start)->Arg(1)->Arg(3);

}  // namespace
