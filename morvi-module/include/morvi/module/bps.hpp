// BPS patches: a module carries differences against the player's own files, never the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/result.hpp"

namespace bps {

// The target cap wherever a module's or a hack's patch is applied.
inline constexpr std::uint64_t module_target_cap = 67108864;

// Turns the source into the patch's target, refusing a target above max_target and every
// malformed or mismatched patch with a message that begins "BPS: ".
morvi::Result<std::vector<std::uint8_t>> apply(std::span<const std::uint8_t> source,
                                               std::span<const std::uint8_t> patch,
                                               std::uint64_t max_target);

// A patch from source to target by a fixed greedy search: the same inputs always give the same
// bytes. Positions are kept as 32-bit values; the callers pass at most 64 KB.
std::vector<std::uint8_t> create(std::span<const std::uint8_t> source,
                                 std::span<const std::uint8_t> target);

}  // namespace bps
