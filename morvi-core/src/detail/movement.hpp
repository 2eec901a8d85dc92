// The player's movement bytes as a placing of the player clears them, and the two sprites that
// ride on the player's.
#pragma once

#include "morvi/base/bytes.hpp"
#include "morvi/core/state.hpp"

namespace detail {

// The eight movement bytes that every placing of the player clears.
inline void clear_movement(GameState& s) {
    s.scroll_wrap_flag = 0;
    s.move_state = 0;
    s.move_edge_flag = 0;
    s.jump_state = 0;
    s.jump_phase = 0;
    s.anim_walking = 0;
    s.brake_flag = 0;
    s.airborne_flag = 0;
}

// The same with $1D and $1E, as a stage start and the restart's placing clear them.
inline void reset_movement(GameState& s) {
    s.zp_1d = 0;
    s.zp_1e = 0;
    clear_movement(s);
}

// The head and dress sprites ride this many lines below the player's sprite.
inline constexpr int head_rider_offset = 1;
inline constexpr int dress_rider_offset = 2;

// Puts the two riding sprites at their lines below the player's Y.
inline void place_riders(GameState& s) {
    s.sprite_head_y = morvi::wrap8(s.player_y_c64 + head_rider_offset);
    s.sprite_dress_y = morvi::wrap8(s.player_y_c64 + dress_rider_offset);
}

}  // namespace detail
