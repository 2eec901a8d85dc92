// Engine B's object code shares these: its two variable pages and their per-object tables, the
// sprite registers as the construction-set engine addresses them, widescreen X rules, the
// engine memory that paths are read from, and the routines that one module hands another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "detail/game_image.hpp"
#include "detail/objects.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace engine_b::obj {

using morvi::Addr;
using morvi::wrap8;

// Values that more than one object routine tests: the first movement mode of a boss, two object
// kinds (type byte 8), and a shot's frame while it flies and as it bursts.
inline constexpr std::uint8_t first_boss_mode = 3;
inline constexpr std::uint8_t kind_hidden = 2;
inline constexpr std::uint8_t kind_collect = 18;
inline constexpr std::uint8_t shot_flying = 250;
inline constexpr std::uint8_t shot_burst = 251;

// Per-object tables of page m: entry s of a table is m[table + s].
namespace tab {
inline constexpr std::size_t ceiling = 0x14;     // bit 6 of type byte 1: the ceiling test
inline constexpr std::size_t back_forth = 0x18;  // bit 7 of type byte 1: back-and-forth frames
inline constexpr std::size_t mode = 0x1c;        // movement mode
inline constexpr std::size_t first0 = 0x24;      // frames while facing 0
inline constexpr std::size_t last0 = 0x2c;
inline constexpr std::size_t first1 = 0x34;  // frames while facing 1
inline constexpr std::size_t last1 = 0x3c;
inline constexpr std::size_t kind = 0x44;
inline constexpr std::size_t points_low = 0x4c;
inline constexpr std::size_t path_low = 0x54;   // flyers: vertical speed and homing bit
inline constexpr std::size_t path_high = 0x5c;  // flyers: start index into the curve
inline constexpr std::size_t death0 = 0x64;
inline constexpr std::size_t death1 = 0x6c;
inline constexpr std::size_t speed = 0x74;  // bit 7: follow the player
inline constexpr std::size_t anim_reload = 0x7c;
inline constexpr std::size_t variant = 0x84;
inline constexpr std::size_t edge = 0x8c;
inline constexpr std::size_t points_high = 0x94;
inline constexpr std::size_t members = 0x9c;  // further sprites of a multi-sprite object
inline constexpr std::size_t layout = 0xa4;
inline constexpr std::size_t anim_count = 0xac;
inline constexpr std::size_t facing = 0xb4;
inline constexpr std::size_t curve = 0xbc;
inline constexpr std::size_t state = 0xc4;   // 0 alive, 1 released, 2 dying
inline constexpr std::size_t colour = 0xcc;  // bit 7: colour cycling
inline constexpr std::size_t up = 0xd0;      // vertical direction, 1 = up
inline constexpr std::size_t path_wait = 0xd8;
inline constexpr std::size_t path_offset = 0xdc;
inline constexpr std::size_t group = 0xe0;   // a leader's list: itself, then its members
inline constexpr std::size_t leader = 0xf0;  // the leader of a member's group
inline constexpr std::size_t homing = 0xf4;
inline constexpr std::size_t anim_dir = 0xf8;
// The first type byte that fills a table (byte 3, the mode, onto m[$1C]); each next byte fills
// the table eight further on.
inline constexpr std::size_t first_table_byte = 3;
}  // namespace tab

// Bytes of page z.
namespace zp {
inline constexpr std::size_t cell_low = 0x0c;  // the screen address that the probe found
inline constexpr std::size_t cell_high = 0x0d;
inline constexpr std::size_t speed = 0xf1;
inline constexpr std::size_t group_b = 0xf2;
inline constexpr std::size_t leader = 0xf3;  // the group being placed
inline constexpr std::size_t count = 0xf4;   // its member count; bit 7 = the first sprite
inline constexpr std::size_t swing = 0xf0;   // the boss projectile's frame direction
}  // namespace zp

// Bytes of en.v.
namespace var {
inline constexpr std::size_t bump = 30;
inline constexpr std::size_t last_column = 39;
inline constexpr std::size_t spawn_slot = 40;
inline constexpr std::size_t slot = 44;
inline constexpr std::size_t slot2 = 45;
inline constexpr std::size_t cell_left = 46;
inline constexpr std::size_t cell_below_left = 47;
inline constexpr std::size_t cell_below = 48;
inline constexpr std::size_t cell_below_right = 49;
inline constexpr std::size_t cell_right = 51;
inline constexpr std::size_t x_step = 52;
inline constexpr std::size_t x_dir = 53;
inline constexpr std::size_t list_stage = 54;
inline constexpr std::size_t curve_value = 58;
inline constexpr std::size_t hits_left = 59;
inline constexpr std::size_t point_x = 60;
inline constexpr std::size_t point_high = 61;
inline constexpr std::size_t target_x = 62;
inline constexpr std::size_t target_high = 63;
inline constexpr std::size_t point_y = 66;
inline constexpr std::size_t hidden_flags = 68;
inline constexpr std::size_t hidden_colour = 69;
inline constexpr std::size_t freeze = 70;
inline constexpr std::size_t freeze_count = 71;
}  // namespace var

// Bytes of en.d.
namespace dat {
inline constexpr std::size_t spawn_trigger = 33;
inline constexpr std::size_t spawn_row = 34;
inline constexpr std::size_t spawn_kind = 35;
inline constexpr std::size_t homing_steps = 57;  // eight entries
inline constexpr std::size_t shot_dir = 67;      // $FF left, 0 right
inline constexpr std::size_t shot_rising = 68;
inline constexpr std::size_t shot_rise = 69;
inline constexpr std::size_t shot_bounce = 70;  // 1 bounced back, 2 caught
inline constexpr std::size_t shot_target = 71;
inline constexpr std::size_t shot_no_target = 72;
inline constexpr std::size_t shot_last_dx = 73;
inline constexpr std::size_t shot_last_dy = 74;
inline constexpr std::size_t boss_frame_wait = 81;
inline constexpr std::size_t boss_frame_back = 82;
inline constexpr std::size_t boss_wait = 83;
inline constexpr std::size_t boss_dx = 84;
inline constexpr std::size_t boss_dy = 85;
inline constexpr std::size_t boss_offset = 86;
inline constexpr std::size_t boss_up_step = 87;
inline constexpr std::size_t boss_x_step = 88;
inline constexpr std::size_t boss_hits = 89;
inline constexpr std::size_t boss_fall = 90;
inline constexpr std::size_t colour_cycle = 91;
}  // namespace dat

inline constexpr int player_sprite = 0;
inline constexpr int shot_sprite = 3;
inline constexpr int boss_sprite = 7;
inline constexpr std::size_t type_bytes = 21;
// A 9-bit X from here on stands for X - 512 where a test takes the wrapped X.
inline constexpr int wrap_from = 440;

// The record, or the engine's internal error where a routine cannot run without it.
inline EngineB& record(GameState& s) {
    if (!s.engine_b) morvi::internal_error("engine B");
    return *s.engine_b;
}

inline std::uint8_t& m(GameState& s, std::size_t at) { return s.engine_b->sprites.m[at & 0xff]; }
inline std::uint8_t& z(GameState& s, std::size_t at) { return s.engine_b->sprites.z[at & 0xff]; }
// Entry `sprite` of the m table at `table`.
inline std::uint8_t& mt(GameState& s, std::size_t table, int sprite) {
    return m(s, table + static_cast<std::size_t>(sprite));
}
inline std::uint8_t& d(GameState& s, std::size_t k) { return s.en.d[k]; }
inline std::uint8_t& v(GameState& s, std::size_t k) { return s.en.v[k]; }

inline std::uint8_t& x(GameState& s, int k) { return objects::x_byte(s, k); }
inline std::uint8_t& y(GameState& s, int k) { return objects::y_byte(s, k); }
inline std::uint8_t& pointer(GameState& s, int k) { return objects::frame(s, k); }
inline std::uint8_t& col(GameState& s, int k) { return s.en.vic_col[static_cast<std::size_t>(k)]; }
inline std::uint8_t bit(const GameState& s, int k) { return objects::bit_of(s, k); }
inline bool enabled(const GameState& s, int k) { return objects::enabled(s, k); }
inline bool high(const GameState& s, int k) { return (s.sprite_x_msb & bit(s, k)) != 0; }
inline void set_high(GameState& s, int k, bool on) {
    if (on) {
        s.sprite_x_msb |= bit(s, k);
    } else {
        s.sprite_x_msb &= objects::mask_of(s, k);
    }
}
inline int x9(const GameState& s, int k) { return objects::x9(s, k); }
inline int wrapped(int x) { return x < wrap_from ? x : x - 512; }
// Switches a sprite off: its enable and X high bits.
inline void remove(GameState& s, int k) { objects::remove_slot(s, k); }
// Moves a sprite's X by `step` with the high bit flipping on a carry or borrow.
inline void step_x(GameState& s, int k, std::uint8_t step, bool left) {
    objects::step_x(s, k, step, left);
}

// Side columns show on this stage; the margin M in pixels is 8 per side column then, else 0.
inline bool side_columns(const GameState& s) { return wide::side_columns_active(s); }
inline int margin(const GameState& s) { return side_columns(s) ? 8 * s.wide_k : 0; }
// A sprite's X as the side tests take it: wrapped while the side columns show.
inline int side_x(const GameState& s, int k) {
    return side_columns(s) ? wrapped(x9(s, k)) : x9(s, k);
}

// Object data at `address`: the engine image when there is one (0 past its end), else the
// monster file where it lies, else the game image.
inline std::uint8_t engine_byte(const GameState& s, std::uint64_t address) {
    const EngineB& b = *s.engine_b;
    if (b.ruvo) return address < b.ruvo->mem.size() ? b.ruvo->mem[address] : 0;
    constexpr std::uint64_t monster_at = 0x7505;
    if (address >= monster_at && address - monster_at < b.monster_mem.size()) {
        return b.monster_mem[address - monster_at];
    }
    return detail::game_image().wrapped(static_cast<Addr>(address & 0xffff));
}

inline bool solid(std::uint8_t flags) { return (flags & 1) != 0; }
inline std::uint8_t cls(const GameState& s, std::uint8_t code) {
    return class_of(s.engine_b ? &*s.engine_b : nullptr, code);
}

// Sets up the boss of a type record in slot 7 (modes 3 and up).
void set_up_boss(GameState& s, const TypeRecord& type, std::uint8_t base_height);
// One frame of the boss in slot 7.
void step_boss(GameState& s);
// The shot or an object hit the boss.
void hit_boss(GameState& s);
// The three-sprite boss's projectile in sprite 4.
void step_boss_projectile(GameState& s);

// The collisions that the frame latched, and the platform that carries the player.
void resolve_collisions(GameState& s);
void carry_on_platform(GameState& s);
// The frame's later steps: side borders, top and bottom, group upkeep, firing and the shot.
void side_borders(GameState& s);
void clip_top_bottom(GameState& s);
void keep_groups(GameState& s);
void fire(GameState& s);

}  // namespace engine_b::obj
