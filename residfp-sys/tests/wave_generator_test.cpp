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

TEST(Wave, CombinedWaveformsKeepOnlyBitsHighInAllAndWeakerChipsKeepMore) {
    for (const auto model : {residfp::ChipModel::Mos6581, residfp::ChipModel::Mos8580}) {
        const auto& weak = residfp::combined_waveforms(model, CombinedStrength::Weak);
        const auto& average = residfp::combined_waveforms(model, CombinedStrength::Average);
        const auto& strong = residfp::combined_waveforms(model, CombinedStrength::Strong);
        long ones_weak = 0;
        long ones_average = 0;
        for (unsigned pattern = 0; pattern < 4096; ++pattern) {
            for (const auto* t : {&weak, &average, &strong}) {
                for (const auto value : {t->saw_triangle[pattern], t->pulse_triangle[pattern],
                                         t->pulse_saw[pattern], t->pulse_saw_triangle[pattern]}) {
                    ASSERT_EQ(value & ~pattern, 0u) << "pattern " << pattern;
                }
            }
            EXPECT_EQ(average.pulse_saw[pattern] & ~weak.pulse_saw[pattern], 0u);
            ones_weak += __builtin_popcount(weak.saw_triangle[pattern]);
            ones_average += __builtin_popcount(average.saw_triangle[pattern]);
        }
        EXPECT_GT(ones_weak, ones_average);
        // Long runs of high bits survive: the top of a ramp still sounds.
        EXPECT_EQ(strong.pulse_saw[0xFFF], 0xFFF);
        EXPECT_EQ(average.pulse_saw_triangle[0xFFF], 0xFFF);
    }
}

TEST(Wave, PulseSawOnA6581LosesTheTopBitAndRepeatsTwicePerPeriod) {
    const auto run = [](residfp::ChipModel model, unsigned pulse_width) {
        WaveGenerator w;
        WaveGenerator other;
        w.configure(model, CombinedStrength::Strong);
        set_frequency(w, 0x1D45);
        w.write_pw_lo(static_cast<std::uint8_t>(pulse_width & 0xFF));
        w.write_pw_hi(static_cast<std::uint8_t>(pulse_width >> 8));
        w.write_control(0x60);
        struct Seen {
            long sounding = 0;     // cycles with any bit out
            long second_half = 0;  // cycles ending with the accumulator's top bit set
        } seen;
        for (int i = 0; i < 0x20000; ++i) {
            w.clock();
            seen.sounding += w.output(other) != 0;
            seen.second_half += (w.accumulator() & 0x800000) != 0;
        }
        return seen;
    };
    // Pulse high only in the second half: the oscillator never gets there, nothing sounds.
    const auto silent = run(residfp::ChipModel::Mos6581, 0x800);
    EXPECT_EQ(silent.sounding, 0);
    EXPECT_EQ(silent.second_half, 0);
    // Pulse high from a quarter: the top of the first half sounds, twice as often.
    EXPECT_GT(run(residfp::ChipModel::Mos6581, 0x400).sounding, 0);
    // The 8580 keeps its top bit: the second half is reached and sounds.
    const auto kept = run(residfp::ChipModel::Mos8580, 0x800);
    EXPECT_GT(kept.second_half, 0x20000 / 3);
    EXPECT_GT(kept.sounding, 0);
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
