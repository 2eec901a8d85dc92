// The mechanisms of the present settings: each one's fields from the register value's entries of
// the tables, taken by the resonance and the switched outputs, and the outputs' gains into the
// mixer. Each write of a filter register sets them here once; the runs only read them. Nothing
// here is fitted: every figure named *_6581 comes from the fitted_*.hpp headers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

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

using namespace filter6581;

namespace {

// The outputs' gains into the mixer, sign included, and the damping they leave, which a steady
// tone's balance takes.
struct Gains {
    float damping = 0.0f;  // 1 / Q
    float low = 0.0f;
    float band = 0.0f;
    float high = 0.0f;
    float high_low = 0.0f;  // the low-pass that leaks into the high-pass output
    float tone_low = 0.0f;  // and what a steady tone adds to it
};

// What every part of the settings reads: the tables and the registers, the register value as
// the windows take it, the resonance's parts, the lone outputs' loads and the shut bottom's
// share; and each part of the settings, set from them.
struct Setting {
    const Tables& t;
    bool stale = true;  // the tables are not yet built for the present curve, range and clock
    bool is_6581 = true;
    bool fitted = false;  // a 6581 with its tables built: its fitted mechanisms take part
    std::size_t fc = 0;   // the register value, as the tables take it
    std::uint8_t resonance = 0;
    std::uint8_t mode = 0;
    double fc_reg = 0.0;               // and as the windows over the register range take it
    double resonant_part = 0.0;        // of the band-pass node's shift the network takes
    double open_part = 0.0;            // past resonance 8: the network's one-way drive
    double band_alone = 0.0;           // the band-pass output alone loads the node
    double high_alone_resonant = 0.0;  // the high-pass output alone, at resonance 8
    double free = 1.0;                 // the part of the loud opening free of its limit
    double bottom = 0.0;               // and the rest
    double high_bottom = 0.0;          // the high-pass output's parts at the shut bottom
    double full_damping = 0.0;         // 1 / Q of the resonance
    float w_load = 1.0f;  // what the resonance network leaves of the integrators' speed

    // The register value's entry of a table; while the tables are stale every entry reads as
    // `while_stale`, 0 unless the figure is a share that keeps everything.
    float entry(const Column& column, float while_stale = 0.0f) const {
        return stale ? while_stale : column[fc];
    }

    void set_openings(Mechanisms& m) const;
    void set_ringing(Mechanisms& m) const;
    void set_lifts(Mechanisms& m) const;
    void set_lags(Mechanisms& m) const;
    void set_limits(Mechanisms& m) const;
    Gains set_outputs(Mechanisms& m) const;
    void set_tone(const Gains& g, Mechanisms& m, RunState& run) const;
};

// The signal's openings of the transistor and the shares of the resonance network.
void Setting::set_openings(Mechanisms& m) const {
    m.loud.shift = is_6581 ? static_cast<float>(signal_shift_6581 * table_steps) : 0.0f;
    const double resonant = entry(t.resonant);
    m.loud.band_shift = static_cast<float>(
        m.loud.shift * (1.0 - (1.0 - resonant_band_shift_6581) * resonant * resonant_part));
    const double skew_all = entry(t.skew) * (1.0 + resonant_skew_6581 * resonant_part) +
                            entry(t.resonant_skew) * open_part;
    // Where the drive takes over, part of the opening follows the swing held by the network.
    const double held_part = fitted ? entry(t.turn_held) * open_part : 0.0;
    m.loud.skew_shift = static_cast<float>(skew_all * (1.0 - held_part));
    m.low_swing.held_shift = static_cast<float>(skew_all * held_part);
    m.loud.loud_held_part = fitted && resonance == 15 ? entry(t.loud_held) : 0.0f;
    // The summer inverts the low-pass output and the band-pass part it carries alike.
    m.low_band.resonant =
        fitted && (mode & 0x1) ? static_cast<float>(-entry(t.low_band) * open_part) : 0.0f;
    const double plain_part =
        resonance <= 8 ? 1.0 - (1.0 - plain_low_band_resonant_6581) * resonance / 8.0
                       : plain_low_band_resonant_6581 * static_cast<double>(15 - resonance) / 7.0;
    // The network's further reach blends in up to resonance 8.
    const double plain_reach = std::min(resonance / 8.0, 1.0);
    m.low_band.plain = fitted && (mode & 0x1)
                           ? static_cast<float>(-((1.0 - plain_reach) * entry(t.plain_low_band) +
                                                  plain_reach * entry(t.plain_low_band_resonant)) *
                                                plain_part)
                           : 0.0f;
    // At resonance 15 a loud saw's steady one-sided swing opens the shut bottom; the network's
    // part grows with the resonance as the opening above.
    m.bottom.open = entry(t.bottom_open);
    m.bottom.band = is_6581 && (mode & 0x1) ? static_cast<float>(-resonant_bottom_band_6581) : 0.0f;
    // The summer inverts the low-pass output's larger level alike.
    m.middle.low = is_6581 && (mode & 0x1) ? static_cast<float>(-resonant_middle_low_6581) : 0.0f;
    m.bottom.on = static_cast<float>(entry(t.bottom) * open_part);
    // A quiet square wave's ringing takes the flicker, growing from resonance 8 to 15.
    m.even_cut.on = static_cast<float>(entry(t.even_cut) * open_part);
    m.even_cut.lift = static_cast<float>(entry(t.even_lift) * open_part);
}

// A square's ringing: how far it holds, damps, opens and passes on.
void Setting::set_ringing(Mechanisms& m) const {
    // Further up a loud square's ringing widens the peak, growing from resonance 8 to 15.
    const double top = entry(t.ring_top) * open_part;
    const double corner_damping = entry(t.ring_corner_damping) * open_part;
    const double corner_band = entry(t.ring_corner_band) * open_part;
    m.ringing.damping = static_cast<float>(even_ring_damping_6581 * top + corner_damping);
    m.ringing.band = is_6581 && (mode & 0x1)
                         ? static_cast<float>(-(even_ring_band_6581 * top + corner_band))
                         : 0.0f;
    m.ringing.open = static_cast<float>(even_ring_open_6581 * top * table_steps);
    const double held = entry(t.ring_held) * open_part;
    m.ringing.held_open = static_cast<float>(even_ring_held_open_6581 * held * table_steps);
    m.ringing.held_damping = static_cast<float>(even_ring_held_damping_6581 * held);
    // The band the network passes on and the damping it adds; the summer inverts the band
    // with the low-pass output.
    const double square_on = fitted && (mode & 0x1) ? open_part : 0.0;
    m.held_ringing.square_lift = static_cast<float>(entry(t.square_lift) * square_on);
    m.held_ringing.square_open = static_cast<float>(entry(t.square_open) * open_part);
    m.held_ringing.square_damping = static_cast<float>(entry(t.square_damping) * square_on);
    m.held_ringing.square_lo = entry(t.square_lo);
    m.held_ringing.square_hi = entry(t.square_hi);
    m.held_ringing.steady_band =
        fitted && (mode & 0x1) ? static_cast<float>(-entry(t.steady_band) * open_part) : 0.0f;
    m.ringing.quiet_steady_open = static_cast<float>(entry(t.quiet_steady) * open_part);
    // At resonance 8 a loud square's ringing holds the shut bottom steady instead.
    // And a quieter square's a little higher up, where the transistor begins to turn on.
    m.held_ringing.quiet_hold =
        fitted ? static_cast<float>(
                     window(fc_reg, quiet_hold_from_6581, quiet_hold_full_6581,
                            quiet_hold_full_6581, quiet_hold_gone_6581) *
                     std::max(0.0, 1.0 - std::abs(resonance - 8.0) / steady_bottom_reach_6581))
               : 0.0f;
    m.held_ringing.steady_bottom =
        fitted ? static_cast<float>(
                     (1.0 - ramp(fc_reg, steady_bottom_fade_6581, steady_bottom_gone_6581)) *
                     std::max(0.0, 1.0 - std::abs(resonance - 8.0) / steady_bottom_reach_6581))
               : 0.0f;
    m.held_ringing.steady_ring = static_cast<float>(entry(t.steady_ring) * open_part);
    const double quiet_held = entry(t.quiet_held) * open_part;
    m.ringing.quiet_held_open =
        static_cast<float>(even_ring_quiet_held_open_6581 * quiet_held * table_steps);
    const double quiet_corner_damping = entry(t.quiet_corner_damping) * open_part;
    m.ringing.quiet_held_damping =
        static_cast<float>(even_ring_quiet_held_damping_6581 * quiet_held + quiet_corner_damping);
    m.ringing.quiet_band =
        fitted && (mode & 0x1)
            ? static_cast<float>(-(entry(t.quiet_ring_band) + entry(t.quiet_corner_band)) *
                                 open_part)
            : 0.0f;
    m.ringing.quiet_open = static_cast<float>(entry(t.quiet_ring_open) * open_part);
}

// A saw's held swing: the low-pass output's lifts and bands with resonance.
void Setting::set_lifts(Mechanisms& m) const {
    Lift& lift = m.lift;
    // A loud saw's held swing lifts the low-pass output and damps the resonance, growing from
    // resonance 8 to 15; the summer inverts the lift with the low-pass output.
    const double on = open_part;
    const bool low_6581 = is_6581 && (mode & 0x1);
    lift.lift = low_6581 ? static_cast<float>(entry(t.shelf) * on) : 0.0f;
    lift.damping = is_6581 ? static_cast<float>(entry(t.shelf_damping) * on) : 0.0f;
    lift.follow = entry(t.shelf_follow);
    lift.top_follow = entry(t.shelf_top_follow);
    lift.steep = entry(t.shelf_steep);
    lift.top_steep = entry(t.shelf_top_steep);
    lift.cut = entry(t.shelf_cut);
    lift.cut_follow = entry(t.shelf_cut_follow);
    m.amplifier.cut_two = entry(t.shelf_cut_two);
    m.amplifier.cut_peak = entry(t.shelf_cut_peak);
    m.amplifier.ring = entry(t.shelf_ring);
    // A quiet saw's held swing lifts a band of it, growing alike.
    m.quiet_lift.lift = low_6581 ? static_cast<float>(entry(t.quiet_shelf) * on) : 0.0f;
    m.quiet_lift.damping = is_6581 ? static_cast<float>(entry(t.quiet_shelf_damping) * on) : 0.0f;
    m.quiet_lift.open = is_6581 ? static_cast<float>(entry(t.quiet_shelf_open) * on) : 0.0f;
    lift.open = low_6581 ? static_cast<float>(entry(t.shelf_open) * on) : 0.0f;
    // The summer inverts the band-pass share with the low-pass output.
    lift.band = low_6581 ? static_cast<float>(-entry(t.shelf_band) * on) : 0.0f;
    // The high-pass node's share it passes on, past the summer's inversion.
    lift.high = low_6581 ? static_cast<float>(entry(t.shelf_high) * on) : 0.0f;
    m.quiet_lift.follow = entry(t.quiet_shelf_follow);
    m.quiet_lift.top_follow = entry(t.quiet_shelf_top_follow);
    m.quiet_lift.even = entry(t.quiet_even);
    m.steady_swing.on = is_6581 ? static_cast<float>(entry(t.steady_swing) * on) : 0.0f;
    m.loud.steady_share = entry(t.steady_swing_share);
    m.steady_swing.damping = entry(t.steady_swing_damping);
    m.steady_swing.follow = entry(t.steady_follow);
}

// Without resonance the held swing makes the low-pass output lag, or lifts a band of it.
void Setting::set_lags(Mechanisms& m) const {
    Lift& lift = m.lift;
    // Without resonance the same held swing makes the low-pass output lag instead (a
    // negative lift taken from the whole output), gone by resonance 8; the integrators
    // open with it only where that amplifier is switched to the summer and loads the node.
    const double lag_part = fitted && (mode & 0x1) ? std::max(0.0, 1.0 - resonance / 8.0) : 0.0;
    bool plain_band = false;  // the lift is the band below the corner without resonance
    float lag_follow = 0.0f;  // the lag's corner, as a share per step
    float lag_knee = 0.0f;    // the held swing the lag or band comes in from
    const double lag_on = entry(t.plain_lag) * lag_part;
    const double lag_out = entry(t.plain_lag_out) * lag_part;
    if (lag_out > 0.0) {
        lift.lift = static_cast<float>(-lag_out);
    }
    lift.lag_open = static_cast<float>(plain_lag_open_6581 * table_steps * lag_on);
    m.plain.hold = static_cast<float>(
        lag_part * (1.0 - ramp(fc_reg, plain_hold_full_6581, plain_hold_gone_6581)));
    m.plain.blend = static_cast<float>(lag_part * plain_blend_share_6581 *
                                       window(fc_reg, plain_blend_from_6581, plain_blend_full_6581,
                                              plain_blend_fade_6581, plain_blend_gone_6581));
    {
        const double low_w = window(fc_reg, plain_low_drive_from_6581, plain_low_drive_full_6581,
                                    plain_low_drive_fade_6581, plain_low_drive_gone_6581);
        const double upper_w =
            window(fc_reg, plain_upper_drive_from_6581, plain_upper_drive_full_6581,
                   plain_upper_drive_fade_6581, plain_upper_drive_gone_6581);
        const double lower_w =
            window(fc_reg, plain_lower_drive_from_6581, plain_lower_drive_full_6581,
                   plain_lower_drive_fade_6581, plain_lower_drive_gone_6581);
        m.plain.drive = static_cast<float>(lag_part * (plain_low_drive_share_6581 * low_w +
                                                       plain_upper_drive_share_6581 * upper_w +
                                                       plain_lower_drive_share_6581 * lower_w));
        // The windows do not overlap; each brings its own lift and held mean.
        const double both = std::max(low_w + upper_w + lower_w, 1e-9);
        m.plain.drive_lift = static_cast<float>((plain_low_drive_lift_6581 * low_w +
                                                 plain_upper_drive_lift_6581 * upper_w +
                                                 plain_lower_drive_lift_6581 * lower_w) /
                                                both);
        m.plain.drive_mean = static_cast<float>((plain_low_drive_mean_6581 * low_w +
                                                 plain_upper_drive_mean_6581 * upper_w +
                                                 plain_lower_drive_mean_6581 * lower_w) /
                                                both);
    }

    // The band below the corner, where the lag itself does not reach; the lag's gate and
    // knee bring it in.
    const double band_w = window(fc_reg, plain_band_from_6581, plain_band_full_6581,
                                 plain_band_fade_6581, plain_band_gone_6581);
    plain_band = lag_part * band_w > 0.0 && lag_out <= 0.0;
    if (plain_band) {
        lift.lift = static_cast<float>(plain_band_6581 * lag_part * band_w);
        lift.follow = t.lags.band;
        lift.top_follow = t.lags.band_top;
        lift.steep = 0.0f;
        lift.top_steep = 0.0f;
        lift.cut = 0.0f;
    }
    // Between the two bands the output lags with its own corner, and the swing opens the
    // integrators.
    lag_follow = t.lags.lag;
    const double low_lag_w = window(fc_reg, plain_low_lag_from_6581, plain_low_lag_full_6581,
                                    plain_low_lag_fade_6581, plain_low_lag_gone_6581);
    if (lag_part * low_lag_w > 0.0 && lag_out <= 0.0) {
        lift.lift = static_cast<float>(-plain_low_lag_6581 * lag_part * low_lag_w);
        lag_follow = t.lags.low_lag;
        lift.lag_open =
            static_cast<float>(static_cast<double>(lift.lag_open) +
                               plain_low_lag_open_6581 * table_steps * lag_part * low_lag_w);
    }
    // At the shut bottom the output lags from the lower knee on.
    lag_knee = static_cast<float>(plain_lag_level_6581);
    lift.edge = 0.0f;
    const double shut_lag_w = fade_out(fc_reg, plain_shut_lag_gone_6581);
    if (lag_part * shut_lag_w > 0.0 && lag_out <= 0.0) {
        lift.lift = static_cast<float>(-plain_shut_lag_6581 * lag_part * shut_lag_w);
        lag_follow = t.lags.shut_lag;
        lift.lag_open =
            static_cast<float>(static_cast<double>(lift.lag_open) +
                               plain_shut_lag_open_6581 * table_steps * lag_part * shut_lag_w);
        lag_knee = static_cast<float>(plain_hold_level_6581);
        lift.edge = static_cast<float>(plain_shut_edge_6581 * lag_part * shut_lag_w);
    }
    // Lower down its own band, with the damping the load adds.
    const double bottom_band_w =
        window(fc_reg, plain_bottom_band_from_6581, plain_bottom_band_full_6581,
               plain_bottom_band_fade_6581, plain_bottom_band_gone_6581);
    if (lag_part * bottom_band_w > 0.0 && lag_out <= 0.0) {
        lift.lift = static_cast<float>(plain_bottom_band_6581 * lag_part * bottom_band_w);
        lift.damping =
            static_cast<float>(plain_bottom_band_damping_6581 * lag_part * bottom_band_w);
        lift.follow = t.lags.bottom_band;
        lift.top_follow = t.lags.bottom_band_top;
        lift.steep = 0.0f;
        lift.top_steep = 0.0f;
        lift.cut = 0.0f;
        plain_band = true;
    }
    // A negative lift is the whole output's lag without resonance, with its own corner, knee
    // and opening, and none of the lift's opening or shares.
    lift.lagging = lift.lift < 0.0f || lift.lag_open > 0.0f;
    if (lift.lagging) {
        lift.follow = lag_follow;
        lift.open = 0.0f;
        lift.band = 0.0f;
        lift.high = 0.0f;
    }
    lift.knee =
        lift.lagging || plain_band ? lag_knee : static_cast<float>(resonant_shelf_level_6581);
}

// The loud and swing openings' limits, the even and quiet openings, and the damping.
void Setting::set_limits(Mechanisms& m) const {
    // At resonance 8 the same swing loads the network instead, low in the register range.
    {
        const double fade =
            1.0 - std::clamp((fc_reg - resonant_middle_fade_6581) / resonant_middle_fade_width_6581,
                             0.0, 1.0);
        m.middle.on = fitted ? static_cast<float>(fade * resonant_part) : 0.0f;
    }
    // The parts of the loud and swing openings held within the limit, and the parts free of it.
    const float loud_shift = entry(t.loud);
    m.loud.loud_free = static_cast<float>(loud_shift * free * (1.0 - bottom * resonant_part));
    m.loud.loud_held = loud_shift - m.loud.loud_free;
    m.loud.held_most = static_cast<float>(loud_shift * loud_most_6581);
    const float swing_shift = entry(t.swing);
    m.loud.swing_held = static_cast<float>(swing_shift * bottom * resonant_part);
    m.loud.swing_free = swing_shift - m.loud.swing_held;
    const double even_ring =
        resonance <= 8 ? 0.0 : even_swing_resonant_6581 * (resonance - 8) / 7.0;
    const double even_keep = entry(t.even_keep, 1.0f);
    const auto even_keep_part = static_cast<float>(1.0 + (even_keep - 1.0) * (1.0 - even_ring));
    m.evenness.rise = even_keep_part - 1.0f;
    // A loud square's wide low-pass swing takes part of the even swing's opening at the shut
    // bottom.
    m.evenness.low_cut =
        is_6581 ? static_cast<float>(low_swing_even_cut_6581 *
                                     window(fc_reg, 0.0, low_swing_even_full_6581,
                                            low_swing_even_fade_6581,
                                            low_swing_even_fade_6581 + low_swing_even_full_6581) *
                                     std::max(0.0, 1.0 - resonance / 8.0))
                : 0.0f;
    m.low_swing.shift = entry(t.low_swing);
    // A quiet saw's opening and an even swing's own, the same up to resonance 8 and gone at 15.
    const double quiet_part = resonance <= 8 ? 1.0 : static_cast<double>(15 - resonance) / 7.0;
    m.quiet_saw.open = static_cast<float>(entry(t.quiet_saw) * quiet_part);
    // The quiet saw's lower damping grows with the resonance past 8.
    const double quiet_resonant_part =
        resonance <= 8 ? 0.0 : static_cast<double>(resonance - 8) / 7.0;
    m.quiet_saw.damping = static_cast<float>(entry(t.quiet_resonant) * quiet_resonant_part);
    // The even swing's opening moves up the register range with resonance up to 8.
    const double even_resonant = std::min(resonance / 8.0, 1.0);
    m.even_open.open = static_cast<float>(
        (entry(t.even_open) * (1.0 - even_resonant) + entry(t.even_open_resonant) * even_resonant) *
            quiet_part +
        entry(t.even_open_ring) * (1.0 - quiet_part));
    // The whole damping's share blends from its plain figure to its resonant one up to resonance
    // 8 and is gone again at 15.
    const double saw_plain = resonance <= 8 ? 1.0 - resonance / 8.0 : 0.0;
    m.one_sided.per = static_cast<float>(
        entry(t.skew_feedback) * (damping_points[0] - full_damping) +
        (entry(t.saw_damping) * saw_plain + entry(t.saw_damping_resonant) * resonant_part) *
            full_damping);
}

// A steady tone's damping, speed and output levels.
void Setting::set_tone(const Gains& g, Mechanisms& m, RunState& run) const {
    // A steady tone's share of that damping, and what follows from it.
    double share = 1.0;
    double high_share = 1.0;
    double slow = 1.0;
    float tone_high_band = 0.0f;
    if (fitted) {
        const double keep =
            resonance <= 8 ? tone_damping_6581
                           : tone_damping_6581 + (1.0 - tone_damping_6581) * (resonance - 8) / 7.0;
        const double tone = entry(t.tone);
        const double rise =
            entry(t.tone_rise) * std::max(0.0, 1.0 - resonance / tone_rise_resonance_6581);
        share = 1.0 - (1.0 - keep) * std::min(tone + rise, 1.0);
        high_share = 1.0 - (1.0 - keep) * std::min(tone + tone_rise_high_6581 * rise, 1.0);
        slow = entry(t.tone_slow);
        // Lower in the register range a tone's damping rises instead.
        const double low_tone =
            entry(t.tone_low) * std::max(0.0, 1.0 - resonance / tone_low_resonance_6581);
        share *= 1.0 + tone_low_damping_6581 * low_tone;
        tone_high_band = static_cast<float>(tone_low_high_band_6581 * low_tone);
    }
    const auto tone_damping = static_cast<float>(share);
    const auto tone_high = static_cast<float>(high_share);
    const double ratio = low_pass_ratio(full_damping) / low_pass_ratio(full_damping * share);
    const auto tone_w = static_cast<float>(
        det::exp((1.0 + resonance / tone_power_step_6581) * slow * det::log(ratio)));
    const auto tone_band = static_cast<float>(det::exp(tone_band_power_6581 * det::log(share)));
    // Each figure with a steady tone and how far noise moves it back to the outputs' own.
    ToneBalance& b = m.tone;
    b.noise_low_gain = g.low + g.high_low;
    b.tone_low_gain = g.tone_low;
    b.tone_damping = g.damping * tone_damping;
    b.damping_rise = g.damping - b.tone_damping;
    b.tone_w = w_load * tone_w;
    b.w_rise = w_load - b.tone_w;
    b.band_gain_rise = g.band * (1.0f - tone_band);
    b.high_gain_rise = g.high * (1.0f - tone_high);
    b.tone_band_gain = g.band - b.band_gain_rise - g.high * tone_high_band;
    b.tone_high_gain = g.high - b.high_gain_rise;
    m.one_sided.most = static_cast<float>(skew_feedback_most_6581) * b.tone_damping;
    if (!stale) {
        // The integrators carry the tone's scale as the running steps do.
        const float noisy = std::min(run.f.level / static_cast<float>(tone_level_6581), 1.0f);
        run.n.w_high = run.n.w_band =
            t.w[static_cast<std::size_t>(m.fc_index)] * w_load * (tone_w + (1.0f - tone_w) * noisy);
    }
}

// The outputs' gains into the mixer, what each carries of the others, and the lags.
Gains Setting::set_outputs(Mechanisms& m) const {
    Gains g;
    const double lift = det::exp(resonance_gain_db * resonance / 15.0 / 20.0 * det::log(10.0));
    // The summer inverts: the filtered path reaches the mixer with the opposite sign.
    const double low = mode & 0x1 ? (is_6581 ? low_gain_6581 * lift : 1.0) : 0.0;
    const double band = mode & 0x2 ? (is_6581 ? band_gain_6581 * lift : 1.0) : 0.0;
    const double high = mode & 0x4 ? (is_6581 ? high_gain_6581 : 1.0) : 0.0;
    // At the shut bottom the high-pass output carries more of the low-pass node.
    const double leak =
        is_6581
            ? high_leak_6581 + high_low_resonance_6581 * bottom * static_cast<double>(resonance) +
                  high_leak_bottom_6581 * high_bottom
            : 0.0;
    // At the shut bottom the high-pass output keeps none of the band-pass node; where the
    // transistor turns on it carries more of it.
    const double high_band =
        is_6581 ? (high_band_6581 + high_band_resonance_6581 * static_cast<double>(resonance)) *
                          (1.0 - high_bottom) +
                      entry(t.high_band_turn) *
                          std::max(0.0, 1.0 - resonance / high_bottom_resonance_6581)
                : 0.0;
    const double band_leak =
        is_6581 ? band_leak_6581 + entry(t.band_leak) * static_cast<double>(resonance) : 0.0;
    // The high-pass output switched in without the low-pass, near its corner and higher up.
    const bool high_alone = fitted && (mode & 0x4) && !(mode & 0x1);
    const double alone_fade = std::max(0.0, 1.0 - resonance / high_bottom_resonance_6581);
    const double alone = high_alone ? window(fc_reg, high_alone_from_6581, high_alone_full_6581,
                                             high_alone_fade_6581, high_alone_gone_6581) *
                                          alone_fade
                                    : 0.0;
    const double alone_low =
        high_alone ? window(fc_reg, high_alone_low_from_6581, high_alone_low_full_6581,
                            high_alone_low_fade_6581, high_alone_low_gone_6581) *
                         alone_fade
                   : 0.0;
    g.damping = static_cast<float>(full_damping);
    g.damping = static_cast<float>(g.damping * (1.0 - alone * (1.0 - high_alone_damping_6581)) *
                                   (1.0 + alone_low * (high_alone_low_damping_6581 - 1.0)));
    g.damping =
        static_cast<float>(g.damping * (1.0 - band_alone * (1.0 - band_alone_damping_6581)));
    g.low = static_cast<float>(-low - band * band_leak);
    g.band = static_cast<float>(
        -band -
        high * (high_band - alone * high_alone_band_6581 - alone_low * high_alone_low_band_6581) *
            (1.0 - high_alone_resonant));
    g.high = static_cast<float>(-high);
    g.high_low =
        static_cast<float>(-high * (leak + high_alone_resonant * high_alone_resonant_low_6581));
    const double tone_leak =
        fitted ? entry(t.tone_leak) * std::max(0.0, 1.0 - resonance / high_leak_tone_resonance_6581)
               : 0.0;
    g.tone_low = static_cast<float>(-high * tone_leak);
    // The band-pass output's lag at the shut bottom, blended from resonance 0 to 8 and held above.
    const double band_lag_blend = std::min(resonance / 8.0, 1.0);
    m.out.band_lag = fitted && (mode & 0x2)
                         ? static_cast<float>(
                               (1.0 - band_lag_blend) * band_lag_6581 * entry(t.band_lag) +
                               band_lag_blend * band_lag_resonant_6581 * entry(t.band_lag_resonant))
                         : 0.0f;
    return g;
}

}  // namespace

void Filter::update_coefficients() {
    Parts& p = *parts_;
    Mechanisms& m = p.m;
    const Registers& reg = p.live.reg;
    RunState& run = p.live.run;
    const bool is_6581 = model_ == ChipModel::Mos6581;
    // The register value, as the windows over the register range take it.
    const std::size_t fc = reg.fc & cutoff_mask;
    Setting s{.t = p.tables,
              .stale = table_stale_,
              .is_6581 = is_6581,
              .fitted = is_6581 && !table_stale_,
              .fc = fc,
              .resonance = reg.resonance,
              .mode = reg.mode,
              .fc_reg = static_cast<double>(fc),
              .full_damping = damping(reg.resonance)};
    const std::uint8_t resonance = reg.resonance;
    const std::uint8_t mode = reg.mode;
    const double fc_reg = s.fc_reg;
    m.fc_index = static_cast<float>((static_cast<int>(fc) - table_low) * table_steps);
    const double load = s.entry(p.tables.load);
    auto w_load = static_cast<float>(1.0 - resonance_load_6581 * load * resonance / 15.0);
    // The band-pass output alone loads the node low in the register range without resonance.
    s.band_alone = s.fitted && (mode & 0x2) && !(mode & 0x5)
                       ? window(fc_reg, band_alone_from_6581, band_alone_full_6581,
                                band_alone_fade_6581, band_alone_gone_6581) *
                             std::max(0.0, 1.0 - resonance / high_bottom_resonance_6581)
                       : 0.0;
    w_load = static_cast<float>(w_load * (1.0 - s.band_alone * (1.0 - band_alone_w_6581)));
    // The high-pass output alone loads the node where the transistor turns on, at resonance 8.
    s.high_alone_resonant =
        s.fitted && (mode & 0x4) && !(mode & 0x1)
            ? window(fc_reg, high_alone_resonant_from_6581, high_alone_resonant_full_6581,
                     high_alone_resonant_fade_6581, high_alone_resonant_gone_6581) *
                  std::max(0.0, 1.0 - std::abs(resonance - 8.0) / high_alone_resonant_reach_6581)
            : 0.0;
    s.w_load = static_cast<float>(
        w_load * (1.0 - s.high_alone_resonant * (1.0 - high_alone_resonant_w_6581)));
    // The part of the band-pass node's shift that the resonance network takes.
    s.resonant_part = resonance <= 8 ? resonance / 8.0 : static_cast<double>(15 - resonance) / 7.0;
    // Past resonance 8 the network's one-way drive opens the transistor where it is open.
    s.open_part = resonance <= 8 ? 0.0 : static_cast<double>(resonance - 8) / 7.0;
    // Where the loud opening is limited, the resonance network holds the swing opening within
    // the same limit.
    s.free = s.entry(p.tables.loud_free, 1.0f);
    s.bottom = 1.0 - s.free;
    // The high-pass output's parts at the shut bottom without resonance, gone by resonance 8.
    s.high_bottom = s.bottom * std::max(0.0, 1.0 - resonance / high_bottom_resonance_6581);
    m.routing = Routing::of(reg.route, reg.voice3_off, is_6581);
    m.out.volume = reg.volume;
    m.loud.knee = is_6581 ? loud_level_6581 : 0.0f;
    s.set_openings(m);
    s.set_ringing(m);
    s.set_lifts(m);
    s.set_lags(m);
    s.set_limits(m);
    s.set_tone(s.set_outputs(m), m, run);
    m.plain_on = m.plain.on();
    m.held_ringing_on = m.held_ringing.any();
    // The followers' figures follow the new settings, and a run repeats the last one only under
    // the same settings.
    m.settle(run.f);
    run.idle.on = false;
    run.settled = false;
}

}  // namespace residfp
