// The 6581's cutoff curve with its settings: the middle curve shifted, stretched and corrected.
// Nothing here is fitted: the points and corrections are in fitted_curve.hpp; 128 is the
// register values between its points.
#include "filter/curve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "detail/det_math.hpp"
#include "filter/fitted_curve.hpp"
#include "filter/fitted_openings.hpp"

namespace residfp::filter6581 {
namespace {

// The weights of the two corrected settings for a setting: its barycentric coordinates in the
// triangle of the three measured ones, clamped to it, so a correction fades toward the middle
// and stays bounded beyond.
struct SettingWeights {
    double wide = 0.0;    // 1 at curve 0.6, range 0.9
    double narrow = 0.0;  // 1 at curve 0.2, range 0.8
};

SettingWeights setting_weights(double curve, double range) {
    const double dc = curve - 0.5;
    const double dr = range - 0.5;
    SettingWeights w{std::max(0.0, 2.0 * (dc + dr)), std::max(0.0, (0.1 * dr - 0.4 * dc) / 0.15)};
    const double sum = w.wide + w.narrow;
    if (sum > 1.0) {
        w.wide /= sum;
        w.narrow /= sum;
    }
    return w;
}

}  // namespace

// A correction table at a fractional register value, linear between its points and flat
// beyond them.
double correction_at(const std::array<double, 17>& table, double x) {
    const double i = std::clamp(x / 128.0, 0.0, 16.0);
    const double k = std::min(std::floor(i), 15.0);
    const auto at = static_cast<std::size_t>(k);
    return table[at] + (i - k) * (table[at + 1] - table[at]);
}

// Frequency of the middle curve at a fractional register value, log-linear between the
// points and beyond them.
double middle_curve(double x) {
    const double i = x / 128.0;
    const auto last = static_cast<double>(curve_6581.size() - 2);
    const double k = std::clamp(std::floor(i), 0.0, last);
    const auto at = static_cast<std::size_t>(k);
    const double t = i - k;
    return curve_6581[at] * det::exp(t * det::log(curve_6581[at + 1] / curve_6581[at]));
}

// The register value at which the middle curve reaches a frequency (its inverse within the
// points).
double middle_register(double hz) {
    if (hz <= curve_6581.front()) return 0.0;
    for (std::size_t i = 1; i < curve_6581.size(); ++i) {
        if (hz <= curve_6581[i]) {
            const double t =
                det::log(hz / curve_6581[i - 1]) / det::log(curve_6581[i] / curve_6581[i - 1]);
            return (static_cast<double>(i - 1) + t) * 128.0;
        }
    }
    return static_cast<double>(curve_6581.size() - 1) * 128.0;
}

// Octaves of correction at a register value for a setting.
double correction_octaves(double x, double curve, double range) {
    const SettingWeights w = setting_weights(curve, range);
    return w.wide * correction_at(correction_bright_wide, x) +
           w.narrow * correction_at(correction_bright_narrow, x);
}

// The part of the loud opening kept at a register value for a setting.
double loud_keep(double x, double curve, double range) {
    const SettingWeights w = setting_weights(curve, range);
    return (1.0 - w.wide - w.narrow) * correction_at(loud_keep_middle, x) +
           w.wide * correction_at(loud_keep_wide, x) +
           w.narrow * correction_at(loud_keep_narrow, x);
}

// The 6581's cutoff at a fractional register value, the curve and range settings applied; the
// curve goes on beyond the register's range.
double curve_6581_hz(double x, double curve, double range) {
    const double c = curve - 0.5;
    const double r = range - 0.5;
    const double stretch = 1.0 + stretch_per_curve * c + stretch_per_range * r;
    const double shift = shift_per_curve * c + shift_per_range * r;
    const double octaves =
        octaves_per_curve * c + octaves_per_range * r + correction_octaves(x, curve, range);
    return det::exp(octaves * det::ln2) * middle_curve(stretch * x + shift) / low_pass_corner;
}

}  // namespace residfp::filter6581
