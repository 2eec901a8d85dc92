// The filter's input and outputs, as a run takes them: the voices' routing into the filter and
// past it, a steady tone's damping, speed and output levels against noise's, the one-sided
// swing's damping, the band-pass part of the low-pass output, the band-pass output's lag, the
// low-pass output's lifts and lags under a saw's held swing, and the output amplifier's lag
// and resonances under a loud saw's steep band. Each type is set up from the coefficients the
// last rebuild made and gives its gate once a run or its step. Fitted: every level, width and
// share named *_6581 comes from fitted_outputs.hpp, fitted_openings.hpp or fitted_lifts.hpp;
// nothing is fitted here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "filter/fitted_lifts.hpp"
#include "filter/fitted_openings.hpp"
#include "filter/fitted_outputs.hpp"
#include "filter/run_state.hpp"
#include "residfp/filter.hpp"

namespace residfp::filter6581 {

// The voices into the filter's input summer and straight to the mixer, with the standing
// levels of the summer, the mixer and each voice.
struct Routing {
    float f1 = 0.0f;  // 1: through the filter
    float f2 = 0.0f;
    float f3 = 0.0f;
    float d1 = 0.0f;  // 1: straight to the mixer
    float d2 = 0.0f;
    float d3 = 0.0f;
    float filter_in_level = 0.0f;
    float direct_level = 0.0f;

    // The routing register's (bits 0-2: voices 1-3 through the filter) and voice 3's switch.
    static Routing of(std::uint8_t route, bool voice3_off, bool is_6581) {
        Routing r;
        r.f1 = route & 0x1 ? 1.0f : 0.0f;
        r.f2 = route & 0x2 ? 1.0f : 0.0f;
        r.f3 = route & 0x4 ? 1.0f : 0.0f;
        r.d1 = 1.0f - r.f1;
        r.d2 = 1.0f - r.f2;
        r.d3 = (route & 0x4) || voice3_off ? 0.0f : 1.0f;
        const float voice_level = is_6581 ? Filter::voice_level_6581 : 0.0f;
        r.filter_in_level =
            (is_6581 ? Filter::filter_level_6581 : 0.0f) + voice_level * (r.f1 + r.f2 + r.f3);
        r.direct_level =
            (is_6581 ? Filter::mixer_level_6581 : 0.0f) + voice_level * (r.d1 + r.d2 + r.d3);
        return r;
    }

    // The routing a stretch at a time and free of the recurrence: the filter's input aside, the
    // direct part straight into the output. Pairs of cycles are taken at their mean.
    template <bool pairs>
    void split(const float* v1, const float* v2, const float* v3, std::size_t n, float* in,
               float* o) const {
        constexpr std::size_t stride = pairs ? 2 : 1;
        for (std::size_t i = 0; i < n; ++i) {
            float a = v1[i * stride];
            float b = v2[i * stride];
            float c = v3[i * stride];
            if constexpr (pairs) {
                a = (a + v1[2 * i + 1]) * 0.5f;
                b = (b + v2[2 * i + 1]) * 0.5f;
                c = (c + v3[2 * i + 1]) * 0.5f;
            }
            in[i] = f1 * a + f2 * b + f3 * c + filter_in_level;
            o[i] = d1 * a + d2 * b + d3 * c + direct_level;
        }
    }
};

// A steady tone's damping, integrator speed and output levels, and how far a swinging
// high-pass node moves each back to its figure with noise.
struct ToneBalance {
    float tone_damping = 0.0f;
    float damping_rise = 0.0f;
    float tone_w = 0.0f;
    float w_rise = 0.0f;
    float band_gain_rise = 0.0f;
    float high_gain_rise = 0.0f;
    // With a tone low in the register range the high-pass output keeps less of the band-pass
    // node.
    float tone_band_gain = 0.0f;
    float tone_high_gain = 0.0f;
    float noise_low_gain = 0.0f;
    float tone_low_gain = 0.0f;
    float level_follow = 0.0f;  // the level follower's share per step
    static constexpr float per_level = static_cast<float>(1.0 / tone_level_6581);

    static float noisy(float level) { return std::min(level * per_level, 1.0f); }
    float damping(float noisy) const { return tone_damping + damping_rise * noisy; }
    float w_scale(float noisy) const { return tone_w + w_rise * noisy; }
    float band_gain(float noisy) const { return tone_band_gain + band_gain_rise * noisy; }
    float high_gain(float noisy) const { return tone_high_gain + high_gain_rise * noisy; }
    float low_gain(float noisy) const { return noise_low_gain + tone_low_gain * (1.0f - noisy); }
};

// A one-sided swing of the band-pass node lowers the damping by this much per output unit
// beyond its knee, up to a part of the tone's damping.
struct OneSidedDamping {
    float per = 0.0f;
    float most = 0.0f;
    static constexpr float knee = static_cast<float>(skew_feedback_level_6581);

    float take(const Followers& f) const {
        return std::min(per * std::max(f.low_peak - f.high_peak - knee, 0.0f), most);
    }
};

// The band-pass part of the low-pass output with a one-sided swing at resonance 15, and a loud
// saw's where the transistor turns on, brought in by the low-pass swing.
struct LowBand {
    float resonant = 0.0f;  // per output unit of a one-sided swing, sign included
    float plain = 0.0f;     // a loud saw's, sign included
    static constexpr float per = static_cast<float>(1.0 / resonant_low_band_width_6581);
    static constexpr float plain_from = static_cast<float>(plain_low_band_low_from_6581);
    static constexpr float plain_per =
        static_cast<float>(1.0 / (plain_low_band_low_full_6581 - plain_low_band_low_from_6581));
    static constexpr float skew_knee = static_cast<float>(skew_level_6581);

    // The band-pass output's gain with it, from the tone's.
    float band_gain(float tone_gain, const Followers& f) const {
        if (resonant == 0.0f && plain == 0.0f) return tone_gain;
        return tone_gain +
               (resonant + plain * std::clamp((f.low_swing - plain_from) * plain_per, 0.0f, 1.0f)) *
                   std::clamp((f.low_peak - f.high_peak - skew_knee) * per, 0.0f, 1.0f);
    }
};

// The band-pass output, lagging its node at the shut bottom, and the outputs' mix into the
// mixer before the volume.
struct OutputMix {
    float band_lag = 0.0f;     // the part of the band-pass output that lags
    float band_follow = 0.0f;  // that lag's share per step
    float volume = 0.0f;

    float mix(const RunGates& g, float lows, float band, float band_out, float high) const {
        return g.low_gain * lows + g.band_gain * (band + band_lag * (band_out - band)) +
               g.high_gain * high;
    }
};

// A loud saw's held one-sided swing: the low-pass output's lift above a corner with resonance
// (a band lower in the range, with steep edges where the amplifier lags), the damping, opening
// and shares it adds, or without resonance the whole output's lag with its own corner, knee
// and opening.
struct Lift {
    float lift = 0.0f;         // the low-pass output's lift, resonance applied; below 0 a lag
    float damping = 0.0f;      // the damping it adds
    bool lagging = false;      // the lift is the whole output's lag
    float follow = 0.0f;       // its corner, as a share per step
    float top_follow = 0.0f;   // its upper corner where it is a band, 0 where it levels off
    float knee = 0.0f;         // the held swing it comes in from
    float lag_open = 0.0f;     // the table steps the lag's held swing opens both integrators by
    float edge = 0.0f;         // the share of the output's rise added to the lag at the bottom
    float edge_follow = 0.0f;  // and the rise's corner, as a share per step
    float steep = 0.0f;        // how far its lower edge has a second pole, 0 .. 1
    float top_steep = 0.0f;    // and its upper edge
    float cut = 0.0f;          // how far the output under the steep band lags, 0 .. 1
    float cut_follow = 0.0f;   // and its corner, as a share per step
    float open = 0.0f;         // the steady opening, in table steps
    float band = 0.0f;         // the band-pass node's share it passes on, sign included
    float high = 0.0f;         // and the high-pass node's
    static constexpr float per = static_cast<float>(1.0 / resonant_shelf_width_6581);

    // A band with no steep edge still takes the steep band's run where its output lags: with
    // both edges at none, that run's lift is the plain band's, step for step.
    bool steep_band() const { return steep > 0.0f || top_steep > 0.0f || cut > 0.0f; }
    float held(const Followers& f) const {
        return std::clamp((f.skew_slow - knee) * per, 0.0f, 1.0f);
    }
};

// A quiet saw's held swing, below the loud saw's, lifts a band of the low-pass node or opens
// the integrators; where its ringing swings the node evenly, its held smaller swing either
// way, below a quiet square's, shows it instead.
struct QuietLift {
    float lift = 0.0f;        // the band's share, resonance applied
    float damping = 0.0f;     // the damping it adds
    float open = 0.0f;        // the integrators' opening, in table steps
    float follow = 0.0f;      // the band's lower corner, as a share per step
    float top_follow = 0.0f;  // and its upper corner
    float even = 0.0f;        // where the evenly held ringing brings the band in
    static constexpr float knee = static_cast<float>(quiet_low_shelf_level_6581);
    static constexpr float per = static_cast<float>(1.0 / quiet_low_shelf_width_6581);
    static constexpr float even_top = static_cast<float>(quiet_even_shelf_top_6581);
    static constexpr float even_skew = static_cast<float>(quiet_even_shelf_skew_6581);
    static constexpr float even_per = static_cast<float>(1.0 / quiet_even_shelf_width_6581);

    float held(const Followers& f, float loud_held, bool lagging) const {
        const float even_gate =
            even != 0.0f ? std::clamp((even_top - f.even_slow) * even_per, 0.0f, 1.0f) *
                               std::clamp((even_skew - f.skew_slow) * even_per, 0.0f, 1.0f)
                         : 0.0f;
        return (lift > 0.0f || open > 0.0f) && !lagging
                   ? (std::clamp((f.skew_slow - knee) * per, 0.0f, 1.0f) * (1.0f - even) +
                      even_gate * even) *
                         (1.0f - loud_held)
                   : 0.0f;
    }
};

// Under a loud saw's steep band the low-pass output's amplifier lags with two poles, peaked at
// its corner, and answers the network's ringing with three resonances of its own.
struct OutputAmplifier {
    float cut_two = 0.0f;                // how far the lag has a second pole, 0 .. 1
    float cut_peak = 0.0f;               // and the feedback that peaks the pair at its corner
    float ring = 0.0f;                   // how far the amplifier answers the network's ringing
    std::array<float, 3> ring_follow{};  // each resonance's integrators' share per step

    // A steep run's mix into the output, from the nodes its steps left.
    void mix(const RunGates& g, const OutputMix& m, float cut_follow, std::size_t steps,
             const float* highs, const float* bands, const float* band_outs, const float* lows,
             float& low_cut, AmplifierState& a, float* out) const {
        float low_cut_two = a.low_cut_two;
        // Each resonance's integrators as a share per step, its damping, and its band's share
        // with the damping taken out, so that the band adds its gain at its own frequency.
        const float shelf_ring = ring * g.saw_held;
        const std::array<float, 3> ring_f = ring_follow;
        std::array<float, 3> ring_d{};
        std::array<float, 3> ring_g{};
        for (std::size_t j = 0; j < ring_g.size(); ++j) {
            ring_d[j] = static_cast<float>(resonant_low_shelf_ring_damping_6581[j]);
            ring_g[j] = shelf_ring * static_cast<float>(resonant_low_shelf_ring_gain_6581[j] *
                                                        resonant_low_shelf_ring_damping_6581[j]);
        }
        std::array<float, 3> ring_low = a.ring_low;
        std::array<float, 3> ring_band = a.ring_band;
        for (std::size_t k = 0; k < steps; ++k) {
            float sum = m.mix(g, lows[k], bands[k], band_outs[k], highs[k]);
            low_cut += cut_follow * (sum - low_cut + cut_peak * (low_cut - low_cut_two));
            low_cut_two += cut_follow * (low_cut - low_cut_two);
            sum += g.cut * (low_cut + cut_two * (low_cut_two - low_cut) - sum);
            if (shelf_ring > 0.0f) {
                float rung = sum;
                for (std::size_t j = 0; j < 3; ++j) {
                    ring_low[j] += ring_f[j] * ring_band[j];
                    ring_band[j] += ring_f[j] * (sum - ring_low[j] - ring_d[j] * ring_band[j]);
                    rung += ring_g[j] * ring_band[j];
                }
                sum = rung;
            }
            out[k] = (out[k] + sum) * m.volume;
        }
        a.low_cut_two = low_cut_two;
        a.ring_low = ring_low;
        a.ring_band = ring_band;
    }
};

}  // namespace residfp::filter6581
