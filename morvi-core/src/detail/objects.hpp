// The object code's view of the sprite registers and tables: a slot's position, frame and register
// bits, the 9-bit X steps, the widescreen X rule of contacts, and checked reads of the collision
// table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "detail/tiles.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace objects {

inline constexpr int shot_slot = 3;
inline constexpr int first_object_slot = 4;
inline constexpr int last_object_slot = 7;
// en.d holds the game program's bit of each slot at 36 + s and the mask without it at 44 + s.
inline constexpr std::size_t slot_bits = 36;
inline constexpr std::size_t slot_masks = 44;
// A 9-bit X of 440 or more stands for X - 512 (left of the picture) while side columns show.
inline constexpr int wrap_x = 440;

// Entry `slot` of object table `table` (en.col[8 table + slot]).
inline std::uint8_t& col(GameState& s, std::size_t table, std::size_t slot) {
    morvi::check(table < 20 && slot < 8, "object table entry lies inside the tables");
    return s.en.col[8 * table + slot];
}
inline std::uint8_t col(const GameState& s, std::size_t table, std::size_t slot) {
    morvi::check(table < 20 && slot < 8, "object table entry lies inside the tables");
    return s.en.col[8 * table + slot];
}

// The X byte, Y byte and frame of a sprite slot 0..7 (S is GameState or const GameState).
template <class S>
auto& x_byte(S& s, int slot) {
    morvi::check(slot >= 0 && slot < 8, "sprite slot is 0..7");
    if (slot == 0) return s.player_x_low;
    if (slot == 1) return s.sprite_head_x;
    if (slot == 2) return s.sprite_dress_x;
    return s.en.spr_xy[static_cast<std::size_t>(2 * (slot - 3))];
}
template <class S>
auto& y_byte(S& s, int slot) {
    morvi::check(slot >= 0 && slot < 8, "sprite slot is 0..7");
    if (slot == 0) return s.player_y_c64;
    if (slot == 1) return s.sprite_head_y;
    if (slot == 2) return s.sprite_dress_y;
    return s.en.spr_xy[static_cast<std::size_t>(2 * (slot - 3) + 1)];
}
template <class S>
auto& frame(S& s, int slot) {
    morvi::check(slot >= 0 && slot < 8, "sprite slot is 0..7");
    if (slot == 0) return s.sprite_0_frame;
    if (slot == 1) return s.sprite_1_frame;
    if (slot == 2) return s.sprite_2_frame;
    return s.en.spr_ptr[static_cast<std::size_t>(slot - 3)];
}

// The slot's bit and the mask of all other bits, from the game program's own tables.
inline std::uint8_t bit_of(const GameState& s, int slot) {
    return s.en.d[slot_bits + static_cast<std::size_t>(slot)];
}
inline std::uint8_t mask_of(const GameState& s, int slot) {
    return s.en.d[slot_masks + static_cast<std::size_t>(slot)];
}
inline bool enabled(const GameState& s, int slot) { return (s.en.vic_me & bit_of(s, slot)) != 0; }
inline std::uint8_t x_high(const GameState& s, int slot) {
    return (s.sprite_x_msb & bit_of(s, slot)) != 0 ? 1 : 0;
}
inline int x9(const GameState& s, int slot) { return x_byte(s, slot) + 256 * x_high(s, slot); }

// Switches a sprite off: its enable bit and its X high bit.
inline void remove_slot(GameState& s, int slot) {
    s.en.vic_me &= mask_of(s, slot);
    s.sprite_x_msb &= mask_of(s, slot);
}

// A 9-bit step of the X: a carry out of the byte, or a borrow, toggles the high bit.
inline void step_x(GameState& s, int slot, std::uint8_t step, bool left) {
    auto& x = x_byte(s, slot);
    const auto r = left ? morvi::sbc(x, step, true) : morvi::adc(x, step, false);
    x = r.value;
    if (r.carry != left) s.sprite_x_msb ^= bit_of(s, slot);
}

// Side columns are shown (widescreen on a stage that is not the last one).
inline bool side_columns(const GameState& s) { return wide::side_columns_active(s); }
// A 9-bit X as contact tests take it: far right counts as left of the picture in widescreen.
inline int contact_x(const GameState& s, int x) {
    return side_columns(s) && x >= wrap_x ? x - 512 : x;
}

// Bit 0 of a screen code's collision flags: objects stand on it and turn at it.
inline bool solid(const GameData& data, std::uint8_t code) {
    morvi::check(data.collision_table.size() == 256, "the collision table has 256 entries");
    return (data.collision_table[code] & 1) != 0;
}

}  // namespace objects

// Values that both the object steps and the contacts read.
namespace enemy {

// en.col: three entries, slots 5, 6, 7.
inline constexpr std::size_t boss_hit_marks = 141;
// Object types from this one on are bosses.
inline constexpr std::uint8_t boss_type = 3;
// Object kinds (table 5) from this one on are collected.
inline constexpr std::uint8_t kind_collectible = 0x12;
// The object tested against the player or the shot (en.v): its X byte and high bit.
inline constexpr std::size_t v_tested_x = 62;
inline constexpr std::size_t v_tested_high = 63;
// en.d: the shot came back to the player; the boss's hits and its defeat countdown.
inline constexpr std::size_t d_shot_returned = 70;
inline constexpr std::size_t d_boss_hits = 89;
inline constexpr std::size_t d_boss_defeat = 90;
// Shot frames: flying, then the burst.
inline constexpr std::uint8_t shot_flying = 0xf7;
inline constexpr std::uint8_t shot_burst = 0xf8;

}  // namespace enemy
