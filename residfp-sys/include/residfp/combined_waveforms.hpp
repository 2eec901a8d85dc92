// Several waveforms selected at once: their outputs meet on one line per bit, and a bit that
// is high in all of them is still pulled low by low bits nearby. The pull depends on the
// combination, the chip revision and the individual chip (the strength setting).
#pragma once

#include <array>
#include <cstdint>

#include "residfp/chip_model.hpp"

namespace residfp {

// One table per combination, indexed by the bitwise AND of the selected 12-bit outputs.
struct CombinedWaveforms {
    std::array<std::uint16_t, 4096> saw_triangle{};
    std::array<std::uint16_t, 4096> pulse_triangle{};
    std::array<std::uint16_t, 4096> pulse_saw{};
    std::array<std::uint16_t, 4096> pulse_saw_triangle{};
};

// Built on first use for each model and strength, then kept unchanged for the process.
const CombinedWaveforms& combined_waveforms(ChipModel model, CombinedStrength strength);

}  // namespace residfp
