// How the signal opens the cutoff transistor, step by step and run by run: the loud input's
// and the band-pass swing's openings with their limit, the one-sided swing's and the low-pass
// swing's openings of the second integrator, a quiet saw's and an even swing's openings, and
// the holds that the resonance network and a loud saw's held swing put on them (the shut
// bottom's, resonance 8's, the pulls toward the loud opening's mean, the swing held over the
// period). Each type is set up from the coefficients the last rebuild made and gives its gate
// once a run. Fitted: every knee, width and share named *_6581 comes from fitted_openings.hpp,
// fitted_lifts.hpp or fitted_ringing.hpp; nothing is fitted here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "filter/fitted_lifts.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/run_state.hpp"

namespace residfp::filter6581 {

// The loud input's and the band-pass swing's openings of both integrators, the part of each
// held within a limit, and the one-sided swing's further opening of the second.
struct LoudOpening {
    float shift = 0.0f;       // table steps per output unit across the first integrator
    float band_shift = 0.0f;  // and across the second, with the resonance's hold
    float loud_free = 0.0f;   // table steps per output unit of a loud input, free of the limit
    float loud_held = 0.0f;   // and within it
    float swing_free = 0.0f;  // the same for the band-pass swing
    float swing_held = 0.0f;
    float held_most = 0.0f;       // the limit, table steps
    float loud_held_part = 0.0f;  // the loud opening's part that follows its held level
    float skew_shift = 0.0f;      // table steps per output unit of a one-sided swing
    float knee = 0.0f;            // the loud input's knee
    float steady_share = 0.0f;    // table steps per output unit of a loud saw's held swing
    const float* table = nullptr;
    float top = 0.0f;  // the table's last index
    static constexpr float swing_knee = static_cast<float>(swing_level_6581);
    static constexpr float skew_knee = static_cast<float>(skew_level_6581);
    static constexpr float steady_swing_level = static_cast<float>(steady_swing_level_6581);

    // A limit below zero would take the held openings below it even at rest.
    bool held_below() const { return held_most < 0.0f; }

    // One step's openings from the signal across each integrator now: both opened further by
    // a loud input and by a wide swing of the band-pass node, the second also by a one-sided
    // swing of it and by a wide swing of its output. Below both knees, nearly every step, the
    // loud and swing openings are zeros, and a zero's sign cannot move a table index: the run's
    // own opening gives the same entries without their arithmetic. The branches stay: taken
    // rarely, the processor runs on with the run's opening rather than wait for the step's.
    // A plain run (see `plain`) and a run without the one-sided opening leave out the
    // arithmetic whose settings are zeros: each such term adds a zero, and only the sign of a
    // zero can differ, which no table index sees.
    template <bool plain = false, bool skewed = true>
    __attribute__((always_inline)) void step(const RunGates& g, float high, float low,
                                             const Followers& f, float& loud_sum, Nodes& n) const {
        float opening = g.opening;
        float band_opening = g.band_opening;
        if ((!plain && g.opens_always) || std::abs(high) - knee > 0.0f ||
            f.swing - swing_knee > 0.0f) {
            const float now = std::max(std::abs(high) - knee, 0.0f);
            loud_sum += now;
            float beyond = now;
            float swing = std::max(f.swing - swing_knee, 0.0f);
            if constexpr (!plain) {
                beyond = now - g.pull * now + g.held_loud +
                         g.low_drive * std::max(low - f.low_rest, 0.0f);
                // Only a loud saw's held swing mixes in the slower follower.
                if (g.steady > 0.0f) {
                    swing =
                        swing * (1.0f - g.steady) +
                        g.steady * steady_share * std::max(f.swing_slow - steady_swing_level, 0.0f);
                }
            }
            const float swung = swing * g.swing_keep;
            float held = g.loud_held * beyond;
            if constexpr (!plain) held += g.swing_held * swung;
            opening =
                g.opening + g.loud_free * beyond + g.swing_free * swung + std::min(held, held_most);
            band_opening = opening + g.low_open;
        }
        // The same holds for the second integrator's one-sided opening below its knee.
        if constexpr (skewed) {
            const float skew = f.low_peak - f.high_peak - skew_knee;
            if (skew > 0.0f) {
                band_opening = opening + (skew_shift * skew + g.low_open);
            }
        }
        n.w_high =
            g.w_scale *
            table[static_cast<std::ptrdiff_t>(std::clamp(opening + shift * high, 0.0f, top))];
        n.w_band = g.w_scale * table[static_cast<std::ptrdiff_t>(
                                   std::clamp(band_opening + band_shift * n.band, 0.0f, top))];
    }
    // Whether a run's loud and swing openings take only the loud input, the swing and the
    // limit: no pull toward the held mean, no low-pass drive, no held swing, nothing opening
    // every step.
    static bool plain(const RunGates& g) {
        return !g.opens_always && g.pull == 0.0f && g.held_loud == 0.0f && g.low_drive == 0.0f &&
               !(g.steady > 0.0f) && g.swing_held == 0.0f;
    }
    // Whether the second integrator's one-sided opening can open it.
    bool skewed() const { return skew_shift != 0.0f; }
};

// The second integrator's own opening by a wide swing of the low-pass node and by the
// one-sided swing that the resonance network holds.
struct LowSwingOpening {
    float shift = 0.0f;       // table steps per output unit of the low-pass swing
    float held_shift = 0.0f;  // and of the one-sided swing held over 50 ms
    static constexpr float knee = static_cast<float>(low_swing_level_6581);

    float gate(const Followers& f) const {
        return shift * std::max(f.low_swing - knee, 0.0f) +
               held_shift * std::max(f.skew_slow - LoudOpening::skew_knee, 0.0f);
    }
};

// A quiet saw's one-sided swing opens both integrators and takes part of the damping at
// resonance 15; a loud saw's low-pass swing and noise's level take it back.
struct QuietSaw {
    float open = 0.0f;     // table steps of its opening at this resonance
    float damping = 0.0f;  // the damping's part it takes off at this resonance
    static constexpr float knee = static_cast<float>(quiet_saw_level_6581);
    static constexpr float per_ramp = static_cast<float>(1.0 / quiet_saw_ramp_6581);
    static constexpr float low_gone = static_cast<float>(quiet_saw_low_gone_6581);
    static constexpr float per_low =
        static_cast<float>(1.0 / (quiet_saw_low_gone_6581 - quiet_saw_low_from_6581));
    static constexpr float noise_gone = static_cast<float>(quiet_saw_noise_gone_6581);
    static constexpr float per_noise =
        static_cast<float>(1.0 / (quiet_saw_noise_gone_6581 - quiet_saw_noise_from_6581));

    float swing(const Followers& f) const {
        return std::clamp((f.low_peak - f.high_peak - knee) * per_ramp, 0.0f, 1.0f) *
               std::clamp((low_gone - f.low_swing) * per_low, 0.0f, 1.0f);
    }
    // The register value's table index with its opening.
    float base(float fc_index, const Followers& f) const {
        if (open == 0.0f) return fc_index;
        const float on = swing(f) * std::clamp((noise_gone - f.level) * per_noise, 0.0f, 1.0f);
        return fc_index + open * on;
    }
    float damped(float damping_now, const Followers& f) const {
        return damping != 0.0f ? damping_now * (1.0f - damping * swing(f)) : damping_now;
    }
};

// An even swing's own opening where the transistor turns on, per output unit up to a most,
// giving way to noise's level.
struct EvenOpening {
    float open = 0.0f;
    static constexpr float most = static_cast<float>(even_open_most_6581);
    static constexpr float noise_from = static_cast<float>(even_open_noise_from_6581);
    static constexpr float per_noise =
        static_cast<float>(1.0 / (even_open_noise_gone_6581 - even_open_noise_from_6581));

    float not_noise(const Followers& f) const {
        return std::clamp(1.0f - (f.level - noise_from) * per_noise, 0.0f, 1.0f);
    }
    float opening(const Followers& f, float not_noise) const {
        return open * f.even * std::min(f.swing, most) * not_noise;
    }
};

// A loud saw's steady one-sided swing at the shut bottom, with resonance: how far it holds the
// bottom open, and the opening, cut and band it brings.
struct ShutBottom {
    float open = 0.0f;  // table steps it opens both integrators by
    float on = 0.0f;    // how far it holds, resonance applied
    float band = 0.0f;  // the band-pass part it passes on, sign included
    static constexpr float knee = static_cast<float>(resonant_bottom_level_6581);
    static constexpr float per = static_cast<float>(1.0 / resonant_bottom_width_6581);
    static constexpr float cut = static_cast<float>(resonant_bottom_cut_6581);

    float gate(const Followers& f) const {
        return on != 0.0f ? on * std::clamp((f.skew_slow - knee) * per, 0.0f, 1.0f) : 0.0f;
    }
};

// At resonance 8 the same swing loads the network instead, low in the register range: it
// slows the integrators, takes damping and flicker, and raises the low-pass output.
struct MiddleHold {
    float on = 0.0f;   // how far it holds, resonance applied
    float low = 0.0f;  // the low-pass output's larger level with it, sign included
    static constexpr float slow = static_cast<float>(resonant_middle_slow_6581);
    static constexpr float knee = static_cast<float>(resonant_middle_level_6581);
    static constexpr float cut = static_cast<float>(resonant_middle_cut_6581);
    static constexpr float damp = static_cast<float>(resonant_middle_damping_6581);

    float gate(const Followers& f) const {
        return on != 0.0f ? on * std::clamp((f.skew_slow - knee) * ShutBottom::per, 0.0f, 1.0f)
                          : 0.0f;
    }
};

// Without resonance at the shut bottom a loud saw's held swing pulls the loud opening toward
// its mean: holds it there, blends it toward a multiple of that mean higher up, or follows
// the low-pass node higher still.
struct PlainHold {
    float hold = 0.0f;        // how far the loud opening takes its mean instead
    float follow = 0.0f;      // that mean's share per step
    float blend = 0.0f;       // how far it moves toward a multiple of that mean
    float drive = 0.0f;       // how far it follows the low-pass node instead
    float drive_lift = 0.0f;  // its share of the low-pass node, for the window it is in
    float drive_mean = 0.0f;  // and its share of the held mean there
    static constexpr float share = static_cast<float>(plain_hold_share_6581);
    static constexpr float knee = static_cast<float>(plain_hold_level_6581);
    static constexpr float blend_lift = static_cast<float>(plain_blend_lift_6581);
    static constexpr float per = static_cast<float>(1.0 / resonant_shelf_width_6581);

    bool on() const { return hold != 0.0f || blend != 0.0f || drive != 0.0f; }

    // Both pulls toward the held mean taken together, once a run: each step then keeps
    // 1 - pull of its own loud part and adds the run's held part. Gives whether the low-pass
    // node drives the opening. `is_on` is on(), which the caller keeps from the set-up.
    bool gate(const Followers& f, RunGates& g, bool is_on) const {
        if (!is_on) {
            g.pull = 0.0f;
            g.held_loud = 0.0f;
            g.low_drive = 0.0f;
            return false;
        }
        const float plain_gate = std::clamp((f.skew_slow - knee) * per, 0.0f, 1.0f);
        const float hold_r = hold * plain_gate;
        const float blend_r = blend * plain_gate;
        const float drive_r = drive * plain_gate;
        g.pull = hold_r + blend_r + drive_r;
        g.held_loud = (hold_r * share + blend_r * blend_lift + drive_r * drive_mean) * f.loud_mean;
        // The low-pass node's part, for its distance above rest; it moves every step.
        g.low_drive = drive_r * drive_lift * f.loud_mean / std::max(f.low_swing, 1.0f);
        return drive_r > 0.0f;
    }
};

// A loud saw's swing held steady over the period by the network, where it is: the swing
// opening takes its slower follower, and the network so loaded adds damping.
struct SteadySwing {
    float on = 0.0f;
    float damping = 0.0f;
    float follow = 0.0f;  // the held swing's follower, as a share per step
    static constexpr float skew = static_cast<float>(steady_swing_skew_6581);
    static constexpr float per = static_cast<float>(1.0 / steady_swing_skew_width_6581);

    // How far the one-sided swing that only a loud saw reaches is held.
    static float saw_held(const Followers& f) {
        return std::clamp((f.skew_slow - skew) * per, 0.0f, 1.0f);
    }
    float gate(float saw_held) const { return on != 0.0f ? on * saw_held : 0.0f; }
};

}  // namespace residfp::filter6581
