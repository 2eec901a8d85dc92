// The chip revisions and the settings that tell the emulated chips apart.
#pragma once

#include <cstdint>

namespace residfp {

enum class ChipModel : std::uint8_t { Mos6581, Mos8580 };

// How strongly the waveform outputs of a voice pull each other's bits low when several
// waveforms are selected at once; real chips differ from one another in this.
enum class CombinedStrength : std::uint8_t { Average = 0, Weak = 1, Strong = 2 };

// PAL C64 clock: the chip runs one cycle per period of this.
inline constexpr double pal_clock_hz = 985248.0;

// Settings given as a fraction: clamped to 0..1, and a value that is not a number counts as 0.
constexpr double clamp_unit(double x) { return x >= 0.0 ? (x <= 1.0 ? x : 1.0) : 0.0; }

}  // namespace residfp
