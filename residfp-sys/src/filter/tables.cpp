// The filter's tables per setting: the integrators' coefficient per effective register value,
// with its rounding dither, and each mechanism's part per register value, read along the
// middle curve by how shut the transistor is. Nothing here is fitted: every figure named *_6581
// comes from the fitted_*.hpp headers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "detail/det_math.hpp"
#include "filter/curve.hpp"
#include "filter/fitted_curve.hpp"
#include "filter/fitted_lifts.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/parts.hpp"
#include "filter/shape.hpp"
#include "residfp/filter.hpp"

namespace residfp {

namespace filter6581 {

// Each mechanism's part at one register value, before its table's scale: 0 .. 1 for how far it
// comes in, or the figure of a table point there.
struct TableParts {
    // Where a part is a share that fades in, 0 means absent; the three members that start at 1
    // (loud_free, even_keep, slow) are what gets written for any model other than the 6581, where
    // none of the parts functions runs.
    double loud = 0.0;
    double loud_free = 1.0;
    double swing = 0.0;
    double even_keep = 1.0;
    double even_open = 0.0;
    double even_open_resonant = 0.0;
    double even_open_ring = 0.0;
    double leak = 0.0;
    double tone_leak = 0.0;
    double tone_low = 0.0;
    double skew = 0.0;
    double tone = 0.0;
    double tone_rise = 0.0;
    double slow = 1.0;
    double low_swing = 0.0;
    double load = 0.0;
    double feedback = 0.0;
    double resonant = 0.0;
    double saw_damping = 0.0;
    double resonant_open = 0.0;
    double saw_damping_resonant = 0.0;
    double resonant_turn = 0.0;
    double turn_held = 0.0;
    double loud_held = 0.0;
    double resonant_low_band = 0.0;
    double plain_low_band = 0.0;
    double plain_low_band_resonant = 0.0;
    double quiet_saw = 0.0;
    double quiet_resonant = 0.0;
    double resonant_bottom = 0.0;
    double bottom_rise = 0.0;
    double even_cut = 0.0;
    double even_lift = 0.0;
    double band_lag = 0.0;
    double band_lag_resonant = 0.0;
    double high_band_turn = 0.0;
    double ring_top = 0.0;
    double ring_corner = 0.0;
    double ring_ease = 0.0;
    double ring_held = 0.0;
    double steady_ring = 0.0;
    double steady_band = 0.0;
    double quiet_steady = 0.0;
    double quiet_held = 0.0;
    double shelf = 0.0;
    double plain_lag = 0.0;
    double plain_lag_out = 0.0;
    double low_shelf = 0.0;
    double low_share = 0.0;
    double low_damp = 0.0;
    double low_open = 0.0;
    double low_band = 0.0;
    double low_high = 0.0;
    double low_hz = 0.0;
    double low_top_hz = 0.0;
    double low_steep = 0.0;
    double low_top_steep = 0.0;
    double low_cut = 0.0;
    // Starts at the cut table's first point, which is also what table_point gives at 0, so
    // shelf_cut_follow gets the same corner whether or not lift_parts runs.
    double low_cut_hz = resonant_low_shelf_cut_hz_6581[0];
    double low_cut_two = 0.0;
    double low_cut_peak = 0.0;
    double low_ring = 0.0;
    double quiet_low = 0.0;
    double quiet_share = 0.0;
    double quiet_damp = 0.0;
    double quiet_hz = 0.0;
    double quiet_top_hz = 0.0;
    double quiet_open = 0.0;
    double quiet_even = 0.0;
    double steady_swing = 0.0;
    double steady_share = 0.0;
    double steady_damp = 0.0;
    // Set from at alone in lift_parts; decides both the steady damping and which time constant
    // steady_follow uses.
    bool steady_top = false;
    double quiet_high = 0.0;
    // Where the square's tables are read; rebuild_cutoff_table sets it to the 6581's `at`, and it
    // stays 0 for other models, which reads their first points.
    double square_at = 0.0;
    double square_steady = 0.0;
};

}  // namespace filter6581

using namespace filter6581;

namespace {

// Dither added when a cutoff coefficient is rounded to its table value: 1024 values in
// [-0.5, 0.5) from a fixed 32-bit xorshift sequence.
constexpr std::array<double, 1024> make_dither() {
    // Built at compile time, so every run and every rebuild draws from the same sequence.
    std::array<double, 1024> table{};
    // Fixed nonzero seed; a xorshift state of 0 would stay 0 forever.
    std::uint32_t x = 0x2545F491u;
    for (auto& d : table) {
        // The three shift-and-xor steps (13, 17, 5) of a 32-bit xorshift generator, applied once
        // per entry in array order.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The top 24 bits over 2^24 give [0, 1); subtracting 0.5 centres it on zero.
        d = static_cast<double>(x >> 8) / 16777216.0 - 0.5;
    }
    return table;
}
constexpr auto dither_table = make_dither();
// 2^-24, so dither * coefficient_step stays within half a rounding step either way: [-2^-25,
// 2^-25).
constexpr double coefficient_step = 1.0 / (1 << 24);  // the tables' rounding step

// The signal's openings, the resonance network's drive and what it holds, and the tone's parts,
// at register value x, which the middle curve takes at `at`.
void opening_parts(TableParts& p, double x, double at, double curve, double range) {
    // Only loud mixes in the register value x itself, through loud_keep with the curve settings;
    // every other part here depends on `at` alone.
    p.loud = fade_out(at, loud_fade_6581) * loud_keep(x, curve, range);
    p.loud_free = ramp(at, loud_most_from_6581, loud_most_gone_6581);
    p.swing = fade_out(at, swing_fade_6581);
    p.even_keep = correction_at(even_swing_keep_6581, at);
    // Shared rise: even_open and even_open_resonant come in together and differ only in how they
    // fall.
    const double even_open_rise = ramp(at, even_open_from_6581, even_open_full_6581);
    // The same as window() with the even_open bounds, written out to reuse the rise.
    p.even_open = even_open_rise * (1.0 - ramp(at, even_open_fade_6581, even_open_gone_6581));
    p.even_open_ring = window(at, even_open_ring_from_6581, even_open_ring_full_6581,
                              even_open_ring_fade_6581, even_open_ring_gone_6581);
    // The resonant fall starts even_open_resonant_6581 later and ends twice that later, so it is
    // also wider. For example, fade 10, gone 20 and shift 5 give a fall from 15 to 30.
    p.even_open_resonant =
        even_open_rise * (1.0 - ramp(at, even_open_fade_6581 + even_open_resonant_6581,
                                     even_open_gone_6581 + 2.0 * even_open_resonant_6581));
    p.leak = ramp(at, band_leak_from_6581, band_leak_full_6581);
    p.tone_low =
        window(at, tone_low_from_6581, tone_low_full_6581, tone_low_fade_6581, tone_low_gone_6581);
    p.tone_leak = window(at, high_leak_tone_from_6581, high_leak_tone_full_6581,
                         high_leak_tone_fade_6581, high_leak_tone_gone_6581);
    // Rises over skew_ramp_6581 register values from skew_rise_6581, while a fade to 0 at
    // skew_fade_6581 scales it down throughout.
    p.skew =
        ramp(at, skew_rise_6581, skew_rise_6581 + skew_ramp_6581) * fade_out(at, skew_fade_6581);
    p.tone = ramp(at, tone_from_6581, tone_full_6581);
    // Its fall starts at tone_from_6581, where p.tone begins to rise, so the two hand over at that
    // point.
    p.tone_rise =
        window(at, tone_rise_from_6581, tone_rise_full_6581, tone_from_6581, tone_rise_gone_6581);
    p.slow = ramp(at, tone_slow_from_6581, tone_slow_full_6581);
    // Shares skew's fade-out, so low_swing and skew both reach 0 at skew_fade_6581.
    p.low_swing = ramp(at, low_swing_rise_6581, low_swing_full_6581) * fade_out(at, skew_fade_6581);
    p.load = ramp(at, load_from_6581, load_full_6581);
    p.feedback = ramp(at, skew_feedback_from_6581, skew_feedback_full_6581);
    p.resonant = ramp(at, resonant_shift_from_6581, resonant_shift_full_6581);
    // One fade for both saw dampings; they differ only in where their rise starts, and both are
    // full at saw_damping_full_6581.
    const double saw_fade = 1.0 - ramp(at, saw_damping_fade_6581, saw_damping_gone_6581);
    p.saw_damping = ramp(at, saw_damping_from_6581, saw_damping_full_6581) * saw_fade;
    p.saw_damping_resonant =
        ramp(at, saw_damping_resonant_from_6581, saw_damping_full_6581) * saw_fade;
    p.quiet_saw = window(at, quiet_saw_from_6581, quiet_saw_full_6581, quiet_saw_fade_6581,
                         quiet_saw_gone_6581);
    // The fall starts where the rise ends, so this is a peak at quiet_resonant_full_6581 rather
    // than a plateau.
    p.quiet_resonant = window(at, quiet_resonant_from_6581, quiet_resonant_full_6581,
                              quiet_resonant_full_6581, quiet_resonant_gone_6581);
    p.resonant_open = ramp(at, resonant_open_from_6581, resonant_open_full_6581) *
                      fade_out(at, resonant_open_gone_6581);
    p.resonant_turn = window(at, resonant_turn_from_6581, resonant_turn_full_6581,
                             resonant_turn_fade_6581, resonant_turn_gone_6581);
    // A sum of three peaks, each with its fall starting at its own full point. The low one starts
    // at register value 0, and the other two carry their own weights. Where they overlap, the sum
    // can pass 1.
    p.loud_held = window(at, resonant_loud_held_from_6581, resonant_loud_held_full_6581,
                         resonant_loud_held_full_6581, resonant_loud_held_gone_6581) +
                  resonant_loud_held_low_6581 * window(at, 0.0, resonant_loud_held_low_full_6581,
                                                       resonant_loud_held_low_full_6581,
                                                       resonant_loud_held_low_gone_6581) +
                  resonant_loud_held_mid_6581 *
                      window(at, resonant_loud_held_mid_from_6581, resonant_loud_held_mid_full_6581,
                             resonant_loud_held_mid_full_6581, resonant_loud_held_mid_gone_6581);
    // Rides on resonant_turn and adds a further fall, so it is never larger than p.resonant_turn.
    p.turn_held = p.resonant_turn *
                  (1.0 - ramp(at, resonant_turn_held_fade_6581, resonant_turn_held_gone_6581));
    // Same rise and end as resonant_turn, but with its own fade start.
    p.resonant_low_band = window(at, resonant_turn_from_6581, resonant_turn_full_6581,
                                 resonant_low_band_fade_6581, resonant_turn_gone_6581);
    const double plain_rise = ramp(at, plain_low_band_from_6581, plain_low_band_full_6581);
    // The high band is shared unchanged by both the plain and the resonant low-band sums.
    const double plain_high =
        plain_high_band_6581 * ramp(at, plain_high_band_from_6581, plain_high_band_full_6581) *
        (1.0 - ramp(at, plain_high_band_fade_6581, plain_high_band_gone_6581));
    // Three bands with their own weights, each a rise times a fall: the low one, the middle one
    // and the shared high one.
    p.plain_low_band =
        plain_low_band_6581 * plain_rise *
            (1.0 - ramp(at, plain_low_band_fade_6581, plain_low_band_gone_6581)) +
        plain_middle_band_6581 *
            ramp(at, plain_middle_band_from_6581, plain_middle_band_full_6581) *
            (1.0 - ramp(at, plain_middle_band_fade_6581, plain_middle_band_gone_6581)) +
        plain_high;
    // The resonant variant drops the middle band and ends the low band on its own fade.
    p.plain_low_band_resonant =
        plain_low_band_6581 * plain_rise *
            (1.0 - ramp(at, plain_low_band_resonant_fade_6581, plain_low_band_resonant_gone_6581)) +
        plain_high;
}

// A square's ringing and the shut bottom's hold.
void ringing_parts(TableParts& p, double x, double at) {
    // Held at 1 up to resonant_bottom_fade_6581, then falls to 0.
    p.resonant_bottom = 1.0 - ramp(at, resonant_bottom_fade_6581, resonant_bottom_gone_6581);
    // Goes by the register value x, not by `at`: for example, x equal to half the width gives 0.5,
    // and any x past the width gives 1.
    const double even_bottom = std::min(x / even_ring_bottom_width_6581, 1.0);
    // Moves linearly from the keep figure at x = 0 to 1 at the full width. For example, keep 0.4
    // and half the width give 0.4 + 0.6 * 0.5 = 0.7.
    const double bottom_keep =
        even_ring_bottom_keep_6581 + (1.0 - even_ring_bottom_keep_6581) * even_bottom;
    p.even_lift = bottom_keep * (1.0 - ramp(at, even_ring_fade_6581, even_ring_gone_6581));
    // Takes the larger of the full fade and a partial share with its own later fade, so once the
    // full fade is over, a partial cut can linger until even_ring_partial_gone_6581.
    p.even_cut =
        bottom_keep * std::max(1.0 - ramp(at, even_ring_fade_6581, even_ring_gone_6581),
                               even_ring_partial_6581 * (1.0 - ramp(at, even_ring_partial_fade_6581,
                                                                    even_ring_partial_gone_6581)));
    // Linear from 0 at `at` = 0 to 1 at resonant_turn_from_6581, then held at 1.
    p.bottom_rise = std::min(at / resonant_turn_from_6581, 1.0);
    p.high_band_turn = window(at, high_band_turn_from_6581, high_band_turn_full_6581,
                              high_band_turn_fade_6581, high_band_turn_gone_6581);
    p.band_lag = fade_out(at, band_lag_gone_6581);
    p.band_lag_resonant = 1.0 - ramp(at, band_lag_resonant_fade_6581, band_lag_gone_6581);
    p.ring_top = window(at, even_ring_top_from_6581, even_ring_top_full_6581,
                        even_ring_top_fade_6581, even_ring_top_gone_6581);
    // A peak at the corner's full point. From there to even_ring_held_gone_6581, ring_corner falls
    // exactly as ring_ease below rises, so the two sum to 1 across that stretch.
    p.ring_corner = window(at, even_ring_corner_from_6581, even_ring_corner_full_6581,
                           even_ring_corner_full_6581, even_ring_held_gone_6581);
    p.ring_ease = window(at, even_ring_corner_full_6581, even_ring_held_gone_6581,
                         even_ring_held_gone_6581, even_open_ring_fade_6581);
    p.steady_ring =
        window(at, 0.0, steady_ring_full_6581, steady_ring_full_6581, steady_ring_gone_6581);
    // Copied before the square's hold is added, so quiet_steady excludes the square part.
    p.quiet_steady = p.steady_ring;
    p.square_steady = window(at, even_ring_square_hold_from_6581, even_ring_square_hold_full_6581,
                             even_ring_square_hold_full_6581, even_ring_square_hold_gone_6581);
    p.steady_ring += even_ring_square_steady_6581 * p.square_steady;
    // Starts rising where steady_ring has gone, so the low band takes over after the ring.
    p.steady_band = window(at, steady_ring_gone_6581, even_ring_low_band_full_6581,
                           even_ring_low_band_full_6581, even_ring_low_band_gone_6581);
    p.ring_held = window(at, even_ring_held_from_6581, even_ring_held_full_6581,
                         even_ring_held_fade_6581, even_ring_held_gone_6581);
    // Same rise as ring_held, with its own fall.
    p.quiet_held = window(at, even_ring_held_from_6581, even_ring_held_full_6581,
                          even_ring_quiet_held_fade_6581, even_ring_quiet_held_gone_6581);
}

// A saw's held swing: the lifts, bands and lags of the low-pass output, and the held swing.
void lift_parts(TableParts& p, double at) {
    p.plain_lag = window(at, plain_lag_from_6581, plain_lag_full_6581, plain_lag_full_6581,
                         plain_lag_gone_6581);
    // Own rise, but the same fall as plain_lag, starting at plain_lag_full_6581.
    p.plain_lag_out = window(at, plain_lag_out_from_6581, plain_lag_out_full_6581,
                             plain_lag_full_6581, plain_lag_gone_6581);
    p.shelf = window(at, resonant_shelf_from_6581, resonant_shelf_full_6581,
                     resonant_shelf_fade_6581, resonant_shelf_gone_6581);
    // The weight by which the low-shelf table figures enter the shelf tables in write_tables; 0
    // past resonant_low_shelf_gone_6581.
    p.low_shelf = 1.0 - ramp(at, resonant_low_shelf_fade_6581, resonant_low_shelf_gone_6581);
    // table_point reads a table with one point every resonant_low_shelf_step_6581 of `at`. For
    // example, at = 2.5 steps gives halfway between points 2 and 3, and values past the last point
    // hold it.
    p.low_share = table_point(resonant_low_shelf_6581, at);
    p.low_damp = table_point(resonant_low_shelf_damping_6581, at);
    p.low_hz = table_point(resonant_low_shelf_from_hz_6581, at);
    p.low_top_hz = table_point(resonant_low_shelf_to_hz_6581, at);
    p.low_steep = table_point(resonant_low_shelf_steep_6581, at);
    p.low_top_steep = table_point(resonant_low_shelf_top_steep_6581, at);
    p.low_cut = table_point(resonant_low_shelf_cut_6581, at);
    p.low_cut_hz = table_point(resonant_low_shelf_cut_hz_6581, at);
    p.low_cut_two = table_point(resonant_low_shelf_cut_two_6581, at);
    p.low_cut_peak = table_point(resonant_low_shelf_cut_peak_6581, at);
    p.low_ring = table_point(resonant_low_shelf_ring_6581, at);
    p.low_open = table_point(resonant_low_shelf_open_6581, at);
    p.low_band = table_point(resonant_low_shelf_band_6581, at);
    p.low_high = table_point(resonant_low_shelf_high_6581, at);
    // These four quiet figures are table points here and are blended toward the even shelf's
    // figures further down.
    p.quiet_share = table_point(quiet_low_shelf_6581, at);
    p.quiet_damp = table_point(quiet_low_shelf_damping_6581, at);
    p.quiet_hz = table_point(quiet_low_shelf_from_hz_6581, at);
    p.quiet_top_hz = table_point(quiet_low_shelf_to_hz_6581, at);
    p.quiet_open = table_point(quiet_low_shelf_open_6581, at);
    p.quiet_even = window(at, quiet_even_shelf_from_6581, quiet_even_shelf_full_6581,
                          quiet_even_shelf_full_6581, quiet_even_shelf_gone_6581);
    p.steady_swing = window(at, steady_swing_from_6581, steady_swing_full_6581,
                            steady_swing_fade_6581, steady_swing_gone_6581);
    const double steady_low = window(at, steady_swing_low_from_6581, steady_swing_low_full_6581,
                                     steady_swing_low_fade_6581, steady_swing_low_gone_6581);
    // The windows do not meet: each keeps its own share and damping.
    p.steady_share = p.steady_swing > 0.0 ? steady_swing_share_6581 : steady_swing_low_share_6581;
    p.steady_damp =
        p.steady_swing > 0.0 ? steady_swing_damping_6581 : steady_swing_low_damping_6581;
    // Adds the low window's hold with its own weight, after the choice above so that choice rests
    // on the main window alone.
    p.steady_swing += steady_swing_low_hold_6581 * steady_low;
    const double steady_mid = window(at, steady_swing_mid_from_6581, steady_swing_mid_full_6581,
                                     steady_swing_mid_fade_6581, steady_swing_mid_gone_6581);
    // Order matters: the middle window overrides the share and damping wherever it is open, and
    // the top below overrides both again.
    if (steady_mid > 0.0) {
        p.steady_share = steady_swing_mid_share_6581;
        p.steady_damp = steady_swing_mid_damping_6581;
        p.steady_swing += steady_mid;
    }
    // A hard threshold: from steady_swing_top_from_6581 up, the top damping and the main share
    // apply, whatever the windows give.
    p.steady_top = at >= steady_swing_top_from_6581;
    if (p.steady_top) {
        p.steady_damp = steady_swing_top_damping_6581;
        p.steady_share = steady_swing_share_6581;
        p.steady_swing += steady_swing_top_6581 *
                          window(at, steady_swing_top_from_6581, steady_swing_top_full_6581,
                                 steady_swing_top_full_6581, steady_swing_top_gone_6581);
    }
    // A linear mix by quiet_even: 0 keeps the table figure and 1 gives the even shelf's. For
    // example, 0.25 moves a quarter of the way. It needs quiet_even computed first.
    const auto blend_even = [&](double v, double even) { return v + (even - v) * p.quiet_even; };
    p.quiet_share = blend_even(p.quiet_share, quiet_even_shelf_6581);
    p.quiet_damp = blend_even(p.quiet_damp, quiet_even_shelf_damping_6581);
    p.quiet_hz = blend_even(p.quiet_hz, quiet_even_shelf_from_hz_6581);
    p.quiet_top_hz = blend_even(p.quiet_top_hz, quiet_even_shelf_to_hz_6581);
    // Same rise as ring_top, with the quiet fall.
    p.quiet_low = window(at, even_ring_top_from_6581, even_ring_top_full_6581,
                         even_ring_quiet_fade_6581, even_ring_quiet_gone_6581);
    // Its rise is full at even_ring_top_fade_6581, where ring_top starts to fall.
    p.quiet_high = window(at, even_ring_quiet_high_from_6581, even_ring_top_fade_6581,
                          even_ring_quiet_high_fade_6581, even_ring_quiet_high_gone_6581);
}

// Each table's entry at register value fc from the parts there.
void write_tables(Tables& t, std::size_t fc, const TableParts& p, double clock_hz) {
    // Shifts are multiplied by table_steps, which turns a shift in register values into a count of
    // w entries, since w holds table_steps entries per register value. Shares and dampings below
    // are not scaled this way.
    t.loud[fc] = static_cast<float>(loud_shift_6581 * p.loud * table_steps);
    t.loud_free[fc] = static_cast<float>(p.loud_free);
    t.swing[fc] = static_cast<float>(swing_shift_6581 * p.swing * table_steps);
    t.even_keep[fc] = static_cast<float>(p.even_keep);
    t.even_open[fc] = static_cast<float>(even_open_6581 * p.even_open * table_steps);
    t.even_open_ring[fc] = static_cast<float>(even_open_ring_6581 * p.even_open_ring * table_steps);
    t.even_open_resonant[fc] =
        static_cast<float>(even_open_6581 * p.even_open_resonant * table_steps);
    // A share with its scale and no table_steps: it is not a shift.
    t.band_leak[fc] = static_cast<float>(band_leak_resonance_6581 * p.leak);
    t.tone_leak[fc] = static_cast<float>(high_leak_tone_6581 * p.tone_leak);
    t.tone_low[fc] = static_cast<float>(p.tone_low);
    t.skew[fc] = static_cast<float>(skew_shift_6581 * p.skew * table_steps);
    t.tone[fc] = static_cast<float>(p.tone);
    t.tone_rise[fc] = static_cast<float>(p.tone_rise);
    t.tone_slow[fc] = static_cast<float>(p.slow);
    t.load[fc] = static_cast<float>(p.load);
    t.low_swing[fc] = static_cast<float>(low_swing_shift_6581 * p.low_swing * table_steps);
    t.skew_feedback[fc] = static_cast<float>(skew_feedback_6581 * p.feedback);
    t.resonant[fc] = static_cast<float>(p.resonant);
    t.saw_damping[fc] = static_cast<float>(saw_damping_6581 * p.saw_damping);
    t.saw_damping_resonant[fc] =
        static_cast<float>(saw_damping_6581 * saw_damping_resonant_6581 * p.saw_damping_resonant);
    // Both resonant openings, each with its own weight, turned into a shift with the skew's scale.
    t.resonant_skew[fc] = static_cast<float>(
        (resonant_open_skew_6581 * p.resonant_open + resonant_turn_skew_6581 * p.resonant_turn) *
        skew_shift_6581 * table_steps);
    t.low_band[fc] = static_cast<float>(resonant_low_band_6581 * p.resonant_low_band);
    t.turn_held[fc] = static_cast<float>(resonant_turn_held_6581 * p.turn_held);
    t.loud_held[fc] = static_cast<float>(resonant_loud_held_6581 * p.loud_held);
    t.plain_low_band[fc] = static_cast<float>(p.plain_low_band);
    t.plain_low_band_resonant[fc] = static_cast<float>(p.plain_low_band_resonant);
    t.quiet_saw[fc] = static_cast<float>(quiet_saw_shift_6581 * p.quiet_saw * table_steps);
    t.quiet_resonant[fc] = static_cast<float>(quiet_resonant_damping_6581 * p.quiet_resonant);
    t.bottom[fc] = static_cast<float>(p.resonant_bottom);
    t.even_cut[fc] = static_cast<float>(p.even_cut);
    t.ring_top[fc] = static_cast<float>(p.ring_top);
    // Across the stretch where ring_corner and ring_ease sum to 1, this moves linearly from the
    // corner's damping to the ease's.
    t.ring_corner_damping[fc] = static_cast<float>(even_ring_corner_damping_6581 * p.ring_corner +
                                                   even_ring_ease_damping_6581 * p.ring_ease);
    t.ring_corner_band[fc] = static_cast<float>(even_ring_ease_band_6581 * p.ring_ease);
    t.quiet_corner_damping[fc] =
        static_cast<float>(even_ring_quiet_corner_damping_6581 * p.ring_corner);
    t.quiet_corner_band[fc] = static_cast<float>(even_ring_quiet_corner_band_6581 * p.ring_corner);
    t.ring_held[fc] = static_cast<float>(p.ring_held);
    t.steady_ring[fc] = static_cast<float>(p.steady_ring);
    t.steady_band[fc] = static_cast<float>(even_ring_low_band_6581 * p.steady_band);
    {
        // The square's frequency, lift and damping are read at square_at. The two followers'
        // corners sit width times below and above hz; for example, width 2 gives hz/2 and 2 * hz.
        const double hz = table_point(even_ring_square_hz_6581, p.square_at);
        t.square_lift[fc] =
            static_cast<float>(table_point(even_ring_square_lift_6581, p.square_at));
        t.square_damping[fc] =
            static_cast<float>(table_point(even_ring_square_damping_6581, p.square_at));
        t.square_open[fc] =
            static_cast<float>(even_ring_square_open_6581 * p.square_steady * table_steps);
        t.square_lo[fc] = pole_follow(hz / even_ring_square_width_6581, clock_hz);
        t.square_hi[fc] = pole_follow(hz * even_ring_square_width_6581, clock_hz);
    }
    t.quiet_steady[fc] =
        static_cast<float>(even_ring_quiet_steady_open_6581 * p.quiet_steady * table_steps);
    t.quiet_held[fc] = static_cast<float>(p.quiet_held);
    // The middle window's shelf plus the low-shelf table share weighted by low_shelf;
    // shelf_damping below is built the same way.
    t.shelf[fc] = static_cast<float>(resonant_shelf_6581 * p.shelf + p.low_share * p.low_shelf);
    t.shelf_damping[fc] =
        static_cast<float>(resonant_shelf_damping_6581 * p.shelf + p.low_damp * p.low_shelf);
    // The lift's lower corner, and its upper one where it is a band (0 where it levels off).
    {
        t.quiet_shelf[fc] = static_cast<float>(p.quiet_share);
        t.quiet_shelf_damping[fc] = static_cast<float>(p.quiet_damp);
        t.quiet_shelf_open[fc] = static_cast<float>(p.quiet_open * table_steps);
        t.shelf_open[fc] = static_cast<float>(p.low_open * p.low_shelf * table_steps);
        t.shelf_band[fc] = static_cast<float>(p.low_band * p.low_shelf);
        t.shelf_high[fc] = static_cast<float>(p.low_high * p.low_shelf);
        t.quiet_even[fc] = static_cast<float>(p.quiet_even);
        t.steady_swing[fc] = static_cast<float>(p.steady_swing);
        t.steady_swing_share[fc] = static_cast<float>(p.steady_share);
        t.steady_swing_damping[fc] = static_cast<float>(p.steady_damp);
        // A linear share of 1 / (seconds * clock). For example, 0.01 s at 1 MHz gives 0.0001 per
        // step. The top's time constant applies where steady_top is set.
        t.steady_follow[fc] = static_cast<float>(
            1.0 / ((p.steady_top ? steady_swing_top_seconds_6581 : steady_swing_seconds_6581) *
                   clock_hz));
        t.quiet_shelf_follow[fc] = pole_follow(p.quiet_hz, clock_hz);
        t.quiet_shelf_top_follow[fc] = pole_follow(p.quiet_top_hz, clock_hz);
        // With the low shelf gone, the follower falls back to the fixed resonant_shelf_hz_6581
        // corner and the top follower is 0.
        const double hz = p.low_shelf > 0.0 ? p.low_hz : resonant_shelf_hz_6581;
        t.shelf_follow[fc] = pole_follow(hz, clock_hz);
        t.shelf_top_follow[fc] = p.low_shelf > 0.0 ? pole_follow(p.low_top_hz, clock_hz) : 0.0f;
        t.shelf_steep[fc] = static_cast<float>(p.low_shelf > 0.0 ? p.low_steep : 0.0);
        t.shelf_top_steep[fc] = static_cast<float>(p.low_shelf > 0.0 ? p.low_top_steep : 0.0);
        t.shelf_cut[fc] = static_cast<float>(p.low_shelf > 0.0 ? p.low_cut * p.low_shelf : 0.0);
        // Not gated by low_shelf, unlike its neighbours: it always follows low_cut_hz.
        t.shelf_cut_follow[fc] = pole_follow(p.low_cut_hz, clock_hz);
        t.shelf_cut_two[fc] = static_cast<float>(p.low_shelf > 0.0 ? p.low_cut_two : 0.0);
        t.shelf_cut_peak[fc] = static_cast<float>(p.low_shelf > 0.0 ? p.low_cut_peak : 0.0);
        t.shelf_ring[fc] = static_cast<float>(p.low_shelf > 0.0 ? p.low_shelf * p.low_ring : 0.0);
    }
    t.plain_lag[fc] = static_cast<float>(p.plain_lag);
    t.plain_lag_out[fc] = static_cast<float>(p.plain_lag_out);
    t.quiet_ring_band[fc] = static_cast<float>(even_ring_quiet_band_6581 * p.quiet_low);
    t.quiet_ring_open[fc] = static_cast<float>(
        (even_ring_quiet_open_6581 * p.quiet_low + even_ring_quiet_close_6581 * p.quiet_high) *
        table_steps);
    // Grows with fc itself, so it is 0 at register value 0 and larger for each higher register
    // value while p.even_lift holds.
    t.even_lift[fc] = static_cast<float>(even_ring_lift_6581 * static_cast<double>(fc) *
                                         p.even_lift * table_steps);
    // A base opening plus a rise that grows with bottom_rise, all faded by the bottom's hold.
    t.bottom_open[fc] =
        static_cast<float>((resonant_bottom_open_6581 + resonant_bottom_rise_6581 * p.bottom_rise) *
                           p.resonant_bottom * table_steps);
    t.high_band_turn[fc] = static_cast<float>(high_band_turn_6581 * p.high_band_turn);
    t.band_lag[fc] = static_cast<float>(p.band_lag);
    t.band_lag_resonant[fc] = static_cast<float>(p.band_lag_resonant);
}

}  // namespace

// Fills the fine coefficient table w first, then one entry per register value in every other
// table, then the clock-only followers; it depends on model_, curve_, range_ and clock_hz_.
void Filter::rebuild_cutoff_table() {
    Tables& t = parts_->tables;
    Mechanisms& m = parts_->m;
    for (int i = 0; i < table_size; ++i) {
        // Entries are spaced 1/table_steps apart from table_low, so x can lie below 0 or above
        // cutoff_mask.
        const double x = static_cast<double>(table_low) + static_cast<double>(i) / table_steps;
        // Only the non-6581 path uses the clamped value.
        const double clamped = std::clamp(x, 0.0, static_cast<double>(cutoff_mask));
        double hz = 0.0;
        if (model_ == ChipModel::Mos6581) {
            // Beyond the register's range the curve goes on: the signal can take the
            // effective value there.
            hz = std::min(curve_6581_hz(x, curve_, range_), max_cutoff_hz);
        } else {
            // The cast truncates, so every fine entry between two register values repeats the
            // lower one's cutoff.
            hz = cutoff_hz(static_cast<std::uint16_t>(clamped));
        }
        *dither_counter_ += 1;
        const double dither = dither_table[*dither_counter_ % dither_table.size()];
        // The dither stays within half a coefficient step, spreading the float rounding of
        // neighbouring entries.
        const double w = 2.0 * det::sin_pi(hz / clock_hz_) + dither * coefficient_step;
        t.w[static_cast<std::size_t>(i)] = static_cast<float>(w);
    }
    // One pass per register value; write_tables writes index fc of every table, so each must hold
    // at least as many entries as loud.
    for (std::size_t fc = 0; fc < t.loud.size(); ++fc) {
        // Every register-dependent part below is taken by how shut the transistor is, which
        // shows in the quiet cutoff: the middle curve's register value that gives it.
        TableParts p;
        if (model_ == ChipModel::Mos6581) {
            const double x = static_cast<double>(fc);
            // Each part is read at `at`, not at fc; only opening_parts and ringing_parts also use
            // x.
            const double at = middle_register(curve_6581_hz(x, curve_, range_) * low_pass_corner);
            p.square_at = at;
            opening_parts(p, x, at, curve_, range_);
            ringing_parts(p, x, at);
            lift_parts(p, at);
        }
        // Runs for every model, so the non-6581 tables are also overwritten on each rebuild.
        write_tables(t, fc, p, clock_hz_);
    }
    // The followers' shares per step that the clock alone gives: the mechanisms' own, and the
    // corners that the settings choose among.
    m.shares = {.swing = static_cast<float>(1.0 / (swing_seconds_6581 * clock_hz_)),
                .rest = static_cast<float>(1.0 / (low_rest_seconds_6581 * clock_hz_)),
                .low_swing = static_cast<float>(1.0 / (low_swing_seconds_6581 * clock_hz_)),
                .skew = static_cast<float>(1.0 / (resonant_bottom_seconds_6581 * clock_hz_)),
                .decay = static_cast<float>(det::exp(-1.0 / (skew_seconds_6581 * clock_hz_)))};
    // The same linear form as the shares: 1 / (seconds * clock).
    m.tone.level_follow = static_cast<float>(1.0 / (tone_seconds_6581 * clock_hz_));
    m.out.band_follow = pole_follow(band_lag_hz_6581, clock_hz_);
    m.lift.edge_follow = pole_follow(plain_shut_edge_hz_6581, clock_hz_);
    m.plain.follow = static_cast<float>(1.0 / (plain_hold_seconds_6581 * clock_hz_));
    // Kept as 2π * hz / clock, the phase per step of each ring frequency, rather than a
    // pole_follow share.
    for (std::size_t j = 0; j < m.amplifier.ring_follow.size(); ++j) {
        m.amplifier.ring_follow[j] = static_cast<float>(
            2.0 * std::numbers::pi * resonant_low_shelf_ring_hz_6581[j] / clock_hz_);
    }
    // Fixed corners that depend on the clock alone, recomputed whenever the clock changes, since
    // rebuilds read clock_hz_.
    t.lags = {.lag = pole_follow(plain_lag_hz_6581, clock_hz_),
              .band = pole_follow(plain_band_from_hz_6581, clock_hz_),
              .band_top = pole_follow(plain_band_to_hz_6581, clock_hz_),
              .bottom_band = pole_follow(plain_bottom_band_from_hz_6581, clock_hz_),
              .bottom_band_top = pole_follow(plain_bottom_band_to_hz_6581, clock_hz_),
              .low_lag = pole_follow(plain_low_lag_hz_6581, clock_hz_),
              .shut_lag = pole_follow(plain_shut_lag_hz_6581, clock_hz_)};
}

}  // namespace residfp
