// Tests that read the game-data store: puts the test game's data files into it.
#pragma once

#include <stdexcept>
#include <utility>

#include "morvi/core/data.hpp"
#include "morvi/testkit/game.hpp"

namespace kit_data {

// Installs the data files derived from `game` as the running game data.
inline void install(const testkit::TestGame& game = testkit::TestGame()) {
    auto record = GameData::from_files(testkit::game_data_files(game));
    if (!record) throw std::runtime_error(record.error());
    data::install_game_data(std::move(*record));
}

}  // namespace kit_data
