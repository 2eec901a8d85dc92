// Oscillator behaviour: test bit, hard sync, noise lock-up and combined waveforms.
#include "residfp/wave_generator.hpp"

#include <gtest/gtest.h>

#include "residfp/combined_waveforms.hpp"

using residfp::CombinedStrength;
using residfp::WaveGenerator;

namespace {

void set_frequency(WaveGenerator& w, unsigned freq) {
    w.write_freq_lo(static_cast<std::uint8_t>(freq & 0xFF));
    w.write_freq_hi(static_cast<std::uint8_t>(freq >> 8));
}

}  // namespace

TEST(Wave, TestBitHoldsTheAccumulatorAtZeroAndPulseHigh) {
    WaveGenerator w;
    WaveGenerator other;
    set_frequency(w, 0x1234);
    w.write_control(0x40);
    for (int i = 0; i < 1000; ++i) w.clock();
    EXPECT_NE(w.accumulator(), 0u);
    w.write_control(0x48);  // pulse + test
    for (int i = 0; i < 1000; ++i) w.clock();
    EXPECT_EQ(w.accumulator(), 0u);
    EXPECT_EQ(w.output(other), 0xFFF);
    w.write_control(0x40);
    w.clock();
    EXPECT_EQ(w.accumulator(), 0x1234u) << "released, it counts on from zero";
}

TEST(Wave, HardSyncRestartsWhenTheSourceTopBitRises) {
    WaveGenerator source;
    WaveGenerator synced;
    set_frequency(source, 0x1000);  // top bit rises every 0x1000000 / 0x1000 = 4096 cycles
    set_frequency(synced, 0x2345);
    synced.write_control(0x22);  // saw + sync
    int restarts = 0;
    for (int i = 0; i < 4096 * 10; ++i) {
        source.clock();
        synced.clock();
        synced.synchronize(source);
        if (source.msb_rising()) {
            EXPECT_EQ(synced.accumulator(), 0u);
            ++restarts;
        }
    }
    EXPECT_EQ(restarts, 10);
}

TEST(Wave, NoiseLocksUpWhenCombinedUntilTheTestBitRefillsIt) {
    WaveGenerator w;
    WaveGenerator other;
    set_frequency(w, 0xFFFF);
    w.write_control(0x80);
    for (int i = 0; i < 5000; ++i) {
        w.clock();
        w.output(other);
    }
    EXPECT_NE(w.noise_register(), 0u);
    // Noise with pulse at width 0xFFF: the pulse is low almost always and pulls the noise
    // register's tap cells low as it shifts.
    w.write_pw_lo(0xFF);
    w.write_pw_hi(0x0F);
    w.write_control(0xC0);
    for (int i = 0; i < 200000; ++i) {
        w.clock();
        w.output(other);
    }
    w.write_control(0x80);
    int nonzero = 0;
    for (int i = 0; i < 20000; ++i) {
        w.clock();
        nonzero += w.output(other) != 0;
    }
    EXPECT_EQ(nonzero, 0) << "locked up";
    w.write_control(0x88);
    w.write_control(0x80);
    for (int i = 0; i < 20000; ++i) {
        w.clock();
        nonzero += w.output(other) != 0;
    }
    EXPECT_GT(nonzero, 10000) << "the test bit frees it";
}

TEST(Wave, CombinedWaveformsKeepOnlyBitsHighInAllAndStrongerChipsKeepFewer) {
    const auto& weak =
        residfp::combined_waveforms(residfp::ChipModel::Mos6581, CombinedStrength::Weak);
    const auto& average =
        residfp::combined_waveforms(residfp::ChipModel::Mos6581, CombinedStrength::Average);
    const auto& strong =
        residfp::combined_waveforms(residfp::ChipModel::Mos6581, CombinedStrength::Strong);
    long ones_weak = 0;
    long ones_average = 0;
    long ones_strong = 0;
    for (unsigned pattern = 0; pattern < 4096; ++pattern) {
        for (const auto* t : {&weak, &average, &strong}) {
            for (const auto value : {t->saw_triangle[pattern], t->pulse_triangle[pattern],
                                     t->pulse_saw[pattern], t->pulse_saw_triangle[pattern]}) {
                ASSERT_EQ(value & ~pattern, 0u) << "pattern " << pattern;
            }
        }
        EXPECT_EQ(strong.pulse_saw[pattern] & ~average.pulse_saw[pattern], 0u);
        EXPECT_EQ(average.pulse_saw[pattern] & ~weak.pulse_saw[pattern], 0u);
        ones_weak += __builtin_popcount(weak.saw_triangle[pattern]);
        ones_average += __builtin_popcount(average.saw_triangle[pattern]);
        ones_strong += __builtin_popcount(strong.saw_triangle[pattern]);
    }
    EXPECT_GT(ones_weak, ones_average);
    EXPECT_GT(ones_average, ones_strong);
    // Long runs of high bits survive: the top of a ramp still sounds.
    EXPECT_EQ(strong.pulse_saw[0xFFF], 0xFFF);
    EXPECT_EQ(strong.saw_triangle[0xFE0] & 0xF80, 0xF80);
}

TEST(Wave, SawAndTriangleTogetherAreMostlySilentOnA6581) {
    WaveGenerator w;
    WaveGenerator other;
    w.configure(residfp::ChipModel::Mos6581, CombinedStrength::Strong);
    set_frequency(w, 0x0100);
    w.write_control(0x30);
    long sum = 0;
    long saw_sum = 0;
    for (int i = 0; i < 0x10000; ++i) {
        w.clock();
        sum += w.output(other);
        saw_sum += static_cast<long>(w.accumulator() >> 12);
    }
    EXPECT_GT(sum, 0);
    EXPECT_LT(sum * 10, saw_sum);
}
