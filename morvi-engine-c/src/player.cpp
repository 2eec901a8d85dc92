// The edition's per-frame player routine ($8E9F, $8F95 and the routine around them): the cell
// probe, special cells, the stage timer, hazards, zone mode, blocking, jumps and falls, the
// walk with its speed table, the fine scroll and the correction of the other sprites.
#include "morvi/engine_c/player.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/blocks.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/scroll.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::as_signed;
using morvi::wrap16;
using morvi::wrap8;
using ram::at;
using ram::get;
using ram::put;
using namespace play_addr;

// Four rows of three cells: slot k lies in row k / 3, at column offset k % 3 from the probe
// column.
constexpr int probe_cells_count = 12;
// Probe cells by their position: head row, feet row, row below the feet, middle row.
enum Cell : int {
    HeadLeft = 0,
    Head = 1,
    HeadRight = 2,
    FeetLeft = 3,
    Feet = 4,
    FeetRight = 5,
    BelowLeft = 6,
    Below = 7,
    BelowRight = 8,
    MiddleLeft = 9,
    Middle = 10,
    MiddleRight = 11
};

// The exit code is tested at the feet cell in update, the goal code at the feet or head cell, and
// the entrance code at any of the three cells below the feet.
constexpr std::uint8_t exit_code = 0xd9;
constexpr std::uint8_t goal_code = 0xf8;
constexpr std::uint8_t entrance_code = 0x8f;
// Deadly codes: $A1-$A4 below the feet, $F4 and $F5 in the middle row.
constexpr std::uint8_t deadly_below_first = 0xa1;
constexpr std::uint8_t deadly_below_last = 0xa4;
constexpr std::uint8_t deadly_middle_a = 0xf4;
constexpr std::uint8_t deadly_middle_b = 0xf5;
// On this stage an entrance cell raises the stage exit flag instead of saving the room.
constexpr std::uint8_t no_room_stage = 0x53;
// A feet cell whose attribute is exactly solid plus special clamps the timer tick to 3. Traced
// through run_timer, the timer then loses a unit every 4 frames instead of every 41.
constexpr std::uint8_t short_tick_attribute = cell_bit::solid | cell_bit::special;
constexpr std::uint8_t timer_reload = 40;
constexpr std::uint8_t timer_half = 21;
// Stored in loss_0099 when the timer runs out; killed is the value that hazards and falls pass to
// kill.
constexpr std::uint8_t time_out = 40;
constexpr std::uint8_t killed = 255;
constexpr int crumble_slots = 16;
constexpr int apex_steps = 7;
// A jump rises through the jump_speed entries while up stays held; at index 27, or on release, the
// apex starts.
constexpr int jump_steps = 27;
constexpr int zone_steps = 25;
constexpr int zone_top_speed = 24;
// From this index on, the speed byte is no longer written and the frame phase 0-3 is added to the
// table index.
constexpr int top_speed_index = 32;
constexpr std::uint8_t auto_scroll_pixels = 3;
// Walking right with sprite X above 163 marks the move as a scroll rather than a sprite move.
constexpr int scroll_start_x = 163;

// Restart points of `kill`: the map column (less one) from which a stage restarts there.
struct RestartRule {
    std::uint8_t stage;
    std::uint8_t threshold;
    std::uint8_t restart;
};
// Example: stage 0x24 at map column 160 gives 159, which is not below 152, so the restart column
// becomes 0x78.
constexpr std::array<RestartRule, 2> restart_rules{{{0x24, 152, 0x78}, {0x25, 233, 0xbd}}};
// Used for stages without a rule. Map column 0 wraps to 255, which is at or above every threshold
// here.
constexpr RestartRule default_restart{0, 127, 0x59};

std::uint8_t code(const EngineCMachine& m, int k) { return get(m, at(probe_codes_0039, k)); }
std::uint8_t attr(const EngineCMachine& m, int k) { return get(m, at(probe_attrs_0045, k)); }
bool solid(const EngineCMachine& m, int k) { return (attr(m, k) & cell_bit::solid) != 0; }

// Example: 3 minus 5 gives 0 rather than wrapping to 254.
std::uint8_t minus_saturated(std::uint8_t v, int d) { return wrap8(v > d ? v - d : 0); }

// The screen address of a row from the edition's row tables.
std::uint16_t row_address(const EngineCMachine& m, int row) {
    return morvi::word(get(m, at(line_table_low_8de2, wrap8(row))),
                       get(m, at(line_table_high_8e00, wrap8(row))));
}

void put_word(EngineCMachine& m, Addr a, std::uint16_t w) { m.set_ram_word(a, w); }

// Registers a crumbling floor cell below the feet, or else checks the player's cells.
void crumble_floor(EngineCMachine& m) {
    // v becomes the offset 0-2 of the first cell below the feet, from left to right, whose
    // attribute has the crumbling bit.
    int v = -1;
    for (int k = 0; k < 3; ++k) {
        if (attr(m, BelowLeft + k) & cell_bit::crumbling) {
            v = k;
            break;
        }
    }
    if (v < 0) {
        blocks::check_player_cells(m);
        return;
    }
    // Room state 1 leaves the cell unregistered and also skips the player cell check.
    if (get(m, room_state_00c8) == 1) return;
    int slot = -1;
    // Searches downward, so the highest slot with state 0 is taken.
    for (int o = crumble_slots - 1; o >= 0; --o) {
        if (get(m, at(crumble_state_8d98, o)) == 0) {
            slot = o;
            break;
        }
    }
    // With all 16 slots busy the cell is dropped and no cell check runs this frame.
    if (slot < 0) return;
    // Screen address of the crumbling cell: the below-row address plus the probe column plus the
    // offset found above.
    const auto cell = wrap16(m.ram_word(below_row_00e4) + get(m, probe_column_00db) + v);
    // The same cell registered twice in a row would take a second slot.
    if (get(m, crumbles_running_006b) != 0 && morvi::lo(cell) == get(m, last_crumble_006c)) {
        blocks::check_player_cells(m);
        return;
    }
    put(m, at(crumble_low_8da8, slot), morvi::lo(cell));
    put(m, at(crumble_high_8db8, slot), morvi::hi(cell));
    put(m, last_crumble_006c, morvi::lo(cell));
    put(m, crumbles_running_006b, wrap8(get(m, crumbles_running_006b) + 1));
    put(m, at(crumble_state_8d98, slot), 1);
    blocks::check_player_cells(m);
}

// Saves what the room must give back: sprites, VIC sprite registers, stage, column and row.
void enter_room(EngineCMachine& m) {
    put(m, effect_request_00d5, 8);
    // A nonzero room state stops hazards and further entrances, and lets a fall past the screen
    // bottom wrap instead of killing.
    put(m, room_state_00c8, 0xff);
    put(m, saved_stage_0129, get(m, stage_00fc));
    put(m, saved_scroll_012a, get(m, fine_scroll_0067));
    for (int i = 0; i < 25; ++i) put(m, at(room_save_0110, i), get(m, at(sprite_x_0070, i)));
    put(m, saved_vic_012b, m.vic[vic_reg::sprite_priority_d01b]);
    put(m, at(saved_vic_012b, 1), m.vic[vic_reg::sprite_multicolour_d01c]);
    // The colours of sprites 4-7 are saved with the high nibble set.
    for (int i = 0; i < 4; ++i) {
        put(m, at(saved_vic_012b, 2 + i),
            static_cast<std::uint8_t>(m.vic[vic_reg::sprite_colour(4 + i)] | 0xf0));
    }
    put(m, saved_column_0200, get(m, probe_column_00db));
    put(m, saved_row_027f, get(m, below_row_00e4));
    put(m, at(saved_row_027f, 1), get(m, at(below_row_00e4, 1)));
}

// The goal: the stage-clear latch and a prize from the goal's block.
void goal_action(EngineCMachine& m) {
    // The latch keeps a second goal contact from starting another prize.
    if (get(m, stage_clear_02d3) != 0) return;
    put(m, stage_clear_02d3, 0xff);
    // block_000e holds the goal cell address only for start_prize; update puts its original four
    // bytes back at the end of the frame.
    put(m, block_000e, get(m, cell_address_0310));
    put(m, at(block_000e, 1), get(m, at(cell_address_0310, 1)));
    put(m, probe_column_00db, wrap8(get(m, probe_column_00db) + 2));
    blocks::start_prize(m, 0);
}

void special_cells(EngineCMachine& m) {
    // A goal at the feet counts only while standing (vertical state 0), and it also makes the
    // player inactive.
    if (code(m, Feet) == goal_code && get(m, vertical_0017) == 0) {
        put(m, inactive_0020, 1);
        goal_action(m);
        return;
    }
    // A goal at the head acts only while rising (state 1), but in every state it ends the routine,
    // skipping the timer clamp, entrances, crumbling and the cell check.
    if (code(m, Head) == goal_code) {
        if (get(m, vertical_0017) == 1) goal_action(m);
        return;
    }
    if (attr(m, Feet) == short_tick_attribute && get(m, timer_tick_00c9) > 2) {
        put(m, timer_tick_00c9, 3);
    }
    const bool entrance = code(m, BelowLeft) == entrance_code || code(m, Below) == entrance_code ||
                          code(m, BelowRight) == entrance_code;
    if (!entrance) {
        crumble_floor(m);
        return;
    }
    // Entrances are ignored while any room state is set.
    if (get(m, room_state_00c8) != 0) return;
    if (get(m, stage_00fc) == no_room_stage) {
        put(m, stage_exit_0098, 0xff);
    } else {
        enter_room(m);
    }
}

// The stage timer: one BCD unit every 41 frames; the multi-prize count runs at twice that.
void run_timer(EngineCMachine& m) {
    std::uint8_t s = get(m, timer_tick_00c9);
    bool reload = false;
    if (s == 0) {
        const std::uint8_t low = get(m, timer_00ca);
        const std::uint8_t high = get(m, timer_high_00cb);
        if (low == 0 && high == 0) {
            // The tick stays 0, so the loss is written again on every following frame that runs
            // the timer.
            put(m, loss_0099, time_out);
            return;
        }
        // The borrow from the low byte passes into the high byte: a timer of 01 00 (high, low)
        // becomes 00 99.
        const auto l = morvi::bcd_sub(low, 1, true);
        const auto h = morvi::bcd_sub(high, 0, l.carry);
        put(m, timer_00ca, l.value);
        put(m, timer_high_00cb, h.value);
        s = timer_reload;
        reload = true;
    } else if (s == timer_half) {
        // The half point leaves the tick at 20, as an ordinary decrement would; it only adds the
        // prize step.
        s = timer_half - 1;
        reload = true;
    }
    if (!reload) {
        put(m, timer_tick_00c9, wrap8(s - 1));
        return;
    }
    const std::uint8_t prizes = get(m, multi_prize_0202);
    // Only signed counts 1-127 are lowered; 0 and values with bit 7 set stay as they are.
    if (as_signed(prizes) > 0) put(m, multi_prize_0202, wrap8(prizes - 1));
    put(m, timer_tick_00c9, s);
}

void hazards(EngineCMachine& m) {
    // Skipped inside a room, or once a loss has been recorded.
    if (get(m, room_state_00c8) != 0 || get(m, loss_0099) != 0) return;
    const bool rising = get(m, vertical_0017) == 1;
    // Riding counts as moving up when the ridden slot's vertical direction byte has bit 7 set.
    const bool platform_up = get(m, riding_001f) != 0 &&
                             (get(m, at(vertical_dir_02c1, get(m, ridden_slot_0022))) & 0x80) != 0;
    // Going up, only the middle row can kill; the feet and below rows are not checked.
    if (rising || platform_up) {
        const std::uint8_t c = code(m, Middle);
        if (c == deadly_middle_a || c == deadly_middle_b ||
            ((attr(m, MiddleLeft) | attr(m, Middle) | attr(m, MiddleRight)) &
             cell_bit::deadly_middle)) {
            player::kill(m, killed);
        }
        return;
    }
    const std::uint8_t below = code(m, Below);
    if (below >= deadly_below_first && below <= deadly_below_last) {
        player::kill(m, killed);
        return;
    }
    const std::uint8_t f = attr(m, FeetLeft) | attr(m, Feet) | attr(m, FeetRight);
    if (!(f & cell_bit::deadly_feet)) return;
    // Cells with the spares_forms bit are harmless when the form number is above 6.
    if ((f & cell_bit::spares_forms) && get(m, form_00fd) > 6) return;
    // Standing on deadly special cells does not kill. Moving (motion bit 7) toward a special cell
    // on the side given by motion bit 6 only zeroes the speed.
    if (get(m, vertical_0017) == 0 && (f & cell_bit::special)) {
        const std::uint8_t motion = get(m, motion_0015);
        const int side = (motion & 0x40) ? FeetRight : FeetLeft;
        if ((motion & 0x80) && (attr(m, side) & cell_bit::special)) put(m, speed_0033, 0);
        return;
    }
    player::kill(m, killed);
}

// The zone: cells with attribute bit 1 at the middle and the feet.
void zone_test(EngineCMachine& m) {
    // Bit 7 of the zone byte turns the whole test off.
    if (get(m, zone_0019) & 0x80) return;
    bool both = (attr(m, Middle) & cell_bit::zone) && (attr(m, Feet) & cell_bit::zone);
    if (!both) {
        put(m, player_colour_00dd, get(m, at(player_colours_3608, get(m, current_player_02e1))));
    }
    // Kept: a speed that carries past 255 on leaving runs the zone branch again, as the
    // edition's carry branch does.
    for (int pass = 0; pass < 2; ++pass) {
        if (both) {
            if (get(m, current_player_02e1) == 0) put(m, player_colour_00dd, 0);
            // Leaving needs a head cell without the solid or zone bit, plus ground under the feet
            // by the same support rule as vertical_collision.
            const bool leaves =
                !(attr(m, Head) & (cell_bit::solid | cell_bit::zone)) &&
                (solid(m, Below) || (!solid(m, FeetLeft) && !solid(m, FeetRight) &&
                                     (solid(m, BelowLeft) || solid(m, BelowRight))));
            if (!leaves) {
                if (get(m, zone_0019) != 0) return;
                // Entry: jump_step becomes the fall count plus 2, at most 21, so a fall count of 5
                // gives 7. The speed also drops by 4.
                put(m, jump_step_0034,
                    std::min<std::uint8_t>(wrap8(get(m, fall_count_001c) + 2), 21));
                put(m, speed_0033, minus_saturated(get(m, speed_0033), 4));
                put(m, zone_0019, 1);
                put(m, apex_0018, 0);
                return;
            }
        }
        // Exit path, reached when the cells are not both zone cells or the player can leave; there
        // is nothing to undo outside zone mode.
        if (get(m, zone_0019) == 0) return;
        const std::uint8_t j = get(m, joystick_0031);
        // Setting latch bit 7 while up is held stops that held up from starting a normal jump in
        // normal_vertical.
        if (j & 0x01) put(m, joystick_0031, j | 0x80);
        put(m, jump_step_0034, 4);
        put(m, zone_0019, 0);
        put(m, fall_count_001c, 0);
        const std::uint8_t speed = get(m, speed_0033);
        if (speed == 0) return;
        // Leaving adds 4 to a moving speed. For example, 253 gives 1 with a carry, which sets both
        // and runs the loop once more.
        const auto sum = morvi::adc(speed, 4, false);
        put(m, speed_0033, sum.value);
        if (!sum.carry) return;
        both = true;
    }
}

void horizontal_blocking(EngineCMachine& m) {
    const std::uint8_t motion = get(m, motion_0015);
    // Acts only while motion bit 7 is set; bit 6 gives the direction and is set for right.
    if (!(motion & 0x80)) return;
    const bool right = (motion & 0x40) != 0;
    // In zone mode, a wall at the feet or middle on the moving side turns the motion to the other
    // direction and takes 5 off the speed.
    if (get(m, zone_0019) != 0) {
        if (right && (solid(m, FeetRight) || solid(m, MiddleRight))) {
            put(m, motion_0015, 0x80);
            put(m, scrolls_0016, 0);
            put(m, speed_0033, minus_saturated(get(m, speed_0033), 5));
        } else if (!right && (solid(m, FeetLeft) || solid(m, MiddleLeft))) {
            put(m, motion_0015, 0xff);
            put(m, speed_0033, minus_saturated(get(m, speed_0033), 5));
        }
        return;
    }
    const int side = right ? FeetRight : FeetLeft;
    const int below_side = right ? BelowRight : BelowLeft;
    const int below_other = right ? BelowLeft : BelowRight;
    // Otherwise a solid feet cell on that side stops the player. So can a ledge: solid below on
    // that side only, with nothing solid under the centre or the other side.
    bool stop = solid(m, side);
    if (!stop && solid(m, below_side) && !solid(m, Below) && !solid(m, below_other)) {
        const std::uint8_t depth = get(m, feet_depth_0023);
        // Of the states this file sets, 0 (standing) and 0xff (falling) stop at a feet depth of 3
        // or more, and state 1 stops at any nonzero depth.
        const bool not_rising = (wrap8(get(m, vertical_0017) - 1) & 0x80) != 0;
        stop = not_rising ? depth >= 3 : depth != 0;
    }
    if (stop) {
        put(m, motion_0015, 0);
        put(m, scrolls_0016, 0);
        put(m, speed_0033, 0);
    }
}

// Lands on a solid cell under the centre. Or, with both feet side cells free and feet depth w
// below tolerance t, it lands on a solid cell below either side or on a riding byte with the solid
// bit.
void land_or_fall_on(EngineCMachine& m, bool zone, std::uint8_t w, std::uint8_t t) {
    const bool lands =
        solid(m, Below) ||
        (!solid(m, FeetLeft) && !solid(m, FeetRight) && w < t &&
         ((attr(m, BelowLeft) | attr(m, BelowRight) | get(m, riding_001f)) & cell_bit::solid));
    if (!lands) return;
    // A normal landing stands the player and lifts the sprite by w pixels onto the cell.
    if (!zone) {
        put(m, vertical_0017, 0);
        put(m, apex_0018, 0);
        put(m, fall_count_001c, 0);
        put(m, sprite_y_0078, wrap8(get(m, sprite_y_0078) - w));
    } else {
        // In zone mode a landing turns into a rise, with the jump step cut by 5.
        put(m, vertical_0017, 1);
        put(m, jump_step_0034, minus_saturated(get(m, jump_step_0034), 5));
    }
}

// The idle bob of zone mode while standing unsupported.
void zone_bob(EngineCMachine& m, std::uint8_t w) {
    // The bob acts only on the frame the delay goes below 0, then reloads the delay from the table
    // entry at index w.
    const std::uint8_t delay = wrap8(get(m, bob_delay_0026) - 1);
    put(m, bob_delay_0026, delay);
    if (!(delay & 0x80)) return;
    const std::uint8_t dir = get(m, bob_dir_0027);
    const std::uint8_t y = get(m, sprite_y_0078);
    // At depth 1-5, or at any nonzero depth with direction bit 7 set, the sprite moves one pixel:
    // up when bit 7 is set, otherwise down unless Y is 255.
    if (w != 0 && (w < 6 || (dir & 0x80))) {
        if (dir & 0x80) {
            put(m, sprite_y_0078, wrap8(y - 1));
        } else if (y != 255) {
            put(m, sprite_y_0078, wrap8(y + 1));
        }
    } else if (w >= 6) {
        put(m, bob_dir_0027, 0x80);
    } else if (dir != 0) {
        put(m, bob_dir_0027, 0);
    } else if (y != 255) {
        put(m, sprite_y_0078, wrap8(y + 1));
    }
    put(m, bob_delay_0026, get(m, at(bob_delays_2d89, w)));
}

void vertical_collision(EngineCMachine& m) {
    // The tolerance is 4 at the start of a jump (no apex and a step below 4), otherwise 3.
    const std::uint8_t t = (get(m, apex_0018) == 0 && get(m, jump_step_0034) < 4) ? 4 : 3;
    put(m, landing_tolerance_00d6, t);
    const std::uint8_t w = get(m, feet_depth_0023);
    const bool zone = get(m, zone_0019) != 0;
    const std::uint8_t state = get(m, vertical_0017);

    if (state != 0 && !(state & 0x80)) {
        bool blocked = false;
        // At feet depth 0 (or 1 in zone mode), a solid feet side cell (or middle side cell in zone
        // mode) leaves only the centre head cell to test; without one, any head cell blocks.
        if (w == 0 || (w == 1 && zone)) {
            auto s = static_cast<std::uint8_t>(attr(m, FeetLeft) | attr(m, FeetRight));
            if (zone) s = static_cast<std::uint8_t>(s | attr(m, MiddleLeft) | attr(m, MiddleRight));
            blocked = (s & cell_bit::solid)
                          ? solid(m, Head)
                          : ((attr(m, HeadLeft) | attr(m, Head) | attr(m, HeadRight)) &
                             cell_bit::solid) != 0;
        } else if (zone || ((attr(m, FeetLeft) | attr(m, FeetRight) | attr(m, BelowLeft) |
                             attr(m, BelowRight)) &
                            cell_bit::solid)) {
            blocked = solid(m, Middle);
        } else if ((attr(m, MiddleLeft) | attr(m, MiddleRight)) & cell_bit::solid) {
            blocked = true;
        } else {
            blocked = solid(m, Middle);
        }
        if (!blocked) return;
        put(m, vertical_0017, 0xff);
        if (zone) {
            put(m, jump_step_0034, minus_saturated(get(m, jump_step_0034), 5));
            return;
        }
        // A normal bump sets the prize gate and, during an apex, switches to its falling half; it
        // may then land in the same frame.
        put(m, prize_gate_0201, 0xff);
        if (get(m, apex_0018) != 0) put(m, apex_0018, 0xff);
        land_or_fall_on(m, zone, w, t);
        return;
    }
    if (state & 0x80) {
        land_or_fall_on(m, zone, w, t);
        return;
    }
    // Standing uses the same support rule as land_or_fall_on, without the depth limit; a Y of 227
    // or more counts as unsupported.
    const bool supported = solid(m, Below) || (!solid(m, FeetLeft) && !solid(m, FeetRight) &&
                                               (solid(m, BelowLeft) || solid(m, BelowRight)));
    const std::uint8_t y = get(m, sprite_y_0078);
    if (supported && y < 227) {
        if (!zone) {
            put(m, fall_count_001c, 0);
            put(m, sprite_y_0078, wrap8(y - w));
        } else if (attr(m, HeadLeft) & attr(m, Head) & attr(m, HeadRight) & cell_bit::zone) {
            put(m, sprite_y_0078, wrap8(y - 1));
        }
        return;
    }
    // A riding player is not made to fall.
    if (get(m, riding_001f) != 0) return;
    if (!zone) {
        put(m, fall_count_001c, wrap8(get(m, fall_count_001c) + 1));
        // At the start of a fall, jump_step 0 makes normal_vertical read jump_speed from entry 0.
        put(m, vertical_0017, 0xff);
        put(m, jump_step_0034, 0);
    } else if (get(m, motion_0015) == 0) {
        zone_bob(m, w);
    }
}

// Moves the player down by `step`; false when the move lost the player.
bool move_down(EngineCMachine& m, std::uint8_t y, std::uint8_t step) {
    // Past the bottom, a player outside a room is killed. Inside a room, Y wraps and the fall
    // count grows, with the vertical state unchanged.
    if (y + step > 0xff) {
        if (get(m, room_state_00c8) == 0) {
            player::kill(m, killed);
            return false;
        }
        put(m, sprite_y_0078, wrap8(y + step));
        put(m, fall_count_001c, wrap8(get(m, fall_count_001c) + 1));
        return true;
    }
    put(m, sprite_y_0078, wrap8(y + step));
    put(m, vertical_0017, 0xff);
    return true;
}

// Zone mode: accelerated movement up and down; false when the player was lost.
bool zone_vertical(EngineCMachine& m, std::uint8_t j, std::uint8_t y) {
    const int i = get(m, jump_step_0034);
    const std::uint8_t state = get(m, vertical_0017);
    const bool falling = (state & 0x80) != 0;
    const bool rising = state != 0 && !falling;
    auto z = [&](int k) { return get(m, at(zone_speed_8d1f, k)); };
    auto up = [&](int k) {
        put(m, sprite_y_0078, wrap8(y - z(k)));
        put(m, vertical_0017, 1);
    };
    // Up held (bit 0): a falling player brakes 2 steps per frame and turns to rising at step 0,
    // without moving that frame. Any other player rises one step faster; for example, step 5
    // becomes 6 and Y drops by zone_speed[6].
    if (j & 0x01) {
        if (falling) {
            if (i - 2 >= 0) {
                put(m, jump_step_0034, wrap8(i - 2));
                return move_down(m, y, z(i - 2));
            }
            put(m, vertical_0017, 1);
            put(m, jump_step_0034, 0);
            return true;
        }
        if (i + 1 < zone_steps) put(m, jump_step_0034, wrap8(i + 1));
        up(i + 1);
        return true;
    }
    // Down held (bit 1) mirrors this: brake while rising, accelerate downward while standing or
    // falling.
    if (j & 0x02) {
        if (!rising) {
            if (i + 1 < zone_steps) put(m, jump_step_0034, wrap8(i + 1));
            return move_down(m, y, z(i + 1));
        }
        if (i - 2 < 0) {
            put(m, vertical_0017, 0xff);
            put(m, jump_step_0034, 0);
            return true;
        }
        put(m, jump_step_0034, wrap8(i - 2));
        up(i - 2);
        return true;
    }
    // With no vertical input the step decays by 1, and the player stands once it would go below 0.
    if (i - 1 < 0) {
        put(m, vertical_0017, 0);
        put(m, jump_step_0034, 0);
        return true;
    }
    put(m, jump_step_0034, wrap8(i - 1));
    // Only state 1 keeps moving up; the other states drift down.
    if (state != 1) return move_down(m, y, z(i - 1));
    put(m, sprite_y_0078, wrap8(y - z(i - 1)));
    return true;
}

// Normal mode: jump, apex and fall; false when the player was lost.
bool normal_vertical(EngineCMachine& m, std::uint8_t j, std::uint8_t y) {
    const std::uint8_t apex = get(m, apex_0018);
    if (apex != 0) {
        if (!(apex & 0x80)) {
            const std::uint8_t step = get(m, apex_step_0035);
            // After 7 rising steps, both the apex and the vertical state switch to falling.
            if (step == apex_steps) {
                put(m, vertical_0017, 0xff);
                put(m, apex_0018, 0xff);
                return true;
            }
            const std::uint8_t v = get(m, at(apex_speed_8d77, step));
            // The move is skipped when it would take Y below 0.
            if (y >= v) put(m, sprite_y_0078, wrap8(y - v));
            put(m, apex_step_0035, wrap8(step + 1));
            return true;
        }
        // The falling half counts the step back from 6 to 0, descending by the same amounts. When
        // it goes below 0 the apex ends and the normal fall below continues this frame.
        const std::uint8_t step = wrap8(get(m, apex_step_0035) - 1);
        put(m, apex_step_0035, step);
        if (!(step & 0x80)) {
            put(m, sprite_y_0078, wrap8(y + get(m, at(apex_speed_8d77, step))));
            return true;
        }
        put(m, apex_0018, 0);
    }
    const std::uint8_t state = get(m, vertical_0017);
    // Falling: jump_step counts down to 0, so the fall replays the rise speeds in reverse and then
    // holds entry 0.
    if (state & 0x80) {
        std::uint8_t i = get(m, jump_step_0034);
        if (i != 0) {
            i = wrap8(i - 1);
            put(m, jump_step_0034, i);
        }
        const int sum = y + get(m, at(jump_speed_8d5c, i));
        // Past 255, only drop_below_screen can keep the player.
        if (sum > 0xff) {
            if (!player::drop_below_screen(m, wrap8(sum))) {
                player::kill(m, killed);
                return false;
            }
            return true;
        }
        put(m, sprite_y_0078, wrap8(sum));
        put(m, fall_count_001c, wrap8(get(m, fall_count_001c) + 1));
        return true;
    }
    if (state != 0) {
        const std::uint8_t i = get(m, jump_step_0034);
        if ((j & 0x01) && i != jump_steps) {
            const std::uint8_t v = get(m, at(jump_speed_8d5c, i));
            if (y >= v) put(m, sprite_y_0078, wrap8(y - v));
            put(m, jump_step_0034, wrap8(i + 1));
        } else {
            put(m, apex_0018, 1);
            put(m, apex_step_0035, 0);
        }
        return true;
    }
    const std::uint8_t latch = get(m, joystick_0031);
    // Standing: up starts a jump only while latch bit 7 is clear. Setting the latch means a held
    // up gives one jump, since read_joystick keeps bit 7 while up stays down.
    if ((j & 0x01) && !(latch & 0x80)) {
        put(m, joystick_0031, latch | 0x80);
        put(m, vertical_0017, 1);
        put(m, jump_step_0034, 0);
        if (get(m, joystick_routine_8f95) & 0x80) put(m, effect_request_00d5, 0);
    }
    return true;
}

void horizontal_movement(EngineCMachine& m, std::uint8_t j) {
    const std::uint8_t s = get(m, speed_0033);
    int next = 0;
    // Bits 2 and 3 are left and right; facing stores 1 for left.
    if (j & 0x0c) {
        const bool left = (j & 0x04) != 0;
        put(m, facing_0037, left ? 1 : 0);
        const bool current_left = !(get(m, motion_0015) & 0x40);
        bool braking = false;
        // Pressing the current direction, or any direction from rest, adds 1. The opposite
        // direction brakes by 2 and stops at once below 0; for example, speed 1 gives -1 and a
        // full stop.
        if (s == 0 || left == current_left) {
            put(m, braking_001b, 0);
            next = s + 1;
        } else {
            put(m, braking_001b, 0xff);
            next = s - 2;
            braking = true;
            if (next < 0) {
                put(m, speed_0033, 0);
                put(m, motion_0015, 0);
                put(m, braking_001b, 0);
                return;
            }
        }
        // Motion and scroll mode change only when not braking, so a braking player keeps its old
        // direction.
        if (!braking) {
            if (left) {
                put(m, motion_0015, 0x80);
                put(m, scrolls_0016, 0);
            } else {
                put(m, motion_0015, 0xff);
                put(m, scrolls_0016, get(m, sprite_x_0070) > scroll_start_x ? 0xff : 0);
            }
        }
    } else {
        if (s == 0) {
            put(m, motion_0015, 0);
            return;
        }
        next = s - 1;
    }

    int entry = 0;
    // Example: in zone mode a next speed of 30 is held at 24 and reads table entry 28; in normal
    // mode speed 10 reads entry 10.
    if (get(m, zone_0019) != 0) {
        const int index = std::min(next, zone_top_speed);
        put(m, speed_0033, wrap8(index));
        entry = index + 4;
    } else if (next < top_speed_index) {
        put(m, speed_0033, wrap8(next));
        entry = next;
    } else {
        entry = wrap8(next + get(m, frame_phase_00c6));
        if (entry == 0) put(m, speed_0033, 0);
    }
    const std::uint8_t step = get(m, at(speed_8d1b, entry));
    put(m, moved_0036, step);

    // Outside a room, with a nonzero map column and scroll mode on, the step feeds the fine scroll
    // instead of the sprite.
    if (get(m, room_state_00c8) == 0 && get(m, map_column_0021) != 0 &&
        (get(m, scrolls_0016) & 0x80)) {
        put(m, scroll_pixels_00f8, wrap8(get(m, scroll_pixels_00f8) + step));
        return;
    }
    const std::uint8_t x = get(m, sprite_x_0070);
    // Bit 0 of x_high_0088 is the X high bit, as in probe_cells. A carry sets bits 0-2, and the
    // move is kept only while X stays below 256 + 58.
    if (get(m, motion_0015) & 0x40) {
        const auto sum = morvi::adc(x, step, false);
        if (sum.carry) put(m, x_high_0088, get(m, x_high_0088) | 0x07);
        if (sum.value < 58 || !(get(m, x_high_0088) & 0x01)) put(m, sprite_x_0070, sum.value);
    } else {
        // Moving left, a borrow clears bits 0-2. With the high bit clear, the move is kept only if
        // the fine scroll minus the new X, wrapped, is below 232: with fine 0, X 25 is kept and X
        // 24 is refused.
        const auto diff = morvi::sbc(x, step, true);
        if (!diff.carry) put(m, x_high_0088, get(m, x_high_0088) & 0xf8);
        if ((get(m, x_high_0088) & 0x01) || wrap8(get(m, fine_scroll_0067) - diff.value) < 232) {
            put(m, sprite_x_0070, diff.value);
        }
    }
}

void fine_scroll(EngineCMachine& m) {
    const std::uint8_t n = get(m, scroll_pixels_00f8);
    const std::uint8_t fine = get(m, fine_scroll_0067);
    // Fewer fine pixels than the step means the fine value wraps, so coarse_0014 is set; for
    // example, fine 2 with step 3 gives fine 7.
    if (fine < n) put(m, coarse_0014, 0x80);
    put(m, fine_scroll_0067, wrap8(fine - n) & 0x07);
    // The backdrop keeps its own 0-15 counter and is shifted only when that counter wraps while a
    // backdrop colour is set.
    if (get(m, backdrop_colour_0108) != 0) {
        const std::uint8_t old = get(m, backdrop_scroll_0068);
        put(m, backdrop_scroll_0068, wrap8(old - n) & 0x0f);
        if (old < n) scroll::shift_backdrop(m);
    }
    put(m, scroll_pixels_00f8, 0);
}

// The other sprites keep their place on the playfield while the fine scroll moves under them.
void correct_sprites(EngineCMachine& m) {
    // o is how far the register's fine scroll lies from the new value, in the range 0-7.
    const std::uint8_t o = (m.vic[vic_reg::control2_d016] - get(m, fine_scroll_0067)) & 0x07;
    put(m, scrolled_00fa, o);
    // Sprite slots 3-7 move left by o; a borrow toggles bit 3 + k of x_high_0088.
    for (int k = 0; k < 5; ++k) {
        const Addr a = at(sprite_x_0070, 3 + k);
        const auto diff = morvi::sbc(get(m, a), o, true);
        put(m, a, diff.value);
        if (!diff.carry) put(m, x_high_0088, get(m, x_high_0088) ^ (0x08 << k));
    }
    // Kept: the three prize X bytes are one chained subtraction, so a borrow runs on.
    bool carry = true;
    // Index 2 goes first, and each byte loses o plus the borrow of the byte before it.
    for (int k = 2; k >= 0; --k) {
        const Addr a = at(prize_x_0089, k);
        const auto diff = morvi::sbc(get(m, a), o, carry);
        put(m, a, diff.value);
        carry = diff.carry;
    }
}

}  // namespace

namespace player {

bool read_joystick(EngineCMachine& m) {
    // When the routine byte equals RTS, joystick_0031 keeps last frame's value and false is
    // returned.
    if (get(m, joystick_routine_8f95) == rts_opcode) return false;
    std::uint8_t j = m.joystick;
    // The port is active low. While up is held and latch bit 7 is set, raw bits 0 and 7 are
    // cleared, so the inverted byte keeps both up and the latch.
    if (!(j & 0x01) && (get(m, joystick_0031) & 0x80)) j &= 0x7e;
    const auto pressed = static_cast<std::uint8_t>(~j);
    put(m, joystick_0031, pressed);
    put(m, fire_0032, pressed & 0x10);
    return true;
}

void probe_cells(EngineCMachine& m) {
    const std::uint8_t y = get(m, sprite_y_0078);
    // At Y below 66 the probe only clears the twelve attributes; the codes, row, column and
    // addresses keep their old values.
    if (y < 66) {
        for (int k = 0; k < probe_cells_count; ++k) put(m, at(probe_attrs_0045, k), 0);
        return;
    }
    // The row is (Y - 51) / 8, with Y of 240 or more held at 23; for example, Y 100 gives 6.
    const int d = y >= 240 ? 23 : ((y - 51) >> 3) & 0x1f;
    put(m, probe_row_008f, wrap8(d));
    const int x9 = get(m, sprite_x_0070) + 256 * (get(m, x_high_0088) & 0x01);
    // The column comes from the 9-bit X less 21 and the fine scroll, taken modulo 512 and divided
    // by 8; for example, X 100 with fine 3 gives 9.
    const int g = (((x9 - 21 - get(m, fine_scroll_0067)) % 512 + 512) % 512) >> 3;
    put(m, probe_column_00db, wrap8(g));

    // cell_address_0310 gets row d, one above the head row d + 1; the middle, feet and below rows
    // are d + 2 to d + 4.
    put_word(m, cell_address_0310, wrap16(row_address(m, d) + g));
    const std::uint16_t head = row_address(m, d + 1);
    const std::uint16_t middle = row_address(m, d + 2);
    const std::uint16_t feet = row_address(m, d + 3);
    const std::uint16_t below = row_address(m, d + 4);
    put_word(m, head_row_00b4, head);
    put_word(m, middle_row_00c0, middle);
    put_word(m, block_000e, feet);
    put_word(m, below_row_00e4, below);

    // The slot order is head, feet, below, middle, which differs from the order of the rows on
    // screen.
    const std::array<std::uint16_t, 4> rows{head, feet, below, middle};
    for (int k = 0; k < probe_cells_count; ++k) {
        const auto a = wrap16(rows[static_cast<std::size_t>(k / 3)] + g + k % 3);
        put(m, at(probe_codes_0039, k), m.c64_load(a));
    }
    // While carried_002f is set, the below cells read code 0, so their attributes come from entry
    // 0.
    if (get(m, carried_002f) != 0) {
        for (int k = BelowLeft; k <= BelowRight; ++k) put(m, at(probe_codes_0039, k), 0);
    }
    for (int k = 0; k < probe_cells_count; ++k) {
        put(m, at(probe_attrs_0045, k), get(m, at(attributes_be00, code(m, k))));
    }
}

void kill(EngineCMachine& m, std::uint8_t value) {
    put(m, loss_0099, value);
    put(m, inactive_0020, value);
    // A nonzero restart column is kept; a zero one is worked out again on each kill.
    if (get(m, restart_column_cbf3) != 0) return;
    const std::uint8_t stage = get(m, stage_00fc);
    RestartRule rule = default_restart;
    for (const auto& r : restart_rules) {
        if (r.stage == stage) rule = r;
    }
    const std::uint8_t column = wrap8(get(m, map_column_0021) - 1);
    put(m, restart_column_cbf3, column < rule.threshold ? 0 : rule.restart);
}

bool drop_below_screen(EngineCMachine& m, std::uint8_t new_y) {
    // Outside a room the caller kills the player; inside one, the sprite wraps below the screen
    // and keeps falling.
    if (get(m, room_state_00c8) == 0) return false;
    put(m, sprite_y_0078, new_y);
    put(m, fall_count_001c, wrap8(get(m, fall_count_001c) + 1));
    return true;
}

void update(EngineCMachine& m) {
    // Frame counters, and the scratch pointers that the edition's routines share.
    const std::uint8_t frame = wrap8(get(m, frame_counter_00c5) + 1) & 0x1f;
    put(m, frame_counter_00c5, frame);
    put(m, frame_phase_00c6, frame & 0x03);
    // block_000e and the three bytes after it are saved, since probe_cells and goal_action
    // overwrite them.
    std::array<std::uint8_t, 4> saved{};
    for (int i = 0; i < 4; ++i) saved[static_cast<std::size_t>(i)] = get(m, at(block_000e, i));

    read_joystick(m);
    // When the probe routine byte equals RTS, probing is off and the checks below use the cells
    // left from an earlier probe.
    const bool probe_on = get(m, probe_routine_8e9f) != rts_opcode;
    bool move = true;
    if (get(m, inactive_0020) != 0) {
        // An inactive player still collects while riding the lift.
        if (get(m, riding_lift_02e0) != 0) {
            if (probe_on) probe_cells(m);
            blocks::check_player_cells(m);
        }
        move = false;
    } else {
        if (probe_on) probe_cells(m);
        // An exit at the feet ends the stage and skips every movement step this frame.
        if (code(m, Feet) == exit_code) {
            put(m, stage_exit_0098, 1);
            put(m, inactive_0020, 1);
            move = false;
        }
    }

    // Order matters: zone_test sets the mode that horizontal_blocking and vertical_collision
    // branch on, and a lost player skips the walk.
    if (move) {
        special_cells(m);
        run_timer(m);
        hazards(m);
        zone_test(m);
        horizontal_blocking(m);
        vertical_collision(m);

        if (get(m, auto_scroll_3705) != 0) {
            // The title's stage scroll: the player stands and the playfield moves.
            put(m, scroll_pixels_00f8, auto_scroll_pixels);
        } else {
            const std::uint8_t j = get(m, joystick_0031);
            const std::uint8_t y = get(m, sprite_y_0078);
            const bool alive =
                get(m, zone_0019) != 0 ? zone_vertical(m, j, y) : normal_vertical(m, j, y);
            if (alive) horizontal_movement(m, j);
        }
        fine_scroll(m);
    }

    // Runs every frame, even for an inactive player, so the other sprites follow the fine scroll.
    correct_sprites(m);
    for (int i = 0; i < 4; ++i) put(m, at(block_000e, i), saved[static_cast<std::size_t>(i)]);
}

}  // namespace player

}  // namespace engine_c
