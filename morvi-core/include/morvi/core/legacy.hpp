// The legacy model's map tests and stage spawn list. The model itself is a pair of GameState
// routines (run_legacy_frame, hit_block); these are the free parts that other code shares.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "morvi/core/state.hpp"

// Whether the map pixel (x, y) is solid, by the game data's collision table. The map is
// 20 rows of 256 tiles of 8 x 8 pixels; points outside its 2048 x 160 pixels are never solid.
bool tile_is_solid(std::span<const std::uint8_t> map, std::int32_t x, std::int32_t y);

// The class of a tile code: 6 a lying diamond, 3 part of a big block, 2 a bonus block, 4
// crumbling ground, else 1 or 0 as the tile is solid or not.
std::uint8_t tile_class(std::uint8_t tile);

namespace legacy {

// The enemy spawn points that a load of `stage` (1..33) puts into `enemy_spawns`: map column,
// x, y and kind for each, in the order they are appended.
std::vector<EnemySpawn> stage_spawns(std::uint32_t stage);

}  // namespace legacy
