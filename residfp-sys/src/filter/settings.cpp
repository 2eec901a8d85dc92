// The coefficients of the present settings: the register value's entries of each table taken
// by the resonance and the switched outputs, and the outputs' gains into the mixer. Nothing here
// is fitted: every figure named *_6581 comes from the fitted_*.hpp headers.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "detail/det_math.hpp"
#include "filter/curve.hpp"
#include "filter/fitted_curve.hpp"
#include "filter/fitted_lifts.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/shape.hpp"
#include "residfp/filter.hpp"

namespace residfp {

using namespace filter6581;

// What every part of the settings reads: the register value as the windows take it, the
// resonance's parts, the lone outputs' loads and the shut bottom's share.
struct Filter::Setting {
    bool is_6581 = true;
    double fc_reg = 0.0;
    double resonant_part = 0.0;        // of the band-pass node's shift the network takes
    double open_part = 0.0;            // past resonance 8: the network's one-way drive
    double band_alone = 0.0;           // the band-pass output alone loads the node
    double high_alone_resonant = 0.0;  // the high-pass output alone, at resonance 8
    double free = 1.0;                 // the part of the loud opening free of its limit
    double bottom = 0.0;               // and the rest
    double high_bottom = 0.0;          // the high-pass output's parts at the shut bottom
    double full_damping = 0.0;         // 1 / Q of the resonance
};

void Filter::update_coefficients() {
    // A run repeats the last one only under the same settings.
    idle_ = false;
    const bool is_6581 = model_ == ChipModel::Mos6581;
    // The register value, as the windows over the register range take it.
    const double fc_reg = static_cast<double>(fc_ & cutoff_mask);
    fc_index_ = static_cast<float>((static_cast<int>(fc_ & cutoff_mask) - table_low) * table_steps);
    const double load = table_stale_ ? 0.0 : load_table_[fc_ & cutoff_mask];
    w_load_ = static_cast<float>(1.0 - resonance_load_6581 * load * resonance_ / 15.0);
    // The band-pass output alone loads the node low in the register range without resonance.
    const double band_alone = is_6581 && !table_stale_ && (mode_ & 0x2) && !(mode_ & 0x5)
                                  ? window(fc_reg, band_alone_from_6581, band_alone_full_6581,
                                           band_alone_fade_6581, band_alone_gone_6581) *
                                        std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581)
                                  : 0.0;
    w_load_ = static_cast<float>(w_load_ * (1.0 - band_alone * (1.0 - band_alone_w_6581)));
    // The high-pass output alone loads the node where the transistor turns on, at resonance 8.
    const double high_alone_resonant =
        is_6581 && !table_stale_ && (mode_ & 0x4) && !(mode_ & 0x1)
            ? window(fc_reg, high_alone_resonant_from_6581, high_alone_resonant_full_6581,
                     high_alone_resonant_fade_6581, high_alone_resonant_gone_6581) *
                  std::max(0.0, 1.0 - std::abs(resonance_ - 8.0) / high_alone_resonant_reach_6581)
            : 0.0;
    w_load_ = static_cast<float>(w_load_ *
                                 (1.0 - high_alone_resonant * (1.0 - high_alone_resonant_w_6581)));
    // The part of the band-pass node's shift that the resonance network takes.
    const double resonant_part =
        resonance_ <= 8 ? resonance_ / 8.0 : static_cast<double>(15 - resonance_) / 7.0;
    // Past resonance 8 the network's one-way drive opens the transistor where it is open.
    const double open_part = resonance_ <= 8 ? 0.0 : static_cast<double>(resonance_ - 8) / 7.0;
    // Where the loud opening is limited, the resonance network holds the swing opening within
    // the same limit.
    const double free = table_stale_ ? 1.0 : loud_free_table_[fc_ & cutoff_mask];
    const double bottom = 1.0 - free;
    // The high-pass output's parts at the shut bottom without resonance, gone by resonance 8.
    const double high_bottom =
        bottom * std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581);
    const double full_damping = damping(resonance_);
    const Setting s{is_6581, fc_reg, resonant_part, open_part,   band_alone, high_alone_resonant,
                    free,    bottom, high_bottom,   full_damping};
    set_openings(s);
    set_ringing(s);
    set_lifts(s);
    set_lags(s);
    set_limits(s);
    set_tone(s);
    set_outputs(s);
}

// The signal's openings of the transistor and the shares of the resonance network.
void Filter::set_openings(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double resonant_part = s.resonant_part;
    const double open_part = s.open_part;
    signal_shift_ = is_6581 ? static_cast<float>(signal_shift_6581 * table_steps) : 0.0f;
    const double resonant = table_stale_ ? 0.0 : resonant_table_[fc_ & cutoff_mask];
    band_shift_ = static_cast<float>(
        signal_shift_ * (1.0 - (1.0 - resonant_band_shift_6581) * resonant * resonant_part));
    const double skew_all =
        table_stale_ ? 0.0
                     : skew_table_[fc_ & cutoff_mask] * (1.0 + resonant_skew_6581 * resonant_part) +
                           resonant_skew_table_[fc_ & cutoff_mask] * open_part;
    // Where the drive takes over, part of the opening follows the swing held by the network.
    const double held_part =
        table_stale_ || !is_6581 ? 0.0 : turn_held_table_[fc_ & cutoff_mask] * open_part;
    skew_shift_ = static_cast<float>(skew_all * (1.0 - held_part));
    skew_held_shift_ = static_cast<float>(skew_all * held_part);
    loud_held_part_ =
        table_stale_ || !is_6581 || resonance_ != 15 ? 0.0f : loud_held_table_[fc_ & cutoff_mask];
    // The summer inverts the low-pass output and the band-pass part it carries alike.
    low_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                    ? static_cast<float>(-low_band_table_[fc_ & cutoff_mask] * open_part)
                    : 0.0f;
    const double plain_part =
        resonance_ <= 8 ? 1.0 - (1.0 - plain_low_band_resonant_6581) * resonance_ / 8.0
                        : plain_low_band_resonant_6581 * static_cast<double>(15 - resonance_) / 7.0;
    // The network's further reach blends in up to resonance 8.
    const double plain_reach = std::min(resonance_ / 8.0, 1.0);
    plain_low_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                          ? static_cast<float>(
                                -((1.0 - plain_reach) * plain_low_band_table_[fc_ & cutoff_mask] +
                                  plain_reach * plain_low_band_resonant_table_[fc_ & cutoff_mask]) *
                                plain_part)
                          : 0.0f;
    loud_shift_ = table_stale_ ? 0.0f : loud_table_[fc_ & cutoff_mask];
    // At resonance 15 a loud saw's steady one-sided swing opens the shut bottom; the network's
    // part grows with the resonance as the opening above.
    bottom_open_ = table_stale_ ? 0.0f : bottom_open_table_[fc_ & cutoff_mask];
    bottom_band_ = is_6581 && (mode_ & 0x1) ? static_cast<float>(-resonant_bottom_band_6581) : 0.0f;
    // The summer inverts the low-pass output's larger level alike.
    mid_low_ = is_6581 && (mode_ & 0x1) ? static_cast<float>(-resonant_middle_low_6581) : 0.0f;
    bottom_on_ =
        table_stale_ ? 0.0f : static_cast<float>(bottom_table_[fc_ & cutoff_mask] * open_part);
    // A quiet square wave's ringing takes the flicker, growing from resonance 8 to 15.
    even_cut_on_ =
        table_stale_ ? 0.0f : static_cast<float>(even_cut_table_[fc_ & cutoff_mask] * open_part);
    even_lift_ =
        table_stale_ ? 0.0f : static_cast<float>(even_lift_table_[fc_ & cutoff_mask] * open_part);
}

// A square's ringing: how far it holds, damps, opens and passes on.
void Filter::set_ringing(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double fc_reg = s.fc_reg;
    const double open_part = s.open_part;
    // Further up a loud square's ringing widens the peak, growing from resonance 8 to 15.
    const double top = table_stale_ ? 0.0 : ring_top_table_[fc_ & cutoff_mask] * open_part;
    const double corner_damping =
        table_stale_ ? 0.0 : ring_corner_damping_table_[fc_ & cutoff_mask] * open_part;
    const double corner_band =
        table_stale_ ? 0.0 : ring_corner_band_table_[fc_ & cutoff_mask] * open_part;
    ring_damping_ = static_cast<float>(even_ring_damping_6581 * top + corner_damping);
    ring_band_ = is_6581 && (mode_ & 0x1)
                     ? static_cast<float>(-(even_ring_band_6581 * top + corner_band))
                     : 0.0f;
    ring_open_ = static_cast<float>(even_ring_open_6581 * top * table_steps);
    const double held = table_stale_ ? 0.0 : ring_held_table_[fc_ & cutoff_mask] * open_part;
    ring_held_open_ = static_cast<float>(even_ring_held_open_6581 * held * table_steps);
    ring_held_damping_ = static_cast<float>(even_ring_held_damping_6581 * held);
    // The band the network passes on and the damping it adds; the summer inverts the band
    // with the low-pass output.
    const double square_on = is_6581 && (mode_ & 0x1) && !table_stale_ ? open_part : 0.0;
    square_lift_ = static_cast<float>(square_lift_table_[fc_ & cutoff_mask] * square_on);
    square_open_ =
        table_stale_ ? 0.0f : static_cast<float>(square_open_table_[fc_ & cutoff_mask] * open_part);
    square_damping_ = static_cast<float>(square_damping_table_[fc_ & cutoff_mask] * square_on);
    square_lo_ = table_stale_ ? 0.0f : square_lo_table_[fc_ & cutoff_mask];
    square_hi_ = table_stale_ ? 0.0f : square_hi_table_[fc_ & cutoff_mask];
    steady_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                       ? static_cast<float>(-steady_band_table_[fc_ & cutoff_mask] * open_part)
                       : 0.0f;
    quiet_steady_open_ =
        table_stale_ ? 0.0f
                     : static_cast<float>(quiet_steady_table_[fc_ & cutoff_mask] * open_part);
    // At resonance 8 a loud square's ringing holds the shut bottom steady instead.
    // And a quieter square's a little higher up, where the transistor begins to turn on.
    quiet_hold_ =
        is_6581 && !table_stale_
            ? static_cast<float>(
                  window(fc_reg, quiet_hold_from_6581, quiet_hold_full_6581, quiet_hold_full_6581,
                         quiet_hold_gone_6581) *
                  std::max(0.0, 1.0 - std::abs(resonance_ - 8.0) / steady_bottom_reach_6581))
            : 0.0f;
    steady_bottom_ =
        is_6581 && !table_stale_
            ? static_cast<float>(
                  (1.0 - ramp(fc_reg, steady_bottom_fade_6581, steady_bottom_gone_6581)) *
                  std::max(0.0, 1.0 - std::abs(resonance_ - 8.0) / steady_bottom_reach_6581))
            : 0.0f;
    steady_ring_ =
        table_stale_ ? 0.0f : static_cast<float>(steady_ring_table_[fc_ & cutoff_mask] * open_part);
    const double quiet_held = table_stale_ ? 0.0 : quiet_held_table_[fc_ & cutoff_mask] * open_part;
    quiet_held_open_ =
        static_cast<float>(even_ring_quiet_held_open_6581 * quiet_held * table_steps);
    const double quiet = table_stale_ ? 0.0 : open_part;
    const double quiet_corner_damping =
        table_stale_ ? 0.0 : quiet_corner_damping_table_[fc_ & cutoff_mask] * quiet;
    quiet_held_damping_ =
        static_cast<float>(even_ring_quiet_held_damping_6581 * quiet_held + quiet_corner_damping);
    quiet_ring_band_ = is_6581 && (mode_ & 0x1) && !table_stale_
                           ? static_cast<float>(-(quiet_ring_band_table_[fc_ & cutoff_mask] +
                                                  quiet_corner_band_table_[fc_ & cutoff_mask]) *
                                                quiet)
                           : 0.0f;
    quiet_ring_open_ =
        table_stale_ ? 0.0f : static_cast<float>(quiet_ring_open_table_[fc_ & cutoff_mask] * quiet);
}

// A saw's held swing: the low-pass output's lifts and bands with resonance.
void Filter::set_lifts(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double open_part = s.open_part;
    // A loud saw's held swing lifts the low-pass output and damps the resonance, growing from
    // resonance 8 to 15; the summer inverts the lift with the low-pass output.
    const std::size_t at_fc = fc_ & cutoff_mask;
    const double on = table_stale_ ? 0.0 : open_part;
    shelf_ = is_6581 && (mode_ & 0x1) ? static_cast<float>(shelf_table_[at_fc] * on) : 0.0f;
    shelf_damping_ = is_6581 ? static_cast<float>(shelf_damping_table_[at_fc] * on) : 0.0f;
    shelf_follow_ = table_stale_ ? 0.0f : shelf_follow_table_[at_fc];
    shelf_top_follow_ = table_stale_ ? 0.0f : shelf_top_follow_table_[at_fc];
    shelf_steep_ = table_stale_ ? 0.0f : shelf_steep_table_[at_fc];
    shelf_top_steep_ = table_stale_ ? 0.0f : shelf_top_steep_table_[at_fc];
    shelf_cut_ = table_stale_ ? 0.0f : shelf_cut_table_[at_fc];
    shelf_cut_follow_ = table_stale_ ? 0.0f : shelf_cut_follow_table_[at_fc];
    shelf_cut_two_ = table_stale_ ? 0.0f : shelf_cut_two_table_[at_fc];
    shelf_cut_peak_ = table_stale_ ? 0.0f : shelf_cut_peak_table_[at_fc];
    shelf_ring_ = table_stale_ ? 0.0f : shelf_ring_table_[at_fc];
    // A quiet saw's held swing lifts a band of it, growing alike.
    quiet_shelf_ =
        is_6581 && (mode_ & 0x1) ? static_cast<float>(quiet_shelf_table_[at_fc] * on) : 0.0f;
    quiet_shelf_damping_ =
        is_6581 ? static_cast<float>(quiet_shelf_damping_table_[at_fc] * on) : 0.0f;
    quiet_shelf_open_ = is_6581 ? static_cast<float>(quiet_shelf_open_table_[at_fc] * on) : 0.0f;
    shelf_open_ =
        is_6581 && (mode_ & 0x1) ? static_cast<float>(shelf_open_table_[at_fc] * on) : 0.0f;
    // The summer inverts the band-pass share with the low-pass output.
    shelf_band_ =
        is_6581 && (mode_ & 0x1) ? static_cast<float>(-shelf_band_table_[at_fc] * on) : 0.0f;
    // The high-pass node's share it passes on, past the summer's inversion.
    shelf_high_ =
        is_6581 && (mode_ & 0x1) ? static_cast<float>(shelf_high_table_[at_fc] * on) : 0.0f;
    quiet_shelf_follow_ = table_stale_ ? 0.0f : quiet_shelf_follow_table_[at_fc];
    quiet_shelf_top_follow_ = table_stale_ ? 0.0f : quiet_shelf_top_follow_table_[at_fc];
    quiet_even_ = table_stale_ ? 0.0f : quiet_even_table_[at_fc];
    steady_swing_on_ =
        table_stale_ || !is_6581 ? 0.0f : static_cast<float>(steady_swing_table_[at_fc] * on);
    steady_swing_share_ = table_stale_ ? 0.0f : steady_swing_share_table_[at_fc];
    steady_swing_damping_ = table_stale_ ? 0.0f : steady_swing_damping_table_[at_fc];
    steady_follow_ = table_stale_ ? 0.0f : steady_follow_table_[at_fc];
}

// Without resonance the held swing makes the low-pass output lag, or lifts a band of it.
void Filter::set_lags(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double fc_reg = s.fc_reg;
    // Without resonance the same held swing makes the low-pass output lag instead (a
    // negative lift taken from the whole output), gone by resonance 8; the integrators
    // open with it only where that amplifier is switched to the summer and loads the node.
    const double lag_part =
        table_stale_ || !is_6581 || !(mode_ & 0x1) ? 0.0 : std::max(0.0, 1.0 - resonance_ / 8.0);
    const double lag_on = plain_lag_table_[fc_ & cutoff_mask] * lag_part;
    const double lag_out = plain_lag_out_table_[fc_ & cutoff_mask] * lag_part;
    if (lag_out > 0.0) {
        shelf_ = static_cast<float>(-lag_out);
    }
    lag_open_ = static_cast<float>(plain_lag_open_6581 * table_steps * lag_on);
    hold_on_ = static_cast<float>(lag_part *
                                  (1.0 - ramp(fc_reg, plain_hold_full_6581, plain_hold_gone_6581)));
    blend_on_ = static_cast<float>(lag_part * plain_blend_share_6581 *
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
        low_drive_on_ = static_cast<float>(lag_part * (plain_low_drive_share_6581 * low_w +
                                                       plain_upper_drive_share_6581 * upper_w +
                                                       plain_lower_drive_share_6581 * lower_w));
        // The windows do not overlap; each brings its own lift and held mean.
        const double both = std::max(low_w + upper_w + lower_w, 1e-9);
        drive_lift_ = static_cast<float>((plain_low_drive_lift_6581 * low_w +
                                          plain_upper_drive_lift_6581 * upper_w +
                                          plain_lower_drive_lift_6581 * lower_w) /
                                         both);
        drive_mean_ = static_cast<float>((plain_low_drive_mean_6581 * low_w +
                                          plain_upper_drive_mean_6581 * upper_w +
                                          plain_lower_drive_mean_6581 * lower_w) /
                                         both);
    }

    // The band below the corner, where the lag itself does not reach; the lag's gate and
    // knee bring it in.
    const double band_w = window(fc_reg, plain_band_from_6581, plain_band_full_6581,
                                 plain_band_fade_6581, plain_band_gone_6581);
    plain_band_ = lag_part * band_w > 0.0 && lag_out <= 0.0;
    if (plain_band_) {
        shelf_ = static_cast<float>(plain_band_6581 * lag_part * band_w);
        shelf_follow_ = plain_band_follow_;
        shelf_top_follow_ = plain_band_top_follow_;
        shelf_steep_ = 0.0f;
        shelf_top_steep_ = 0.0f;
        shelf_cut_ = 0.0f;
    }
    // Between the two bands the output lags with its own corner, and the swing opens the
    // integrators.
    lag_follow_now_ = lag_follow_;
    const double low_lag_w = window(fc_reg, plain_low_lag_from_6581, plain_low_lag_full_6581,
                                    plain_low_lag_fade_6581, plain_low_lag_gone_6581);
    if (lag_part * low_lag_w > 0.0 && lag_out <= 0.0) {
        shelf_ = static_cast<float>(-plain_low_lag_6581 * lag_part * low_lag_w);
        lag_follow_now_ = plain_low_lag_follow_;
        lag_open_ =
            static_cast<float>(static_cast<double>(lag_open_) +
                               plain_low_lag_open_6581 * table_steps * lag_part * low_lag_w);
    }
    // At the shut bottom the output lags from the lower knee on.
    lag_knee_ = static_cast<float>(plain_lag_level_6581);
    shut_edge_ = 0.0f;
    const double shut_lag_w = fade_out(fc_reg, plain_shut_lag_gone_6581);
    if (lag_part * shut_lag_w > 0.0 && lag_out <= 0.0) {
        shelf_ = static_cast<float>(-plain_shut_lag_6581 * lag_part * shut_lag_w);
        lag_follow_now_ = plain_shut_lag_follow_;
        lag_open_ =
            static_cast<float>(static_cast<double>(lag_open_) +
                               plain_shut_lag_open_6581 * table_steps * lag_part * shut_lag_w);
        lag_knee_ = static_cast<float>(plain_hold_level_6581);
        shut_edge_ = static_cast<float>(plain_shut_edge_6581 * lag_part * shut_lag_w);
    }
    // Lower down its own band, with the damping the load adds.
    const double bottom_band_w =
        window(fc_reg, plain_bottom_band_from_6581, plain_bottom_band_full_6581,
               plain_bottom_band_fade_6581, plain_bottom_band_gone_6581);
    if (lag_part * bottom_band_w > 0.0 && lag_out <= 0.0) {
        shelf_ = static_cast<float>(plain_bottom_band_6581 * lag_part * bottom_band_w);
        shelf_damping_ =
            static_cast<float>(plain_bottom_band_damping_6581 * lag_part * bottom_band_w);
        shelf_follow_ = plain_bottom_band_follow_;
        shelf_top_follow_ = plain_bottom_band_top_follow_;
        shelf_steep_ = 0.0f;
        shelf_top_steep_ = 0.0f;
        shelf_cut_ = 0.0f;
        plain_band_ = true;
    }
}

// The loud and swing openings' limits, the even and quiet openings, and the damping.
void Filter::set_limits(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double fc_reg = s.fc_reg;
    const double resonant_part = s.resonant_part;
    const double free = s.free;
    const double bottom = s.bottom;
    const double full_damping = s.full_damping;
    // At resonance 8 the same swing loads the network instead, low in the register range.
    {
        const double fade =
            1.0 - std::clamp((fc_reg - resonant_middle_fade_6581) / resonant_middle_fade_width_6581,
                             0.0, 1.0);
        mid_on_ = is_6581 && !table_stale_ ? static_cast<float>(fade * resonant_part) : 0.0f;
    }
    loud_free_ = static_cast<float>(loud_shift_ * free * (1.0 - bottom * resonant_part));
    held_most_ = static_cast<float>(loud_shift_ * loud_most_6581);
    swing_shift_ = table_stale_ ? 0.0f : swing_table_[fc_ & cutoff_mask];
    swing_held_ = static_cast<float>(swing_shift_ * bottom * resonant_part);
    const double even_ring =
        resonance_ <= 8 ? 0.0 : even_swing_resonant_6581 * (resonance_ - 8) / 7.0;
    const double even_keep = table_stale_ ? 1.0 : even_keep_table_[fc_ & cutoff_mask];
    even_keep_ = static_cast<float>(1.0 + (even_keep - 1.0) * (1.0 - even_ring));
    // A loud square's wide low-pass swing takes part of the even swing's opening at the shut
    // bottom.
    low_even_cut_ =
        is_6581 ? static_cast<float>(low_swing_even_cut_6581 *
                                     window(fc_reg, 0.0, low_swing_even_full_6581,
                                            low_swing_even_fade_6581,
                                            low_swing_even_fade_6581 + low_swing_even_full_6581) *
                                     std::max(0.0, 1.0 - resonance_ / 8.0))
                : 0.0f;
    low_swing_shift_ = table_stale_ ? 0.0f : low_swing_table_[fc_ & cutoff_mask];
    // A quiet saw's opening and an even swing's own, the same up to resonance 8 and gone at 15.
    const double quiet_part = resonance_ <= 8 ? 1.0 : static_cast<double>(15 - resonance_) / 7.0;
    quiet_saw_ =
        table_stale_ ? 0.0f : static_cast<float>(quiet_saw_table_[fc_ & cutoff_mask] * quiet_part);
    // The quiet saw's lower damping grows with the resonance past 8.
    const double quiet_resonant_part =
        resonance_ <= 8 ? 0.0 : static_cast<double>(resonance_ - 8) / 7.0;
    quiet_damping_ =
        table_stale_
            ? 0.0f
            : static_cast<float>(quiet_resonant_table_[fc_ & cutoff_mask] * quiet_resonant_part);
    // The even swing's opening moves up the register range with resonance up to 8.
    const double even_resonant = std::min(resonance_ / 8.0, 1.0);
    even_open_ =
        table_stale_
            ? 0.0f
            : static_cast<float>((even_open_table_[fc_ & cutoff_mask] * (1.0 - even_resonant) +
                                  even_open_resonant_table_[fc_ & cutoff_mask] * even_resonant) *
                                     quiet_part +
                                 even_open_ring_table_[fc_ & cutoff_mask] * (1.0 - quiet_part));
    damping_ = static_cast<float>(full_damping);
    // The whole damping's share blends from its plain figure to its resonant one up to resonance
    // 8 and is gone again at 15.
    const double saw_plain = resonance_ <= 8 ? 1.0 - resonance_ / 8.0 : 0.0;
    skew_feedback_ =
        table_stale_
            ? 0.0f
            : static_cast<float>(skew_feedback_table_[fc_ & cutoff_mask] *
                                     (damping_points[0] - full_damping) +
                                 (saw_damping_table_[fc_ & cutoff_mask] * saw_plain +
                                  saw_damping_resonant_table_[fc_ & cutoff_mask] * resonant_part) *
                                     full_damping);
}

// A steady tone's damping, speed and output levels.
void Filter::set_tone(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double full_damping = s.full_damping;
    // A steady tone's share of that damping, and what follows from it.
    double share = 1.0;
    double high_share = 1.0;
    double slow = 1.0;
    tone_high_band_ = 0.0f;
    if (is_6581 && !table_stale_) {
        const double keep = resonance_ <= 8 ? tone_damping_6581
                                            : tone_damping_6581 + (1.0 - tone_damping_6581) *
                                                                      (resonance_ - 8) / 7.0;
        const double tone = tone_table_[fc_ & cutoff_mask];
        const double rise = tone_rise_table_[fc_ & cutoff_mask] *
                            std::max(0.0, 1.0 - resonance_ / tone_rise_resonance_6581);
        share = 1.0 - (1.0 - keep) * std::min(tone + rise, 1.0);
        high_share = 1.0 - (1.0 - keep) * std::min(tone + tone_rise_high_6581 * rise, 1.0);
        slow = tone_slow_table_[fc_ & cutoff_mask];
        // Lower in the register range a tone's damping rises instead.
        const double low_tone = tone_low_table_[fc_ & cutoff_mask] *
                                std::max(0.0, 1.0 - resonance_ / tone_low_resonance_6581);
        share *= 1.0 + tone_low_damping_6581 * low_tone;
        tone_high_band_ = static_cast<float>(tone_low_high_band_6581 * low_tone);
    }
    tone_damping_ = static_cast<float>(share);
    tone_high_ = static_cast<float>(high_share);
    const double ratio = low_pass_ratio(full_damping) / low_pass_ratio(full_damping * share);
    tone_w_ = static_cast<float>(
        det::exp((1.0 + resonance_ / tone_power_step_6581) * slow * det::log(ratio)));
    tone_band_ = static_cast<float>(det::exp(tone_band_power_6581 * det::log(share)));
    if (!table_stale_) {
        // The integrators carry the tone's scale as the running steps do.
        const float noisy = std::min(level_ / static_cast<float>(tone_level_6581), 1.0f);
        w_high_ = w_band_ = w_table_[static_cast<std::size_t>(fc_index_)] * w_load_ *
                            (tone_w_ + (1.0f - tone_w_) * noisy);
    }
}

// The outputs' gains into the mixer, what each carries of the others, and the lags.
void Filter::set_outputs(const Setting& s) {
    const bool is_6581 = s.is_6581;
    const double fc_reg = s.fc_reg;
    const double band_alone = s.band_alone;
    const double high_alone_resonant = s.high_alone_resonant;
    const double bottom = s.bottom;
    const double high_bottom = s.high_bottom;
    const double lift = det::exp(resonance_gain_db * resonance_ / 15.0 / 20.0 * det::log(10.0));
    // The summer inverts: the filtered path reaches the mixer with the opposite sign.
    const double low = mode_ & 0x1 ? (is_6581 ? low_gain_6581 * lift : 1.0) : 0.0;
    const double band = mode_ & 0x2 ? (is_6581 ? band_gain_6581 * lift : 1.0) : 0.0;
    const double high = mode_ & 0x4 ? (is_6581 ? high_gain_6581 : 1.0) : 0.0;
    // At the shut bottom the high-pass output carries more of the low-pass node.
    const double leak =
        is_6581
            ? high_leak_6581 + high_low_resonance_6581 * bottom * static_cast<double>(resonance_) +
                  high_leak_bottom_6581 * high_bottom
            : 0.0;
    // At the shut bottom the high-pass output keeps none of the band-pass node; where the
    // transistor turns on it carries more of it.
    const double high_band =
        is_6581 ? (high_band_6581 + high_band_resonance_6581 * static_cast<double>(resonance_)) *
                          (1.0 - high_bottom) +
                      (table_stale_ ? 0.0 : high_band_turn_table_[fc_ & cutoff_mask]) *
                          std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581)
                : 0.0;
    const double band_leak =
        is_6581 ? band_leak_6581 + (table_stale_ ? 0.0 : band_leak_table_[fc_ & cutoff_mask]) *
                                       static_cast<double>(resonance_)
                : 0.0;
    // The high-pass output switched in without the low-pass, near its corner and higher up.
    const bool high_alone = is_6581 && !table_stale_ && (mode_ & 0x4) && !(mode_ & 0x1);
    const double alone_fade = std::max(0.0, 1.0 - resonance_ / high_bottom_resonance_6581);
    const double alone = high_alone ? window(fc_reg, high_alone_from_6581, high_alone_full_6581,
                                             high_alone_fade_6581, high_alone_gone_6581) *
                                          alone_fade
                                    : 0.0;
    const double alone_low =
        high_alone ? window(fc_reg, high_alone_low_from_6581, high_alone_low_full_6581,
                            high_alone_low_fade_6581, high_alone_low_gone_6581) *
                         alone_fade
                   : 0.0;
    damping_ = static_cast<float>(damping_ * (1.0 - alone * (1.0 - high_alone_damping_6581)) *
                                  (1.0 + alone_low * (high_alone_low_damping_6581 - 1.0)));
    damping_ = static_cast<float>(damping_ * (1.0 - band_alone * (1.0 - band_alone_damping_6581)));
    low_gain_ = static_cast<float>(-low - band * band_leak);
    band_gain_ = static_cast<float>(
        -band -
        high * (high_band - alone * high_alone_band_6581 - alone_low * high_alone_low_band_6581) *
            (1.0 - high_alone_resonant));
    high_gain_ = static_cast<float>(-high);
    high_low_gain_ =
        static_cast<float>(-high * (leak + high_alone_resonant * high_alone_resonant_low_6581));
    const double tone_leak =
        is_6581 && !table_stale_
            ? tone_leak_table_[fc_ & cutoff_mask] *
                  std::max(0.0, 1.0 - resonance_ / high_leak_tone_resonance_6581)
            : 0.0;
    tone_low_gain_ = static_cast<float>(-high * tone_leak);
    // The band-pass output's lag at the shut bottom, blended from resonance 0 to 8 and held above.
    const double band_lag_blend = std::min(resonance_ / 8.0, 1.0);
    band_lag_ = is_6581 && (mode_ & 0x2) && !table_stale_
                    ? static_cast<float>((1.0 - band_lag_blend) * band_lag_6581 *
                                             band_lag_table_[fc_ & cutoff_mask] +
                                         band_lag_blend * band_lag_resonant_6581 *
                                             band_lag_resonant_table_[fc_ & cutoff_mask])
                    : 0.0f;
}

}  // namespace residfp
