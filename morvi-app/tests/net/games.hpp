// Games as a network session starts them on both machines: a new game at stage 1 in play with
// the banner waiting, for one player (same time) or two (take turns), on the test game.
#pragma once

#include <cstdint>

#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace net_games {

inline constexpr std::size_t save_this_player = 12;   // player_save byte: this game's player
inline constexpr std::size_t save_other_player = 13;  // player_save byte: the other player

// The game of `player`, whose partner is `other`; with two players both take turns in it.
inline GameState new_game(std::uint8_t player, std::uint8_t other, std::uint8_t wide_k,
                          bool two_players) {
    GameState game = GameState::create();
    game.stage = 1;
    game.player = player;
    game.player_save[save_this_player] = player;
    game.player_save[save_other_player] = other;
    game.boot();
    game.screen = Screen::InGame;
    game.legacy_model = false;
    game.confirm_banner = true;
    wide::set_width(game, wide_k);
    if (two_players) game.two_players = true;
    return game;
}

inline GameState same_time_game(std::uint8_t player, std::uint8_t wide_k = 0) {
    return new_game(player, static_cast<std::uint8_t>(player ^ 1), wide_k, false);
}

inline GameState take_turns_game(std::uint8_t wide_k = 0) { return new_game(0, 0, wide_k, true); }

}  // namespace net_games
