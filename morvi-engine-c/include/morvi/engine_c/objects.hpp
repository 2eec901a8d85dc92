// The edition's game objects, sprites 4-7 and the shot (3), with variables in per-slot tables:
// the spawner that reads the stage's spawn list as the map scrolls, groups, the screen edges,
// platforms, carrying, and the movement routines that the class loop shares with the shot.
#pragma once

#include <array>
#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace engine_c {

struct EngineCMachine;

// A slot number is the sprite number: 3 the shot, 4-7 game objects. A slot has no record of its
// own; its variables are the bytes at the per-slot table addresses plus the slot number.
using ObjectSlot = std::uint8_t;

// The 21-byte object type record of the edition's program; bytes 3-20 go to the per-slot
// tables at $0209 + 5k + slot.
struct ObjectTypeRecord {
    static constexpr std::size_t size = 21;
    std::array<std::uint8_t, size> bytes{};
    bool operator==(const ObjectTypeRecord&) const = default;
};

// One record of a stage's spawn list; a column of $FF ends the list, a type with bit 7 clears
// every object first.
struct SpawnRecord {
    std::uint8_t column = 0;
    std::uint8_t row = 0;  // index into the Y table at $4C19
    std::uint8_t type = 0;
    bool operator==(const SpawnRecord&) const = default;
};

namespace objects {

// The result of a spawn: the code of init_slot and the slot used.
struct Spawned {
    std::uint8_t code = 0;  // 0 done, 1 the group's next member follows, 2 the caller places it
    ObjectSlot slot = 0;
    bool operator==(const Spawned&) const = default;
};

// Whether an object took the player form's colour, and the form read.
struct FormColour {
    bool applied = false;
    std::uint8_t form = 0;
};

// The type record of a type number, through the pointer table at $42A8.
ObjectTypeRecord type_record(const EngineCMachine& machine, std::uint8_t type);
// The spawn record at a byte index of the stage's spawn list.
SpawnRecord spawn_record(const EngineCMachine& machine, std::uint8_t index);

// The spawner of one frame.
void update(EngineCMachine& machine);
// 0 a record behind the scroll was skipped, 1 a record was taken and its type selected, 2
// nothing more to spawn now.
std::uint8_t scan_spawn_list(EngineCMachine& machine);
void select_type(EngineCMachine& machine, std::uint8_t type);
Spawned spawn_next(EngineCMachine& machine);
std::uint8_t init_slot(EngineCMachine& machine, ObjectSlot slot);
void clear_slots(EngineCMachine& machine);
void remove_group(EngineCMachine& machine, ObjectSlot leader);
void start_script(EngineCMachine& machine, ObjectSlot slot, std::uint8_t direction);
FormColour apply_form_colour(EngineCMachine& machine, ObjectSlot slot);

// Removes objects that left the screen at the sides or the top.
void cull_offscreen(EngineCMachine& machine);
// Moves the player with the platform it stands on; gives the platform's group leader, or the
// given value when the player stands on none.
std::uint8_t ride_platform(EngineCMachine& machine, std::uint8_t x);
// Moves the player with the object that carries it away.
void carry_player(EngineCMachine& machine);

// Shared movement routines.
void animate(EngineCMachine& machine, ObjectSlot slot);
// Writes the nine probe flags around the object; 1 at some screen edges, else 0.
std::uint8_t probe_background(EngineCMachine& machine, ObjectSlot slot);
// Moves the object by the speed in $005C: right for direction 0, else left.
void move_x(EngineCMachine& machine, ObjectSlot slot, std::uint8_t direction);
void turn_around(EngineCMachine& machine, ObjectSlot slot);
void flip_vertical(EngineCMachine& machine, ObjectSlot slot);

}  // namespace objects

}  // namespace engine_c
