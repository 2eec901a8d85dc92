// The edition's per-frame player routine and the small routines around it: the joystick read,
// the probe of the twelve screen cells around the player, losing the player and the fall past
// the bottom of the screen.
#pragma once

#include <cstdint>

namespace engine_c {

struct EngineCMachine;

namespace player {

// The whole per-frame player routine; called by the scroll step from the playfield's
// interrupt.
void update(EngineCMachine& machine);

// Reads the machine's joystick byte into $0031 and $0032, keeping the up latch while up stays
// held; false, with nothing changed, while the joystick routine is switched off.
bool read_joystick(EngineCMachine& machine);

// Fills the probe row and column, the row pointers and the codes and attributes of the twelve
// cells around the player.
void probe_cells(EngineCMachine& machine);

// Loses the player with the loss value (255 from the player, 254 from the flow) and sets the
// restart point when none is set.
void kill(EngineCMachine& machine, std::uint8_t value);

// A fall past Y 255: inside a room the player goes on at the wrapped Y (true); on the stage
// map nothing changes (false) and the caller loses the player.
bool drop_below_screen(EngineCMachine& machine, std::uint8_t new_y);

}  // namespace player

}  // namespace engine_c
