// The ybx hack's stage files: the game's own stages as stage files, built from the player's
// in-game image, and a module's stored stage files turned into the files that the game plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/module/container.hpp"

namespace ybx {

// Stage files exist for the game's stages 1 to 39.
inline constexpr std::uint8_t original_stage_count = 39;
// A stage file fills at most the memory from its load address $6182 to $FFFF.
inline constexpr std::uint64_t max_stage_file = 0x10000 - 0x6182;
// All stage files of one module together.
inline constexpr std::size_t max_stage_files_total = 524288;

// The stage file of the game's stage n (1 to 39) built from a 64 KB in-game image: the
// stage's header bytes, the address of its object list, its map records, a 0 byte and its
// object records (stages 34 to 39 have none: a lone end byte).
morvi::Result<std::vector<std::uint8_t>> original_stage_file(std::span<const std::uint8_t> image,
                                                             std::uint8_t n);

// The stage files of stages 1 to 39 joined: the source of every stage-file patch.
morvi::Result<std::vector<std::uint8_t>> original_stage_files(std::span<const std::uint8_t> image);

// A module's stored stage files, each a program file loading at $6182 or a patch against the
// game's stage files from `image` (the player's unpatched in-game image), as the stage files
// themselves under the same names, in the same order.
morvi::Result<std::vector<DiskFile>> apply_stage_files(std::span<const DiskFile> files,
                                                       std::span<const std::uint8_t> image);

}  // namespace ybx
