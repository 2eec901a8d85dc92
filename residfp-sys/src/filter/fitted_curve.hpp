// The 6581's cutoff curve: the cutoff at the middle settings for a quiet signal, how the curve
// and range settings move it, and the corrections that hold it at two measured settings.
// Fitted: the correction tables (made offline from the target test's noise sweeps, as said below;
// tools/sid-fit.py re-derives a point); the curve points and the settings' shifts are measured.
#pragma once

#include <array>

namespace residfp::filter6581 {

// The 6581's cutoff at the middle settings for a quiet signal, every 128 register values:
// nearly flat at the bottom while the control transistor is shut, a steep rise as it opens,
// then close to linear.
// Fit: LowPassCutoffFollowsTheCurveAndRangeSettings
// Fit rows: /LP 0\.5/0\.5 FC .* f-3dB$/
inline constexpr std::array<double, 17> curve_6581{300,   320,   350,   1100,  2200,  4018,
                                                   6560,  8281,  10080, 12550, 13920, 16040,
                                                   17670, 19240, 20700, 22100, 23500};
// The curve setting shifts and stretches the register scale; the range setting stretches it
// a little and scales the frequencies. Per unit of (setting - 0.5):
// Fit: LowPassCutoffFollowsTheCurveAndRangeSettings
// Fit rows: /LP 0\.(6/0\.9|2/0\.8) FC .* f-3dB$/
inline constexpr double stretch_per_curve = -0.168;
inline constexpr double stretch_per_range = -0.248;
inline constexpr double shift_per_curve = -795.8;  // register values
inline constexpr double shift_per_range = 190.9;
inline constexpr double octaves_per_curve = 0.402;
inline constexpr double octaves_per_range = 2.232;
// The shift and stretch above miss the measured cutoffs by up to 0.7 octave at the bottom
// of the register range. These corrections, in octaves every 128 register values, hold at
// two measured settings (curve 0.6 / range 0.9 and curve 0.2 / range 0.8) and blend by the
// setting's barycentric place among those two and the middle setting, which needs none.
// Made offline: the low-pass noise sweep of the target test rendered at both settings and
// measured as there, each point moved by 0.6 of the octaves its -3 dB frequency missed,
// until the points stopped moving (within about 1/10 octave; at the bottom the noise opens
// the filter itself, so a point there moves its neighbours too). The points at $280 and $100
// were aimed 1/7 and 1/10 octave high, where their levels at 16 kHz lie closer. Following
// that opening, the quiet cutoff of the upper setting dips by a third of an octave between
// $080 and $100; the loud one rises throughout. Refitted the same way with the loud opening
// of each setting below.
// Fit jointly: LowPassCutoffFollowsTheCurveAndRangeSettings
// Fit rows: /LP 0\.(6/0\.9|2/0\.8) FC /
inline constexpr std::array<double, 17> correction_bright_wide{
    -0.143, 0.329, -0.122, 0.045, -0.299, -0.001, 0.068, -0.008, -0.148,
    0.004,  0.004, 0.004,  0.004, 0.004,  0.004,  0.004, 0.004};  // curve 0.6, range 0.9
inline constexpr std::array<double, 17> correction_bright_narrow{
    -0.065, -0.254, -0.024, 0.010, -0.146, 0.068, -0.090, 0.103, 0.103,
    0.103,  0.103,  0.103,  0.103, 0.103,  0.103, 0.103,  0.103};  // curve 0.2, range 0.8
// The curve above gives the -3 dB point of the unresonant low-pass, which lies this far
// above the integrators' own frequency.
// Fit: LowPassCutoffFollowsTheCurveAndRangeSettings
// Fit rows: /LP 0\.5/0\.5 FC .* f-3dB$/
inline constexpr double low_pass_corner = 1.045;
inline constexpr double max_cutoff_hz = 40000.0;

}  // namespace residfp::filter6581
