// The edition's high-score routines: the new entry from the score and stage, the choice of
// one of the two tables, the rank in it and the insertion with the typed name; and the saved
// blocks of two runs merged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// The saved block, $5192-$5227, that cslv_scores.bin keeps: the saved table, the highest stage
// reached ($520F) and the stored game ($5210-$5227).
inline constexpr std::size_t saved_block_size = 150;
std::vector<std::uint8_t> saved_block(const EngineCMachine& machine);
void put_saved_block(EngineCMachine& machine, std::span<const std::uint8_t> block);

// Where the saved table's entries lie in a saved block, by the offsets at $52BB; none when an
// entry, or the place one entry above it that the insertion copies from, is not inside the table.
using EntryPlaces = std::array<std::size_t, entries>;
std::optional<EntryPlaces> saved_places(const EngineCMachine& machine);

// Two runs of the preview on one configuration folder: `theirs` is the block the file holds
// now, `base` the one this run last read or wrote, `ours` this run's block now, `places` the
// machine's entry places (saved_places). The result is `theirs` with this run's changes carried
// in: each entry of our table that `base` lacks goes into their table by the insertion's own
// rule (a score equal to an entry's ranks above it, bytes 21-24 stay with their places), the
// highest stage reached is the larger one, and the stored game is ours when this run changed
// it, else theirs. When `theirs` is `base` (no other run saved), or without entry places, the
// result is `ours`. Each block holds saved_block_size bytes.
std::vector<std::uint8_t> merge_saved_blocks(const std::optional<EntryPlaces>& places,
                                             std::span<const std::uint8_t> base,
                                             std::span<const std::uint8_t> ours,
                                             std::span<const std::uint8_t> theirs);

}  // namespace hiscore

}  // namespace engine_c
