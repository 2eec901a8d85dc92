// A module's way into the running game: its data in the game-data store and its rule variant
// and engine files in the core's slots, the one path that the program and the fuzz target take.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/module/container.hpp"

namespace module {

// Applies `module` to the player's verified ingame.bin and title program, derives the data
// files from the result and puts them into the game-data store with `verified_ingame` as the
// image whose code the carried-over routines run; then sets the rule variant of the module's
// engine variant and fills the engine-B or ybx slot with the module's files as its engine letter
// asks ("b" or "t"), clearing the other. Nothing is installed or set before every step that can
// fail has passed.
morvi::Result<void> load_game_data(const Module& module, std::vector<std::uint8_t> verified_ingame,
                                   std::span<const std::uint8_t> title_program);

}  // namespace module
