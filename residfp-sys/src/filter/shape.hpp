// Shapes over the register range and followers: ramps, windows, points of tables given every
// few register values, a one-pole follower's share per step, and the damping per resonance.
// Nothing here is fitted: the damping's points are in fitted_outputs.hpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "detail/det_math.hpp"
#include "filter/fitted_lifts.hpp"
#include "filter/fitted_outputs.hpp"

namespace residfp::filter6581 {

// A point of a table given every resonant_low_shelf_step_6581 register values of the middle
// curve from the shut bottom up: linear between the points, the last one held beyond.
template <std::size_t n>
inline double table_point(const std::array<double, n>& points, double at) {
    const double t =
        std::clamp(at / resonant_low_shelf_step_6581, 0.0, static_cast<double>(points.size() - 1));
    const auto k = std::min(static_cast<std::size_t>(t), points.size() - 2);
    const double f = t - static_cast<double>(k);
    return points[k] + (points[k + 1] - points[k]) * f;
}

// 0 up to a register value, 1 from another, linear between.
inline double ramp(double at, double from, double full) {
    return std::clamp((at - from) / (full - from), 0.0, 1.0);
}

// 1 at register value 0, falling linearly to 0 at another.
inline double fade_out(double at, double gone) { return std::clamp(1.0 - at / gone, 0.0, 1.0); }

// A stretch of the register range: rising as ramp() gives it, then falling back to 0 from
// `fade` to `gone`.
inline double window(double at, double from, double full, double fade, double gone) {
    return ramp(at, from, full) * (1.0 - ramp(at, fade, gone));
}

// The share per step by which a one-pole follower with its corner at `hz` moves toward its input.
inline float pole_follow(double hz, double clock_hz) {
    return static_cast<float>(1.0 - det::exp(-2.0 * det::pi * hz / clock_hz));
}

// The -3 dB point of a two-pole low-pass over its own frequency, for a damping (1 / Q).
inline double low_pass_ratio(double damping) {
    const double a = 2.0 - damping * damping;
    return std::sqrt((a + std::sqrt(a * a + 4.0)) / 2.0);
}

inline double damping(int resonance) {
    constexpr std::array<int, 4> at{0, 4, 8, 15};
    for (std::size_t i = 1; i < at.size(); ++i) {
        if (resonance <= at[i]) {
            const double t = static_cast<double>(resonance - at[i - 1]) / (at[i] - at[i - 1]);
            return damping_points[i - 1] + t * (damping_points[i] - damping_points[i - 1]);
        }
    }
    return damping_points.back();
}

}  // namespace residfp::filter6581
