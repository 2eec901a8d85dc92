// The filter's responses, resonance, cutoff curves and routing; the output stage's
// coefficients.
#include "residfp/filter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <random>
#include <vector>

#include "filter/run_openings.hpp"
#include "residfp/external_filter.hpp"
#include "sid_measure.hpp"

using residfp::ChipModel;
using residfp::Filter;

namespace {

using measure::clock_hz;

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

// The number of fields of an aggregate: the most initialisers it takes.
struct AnyField {
    template <class T>
    constexpr operator T() const {
        return T{};
    }
};
template <class T, class... Fields>
constexpr std::size_t field_count() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; }) {
        return field_count<T, Fields..., AnyField>();
    } else {
        return sizeof...(Fields);
    }
}

// Every field of a run's gates, of the followers and of the loud opening's set-up that the steps
// could read, so that the test below can set each one: a new field must join its list.
using residfp::filter6581::Followers;
using residfp::filter6581::LoudOpening;
using residfp::filter6581::RunGates;
constexpr float RunGates::*gate_numbers[] = {
    &RunGates::damping,    &RunGates::w_scale,    &RunGates::opening,   &RunGates::band_opening,
    &RunGates::low_open,   &RunGates::loud_free,  &RunGates::loud_held, &RunGates::swing_free,
    &RunGates::swing_held, &RunGates::swing_keep, &RunGates::pull,      &RunGates::held_loud,
    &RunGates::low_drive,  &RunGates::steady,     &RunGates::low_gain,  &RunGates::band_gain,
    &RunGates::high_gain,  &RunGates::lift,       &RunGates::follow_lo, &RunGates::follow_hi,
    &RunGates::edge,       &RunGates::cut,        &RunGates::saw_held};
constexpr bool RunGates::*gate_flags[] = {&RunGates::opens_always, &RunGates::quiet_lift};
static_assert(field_count<RunGates>() == std::size(gate_numbers) + std::size(gate_flags));
constexpr float Followers::*follower_numbers[] = {
    &Followers::swing,     &Followers::swing_slow, &Followers::low_peak,  &Followers::high_peak,
    &Followers::level,     &Followers::noisy,      &Followers::even,      &Followers::swing_keep,
    &Followers::low_rest,  &Followers::low_swing,  &Followers::skew_slow, &Followers::loud_mean,
    &Followers::loud_slow, &Followers::even_slow,  &Followers::damping,   &Followers::w_scale};
static_assert(field_count<Followers>() == std::size(follower_numbers) + 1);  // and the phase
// The loud opening's own copies of the run's shares, which the steps leave to the gates.
constexpr float LoudOpening::*loud_shares[] = {&LoudOpening::loud_free, &LoudOpening::loud_held,
                                               &LoudOpening::swing_free, &LoudOpening::swing_held,
                                               &LoudOpening::loud_held_part};
// With these the set-up of the test below, the table and its top.
static_assert(field_count<LoudOpening>() == std::size(loud_shares) + 8);

// A plain run leaves out of its steps the pulls toward the held mean, the low-pass drive and
// the held swing, whose settings are zeros there. Stepped the full way over the same signals,
// every table entry the openings pick and the loud part's sum come out the same to the bit, with
// and without the one-sided opening, whatever else the run's gates, the followers and the loud
// opening's shares hold: a term of the full step that the plain run's list does not rule out
// makes a difference here.
TEST(Filter, PlainStepsMatchTheFullStepsBitForBit) {
    using residfp::filter6581::Nodes;
    // Each index its own entry, so that any index that moves shows.
    std::vector<float> table(4096);
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = 1e-3f + 1e-5f * static_cast<float>(i);
    }
    struct Case {
        const char* what;
        float opening, low_open, loud_free, loud_held, swing_free, swing_keep, held_most;
    };
    constexpr Case cases[] = {
        {"free and held parts, the limit reached", 1200.0f, 30.0f, 0.2f, 0.5f, 0.8f, 0.9f, 300.0f},
        {"all held, no limit reached", 800.0f, 0.0f, 0.0f, 0.6f, 1.2f, 1.0f, 1e6f},
        {"the shut bottom, clamped at 0", 0.0f, -20.0f, 0.3f, 0.3f, 0.4f, 0.5f, 100.0f},
        {"near the top, clamped there", 4000.0f, 50.0f, 0.6f, 0.2f, 0.9f, 1.3f, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> signal(-6000.0f, 6000.0f);
        std::uniform_real_distribution<float> swing(0.0f, 3000.0f);
        std::uniform_real_distribution<float> share(-1.5f, 1.5f);
        // Most often 0, so that runs are plain; otherwise any share.
        const auto share_or_zero = [&] { return random() % 4 == 0 ? share(random) : 0.0f; };
        LoudOpening loud;
        for (const auto field : loud_shares) loud.*field = share(random);
        loud.shift = 0.08f;
        loud.band_shift = 0.05f;
        loud.held_most = c.held_most;
        loud.skew_shift = 0.3f;
        loud.knee = residfp::Filter::loud_level_6581;
        loud.steady_share = 0.7f;
        loud.table = table.data();
        loud.top = static_cast<float>(table.size() - 1);
        // The case's run: a plain one.
        RunGates run;
        run.opening = c.opening;
        run.low_open = c.low_open;
        run.band_opening = c.opening + c.low_open;
        run.loud_free = c.loud_free;
        run.loud_held = c.loud_held;
        run.swing_free = c.swing_free;
        run.swing_keep = c.swing_keep;
        run.w_scale = 0.75f;
        ASSERT_TRUE(LoudOpening::plain(run));
        int plain_runs = 0;
        int differ_plain = 0;
        int differ_unskewed = 0;
        float plain_sum = 0.0f;
        float full_sum = 0.0f;
        float unskewed_plain_sum = 0.0f;
        float unskewed_full_sum = 0.0f;
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        const auto same = [&](const Nodes& a, const Nodes& b) {
            return bits(a.w_high) == bits(b.w_high) && bits(a.w_band) == bits(b.w_band);
        };
        for (int i = 0; i < 20000; ++i) {
            // Every other gate of the run set or not; only the plain ones are stepped.
            RunGates g;
            for (const auto field : gate_numbers) g.*field = share_or_zero();
            for (const auto field : gate_flags) g.*field = random() % 4 == 0;
            for (const auto field :
                 {&RunGates::opening, &RunGates::low_open, &RunGates::band_opening,
                  &RunGates::loud_free, &RunGates::loud_held, &RunGates::swing_free,
                  &RunGates::swing_keep, &RunGates::w_scale}) {
                g.*field = run.*field;
            }
            const float high = signal(random);
            const float low = signal(random);
            Followers f;
            for (const auto field : follower_numbers) f.*field = swing(random);
            f.phase = static_cast<std::uint32_t>(random());
            f.low_rest = signal(random);
            if (!LoudOpening::plain(g)) continue;
            ++plain_runs;
            Nodes n;
            n.band = signal(random);
            Nodes plain = n;
            Nodes full = n;
            loud.step<true>(g, high, low, f, plain_sum, plain);
            loud.step<false>(g, high, low, f, full_sum, full);
            if (!same(plain, full) || bits(plain_sum) != bits(full_sum)) ++differ_plain;
            plain = n;
            full = n;
            loud.step<true, false>(g, high, low, f, unskewed_plain_sum, plain);
            loud.step<false, false>(g, high, low, f, unskewed_full_sum, full);
            if (!same(plain, full) || bits(unskewed_plain_sum) != bits(unskewed_full_sum)) {
                ++differ_unskewed;
            }
        }
        EXPECT_GT(plain_runs, 2000);
        EXPECT_EQ(differ_plain, 0);
        EXPECT_EQ(differ_unskewed, 0);
    }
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
