// The second emulator: its clocking, filter and resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "detail/alt_filter.hpp"
#include "detail/alt_resampler.hpp"
#include "morvi/audio/chip.hpp"
#include "morvi/testkit/signal.hpp"

namespace {

// Renders five frames into an output of the given room per call and returns all of its samples.
std::vector<std::int16_t> play(std::size_t room) {
    AltSidChip c;
    c.write(1, 0x30);
    c.write(6, 0xF0);
    c.write(4, 0x41);
    c.write(3, 0x06);
    c.write(23, 0xF1);
    c.write(24, 0x1F);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(room);
    for (int frame = 0; frame < 5; ++frame) {
        std::uint32_t cycles = 19656;
        while (cycles > 0) {
            const auto r = c.clock(cycles, buffer);
            // Without this, a call that made no samples and used no cycles would keep the loop
            // from ever ending.
            EXPECT_TRUE(r.samples > 0 || r.cycles_left == 0) << "a call with room makes progress";
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(r.samples));
            cycles = r.cycles_left;
        }
    }
    return out;
}

}  // namespace

TEST(AltSidChip, StopsWhenTheOutputIsFull) {
    AltSidChip c;
    std::vector<std::int16_t> out(1000);
    const auto first = c.clock(19656, std::span(out).first(100));
    EXPECT_EQ(first.samples, 100u);
    // 100 samples take about 100 * 985248 / 44100 = 2234 cycles, so nearly all of the frame's
    // cycles come back.
    EXPECT_GT(first.cycles_left, 19656u - 2300u);
    const auto rest = c.clock(first.cycles_left, out);
    EXPECT_EQ(rest.cycles_left, 0u);
    // A whole frame gives 19656 * 44100 / 985248 = 879.8 samples, within one.
    EXPECT_NEAR(static_cast<double>(first.samples + rest.samples), 19656 * 44100.0 / 985248.0, 1.0);
    EXPECT_EQ(c.clock(19656, {}).samples, 0u);
}

TEST(AltSidChip, SamplesDoNotDependOnTheRoomGiven) { EXPECT_EQ(play(1), play(4096)); }

TEST(AltSidChip, ResamplerKeepsFoldedTonesDown) {
    struct Case {
        double hz;
        bool passes;
    };
    for (const Case c : {Case{1000, true}, Case{15000, true}, Case{27000, false},
                         Case{60000, false}, Case{300000, false}}) {
        SCOPED_TRACE(c.hz);
        chip::alt::AltResampler r(chip::pal_clock_hz, chip::sample_rate_hz);
        std::vector<float> in(250000);
        for (std::size_t i = 0; i < in.size(); ++i) {
            in[i] =
                static_cast<float>(16000.0 * std::sin(2 * std::numbers::pi * c.hz *
                                                      static_cast<double>(i) / chip::pal_clock_hz));
        }
        // The output rate is below the input rate, so each input sample makes at most one output.
        std::vector<std::int16_t> out(in.size());  // at most one output per sample
        out.resize(r.run(in, out.data()));
        out.erase(out.begin(), out.begin() + 100);
        const auto spec = testkit::spectrum(out, chip::sample_rate_hz);
        // A sine of amplitude 16000 lies 20 * log10(16000 / 32768) = -6.2 dB below full scale.
        const double full = 20 * std::log10(16000.0 / 32768.0);
        if (c.passes) {
            EXPECT_NEAR(testkit::tone_level_db(out, chip::sample_rate_hz, c.hz), full, 0.2);
            // Apart from 100 Hz on either side of the tone, nothing may reach 60 dB below it.
            EXPECT_LT(std::max(spec.peak_db(20, c.hz - 100), spec.peak_db(c.hz + 100, 22050)),
                      full - 60);
        } else {
            // A tone in the stop band may leave nothing within 60 dB of full level anywhere below
            // 18 kHz.
            EXPECT_LT(spec.peak_db(20, 18000), full - 60);
        }
    }
}

TEST(AltFilter, LowPassAndResonance) {
    auto gain_db = [](std::uint8_t resonance, double hz) {
        chip::alt::AltFilter f(chip::pal_clock_hz);
        f.write_fc_hi(0x80);  // 0x400: about 10 kHz
        f.write_res_filt(static_cast<std::uint8_t>(resonance << 4 | 0x01));
        f.write_mode_vol(0x1F);
        double re = 0.0;
        double im = 0.0;
        const int settle = 60000;
        // The sum runs over about 20 periods of the tone, so the mixer's constant offset nearly
        // cancels from both sums.
        const int cycles = static_cast<int>(chip::pal_clock_hz / hz * 20);
        for (int i = 0; i < settle + cycles; ++i) {
            const double phase = 2 * std::numbers::pi * hz * i / chip::pal_clock_hz;
            // Dividing by 15 takes out the volume written with 0x1F.
            const double out = f.clock(1000.0 * std::sin(phase), 0, 0) / 15.0;
            if (i >= settle) {
                re += out * std::cos(phase);
                im += out * std::sin(phase);
            }
        }
        // Twice the correlation's magnitude over the cycles is the output amplitude; against the
        // input's 1000 it gives the gain in dB.
        return 20 * std::log10(2 * std::hypot(re, im) / cycles / 1000.0);
    };
    const double fc = chip::alt::AltFilter::cutoff_hz(0x400);
    // The filtered path comes out 2.6 dB below the direct one, as on the 6581.
    EXPECT_NEAR(gain_db(0, fc / 8), -2.6, 0.5);
    EXPECT_LT(gain_db(0, fc * 2), -12.0);
    // Full resonance must lift the gain at the cutoff by more than 8 dB.
    EXPECT_GT(gain_db(15, fc) - gain_db(0, fc), 8.0);
}
