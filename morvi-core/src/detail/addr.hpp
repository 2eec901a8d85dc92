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

// The raster-interrupt frame and the main logic.
inline constexpr Addr last_checkpoint_stage = 0x1dda;    // stage whose checkpoint ends it
inline constexpr Addr last_checkpoint_stage_b = 0x1dd8;  // the same with engine B
inline constexpr Addr colour_cycle = 0x2f84;             // 20 colours of sprite 0 in a swap
inline constexpr Addr fire_jump_routine = 0x3f00;        // a hack's fire-to-jump routine
inline constexpr Addr stage_skip_bg_b = 0x77a6;  // engine B: $EE lets the skip keys step bg 0
inline constexpr Addr fire_jump_call = 0x9f7f;   // the hack's JSR to its routine

}  // namespace addr
