// The player of the in-game program: the tiles around the player, walking, braking, jumping and
// falling against them, the scroll under a walking player, diamonds and bonus-block hits, and
// the cell operations at the game's cell pointers zp_0e (screen) and zp_10 (colour) that the
// block hits and the block animations share.
#include "morvi/core/player_move.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

#include "detail/addr.hpp"
#include "detail/display_numbers.hpp"
#include "detail/movement.hpp"
#include "detail/player_move_tables.hpp"
#include "detail/screen.hpp"
#include "detail/slots.hpp"
#include "detail/tiles.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace {

using morvi::as_signed;
using morvi::bit;
using morvi::wrap16;
using morvi::wrap8;
using player_move::apex_frames;
using player_move::falling;
using player_move::JUMP_STEPS;
using player_move::max_momentum;
using player_move::on_ground;
using player_move::rise_frames;
using player_move::rising;
using player_move::standing;
using player_move::walking_left;
using player_move::walking_right;

constexpr int sprite_top = 51;   // sprite Y of the screen's top row, less the player's offset
constexpr int sprite_left = 21;  // sprite X of the screen's left column, less the offset
constexpr std::uint8_t surroundings_top = 66;  // the player is read only inside these rows
constexpr std::uint8_t surroundings_bottom = 224;
constexpr std::uint8_t row_aligned = 3;      // player_y_c64 AND 7 when the feet stand on a row
constexpr std::uint8_t fall_step = 4;        // pixels per frame of a fall off an edge
constexpr std::uint8_t scroll_edge_x = 160;  // walking right from here scrolls the field
constexpr std::uint8_t scroll_edge_x_engine_b = 164;
constexpr std::uint8_t right_limit = 63;      // with the X high bit set, the walk stops at this
constexpr std::uint8_t left_limit = 25;       // the walk left stops under this
constexpr int wide_extra_limit = 24;          // pixels more of walking room in widescreen
constexpr std::uint8_t auto_scroll_step = 3;  // power-on frames: pixels per frame
constexpr std::uint8_t auto_sky_step = 2;
constexpr std::uint8_t flag = 255;

// Collision flag bits of a tile.
constexpr int solid_bit = 0;
constexpr int water_bit = 1;
constexpr int diamond_bit = 7;

// Joystick bits of joystick_directions.
constexpr int up_bit = 0;
constexpr int down_bit = 1;
constexpr int left_bit = 2;
constexpr int right_bit = 3;
constexpr std::uint8_t jump_mark = 0x80;  // set by a jump start, cleared when up is released

// Sound effects.
constexpr std::uint8_t sfx_jump = 0;
constexpr std::uint8_t sfx_diamond = 2;
constexpr std::uint8_t sfx_sparkle = 6;
constexpr std::uint8_t sfx_life = 8;

// The three X bits of the player's sprites in sprite_x_msb.
constexpr std::uint8_t player_msb_bits = 0x07;

bool solid(std::uint8_t flags) { return bit(flags, solid_bit); }

std::uint8_t jump_step(std::size_t index) {
    morvi::check(index < JUMP_STEPS.size(), "a jump-table index lies inside the table");
    return JUMP_STEPS[index];
}

// Moves the player's three sprites up or down by v pixels.
void move_vertically(GameState& s, int v) {
    s.player_y_c64 = wrap8(s.player_y_c64 + v);
    detail::place_riders(s);
}

// One step of the jump: move_delta keeps it.
void step_up(GameState& s, std::uint8_t v) {
    s.move_delta = v;
    move_vertically(s, -v);
}
void step_down(GameState& s, std::uint8_t v) {
    s.move_delta = v;
    move_vertically(s, v);
}

// Starts a fall off an edge: four pixels down at once (engine B's platforms and water hold
// the player instead).
void start_fall(GameState& s) {
    if (s.engine_b) {
        if (s.engine_b->plat.fd != 0 || s.engine_b->water.in_water != 0) return;
        s.engine_b->plat.fb = flag;
    }
    s.joystick_directions = static_cast<std::uint8_t>(s.joystick_directions & ~(1 << up_bit));
    s.move_delta = fall_step;
    s.airborne_flag = flag;
    s.land_flag = flag;
    move_vertically(s, fall_step);
}

// On the ground: an empty cell under the middle of the feet starts a fall unless a corner
// cell holds the player and no wall touches the middle row; so does a position between rows.
void test_ground(GameState& s) {
    const auto& f = s.surrounding_tile_flags;
    const bool between_rows = (s.player_y_c64 & 7) == 7;
    if (between_rows || (!solid(f[7]) && (solid(f[5] | f[3]) || !solid(f[8] | f[6])))) {
        start_fall(s);
    }
}

// The contact rules: a wall stops the walk, an edge starts a fall, a tile above ends the rise,
// ground under the feet ends a fall.
void contact_rules(GameState& s) {
    const auto& f = s.surrounding_tile_flags;
    const bool aligned = (s.player_y_c64 & 7) == row_aligned;
    // A wall beside the player stops the walk; so does one at the feet when the player is
    // between rows and nothing holds the other side.
    if (s.move_state != standing) {
        const bool right = s.move_state == walking_right;
        const std::uint8_t side = right ? f[5] : f[3];
        const std::uint8_t near = right ? f[8] : f[6];
        const std::uint8_t far = right ? f[6] : f[8];
        if (solid(side) || (solid(near) && !solid(f[7]) && !solid(far) && !aligned)) {
            s.move_state = standing;
            s.move_edge_flag = 0;
            s.player_momentum = 0;
        }
    }
    if (s.jump_state == on_ground) {
        test_ground(s);
        return;
    }
    if (!aligned) return;
    if (s.jump_state == rising) {
        // A tile above a corner counts only when the wall below it does not hold it too.
        s.side_tile_flags = f[2] | f[0];
        if (wrap8(f[5] + f[2]) == 2 || wrap8(f[3] + f[0]) == 2) s.side_tile_flags = 0;
        if (solid(f[1] | s.side_tile_flags)) {
            s.jump_state = falling;
            if (s.jump_phase == rising) s.jump_phase = falling;
        }
        return;
    }
    if (s.jump_state == falling && s.jump_phase != rising) {
        const std::uint8_t platform = s.engine_b ? s.engine_b->plat.fd : 0;
        if (solid(f[7]) || (!solid(f[5] | f[3]) && solid(f[8] | f[6] | platform))) {
            s.jump_state = on_ground;
            s.jump_phase = 0;
        }
    }
}

// Engine B's rules: its platforms scroll the field, lift the player onto a row at chosen jump
// indexes, and its water and ladders replace the jump. `fd` and `fb` are the platform flags
// as they stood before the contact rules.
void engine_b_rules(GameState& s, std::uint8_t fd, std::uint8_t fb) {
    auto& b = *s.engine_b;
    const auto& f = s.surrounding_tile_flags;
    // A platform asks for a scroll of the field.
    if (b.plat.f8 != 0) {
        b.plat.f8 = 0;
        const std::uint8_t v = engine_b::platform_step(b, b.plat.f9);
        const std::uint8_t old = s.scroll_fine;
        s.scroll_fine = static_cast<std::uint8_t>((old - v) & 7);
        if (old < (v & 0x7f)) s.scroll_wrap_flag = flag;
    }
    // At the jump indexes the module names, the player snaps up onto the row.
    const int d = (s.player_y_c64 + 5) & 7;
    if (d != 0 && fd == 0 && fb == 0 && s.jump_phase == 0 && b.water.in_water == 0) {
        const auto image = detail::game_image();
        for (int k = 0; k < addr::platform_jump_count; ++k) {
            if (image.entry(addr::platform_jump_indexes, static_cast<std::size_t>(k)) ==
                s.jump_ascent_idx) {
                move_vertically(s, -d);
                break;
            }
        }
    }
    b.plat.fb = 0;
    // Water and ladders: up swims or climbs, down sinks, otherwise the player floats.
    b.water.in_water = b.water.ladder != 0 ? 1 : (bit(f[4] & f[1], water_bit) ? 1 : 0);
    if (b.water.in_water == 0) return;
    s.player_y_c64 |= 1;
    const auto joy = s.joystick_directions;
    if (bit(joy, up_bit) && s.jump_state == rising) {
        constexpr std::uint8_t surface_y = 77;
        constexpr std::uint8_t swim_index = 4;
        if (s.player_y_c64 < surface_y) {
            s.jump_state = on_ground;
        } else {
            s.jump_state = rising;
            s.jump_ascent_idx = swim_index;
        }
        return;
    }
    const bool standing_on_edge =
        !solid(f[5] | f[3]) && (s.sprite_head_y & 6) == 4 && solid(f[8] | f[6]);
    if (bit(joy, down_bit) && !solid(f[7]) && !standing_on_edge) {
        constexpr std::uint8_t sink_index = 14;
        s.jump_state = falling;
        s.jump_ascent_idx = sink_index;
    } else {
        s.jump_state = on_ground;
    }
}

// The jump of a frame with jump_phase 0: rising along the table while up is held, falling
// back along it, or starting a jump on an up press.
void jump_body(GameState& s) {
    if (s.jump_state == rising) {
        if (bit(s.joystick_directions, up_bit) && s.jump_ascent_idx != rise_frames) {
            const std::uint8_t v = jump_step(s.jump_ascent_idx);
            s.jump_ascent_idx = wrap8(s.jump_ascent_idx + 1);
            step_up(s, v);
        } else {
            // Up released or the rise complete: the apex follows.
            s.jump_phase = rising;
            s.jump_descent_idx = 0;
        }
        return;
    }
    if (s.jump_state == falling) {
        s.jump_ascent_idx = wrap8(s.jump_ascent_idx - 1);
        if (as_signed(s.jump_ascent_idx) >= 0) {
            step_down(s, jump_step(s.jump_ascent_idx));
        } else {
            // Back at the jump's height: the fall goes on as a fall off an edge.
            s.jump_state = on_ground;
            test_ground(s);
        }
        return;
    }
    const auto joy = s.joystick_directions;
    if (bit(joy, up_bit) && (joy & jump_mark) == 0) {
        s.joystick_directions = static_cast<std::uint8_t>(joy | jump_mark);
        s.jump_ascent_idx = 0;
        s.jump_state = rising;
        if (s.joystick_enabled) s.sfx_queue = sfx_jump;
    }
}

// One frame of the jump, by its phase: the rise, the apex going up, the apex coming down.
void jump(GameState& s) {
    if (s.jump_phase == 0) {
        jump_body(s);
        return;
    }
    if (s.jump_phase == rising) {
        if (s.jump_descent_idx == apex_frames) {
            s.jump_state = falling;
            s.jump_phase = falling;
            return;
        }
        const std::uint8_t v = jump_step(std::size_t{rise_frames} + s.jump_descent_idx);
        s.jump_descent_idx = wrap8(s.jump_descent_idx + 1);
        step_up(s, v);
        return;
    }
    s.jump_descent_idx = wrap8(s.jump_descent_idx - 1);
    if (as_signed(s.jump_descent_idx) < 0) {
        s.jump_phase = 0;
        jump_body(s);
        return;
    }
    step_down(s, jump_step(std::size_t{rise_frames} + s.jump_descent_idx));
}

// The power-on frames scroll the field on their own: three pixels a frame, the sky two.
void auto_scroll(GameState& s) {
    const int field = s.scroll_fine - auto_scroll_step;
    const int sky = s.sky_scroll_fine - auto_sky_step;
    s.scroll_fine = static_cast<std::uint8_t>(field & 7);
    s.sky_scroll_fine = static_cast<std::uint8_t>(sky & 7);
    if (sky < 0) player_move::shift_sky_rows(s);
    if (field < 0) s.scroll_wrap_flag = flag;
}

bool engine_b_in_water(const GameState& s) { return s.engine_b && s.engine_b->water.in_water == 1; }

// Momentum up by one (at most 32) on a held direction; a change restarts the step group.
void gain_momentum(GameState& s) {
    const std::uint8_t more = wrap8(s.player_momentum + 1);
    if (more > max_momentum) return;
    s.player_momentum = more;
    s.scroll_subpixel = 0;
}

// Braking against the walk: two momentum a frame, then standing.
void brake(GameState& s) {
    s.brake_flag = flag;
    const std::uint8_t less = wrap8(s.player_momentum - 2);
    if (as_signed(less) < 0) {
        s.player_momentum = 0;
        s.move_state = standing;
        s.brake_flag = 0;
        return;
    }
    s.player_momentum = less;
    s.scroll_subpixel = 0;
    player_move::apply_step(s);
}

bool widescreen_room(const GameState& s) { return s.wide_k != 0 && !wide::last_stage(s); }

// Extra walking room of widescreen: 8 pixels per side column, at most 24.
int wide_room(const GameState& s) { return std::min<int>(wrap8(8 * s.wide_k), wide_extra_limit); }

void set_player_x(GameState& s, std::uint8_t x) {
    s.player_x_low = x;
    s.sprite_head_x = x;
    s.sprite_dress_x = x;
}

// Scrolls the field by d pixels and the sky by its own step.
void scroll_field(GameState& s, std::uint8_t d, std::uint8_t sky_step) {
    const int field = s.scroll_fine - d;
    const int sky = s.sky_scroll_fine - sky_step;
    s.scroll_fine = static_cast<std::uint8_t>(field & 7);
    s.sky_scroll_fine = static_cast<std::uint8_t>(sky & 7);
    if (sky < 0) player_move::shift_sky_rows(s);
    if (field < 0) s.scroll_wrap_flag = flag;
}

void step_right(GameState& s, std::uint8_t d) {
    const int x = s.player_x_low;
    const int sum = x + d;
    if (bit(s.sprite_x_msb, 0)) {
        // Right of X 255 the screen's right edge is near: stop short of it.
        const int p = (sum + (sum > 0xff ? 1 : 0) + s.scroll_fine) & 0xff;
        int limit = right_limit;
        if (widescreen_room(s)) limit += wide_room(s);
        if (p >= limit) return;
    }
    set_player_x(s, wrap8(sum));
    if (sum > 0xff) s.sprite_x_msb |= player_msb_bits;
}

void step_left(GameState& s, std::uint8_t d) {
    const int x = s.player_x_low;
    if (!bit(s.sprite_x_msb, 0)) {
        const int c = x - d - s.scroll_fine;
        if (widescreen_room(s) && wide_room(s) != 0) {
            if (c < left_limit - wide_room(s)) return;
        } else {
            // Kept: the borrow of x - d is subtracted once more, as the game's SBC chain did.
            if (wrap8(c - (x < d ? 1 : 0)) < left_limit) return;
        }
    }
    set_player_x(s, wrap8(x - d));
    if (x < d) s.sprite_x_msb = static_cast<std::uint8_t>(s.sprite_x_msb & ~player_msb_bits);
}

// The tile at a C64 address as the player's tile reads see it: screen memory, the VIC bank
// above $C000 (sprites and characters), the game image below.
std::uint8_t c64_read(const GameState& s, morvi::Addr a) {
    if (a >= wide::screen_base && a < wide::screen_base + 1000) {
        return s.screen_ram[a - wide::screen_base];
    }
    if (a >= addr::sprite_bank) {
        const std::size_t i = a - addr::sprite_bank;
        morvi::check(i < s.sprite_mem.size(), "a VIC-bank read lies inside sprite memory");
        return s.sprite_mem[i];
    }
    return detail::game_image().wrapped(a);
}

// Adds a two-digit BCD number to the score, lowest byte first; a carry out of the top byte is
// lost.
void add_score(GameState& s, std::uint8_t bcd) {
    bool carry = false;
    for (std::size_t i = 0; i < s.score_bcd.size(); ++i) {
        const auto r = morvi::bcd_add(s.score_bcd[i], i == 0 ? bcd : 0, carry);
        s.score_bcd[i] = r.value;
        carry = r.carry;
    }
}

// The 8-bit sum of the three tiles at zp_0e, with the carry of the first addition, as the
// game's CLC ADC ADC chain gives it.
std::uint8_t top_row_sum(const GameState& s) {
    const auto first = morvi::adc(s.cell_at(0), s.cell_at(1), false);
    return morvi::adc(first.value, s.cell_at(2), first.carry).value;
}

// The free slot with the highest index of an eight-entry table, if any.
int free_slot(const GameState& s, std::size_t state_table) {
    for (int j = 7; j >= 0; --j) {
        if (slots::at(s, state_table, static_cast<std::size_t>(j)) == 0) return j;
    }
    return -1;
}

// Tiles and sums of the diamonds and bonus blocks.
constexpr std::uint8_t diamond_top_left = 166;  // 166 167 stacked, 168 169 right of them
constexpr std::uint8_t diamond_bottom_right = 169;
constexpr std::uint8_t upper_block_first = 67;  // the bottom row of the upper kind
constexpr std::uint8_t upper_block_last = 69;
constexpr std::uint8_t lower_block_first = 73;  // the bottom row of the lower kind
constexpr std::uint8_t lower_block_last = 75;
constexpr std::uint8_t block_bounce_sum = 115;  // top-row sums that tell the kinds apart
constexpr std::uint8_t block_item_sum = 204;
constexpr std::uint8_t block_sparkle_sum = 116;
constexpr std::uint8_t lower_block_sum = 213;
constexpr std::uint8_t bonus_colour_light = 15;  // a block in one of these still bounces
constexpr std::uint8_t bonus_colour_multi = 8;
constexpr std::uint8_t spent_block_colour = 1;
constexpr std::uint8_t transform_restart = 3;
constexpr std::size_t used_block_mark = 30;  // en.v byte set when a block is used up
constexpr std::uint8_t block_score = 0x50;   // BCD points
constexpr std::uint8_t diamond_score = 0x25;

// The screen offset of a row through the game's row table.
std::uint16_t row_offset(int row) {
    const auto r = static_cast<std::size_t>(row);
    morvi::check(r + 25 < player_move::ROW_OFFSETS.size(), "a row lies inside the row table");
    return morvi::word(player_move::ROW_OFFSETS[r + 25], player_move::ROW_OFFSETS[r]);
}

void set_head_cell(GameState& s, morvi::Addr a) {
    s.head_tile_ptr_low = morvi::lo(a);
    s.head_tile_ptr_high = morvi::hi(a);
}

// The colour at a colour-cell address: colour memory, a side cell's colour, or (outside both)
// the game image at the address.
std::uint8_t cell_colour(const GameState& s, morvi::Addr a) {
    if (const auto colour = wide::load(s, a)) return *colour;
    return detail::game_image().wrapped(wide::normal_form(a));
}

// The used block that a bonus block turns into: six tiles from 76 in the order of the block's
// cells, all in colour 8.
constexpr std::uint8_t used_block_first_tile = 76;
constexpr std::uint8_t used_block_colour = 8;

}  // namespace

namespace player_move {

void move_player(GameState& s) {
    const std::uint8_t fd = s.engine_b ? s.engine_b->plat.fd : 0;
    const std::uint8_t fb = s.engine_b ? s.engine_b->plat.fb : 0;
    if (s.flag_0431 == 0) contact_rules(s);
    if (s.engine_b) engine_b_rules(s, fd, fb);
    if (s.music_paused != 0) {
        auto_scroll(s);
        return;
    }
    jump(s);
    walk(s);
}

void walk(GameState& s) {
    const auto joy = s.joystick_directions;
    if (bit(joy, left_bit) || bit(joy, right_bit)) {
        if (engine_b_in_water(s)) {
            if (as_signed(wrap8(s.player_momentum - 2)) >= 0) s.player_momentum = max_momentum;
            s.move_state = wrap8(s.move_state + 1);
        }
        if (bit(joy, left_bit)) {
            s.facing_right = false;
            if (s.player_momentum != 0 && s.move_state == walking_right) {
                brake(s);
                return;
            }
            s.brake_flag = 0;
            s.move_state = walking_left;
            s.move_edge_flag = 0;
        } else {
            s.facing_right = true;
            if (s.player_momentum != 0 && s.move_state == walking_left) {
                brake(s);
                return;
            }
            s.brake_flag = 0;
            s.move_state = walking_right;
            const std::uint8_t edge = s.engine_b ? scroll_edge_x_engine_b : scroll_edge_x;
            s.move_edge_flag = s.player_x_low >= edge ? flag : 0;
        }
        gain_momentum(s);
        apply_step(s);
        return;
    }
    if (engine_b_in_water(s)) {
        s.player_momentum = 0xff;
        s.move_state = standing;
        return;
    }
    // Let go: the momentum runs out one a frame.
    const std::uint8_t less = wrap8(s.player_momentum - 1);
    if (as_signed(less) < 0) {
        s.move_state = standing;
        return;
    }
    s.player_momentum = less;
    s.scroll_subpixel = 0;
    apply_step(s);
}

void apply_step(GameState& s) {
    const std::uint8_t i = wrap8(s.scroll_subpixel + s.player_momentum);
    morvi::check(i < WALK_STEPS.size(), "a walk-step index lies inside the step table");
    const std::uint8_t d = WALK_STEPS[i];
    s.move_delta = d;
    s.momentum_friction = wrap8(4 * d);
    if (s.st_0457 == 0) {
        // At the map's end the time runs short and the player walks on; elsewhere the field
        // scrolls under a player at the right edge.
        s.time_warning = s.map_column == 0 ? flag : 0;
        if (s.map_column != 0 && s.move_edge_flag == flag) {
            scroll_field(s, d, SKY_STEPS[i]);
            return;
        }
    }
    if (s.move_state == walking_right) {
        step_right(s, d);
    } else {
        step_left(s, d);
    }
}

void shift_sky_rows(GameState& s) {
    constexpr std::array<std::size_t, 3> sky_rows{2, 3, 4};
    for (const std::size_t row : sky_rows) {
        const std::size_t first = row * screen::columns;
        for (std::size_t c = 0; c + 1 < screen::columns; ++c) {
            s.screen_ram[first + c] = s.screen_ram[first + c + 1];
        }
        // Kept: the last cell takes the moved first cell, not the one that left the row, so
        // one cloud cell doubles at every shift as in the game.
        s.screen_ram[first + screen::columns - 1] = s.screen_ram[first];
    }
}

}  // namespace player_move

// The nine tiles around the player and their flags, the head cell above them and zp_0e at the
// feet.
void GameState::read_surroundings() {
    if (player_y_c64 < surroundings_top || player_y_c64 > surroundings_bottom) {
        surrounding_tile_flags.fill(0);
        return;
    }
    // The player's top row, through the game's row table, and the column under the sprite.
    const int row = (player_y_c64 - sprite_top) / 8;
    const int x9 = morvi::sprite_x9(player_x_low, sprite_x_msb, 0);
    const int column = morvi::floor_div(x9 - scroll_fine - sprite_left, 8);
    if ((wide_k & 31) != 0 && !wide::last_stage(*this)) {
        // Widescreen: columns beside the screen read the side columns.
        constexpr std::array<int, 3> rows{0, 2, 3};
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const int y = row + rows[r];
            for (int k = 0; k < 3; ++k) {
                const int c = column + k;
                const auto i = r * 3 + static_cast<std::size_t>(k);
                surrounding_tiles[i] =
                    c >= 0 && c < screen::columns
                        ? c64_read(*this, wrap16(wide::screen_base + y * screen::columns + c))
                        : wide::read_cell(*this, y, c).code;
            }
        }
        set_head_cell(*this, wide::wide_address(row - 1, column));
        zp_0e = wide::wide_address(row + 3, column);
    } else {
        // Kept: a column past 39 reads on into the next row, as the game program did.
        const auto a = wrap16(wide::screen_base + row_offset(row) + (column & 63));
        constexpr std::array<int, 9> offsets{0, 1, 2, 80, 81, 82, 120, 121, 122};
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            surrounding_tiles[i] = c64_read(*this, wrap16(a + offsets[i]));
        }
        set_head_cell(*this, wrap16(a - screen::columns));
        zp_0e = wrap16(a + 120);
    }
    for (std::size_t i = 0; i < surrounding_tiles.size(); ++i) {
        surrounding_tile_flags[i] = detail::tile_flags(*this, surrounding_tiles[i]);
    }
}

// A diamond touched at the player's top or middle row is taken: its four cells are cleared
// and it counts; failing that, a head hit on a bonus block is tried.
void GameState::collect_diamond() {
    zp_0e = wrap16(detail::head_cell(*this) - 1);
    struct Touch {
        std::size_t tile;  // index into the surroundings
        std::uint16_t offset;
    };
    constexpr std::array<Touch, 4> touches{{{0, 0}, {3, 80}, {2, 2}, {5, 82}}};
    const Touch* touched = nullptr;
    for (const auto& t : touches) {
        if (morvi::bit(surrounding_tile_flags[t.tile], diamond_bit)) {
            touched = &t;
            break;
        }
    }
    const std::uint8_t tile = touched ? surrounding_tiles[touched->tile] : 0;
    if (touched == nullptr || tile < diamond_top_left || tile > diamond_bottom_right) {
        hit_bonus_block();
        return;
    }
    // The diamond is 2 x 2: 166 top left, 167 below it, 168 top right, 169 below that. The
    // touched cell is zp_0e + offset + 41; each pair clears a row of the diamond.
    const int o = touched->offset;
    struct Pairs {
        int top;
        int bottom;
    };
    constexpr std::array<Pairs, 4> pairs{{{41, 81}, {1, 41}, {40, 80}, {0, 40}}};
    const auto& p = pairs[static_cast<std::size_t>(tile - diamond_top_left)];
    sfx_queue = sfx_diamond;
    clear_cell_pair(static_cast<std::uint16_t>(o + p.top));
    clear_cell_pair(static_cast<std::uint16_t>(o + p.bottom));
    add_diamond();
}

// A head hit from below on the upper kind of bonus block, told apart by the sum of its top
// row: a bouncing block, an item or a sparkle.
void GameState::hit_bonus_block() {
    if (jump_state != player_move::rising) return;
    const std::uint8_t t1 = surrounding_tiles[1];
    if (anim_counter == 0 || t1 < upper_block_first || t1 > upper_block_last) {
        hit_lower_bonus();
        return;
    }
    // zp_0e to the block's top-left cell, one row above the run that holds t[1].
    zp_0e = wrap16(zp_0e + upper_block_last - t1);
    const std::uint8_t sum = top_row_sum(*this);
    if (sum == block_bounce_sum) {
        if (morvi::bit(transform_timer, 7)) transform_timer = transform_restart;
        bump_block(flag);
    } else if (sum == block_item_sum) {
        const int j = free_slot(*this, slots::item_state);
        if (j < 0) return;
        const auto slot = static_cast<std::size_t>(j);
        slots::at(*this, slots::item_state, slot) = 1;
        slots::set_address(*this, slots::item_low, slots::item_high, slot, zp_0e);
        add_score(*this, block_score);
    } else if (sum == block_sparkle_sum) {
        const int j = free_slot(*this, slots::sparkle_state);
        if (j < 0) return;
        const auto slot = static_cast<std::size_t>(j);
        slots::at(*this, slots::sparkle_state, slot) = 1;
        sfx_queue = sfx_sparkle;
        slots::set_address(*this, slots::sparkle_low, slots::sparkle_high, slot, zp_0e);
        add_score(*this, block_score);
    }
}

// A head hit on the lower kind of bonus block: a full block bounces, a spent one becomes a
// used block.
void GameState::hit_lower_bonus() {
    const std::uint8_t t1 = surrounding_tiles[1];
    if (t1 < lower_block_first || t1 > lower_block_last) return;
    zp_0e = wrap16(zp_0e + lower_block_last - t1);
    if (top_row_sum(*this) == lower_block_sum) {
        bump_block(0);
        return;
    }
    en.v[used_block_mark] = flag;
    draw_used_block();
}

// Starts a block bounce in a free bounce slot: a block still in its bonus colours turns to
// colour 1, gives a diamond, and its slot starts the flying diamond four rows above.
void GameState::bump_block(std::uint8_t mark) {
    int j = -1;
    for (int k = static_cast<int>(slots::bounce_slots) - 1; k >= 0; --k) {
        const auto slot = static_cast<std::size_t>(k);
        if (slots::at(*this, slots::bounce_pending, slot) == 0 &&
            slots::at(*this, slots::bounce_state, slot) == 0) {
            j = k;
            break;
        }
    }
    if (j < 0) return;
    const auto slot = static_cast<std::size_t>(j);
    slots::at(*this, slots::bounce_mark, slot) = mark;
    sfx_queue = sfx_diamond;
    if (st_2169 != 0) draw_used_block();
    zp_10 = wrap16(zp_0e + wide::colour_offset);
    const std::uint8_t colour = cell_colour(*this, zp_10);
    if ((colour & 15) != bonus_colour_light && (colour & 15) != bonus_colour_multi) return;
    colour_block(spent_block_colour);
    slots::at(*this, slots::bounce_state, slot) = 1;
    slots::set_address(*this, slots::bounce_low, slots::bounce_high, slot,
                       wrap16(zp_0e - detail::rows_of_four(zp_0e)));
    add_diamond();
}

// Counts one diamond: every hundredth gives a life; each is worth 25 points.
void GameState::add_diamond() {
    diamonds_bcd = morvi::bcd_add(diamonds_bcd, 1, false).value;
    if (diamonds_bcd == 0) {
        lives_c64 = wrap8(lives_c64 + 1);
        sfx_queue = sfx_life;
        const std::uint8_t shown = detail::display_number(*this, lives_c64);
        if (store_budget.has_value() && *store_budget == 0) {
            lives_deferred = shown;
        } else {
            stage_text_157b = shown;
        }
        const std::array<std::uint8_t, 1> field{shown};
        hud::print_bcd_field(*this, field, 0, hud::lives_position);
    }
    add_score(*this, diamond_score);
}

// The tile at zp_0e + offset.
std::uint8_t GameState::cell_at(std::uint16_t offset) const {
    return detail::cell_tile(*this, wide::add_offset(zp_0e, offset));
}

// Tile 0 at zp_0e + offset and in the cell right of it.
void GameState::clear_cell_pair(std::uint16_t offset) {
    const auto first = wide::add_offset(zp_0e, offset);
    wide::store(*this, first, 0);
    wide::store(*this, wide::add_offset(first, 1), 0);
}

// The used block into the 3 x 2 block at zp_0e, tiles and colours.
void GameState::draw_used_block() {
    for (std::size_t i = 0; i < detail::block_cells.size(); ++i) {
        const auto cell = wide::add_offset(zp_0e, detail::block_cells[i]);
        wide::store(*this, cell, static_cast<std::uint8_t>(used_block_first_tile + i));
        wide::store(*this, morvi::wrap16(cell + wide::colour_offset), used_block_colour);
    }
}

// One colour into the six colour cells of the 3 x 2 block at zp_10.
void GameState::colour_block(std::uint8_t colour) {
    for (const int offset : detail::block_cells) {
        wide::store(*this, wide::add_offset(zp_10, offset), colour);
    }
}
