// What the player does to the playfield and the status line: collectibles, the block the
// player's head hits (bump, break, prize, used block), the collectible and life counts, the
// score and the drawing of the status line.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace engine_c {

struct EngineCMachine;

namespace blocks {

// Takes a collectible the player touches, or else tries the head bump; after the cell probe.
void check_player_cells(EngineCMachine& machine);
// Starts the effect of the block the rising player's head hits.
void head_bump(EngineCMachine& machine);

// The block effects, each on the block whose top-left cell's address is at $000E.
void start_bump(EngineCMachine& machine);
void start_break(EngineCMachine& machine);
void start_prize(EngineCMachine& machine, std::uint8_t kind);
void draw_used_block(EngineCMachine& machine);

// The block's kind: the carried 8-bit sum of its three top-row codes.
std::uint8_t block_signature(const EngineCMachine& machine);
// Points $0010 at the colour cells of the block at $000E.
void set_colour_pointer(EngineCMachine& machine);

// One collectible more: a life for every hundred, and 25 points.
void count_collectible(EngineCMachine& machine);
// Adds a two-digit BCD value to the six-digit BCD number whose lowest byte is at `number`;
// the number stops at 999999.
void add_score(EngineCMachine& machine, morvi::Addr number, std::uint8_t value);
// Writes the two digits of a BCD byte at the text cursor and moves it on.
void print_bcd(EngineCMachine& machine, std::uint8_t value);

// Draws the status line as its request byte asks.
void update_hud(EngineCMachine& machine);

}  // namespace blocks

}  // namespace engine_c
