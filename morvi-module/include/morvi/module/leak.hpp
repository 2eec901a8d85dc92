// The leak test: a module must never hand out the game's own data in a patch's literal bytes.
#pragma once

#include <cstdint>
#include <span>

#include "morvi/base/result.hpp"

namespace leak {

// Fails when a 32-byte stretch of one TargetRead of the patch repeats a 32-byte stretch of the
// original that holds at least 4 distinct byte values; filler may repeat. Checksums are not
// tested, and a patch that does not parse gives its BPS message.
morvi::Result<void> find_leaks(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> patch);

}  // namespace leak
