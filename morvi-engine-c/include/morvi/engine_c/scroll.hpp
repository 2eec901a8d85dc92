// The playfield routines of the raster interrupts: the scroll step with the player update and
// the coarse scroll, the block slots (bump and fall, break, prize, crumble), the backdrop
// pieces and the animation of character definitions.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace engine_c {

struct EngineCMachine;

namespace scroll {

// The scroll step: the player update between the row latches, then the slot steps after a
// coarse scroll or the coarse scroll itself.
void scroll_handler(EngineCMachine& machine);

// Each advances the next slot of its family in rotating order.
void step_bump_slot(EngineCMachine& machine);
void step_break_slot(EngineCMachine& machine);
void step_prize_slot(EngineCMachine& machine);
void step_crumble_slot(EngineCMachine& machine);

// Takes the highest free bump slot for the block at $000E with the state in $00D9.
void add_bump_slot(EngineCMachine& machine);
// Looks for a brick resting above the block at $000E (n = 2 or 3 cells) and lets it fall.
void release_block_above(EngineCMachine& machine, int n);
// Draws block animation frame n at $000E.
void draw_block_frame(EngineCMachine& machine, std::uint8_t frame);
// Clears the block whose address is held at `pointer`: both rows when full, else the top row.
void clear_block(EngineCMachine& machine, morvi::Addr pointer, bool full);
// Stores the value into the six cells of the block at `address`.
void fill_block_colour(EngineCMachine& machine, morvi::Addr address, std::uint8_t value);
// Draws the used block at the address held at `pointer`, pointing `colour_pointer` at its
// colour cells.
void draw_used_block(EngineCMachine& machine, morvi::Addr pointer, morvi::Addr colour_pointer);

// Moves the three backdrop pieces of screen rows 2-4 one column to the left.
void shift_backdrop(EngineCMachine& machine);
// One step of the character-set animation.
void animate_charset(EngineCMachine& machine);

}  // namespace scroll

}  // namespace engine_c
