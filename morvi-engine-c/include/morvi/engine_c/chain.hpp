// The edition's raster-interrupt chains as native ports: the in-game chain from the top of
// the screen to the play field and the sprites re-used down it, and the colour-band, key and
// scroller interrupts of the screens outside play. Each port does the routine's work on the
// machine and points the compare register and vector at the next routine.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace engine_c {

struct EngineCMachine;

namespace frame {

// Colours `count` lines from `first_line` on with the table's bytes, last byte first: a
// background write (logged on the line after) and a colour band per line.
void colour_bar(EngineCMachine& machine, morvi::Addr table, int count, int first_line);

// The ports, by their routines' addresses; L is the machine's `raster_line`.
void top_irq(EngineCMachine& machine);             // $3488
void top_rows_irq(EngineCMachine& machine);        // $30A4
void playfield_irq(EngineCMachine& machine);       // $31F4
void player_sprites_irq(EngineCMachine& machine);  // $32B4
void sprite_reuse_irq(EngineCMachine& machine);    // $3183
void screens_irq(EngineCMachine& machine);         // $5098, KERNAL banked in
void bands_irq(EngineCMachine& machine);           // $2F54, KERNAL banked out
void scroller_irq(EngineCMachine& machine);        // $2FC8, KERNAL banked out

// Runs the port of `vector`, when the chain has one for the banking; false when it has none.
bool run_chain_port(EngineCMachine& machine, morvi::Addr vector, bool kernal_banked_in);

}  // namespace frame

}  // namespace engine_c
