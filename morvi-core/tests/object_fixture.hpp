// Fixtures of the object tests: the test game as the running game data, a game state on it in
// normal play, and the object chain as the main logic runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morvi/base/mem64.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/enemy.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace object_test {

// A state of the test game (installed as the running data) in play on stage 1: no sprites but the
// player's three, facing right.
inline GameState playing(const testkit::TestGame& game = testkit::TestGame()) {
    testkit::install_game(game);
    GameState s(morvi::Mem64(game.image()));
    s.screen = Screen::InGame;
    s.flag_0431 = 0;
    s.en.vic_me = 0x07;
    s.scroll_fine = 0;
    return s;
}

}  // namespace object_test
