// The whole chip through its C entry points: pitch, spectra of the waveforms and
// modulations, volume, and the clocking contract.
#include "residfp/residfp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "morvi/testkit/signal.hpp"
#include "sid_measure.hpp"

namespace {

using measure::clock_hz;
using measure::rate_hz;

// Frequency register value of a tone in Hz, and the tone that a value really gives.
unsigned freq_value(double hz) {
    return static_cast<unsigned>(std::lround(hz * 16777216.0 / clock_hz));
}
double freq_of(unsigned value) { return value * clock_hz / 16777216.0; }

std::size_t need(std::int64_t cycles) {
    return static_cast<std::size_t>(std::ceil(static_cast<double>(cycles) * rate_hz / clock_hz));
}

class Chip {
public:
    explicit Chip(std::int32_t model = 0, std::int32_t method = 1) : h_(residfp_create(model)) {
        EXPECT_EQ(residfp_set_sampling_parameters(h_, clock_hz, method, rate_hz), 1);
        residfp_reset(h_);
    }
    ~Chip() { residfp_destroy(h_); }
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;

    ResidFpWrapper* handle() { return h_; }
    void write(int reg, int value) { residfp_write(h_, reg, value); }
    void voice(int v, unsigned freq, int control, int ad = 0x00, int sr = 0xF0, int pw = 0x800) {
        write(v * 7 + 0, static_cast<int>(freq & 0xFF));
        write(v * 7 + 1, static_cast<int>(freq >> 8));
        write(v * 7 + 2, pw & 0xFF);
        write(v * 7 + 3, pw >> 8);
        write(v * 7 + 5, ad);
        write(v * 7 + 6, sr);
        write(v * 7 + 4, control);
    }
    // Renders whole 50 Hz frames worth `seconds` and returns the samples.
    std::vector<std::int16_t> render(double seconds) {
        std::vector<std::int16_t> out;
        std::vector<std::int16_t> buffer(need(19656) + 1);
        for (long cycles = std::lround(seconds * clock_hz); cycles > 0; cycles -= 19656) {
            const auto n = static_cast<std::int32_t>(std::min(cycles, 19656L));
            const auto got = residfp_clock(h_, n, buffer.data());
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        }
        return out;
    }

private:
    ResidFpWrapper* h_;
};

// The samples after the first `seconds` (the output stage's settling).
std::vector<std::int16_t> after(std::vector<std::int16_t> s, double seconds) {
    s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(seconds * rate_hz));
    return s;
}

}  // namespace

TEST(Chip, TriangleAtFrequencyValue22460Measures1319Hz) {
    for (const std::int32_t model : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        Chip chip(model);
        chip.voice(0, 22460, 0x11);
        chip.write(24, 0x0F);
        const auto s = chip.render(1.0);
        EXPECT_NEAR(testkit::measure_frequency(after(s, 0.2), rate_hz), 1319.0, 1.319);
    }
}

TEST(Chip, PulseWidthShapesTheHarmonics) {
    struct Case {
        int pw;
        double second_db;  // second harmonic against the fundamental
        double fourth_db;
    };
    // A duty cycle d gives harmonic n an amplitude of |sin(pi n d)| / n.
    const Case cases[] = {
        {0x800, -100.0, -100.0},  // square wave: odd harmonics only
        {0x400, -3.0, -100.0},    // 25 %: the 2nd harmonic at 0.707, no 4th
    };
    const unsigned f = freq_value(1000.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pulse width " << c.pw);
        Chip chip;
        chip.voice(0, f, 0x41, 0x00, 0xF0, c.pw);
        chip.write(24, 0x0F);
        const auto s = after(chip.render(0.6), 0.1);
        const double h1 = testkit::tone_level_db(s, rate_hz, freq_of(f));
        const double h2 = testkit::tone_level_db(s, rate_hz, 2 * freq_of(f));
        const double h3 = testkit::tone_level_db(s, rate_hz, 3 * freq_of(f));
        const double h4 = testkit::tone_level_db(s, rate_hz, 4 * freq_of(f));
        EXPECT_GT(h1, -30.0);
        if (c.second_db < -50) {
            EXPECT_LT(h2 - h1, -40.0);
            EXPECT_NEAR(h3 - h1, -9.54, 0.5);  // 1/3
        } else {
            EXPECT_NEAR(h2 - h1, c.second_db, 0.5);
        }
        EXPECT_LT(h4 - h1, -40.0);
    }
}

TEST(Chip, RingModulationMovesTheToneToSumAndDifference) {
    // Voice 1's triangle is inverted while voice 3's top bit is set: a multiplication by a
    // square wave, which leaves f1 +- f3 and removes f1 itself.
    const unsigned f1 = freq_value(1000.0);
    const unsigned f3 = freq_value(150.0);
    Chip chip;
    chip.voice(2, f3, 0x00, 0x00, 0x00);  // silent, only its oscillator runs
    chip.voice(0, f1, 0x15);              // triangle, ring modulation, gate
    chip.write(24, 0x0F);
    const auto s = after(chip.render(0.6), 0.1);
    const double carrier = testkit::tone_level_db(s, rate_hz, freq_of(f1));
    const double lower = testkit::tone_level_db(s, rate_hz, freq_of(f1) - freq_of(f3));
    const double upper = testkit::tone_level_db(s, rate_hz, freq_of(f1) + freq_of(f3));
    EXPECT_GT(lower, -30.0);
    EXPECT_NEAR(lower, upper, 1.0);
    EXPECT_LT(carrier, lower - 40.0);
}

TEST(Chip, NoiseIsBroadbandUpToItsShiftRate) {
    // Bit 19 of the accumulator clocks the noise register: with frequency 0x2000 it shifts
    // every 128 cycles, 7697 times a second, and the held values have a sinc-shaped
    // spectrum with its first null at that rate.
    Chip chip;
    chip.voice(0, 0x2000, 0x81);
    chip.write(24, 0x0F);
    const auto s = after(chip.render(1.1), 0.1);
    const auto spec = testkit::spectrum(s, rate_hz);
    const double low = spec.band_db(300.0, 1500.0);
    const double mid = spec.band_db(1500.0, 2700.0);
    const double shift_rate = clock_hz / 128.0;
    EXPECT_GT(low, -80.0);
    EXPECT_NEAR(low, mid, 6.0) << "broad below the shift rate";
    EXPECT_LT(spec.band_db(shift_rate - 60.0, shift_rate + 60.0), low - 15.0);
    EXPECT_LT(spec.peak_db(300.0, 2700.0), low + 20.0) << "no tone in it";
}

TEST(Chip, VolumeScalesTheOutput) {
    const unsigned f = freq_value(800.0);
    double level[2] = {};
    for (const int volume : {15, 7}) {
        Chip chip;
        chip.voice(0, f, 0x21);
        chip.write(24, volume);
        const auto s = after(chip.render(0.4), 0.1);
        level[volume == 7] = testkit::tone_level_db(s, rate_hz, freq_of(f));
    }
    EXPECT_NEAR(level[1] - level[0], 20.0 * std::log10(7.0 / 15.0), 0.3);
}

TEST(Chip, SamplesDoNotDependOnHowTheCyclesAreSplit) {
    // The same writes at the same cycles give the same samples, whether the cycles come in
    // one call or in pieces of any size; n cycles never give more than need + 1 samples.
    for (const std::int32_t method : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "method " << method);
        Chip whole(0, method);
        Chip pieces(0, method);
        for (Chip* c : {&whole, &pieces}) {
            c->voice(0, 0x1C00, 0x41, 0x11, 0x8A, 0x321);
            c->voice(1, 0x0451, 0x23, 0x00, 0xF0);
            c->voice(2, 0x3000, 0x81, 0x00, 0xF0);
            c->write(23, 0xF3);
            c->write(24, 0x1F);
        }
        std::vector<std::int16_t> a(need(100000) + 1);
        a.resize(static_cast<std::size_t>(residfp_clock(whole.handle(), 100000, a.data())));
        std::vector<std::int16_t> b;
        std::mt19937 random(7);
        for (std::int32_t left = 100000; left > 0;) {
            const std::int32_t n =
                std::min<std::int32_t>(left, static_cast<std::int32_t>(random() % 60));
            std::vector<std::int16_t> buffer(need(n) + 1);
            const auto got = residfp_clock(pieces.handle(), n, buffer.data());
            ASSERT_LE(static_cast<std::size_t>(got), need(n) + 1) << "cycles " << n;
            b.insert(b.end(), buffer.begin(), buffer.begin() + got);
            left -= n;
        }
        EXPECT_EQ(a, b);
    }
}

TEST(Chip, EachChipKeepsItsOwnDither) {
    // A chip's samples do not depend on other chips being made, set up or clocked.
    auto run = [](bool with_neighbour) {
        Chip chip;
        std::vector<std::int16_t> out;
        for (int round = 0; round < 3; ++round) {
            if (with_neighbour) {
                Chip other;
                residfp_set_filter6581_curve(other.handle(), 0.3);
                other.render(0.01);
            }
            residfp_set_filter6581_curve(chip.handle(), 0.1 * round);
            chip.voice(0, 0x2000, 0x21);
            chip.write(21, 0x03);
            chip.write(22, 0x40);
            chip.write(23, 0x71);
            chip.write(24, 0x1F);
            const auto s = chip.render(0.02);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    };
    EXPECT_EQ(run(false), run(true));
}

TEST(Chip, RefusedSamplingParametersLeaveTheChipAsItWas) {
    Chip chip;
    EXPECT_EQ(residfp_set_sampling_parameters(chip.handle(), clock_hz, 1, 1e9), 0);
    EXPECT_EQ(residfp_set_sampling_parameters(chip.handle(), std::nan(""), 1, rate_hz), 0);
    std::vector<std::int16_t> buffer(need(19656) + 1);
    const auto got = residfp_clock(chip.handle(), 19656, buffer.data());
    EXPECT_GE(got, 879);
    EXPECT_LE(got, 881);
}

TEST(Chip, PassThroughGivesOneSamplePerCycle) {
    Chip chip(0, 2);
    std::vector<std::int16_t> buffer(1000);
    EXPECT_EQ(residfp_clock(chip.handle(), 1000, buffer.data()), 1000);
    EXPECT_EQ(residfp_clock(chip.handle(), -5, buffer.data()), 0);
}

TEST(Chip, ResetSilencesTheChip) {
    Chip chip;
    chip.voice(0, 0x2000, 0x21);
    chip.write(24, 0x0F);
    chip.render(0.1);
    residfp_reset(chip.handle());
    const auto s = chip.render(0.1);
    for (const auto v : s) ASSERT_EQ(v, 0);
}
