// The voice's digital-to-analogue converters: R-2R ladders whose 6581 version has its
// resistor ratio off and its terminating resistor missing, so bit weights are not powers of 2.
#pragma once

#include <array>
#include <cstdint>

#include "residfp/chip_model.hpp"

namespace residfp {

// Output of one converter for every input code, in units of 1/16 of an ideal step
// (an ideal converter gives code * 16).
struct DacTables {
    std::array<std::int32_t, 4096> waveform{};  // 12-bit waveform converter
    std::array<std::int32_t, 256> envelope{};   // 8-bit envelope converter
    // The waveform level that gives no output (the voice's idle level, in the same units):
    // the 6581 keeps it well below the middle, so the envelope alone moves the output.
    std::int32_t waveform_zero = 0;
    // The voice's output for each code: the waveform converter from its idle level, in
    // output units at full envelope, and the envelope converter as a fraction of its top.
    std::array<float, 4096> waveform_out{};
    std::array<float, 256> envelope_out{};
};

// A full-range waveform at full envelope and volume spans this many output units (the scale
// of the 16-bit samples).
inline constexpr double voice_span = 9100.0;

// Built once per model and kept for the process (immutable after building).
const DacTables& dac_tables(ChipModel model);

}  // namespace residfp
