// The two players' out marks in player_save and what follows when a player's game ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morvi/core/state.hpp"

namespace players {

inline constexpr std::uint8_t out_of_lives = 1;
inline constexpr std::uint8_t finished = 0xff;

std::uint8_t& out_mark(GameState& s, std::size_t player);

// Marks the current player out: the game ends when both are out, waits for a high-score entry
// when asked to, or restarts for the other player.
void mark_out(GameState& s, std::uint8_t mark);

}  // namespace players
