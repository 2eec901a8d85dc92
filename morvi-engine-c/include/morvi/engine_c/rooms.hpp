// Rooms: the side levels entered from the stage map and left by a lift. The flow's room check,
// placing, boarding and raising of the lift, and restoring the stage on the way back.
#pragma once

#include <cstdint>

namespace engine_c {

struct EngineCMachine;

namespace rooms {

// The room check of a main-loop pass while the room flag is set: 0 start the room, 1 in the
// room (check the lift), 2 raise the lift, 3 leave the room at once.
std::uint8_t room_check(EngineCMachine& machine);

// Lets the player land on the lift, given the sprite-to-sprite collision bits.
void board_lift(EngineCMachine& machine, std::uint8_t collisions);

// Places the lift in a freshly shown room and restores the stage number.
void place_lift(EngineCMachine& machine);

// Raises the lift with the player by one step; true once it has arrived at the top.
bool raise_lift(EngineCMachine& machine);

// Puts back the stage's sprite positions and sprite registers saved at the entrance.
void restore_stage(EngineCMachine& machine);

// Turns the entrance cells into crumbling floor.
void seal_entrance(EngineCMachine& machine);

}  // namespace rooms

}  // namespace engine_c
