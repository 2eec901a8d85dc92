// A two-player game with the second player in play, as the saved-game tests use it: score 1250,
// and 123456 in player 0's saved score bytes.
#pragma once

#include "morvi/core/state.hpp"

inline void second_player_in_play(GameState& game) {
    game.two_players = true;
    game.player = 1;
    game.score_bcd = {0x50, 0x12, 0x00};
    game.player_save[0] = 0x56;  // player 0's score bytes, lowest digits first
    game.player_save[2] = 0x34;
    game.player_save[4] = 0x12;
}
