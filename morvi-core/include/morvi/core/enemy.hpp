// The classic object code: objects in VIC sprites 4 to 7 and the player's shot in sprite 3, spawned
// from the stage's object list as the play field scrolls, moved and animated by type, and their
// contacts with the player and the shot taken from the sprite-sprite collisions.
//
// The main logic runs the object chain each frame in this order: spawn_step, process_collisions,
// step_objects, cull_side, cull_top_bottom, fire_shot, step_shot; after the chain it ORs
// sprite_collisions into en.vic_d01e for the next frame.
#pragma once

#include <cstdint>

struct GameState;

namespace enemy {

// The seven object steps of a frame, in the order above.
void run_object_steps(GameState& s);

// --- tables and spawning ---
// The per-frame spawn check as the play field reaches new map columns.
void spawn_step(GameState& s);
// Takes the stage list's record for map column `column` (16 bits, never reduced) and places its
// object `back_off` pixels left of the spawn edge. True when a record for the column was found,
// whether or not a sprite was free for it.
bool spawn_at_column(GameState& s, std::uint16_t list, std::uint16_t column, std::uint8_t back_off);
// Removes object sprites (and the shot) that stand beyond the picture's sides.
void cull_side(GameState& s);
// Removes object sprites and the shot above or below the picture.
void cull_top_bottom(GameState& s);
// The object stop of the item key: items still hidden in their blocks become walkers.
void stop_objects(GameState& s);

// --- contacts ---
// The VIC's sprite-sprite collision bits of the frame, computed from the sprite bitmaps.
std::uint8_t sprite_collisions(const GameState& s);
// Acts on the collision bits gathered since the last call: stomps, shots, hits, items, the lift,
// the boss and the end-of-game object.
void process_collisions(GameState& s);
// The object touched at the point in en.v[60], [61] (X byte and high bit) and [66] (Y).
struct Touched {
    bool found = false;
    std::uint8_t slot = 4;  // 4 when nothing was found
    bool operator==(const Touched&) const = default;
};
Touched find_touched_object(GameState& s);
// Defeats the enemy in `slot` (its defeat frame, effect 5, its points); items are not hit.
void defeat_object(GameState& s, std::uint64_t slot);
void add_50_points(GameState& s);
// 1000 points for the boss, with rule variant 2 only.
void add_boss_points(GameState& s);
// Shows the lives in the status line.
void print_lives(GameState& s);

// --- movement ---
// Moves, animates and colours the objects in sprites 7 to 4, or runs the boss.
void step_objects(GameState& s);
// The five screen cells around the sprite in slot en.v[44]: [46] and [51] at its sides, [47], [48]
// and [49] under it.
void read_object_cells(GameState& s);
// Reverses the direction of the object in slot en.v[44].
void turn_object(GameState& s);

// --- the player's shot ---
// Fires a shot when fire is held and none is on screen, then steps it.
void fire_shot(GameState& s);
// One step of the shot: flight, bounce, homing, burst.
void step_shot(GameState& s);

}  // namespace enemy
