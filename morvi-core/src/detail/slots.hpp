// The game program's slot tables inside particle_slots: eight-entry tables whose byte offsets
// are the program's own (items, sparkles, crumbling floor, block bounces).
#pragma once

#include <cstddef>
#include <cstdint>

#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"

namespace slots {

// Items rising out of a bonus block and falling: state, cell address low and high.
inline constexpr std::size_t item_state = 0;
inline constexpr std::size_t item_low = 8;
inline constexpr std::size_t item_high = 16;
// Sparkles.
inline constexpr std::size_t sparkle_state = 54;
inline constexpr std::size_t sparkle_low = 62;
inline constexpr std::size_t sparkle_high = 70;
// Crumbling floor: count, cell address low and high.
inline constexpr std::size_t crumble_count = 78;
inline constexpr std::size_t crumble_low = 86;
inline constexpr std::size_t crumble_high = 94;
// Block bounces (three slots): state, address four rows above the block, the tile under the
// flying diamond, its offset from the address, the restore still to do, and the block's mark.
inline constexpr std::size_t bounce_state = 102;
inline constexpr std::size_t bounce_low = 110;
inline constexpr std::size_t bounce_high = 118;
inline constexpr std::size_t bounce_saved = 126;
inline constexpr std::size_t bounce_offset = 134;
inline constexpr std::size_t bounce_pending = 142;
inline constexpr std::size_t bounce_mark = 150;
inline constexpr std::size_t bounce_slots = 3;

// Entry i of the table at `table`.
inline std::uint8_t& at(GameState& s, std::size_t table, std::size_t i) {
    morvi::check(table + i < s.particle_slots.size(), "slot table index lies inside the slots");
    return s.particle_slots[table + i];
}
inline std::uint8_t at(const GameState& s, std::size_t table, std::size_t i) {
    morvi::check(table + i < s.particle_slots.size(), "slot table index lies inside the slots");
    return s.particle_slots[table + i];
}

// The cell address of entry i, from its low and high tables.
inline morvi::Addr address(const GameState& s, std::size_t low, std::size_t high, std::size_t i) {
    return morvi::word(at(s, low, i), at(s, high, i));
}
inline void set_address(GameState& s, std::size_t low, std::size_t high, std::size_t i,
                        morvi::Addr a) {
    at(s, low, i) = morvi::lo(a);
    at(s, high, i) = morvi::hi(a);
}

}  // namespace slots
