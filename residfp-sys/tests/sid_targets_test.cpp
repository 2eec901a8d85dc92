// The 6581 as players hear it: each figure measured on the reference emulation that players
// compare with, measured here the same way on our output and held to its tolerance. Every
// check prints its figure, so a failing run shows the whole picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "residfp/residfp.h"
#include "residfp/sid.hpp"
#include "sid_measure.hpp"
#include "sid_music_targets.hpp"

using measure::Preset;
using measure::Stream;

namespace {

// The filter streams hold each setting this long: 0.25 s to settle, then the analysis
// window. Shorter than the reference's 8.25 s; the paired renders keep the ratio smooth.
constexpr double segment_seconds = 2.25;
constexpr double segment_start = 0.1;
// Default tolerance for the frequency checks: a sixth of an octave, so a measured/target ratio
// between about 0.891 and 1.122 passes.
constexpr double sixth_octave = 1.0 / 6.0;
constexpr double above_band = 19500.0;  // "no crossing below the top band"

// Formats a register value for row names as '$' and at least three upper-case hex digits: 0x80
// gives "$080", 0x7FF gives "$7FF" and 0x1CD6 gives "$1CD6".
std::string hex(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%03X", v);
    return buf;
}

// Prints one fixed-width line for every figure, passing or not, with OUT marking a miss, so the
// log of a run holds the whole table.
void report(const std::string& what, double measured, double target, double tolerance,
            const char* unit, bool ok) {
    std::printf("%-44s %10.2f %-3s target %10.2f +-%.2f %s\n", what.c_str(), measured, unit, target,
                tolerance, ok ? "ok" : "OUT");
}

// A non-fatal expectation: a failing row is recorded but the test carries on, so every later row
// is still measured and printed.
void expect_row(const std::string& what, bool ok, const std::string& detail) {
    EXPECT_TRUE(ok) << what << ": " << detail;
}

// Passes when the measured level lies within the tolerance on either side of the target, both in
// dB; e.g. against -2.6 with 1.5, a reading of -3.9 passes and -4.2 fails.
void check_db(const std::string& what, double measured, double target, double tolerance) {
    const bool ok = std::abs(measured - target) <= tolerance;
    report(what, measured, target, tolerance, "dB", ok);
    expect_row(what, ok, std::to_string(measured) + " dB");
}

// A frequency within a fraction of an octave; a target of none means above the band.
void check_hz(const std::string& what, std::optional<double> measured, std::optional<double> target,
              double octaves = sixth_octave) {
    // An absent measurement is printed as 99999 Hz, so the row still shows a figure.
    const double m = measured.value_or(99999.0);
    bool ok = false;
    // With no target the filter must not cut inside the band. The check passes when nothing was
    // measured or when the crossing is at most the tolerance below the top band: for a sixth of an
    // octave that is 19500 × 2^(−1/6) ≈ 17373 Hz or higher.
    if (!target) {
        ok = !measured || *measured >= above_band * std::pow(2.0, -octaves);
    } else {
        // With a target, a missing measurement fails; otherwise the ratio must lie within the
        // octave tolerance, e.g. 2600 Hz against 2369 Hz is log2(1.098) ≈ 0.13 octave and passes.
        ok = measured && std::abs(std::log2(*measured / *target)) <= octaves;
    }
    // For these rows the tolerance column is in octaves, not Hz.
    report(what, m, target.value_or(99999.0), octaves, "oct", ok);
    expect_row(what, ok, std::to_string(m) + " Hz");
}

// A plain absolute comparison with no unit, used for milliseconds, counter cycles and pitch.
void check_near(const std::string& what, double measured, double target, double tolerance) {
    const bool ok = std::abs(measured - target) <= tolerance;
    report(what, measured, target, tolerance, "", ok);
    expect_row(what, ok, std::to_string(measured));
}

// ---- Noise through the filter, one setting per segment.

struct Segment {
    // The cutoff is written through add_fc. The defaults for registers 23 and 24 are the ones the
    // low-pass tests use; the band- and high-pass test passes 0x2F and 0x4F for register 24
    // instead.
    int fc = 0;
    int reg23 = 0x01;
    int reg24 = 0x1F;
};

// Builds the writes for one render: the setup writes at 1 ms, the register 4 write a millisecond
// later so it comes after them, then the cutoff and registers 23 and 24 at each segment start.
// With filtered false, register 23 is written as 0 throughout, so the paired render differs only
// there.
Stream noise_stream(const std::vector<Segment>& segments, int sustain, bool filtered) {
    Stream s;
    s.add(0.001, 0, 0xFF);
    s.add(0.001, 1, 0xFF);
    s.add(0.001, 5, 0x00);
    s.add(0.001, 6, sustain);
    s.add(0.002, 4, 0x81);
    // A warm-up segment with cutoff 0 and register 23 cleared comes first, so the first analysed
    // setting starts at 2.35 s; responses skips it.
    std::vector<Segment> all{{0, 0x00, 0x1F}};  // warm-up
    all.insert(all.end(), segments.begin(), segments.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const double t = segment_start + segment_seconds * static_cast<double>(i);
        s.add_fc(t, all[i].fc);
        s.add(t, 23, filtered ? all[i].reg23 : 0x00);
        s.add(t, 24, all[i].reg24);
    }
    return s;
}

// The render length covers the warm-up plus the given segments: 17 segments give 0.1 + 2.25 × 18 =
// 40.6 s.
double noise_seconds(std::size_t segments) {
    return segment_start + segment_seconds * static_cast<double>(segments + 1);
}

// H of each analysed segment.
std::vector<measure::Response> responses(const std::vector<Segment>& segments, int sustain,
                                         Preset preset = {}) {
    // Two renders of the same stream, one routed through the filter and one not, so the ratio of
    // their windows leaves only the filter's effect on the noise.
    const double seconds = noise_seconds(segments.size());
    const auto filtered = measure::render(noise_stream(segments, sustain, true), seconds, preset);
    const auto plain = measure::render(noise_stream(segments, sustain, false), seconds, preset);
    std::vector<measure::Response> out;
    // Index 0 is the warm-up and is skipped. Each window drops the first 0.25 s after a setting
    // change and keeps the remaining 2 s, so out[j] belongs to segments[j].
    for (std::size_t i = 1; i <= segments.size(); ++i) {
        const double t = segment_start + segment_seconds * static_cast<double>(i);
        out.push_back(measure::response(measure::window(filtered, t + 0.25, t + segment_seconds),
                                        measure::window(plain, t + 0.25, t + segment_seconds)));
    }
    return out;
}

// Maps the tables' 0, or any non-positive value, to no target, which check_hz reads as "above the
// band".
std::optional<double> hz(double v) { return v > 0.0 ? std::optional<double>(v) : std::nullopt; }

// Low-pass rows: f-3dB (0: above the band), dB at 16 kHz, passband gain (NaN: not tabled).
struct LowPassRow {
    double f3;
    double db16k;
    double gain;
};

// Rows whose 16 kHz figure is below -30 dB are not checked there, and a NaN gain means no gain is
// tabled. E.g. the first row's -48.7 dB is skipped, while -26.9 dB at FC $200 is checked within
// 1.5 dB.
void check_low_pass(const std::string& name, const measure::LowPass& lp, const LowPassRow& row) {
    check_hz(name + " f-3dB", lp.f3, hz(row.f3));
    if (row.db16k >= -30.0) check_db(name + " dB at 16 kHz", lp.db16k, row.db16k, 1.5);
    if (!std::isnan(row.gain)) check_db(name + " passband gain", lp.passband, row.gain, 1.5);
}

// NaN marks table cells that have no figure; every comparison with it is false, and the skip tests
// rely on that.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Each column is one preset of the filter model with 17 rows, one for each cutoff step of 128.
// Each preset gets a single pair of 40.6 s renders that covers all 17 cutoffs.
TEST(SidTargets, LowPassCutoffFollowsTheCurveAndRangeSettings) {
    struct Column {
        Preset preset;
        std::array<LowPassRow, 17> rows;
    };
    const std::array<Column, 3> columns{{
        {{0.5, 0.5, 2},
         {{{354, -48.7, -4.3},
           {373, -47.8, -4.6},
           {526, -41.5, -4.0},
           {1298, -34.4, -3.2},
           {2286, -26.9, -2.7},
           {4018, -19.0, -2.4},
           {6487, -13.4, -2.4},
           {8281, -10.1, -2.4},
           {10080, -8.5, -2.6},
           {12550, -6.1, -2.6},
           {13920, -4.4, -2.6},
           {16040, -2.9, -2.6},
           {17670, -2.2, -2.6},
           {19240, -1.4, -2.7},
           {0, -1.1, -2.6},
           {0, -0.8, -2.6},
           {0, -0.6, -2.6}}}},
        {{0.6, 0.9, 2},
         {{{588, -48.3, none},
           {619, -45.8, none},
           {736, -40.2, none},
           {1454, -32.0, none},
           {2666, -22.4, none},
           {5021, -13.8, none},
           {9108, -9.1, none},
           {12940, -5.3, none},
           {15850, -3.3, none},
           {18910, -1.5, none},
           {0, -0.8, none},
           {0, -0.3, none},
           {0, -0.2, none},
           {0, -0.1, none},
           {0, -0.0, none},
           {0, 0.0, none},
           {0, 0.0, none}}}},
        {{0.2, 0.8, 2},
         {{{798, -38.7, none},
           {1774, -29.7, none},
           {3551, -19.5, none},
           {6524, -12.2, none},
           {9356, -8.8, none},
           {12950, -5.4, none},
           {16080, -2.9, none},
           {19250, -1.4, none},
           {0, -0.9, none},
           {0, -0.4, none},
           {0, -0.3, none},
           {0, -0.1, none},
           {0, -0.1, none},
           {0, 0.0, none},
           {0, 0.0, none},
           {0, 0.0, none},
           {0, 0.1, none}}}},
    }};
    std::vector<Segment> segments;
    // The cutoffs are 0, 128, … 1920, and then 2047 for the 17th step, because 16 × 128 = 2048 is
    // clamped to 2047.
    for (int i = 0; i < 17; ++i) segments.push_back({std::min(i * 128, 2047)});
    for (const auto& column : columns) {
        const auto r = responses(segments, 0xF0, column.preset);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            char name[64];
            // Row names read like "LP 0.5/0.5 FC $080": the preset's curve, its range, and the
            // cutoff.
            std::snprintf(name, sizeof name, "LP %.1f/%.1f FC %s", column.preset.curve,
                          column.preset.range, hex(segments[i].fc).c_str());
            check_low_pass(name, measure::low_pass(r[i]), column.rows[i]);
        }
    }
}

// The same noise method at two other sustain settings and five cutoffs, checking only f-3dB and
// passband gain. The column key shifted right by four gives the printed level, 8 or 4.
TEST(SidTargets, LowCutoffFallsWithTheSignalLevel) {
    const std::vector<Segment> segments{{0x000}, {0x100}, {0x200}, {0x300}, {0x400}};
    const std::array<std::pair<int, std::array<LowPassRow, 5>>, 2> columns{{
        {0x80,
         {{{312, none, -2.8},
           {371, none, -3.6},
           {2090, none, -2.7},
           {6527, none, -2.4},
           {10260, none, -2.5}}}},
        {0x40,
         {{{308, none, -2.4},
           {359, none, -2.6},
           {2012, none, -2.4},
           {6546, none, -2.5},
           {10360, none, -2.5}}}},
    }};
    for (const auto& [sustain, rows] : columns) {
        const auto r = responses(segments, sustain);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto lp = measure::low_pass(r[i]);
            const std::string name =
                "LP sustain " + std::to_string(sustain >> 4) + " FC " + hex(segments[i].fc);
            check_hz(name + " f-3dB", lp.f3, hz(rows[i].f3));
            check_db(name + " passband gain", lp.passband, rows[i].gain, 1.5);
        }
    }
}

// Each cutoff is measured twice, first with register 24 at 0x2F for the band-pass figures and then
// at 0x4F for the high-pass ones. So for the i-th row of a pair, r[2i] is band pass and r[2i+1] is
// high pass.
TEST(SidTargets, BandAndHighPass) {
    struct Row {
        int fc;
        double centre, lower, upper, bp_gain, hp_f3, hp_gain, hp_floor;
    };
    const std::array<Row, 4> rows{{
        {0x200, 2369, 1176, 4901, -4.5, 2745, -5.0, -17.7},
        {0x300, 5900, 3182, 10500, -4.4, 5446, -4.8, -20.8},
        {0x400, 9546, 5305, 16980, -4.4, 8206, -4.8, -21.4},
        {0x600, 15210, 9957, 0, -3.8, 11180, -7.1, -20.1},
    }};
    // Pair 0 takes rows $400 and $600 and pair 1 takes rows $200 and $300: four segments per
    // render, two renders in all.
    for (std::size_t pair = 0; pair < 2; ++pair) {
        const Row& a = rows[pair == 0 ? 2 : 0];
        const Row& b = rows[pair == 0 ? 3 : 1];
        const std::vector<Segment> segments{
            {a.fc, 0x01, 0x2F}, {a.fc, 0x01, 0x4F}, {b.fc, 0x01, 0x2F}, {b.fc, 0x01, 0x4F}};
        const auto r = responses(segments, 0xF0);
        for (std::size_t i = 0; i < 2; ++i) {
            const Row& row = i == 0 ? a : b;
            const auto bp = measure::band_pass(r[2 * i]);
            const auto hp = measure::high_pass(r[2 * i + 1]);
            const std::string name = "FC " + hex(row.fc);
            // The $600 row has no centre check, and hz turns its upper edge of 0 into "above the
            // band".
            if (row.fc != 0x600) check_hz(name + " BP centre", bp.centre, row.centre);
            check_hz(name + " BP lower -3dB", bp.lower, row.lower);
            check_hz(name + " BP upper -3dB", bp.upper, hz(row.upper));
            check_db(name + " BP peak gain", bp.peak, row.bp_gain, 1.5);
            check_hz(name + " HP -3dB", hp.f3, row.hp_f3);
            check_db(name + " HP gain", hp.reference, row.hp_gain, 1.5);
            // The high-pass floor gets twice the usual tolerance, 3 dB.
            check_db(name + " HP floor", hp.floor, row.hp_floor, 3.0);
        }
    }
}

// All four settings share cutoff $300 and differ only in register 23, whose upper nibble is
// printed as the resonance: 0x41 prints 4 and 0xF1 prints 15.
TEST(SidTargets, Resonance) {
    struct Row {
        int reg23;
        double peak, peak_tolerance, peak_at, f3, gain;
    };
    const std::array<Row, 4> rows{{
        {0x01, 0.26, 0.5, 0, 6481, -2.4},
        {0x41, 0.91, 0.5, 3421, 6955, -2.2},
        {0x81, 1.93, 0.5, 3840, 7393, -1.9},
        {0xF1, 8.14, 1.5, 0, 8819, -1.3},
    }};
    std::vector<Segment> segments;
    for (const auto& row : rows) segments.push_back({0x300, row.reg23, 0x1F});
    const auto r = responses(segments, 0xF0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto lp = measure::low_pass(r[i]);
        // This is the index of the loudest point in the whole response. Its level minus the
        // passband gain gives the peak height, e.g. a point at -1.5 dB over a -2.4 dB passband
        // gives 0.9 dB.
        const auto top = static_cast<std::size_t>(std::max_element(r[i].db.begin(), r[i].db.end()) -
                                                  r[i].db.begin());
        const std::string name = "resonance " + std::to_string(rows[i].reg23 >> 4);
        check_db(name + " peak above passband", r[i].db[top] - lp.passband, rows[i].peak,
                 rows[i].peak_tolerance);
        // Rows with peak_at 0 have no tabled position, so only the height is checked; the position
        // gets a third of an octave.
        if (rows[i].peak_at > 0.0)
            check_hz(name + " peak at", r[i].hz[top], rows[i].peak_at, 1.0 / 3.0);
        check_hz(name + " LP -3dB", lp.f3, rows[i].f3);
        check_db(name + " passband gain", lp.passband, rows[i].gain, 1.5);
    }
}

TEST(SidTargets, LevelsOfSingleVoices) {
    // Registers 0 to 6 are set once. Then every second from 0.2 s, registers 4, 23 and 24 switch
    // to the next row, so all six settings fit in one 6.2 s render.
    Stream s;
    s.add(0.001, 0, 0x84);
    s.add(0.001, 1, 0x42);
    s.add(0.001, 2, 0x00);
    s.add(0.001, 3, 0x08);
    s.add(0.001, 5, 0x00);
    s.add(0.001, 6, 0xF0);
    s.add_fc(0.001, 0x7FF);
    struct Row {
        const char* name;
        int reg4, reg23, reg24;
        double peak, rms, half;
    };
    const std::array<Row, 6> rows{{
        {"saw", 0x21, 0x00, 0x0F, -16.79, -22.04, -16.91},
        {"triangle", 0x11, 0x00, 0x0F, -17.00, -21.77, -17.22},
        {"pulse", 0x41, 0x00, 0x0F, -16.19, -17.11, -16.19},
        {"saw filtered", 0x21, 0x01, 0x1F, -20.09, -25.79, -20.62},
        {"triangle filtered", 0x11, 0x01, 0x1F, -20.42, -25.51, -20.94},
        {"pulse filtered", 0x41, 0x01, 0x1F, -19.97, -20.82, -20.05},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = 0.2 + static_cast<double>(i);
        s.add(t, 4, rows[i].reg4);
        s.add(t, 23, rows[i].reg23);
        s.add(t, 24, rows[i].reg24);
    }
    const auto out = measure::render(s, 6.2);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = 0.2 + static_cast<double>(i);
        // Each setting is measured from 0.4 s after its switch until the next switch, a 0.6 s
        // window; e.g. row 5 covers 5.6–6.2 s, the end of the render.
        const auto l = measure::levels(measure::window(out, t + 0.4, t + 1.0));
        const std::string name = rows[i].name;
        check_db(name + " peak", measure::dbfs(l.peak), rows[i].peak, 1.5);
        check_db(name + " RMS", measure::dbfs(l.rms), rows[i].rms, 1.5);
        check_db(name + " peak-to-peak", measure::dbfs(l.half_p2p), rows[i].half, 1.5);
    }
    // Noise at full rate, unfiltered: the first analysed segment of the filter streams.
    const std::vector<Segment> one{{0x000}};
    // noise_stream with a single segment gives the noise level from the window the filter tests
    // use as their plain reference, 2.6 to 4.6 s.
    const auto plain = measure::render(noise_stream(one, 0xF0, false), noise_seconds(1));
    const double t = segment_start + segment_seconds;
    const auto l = measure::levels(measure::window(plain, t + 0.25, t + segment_seconds));
    check_db("noise peak", measure::dbfs(l.peak), -17.17, 1.5);
    check_db("noise RMS", measure::dbfs(l.rms), -26.32, 1.5);
}

// For each routing, the volume is raised at 0.25 s and register 4 is set to 0x01 at 1.0 s. The
// signed jump each write causes is compared with the reference counts.
TEST(SidTargets, StepsOfVolumeAndGate) {
    // The largest deviation within 50 ms after a write from the level just before it.
    const auto step = [](const std::vector<double>& out, double t) {
        // The reference level is the last sample before the write's sample, so the write's own
        // effect is not part of it.
        const double before = out[measure::sample_at(t) - 1];
        double largest = 0.0;
        // Keeps the sign of the largest deviation, so both size and direction can be checked: a
        // dip of -3250 wins over a rise of +2000.
        for (const double v : measure::window(out, t, t + 0.05))
            if (std::abs(v - before) > std::abs(largest)) largest = v - before;
        return largest;
    };
    for (const bool filtered : {false, true}) {
        Stream s;
        s.add(0.001, 5, 0x00);
        s.add(0.001, 6, 0xF0);
        if (filtered) {
            s.add_fc(0.001, 0x7FF);
            s.add(0.001, 23, 0x01);
        }
        s.add(0.25, 24, filtered ? 0x1F : 0x0F);
        s.add(1.0, 4, 0x01);
        const auto out = measure::render(s, 1.2);
        const double volume = step(out, 0.25);
        const double gate = step(out, 1.0);
        const std::string name = filtered ? "filtered " : "unfiltered ";
        const double volume_target = filtered ? 7263 : 14305;
        const double gate_target = filtered ? 2257 : -3250;
        // Sizes are compared as dBFS of their magnitudes, so 1.5 dB here is a ratio of about 1.19;
        // the sign is checked separately.
        check_db(name + "volume step", measure::dbfs(std::abs(volume)),
                 measure::dbfs(volume_target), 1.5);
        // The volume step must rise in both routings. The direction of the gate step must match
        // the reference: down unfiltered, up filtered.
        EXPECT_GT(volume, 0.0);
        check_db(name + "gate step, waveform 0", measure::dbfs(std::abs(gate)),
                 measure::dbfs(std::abs(gate_target)), 1.5);
        EXPECT_EQ(gate > 0.0, gate_target > 0.0) << name << "gate step " << gate;
    }
}

// Alternates register 24 between two values at a fixed rate, and compares the level and
// peak-to-peak of the result with the reference.
TEST(SidTargets, SamplesThroughTheVolumeRegister) {
    struct Row {
        int writes_per_second, high, low;
        double half, rms;
    };
    const std::array<Row, 4> rows{{
        {4000, 0x0F, 0x00, -12.50, -13.69},
        {4000, 0x9F, 0x90, -16.04, -17.24},
        {8000, 0x0F, 0x00, -12.42, -14.11},
        {8000, 0x9F, 0x90, -15.96, -17.65},
    }};
    for (const auto& row : rows) {
        Stream s;
        const std::uint32_t start = Stream::cycle_at(0.2);
        // Writes run from 0.2 s until 2.4 s: about 8800 of them at 4000 per second and about 17600
        // at 8000. Each cycle offset is rounded from n directly, so rounding errors do not add up
        // across writes.
        for (int n = 0; 0.2 + static_cast<double>(n) / row.writes_per_second < 2.4; ++n) {
            const auto offset = static_cast<std::uint32_t>(
                std::lround(n * measure::clock_hz / row.writes_per_second));
            s.add_cycle(start + offset, 24, n % 2 == 0 ? row.high : row.low);
        }
        // The volume goes to zero after the 0.7–2.2 s window, which leaves out both ends of the
        // write train.
        s.add(2.4, 24, 0x00);
        const auto out = measure::render(s, 2.5);
        const auto l = measure::levels(measure::window(out, 0.7, 2.2));
        const std::string name = "digi " + std::to_string(row.writes_per_second) + " " +
                                 hex(row.high) + "/" + hex(row.low);
        check_db(name + " peak-to-peak", measure::dbfs(l.half_p2p), row.half, 1.5);
        check_db(name + " RMS", measure::dbfs(l.rms), row.rms, 1.5);
    }
}

namespace {

// One combined-waveform setting: the register 4 value, the pulse width, and the expected RMS and
// first six harmonics, in dB against the saw reference.
struct WaveRow {
    int reg4;
    int pw;
    double rms;               // re. saw; NaN: silent
    std::array<double, 6> h;  // re. the saw's fundamental; -100: below -80
};

// Marks a harmonic that the tables give as below -80 dB; such a harmonic only has to stay under
// -60 dB.
constexpr double low = -100.0;

// Plays the reference saw and then each row for 1.5 s, all in one render with the given preset.
// Each setting is measured from 0.5 s after its switch to its end.
void check_waves(Preset preset, const std::vector<WaveRow>& rows) {
    Stream s;
    s.add(0.001, 0, 0x45);
    s.add(0.001, 1, 0x1D);
    s.add(0.001, 5, 0x00);
    s.add(0.001, 6, 0xF0);
    s.add(0.001, 24, 0x0F);
    // The saw first, as the reference for the rest.
    std::vector<WaveRow> all{{0x21, 0x800, 0.0, {}}};
    all.insert(all.end(), rows.begin(), rows.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const double t = 0.2 + 1.5 * static_cast<double>(i);
        // The pulse-width low byte is cleared and the high byte comes from pw, so 0x800 writes
        // 0x08 and 0x400 writes 0x04.
        s.add(t, 2, 0x00);
        s.add(t, 3, all[i].pw >> 8);
        s.add(t, 4, all[i].reg4);
    }
    const auto out = measure::render(s, 0.2 + 1.5 * static_cast<double>(all.size()), preset);
    // The fundamental is the frequency written to registers 0 and 1, 0x1D45, times the clock over
    // 2^24; the harmonics are read at multiples of it.
    const double f0 = 0x1D45 * measure::clock_hz / 16777216.0;
    const auto at = [&](std::size_t i) {
        const double t = 0.2 + 1.5 * static_cast<double>(i);
        return measure::window(out, t + 0.5, t + 1.5);
    };
    const double saw_rms = measure::levels(at(0)).rms;
    const double saw_h1 = measure::harmonics(at(0), f0)[0];
    for (std::size_t i = 1; i < all.size(); ++i) {
        const auto& row = all[i];
        char name[64];
        std::snprintf(name, sizeof name, "%s $%02X PW %s",
                      preset.combined == 2 ? "strong" : "average", row.reg4, hex(row.pw).c_str());
        // RMS in dB against the saw. The 1e-9 floor makes a silent window give a large negative
        // figure instead of the log of zero.
        const double rms = 20.0 * std::log10(std::max(measure::levels(at(i)).rms, 1e-9) / saw_rms);
        // Silent rows are tabled as NaN and pass only when the RMS is under -60 dB; they are
        // handled here because check_db could never meet a NaN target.
        if (std::isnan(row.rms)) {
            const std::string sn = std::string(name) + " silent";
            report(sn, rms, -60.0, 0.0, "dB", rms < -60.0);
            expect_row(sn, rms < -60.0, std::to_string(rms) + " dB");
            continue;
        }
        // Quieter rows get a wider tolerance: 3 dB below -20 dB against the saw, 1.5 dB otherwise.
        check_db(std::string(name) + " RMS re. saw", rms, row.rms, row.rms < -20.0 ? 3.0 : 1.5);
        const auto h = measure::harmonics(at(i), f0);
        for (std::size_t k = 0; k < 6; ++k) {
            // Each harmonic is measured against the saw's first harmonic, not the row's own, e.g.
            // -43.0 for the second harmonic of $31 means 43 dB under the saw's fundamental.
            const double db = 20.0 * std::log10(std::max(h[k], 1e-9) / saw_h1);
            const std::string hn = std::string(name) + " H" + std::to_string(k + 1);
            if (row.h[k] <= low) {
                report(hn, db, -60.0, 0.0, "dB", db < -60.0);
                expect_row(hn, db < -60.0, std::to_string(db) + " dB");
            } else {
                // Harmonics at or above -20 dB get 2 dB of tolerance, weaker ones 3 dB.
                check_db(hn, db, row.h[k], row.h[k] >= -20.0 ? 2.0 : 3.0);
            }
        }
    }
}

}  // namespace

TEST(SidTargets, CombinedWaveformsStrong) {
    // A third preset field of 2 names the rows "strong". The first row repeats the saw itself, so
    // it expects 0 dB RMS and the saw's own harmonic series.
    check_waves({0.5, 0.5, 2}, {
                                   {0x21, 0x800, 0.00, {0.0, -5.9, -9.7, -11.7, -14.2, -15.6}},
                                   {0x11, 0x800, 0.12, {2.1, -32.5, -16.5, -41.3, -27.0, -48.8}},
                                   {0x41, 0x800, 4.88, {6.1, low, -3.4, low, -7.9, low}},
                                   {0x41, 0x400, 3.60, {3.1, 0.1, -6.5, low, -10.9, -9.6}},
                                   {0x31, 0x800, -32.80, {low, -43.0, low, -42.8, low, -43.0}},
                                   {0x51, 0x800, -4.08, {-7.9, -10.0, -11.8, -12.8, -14.7, -17.4}},
                                   {0x51, 0x400, -1.35, {-2.6, -5.8, -9.3, -12.6, -15.8, -16.6}},
                                   {0x61, 0x800, none, {}},
                                   {0x61, 0x400, -8.44, {low, -10.2, low, -14.0, low, -16.5}},
                                   {0x71, 0x800, none, {}},
                                   {0x71, 0x400, -29.47, {low, -39.4, low, -39.5, low, -39.5}},
                               });
}

TEST(SidTargets, CombinedWaveformsAverage) {
    // The same kind of rows with the third preset field at 0, printed as "average"; this table has
    // no rows for the single waveforms.
    check_waves({0.5, 0.5, 0}, {
                                   {0x31, 0x800, -29.21, {low, -39.7, low, -38.4, low, -39.8}},
                                   {0x51, 0x800, -6.20, {-11.3, -12.8, -14.1, -14.9, -16.2, -17.9}},
                                   {0x51, 0x400, -3.08, {-5.6, -7.8, -10.1, -12.2, -14.2, -15.3}},
                                   {0x61, 0x800, none, {}},
                                   {0x61, 0x400, -12.02, {low, -16.0, low, -18.2, low, -19.6}},
                                   {0x71, 0x800, none, {}},
                                   {0x71, 0x400, -39.37, {low, -49.8, low, -49.7, low, -49.8}},
                               });
}

namespace {

// Output latency: the 50 % point of the step that a volume write on a fresh chip gives.
double output_latency() {
    // A single volume write at 50 ms on a freshly reset chip. The midpoint of the resulting step
    // gives the delay from register write to output.
    Stream s;
    s.add(0.05, 24, 0x0F);
    const auto out = measure::render(s, 0.1);
    // Starts one sample before the write and looks 200 samples ahead for the settled top.
    const std::size_t from = measure::sample_at(0.05) - 1;
    const double before = out[from];
    double peak = before;
    for (std::size_t i = from; i < from + 200; ++i) peak = std::max(peak, out[i]);
    const double half = (before + peak) / 2.0;
    for (std::size_t i = from + 1; i < from + 200; ++i) {
        if (out[i] >= half) {
            // Interpolates linearly between the two samples around the half level. E.g. with
            // samples of 100 and 300 and a half of 200, the crossing is half a sample after i-1.
            const double at =
                static_cast<double>(i - 1) + (half - out[i - 1]) / (out[i] - out[i - 1]);
            return at / measure::rate_hz - 0.05;
        }
    }
    // If no sample within 200 reaches the half level, the latency is 0.
    return 0.0;
}

// The envelope test stream: volume; frequency 0xF473, with the low byte in 14 and the high byte in
// 15; the ad and sr bytes; gate-on at cycle 98525; and, if release is set, register 18 to 0x10 at
// cycle 394099.
Stream envelope_stream(int ad, int sr, bool release) {
    Stream s;
    s.add(0.001, 24, 0x0F);
    s.add(0.001, 14, 0x73);
    s.add(0.001, 15, 0xF4);
    s.add(0.002, 19, ad);
    s.add(0.002, 20, sr);
    s.add_cycle(98525, 18, 0x11);
    if (release) s.add_cycle(394099, 18, 0x10);
    return s;
}

// The voice-3 envelope register after every cycle of a stream.
std::vector<std::uint8_t> envelope_trace(const Stream& stream, std::uint32_t cycles) {
    // Clocks a chip one cycle at a time with pass-through sampling at the clock rate, so the
    // envelope value can be read after every cycle.
    std::uint32_t dither = 0;
    residfp::Sid sid(dither);
    sid.set_sampling_parameters(measure::clock_hz, residfp::SamplingMethod::PassThrough,
                                measure::clock_hz);
    sid.reset();
    std::vector<std::uint8_t> trace(cycles);
    std::size_t next = 0;
    std::int16_t sample = 0;
    for (std::uint32_t c = 0; c < cycles; ++c) {
        // Writes must come in ascending cycle order. Each is applied just before its cycle is
        // clocked, and a write whose cycle has already passed would hold back every later one.
        while (next < stream.writes.size() && stream.writes[next].cycle == c) {
            sid.write(stream.writes[next].reg, stream.writes[next].value);
            ++next;
        }
        sid.clock(1, &sample);
        // voice(2) is the third voice, the one envelope_stream sets up.
        trace[c] = sid.voice(2).envelope().output();
    }
    return trace;
}

// Cycles from `from` to the first cycle (counted from 1) at which the trace satisfies `p`.
template <class P>
std::int64_t cycles_until(const std::vector<std::uint8_t>& trace, std::uint32_t from, P p) {
    // The count is 1 when the trace at from already meets p, and -1 when no cycle does.
    for (std::size_t c = from; c < trace.size(); ++c)
        if (p(trace[c])) return static_cast<std::int64_t>(c - from) + 1;
    return -1;
}

// The tone frequency and the event times follow from envelope_stream's values; the times are the
// cycle counts divided by the clock rate, in seconds.
constexpr double tone_hz = 0xF473 * measure::clock_hz / 16777216.0;
constexpr double gate_on = 98525 / measure::clock_hz;
constexpr double gate_off = 394099 / measure::clock_hz;

}  // namespace

// Measures attack, decay and release in two ways. Times come from the rendered tone's amplitude,
// less the output latency, and must be within 5 %. Cycle counts come from the envelope register
// trace and must be within 2 cycles.
TEST(SidTargets, EnvelopeTimes) {
    const double latency = output_latency();
    std::printf("output latency %.3f ms (reference 0.816 ms)\n", latency * 1000.0);
    // Gives the milliseconds from the event to the crossing, less the latency; -1 when nothing
    // crossed, which fails any positive target.
    const auto ms = [&](std::optional<double> t, double from) {
        return t ? (*t - from - latency) * 1000.0 : -1.0;
    };
    const auto check_ms = [](const std::string& what, double measured, double target) {
        // Five percent of the target, e.g. ±0.95 ms on 18.93 ms.
        check_near(what + " ms", measured, target, target * 0.05);
    };
    const auto check_cycles = [](const std::string& what, std::int64_t measured,
                                 std::int64_t target) {
        check_near("counter " + what, static_cast<double>(measured), static_cast<double>(target),
                   2.0);
    };
    struct Attack {
        int ad;
        double seconds, t50, t90;
        std::int64_t first, c128, c230, c255;
    };
    for (const Attack& a :
         std::array<Attack, 4>{{{0x00, 0.4, 1.151, 2.118, 11, 1154, 2072, 2297},
                                {0x40, 0.5, 18.93, 35.17, 151, 19074, 34272, 37997},
                                {0x80, 0.6, 49.83, 92.71, 394, 50178, 90162, 99962},
                                {0xC0, 1.7, 495.7, 923.9, 3909, 500098, 898612, 996287}}}) {
        // Each attack renders for its own length, from 0.4 s up to 1.7 s for the slowest.
        const Stream s = envelope_stream(a.ad, 0xF0, false);
        const auto amp = measure::tone_amplitude(measure::render(s, a.seconds), tone_hz);
        // The envelope's peak after the gate-on (the volume write before it clicks).
        const std::size_t from = measure::sample_at(gate_on);
        const auto top = static_cast<std::size_t>(
            std::max_element(amp.value.begin() + static_cast<std::ptrdiff_t>(from),
                             amp.value.end()) -
            amp.value.begin());
        // The plateau is the median from 20 ms after the peak to 10 ms before the render ends; the
        // 50 % and 90 % crossings are measured against it.
        const double plateau = measure::median_between(amp, amp.time[top] + 0.02, a.seconds - 0.01);
        const std::string name = "attack " + std::to_string(a.ad >> 4);
        check_ms(name + " 50 %",
                 ms(measure::first_crossing(amp, gate_on, plateau * 0.5, true), gate_on), a.t50);
        check_ms(name + " 90 %",
                 ms(measure::first_crossing(amp, gate_on, plateau * 0.9, true), gate_on), a.t90);
        const auto trace = envelope_trace(s, Stream::cycle_at(a.seconds));
        // Cycle counts start at the gate-on cycle 98525, which counts as 1.
        check_cycles(name + " first step", cycles_until(trace, 98525, [](int v) { return v > 0; }),
                     a.first);
        check_cycles(name + " >= 128", cycles_until(trace, 98525, [](int v) { return v >= 128; }),
                     a.c128);
        check_cycles(name + " >= 230", cycles_until(trace, 98525, [](int v) { return v >= 230; }),
                     a.c230);
        check_cycles(name + " = 255", cycles_until(trace, 98525, [](int v) { return v == 255; }),
                     a.c255);
    }
    struct Decay {
        int ad;
        double t50, t90;
        std::int64_t c136, c255_136;
        double sustain;
    };
    for (const Decay& d : std::array<Decay, 2>{{{0x04, 11.18, 18.70, 20028, 17731, -5.75},
                                                {0x08, 25.37, 45.61, 48945, 46648, -5.76}}}) {
        const Stream s = envelope_stream(d.ad, 0x80, false);
        const auto amp = measure::tone_amplitude(measure::render(s, 0.7), tone_hz);
        // The peak is the largest amplitude within 10 ms of gate-on; the decay crossings are
        // searched from peak_at.
        double peak = 0.0;
        double peak_at = gate_on;
        for (std::size_t i = 0; i < amp.value.size(); ++i) {
            if (amp.time[i] >= gate_on && amp.time[i] <= gate_on + 0.01 && amp.value[i] > peak) {
                peak = amp.value[i];
                peak_at = amp.time[i];
            }
        }
        // The sustain level is the median from 0.3 s after gate-on to the end of the 0.7 s render.
        // The decay thresholds lie 50 % and 10 % of the way from sustain up to the peak.
        const double sustain = measure::median_between(amp, gate_on + 0.3, 0.7);
        const std::string name = "decay " + std::to_string(d.ad);
        check_ms(name + " 50 %",
                 ms(measure::first_crossing(amp, peak_at, sustain + 0.5 * (peak - sustain), false),
                    gate_on),
                 d.t50);
        check_ms(name + " 90 %",
                 ms(measure::first_crossing(amp, peak_at, sustain + 0.1 * (peak - sustain), false),
                    gate_on),
                 d.t90);
        check_db(name + " sustain re. peak", 20.0 * std::log10(sustain / peak), d.sustain, 1.0);
        const auto trace = envelope_trace(s, Stream::cycle_at(0.7));
        const auto c255 = cycles_until(trace, 98525, [](int v) { return v == 255; });
        // The search for 136 starts one cycle after 255 is reached, and adding c255 makes it count
        // from gate-on. E.g. decay 4's figures give 20028 − 17731 = 2297, the same as attack 0's
        // count to 255.
        const auto c136 = cycles_until(trace, 98525 + static_cast<std::uint32_t>(c255),
                                       [](int v) { return v == 136; }) +
                          c255;
        check_cycles(name + " reaches 136", c136, d.c136);
        check_cycles(name + " 255 down to 136", c136 - c255, d.c255_136);
    }
    struct Release {
        int sr;
        double t50, t10;
        std::int64_t c127, c25, c0;
    };
    for (const Release& r :
         std::array<Release, 2>{{{0xF4, 18.56, 58.03, 18927, 53496, 112500},
                                 {0xF8, 49.04, 152.88, 50177, 141122, 296354}}}) {
        // Attack 0 with a gate-off at cycle 394099. The plateau is the median over the 200 ms
        // before gate-off, and the release counts start at gate-off.
        const Stream s = envelope_stream(0x00, r.sr, true);
        const auto amp = measure::tone_amplitude(measure::render(s, 4.4), tone_hz);
        const double plateau = measure::median_between(amp, gate_off - 0.21, gate_off - 0.01);
        const std::string name = "release " + std::to_string(r.sr & 15);
        check_ms(name + " 50 %",
                 ms(measure::first_crossing(amp, gate_off, plateau * 0.5, false), gate_off), r.t50);
        check_ms(name + " 10 %",
                 ms(measure::first_crossing(amp, gate_off, plateau * 0.1, false), gate_off), r.t10);
        const auto trace = envelope_trace(s, Stream::cycle_at(1.0));
        check_cycles(name + " <= 127", cycles_until(trace, 394099, [](int v) { return v <= 127; }),
                     r.c127);
        check_cycles(name + " <= 25", cycles_until(trace, 394099, [](int v) { return v <= 25; }),
                     r.c25);
        check_cycles(name + " = 0", cycles_until(trace, 394099, [](int v) { return v == 0; }),
                     r.c0);
    }
}

// Opens the gate again during a slow release, and checks that the first envelope step after it
// takes nearly a full counter span.
TEST(SidTargets, RateCounterWrapsWhenTheRateFallsBelowItsCount) {
    Stream s = envelope_stream(0x00, 0xFA, true);
    s.add_cycle(492624, 18, 0x11);  // the second gate-on
    const auto trace = envelope_trace(s, 560000);
    // The last release step before the second gate-on, and the first step after it.
    std::uint32_t last_step = 0;
    // Any change in the trace between gate-off and the second gate-on is a release step; the last
    // one found is kept.
    for (std::uint32_t c = 394099; c < 492624; ++c)
        if (trace[c] != trace[c - 1]) last_step = c;
    // The stall is the number of cycles from the second gate-on until the envelope leaves the
    // value it had just before it.
    const auto stall = cycles_until(trace, 492624, [&](int v) { return v != trace[492623]; });
    // The expected stall is 32768 less the cycles since the last step, plus 9. The reference's 826
    // cycles give 32768 − 826 + 9 = 31951, within 2 of its stall of 31950.
    const std::int64_t expected = 32768 - (492624 - static_cast<std::int64_t>(last_step)) + 9;
    std::printf(
        "envelope at gate-on %d, last release step %u cycles before, stall %lld "
        "(reference 205, 826, 31950)\n",
        trace[492623], 492624 - last_step, static_cast<long long>(stall));
    EXPECT_NEAR(static_cast<double>(stall), static_cast<double>(expected), 2.0);
    // Keeps the stall above 30000 cycles, whatever the computed expectation.
    EXPECT_GT(stall, 30000);
}

// Renders a triangle at two frequency settings. The pitch measured over a 10 s window must match
// reg × clock / 2^24 within 0.01 Hz.
TEST(SidTargets, PitchIsExact) {
    for (const int reg : {0x1CD6, 0x0800}) {
        Stream s;
        s.add(0.001, 0, reg & 0xFF);
        s.add(0.001, 1, reg >> 8);
        s.add(0.001, 5, 0x00);
        s.add(0.001, 6, 0xF0);
        s.add(0.001, 24, 0x0F);
        s.add(0.002, 4, 0x11);
        const auto out = measure::render(s, 11.0);
        const double expected = reg * measure::clock_hz / 16777216.0;
        check_near("pitch " + hex(reg) + " Hz", measure::pitch_hz(measure::window(out, 0.5, 10.5)),
                   expected, 0.01);
    }
}

// ---- A steady 220 Hz saw or pulse through the filter, FC stepped every 0.5 s.

namespace {

// The frequency word of the 220 Hz tone; tone_f0 is this word times the clock over 2^24.
constexpr int tone_frequency = 0x0EA2;
constexpr double tone_f0 = tone_frequency * measure::clock_hz / 16777216.0;
constexpr int tone_segments = 33;

// The cutoff rises by 0x40 per segment for 32 segments, from 0 to 0x7C0, and the 33rd is 0x7FF,
// the wide-open setting the passband gain is read from.
int tone_fc(int i) { return i < 32 ? 0x40 * i : 0x7FF; }
// Segment i starts at 0.25 + 0.5·i s, so the last starts at 16.25 s and the 16.75 s render gives
// it its full half second.
double tone_segment_start(int i) { return 0.25 + 0.5 * i; }
constexpr double tone_seconds = 16.75;

struct Tone {
    int reg4;   // $21 saw, $41 pulse
    int reg6;   // sustain
    int reg24;  // mode and volume
};

Stream tone_stream(const Tone& tone, int resonance, bool routed) {
    // Resonance goes in the upper nibble and routing in bit 0: resonance 8 gives 0x81 routed and
    // 0x80 unrouted.
    const int reg23 = resonance << 4 | (routed ? 1 : 0);
    Stream s;
    s.add(0.001, 0, tone_frequency & 0xFF);
    s.add(0.001, 1, tone_frequency >> 8);
    s.add(0.001, 2, 0x00);
    s.add(0.001, 3, 0x08);
    s.add(0.001, 5, 0x00);
    s.add(0.001, 6, tone.reg6);
    s.add_fc(0.001, 0);
    s.add(0.001, 23, reg23);
    s.add(0.001, 24, tone.reg24);
    s.add(0.002, 4, tone.reg4);
    // Registers 23 and 24 are written again with unchanged values at each cutoff step, in both the
    // routed and the unrouted stream.
    for (int i = 0; i < tone_segments; ++i) {
        s.add_fc(tone_segment_start(i), tone_fc(i));
        s.add(tone_segment_start(i), 23, reg23);
        s.add(tone_segment_start(i), 24, tone.reg24);
    }
    return s;
}

// The 16384-sample window of segment i.
std::span<const double> tone_window(const std::vector<double>& x, int i) {
    // The window starts 0.12 s into the segment; the min calls keep the span inside the render if
    // it ends early.
    const std::size_t from = measure::sample_at(tone_segment_start(i) + 0.12);
    return std::span<const double>(x).subspan(std::min(from, x.size()),
                                              std::min<std::size_t>(16384, x.size() - from));
}

// H of every segment of a stream over its unfiltered companion. The companion's routing is
// the only difference, so one companion serves every resonance and mode of a tone.
std::vector<measure::HarmonicResponse> tone_responses(const Tone& tone, int resonance,
                                                      const std::vector<double>& plain) {
    const auto filtered = measure::render(tone_stream(tone, resonance, true), tone_seconds);
    const int step = tone.reg4 == 0x41 ? 2 : 1;  // a square has no even harmonics
    std::vector<measure::HarmonicResponse> out;
    // Up to 90 harmonics are measured for each segment; for the pulse the even ones are stepped
    // over.
    for (int i = 0; i < tone_segments; ++i)
        out.push_back(measure::harmonic_response(tone_window(filtered, i), tone_window(plain, i),
                                                 tone_f0, 90, step));
    return out;
}

// The unrouted render at resonance 0, shared as the companion by every resonance of a tone.
std::vector<double> tone_plain(const Tone& tone) {
    return measure::render(tone_stream(tone, 0, false), tone_seconds);
}

// A corner against its tabled figure, marks included: a mark is met by the same mark or by a
// figure within the tolerance of the band's end.
void check_corner(const std::string& what, double measured, double target, double top_hz,
                  double octaves = sixth_octave) {
    // The open_above and open_below marks are printed as 99999 Hz and 0 Hz.
    const auto shown = [&](double v) {
        return v == measure::open_above ? 99999.0 : v == measure::open_below ? 0.0 : v;
    };
    bool ok = false;
    const double bottom_hz = tone_f0;
    // A target of above is met by an open top, or by a crossing no more than the tolerance under
    // top_hz: for the saw's 90 × 220 = 19800 Hz, about 17640 Hz or higher.
    if (target == music::above) {
        ok = measured == measure::open_above ||
             (measured > 0.0 && measured >= top_hz * std::pow(2.0, -octaves));
    } else if (target == music::below) {
        ok = measured == measure::open_below ||
             (measured > 0.0 && measured <= bottom_hz * std::pow(2.0, octaves));
    } else {
        // An open end stands for the band's end: a crossing just past it may lie within reach.
        const double m = measured == measure::open_above   ? std::max(top_hz, target)
                         : measured == measure::open_below ? std::min(bottom_hz, target)
                                                           : measured;
        ok = std::abs(std::log2(m / target)) <= octaves;
    }
    report(what, shown(measured), shown(target), octaves, "oct", ok);
    expect_row(what, ok, std::to_string(shown(measured)) + " Hz");
}

// A peak's level, and its position where it stands +3 dB or more above its reference.
void check_peak(const std::string& what, const measure::TonePeak& peak, const music::Peak& target,
                bool place_matters) {
    // The level is always checked, within 1.5 dB. The position is checked only for peaks of 3 dB
    // or more, within a third of an octave, against a fixed 20 kHz top.
    check_db(what, peak.db, target.db, 1.5);
    if (place_matters && target.db >= 3.0)
        check_corner(what + " at", peak.hz, target.hz, 20000.0, 1.0 / 3.0);
}

// Saw and pulse at sustain 0xF0 and 0x80, in the column order of the tables and of tone_names.
constexpr std::array<Tone, 4> low_pass_tones{
    {{0x21, 0xF0, 0x1F}, {0x21, 0x80, 0x1F}, {0x41, 0xF0, 0x1F}, {0x41, 0x80, 0x1F}}};
constexpr std::array<const char*, 4> tone_names{"saw S15", "saw S8", "pulse S15", "pulse S8"};

// H - G of the saw S15 at chosen harmonics where the cutoff is low.
void check_tone_shape(const std::string& name, const measure::HarmonicResponse& r, double g,
                      const music::ShapeRow& row) {
    // The harmonic numbers of the nine table columns: row[k] belongs to harmonics[k], and r.db
    // holds harmonic 1 at index 0.
    constexpr std::array<int, 9> harmonics{1, 2, 3, 4, 6, 8, 12, 16, 24};
    for (std::size_t k = 0; k < harmonics.size(); ++k) {
        if (row[k] < -20.0) continue;  // near the distortion floor: informative only
        check_db(name + " H" + std::to_string(harmonics[k]),
                 r.db[static_cast<std::size_t>(harmonics[k] - 1)] - g, row[k], 1.5);
    }
}

// Runs all 33 cutoffs for each of the four tones at one resonance. gain_column picks that
// resonance's column of passband_gain; shape, when given, adds harmonic-shape rows for the saw
// S15.
void check_tone_low_pass(int resonance, const std::array<music::LowPassRow, 33>& rows,
                         std::size_t gain_column,
                         const std::array<music::ShapeRow, 12>* shape = nullptr) {
    for (std::size_t c = 0; c < low_pass_tones.size(); ++c) {
        const auto& tone = low_pass_tones[c];
        const auto r = tone_responses(tone, resonance, tone_plain(tone));
        // The passband gain: the first three harmonics used, with the filter wide open.
        const double g = (r.back().db[0] + r.back().db[1] + r.back().db[2]) / 3.0;
        const std::string name =
            std::string("tone LP r") + std::to_string(resonance) + " " + tone_names[c];
        check_db(name + " G", g, music::passband_gain[c][gain_column], 1.5);
        // The top of the measured band is the 89th harmonic for the pulse, whose even harmonics
        // are skipped, and the 90th for the saw.
        const double top = tone.reg4 == 0x41 ? 89 * tone_f0 : 90 * tone_f0;
        for (int i = 0; i < tone_segments; ++i) {
            const auto lp = measure::tone_low_pass(r[static_cast<std::size_t>(i)], g);
            const auto& cell = rows[static_cast<std::size_t>(i)][c];
            const std::string at = name + " FC " + hex(tone_fc(i));
            check_corner(at + " f-3dB", lp.f3, cell.f3, top);
            check_peak(at + " peak", lp.peak, cell.peak, true);
            // Shape rows cover only the first tone, and only as many leading segments as the shape
            // table has rows.
            if (c == 0 && shape && static_cast<std::size_t>(i) < shape->size())
                check_tone_shape(at, r[static_cast<std::size_t>(i)], g,
                                 (*shape)[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace

// Resonances 0 and 15 add the shape checks; resonance 8 does not.
TEST(SidTargets, ToneLowPassResonance0) {
    check_tone_low_pass(0, music::low_pass_r0, 0, &music::shape_r0);
}

TEST(SidTargets, ToneLowPassResonance8) { check_tone_low_pass(8, music::low_pass_r8, 1); }

TEST(SidTargets, ToneLowPassResonance15) {
    check_tone_low_pass(15, music::low_pass_r15, 2, &music::shape_r15);
}

// Band pass with register 24 at 0x2F. One plain companion serves both resonances, which are
// columns 0 and 1 of the table.
TEST(SidTargets, ToneBandPass) {
    constexpr Tone saw{0x21, 0xF0, 0x2F};
    const auto plain = tone_plain(saw);
    const double top = 90 * tone_f0;
    for (const auto& [column, resonance] : {std::pair{0, 0}, std::pair{1, 8}}) {
        const auto r = tone_responses(saw, resonance, plain);
        for (int i = 0; i < tone_segments; ++i) {
            const auto bp = measure::tone_band_pass(r[static_cast<std::size_t>(i)]);
            const auto& cell =
                music::band_pass[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)];
            const std::string at =
                "tone BP r" + std::to_string(resonance) + " FC " + hex(tone_fc(i));
            // Cells marked missing have no centre to check.
            if (cell.centre != music::missing) {
                // The centre is the geometric mean of the two edges, e.g. edges at 1000 and 4000
                // Hz give 2000 Hz; if either edge is unmeasured, the centre is reported as an open
                // top.
                const double centre =
                    bp.lower > 0.0 && bp.upper > 0.0 ? std::sqrt(bp.lower * bp.upper) : 0.0;
                check_corner(at + " centre", centre > 0.0 ? centre : measure::open_above,
                             cell.centre, top);
            }
            check_corner(at + " lower", bp.lower, cell.lower, top);
            check_corner(at + " upper", bp.upper, cell.upper, top);
            check_peak(at + " peak", bp.peak, cell.peak, false);
        }
    }
}

// High pass with register 24 at 0x4F, laid out the same way as the band-pass test.
TEST(SidTargets, ToneHighPass) {
    constexpr Tone saw{0x21, 0xF0, 0x4F};
    const auto plain = tone_plain(saw);
    const double top = 90 * tone_f0;
    for (const auto& [column, resonance] : {std::pair{0, 0}, std::pair{1, 8}}) {
        const auto r = tone_responses(saw, resonance, plain);
        for (int i = 0; i < tone_segments; ++i) {
            const auto hp = measure::tone_high_pass(r[static_cast<std::size_t>(i)]);
            const auto& cell =
                music::high_pass[static_cast<std::size_t>(i)][static_cast<std::size_t>(column)];
            const std::string at =
                "tone HP r" + std::to_string(resonance) + " FC " + hex(tone_fc(i));
            // Informative cells skip the corner check but still check R, the floor and the peak.
            if (!cell.informative) check_corner(at + " f-3dB", hp.f3, cell.f3, top);
            check_db(at + " R", hp.reference, cell.reference, 1.5);
            // The 220 Hz level against R is checked only where it is tabled at -30 dB or above,
            // with a 3 dB tolerance.
            if (cell.floor >= -30.0) check_db(at + " 220 Hz re. R", hp.floor, cell.floor, 3.0);
            check_peak(at + " peak", hp.peak, cell.peak, true);
        }
    }
}
