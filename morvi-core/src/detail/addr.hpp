// Addresses of the in-game image that the core engine reads.
#pragma once

#include "morvi/base/bytes.hpp"

namespace addr {

using morvi::Addr;

inline constexpr Addr lives = 0x098f;        // lives of a new game
inline constexpr Addr object_data = 0x3200;  // en.d, 96 bytes
inline constexpr Addr statue_tile = 0x2040;  // statue_tile_2040
inline constexpr Addr anim_9d = 0x9d32;      // tile animation table, 78 bytes
inline constexpr Addr sprite_swap = 0xa080;  // the other sprite set, 2560 bytes
inline constexpr Addr sprite_bank = 0xc000;  // sprite and character memory, 16384 bytes

}  // namespace addr
