// The mixer: the volume curve, unity and muted output, the gains of split sources, the clamp,
// and the callback's byte lengths.
#include "morvi/audio/mixer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "morvi/core/data.hpp"
#include "morvi/testkit/allocation_count.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/store.hpp"
#include "test_chip.hpp"

namespace {

// Two players whose chips give fixed sample patterns, with their logs.
struct Fixture {
    // Declared before the mixer so they are built first: the mixer's initializer moves each chip
    // out of them, and only the shared logs stay here for the tests to read.
    testchip::Logged music_chip;
    testchip::Logged effects_chip;
    AudioMixer mixer;

    Fixture(std::vector<std::int16_t> music, std::vector<std::int16_t> effects,
            const AudioSettings& settings = {})
        : music_chip(std::move(music)),
          effects_chip(std::move(effects)),
          mixer(SidPlayer(std::move(music_chip.chip)), SidPlayer(std::move(effects_chip.chip)),
                settings) {}

    std::vector<std::int16_t> mix(std::size_t n) {
        // Filled with 0x5555 so any sample the mixer fails to write shows up as a mismatch.
        std::vector<std::int16_t> out(n, 0x5555);
        mixer.mix(out);
        return out;
    }
};

// Zero, small odd values of both signs and both int16 extremes, so rounding of shifts and the
// edges of the range are all exercised.
const std::vector<std::int16_t> wave = {0, 1, -1, 3, -3, 255, -256, 32767, -32768, 12345, -9999};

}  // namespace

TEST(LevelGain, SquareCurveFromZeroToUnity) {
    constexpr std::uint32_t table[] = {0, 2, 10, 23, 40, 64, 92, 125, 163, 207, 256};
    for (std::uint32_t level = 0; level <= 255; ++level) {
        SCOPED_TRACE(level);
        // Levels above 10 saturate: every level from 10 to 255 maps to gain 256.
        const std::uint32_t v = std::min(level, 10u);
        EXPECT_EQ(audio::level_gain(level), table[v]);
        // Worked for level 5: 25 × 64 = 1600, × 5243 = 8388800, >> 16 = 128, >> 1 = 64, the
        // table's entry; level 10 gives 512 >> 1 = 256.
        EXPECT_EQ(audio::level_gain(level), ((v * v * 64) * 5243 >> 16) >> 1);
    }
}

TEST(AudioMixer, VolumesTakeTheirGains) {
    Fixture f(wave, wave, {false, 5, 3, 9});
    // Master 5, music 3 and effects 9 read straight from the table above: 64, 23 and 207.
    EXPECT_EQ(f.mixer.master_gain(), 64u);
    EXPECT_EQ(f.mixer.music_gain(), 23u);
    EXPECT_EQ(f.mixer.effects_gain(), 207u);
    f.mixer.set_volumes({true, 10, 10, 10});
    // Muting forces the master gain to 0 even at level 10, while the source gains keep their
    // levels.
    EXPECT_EQ(f.mixer.master_gain(), 0u);
    EXPECT_EQ(f.mixer.music_gain(), 256u);
}

TEST(AudioMixer, FullVolumesPlayTheMusicUnchanged) {
    Fixture f(wave, {});
    const auto out = f.mix(wave.size() * 3);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], wave[i % wave.size()]) << i;
    EXPECT_EQ(f.effects_chip.log->cycles, 0u);  // the effects stand still while not mixed
}

TEST(AudioMixer, SingleSourceIgnoresTheMusicGain) {
    Fixture f(wave, {}, {false, 10, 0, 0});
    const auto out = f.mix(wave.size());
    EXPECT_EQ(out, wave);
}

TEST(AudioMixer, MutedIsSilentButThePlayersRunOn) {
    Fixture f(wave, wave, {true, 10, 10, 10});
    f.mixer.set_mix_second(true);
    const auto out = f.mix(1000);
    EXPECT_EQ(out, std::vector<std::int16_t>(1000, 0));
    // Both chips are still clocked for all 1000 samples, so the players keep their timing while
    // silent.
    EXPECT_EQ(f.music_chip.log->samples, 1000u);
    EXPECT_EQ(f.effects_chip.log->samples, 1000u);
}

TEST(AudioMixer, MasterGainShiftsTowardsMinusInfinity) {
    // Master 5 is gain 64, a quarter: sample × 64 >> 8 rounds down, so 3 gives 0, -1 stays -1, -4
    // (-256 >> 8) gives -1 and 32767 gives 8191.
    Fixture f({-1, 3, 32767, -32768, 4, -4}, {}, {false, 5, 10, 10});
    EXPECT_EQ(f.mix(6), (std::vector<std::int16_t>{-1, 0, 8191, -8192, 1, -1}));
}

TEST(AudioMixer, SplitSourcesTakeTheirGains) {
    struct Case {
        std::uint8_t music_volume, effects_volume;
        std::int16_t music, effects, out;
    };
    const Case cases[] = {
        {10, 0, 12345, 30000, 12345},   // effects at gain 0 vanish, music exact
        {10, 10, 1000, -3000, -2000},   // both at unity
        {5, 7, 1000, 1000, 250 + 488},  // (1000 x 64) >> 8 and (1000 x 125) >> 8
        {5, 7, -1, -1, -2},             // each shift rounds down
        {10, 10, 30000, 30000, 32767},  // clamped
        {10, 10, -30000, -30000, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.music_volume} << " " << int{c.effects_volume}
                                        << " " << c.music << " + " << c.effects);
        // One-sample patterns, so every output sample is the same mixed value.
        Fixture f({c.music}, {c.effects}, {false, 10, c.music_volume, c.effects_volume});
        f.mixer.set_mix_second(true);
        // Lengths around the eight-sample steps of the loops.
        for (const std::size_t n : {1u, 7u, 8u, 9u, 512u}) {
            EXPECT_EQ(f.mix(n), std::vector<std::int16_t>(n, c.out)) << n;
        }
    }
}

TEST(AudioMixer, CallbackRendersHalfTheBytesAndNothingForNone) {
    Fixture f(wave, wave);
    f.mixer.set_mix_second(true);
    // Aligned so the callback can write int16 samples into the byte buffer.
    alignas(std::int16_t) std::uint8_t stream[8];
    std::memset(stream, 0xAB, sizeof stream);
    // A zero-byte request renders nothing and leaves the stream untouched.
    f.mixer.callback(stream, 0);
    EXPECT_EQ(f.music_chip.log->samples, 0u);
    EXPECT_EQ(f.effects_chip.log->samples, 0u);
    EXPECT_EQ(stream[0], 0xAB);

    f.mixer.callback(stream, 7);  // three samples; the odd byte is left alone
    EXPECT_EQ(f.music_chip.log->samples, 3u);
    EXPECT_EQ(f.effects_chip.log->samples, 3u);
    std::int16_t samples[3];
    std::memcpy(samples, stream, sizeof samples);
    // At unity both sources add: wave[0..2] twice gives 0, 1 + 1 and -1 + -1.
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 2);
    EXPECT_EQ(samples[2], -2);
    EXPECT_EQ(stream[6], 0xAB);
}

// ---------------------------------------------------------------- allocations

TEST(AudioMixer, CallbackAllocatesNothingAfterItsFirstCalls) {
    testkit::install_sound_driver();
    // build takes its music from the sound driver installed just above.
    auto mixer = AudioMixer::build({false, 7, 8, 6});
    alignas(std::int16_t) std::uint8_t stream[1024];
    const auto callbacks = [&](int count) {
        for (int i = 0; i < count; ++i) mixer->callback(stream, sizeof stream);
    };
    callbacks(4);  // the timeline alone
    mixer->set_mix_second(true);
    SidRegisters regs{};
    regs[24] = 0x0f;
    mixer->effects().set_live(regs);
    // Thirty lists, more than the queue holds, each one volume write at cycle i × 100.
    for (std::uint32_t i = 0; i < 30; ++i) mixer->music().queue_frame({{i * 100, 24, 0x0f}});
    callbacks(4);
    // Counted only after the warm-up calls, so growth during the first calls for each feed is not
    // counted.
    const auto before = testkit::allocations();
    callbacks(100);  // queue, live and timeline frames with both players mixed
    mixer->set_mix_second(false);
    mixer->music().set_live(std::nullopt);
    // The second round runs without the effects and without the live snapshot, on the timeline and
    // queue alone.
    callbacks(100);
    EXPECT_EQ(testkit::allocations(), before);
}
