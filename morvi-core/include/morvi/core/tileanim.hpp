// Tile animation: the character animation that redefines character graphics frame by frame,
// and the slot animations that change tiles on the screen (items out of a bonus block,
// sparkles, and the bounce of a bonus block with the flying diamond).
#pragma once

#include <cstdint>

struct GameState;

namespace tileanim {

// One step of the character animation: at most one slot gets its next frame.
void step_counters(GameState& s);
// Moves on to the next item slot (en.v[2]) and steps it.
void tile_anim_step(GameState& s);
// Steps the sparkle slot of the same index.
void sparkle_step(GameState& s);
// Steps bounce slot 0..2; the caller has put the slot into en.v[0].
void bounce_step(GameState& s, int slot);
// Draws the 3 x 2 item at zp_0e with six consecutive tiles from `first_tile` (left at the
// tile after the last one drawn), and lets a falling item hop.
void draw_item(GameState& s, std::uint8_t& first_tile);
// Tile 0 into the six cells of the 3 x 2 block at zp_0e.
void erase_item(GameState& s);

}  // namespace tileanim
