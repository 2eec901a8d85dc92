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
    const double amplitude = 1000.0;
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < settle + cycles; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * i / clock_hz;
        const auto in = static_cast<float>(amplitude * std::sin(phase));
        const double out = f.clock(in, 0.0f, 0.0f);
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

TEST(Filter, SummerInvertsTheFilteredPath) {
    // A tone through the 6581's low-pass, far below its cutoff, reaches the mixer with the
    // opposite sign of the same tone on the direct path.
    std::uint32_t dither = 0;
    Filter filtered = low_pass(dither, 0x7FF, 0);
    Filter direct = low_pass(dither, 0x7FF, 0);
    direct.write_res_filt(0x00);
    double correlation = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const auto in =
            static_cast<float>(1000.0 * std::sin(2.0 * std::numbers::pi * 200.0 * i / clock_hz));
        correlation += (filtered.clock(in, 0.0f, 0.0f) - filtered.clock(0.0f, 0.0f, 0.0f)) *
                       (direct.clock(in, 0.0f, 0.0f) - direct.clock(0.0f, 0.0f, 0.0f));
    }
    EXPECT_LT(correlation, 0.0);
}

TEST(Filter, LowPassFallsTwelveDecibelsPerOctaveOnThe8580) {
    std::uint32_t dither = 0;
    Filter f = low_pass(dither, 0x200, 0);
    f.configure(ChipModel::Mos8580, clock_hz);
    const double fc = f.cutoff_hz(0x200);
    EXPECT_NEAR(gain_db(f, fc / 8), 0.0, 0.5);
    EXPECT_LT(gain_db(f, 4 * fc), -20.0);
}

TEST(Filter, CutoffCurves) {
    std::uint32_t dither = 0;
    Filter f(dither);
    f.configure(ChipModel::Mos6581, clock_hz);
    for (std::uint16_t fc = 1; fc < 2048; ++fc) ASSERT_GE(f.cutoff_hz(fc), f.cutoff_hz(fc - 1));
    // The 6581 stays low at the bottom and rises steeply from about $100.
    EXPECT_LT(f.cutoff_hz(0x080), 400.0);
    EXPECT_GT(f.cutoff_hz(0x300), 5000.0);
    const double low = f.cutoff_hz(0x100);
    const double top = f.cutoff_hz(0x7FF);
    f.set_curve(0.2);  // brighter: the rise starts earlier
    EXPECT_GT(f.cutoff_hz(0x100), 2.0 * low);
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
    EXPECT_FLOAT_EQ(f.clock(1000, 0, 0), 1000) << "unrouted voices go straight to the mixer";
    f.write_res_filt(0x01);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(f.clock(1000, 0, 0), 0) << "filtered with no mode: silent";
    f.write_mode_vol(0x8F);
    EXPECT_FLOAT_EQ(f.clock(0, 0, 1000), 0) << "voice 3 off";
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
