// The player of the in-game program: walking with momentum and braking, the jump, falling and
// landing against the tiles around the player, and scrolling the play field under a walking
// player. The tile reads and block hits are members of GameState.
#pragma once

#include <cstdint>

struct GameState;

namespace player_move {

// Indexes into JUMP_STEPS.
inline constexpr std::uint8_t rise_frames = 27;  // the rise ends at this ascent index
inline constexpr std::uint8_t apex_frames = 7;   // the apex ends at this descent index

// Values of move_state and jump_state.
inline constexpr std::uint8_t standing = 0;
inline constexpr std::uint8_t walking_left = 128;
inline constexpr std::uint8_t walking_right = 255;
inline constexpr std::uint8_t on_ground = 0;
inline constexpr std::uint8_t rising = 128;
inline constexpr std::uint8_t falling = 255;

// The largest momentum of a walk; engine B's water holds 255.
inline constexpr std::uint8_t max_momentum = 32;

// The player's rules of one frame, in the game's order: the tile contacts (only while
// flag_0431 is 0), engine B's platform and water rules, then the jump and the walk, or the
// automatic scroll of the power-on frames while music_paused is set.
void move_player(GameState& s);
// Joystick left and right to momentum, direction and braking, then apply_step.
void walk(GameState& s);
// One frame of horizontal movement, or of scrolling when the player walks right at the edge.
void apply_step(GameState& s);
// Moves screen rows 2 to 4 (the sky) one cell left.
void shift_sky_rows(GameState& s);

}  // namespace player_move
