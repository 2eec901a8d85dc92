// The exchange of the player's sprite set, shared by the stage start and the main line's
// progressive swap.
#pragma once

#include <cstdint>

#include "morvi/core/state.hpp"

namespace sprite_swap {

// Half-steps of a whole exchange: each of the 2560 bytes moves out and back in.
inline constexpr std::uint64_t half_steps = 2 * state::sprite_swap_size;

// Completes the exchange and puts the player's own colours and walk state back.
void complete(GameState& s);

}  // namespace sprite_swap
