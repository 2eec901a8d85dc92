// The filter's steps: the routing, the two integrators with their signal-dependent openings,
// the followers that the mechanisms read once a run, and the mix into the output.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "detail/det_math.hpp"
#include "detail/flush_subnormals.hpp"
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

void Filter::process(const float* voice1, const float* voice2, const float* voice3, float* out,
                     std::size_t cycles) {
    run<false>(voice1, voice2, voice3, out, cycles);
}

void Filter::process_pairs(const float* voice1, const float* voice2, const float* voice3,
                           float* out, std::size_t steps) {
    run<true>(voice1, voice2, voice3, out, steps);
}

template <bool pairs>
void Filter::run(const float* voice1, const float* voice2, const float* voice3, float* out,
                 std::size_t cycles) {
    if (table_stale_) {
        // Built once the settings have stopped changing: a chip is set up with several calls.
        rebuild_cutoff_table();
        table_stale_ = false;
        update_coefficients();
    }
    const detail::FlushSubnormals flush;
    const bool is_6581 = model_ == ChipModel::Mos6581;
    const float f1 = route_ & 0x1 ? 1.0f : 0.0f;  // 1: through the filter
    const float f2 = route_ & 0x2 ? 1.0f : 0.0f;
    const float f3 = route_ & 0x4 ? 1.0f : 0.0f;
    const float d1 = 1.0f - f1;
    const float d2 = 1.0f - f2;
    const float d3 = (route_ & 0x4) || voice3_off_ ? 0.0f : 1.0f;  // straight to the mixer
    const float voice_level = is_6581 ? voice_level_6581 : 0.0f;
    const float filter_in_level =
        (is_6581 ? filter_level_6581 : 0.0f) + voice_level * (f1 + f2 + f3);
    const float direct_level = (is_6581 ? mixer_level_6581 : 0.0f) + voice_level * (d1 + d2 + d3);
    const float noise_low_gain = low_gain_ + high_low_gain_;
    const float tone_low_gain = tone_low_gain_;
    // A steady tone's damping, integrator frequency and output levels, and how far a swinging
    // high-pass node moves each back to its figure with noise.
    const float tone_damping = damping_ * tone_damping_;
    const float damping_rise = damping_ - tone_damping;
    const float tone_w = w_load_ * tone_w_;
    const float w_rise = w_load_ - tone_w;
    const float band_gain_rise = band_gain_ * (1.0f - tone_band_);
    const float high_gain_rise = high_gain_ * (1.0f - tone_high_);
    // With a tone low in the register range the high-pass output keeps less of the band-pass node.
    const float tone_band_gain = band_gain_ - band_gain_rise - high_gain_ * tone_high_band_;
    const float tone_high_gain = high_gain_ - high_gain_rise;
    const float per_level = static_cast<float>(1.0 / tone_level_6581);
    const float level_follow = static_cast<float>(1.0 / (tone_seconds_6581 * clock_hz_));
    float level = level_;
    float noisy = std::min(level * per_level, 1.0f);
    // A one-sided swing of the band-pass node lowers the damping by this much per output unit,
    // up to a part of the tone's damping.
    const float skew_feedback = skew_feedback_;
    const float feedback_knee = static_cast<float>(skew_feedback_level_6581);
    const float feedback_most = static_cast<float>(skew_feedback_most_6581) * tone_damping;
    float low_peak = low_peak_;
    // The band-pass part of the low-pass output, per output unit of a one-sided swing.
    const float low_band = low_band_;
    const float low_band_per = static_cast<float>(1.0 / resonant_low_band_width_6581);
    // A loud saw's band-pass part where the transistor turns on, and the low-pass swing that
    // brings it in.
    const float plain_low_band = plain_low_band_;
    const float plain_low_from = static_cast<float>(plain_low_band_low_from_6581);
    const float plain_low_per =
        static_cast<float>(1.0 / (plain_low_band_low_full_6581 - plain_low_band_low_from_6581));
    float high_peak = high_peak_;
    const auto one_sided = [&] {
        return std::min(skew_feedback * std::max(low_peak - high_peak - feedback_knee, 0.0f),
                        feedback_most);
    };
    // A quiet saw's opening, its one-sided swing's knee and ramp, and what takes it back: a loud
    // saw's low-pass swing and noise's high-pass level, each over its stretch.
    const float quiet_saw = quiet_saw_;
    const float quiet_knee = static_cast<float>(quiet_saw_level_6581);
    const float per_quiet_ramp = static_cast<float>(1.0 / quiet_saw_ramp_6581);
    const float quiet_low_gone = static_cast<float>(quiet_saw_low_gone_6581);
    const float per_quiet_low =
        static_cast<float>(1.0 / (quiet_saw_low_gone_6581 - quiet_saw_low_from_6581));
    const float quiet_noise_gone = static_cast<float>(quiet_saw_noise_gone_6581);
    const float per_quiet_noise =
        static_cast<float>(1.0 / (quiet_saw_noise_gone_6581 - quiet_saw_noise_from_6581));
    float low_swing = low_swing_;
    const auto quiet_swing = [&] {
        return std::clamp((low_peak - high_peak - quiet_knee) * per_quiet_ramp, 0.0f, 1.0f) *
               std::clamp((quiet_low_gone - low_swing) * per_quiet_low, 0.0f, 1.0f);
    };
    const auto quiet_saw_on = [&] {
        return quiet_swing() * std::clamp((quiet_noise_gone - level) * per_quiet_noise, 0.0f, 1.0f);
    };
    // The damping's part that a quiet saw takes off at resonance 15.
    const float quiet_damping = quiet_damping_;
    const auto damping_now = [&] {
        const float damped = tone_damping + damping_rise * noisy - one_sided();
        return quiet_damping != 0.0f ? damped * (1.0f - quiet_damping * quiet_swing()) : damped;
    };
    float damping = damping_now();
    float w_scale = tone_w + w_rise * noisy;
    const float volume = volume_;
    const float fc_base = fc_index_;
    const float shift = signal_shift_;
    const float band_shift = band_shift_;
    // The parts of the loud and swing openings held within the limit, and the parts free of it.
    const float loud_free = loud_free_;
    const float loud_held = loud_shift_ - loud_free_;
    const float swing_free = swing_shift_ - swing_held_;
    const float swing_held = swing_held_;
    const float held_most = held_most_;
    // A limit below zero would take the held openings below it even at rest.
    const bool held_below = held_most < 0.0f;
    const float knee = is_6581 ? loud_level_6581 : 0.0f;
    // The part of the band-pass swing's opening that a swing as deep both ways keeps, by how
    // evenly the node swings.
    const float even_rise = even_keep_ - 1.0f;
    const float even_from = static_cast<float>(even_swing_from_6581);
    const float per_even = static_cast<float>(1.0 / (even_swing_full_6581 - even_swing_from_6581));
    const auto how_even = [&] {
        const float deeper = std::max(std::max(low_peak, high_peak), 1.0f);
        return std::clamp((std::min(low_peak, high_peak) / deeper - even_from) * per_even, 0.0f,
                          1.0f);
    };
    float even = even_;
    float swing_keep = 1.0f + even_rise * even;
    std::size_t phase = run_phase_;
    // An even swing's own opening where the transistor turns on, per output unit up to a most,
    // giving way to noise's level.
    const float even_open = even_open_;
    const float even_open_most = static_cast<float>(even_open_most_6581);
    const float open_noise_from = static_cast<float>(even_open_noise_from_6581);
    const float per_open_noise =
        static_cast<float>(1.0 / (even_open_noise_gone_6581 - even_open_noise_from_6581));
    const float swing_knee = static_cast<float>(swing_level_6581);
    const float skew_shift = skew_shift_;
    const float skew_knee = static_cast<float>(skew_level_6581);
    const float decay = skew_decay_;
    // A loud saw's steady one-sided swing at the shut bottom, with resonance: how far it holds,
    // followed per run of steps, and what it opens, takes and passes.
    const float bottom_open = bottom_open_;
    const float bottom_knee = static_cast<float>(resonant_bottom_level_6581);
    const float bottom_per = static_cast<float>(1.0 / resonant_bottom_width_6581);
    const float bottom_on = bottom_on_;
    const float bottom_band = bottom_band_;
    const float bottom_cut = static_cast<float>(resonant_bottom_cut_6581);
    const float mid_on = mid_on_;
    const float mid_low = mid_low_;
    const float low_even_cut = low_even_cut_;
    const float low_even_per = static_cast<float>(1.0 / low_swing_even_width_6581);
    const float mid_slow = static_cast<float>(resonant_middle_slow_6581);
    const float mid_knee = static_cast<float>(resonant_middle_level_6581);
    const float mid_cut = static_cast<float>(resonant_middle_cut_6581);
    const float mid_damp = static_cast<float>(resonant_middle_damping_6581);
    const float skew_follow = skew_follow_;
    const float skew_held_shift = skew_held_shift_;
    float skew_slow = skew_slow_;
    // The loud opening's part held by the network, and how far the input has passed the knee.
    const float loud_held_part = loud_held_part_;
    float loud_slow = loud_slow_;
    // A loud square's ringing further up: what it damps, passes and opens, and how a saw's held
    // one-sided swing, noise's level and a quieter square's swing leave it out.
    const float ring_damping = ring_damping_;
    const float ring_band = ring_band_;
    const float ring_open = ring_open_;
    const float ring_held_open = ring_held_open_;
    const float ring_held_damping = ring_held_damping_;
    const float steady_ring = steady_ring_;
    const float steady_bottom = steady_bottom_;
    const float quiet_hold = quiet_hold_;
    const float quiet_hold_top = static_cast<float>(quiet_hold_top_6581);
    const float quiet_hold_per = static_cast<float>(1.0 / quiet_hold_width_6581);
    const float quiet_hold_cut = static_cast<float>(quiet_hold_swing_cut_6581);
    const float steady_bottom_level = static_cast<float>(steady_bottom_level_6581);
    const float steady_bottom_per = static_cast<float>(1.0 / steady_bottom_width_6581);
    const float steady_bottom_cut = static_cast<float>(steady_bottom_cut_6581);
    const float steady_band = steady_band_;
    // And lower down, the band of the low-pass node it lifts the output by and the damping it adds.
    const float square_lift = square_lift_;
    const float square_open = square_open_;
    const float square_lo = square_lo_;
    const float square_hi = square_hi_;
    const float square_damping = square_damping_;
    const float steady_per = static_cast<float>(1.0 / steady_ring_width_6581);
    const float steady_level = static_cast<float>(steady_ring_level_6581);
    const float steady_skew = static_cast<float>(steady_ring_skew_6581);
    const float steady_loud_cut = static_cast<float>(steady_ring_loud_cut_6581);
    const float steady_swing_cut = static_cast<float>(steady_ring_swing_cut_6581);
    const float steady_damping = static_cast<float>(steady_ring_damping_6581);
    const float quiet_held_open = quiet_held_open_;
    const float quiet_held_damping = quiet_held_damping_;
    const float quiet_held_level = static_cast<float>(even_ring_quiet_held_level_6581);
    const float quiet_ring_band = quiet_ring_band_;
    const float quiet_ring_open = quiet_ring_open_;
    const float quiet_steady_open = quiet_steady_open_;
    const float ring_skew_per = static_cast<float>(1.0 / even_ring_skew_6581);
    const float ring_level = static_cast<float>(even_ring_level_6581);
    float even_slow = even_slow_;
    // A quiet square wave's ringing at the shut bottom, with resonance 15: how far it takes the
    // loud and swing openings' flicker, and the level it does so below.
    const float even_cut_on = even_cut_on_;
    const float even_ring_top = static_cast<float>(even_ring_level_6581 + even_ring_width_6581);
    const float even_ring_per = static_cast<float>(1.0 / even_ring_width_6581);
    const float even_lift = even_lift_;
    const float even_lift_from = static_cast<float>(even_ring_lift_from_6581);
    const float even_lift_per = static_cast<float>(1.0 / even_ring_lift_width_6581);
    const float low_swing_shift = low_swing_shift_;
    const float low_swing_knee = static_cast<float>(low_swing_level_6581);
    const float rest_follow = static_cast<float>(1.0 / (low_rest_seconds_6581 * clock_hz_));
    const float low_follow = static_cast<float>(1.0 / (low_swing_seconds_6581 * clock_hz_));
    // The swing follower's share per step of the recurrence.
    const float follow = static_cast<float>(1.0 / (swing_seconds_6581 * clock_hz_));
    const float follow_slow = steady_follow_;
    const float top = static_cast<float>(table_size - 1);
    const float* table = w_table_.data();
    float low = low_;
    float band = band_;
    float band_out = band_out_;
    const float band_lag = band_lag_;
    const float band_follow = band_follow_;
    // A loud saw's lift of the low-pass output above its corner and the damping it adds, and the
    // held swing that brings both in.
    const float shelf = shelf_;
    const float shelf_damping = shelf_damping_;
    // A negative lift is the whole output's lag without resonance, with its own corner, knee and
    // opening.
    const bool lagging = shelf_ < 0.0f || lag_open_ > 0.0f;
    const float shelf_follow = lagging ? lag_follow_now_ : shelf_follow_;
    const float shelf_knee =
        lagging || plain_band_ ? lag_knee_ : static_cast<float>(resonant_shelf_level_6581);
    const float shelf_per = static_cast<float>(1.0 / resonant_shelf_width_6581);
    const float lag_open = lag_open_;
    const float shut_edge = shut_edge_;
    const float shut_edge_follow = shut_edge_follow_;
    // Without resonance at the shut bottom: how far a loud saw's held swing holds the loud
    // opening to its mean, and that mean.
    const float hold_on = hold_on_;
    const float hold_follow = hold_follow_;
    const float hold_share = static_cast<float>(plain_hold_share_6581);
    const float plain_knee = static_cast<float>(plain_hold_level_6581);
    float loud_mean = loud_mean_;
    const float blend_on = blend_on_;
    const float blend_lift = static_cast<float>(plain_blend_lift_6581);
    const float low_drive_on = low_drive_on_;
    const float low_drive_lift = drive_lift_;
    const float low_drive_mean = drive_mean_;
    const float shelf_top_follow = shelf_top_follow_;
    float low_fast = low_fast_;
    float low_edge = low_edge_;
    float low_top = low_top_;
    float low_cut = low_cut_;
    const float shelf_cut = shelf_cut_;
    const float shelf_cut_follow = shelf_cut_follow_;
    const float shelf_steep = shelf_steep_;
    const float shelf_top_steep = shelf_top_steep_;
    // A band with no steep edge still takes the steep band's run where its output lags: with both
    // edges at none, that run's lift is the plain band's, step for step.
    const bool steep_band = shelf_steep > 0.0f || shelf_top_steep > 0.0f || shelf_cut > 0.0f;
    float low_slow = low_slow_;
    const float quiet_shelf = quiet_shelf_;
    const float quiet_shelf_damping = quiet_shelf_damping_;
    const float quiet_shelf_open = quiet_shelf_open_;
    const float shelf_open = lagging ? 0.0f : shelf_open_;
    const float shelf_band = lagging ? 0.0f : shelf_band_;
    const float shelf_high = lagging ? 0.0f : shelf_high_;
    const float quiet_shelf_follow = quiet_shelf_follow_;
    const float quiet_shelf_top_follow = quiet_shelf_top_follow_;
    const float quiet_shelf_knee = static_cast<float>(quiet_low_shelf_level_6581);
    const float quiet_shelf_per = static_cast<float>(1.0 / quiet_low_shelf_width_6581);
    const float quiet_even = quiet_even_;
    // A loud saw's swing held steady over the period by the network, where it is.
    const float steady_swing_on = steady_swing_on_;
    const float steady_swing_skew = static_cast<float>(steady_swing_skew_6581);
    const float steady_swing_per = static_cast<float>(1.0 / steady_swing_skew_width_6581);
    const float steady_swing_knee = static_cast<float>(steady_swing_level_6581);
    const float steady_swing_share = steady_swing_share_;
    const float steady_swing_damping = steady_swing_damping_;
    const float quiet_even_top = static_cast<float>(quiet_even_shelf_top_6581);
    const float quiet_even_skew = static_cast<float>(quiet_even_shelf_skew_6581);
    const float quiet_even_per = static_cast<float>(1.0 / quiet_even_shelf_width_6581);
    // Whether the held pulls toward the loud opening's mean, and a square's held ringing, come in
    // at all with these settings.
    const bool plain_on = hold_on != 0.0f || blend_on != 0.0f || low_drive_on != 0.0f;
    const bool steady_any = steady_ring != 0.0f || steady_bottom != 0.0f || quiet_hold != 0.0f ||
                            square_lift != 0.0f || square_open != 0.0f || square_damping != 0.0f ||
                            steady_band != 0.0f;
    float swing = swing_;
    float swing_slow = swing_slow_;
    float low_rest = low_rest_;
    float w_high = w_high_;
    float w_band = w_band_;
    // Whether the steep run's members may hold anything to clear; a call may follow one.
    bool steep_left = true;
    // Whether the last run over a constant input left the nodes where it found them.
    bool settled = false;
    // The routing first, a stretch at a time and free of the recurrence: the filter's input
    // aside, the direct part straight into the output. The recurrence then keeps its values
    // in registers.
    std::array<float, 512> filtered_in;
    for (std::size_t from = 0; from < cycles; from += filtered_in.size()) {
        const std::size_t n = std::min(filtered_in.size(), cycles - from);
        constexpr std::size_t stride = pairs ? 2 : 1;
        const float* v1 = voice1 + from * stride;
        const float* v2 = voice2 + from * stride;
        const float* v3 = voice3 + from * stride;
        float* o = out + from;
        for (std::size_t i = 0; i < n; ++i) {
            float a = v1[i * stride];
            float b = v2[i * stride];
            float c = v3[i * stride];
            if constexpr (pairs) {
                a = (a + v1[2 * i + 1]) * 0.5f;
                b = (b + v2[2 * i + 1]) * 0.5f;
                c = (c + v3[2 * i + 1]) * 0.5f;
            }
            filtered_in[i] = f1 * a + f2 * b + f3 * c + filter_in_level;
            o[i] = d1 * a + d2 * b + d3 * c + direct_level;
        }
        // The tone's settings follow the high-pass node's level a short run of steps at a
        // time, far quicker than that level moves. The runs end on every level_run-th step
        // since the reset, whatever the calls, and the band-pass node's evenness is taken there
        // only, so the samples do not depend on how the cycles come.
        for (std::size_t run_from = 0, run_end = 0; run_from < n; run_from = run_end) {
            run_end = std::min(n, run_from + level_run - phase);
            // A whole run over the constant input under which the last run left every state
            // as it found it repeats that run step for step, and adds the same to the output:
            // a filter that nothing moves (no voice routed to it, or its voices silent) costs
            // only this test once it has settled.
            const auto input_bits = std::bit_cast<std::uint32_t>(filtered_in[run_from]);
            bool constant = false;
            if (run_end - run_from == level_run) {
                std::uint32_t differ = 0;
                for (std::size_t k = 1; k < level_run; ++k) {
                    differ |= std::bit_cast<std::uint32_t>(filtered_in[run_from + k]) ^ input_bits;
                }
                constant = differ == 0;
            }
            if (constant && idle_ && input_bits == idle_input_) {
                float* run_out = o + run_from;
                for (std::size_t k = 0; k < level_run; ++k) {
                    run_out[k] = (run_out[k] + idle_sums_[k]) * volume;
                }
                continue;
            }
            idle_ = false;
            const auto state_now = [&] {
                return std::array<float, 27>{w_high,    w_band,    low,
                                             band,      band_out,  low_slow,
                                             low_fast,  low_edge,  low_top,
                                             low_cut,   swing,     swing_slow,
                                             low_peak,  high_peak, level,
                                             noisy,     even,      swing_keep,
                                             low_rest,  low_swing, skew_slow,
                                             loud_mean, loud_slow, even_slow,
                                             damping,   w_scale,   steep_left ? 1.0f : 0.0f};
            };
            // The whole state is looked at only once the nodes have stopped moving over a run.
            const std::array<float, 4> nodes_before{low, band, band_out, w_high};
            const bool look = constant && settled;
            std::array<float, 27> state_before;
            if (look) state_before = state_now();
            const float band_gain =
                low_band != 0.0f || plain_low_band != 0.0f
                    ? tone_band_gain + band_gain_rise * noisy +
                          (low_band +
                           plain_low_band * std::clamp((low_swing - plain_low_from) * plain_low_per,
                                                       0.0f, 1.0f)) *
                              std::clamp((low_peak - high_peak - skew_knee) * low_band_per, 0.0f,
                                         1.0f)
                    : tone_band_gain + band_gain_rise * noisy;
            const float high_gain = tone_high_gain + high_gain_rise * noisy;
            const float low_gain = noise_low_gain + tone_low_gain * (1.0f - noisy);
            // Each mechanism's gates are worked out only where its settings bring it in: a gate
            // multiplied by a zero setting adds nothing, and the runs are the busy stream's
            // second largest cost after the steps.
            const float base = quiet_saw != 0.0f ? fc_base + quiet_saw * quiet_saw_on() : fc_base;
            float magnitude = 0.0f;
            float low_sum = 0.0f;
            float low_distance = 0.0f;
            const float low_open = low_swing_shift * std::max(low_swing - low_swing_knee, 0.0f) +
                                   skew_held_shift * std::max(skew_slow - skew_knee, 0.0f);
            // A square's even ringing, left out by a saw's held one-sided swing and by noise, and
            // how much of it is a loud square's.
            const float not_noise =
                std::clamp(1.0f - (level - open_noise_from) * per_open_noise, 0.0f, 1.0f);
            const float not_saw = std::clamp(1.0f - skew_slow * ring_skew_per, 0.0f, 1.0f);
            const float square_on = even * not_saw * not_noise;
            const float loud_square =
                std::clamp((even_slow - ring_level) * even_ring_per, 0.0f, 1.0f);
            const float ring_on = square_on * loud_square;
            const float quiet_on = square_on * (1.0f - loud_square);
            const float tone_base =
                base + ring_open * ring_on + quiet_ring_open * quiet_on +
                quiet_steady_open * even * not_saw * (1.0f - loud_square) +
                ring_held_open * ring_on * std::max(even_slow - ring_level, 0.0f) +
                quiet_held_open * quiet_on * std::max(even_slow - quiet_held_level, 0.0f) +
                even_open * even * std::min(swing, even_open_most) * not_noise;
            const float gate =
                bottom_on != 0.0f
                    ? bottom_on * std::clamp((skew_slow - bottom_knee) * bottom_per, 0.0f, 1.0f)
                    : 0.0f;
            const float held = std::clamp((skew_slow - shelf_knee) * shelf_per, 0.0f, 1.0f);
            // Both pulls toward the held mean taken together, once a run: each step then keeps
            // 1 - pull of its own loud part and adds the run's held part.
            const float plain_gate =
                plain_on ? std::clamp((skew_slow - plain_knee) * shelf_per, 0.0f, 1.0f) : 0.0f;
            const float hold_r = hold_on * plain_gate;
            const float blend_r = blend_on * plain_gate;
            const float low_drive_r = low_drive_on * plain_gate;
            const float pull = hold_r + blend_r + low_drive_r;
            const float held_loud =
                plain_on
                    ? (hold_r * hold_share + blend_r * blend_lift + low_drive_r * low_drive_mean) *
                          loud_mean
                    : 0.0f;
            // The low-pass node's part, for its distance above rest; it moves every step.
            const float low_drive_k =
                plain_on ? low_drive_r * low_drive_lift * loud_mean / std::max(low_swing, 1.0f)
                         : 0.0f;
            const bool low_driven = low_drive_r > 0.0f;
            float band_sum = 0.0f;
            float loud_sum = 0.0f;
            const float bottom_lift = bottom_open * gate + lag_open * held;
            const float ring =
                even_cut_on != 0.0f
                    ? even_cut_on * even *
                          std::clamp((even_ring_top - even_slow) * even_ring_per, 0.0f, 1.0f)
                    : 0.0f;
            const float mid_gate =
                mid_on != 0.0f
                    ? mid_on * std::clamp((skew_slow - mid_knee) * bottom_per, 0.0f, 1.0f)
                    : 0.0f;
            const float cut =
                (1.0f - bottom_cut * gate) * (1.0f - ring) * (1.0f - mid_cut * mid_gate);
            // The held ringing of a square, loud or quiet, where some setting brings it in.
            float steady = 0.0f;
            float bottom_steady = 0.0f;
            float quiet_steady = 0.0f;
            float loud_even = 0.0f;
            if (steady_any) {
                // Each holds only as far as no saw's one-sided swing is held.
                const float no_saw =
                    std::clamp(1.0f - (skew_slow - steady_skew) * ring_skew_per, 0.0f, 1.0f);
                const float held_ring =
                    std::clamp((even_slow - steady_level) * steady_per, 0.0f, 1.0f);
                // A loud square's ringing held steady by the network, where it does so.
                steady = steady_ring * held_ring * no_saw;
                // The same at resonance 8, at the shut bottom.
                bottom_steady =
                    steady_bottom *
                    std::clamp((even_slow - steady_bottom_level) * steady_bottom_per, 0.0f, 1.0f) *
                    no_saw;
                // A quieter square's, at resonance 8 where the transistor begins to turn on.
                quiet_steady =
                    quiet_hold *
                    std::clamp((quiet_hold_top - even_slow) * quiet_hold_per, 0.0f, 1.0f) * no_saw;
                loud_even = held_ring * no_saw;
            }
            // A quiet saw's held swing, below the loud saw's, lifts a band of the low-pass node
            // or opens the integrators; where its ringing swings the node evenly, its held
            // smaller swing either way, below a quiet square's, shows it instead.
            const float quiet_even_gate =
                quiet_even != 0.0f
                    ? std::clamp((quiet_even_top - even_slow) * quiet_even_per, 0.0f, 1.0f) *
                          std::clamp((quiet_even_skew - skew_slow) * quiet_even_per, 0.0f, 1.0f)
                    : 0.0f;
            const float quiet_held =
                (quiet_shelf > 0.0f || quiet_shelf_open > 0.0f) && !lagging
                    ? (std::clamp((skew_slow - quiet_shelf_knee) * quiet_shelf_per, 0.0f, 1.0f) *
                           (1.0f - quiet_even) +
                       quiet_even_gate * quiet_even) *
                          (1.0f - held)
                    : 0.0f;
            const bool quiet_lift = quiet_held > 0.0f && !(shelf * held > 0.0f);
            float shelf_r = quiet_lift ? quiet_shelf * quiet_held : shelf * held;
            const float edge_r = shut_edge * held;
            const float cut_r = shelf_cut * held;
            float follow_lo = quiet_lift ? quiet_shelf_follow : shelf_follow;
            float follow_hi = quiet_lift ? quiet_shelf_top_follow : shelf_top_follow;
            // Where no saw's lift stands, a loud square's ringing lifts a band of the low-pass
            // node low in the range.
            if (steady_any) {
                const float square_r = square_lift * loud_even;
                if (shelf_r == 0.0f && square_r > 0.0f) {
                    shelf_r = square_r;
                    follow_lo = square_lo;
                    follow_hi = square_hi;
                }
            }
            // How far the one-sided swing that only a loud saw reaches is held.
            const auto saw_held = [&] {
                return std::clamp((skew_slow - steady_swing_skew) * steady_swing_per, 0.0f, 1.0f);
            };
            const float steady_r = steady_swing_on != 0.0f ? steady_swing_on * saw_held() : 0.0f;
            const float damping_r =
                (1.0f + steady_swing_damping * steady_r) * damping * (1.0f - mid_damp * mid_gate) *
                (1.0f + ring_damping * ring_on) * (1.0f + shelf_damping * held) *
                (1.0f + quiet_shelf_damping * quiet_held) * (1.0f - ring_held_damping * ring_on) *
                (1.0f + quiet_held_damping * quiet_on) * (1.0f + steady_damping * steady) *
                (1.0f + square_damping * loud_even);
            const float ring_lift =
                even_lift != 0.0f
                    ? even_lift * ring *
                          std::clamp((even_slow - even_lift_from) * even_lift_per, 0.0f, 1.0f)
                    : 0.0f;
            const float band_gain_r = band_gain + bottom_band * gate + ring_band * ring_on +
                                      quiet_ring_band * quiet_on + steady_band * loud_even +
                                      shelf_band * held;
            const float low_gain_r = low_gain + mid_low * mid_gate;
            const float high_gain_r = high_gain + shelf_high * held;
            const float w_scale_r = w_scale * (1.0f - mid_slow * mid_gate);
            const float swing_keep_r =
                swing_keep *
                (1.0f - low_even_cut * even *
                            std::clamp((low_swing - low_swing_knee) * low_even_per, 0.0f, 1.0f));
            const float loud_cut = cut * (1.0f - steady_loud_cut * steady) *
                                   (1.0f - steady_bottom_cut * bottom_steady);
            const float swing_cut =
                cut * (1.0f - steady_swing_cut * steady) * (1.0f - quiet_hold_cut * quiet_steady);
            const float loud_free_r = loud_free * loud_cut;
            const float loud_held_r = loud_held * loud_cut;
            const float swing_free_r = swing_free * swing_cut;
            const float swing_held_r = swing_held * swing_cut;
            // A saw's held one-sided swing brings in the loud opening's part held by the
            // network at resonance 15; the steps keep the rest.
            const float loud_hold = loud_held_part * held;
            const float loud_steady = loud_hold * (loud_free_r + loud_held_r) * loud_slow;
            const float loud_free_step = loud_free_r * (1.0f - loud_hold);
            const float loud_held_step = loud_held_r * (1.0f - loud_hold);
            const float run_opening = tone_base + bottom_lift + ring_lift + loud_steady +
                                      quiet_shelf_open * quiet_held + square_open * loud_even +
                                      shelf_open * held;
            const float run_band_opening = run_opening + low_open;
            // The settings under which every step of the run takes the loud and swing openings'
            // arithmetic, decided once a run rather than tested step by step.
            const bool opens_always = held_below || steady_r > 0.0f || low_driven;
            // The nodes each step leaves for the output, mixed after the run's steps where the
            // mix takes no part in a recurrence: mixed a run at a time, every step does the same
            // operations in the same order and the compiler takes several steps at once.
            // Whether the filter's outputs reach the mixer at all: with no output switched in
            // (the mode bits clear) the steps only move the nodes.
            const bool heard = low_gain_r != 0.0f || band_gain_r != 0.0f || high_gain_r != 0.0f;
            std::array<float, level_run> highs;
            std::array<float, level_run> bands;
            std::array<float, level_run> band_outs;
            std::array<float, level_run> lows;
            // The steps of the run; only a run whose low-pass output is lifted follows the
            // low-pass node below the lift's corners, which otherwise start from the node.
            // Always inlined: once the rarer runs' steps grow, the compiler would otherwise call
            // the common run's steps out of line, through references to every state they move,
            // and the busy stream slows by a fifth.
            const auto run_steps = [&]<int lift, bool mixed = true>(
                std::integral_constant<int, lift>, std::bool_constant<mixed> = {})
                __attribute__((always_inline)) {
                for (std::size_t i = run_from; i < run_end; ++i) {
                    // Chamberlin form: high-pass from the old states, then band-pass, then
                    // low-pass.
                    const float high = filtered_in[i] - low - damping_r * band;
                    band += w_high * high;
                    low += w_band * band;
                    band_out += band_follow * (band - band_out);
                    float lifted = low;
                    if constexpr (lift == 1) {
                        low_slow += shelf_follow * (low - low_slow);
                        lifted += shelf_r * (low - low_slow);
                    } else if constexpr (lift == 3) {
                        // Lower in the range the lift is a band that falls back above it.
                        low_slow += follow_lo * (low - low_slow);
                        low_fast += follow_hi * (low - low_fast);
                        lifted += shelf_r * (low_fast - low_slow);
                    } else if constexpr (lift == 4) {
                        // A loud saw's band whose edges fall with two poles: the band once more
                        // above its lower corner, and below its upper one.
                        low_slow += follow_lo * (low - low_slow);
                        low_fast += follow_hi * (low - low_fast);
                        float band_lift = low_fast - low_slow;
                        low_edge += follow_lo * (band_lift - low_edge);
                        band_lift -= shelf_steep * low_edge;
                        low_top += follow_hi * (band_lift - low_top);
                        lifted += shelf_r * (band_lift + shelf_top_steep * (low_top - band_lift));
                    }
                    if constexpr (lift == 2) {
                        float sum = low_gain_r * lifted +
                                    band_gain_r * (band + band_lag * (band_out - band)) +
                                    high_gain_r * high;
                        low_slow += shelf_follow * (sum - low_slow);
                        low_fast += shut_edge_follow * (sum - low_fast);
                        sum += shelf_r * (sum - low_slow) + edge_r * (sum - low_fast);
                        o[i] = (o[i] + sum) * volume;
                    } else if constexpr (mixed) {
                        highs[i - run_from] = high;
                        bands[i - run_from] = band;
                        band_outs[i - run_from] = band_out;
                        lows[i - run_from] = lifted;
                    }
                    // Each integrator's coefficient for the next step from the signal across it
                    // now, both opened further by a loud input and by a wide swing of the band-pass
                    // node, the second also by a one-sided swing of it and by a wide swing of its
                    // output.
                    swing += follow * (std::abs(band) - swing);
                    band_sum += std::abs(band);
                    low_peak = std::max(low_peak * decay, -band);
                    high_peak = std::max(high_peak * decay, band);
                    low_sum += low;
                    low_distance += std::abs(low - low_rest);
                    magnitude += std::abs(high);
                    // Below both knees, nearly every step, the loud and swing openings are
                    // zeros, and a zero's sign cannot move a table index: the run's own opening
                    // gives the same entries without their arithmetic.
                    float opening = run_opening;
                    float band_opening = run_band_opening;
                    if (opens_always || std::abs(high) - knee > 0.0f || swing - swing_knee > 0.0f) {
                        const float now = std::max(std::abs(high) - knee, 0.0f);
                        loud_sum += now;
                        const float beyond = now - pull * now + held_loud +
                                             low_drive_k * std::max(low - low_rest, 0.0f);
                        // Only a loud saw's held swing mixes in the slower follower.
                        const float swung =
                            steady_r > 0.0f
                                ? (std::max(swing - swing_knee, 0.0f) * (1.0f - steady_r) +
                                   steady_r * steady_swing_share *
                                       std::max(swing_slow - steady_swing_knee, 0.0f)) *
                                      swing_keep_r
                                : std::max(swing - swing_knee, 0.0f) * swing_keep_r;
                        opening =
                            run_opening + loud_free_step * beyond + swing_free_r * swung +
                            std::min(loud_held_step * beyond + swing_held_r * swung, held_most);
                        band_opening = opening + low_open;
                    }
                    // The same holds for the second integrator's one-sided opening below its
                    // knee.
                    const float skew = low_peak - high_peak - skew_knee;
                    if (skew > 0.0f) {
                        band_opening = opening + (skew_shift * skew + low_open);
                    }
                    w_high = w_scale_r * table[static_cast<std::ptrdiff_t>(
                                             std::clamp(opening + shift * high, 0.0f, top))];
                    w_band = w_scale_r * table[static_cast<std::ptrdiff_t>(std::clamp(
                                             band_opening + band_shift * band, 0.0f, top))];
                }
                if constexpr (lift == 4) {
                    float* run_out = o + run_from;
                    // The lag's second pole and the output amplifier's resonances are read from
                    // the members only here, so the rare runs that use them add nothing the
                    // common runs must carry, not even a copy of the members.
                    float low_cut_two = low_cut_two_;
                    const float shelf_cut_two = shelf_cut_two_;
                    const float shelf_cut_peak = shelf_cut_peak_;
                    // The output amplifier's three resonances: each one's integrators as a share
                    // per step, its damping, and its band's share with the damping taken out, so
                    // that the band adds its gain at its own frequency.
                    const float shelf_ring = shelf_ring_ * saw_held();
                    const std::array<float, 3> ring_f = out_ring_follow_;
                    std::array<float, 3> ring_d{};
                    std::array<float, 3> ring_g{};
                    for (std::size_t j = 0; j < ring_g.size(); ++j) {
                        ring_d[j] = static_cast<float>(resonant_low_shelf_ring_damping_6581[j]);
                        ring_g[j] = shelf_ring *
                                    static_cast<float>(resonant_low_shelf_ring_gain_6581[j] *
                                                       resonant_low_shelf_ring_damping_6581[j]);
                    }
                    std::array<float, 3> out_ring_low = out_ring_low_;
                    std::array<float, 3> out_ring_band = out_ring_band_;
                    for (std::size_t k = 0; k < run_end - run_from; ++k) {
                        float sum =
                            low_gain_r * lows[k] +
                            band_gain_r * (bands[k] + band_lag * (band_outs[k] - bands[k])) +
                            high_gain_r * highs[k];
                        low_cut += shelf_cut_follow *
                                   (sum - low_cut + shelf_cut_peak * (low_cut - low_cut_two));
                        low_cut_two += shelf_cut_follow * (low_cut - low_cut_two);
                        sum += cut_r * (low_cut + shelf_cut_two * (low_cut_two - low_cut) - sum);
                        if (shelf_ring > 0.0f) {
                            float rung = sum;
                            for (std::size_t j = 0; j < 3; ++j) {
                                out_ring_low[j] += ring_f[j] * out_ring_band[j];
                                out_ring_band[j] += ring_f[j] * (sum - out_ring_low[j] -
                                                                 ring_d[j] * out_ring_band[j]);
                                rung += ring_g[j] * out_ring_band[j];
                            }
                            sum = rung;
                        }
                        run_out[k] = (run_out[k] + sum) * volume;
                    }
                    low_cut_two_ = low_cut_two;
                    out_ring_low_ = out_ring_low;
                    out_ring_band_ = out_ring_band;
                } else if constexpr (lift != 2) {
                    float* run_out = o + run_from;
                    if constexpr (mixed) {
                        for (std::size_t k = 0; k < run_end - run_from; ++k) {
                            const float sum =
                                low_gain_r * lows[k] +
                                band_gain_r * (bands[k] + band_lag * (band_outs[k] - bands[k])) +
                                high_gain_r * highs[k];
                            run_out[k] = (run_out[k] + sum) * volume;
                        }
                    } else {
                        // Each product is a zero, and the direct part is never -0, so adding
                        // them changes nothing.
                        for (std::size_t k = 0; k < run_end - run_from; ++k) {
                            run_out[k] = run_out[k] * volume;
                        }
                    }
                }
            };
            const bool steep_run = shelf_r > 0.0f && follow_hi > 0.0f && steep_band && !quiet_lift;
            if (steep_run) {
                run_steps(std::integral_constant<int, 4>{});
            } else if (shelf_r > 0.0f && follow_hi > 0.0f) {
                run_steps(std::integral_constant<int, 3>{});
            } else if (shelf_r > 0.0f) {
                run_steps(std::integral_constant<int, 1>{});
                low_fast = low;
            } else if (shelf_r < 0.0f) {
                run_steps(std::integral_constant<int, 2>{});
            } else {
                if (heard) {
                    run_steps(std::integral_constant<int, 0>{});
                } else {
                    run_steps(std::integral_constant<int, 0>{}, std::false_type{});
                }
                low_slow = lagging ? low_gain_r * low + band_gain_r * band : low;
                low_fast = low_slow;
            }
            if (!steep_run) {
                low_edge = 0.0f;
                low_top = 0.0f;
                low_cut = 0.0f;
                // The members the steep run keeps are cleared once after it, not every run.
                if (steep_left) {
                    low_cut_two_ = 0.0f;
                    out_ring_low_ = {};
                    out_ring_band_ = {};
                    steep_left = false;
                }
            } else {
                steep_left = true;
            }
            const auto steps = static_cast<float>(run_end - run_from);
            level += level_follow * (magnitude - steps * level);
            swing_slow += follow_slow * (band_sum - steps * swing_slow);
            low_rest += rest_follow * (low_sum - steps * low_rest);
            low_swing += low_follow * (low_distance - steps * low_swing);
            loud_mean += hold_follow * (loud_sum - steps * loud_mean);
            noisy = std::min(level * per_level, 1.0f);
            skew_slow += skew_follow * steps * (low_peak - high_peak - skew_slow);
            loud_slow += skew_follow * (loud_sum - steps * loud_slow);
            even_slow += skew_follow * steps * (std::min(low_peak, high_peak) - even_slow);
            damping = damping_now();
            w_scale = tone_w + w_rise * noisy;
            phase = (phase + run_end - run_from) % level_run;
            if (phase == 0) {
                even = how_even();
                swing_keep = 1.0f + even_rise * even;
            }
            // Only the runs that mix after their steps keep what they added.
            if (constant && !steep_run && !(shelf_r < 0.0f)) {
                const std::array<float, 4> nodes_after{low, band, band_out, w_high};
                settled =
                    std::memcmp(nodes_before.data(), nodes_after.data(), sizeof nodes_after) == 0;
                if (look && settled && [&] {
                        const auto state_after = state_now();
                        return std::memcmp(state_before.data(), state_after.data(),
                                           sizeof state_after) == 0;
                    }()) {
                    idle_ = true;
                    idle_input_ = input_bits;
                    for (std::size_t k = 0; k < level_run; ++k) {
                        idle_sums_[k] =
                            heard ? low_gain_r * lows[k] +
                                        band_gain_r *
                                            (bands[k] + band_lag * (band_outs[k] - bands[k])) +
                                        high_gain_r * highs[k]
                                  : 0.0f;
                    }
                }
            } else {
                settled = false;
            }
        }
    }
    w_high_ = w_high;
    w_band_ = w_band;
    low_ = low;
    band_ = band;
    band_out_ = band_out;
    low_slow_ = low_slow;
    low_fast_ = low_fast;
    low_edge_ = low_edge;
    low_top_ = low_top;
    low_cut_ = low_cut;
    swing_ = swing;
    swing_slow_ = swing_slow;
    low_peak_ = low_peak;
    high_peak_ = high_peak;
    level_ = level;
    even_ = even;
    run_phase_ = phase;
    low_rest_ = low_rest;
    low_swing_ = low_swing;
    skew_slow_ = skew_slow;
    loud_mean_ = loud_mean;
    loud_slow_ = loud_slow;
    even_slow_ = even_slow;
}

}  // namespace residfp
