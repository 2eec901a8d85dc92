// The exchange of the player's sprite set, shared by the stage start and the main line's
// progressive swap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"

namespace sprite_swap {

// Half-steps of a whole exchange: each of the 2560 bytes moves out and back in.
inline constexpr std::uint64_t half_steps = 2 * state::sprite_swap_size;

// Where the exchanged set lies in sprite memory.
inline constexpr std::size_t set_base = 3072;

// Whether the other set is in: byte 3 of the exchanged area holds 3 then.
inline bool swapped_in(const GameState& s) {
    constexpr std::size_t marker = set_base + 3;
    constexpr std::uint8_t marker_value = 3;
    morvi::check(s.sprite_mem.size() > marker, "sprite memory holds the swapped sets");
    return s.sprite_mem[marker] == marker_value;
}

// Completes the exchange and puts the player's own colours and walk state back.
void complete(GameState& s);

}  // namespace sprite_swap
