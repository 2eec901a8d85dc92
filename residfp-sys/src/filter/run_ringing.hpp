// A square wave's ringing at resonance, as a run takes it: how evenly the band-pass node swings
// and what that keeps of the swing opening, the ringing of a loud or a quieter square that
// opens, damps and passes on, the ringing the network holds steady over the period, and a
// quiet square's ringing at the shut bottom that takes the openings' flicker. Each type is set
// up from the coefficients the last rebuild made and gives its gate once a run. Fitted: every
// level, width and share named *_6581 comes from fitted_ringing.hpp or fitted_openings.hpp;
// nothing is fitted here.
#pragma once

#include <algorithm>

#include "filter/fitted_openings.hpp"
#include "filter/fitted_ringing.hpp"
#include "filter/run_state.hpp"

namespace residfp::filter6581 {

// How evenly the band-pass node swings both ways, taken where each run_length of steps ends,
// and the part of the swing opening that a swing as deep both ways keeps; a loud square's wide
// low-pass swing takes part of that at the shut bottom.
struct Evenness {
    float rise = 0.0f;     // the kept part at full evenness, less 1
    float low_cut = 0.0f;  // the part of it a loud square's low-pass swing takes
    static constexpr float from = static_cast<float>(even_swing_from_6581);
    static constexpr float per =
        static_cast<float>(1.0 / (even_swing_full_6581 - even_swing_from_6581));
    static constexpr float low_knee = static_cast<float>(low_swing_level_6581);
    static constexpr float low_per = static_cast<float>(1.0 / low_swing_even_width_6581);

    static float how_even(const Followers& f) {
        const float deeper = std::max(std::max(f.low_peak, f.high_peak), 1.0f);
        return std::clamp((std::min(f.low_peak, f.high_peak) / deeper - from) * per, 0.0f, 1.0f);
    }
    float keep(float even) const { return 1.0f + rise * even; }
    float keep_now(const Followers& f) const {
        return f.swing_keep *
               (1.0f -
                low_cut * f.even * std::clamp((f.low_swing - low_knee) * low_per, 0.0f, 1.0f));
    }
};

// A square's even ringing, left out by a saw's held one-sided swing and by noise, and how much
// of it is a loud square's.
struct RingGate {
    float not_saw = 0.0f;
    float loud_square = 0.0f;
    float ring_on = 0.0f;   // a loud square's ringing
    float quiet_on = 0.0f;  // a quieter square's
};

// What a square's ringing opens, damps and passes on: a loud square's widening of the peak
// further up and its ringing held by the network, a quieter square's, and the steady opening
// a quieter square's charge gives low in the range.
struct SquareRinging {
    float damping = 0.0f;             // the part of the damping a loud square's ringing adds
    float band = 0.0f;                // the band-pass part it passes on, sign included
    float open = 0.0f;                // table steps it opens both integrators by
    float held_open = 0.0f;           // table steps per unit of a loud square's held ringing
    float held_damping = 0.0f;        // and the part of the damping it takes back
    float quiet_held_open = 0.0f;     // the same for a quieter square's held ringing
    float quiet_held_damping = 0.0f;  // and the part of the damping it adds
    float quiet_band = 0.0f;          // a quieter square's band-pass part, sign included
    float quiet_open = 0.0f;          // and its opening
    float quiet_steady_open = 0.0f;   // its charge's steady opening low in the range
    static constexpr float skew_per = static_cast<float>(1.0 / even_ring_skew_6581);
    static constexpr float level = static_cast<float>(even_ring_level_6581);
    static constexpr float per = static_cast<float>(1.0 / even_ring_width_6581);
    static constexpr float quiet_held_level = static_cast<float>(even_ring_quiet_held_level_6581);

    static RingGate gate(const Followers& f, float not_noise) {
        RingGate r;
        r.not_saw = std::clamp(1.0f - f.skew_slow * skew_per, 0.0f, 1.0f);
        const float square_on = f.even * r.not_saw * not_noise;
        r.loud_square = std::clamp((f.even_slow - level) * per, 0.0f, 1.0f);
        r.ring_on = square_on * r.loud_square;
        r.quiet_on = square_on * (1.0f - r.loud_square);
        return r;
    }
    // The run's opening from the register value's (with a quiet saw's) on, in table steps.
    float opening(float base, const Followers& f, const RingGate& r) const {
        return base + open * r.ring_on + quiet_open * r.quiet_on +
               quiet_steady_open * f.even * r.not_saw * (1.0f - r.loud_square) +
               held_open * r.ring_on * std::max(f.even_slow - level, 0.0f) +
               quiet_held_open * r.quiet_on * std::max(f.even_slow - quiet_held_level, 0.0f);
    }
};

// How far a square's ringing is held steady by the network, where some setting brings it in.
struct HeldGate {
    float steady = 0.0f;         // a loud square's, where the transistor turns on
    float bottom_steady = 0.0f;  // a loud square's at resonance 8, at the shut bottom
    float quiet_steady = 0.0f;   // a quieter square's at resonance 8 a little higher up
    float loud_even = 0.0f;      // a loud square's wherever it is held
};

// A square's ringing held steady over the period by the network: it takes the openings'
// flicker, and lower down a loud square's lifts a band of the low-pass node, opens both
// integrators, adds damping and passes the band-pass node on.
struct HeldRinging {
    float steady_ring = 0.0f;     // how far a loud square's ringing holds it steady
    float steady_bottom = 0.0f;   // how far a loud square holds the shut bottom at resonance 8
    float quiet_hold = 0.0f;      // how far a quieter square holds the swing opening there
    float steady_band = 0.0f;     // the band-pass part it passes on below that, sign included
    float square_lift = 0.0f;     // the low-pass node's band it lifts the output by below that
    float square_lo = 0.0f;       // the band's lower corner, as a follower's share per step
    float square_hi = 0.0f;       // and its upper one
    float square_damping = 0.0f;  // the part of the damping it adds
    float square_open = 0.0f;     // the table steps it opens both integrators by there
    static constexpr float per = static_cast<float>(1.0 / steady_ring_width_6581);
    static constexpr float level = static_cast<float>(steady_ring_level_6581);
    static constexpr float skew = static_cast<float>(steady_ring_skew_6581);
    static constexpr float loud_cut = static_cast<float>(steady_ring_loud_cut_6581);
    static constexpr float swing_cut = static_cast<float>(steady_ring_swing_cut_6581);
    static constexpr float damping = static_cast<float>(steady_ring_damping_6581);
    static constexpr float bottom_level = static_cast<float>(steady_bottom_level_6581);
    static constexpr float bottom_per = static_cast<float>(1.0 / steady_bottom_width_6581);
    static constexpr float bottom_cut = static_cast<float>(steady_bottom_cut_6581);
    static constexpr float quiet_top = static_cast<float>(quiet_hold_top_6581);
    static constexpr float quiet_per = static_cast<float>(1.0 / quiet_hold_width_6581);
    static constexpr float quiet_cut = static_cast<float>(quiet_hold_swing_cut_6581);

    bool any() const {
        return steady_ring != 0.0f || steady_bottom != 0.0f || quiet_hold != 0.0f ||
               square_lift != 0.0f || square_open != 0.0f || square_damping != 0.0f ||
               steady_band != 0.0f;
    }
    HeldGate gate(const Followers& f) const {
        HeldGate h;
        // Each holds only as far as no saw's one-sided swing is held.
        const float no_saw =
            std::clamp(1.0f - (f.skew_slow - skew) * SquareRinging::skew_per, 0.0f, 1.0f);
        const float held_ring = std::clamp((f.even_slow - level) * per, 0.0f, 1.0f);
        h.steady = steady_ring * held_ring * no_saw;
        h.bottom_steady = steady_bottom *
                          std::clamp((f.even_slow - bottom_level) * bottom_per, 0.0f, 1.0f) *
                          no_saw;
        h.quiet_steady =
            quiet_hold * std::clamp((quiet_top - f.even_slow) * quiet_per, 0.0f, 1.0f) * no_saw;
        h.loud_even = held_ring * no_saw;
        return h;
    }
    // The parts of the loud and swing openings' flicker left of a run's cut.
    static float loud_left(float cut, const HeldGate& h) {
        return cut * (1.0f - loud_cut * h.steady) * (1.0f - bottom_cut * h.bottom_steady);
    }
    static float swing_left(float cut, const HeldGate& h) {
        return cut * (1.0f - swing_cut * h.steady) * (1.0f - quiet_cut * h.quiet_steady);
    }
};

// A quiet square wave's ringing at the shut bottom, with resonance 15: how far it takes the
// loud and swing openings' flicker, the level it does so below, and the opening it gives.
struct EvenCut {
    float on = 0.0f;    // how far it takes the flicker, resonance applied
    float lift = 0.0f;  // the table steps it opens both integrators by, resonance applied
    static constexpr float top = static_cast<float>(even_ring_level_6581 + even_ring_width_6581);
    static constexpr float lift_from = static_cast<float>(even_ring_lift_from_6581);
    static constexpr float lift_per = static_cast<float>(1.0 / even_ring_lift_width_6581);

    float ring(const Followers& f) const {
        return on != 0.0f
                   ? on * f.even * std::clamp((top - f.even_slow) * SquareRinging::per, 0.0f, 1.0f)
                   : 0.0f;
    }
    float opening(float ring, const Followers& f) const {
        return lift != 0.0f
                   ? lift * ring * std::clamp((f.even_slow - lift_from) * lift_per, 0.0f, 1.0f)
                   : 0.0f;
    }
};

}  // namespace residfp::filter6581
