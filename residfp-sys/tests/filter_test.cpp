// The filter's responses, resonance, cutoff curves and routing; the output stage's
// coefficients.
#include "residfp/filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "residfp/external_filter.hpp"

using residfp::ChipModel;
using residfp::Filter;

namespace {

constexpr double clock_hz = 985248.0;

// Gain in dB of the filter for a sine on voice 1, volume 15, from the output's component
// at that frequency after the filter has settled.
double gain_db(Filter& f, double hz) {
    const int settle = static_cast<int>(clock_hz / hz * 4) + 20000;
    const int cycles = static_cast<int>(clock_hz / hz * 20);
    const double amplitude = 100000.0;
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < settle + cycles; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * i / clock_hz;
        const auto in = static_cast<std::int32_t>(std::lround(amplitude * std::sin(phase)));
        const double out = f.clock(in, 0, 0) / 15.0;
        if (i >= settle) {
            re += out * std::cos(phase);
            im += out * std::sin(phase);
        }
    }
    const double level = 2.0 * std::hypot(re, im) / cycles;
    return 20.0 * std::log10(level / amplitude);
}

Filter low_pass(std::uint32_t& dither, std::uint16_t fc, int resonance, std::uint8_t mode = 0x10) {
    Filter f(dither);
    f.configure(ChipModel::Mos6581, clock_hz);
    f.write_fc_lo(static_cast<std::uint8_t>(fc & 7));
    f.write_fc_hi(static_cast<std::uint8_t>(fc >> 3));
    f.write_res_filt(static_cast<std::uint8_t>((resonance << 4) | 0x01));
    f.write_mode_vol(static_cast<std::uint8_t>(mode | 0x0F));
    return f;
}

}  // namespace

TEST(Filter, LowPassFallsTwelveDecibelsPerOctave) {
    // The chip's filter has two integrators: a low cutoff lets the pass band through and
    // takes 12 dB off an octave above the cutoff, 24 dB two octaves above.
    std::uint32_t dither = 0;
    Filter f = low_pass(dither, 0x000, 0);
    const double fc = f.cutoff_hz(0);
    EXPECT_NEAR(gain_db(f, fc / 4), 0.0, 0.5);
    EXPECT_NEAR(gain_db(f, fc), -3.0, 1.0);  // Q of 0.707 without resonance
    EXPECT_LT(gain_db(f, 2 * fc), -11.5);
    EXPECT_LT(gain_db(f, 3.3 * fc), -20.0);
    EXPECT_LT(gain_db(f, 4 * fc), -23.0);
}

TEST(Filter, HighAndBandPass) {
    std::uint32_t dither = 0;
    Filter high = low_pass(dither, 0x400, 0, 0x40);
    const double fc = high.cutoff_hz(0x400);
    EXPECT_NEAR(gain_db(high, fc * 4), 0.0, 0.5);
    EXPECT_LT(gain_db(high, fc / 2), -11.5);
    Filter band = low_pass(dither, 0x400, 0, 0x20);
    EXPECT_NEAR(gain_db(band, fc), -3.0, 1.0);  // the band-pass peak is Q below unity
    EXPECT_LT(gain_db(band, fc / 8), -15.0);
    EXPECT_LT(gain_db(band, fc * 8), -15.0);
}

TEST(Filter, ResonanceRaisesTheCutoffBand) {
    std::uint32_t dither = 0;
    Filter plain = low_pass(dither, 0x300, 0);
    Filter resonant = low_pass(dither, 0x300, 15);
    const double fc = plain.cutoff_hz(0x300);
    EXPECT_GT(gain_db(resonant, fc) - gain_db(plain, fc), 10.0);
    EXPECT_NEAR(gain_db(resonant, fc / 8), gain_db(plain, fc / 8), 0.5);
}

TEST(Filter, CutoffCurves) {
    std::uint32_t dither = 0;
    Filter f(dither);
    f.configure(ChipModel::Mos6581, clock_hz);
    for (std::uint16_t fc = 1; fc < 2048; ++fc) ASSERT_GT(f.cutoff_hz(fc), f.cutoff_hz(fc - 1));
    // The 6581 stays low for most of the lower half and rises steeply above it.
    EXPECT_NEAR(f.cutoff_hz(0), 220.0, 20.0);
    EXPECT_LT(f.cutoff_hz(0x400), 1500.0);
    EXPECT_GT(f.cutoff_hz(0x7FF), 9000.0);
    const double middle = f.cutoff_hz(0x500);
    const double top = f.cutoff_hz(0x7FF);
    f.set_curve(0.9);  // darker: the rise starts later
    EXPECT_LT(f.cutoff_hz(0x500), middle);
    f.set_curve(0.5);
    f.set_range(1.0);  // wider: the cutoff reaches higher
    EXPECT_GT(f.cutoff_hz(0x7FF), top);
    f.set_range(std::nan(""));  // not a number counts as 0
    EXPECT_LT(f.cutoff_hz(0x7FF), top);
    // The 8580 is nearly linear.
    f.configure(ChipModel::Mos8580, clock_hz);
    EXPECT_NEAR(f.cutoff_hz(0x400) - f.cutoff_hz(0), f.cutoff_hz(0x7FF) - f.cutoff_hz(0x3FF), 10.0);
}

TEST(Filter, RoutingAndVoiceThreeOff) {
    std::uint32_t dither = 0;
    Filter f(dither);
    f.configure(ChipModel::Mos8580, clock_hz);  // no mixer offset: silence is 0
    f.write_mode_vol(0x0F);
    EXPECT_EQ(f.clock(1000, 0, 0), 15000) << "unrouted voices go straight to the mixer";
    f.write_res_filt(0x01);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.clock(1000, 0, 0), 0) << "filtered with no mode: silent";
    f.write_mode_vol(0x8F);
    EXPECT_EQ(f.clock(0, 0, 1000), 0) << "voice 3 off";
    f.write_res_filt(0x04);
    f.write_mode_vol(0x9F);
    for (int i = 0; i < 1000; ++i) f.clock(0, 0, 1000);
    EXPECT_NE(f.clock(0, 0, 1000), 0) << "voice 3 off does not mute it through the filter";
}

TEST(ExternalFilter, CoefficientsOfTheHighPassSetting) {
    // Low-pass dt / (dt + 10 us) * 128; high-pass dt / (dt + R * 10 uF) * 131072 with
    // R = (1 - x) * 9000 + 1000 Ohm; each rounded half up, at the PAL clock.
    struct Case {
        double x;
        std::int32_t high_pass;
    };
    for (const Case c : {Case{0.0, 1}, Case{0.5, 2}, Case{1.0, 13}, Case{-3.0, 1}, Case{7.0, 13}}) {
        SCOPED_TRACE(c.x);
        residfp::ExternalFilter e;
        e.configure(clock_hz, c.x);
        EXPECT_EQ(e.low_pass_coefficient(), 12);
        EXPECT_EQ(e.high_pass_coefficient(), c.high_pass);
    }
}

TEST(ExternalFilter, RemovesTheDirectCurrent) {
    residfp::ExternalFilter e;
    e.configure(clock_hz, 1.0);  // 1 kOhm: 10 ms
    std::int32_t out = 0;
    for (int i = 0; i < 200000; ++i) out = e.clock(1 << 20);
    EXPECT_LT(std::abs(out), (1 << 20) / 1000);
}
