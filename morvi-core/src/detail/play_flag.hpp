// Values of flag_0431 ($0431) that more than one routine sets.
#pragma once

#include <cstdint>

namespace play_flag {

// The player is out of play while it rises out of the bonus room, rides the lift down or dies:
// no contact rules and no object step, while the tiles still animate (255 stops them as well).
inline constexpr std::uint8_t player_out_of_play = 0x80;

}  // namespace play_flag
