// The edition's routines that prepare a new screen: clearing its variables and tables,
// mirroring and exchanging sprite blocks, and installing the in-game interrupt.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace engine_c {

struct EngineCMachine;

namespace screens {

// Silences the effects and the SID volume, zeroes the play variables and turns the raster
// interrupt, border and background off.
void reset_for_screen(EngineCMachine& machine);
// Mirrors the sprite blocks from $ED00 left to right into the blocks from $F540, up to the
// block whose flag byte has bit 7; returns the number of blocks (8,700 cycles each). Blocks
// that run through the whole memory without such a flag fail the frame.
int mirror_sprites(EngineCMachine& machine);
// Exchanges the sprite blocks from $ED00 with those from $B5C0, up to the pair whose second
// flag byte has bit 7; returns the number of pairs (1,650 cycles each). Bounded as above.
int swap_sprite_blocks(EngineCMachine& machine);
// Clears the 124 bytes from `start` and the 43 bytes from `n` + 4.
void clear_tables(EngineCMachine& machine, morvi::Addr start, morvi::Addr n);
// Banks the KERNAL out and points the interrupt at the in-game routine at line 252.
void install_game_irq(EngineCMachine& machine);

}  // namespace screens

}  // namespace engine_c
