// What the filter's steps move and what a run hands its steps: the two integrators' nodes and
// the output's own followers, the slower followers the mechanisms read once a run, the sums a
// run's steps gather for them, and the run's coefficients that the mechanisms work out from
// those followers. Nothing here is fitted: the followers' times and the coefficients come from
// the mechanisms' own set-ups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace residfp::filter6581 {

// The mechanisms' gates follow the slower followers a run of this many steps at a time.
inline constexpr std::size_t run_length = 16;

// The steps' state: the integrators' nodes and coefficients for the next step, the band-pass
// output's lag, and the low-pass output's followers under its lifts and lags.
struct Nodes {
    float low = 0.0f;
    float band = 0.0f;
    float band_out = 0.0f;  // the band-pass output, lagging its node
    float w_high = 0.0f;    // the integrators' coefficients for the next step
    float w_band = 0.0f;
    float low_slow = 0.0f;  // the low-pass node below a lift's lower corner
    float low_fast = 0.0f;  // and below its upper one
    float low_edge = 0.0f;  // the band between them below the lower corner again
    float low_top = 0.0f;   // and the band below the upper corner again
    float low_cut = 0.0f;   // what the low-pass output carries below its amplifier's corner
};

// The output amplifier's own state under a loud saw's steep band: the lag's second pole and its
// three resonances. Only the steep runs move it.
struct AmplifierState {
    float low_cut_two = 0.0f;
    std::array<float, 3> ring_low{};
    std::array<float, 3> ring_band{};
};

// The followers that the mechanisms read once a run, with what they give the steps.
struct Followers {
    float swing = 0.0f;       // mean magnitude of the band-pass node, over 0.5 ms
    float swing_slow = 0.0f;  // the same over the period, for a loud saw's held swing
    float low_peak = 0.0f;    // the band-pass node's deepest swing below rest, decaying
    float high_peak = 0.0f;   // and its highest above
    float level = 0.0f;       // mean magnitude of the high-pass node, over 0.5 ms
    float noisy = 0.0f;       // how far that level moves the tone's settings to noise's, 0 .. 1
    float even = 0.0f;        // how evenly the band-pass node swings both ways, 0 .. 1
    float swing_keep = 1.0f;  // the part of the swing opening that evenness keeps
    std::uint32_t phase = 0;  // steps since the last run's end, counted from the reset
    float low_rest = 0.0f;    // the low-pass node's mean, over 20 ms
    float low_swing = 0.0f;   // its mean distance from that, over 5 ms
    float skew_slow = 0.0f;   // the band-pass node's one-sided swing, over 50 ms
    float loud_mean = 0.0f;   // the loud part's mean beyond its knee
    float loud_slow = 0.0f;   // how far a loud input passes the loud knee, over 50 ms
    float even_slow = 0.0f;   // the band-pass node's smaller swing either way, over 50 ms
    float damping = 0.0f;     // 1 / Q for the next run
    float w_scale = 0.0f;     // the integrators' speed for the next run, as a part

    float one_sided() const { return low_peak - high_peak; }
};

// A run over a constant input that leaves the nodes and followers as it found them, bit for bit,
// repeats step for step; the test compares their bytes, so both hold only 4-byte numbers and no
// padding.
static_assert(alignof(Nodes) == alignof(float) && sizeof(Nodes) % sizeof(float) == 0);
static_assert(alignof(Followers) == alignof(float) && sizeof(Followers) % sizeof(float) == 0);

// What a run's steps add up for the followers.
struct RunSums {
    float magnitude = 0.0f;     // of the high-pass node
    float low_sum = 0.0f;       // the low-pass node
    float low_distance = 0.0f;  // its distance from rest
    float band_sum = 0.0f;      // the band-pass node's magnitude
    float loud_sum = 0.0f;      // the loud part beyond its knee
};

// A run's coefficients, from every mechanism's gate.
struct RunGates {
    float damping = 0.0f;  // 1 / Q
    float w_scale = 0.0f;  // the integrators' speed, as a part
    // The openings the run holds, in table steps, for the first integrator and the second.
    float opening = 0.0f;
    float band_opening = 0.0f;
    float low_open = 0.0f;  // the second's own opening by the low-pass node's swing
    // Table steps per output unit of the loud and swing openings, free of their limit or held.
    float loud_free = 0.0f;
    float loud_held = 0.0f;
    float swing_free = 0.0f;
    float swing_held = 0.0f;
    float swing_keep = 1.0f;
    // The pulls toward the loud opening's held mean, that mean's part, and the low-pass
    // node's part per unit above rest.
    float pull = 0.0f;
    float held_loud = 0.0f;
    float low_drive = 0.0f;
    float steady = 0.0f;        // how far a loud saw's held swing takes the slower follower
    bool opens_always = false;  // every step takes the loud and swing openings' arithmetic
    float low_gain = 0.0f;      // the outputs' gains into the mixer
    float band_gain = 0.0f;
    float high_gain = 0.0f;
    float lift = 0.0f;       // the low-pass output's lift (below 0: the whole output's lag)
    float follow_lo = 0.0f;  // the lift's corners, as shares per step
    float follow_hi = 0.0f;
    float edge = 0.0f;        // the shut bottom's rise added to the lag
    float cut = 0.0f;         // how far the output amplifier under the steep band lags
    bool quiet_lift = false;  // the lift is a quiet saw's band
    float saw_held = 0.0f;    // how far the one-sided swing only a loud saw reaches is held
};

}  // namespace residfp::filter6581
