// The resamplers' band limit, pass band and output count.
#include "residfp/resampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "morvi/testkit/signal.hpp"
#include "sid_measure.hpp"

using residfp::TwoPassSincResampler;

namespace {

using measure::clock_hz;
using measure::rate_hz;

// A sine at `hz` of amplitude 16000, one sample per chip cycle, resampled.
std::vector<std::int16_t> resample_tone(double hz, double seconds) {
    // The resampler comes back as an optional, so `r->` reaches it only after `has_value` is
    // checked.
    auto r = TwoPassSincResampler::create(clock_hz, rate_hz);
    EXPECT_TRUE(r.has_value());
    // Input is made in whole blocks of 512, so up to 511 cycles past `seconds` can be fed.
    const auto cycles = static_cast<std::size_t>(seconds * clock_hz);
    std::vector<std::int16_t> in(512);
    std::vector<std::int16_t> out;
    // A 512-cycle block gives about 512 × 44100 / 985248 ≈ 22.9 samples, so 40 holds one block's
    // output with room to spare.
    std::vector<std::int16_t> buffer(40);
    for (std::size_t done = 0; done < cycles; done += in.size()) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Time comes from the absolute index `done + i`, so the sine's phase carries on
            // unbroken from block to block.
            const double t = static_cast<double>(done + i) / clock_hz;
            in[i] = static_cast<std::int16_t>(
                std::lround(16000.0 * std::sin(2 * std::numbers::pi * hz * t)));
        }
        const auto n = r->process(in.data(), in.size(), buffer.data());
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(out.size()), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // This drops the first 2000 output samples, about 45 ms at 44100 Hz.
    out.erase(out.begin(), out.begin() + 2000);  // the filters' start
    return out;
}

}  // namespace

TEST(TwoPassSinc, TonesUpTo20kHzPassWithoutAliases) {
    // Everything in the spectrum but the tone itself (and its own window leakage) is at
    // least 60 dB below the tone.
    for (const double hz : {1000.0, 4410.0, 9000.0, 13000.0, 17500.0, 19000.0, 20000.0}) {
        SCOPED_TRACE(hz);
        const auto out = resample_tone(hz, 0.25);
        const auto spec = testkit::spectrum(out, rate_hz);
        const double tone = spec.peak_db(hz - 30, hz + 30);
        // The expected pass-band level is that of amplitude 16000 against full scale: 20
        // log10(16000 / 32768) ≈ −6.2 dB, within 0.1 dB.
        EXPECT_NEAR(testkit::tone_level_db(out, rate_hz, hz), 20 * std::log10(16000.0 / 32768.0),
                    0.1)
            << "pass band";
        // The largest peak outside ±60 Hz of the tone, from 20 Hz up to half the output rate.
        const double others =
            std::max(spec.peak_db(20.0, hz - 60), spec.peak_db(hz + 60, rate_hz / 2));
        EXPECT_LT(others, tone - 60.0);
    }
}

TEST(TwoPassSinc, WhatWouldFoldIntoTheAudibleBandIsRemoved) {
    // Tones from 24.1 kHz up (they would land below 20 kHz) come out at least 60 dB down.
    const double full = 20 * std::log10(16000.0 / 32768.0);
    // 24.1 kHz would fold to 44100 − 24100 = 20000 Hz, the top of the band checked below.
    for (const double hz :
         {24100.0, 30000.0, 44100.0, 64000.0, 100000.0, 123156.0, 250000.0, 480000.0}) {
        SCOPED_TRACE(hz);
        const auto spec = testkit::spectrum(resample_tone(hz, 0.2), rate_hz);
        EXPECT_LT(spec.peak_db(20.0, 20000.0), full - 60.0);
    }
}

TEST(Resamplers, NeverMoreThanOnePastTheCyclesWorth) {
    auto two_pass = TwoPassSincResampler::create(clock_hz, rate_hz);
    ASSERT_TRUE(two_pass.has_value());
    residfp::ZeroOrderResampler decimate(clock_hz, rate_hz);
    std::vector<std::int16_t> in(600, 100);
    std::vector<std::int16_t> out(100);
    std::size_t total[2] = {};
    std::size_t cycles = 0;
    // n steps through (n × 7 + 13) mod 601: 0, 13, 104, 140, and so on. The loop ends when n
    // reaches 600 or after two million cycles.
    for (std::size_t n = 0; n < 600; n = (n * 7 + 13) % 601) {
        // For n = 13: 13 × 44100 / 985248 ≈ 0.58, ceil gives 1, plus 1 allows 2 samples.
        const auto bound =
            static_cast<std::size_t>(std::ceil(static_cast<double>(n) * rate_hz / clock_hz)) + 1;
        const auto a = two_pass->process(in.data(), n, out.data());
        const auto b = decimate.process(in.data(), n, out.data());
        ASSERT_LE(a, bound) << n;
        ASSERT_LE(b, bound) << n;
        total[0] += a;
        total[1] += b;
        cycles += n;
        if (cycles > 2'000'000) break;
    }
    // Over the whole run, each total stays within two samples of the exact count, so no drift
    // builds up.
    const double want = static_cast<double>(cycles) * rate_hz / clock_hz;
    EXPECT_NEAR(static_cast<double>(total[0]), want, 2.0);
    EXPECT_NEAR(static_cast<double>(total[1]), want, 2.0);
}

TEST(Resamplers, RatesThatCannotBeServedAreRefused) {
    EXPECT_FALSE(TwoPassSincResampler::create(clock_hz, clock_hz).has_value());
    EXPECT_FALSE(TwoPassSincResampler::create(clock_hz, 100.0).has_value());
    EXPECT_FALSE(TwoPassSincResampler::create(INFINITY, rate_hz).has_value());
    EXPECT_TRUE(TwoPassSincResampler::create(clock_hz, 48000.0).has_value());
    EXPECT_TRUE(TwoPassSincResampler::create(1022727.0, 22050.0).has_value());
}
