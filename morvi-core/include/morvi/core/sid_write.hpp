// What the carried-over routines hand to the audio side: cycle-stamped SID writes of one PAL
// frame, and snapshots of the 25 writable SID registers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One SID write of a frame list, stamped with the chip cycle within its PAL frame at which it
// reaches the chip. A list is sorted by cycle; writes with the same cycle keep their order.
struct SidWrite {
    std::uint32_t cycle = 0;  // 0 to 19655
    std::uint8_t reg = 0;     // $D400 + reg
    std::uint8_t value = 0;
    bool operator==(const SidWrite&) const = default;
};

// Registers 0 to 24 ($D400-$D418): the ones a routine writes; the rest of the chip is read-only.
inline constexpr std::size_t sid_register_count = 25;
using SidRegisters = std::array<std::uint8_t, sid_register_count>;
