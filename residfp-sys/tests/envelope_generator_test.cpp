// The envelope's step timing, its exponential slow-down and the chip's counter quirks.
#include "residfp/envelope_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using residfp::EnvelopeGenerator;

namespace {

// Cycles until the level first equals `level` (or gives up after `limit`).
long cycles_until(EnvelopeGenerator& env, std::uint8_t level, long limit = 40'000'000) {
    long cycles = 0;
    while (env.output() != level && cycles < limit) {
        env.clock();
        ++cycles;
    }
    return cycles;
}

// Rate periods summed over the steps from level `from` down to `to`, with the exponential
// counter's slow-down.
long expected_fall(std::uint8_t from, std::uint8_t to, long period) {
    long total = 0;
    for (int level = from; level > to; --level) {
        total += period * EnvelopeGenerator::exponential_period(static_cast<std::uint8_t>(level));
    }
    return total;
}

// A generator that has released its power-on level to zero at release rate 0.
EnvelopeGenerator settled() {
    EnvelopeGenerator env;
    for (int i = 0; i < 7000; ++i) env.clock();
    return env;
}

}  // namespace

TEST(Envelope, PowerOnLevelReleasesToZero) {
    // The chip comes out of reset at $AA in release; at release rate 0 it is silent within
    // 6035 cycles.
    EnvelopeGenerator env;
    EXPECT_EQ(env.output(), 0xAA);
    EXPECT_EQ(env.state(), EnvelopeGenerator::State::Release);
    const long cycles = cycles_until(env, 0x00);
    EXPECT_NEAR(static_cast<double>(cycles), 6035.0, 10.0);
}

TEST(Envelope, AttackTakesTheRatePeriodPerStep) {
    for (std::uint8_t rate = 0; rate < 16; ++rate) {
        SCOPED_TRACE(testing::Message() << "attack rate " << int{rate});
        EnvelopeGenerator env = settled();
        env.write_attack_decay(static_cast<std::uint8_t>(rate << 4));
        env.write_control(0x01);
        const double want = 255.0 * EnvelopeGenerator::rate_periods[rate];
        const long cycles = cycles_until(env, 0xFF);
        // 255 steps from 0 to 255.
        EXPECT_NEAR(static_cast<double>(cycles), want, 0.02 * want);
        EXPECT_EQ(env.state(), EnvelopeGenerator::State::DecaySustain);
    }
}

TEST(Envelope, DecayAndReleaseSlowDownExponentially) {
    for (const int rate : {0, 3, 8, 11}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        const long period = EnvelopeGenerator::rate_periods[static_cast<std::size_t>(rate)];
        EnvelopeGenerator env = settled();
        env.write_attack_decay(static_cast<std::uint8_t>(rate));  // attack 0, decay `rate`
        env.write_sustain_release(static_cast<std::uint8_t>(0x80 | rate));  // sustain 8
        env.write_control(0x01);
        cycles_until(env, 0xFF);
        // Decay stops at the sustain level 0x88.
        const long decay = cycles_until(env, 0x88);
        const double want_decay = static_cast<double>(expected_fall(0xFF, 0x88, period));
        EXPECT_NEAR(static_cast<double>(decay), want_decay, 0.02 * want_decay);
        for (int i = 0; i < 100 * period; ++i) env.clock();
        EXPECT_EQ(env.output(), 0x88);
        // Release to zero, with the steps stretched 2, 4, 8, 16 and 30 times below
        // 0x5D, 0x36, 0x1A, 0x0E and 0x06.
        env.write_control(0x00);
        const long release = cycles_until(env, 0x00);
        const double want = static_cast<double>(expected_fall(0x88, 0x00, period));
        EXPECT_NEAR(static_cast<double>(release), want, 0.02 * want);
        for (int i = 0; i < 100 * period; ++i) env.clock();
        EXPECT_EQ(env.output(), 0x00) << "level 0 holds in release";
    }
}

TEST(Envelope, FullDecayTakes756RatePeriods) {
    // 162 steps at 1, 39 at 2, 28 at 4, 12 at 8, 8 at 16 and 6 at 30 rate periods.
    EXPECT_EQ(expected_fall(0xFF, 0x00, 1), 162 + 39 * 2 + 28 * 4 + 12 * 8 + 8 * 16 + 6 * 30);
}

TEST(Envelope, LoweringTheRateBelowTheCountDelaysTheNextStep) {
    // Kept: the 15-bit rate counter is compared for equality, so a counter that has passed
    // the new period runs round to 0x7FFF first (the ADSR delay bug).
    EnvelopeGenerator env = settled();
    env.write_attack_decay(0xF0);  // attack 15: 31251 cycles per step
    env.write_control(0x01);
    for (int i = 0; i < 10000; ++i) env.clock();
    EXPECT_EQ(env.output(), 0);
    env.write_attack_decay(0x00);  // attack 0: 9 cycles per step, but the counter is at 10000
    const long cycles = cycles_until(env, 1);
    // The counter stood somewhere in its 9-cycle round at the gate-on, and a new level shows
    // two cycles after its step.
    EXPECT_NEAR(static_cast<double>(cycles), 0x8000 - 10000 + 9 + 2, 9.0);
}

TEST(Envelope, RaisingSustainDuringDecayDoesNotBringTheLevelBack) {
    EnvelopeGenerator env;
    env.write_attack_decay(0x00);
    env.write_sustain_release(0x20);
    env.write_control(0x01);
    cycles_until(env, 0xFF);
    cycles_until(env, 0x22);
    for (int i = 0; i < 10000; ++i) env.clock();
    ASSERT_EQ(env.output(), 0x22);
    env.write_sustain_release(0xA0);  // 0xAA is above the level now
    EXPECT_LT(cycles_until(env, 0x00), 100000);
}

TEST(Envelope, GateOnAttacksFromTheCurrentLevel) {
    EnvelopeGenerator env;
    env.write_attack_decay(0x00);
    env.write_sustain_release(0xF9);
    env.write_control(0x01);
    cycles_until(env, 0xFF);
    env.write_control(0x00);
    cycles_until(env, 0x80);
    env.write_control(0x01);
    EXPECT_EQ(env.state(), EnvelopeGenerator::State::Attack);
    const long cycles = cycles_until(env, 0xFF);
    EXPECT_NEAR(static_cast<double>(cycles), 127.0 * 9, 9.0);
}

TEST(Envelope, GateChangeKeepsTheOldRateForThreeCycles) {
    // A held sustain at decay rate 0 still matches its 9-cycle period. Gated off at each of the
    // nine places within that period, the release begins at once where the old period falls due
    // in the next three cycles, and otherwise after most of a release-rate-4 period.
    int at_once = 0;
    for (int offset = 0; offset < 9; ++offset) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        EnvelopeGenerator env = settled();
        env.write_attack_decay(0x00);
        env.write_sustain_release(0xF4);
        env.write_control(0x01);
        ASSERT_LT(cycles_until(env, 0xFF), 3000);
        for (int i = 0; i < offset; ++i) env.clock();
        env.write_control(0x00);
        const long cycles = cycles_until(env, 0xFE, 1000);
        if (cycles <= 5) {
            ++at_once;
        } else {
            EXPECT_GE(cycles, 149 - 9);
            EXPECT_LE(cycles, 149 + 3);
        }
    }
    EXPECT_EQ(at_once, 3);
}

TEST(Envelope, SteadyStretchesRunAsClockingWould) {
    // A stretch run at once shows what clocking each of its cycles shows and leaves the
    // counters where clocking would: through attack, decay, sustain and release, at rest at
    // zero, and with a rate counter that has passed a lowered period and runs round its 15
    // bits first. The stretches are cut short at several lengths.
    struct Write {
        long at;  // cycles since the previous write
        int reg;  // 4: control, 5: attack/decay, 6: sustain/release
        std::uint8_t value;
    };
    const std::vector<Write> writes{{0, 6, 0x0F},    {20000, 6, 0x00}, {40000, 5, 0x29},
                                    {100, 6, 0xA4},  {5, 4, 0x01},     {90000, 5, 0xF9},
                                    {3000, 5, 0x02}, {20000, 4, 0x00}, {50000, 4, 0x01},
                                    {2, 4, 0x00},    {30000, 6, 0x00}, {0, 0, 0}};
    for (const std::uint32_t longest : {1u, 2u, 3u, 9u, 100u, 0x7FFFu, 100000u}) {
        SCOPED_TRACE(testing::Message() << "stretches up to " << longest);
        EnvelopeGenerator clocked = settled();
        EnvelopeGenerator run = settled();
        long cycle = 0;
        for (const Write& w : writes) {
            for (long left = w.at; left > 0;) {
                const std::uint32_t n =
                    std::min({run.steady_cycles(), longest, static_cast<std::uint32_t>(left)});
                ASSERT_GT(n, 0u);
                const std::uint8_t shown = run.next_output();
                run.run(n);
                for (std::uint32_t i = 0; i < n; ++i) {
                    clocked.clock();
                    ASSERT_EQ(clocked.output(), shown) << "cycle " << cycle + i;
                }
                ASSERT_EQ(clocked.output(), run.output());
                cycle += n;
                left -= n;
            }
            for (auto* env : {&clocked, &run}) {
                if (w.reg == 4) env->write_control(w.value);
                if (w.reg == 5) env->write_attack_decay(w.value);
                if (w.reg == 6) env->write_sustain_release(w.value);
            }
        }
    }
}
