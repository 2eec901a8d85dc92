// Test game data in the process-wide game-data store, for tests of code that reads the store.
// Each ctest case runs in its own process, so one install per test starts from an empty store.
#pragma once

#include <cstdint>
#include <span>

#include "morvi/testkit/game.hpp"

namespace testkit {

// The game's data files, as the import derives them, become the running game data. `verified`
// is the image that the game was made from, as a module's data is made from the player's
// verified image (empty: the game's own); carried-over routines run its code.
void install_game(const TestGame& game = TestGame(), std::span<const std::uint8_t> verified = {});

// A bare 64 KB image becomes the running game data, its five tables all zero: for routines
// that read only the image. `verified` is the image that the data was made from, as a module's
// data is made from the player's verified image (empty: the image itself); carried-over routines
// run its code.
void install_image(std::span<const std::uint8_t> image,
                   std::span<const std::uint8_t> verified = {});

// The kit's sound driver alone in an otherwise empty image becomes the running game data, and
// so its code the running game's sound-driver code.
void install_sound_driver();

}  // namespace testkit
