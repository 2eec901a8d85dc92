// The choice of emulation, the leftover buffering of the main chip, and the pitch and
// envelope timing that every emulation must give.
#include "morvi/audio/chip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "morvi/testkit/signal.hpp"

namespace {

constexpr std::uint32_t frame_cycles = 19656;

std::unique_ptr<SidChip> default_chip() { return chip::create_chip(SidSetup{}); }

// Renders `seconds` of sound in 50 Hz frames into an output of room `room` a call. With
// room for a whole frame nothing waits in the chip, so a write is heard at once.
std::vector<std::int16_t> render(SidChip& c, double seconds, std::size_t room = 1024) {
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(room);
    for (long frames = std::lround(seconds * 50); frames > 0; --frames) {
        std::uint32_t cycles = frame_cycles;
        do {
            const auto r = c.clock(cycles, buffer);
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(r.samples));
            cycles = r.cycles_left;
        } while (cycles > 0);
    }
    return out;
}

// Milliseconds of a number of 44-sample windows.
double ms(std::size_t windows) {
    return static_cast<double>(windows) * 44 * 1000.0 / chip::sample_rate_hz;
}

}  // namespace

TEST(SidSetupChoice, ValuesOfMorviSid) {
    struct Case {
        std::optional<std::string> value;
        SidSetup setup;
    };
    const SidSetup fallback{0.5, 0.5, 1, 1};
    const Case cases[] = {
        {std::nullopt, fallback},
        {"residfp", {0.5, 0.5, 1, 1}},
        {"  ResidFP ", {0.5, 0.5, 1, 1}},
        {"\u3000residfp\u00a0\t", {0.5, 0.5, 1, 1}},  // Unicode white space
        {"residfp-default", {0.5, 0.5, 0, 0}},
        {"RESIDFP-TARNSHOLM", {0.6, 0.9, 0, 0}},
        {"residfp:0.2,0.8", {0.2, 0.8, 0, 0}},
        {"residfp: 0.2 ,  0.8 ", {0.2, 0.8, 0, 0}},
        {"residfp:2,-1", {2.0, -1.0, 0, 0}},  // clamped only when a chip is made
        {"residfp:+.25,1E-1", {0.25, 0.1, 0, 0}},
        {"residfp:0.2", fallback},
        {"residfp:0.2,x", fallback},
        {"residfp:0.2,0.8,0.1", fallback},  // the second part is "0.8,0.1"
        {"residfp:inf,0.5", fallback},
        {"residfp:0.5,nan", fallback},
        {"residfp :0.2,0.8", fallback},
        {"alt", {0.5, 0.5, 2, 2}},
        {" AltSID", {0.5, 0.5, 2, 2}},
        {"reSID", fallback},
        {"", fallback},
        {"residfp\xff", fallback},  // not valid UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        const auto got = chip::parse_sid_setup(c.value ? std::optional<std::string_view>(*c.value)
                                                       : std::nullopt);
        EXPECT_EQ(got, c.setup);
    }
}

TEST(ResidFpChipClock, EmptyOutputClocksNothing) {
    auto c = default_chip();
    EXPECT_EQ(c->clock(frame_cycles, {}), (SidChip::Clocked{0, frame_cycles}));
}

TEST(ResidFpChipClock, SurplusSamplesWaitForTheNextCall) {
    // 19656 cycles give about 880 samples (the engine is asked for at most
    // ceil(19656 * 44100 / 985248) + 1 = 881); 100 are taken, the rest wait.
    auto c = default_chip();
    std::vector<std::int16_t> out(500);
    EXPECT_EQ(c->clock(frame_cycles, std::span(out).first(100)), (SidChip::Clocked{100, 0}));
    EXPECT_EQ(c->clock(0, out), (SidChip::Clocked{500, 0}));
    const auto rest = c->clock(0, out);
    EXPECT_GE(rest.samples, 279u);
    EXPECT_LE(rest.samples, 281u);
    EXPECT_EQ(c->clock(0, out), (SidChip::Clocked{0, 0}));
}

TEST(ResidFpChipClock, SamplesDoNotDependOnTheRoomGiven) {
    auto play = [](std::size_t room) {
        auto c = default_chip();
        c->write(0, 0x00);
        c->write(1, 0x20);
        c->write(5, 0x09);
        c->write(4, 0x21);
        c->write(24, 0x0F);
        auto s = render(*c, 0.2, room);
        s.resize(5000);  // a small room leaves more samples waiting at the end
        return s;
    };
    EXPECT_EQ(play(7), play(4096));
}

TEST(ResidFpChipClock, RegistersAreTakenModulo32) {
    // A saw through the low-pass filter at cutoff 0x200; then a write of 7 to the cutoff's
    // low bits.
    auto tone = [](std::uint8_t reg) {
        auto c = default_chip();
        c->write(1, 0x20);
        c->write(6, 0xF0);
        c->write(4, 0x21);
        c->write(23, 0x01);
        c->write(24, 0x1F);
        c->write(22, 0x40);
        c->write(reg, 0x07);
        return render(*c, 0.1);
    };
    EXPECT_EQ(tone(0x35), tone(0x15));
    EXPECT_NE(tone(0x15), tone(0x1F));  // 0x1F is read-only: no change
}

TEST(ResidFpChipClock, ResetDropsUndeliveredSamples) {
    auto fresh = default_chip();
    std::vector<std::int16_t> want(300);
    fresh->clock(frame_cycles, want);

    auto c = default_chip();
    c->write(1, 0x30);
    c->write(6, 0xF0);
    c->write(4, 0x21);
    c->write(24, 0x0F);
    std::vector<std::int16_t> out(300);
    c->clock(frame_cycles, std::span(out).first(10));
    c->reset();
    EXPECT_EQ(c->clock(frame_cycles, out), (SidChip::Clocked{300, 0}));
    EXPECT_EQ(out, want);
}

// Pitch and envelope timing, for every emulation.
class EveryEmulation : public testing::TestWithParam<SidSetup> {};

INSTANTIATE_TEST_SUITE_P(Chips, EveryEmulation,
                         testing::Values(SidSetup{0.5, 0.5, 1, 1}, SidSetup{0.5, 0.5, 0, 0},
                                         SidSetup{0.5, 0.5, 2, 2}),
                         [](const auto& param_info) {
                             return "engine" + std::to_string(param_info.param.engine);
                         });

TEST_P(EveryEmulation, TriangleAtFrequencyValue22460Measures1319Hz) {
    auto c = chip::create_chip(GetParam());
    c->write(0, 22460 & 0xFF);
    c->write(1, 22460 >> 8);
    c->write(6, 0xF0);
    c->write(4, 0x11);
    c->write(24, 0x0F);
    const auto s = render(*c, 1.0);
    const auto settled = std::span(s).subspan(8820);
    EXPECT_NEAR(testkit::measure_frequency(settled, chip::sample_rate_hz), 1319.0, 1.319);
}

TEST_P(EveryEmulation, EnvelopeTimesFollowTheRatePeriods) {
    // A 2 kHz triangle (frequency 0x8800); its level per millisecond window shows the envelope.
    // Attack 9 (977 cycles per step, 255 steps), then decay 5 (220 cycles) to sustain 0 over 756
    // rate periods; then again with release 6 (267 cycles) from full level.
    constexpr double ms_per_cycle = 1000.0 / 985248.0;
    auto c = chip::create_chip(GetParam());
    c->write(1, 0x88);
    c->write(5, 0x95);
    c->write(6, 0x06);
    c->write(24, 0x0F);
    render(*c, 0.5);  // the volume write clicks and the power-on envelope releases first
    c->write(4, 0x11);
    const auto s = render(*c, 1.0);
    const auto peaks = testkit::window_peaks(s, 44);  // about 1 ms each
    const int top = *std::max_element(peaks.begin(), peaks.end());
    std::size_t attack_end = 0;
    while (peaks[attack_end] < top * 99 / 100) ++attack_end;
    std::size_t silent = attack_end;
    while (peaks[silent] > top / 500) ++silent;
    EXPECT_NEAR(ms(attack_end), 255 * 977 * ms_per_cycle, 0.02 * 255 * 977 * ms_per_cycle);
    // The top steps change the level by under 1 %: the decay is timed from the gate.
    const double attack_and_decay = (255 * 977 + 756 * 220) * ms_per_cycle;
    EXPECT_NEAR(ms(silent), attack_and_decay, 0.02 * attack_and_decay);

    c->reset();
    c->write(1, 0x88);
    c->write(5, 0x00);
    c->write(6, 0xF6);
    c->write(24, 0x0F);
    render(*c, 0.5);
    c->write(4, 0x11);
    render(*c, 0.1);
    c->write(4, 0x10);
    const auto r = render(*c, 0.4);
    const auto release_peaks = testkit::window_peaks(r, 44);
    std::size_t gone = 0;
    while (gone < release_peaks.size() && release_peaks[gone] > top / 500) ++gone;
    EXPECT_NEAR(ms(gone), 756 * 267 * ms_per_cycle, 0.02 * 756 * 267 * ms_per_cycle);
}
