// The 6581's cutoff at a register value with the curve and range settings, and the middle
// curve that the register-dependent parts are read along. Nothing here is fitted.
#pragma once

#include <array>

namespace residfp::filter6581 {

// Frequency of the middle curve at a fractional register value, log-linear between the
// points and beyond them.
double middle_curve(double x);

// The register value at which the middle curve reaches a frequency (its inverse within the
// points).
double middle_register(double hz);

// A correction table at a fractional register value, linear between its points (every 128
// register values) and flat beyond them.
double correction_at(const std::array<double, 17>& table, double x);

// Octaves of correction at a register value for a setting.
double correction_octaves(double x, double curve, double range);

// The part of the loud opening kept at a register value for a setting.
double loud_keep(double x, double curve, double range);

// The 6581's cutoff at a fractional register value, the curve and range settings applied; the
// curve goes on beyond the register's range.
double curve_6581_hz(double x, double curve, double range);

}  // namespace residfp::filter6581
