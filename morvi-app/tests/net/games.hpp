// Games as a network session starts them on both machines: a new game at stage 1 in play with
// the banner waiting, for one player (same time) or two (take turns), on the test game.
#pragma once

#include <cstdint>

#include "morvi/core/state.hpp"

namespace net_games {

// The game of `player`, who plays it alone.
inline GameState same_time_game(std::uint8_t player, std::uint8_t wide_k = 0) {
    return GameState::new_for_player(player, false, wide_k);
}

// The one game that both players take turns in.
inline GameState take_turns_game(std::uint8_t wide_k = 0) {
    return GameState::new_for_player(0, true, wide_k);
}

}  // namespace net_games
