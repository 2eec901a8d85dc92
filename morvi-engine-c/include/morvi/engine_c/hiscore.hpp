// The edition's high-score routines: the new entry from the score and stage, the choice of
// one of the two tables, the rank in it and the insertion with the typed name.
#pragma once

#include <cstdint>

namespace engine_c {

struct EngineCMachine;

namespace hiscore {

// Entries per table; a rank of `no_place` means the score does not enter.
inline constexpr std::uint8_t entries = 5;
inline constexpr std::uint8_t no_place = 5;

// Assembles the new entry's score and stage codes at $0039-$003E and $004C-$004D.
void build_entry(EngineCMachine& machine);
// Chooses the saved table at $5192 (`which` not 0) or the second one at $523E.
void select_table(EngineCMachine& machine, std::uint8_t which);
// The new score's rank in the chosen table, 0 (best) to 4, or `no_place`; also kept in $0049.
// A score equal to an entry's ranks above it.
std::uint8_t find_rank(EngineCMachine& machine);
// Inserts the new entry with the name on the screen at its rank in the chosen table, moving
// the entries below it down by one place.
void insert_entry(EngineCMachine& machine);

}  // namespace hiscore

}  // namespace engine_c
