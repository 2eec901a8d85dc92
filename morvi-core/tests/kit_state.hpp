// A game state over the test game for the engine's tests: the game's data go into the store
// (the engine reads the image and the collision table from there), and the state is built from
// the image alone, with fields set by hand; and the index of a screen cell.
#pragma once

#include <cstddef>

#include "morvi/base/mem64.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace kit_state {

// A state over the game's image after installing the game's data.
inline GameState state_for(const testkit::TestGame& game) {
    testkit::install_game(game);
    return GameState(morvi::Mem64(game.image()));
}

// The index of a screen cell in screen and colour memory.
constexpr std::size_t cell(int row, int column) {
    return static_cast<std::size_t>(row * 40 + column);
}

}  // namespace kit_state
