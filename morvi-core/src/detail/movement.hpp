// The player's movement bytes as a placing of the player clears them.
#pragma once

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

}  // namespace detail
