// The in-game raster interrupt ($32DC) and the three small state routines of the frame that it
// and the keys call: the player-loss start, the end of a special form and the row restart.
#pragma once

namespace engine_c {

struct EngineCMachine;
class EngineCHost;

namespace frame {

// The in-game interrupt at the bottom of each frame's chain: the next chain's registers, the
// frame's game logic, the sprites, the player's frames, two animated characters, the
// XOR-drawn pieces, and the sound effects and music.
void game_irq(EngineCMachine& machine, EngineCHost& host);

// Starts losing the player, or restarts the backdrop rows, unless a loss runs already.
void check_loss(EngineCMachine& machine);
// The special form's end: form 4 and a full status-line refresh.
void end_special(EngineCMachine& machine);
// Restarts the backdrop rows.
void restart_rows(EngineCMachine& machine);

}  // namespace frame

}  // namespace engine_c
