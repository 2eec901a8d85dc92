// The class loop and the class behaviours: rising items, jumpers, walkers and fliers with
// falling and edge turning, script-driven objects with their death script, projectiles that
// explode on special characters and lifts that move along walls; and the movement scripts.
#include "morvi/engine_c/classes.hpp"

#include <cstdint>
#include <cstdlib>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/pickups.hpp"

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

// These are the object slots the class loop scans, run from last_object down to first_object.
constexpr int first_object = 4;
constexpr int last_object = 7;
// finish_slot runs the defeat routine only when flags entry 4 equals exactly this pair of bits;
// either bit alone is not enough.
constexpr std::uint8_t special_centre = cell_bit::solid | cell_bit::special;  // at the centre
// run_class turns defeated_state into death_state once and loads the death script then. Later
// calls in state 4 just keep running that script.
constexpr std::uint8_t death_state = 4;
constexpr std::uint8_t defeated_state = 5;
// Entry 0 of the death script is applied for this many calls before the index moves on.
constexpr std::uint8_t death_script_frames = 9;
// These are indices into jump_speed_8d5c. A jumper's jump starts at jump_start_index and counts
// down, and a rising flier that meets a ceiling is reset to ceiling_index.
constexpr std::uint8_t jump_start_index = 35;
constexpr std::uint8_t ceiling_index = 36;
// Explosion frames run from 251 upwards, and the projectile is hidden on the step out of frame 254
// or 255.
constexpr std::uint8_t explosion_first = 251;
constexpr std::uint8_t frame_command_wait = 127;
// This value is written to placement_00f6 before a script spawns a child or re-initialises its
// slot.
constexpr std::uint8_t placed_by_caller = 0x80;
// A script reads at most one sweep of its 8-bit index in a frame.
constexpr int script_read_cap = 256;

// Script commands.
constexpr std::uint8_t become_type = 0xfb;
// A count byte below become_type makes the entry a plain movement entry, which apply_entry
// handles.
constexpr std::uint8_t frame_offset = 0xfc;
constexpr std::uint8_t spawn_child = 0xfd;
constexpr std::uint8_t jump_script = 0xfe;
constexpr std::uint8_t restart_script = 0xff;

std::uint8_t slot_get(const EngineCMachine& m, Addr table, int n) { return get(m, at(table, n)); }
void slot_put(EngineCMachine& m, Addr table, int n, std::uint8_t v) { put(m, at(table, n), v); }
std::uint8_t flag(const EngineCMachine& m, int k) { return get(m, at(flags_0053, k)); }

bool has_bit(const EngineCMachine& m, Addr mask, int n) {
    return (get(m, mask) & get(m, at(bit_set_4c37, n))) != 0;
}
void set_bit(EngineCMachine& m, Addr mask, int n, bool on) {
    put(m, mask,
        on ? (get(m, mask) | get(m, at(bit_set_4c37, n)))
           : (get(m, mask) & get(m, at(bit_clear_4c3f, n))));
}
// Flips slot n's bit; the movement code uses this to carry a horizontal step into the x high bit.
void toggle_bit(EngineCMachine& m, Addr mask, int n) {
    put(m, mask, get(m, mask) ^ get(m, at(bit_set_4c37, n)));
}

// A slot runs its class only when it has no leader, or when its leader entry equals its own
// group_list_02a4 entry.
bool is_head(const EngineCMachine& m, int n) {
    const std::uint8_t leader = slot_get(m, group_leader_02b4, n);
    return leader == 0 || leader == slot_get(m, group_list_02a4, n);
}

void add_y(EngineCMachine& m, int n, int dy) {
    slot_put(m, sprite_y_0078, n, wrap8(slot_get(m, sprite_y_0078, n) + dy));
}

// Builds the slot's script pointer from its low byte in script_low_022c and its high byte in
// script_high_0231.
std::uint16_t script_address(const EngineCMachine& m, int n) {
    return morvi::word(slot_get(m, script_low_022c, n), slot_get(m, script_high_0231, n));
}

// Applies the plain script entry at index i: the horizontal speed and direction, and the step.
void apply_entry(EngineCMachine& m, int n, std::uint16_t script, std::uint8_t i) {
    // An entry is three bytes: the count that run_script reads at i, a signed horizontal step at i
    // + 1 and a signed vertical step at i + 2. The index wraps in 8 bits.
    const std::uint8_t dx = get(m, at(script, wrap8(i + 1)));
    const std::uint8_t dy = get(m, at(script, wrap8(i + 2)));
    // The speed is the size of the step, and its sign picks the side. Example: dx 0xfd is -3,
    // giving speed 3 to the left.
    const auto speed = wrap8(std::abs(as_signed(dx)));
    slot_put(m, speed_0240, n, speed);
    bool left = (dx & 0x80) != 0;
    // With bit 7 of move_mode_024a set, the sign is ignored and both positions are halved so the
    // 9-bit x fits a byte. The object goes left when its half x is at most 175 and not below the
    // player's half x plus 7. Example: player x 100 gives 57 and object x 120 gives 60, so the
    // object moves left.
    if (slot_get(m, move_mode_024a, n) & 0x80) {
        // Aiming at the player, at half resolution.
        const std::uint8_t player =
            wrap8(((get(m, x_high_0088) & 0x01) << 7 | get(m, sprite_x_0070) >> 1) + 7);
        put(m, half_x_00d4, player);
        const std::uint8_t object =
            wrap8((has_bit(m, x_high_0088, n) ? 0x80 : 0) | slot_get(m, sprite_x_0070, n) >> 1);
        left = object <= 175 && object >= player;
    }
    const Addr x = at(sprite_x_0070, n);
    if (left) {
        slot_put(m, direction_0268, n, 1);
        // Subtracting with the carry set is a plain subtraction. A borrow flips the slot's x high
        // bit, so x 2 minus speed 3 gives 255 across the boundary. Moving right, a carry out flips
        // the bit the same way.
        const auto diff = morvi::sbc(get(m, x), speed, true);
        put(m, x, diff.value);
        if (!diff.carry) toggle_bit(m, x_high_0088, n);
    } else {
        slot_put(m, direction_0268, n, 0);
        const auto sum = morvi::adc(get(m, x), speed, false);
        put(m, x, sum.value);
        if (sum.carry) toggle_bit(m, x_high_0088, n);
    }
    // dy is kept as the vertical direction and also added to y as a signed step.
    slot_put(m, vertical_dir_02c1, n, dy);
    add_y(m, n, as_signed(dy));
}

// A script's child: an object of the given type at the parent's place.
void spawn_child_object(EngineCMachine& m, int n, std::uint8_t direction, std::uint8_t type) {
    // The parent's x, x high bit and y are stashed in RAM before the type is selected and the next
    // slot spawned, then copied onto the child slot c. Clearing the parent's count makes its next
    // run_script call read past this entry.
    put(m, parent_00e0, wrap8(n));
    put(m, placement_00f6, placed_by_caller);
    put(m, leader_00f3, slot_get(m, sprite_x_0070, n));
    put(m, scratch_00f2, get(m, x_high_0088) & get(m, at(bit_set_4c37, n)));
    put(m, spawn_row_4c36, slot_get(m, sprite_y_0078, n));
    slot_put(m, script_frames_02c6, n, 0);
    put(m, child_dir_00f0, direction);
    objects::select_type(m, type);
    const int c = objects::spawn_next(m).slot;
    set_bit(m, x_high_0088, c, get(m, scratch_00f2) != 0);
    slot_put(m, sprite_x_0070, c, get(m, leader_00f3));
    slot_put(m, sprite_y_0078, c, get(m, spawn_row_4c36));
    set_bit(m, shown_007a, c, true);
    slot_put(m, direction_0268, c, get(m, child_dir_00f0));
}

// Kind 0: an item rising out of a block, two lines a frame.
std::uint8_t rising_item(EngineCMachine& m, int n) {
    // item_kind_0222 doubles as a step counter. Kinds 3 to 9 just rise, and kind 2 waits for
    // special_block_02dc. Kinds 10 to 16 clear the slot's priority bit and rise until stopped.
    // Kinds 0, 1 and any above 17 fall back to drop_or_move.
    const std::uint8_t t = slot_get(m, item_kind_0222, n);
    const auto slot = static_cast<ObjectSlot>(n);
    bool check_stop = false;
    if (t == 17) {
        objects::probe_background(m, slot);
        // Kind 17 is reset to 16 while flags entry 4 is set, so the increment below keeps it at 17
        // as it rises.
        if (flag(m, 4) != 0) {
            slot_put(m, item_kind_0222, n, 16);
        } else {
            check_stop = true;
        }
    } else if (t == 2) {
        // Kind 2 stays put until special_block_02dc is set. It then clears that byte and rises
        // from there as kind 3.
        if (get(m, special_block_02dc) == 0) return 1;
        put(m, special_block_02dc, 0);
        objects::apply_form_colour(m, slot);
    } else if (t >= 10 && t <= 16) {
        m.vic[vic_reg::sprite_priority_d01b] &= get(m, at(bit_clear_4c3f, n));
        objects::probe_background(m, slot);
        check_stop = true;
    } else if (t < 3 || t > 17) {
        return classes::drop_or_move(m, slot);
    }
    // Rising stops on a call where flag 1 bit 0 is set, flag 4 is clear and y is 5 within its
    // 8-line cell; the kind steps on without moving. Example: kind 12 at y 45 becomes kind 13 and
    // stays at 45.
    if (check_stop && (flag(m, 1) & 0x01) && flag(m, 4) == 0 &&
        (slot_get(m, sprite_y_0078, n) & 7) == 5) {
        slot_put(m, item_kind_0222, n, wrap8(t + 1));
        return 1;
    }
    add_y(m, n, -2);
    slot_put(m, item_kind_0222, n, wrap8(slot_get(m, item_kind_0222, n) + 1));
    return 1;
}

// Kind 1: waits, jumps along the speed table and returns home.
std::uint8_t jumper(EngineCMachine& m, int n) {
    const auto slot = static_cast<ObjectSlot>(n);
    // A nonzero phase re-bases the jumper. x moves 3 right and y moves 4 down plus the carry out
    // of the x sum. The new y becomes home, and the mode restarts at waiting.
    if (slot_get(m, phase_02bc, n) != 0) {
        const auto sum = morvi::adc(slot_get(m, sprite_x_0070, n), 3, false);
        slot_put(m, sprite_x_0070, n, sum.value);
        add_y(m, n, 4 + (sum.carry ? 1 : 0));
        slot_put(m, home_02b8, n, slot_get(m, sprite_y_0078, n));
        slot_put(m, phase_02bc, n, 0);
        slot_put(m, move_mode_024a, n, 0);
        objects::turn_around(m, slot);
        return 0;
    }
    const std::uint8_t state = slot_get(m, object_state_1800, n);
    // While waiting, speed_0240 is a countdown that is reset to 2 when it goes negative, so the
    // jumper sinks one line every third call. Once its frame reaches item_last_right_0213, the
    // jump starts at index 35.
    if (state == 0 && slot_get(m, move_mode_024a, n) == 0) {
        const std::uint8_t wait = wrap8(slot_get(m, speed_0240, n) - 1);
        slot_put(m, speed_0240, n, wait);
        if (!(wait & 0x80)) return 0;
        slot_put(m, speed_0240, n, 2);
        add_y(m, n, 1);
        objects::animate(m, slot);
        if (slot_get(m, sprite_frame_0080, n) < slot_get(m, item_last_right_0213, n)) return 0;
        slot_put(m, move_mode_024a, n, wrap8(slot_get(m, move_mode_024a, n) + 1));
        slot_put(m, speed_index_026d, n, jump_start_index);
        return 0;
    }
    // In the air the index counts down and stays at 0, and each table value is added to y. The
    // jump ends when that sum carries past 255 or flags entry 7 is set, which puts the state at
    // 0xff.
    if (state == 0) {
        objects::probe_background(m, slot);
        if (flag(m, 7) == 0) {
            const std::uint8_t index = slot_get(m, speed_index_026d, n);
            const std::uint8_t i = index == 0 ? 0 : wrap8(index - 1);
            slot_put(m, speed_index_026d, n, i);
            const auto sum =
                morvi::adc(slot_get(m, sprite_y_0078, n), get(m, at(jump_speed_8d5c, i)), false);
            slot_put(m, sprite_y_0078, n, sum.value);
            if (!sum.carry) return 0;
        }
        slot_put(m, object_state_1800, n, 0xff);
        objects::turn_around(m, slot);
        return 0;
    }
    // With a nonzero state the jumper animates until its frame reaches last_left_021d, then steps
    // the state. From 0xff the state wraps to 0 and y returns to home; when home is nonzero, the
    // mode also returns to waiting. From any other state the sprite is hidden.
    objects::animate(m, slot);
    if (slot_get(m, sprite_frame_0080, n) < slot_get(m, last_left_021d, n)) return 0;
    slot_put(m, object_state_1800, n, wrap8(state + 1));
    if (state != 0xff) {
        set_bit(m, shown_007a, n, false);
        return 0;
    }
    const std::uint8_t home = slot_get(m, home_02b8, n);
    slot_put(m, sprite_y_0078, n, home);
    if (home != 0) {
        slot_put(m, phase_02bc, n, 0);
        slot_put(m, move_mode_024a, n, 0);
    }
    objects::turn_around(m, slot);
    return 0;
}

// Kind 5: a projectile that explodes on special characters.
std::uint8_t projectile(EngineCMachine& m, int n) {
    const auto slot = static_cast<ObjectSlot>(n);
    const std::uint8_t state = slot_get(m, object_state_1800, n);
    // A nonzero state explodes. The first call jumps to frame 251, and anim_count_0263 then counts
    // down from 2, so the frame advances every third call.
    if (state != 0) {
        const std::uint8_t f = slot_get(m, sprite_frame_0080, n);
        if (f < explosion_first) {
            slot_put(m, sprite_frame_0080, n, explosion_first);
            slot_put(m, anim_count_0263, n, 2);
            return 0;
        }
        const std::uint8_t count = wrap8(slot_get(m, anim_count_0263, n) - 1);
        slot_put(m, anim_count_0263, n, count);
        if (!(count & 0x80)) return 0;
        slot_put(m, anim_count_0263, n, 2);
        slot_put(m, sprite_frame_0080, n, wrap8(f + 1));
        if (f > 253) set_bit(m, shown_007a, n, false);
        return 0;
    }
    // The probe runs one line higher and y is then restored, so only the probe sees the raised
    // position. A hit in flags entry 4 sets the state to 1, and the explosion starts on the next
    // call.
    add_y(m, n, -1);
    objects::probe_background(m, slot);
    add_y(m, n, 1);
    if (flag(m, 4) != 0) {
        slot_put(m, object_state_1800, n, wrap8(state + 1));
        return 0;
    }
    put(m, move_speed_005c, slot_get(m, speed_0240, n));
    objects::move_x(m, slot, slot_get(m, direction_0268, n));
    objects::animate(m, slot);
    return 0;
}

// Kind 6: a lift that moves along walls; it ends the class loop.
std::uint8_t lift(EngineCMachine& m, int n) {
    const auto slot = static_cast<ObjectSlot>(n);
    objects::animate(m, slot);
    objects::probe_background(m, slot);
    // A nonzero vertical_dir_02c1 means vertical travel, 0xff upwards and 1 downwards, at
    // script_low_022c lines a call. When blocked, the lift goes horizontal, facing left if flags
    // entry 5 is set. probe_left_7b36 becomes 17 when that flag is set and 23 otherwise.
    const std::uint8_t d = slot_get(m, vertical_dir_02c1, n);
    if (d != 0) {
        const bool blocked =
            (d & 0x80) ? ((flag(m, 1) | flag(m, 2)) & 0x01) != 0 : (flag(m, 7) | flag(m, 8)) != 0;
        if (blocked) {
            slot_put(m, vertical_dir_02c1, n, 0);
            const bool wall = flag(m, 5) != 0;
            slot_put(m, direction_0268, n, wall ? 1 : 0);
            put(m, probe_left_7b36, wall ? 17 : 23);
        } else {
            const int step = slot_get(m, script_low_022c, n);
            add_y(m, n, (d & 0x80) ? -step : step);
        }
        return 3;
    }
    put(m, move_speed_005c, slot_get(m, speed_0240, n));
    const std::uint8_t c = slot_get(m, direction_0268, n);
    put(m, move_dir_005d, c);
    bool to_turn = false;
    std::uint8_t wall = 0;
    // Moving right, the lift stops at flags entry 5. Moving left, it stops at flags entry 3, or
    // when map_column_0021 is 0, bit 7 of the x-high mask is clear and slot 7's x is 28 or less.
    if (c == 0) {
        wall = flag(m, 5);
    } else if (get(m, map_column_0021) == 0 && !(get(m, x_high_0088) & 0x80) &&
               get(m, at(sprite_x_0070, 7)) <= 28) {
        to_turn = true;
    } else {
        wall = flag(m, 3);
    }
    if (!to_turn && wall == 0) {
        objects::move_x(m, slot, c);
        return 3;
    }
    // On stopping, the lift starts climbing with probe_top_7b19 at 51. If bit 0 of flags 1 or 2 is
    // set, it goes down instead with probe_top_7b19 at 56.
    if (!((flag(m, 1) | flag(m, 2)) & 0x01)) {
        slot_put(m, vertical_dir_02c1, n, 0xff);
        put(m, probe_top_7b19, 51);
    } else {
        slot_put(m, vertical_dir_02c1, n, 0x01);
        put(m, probe_top_7b19, 56);
    }
    return 3;
}

// Class 1: a flier or jumper that may seek the player's height.
void flier(EngineCMachine& m, int n) {
    // Bits 0 to 6 of script_low_022c are an extra vertical step added to every move. With bit 7
    // set, the flier seeks the player's y: it zeroes that step when level or blocked, and
    // otherwise reverses its vertical direction towards the player. up is read before any
    // reversal, so a turn takes effect on the next call.
    const auto slot = static_cast<ObjectSlot>(n);
    const std::uint8_t u = slot_get(m, move_mode_024a, n);
    const std::uint8_t a = slot_get(m, script_low_022c, n);
    put(m, chosen_00f1, a & 0x7f);
    const bool up = (slot_get(m, vertical_dir_02c1, n) & 0x80) != 0;
    const bool still = slot_get(m, speed_0240, n) == 0;
    if (a & 0x80) {
        if (slot_get(m, home_02b8, n) & 0x80) {
            slot_put(m, home_02b8, n, 0);
        } else {
            const std::uint8_t y = slot_get(m, sprite_y_0078, n);
            const std::uint8_t player = get(m, sprite_y_0078);
            if (y == player) {
                put(m, chosen_00f1, 0);
            } else if (y < player) {
                if (flag(m, 7) != 0) {
                    put(m, chosen_00f1, 0);
                } else if (slot_get(m, vertical_dir_02c1, n) & 0x80) {
                    slot_put(m, vertical_dir_02c1, n, 1);
                    if (still) slot_put(m, sprite_frame_0080, n, slot_get(m, item_frame_020e, n));
                } else {
                    slot_put(m, home_02b8, n, 0);
                }
            } else {
                const std::uint8_t h = flag(m, 1);
                if ((h & 0x01) || (!(h & 0x02) && slot_get(m, behind_0200, n) != 0)) {
                    put(m, chosen_00f1, 0);
                } else {
                    const std::uint8_t d = slot_get(m, vertical_dir_02c1, n);
                    if (d != 0 && !(d & 0x80)) {
                        slot_put(m, vertical_dir_02c1, n, 0xff);
                        if (still) {
                            slot_put(m, sprite_frame_0080, n, slot_get(m, item_first_left_0218, n));
                        }
                    }
                    slot_put(m, home_02b8, n, 0);
                }
            }
        }
    } else {
        slot_put(m, home_02b8, n, 0);
    }
    const std::uint8_t extra = get(m, chosen_00f1);

    // Rising with bit 0 of move_mode_024a set, the flier climbs until y is at most 88 for kind
    // 127, or 48 otherwise. Without that bit, the jump table is read upwards and a byte with bit 7
    // set ends the rise. Both ends go to walk mode 0, which flips the sprite.
    if (up) {
        std::uint8_t v = 0;
        if (u & 0x01) {
            const std::uint8_t limit = slot_get(m, item_kind_0222, n) == 127 ? 88 : 48;
            if ((slot_get(m, vertical_dir_02c1, n) & 0x80) &&
                slot_get(m, sprite_y_0078, n) <= limit) {
                classes::walk(m, slot, 0);
                return;
            }
        } else {
            const std::uint8_t i = wrap8(slot_get(m, speed_index_026d, n) + 1);
            slot_put(m, speed_index_026d, n, i);
            v = get(m, at(jump_speed_8d5c, i));
            if (v & 0x80) {
                classes::walk(m, slot, 0);
                return;
            }
        }
        put(m, vertical_step_005f, v);
        add_y(m, n, -v - extra);
        // Modes 2 and above skip the ceiling checks and walk without turning at walls.
        if (u >= 2) {
            classes::walk(m, slot, 2);
            return;
        }
        // Flags 0 and 2 count as a ceiling only for a still flier. It keeps going when bit 0
        // overhead is clear and either bit 1 is set or nothing is behind. Otherwise a flier still
        // heading up restarts the table at ceiling_index and is flipped.
        const std::uint8_t ceiling = still ? (flag(m, 0) | flag(m, 2)) : 0;
        const std::uint8_t q = ceiling | flag(m, 1);
        if (!(q & 0x01) && ((q & 0x02) || slot_get(m, behind_0200, n) == 0)) {
            classes::walk(m, slot, 1);
            return;
        }
        if (slot_get(m, vertical_dir_02c1, n) & 0x80) {
            slot_put(m, speed_index_026d, n, ceiling_index);
            objects::flip_vertical(m, slot);
        }
        classes::walk(m, slot, 1);
        return;
    }

    // Falling with bit 0 of move_mode_024a set adds only the extra step until y passes 245.
    // Otherwise the index counts down, and reaching script_high_0231 ends the fall.
    std::uint8_t w = 0;
    if (u & 0x01) {
        if (slot_get(m, sprite_y_0078, n) > 245) {
            classes::walk(m, slot, 0);
            return;
        }
    } else {
        const std::uint8_t i = wrap8(slot_get(m, speed_index_026d, n) - 1);
        slot_put(m, speed_index_026d, n, i);
        if (i == slot_get(m, script_high_0231, n)) {
            classes::walk(m, slot, 0);
            return;
        }
        w = get(m, at(jump_speed_8d5c, i));
    }
    add_y(m, n, w + extra);
    if (u >= 2) {
        classes::walk(m, slot, 2);
        return;
    }
    // Flags 6 and 8 count as landing, along with 7, only for a still flier. Landing while heading
    // down resets the index to script_high_0231 and flips the sprite. Otherwise an index one above
    // script_high_0231 is pushed up one, so the fall keeps the same table speed: with script_high
    // 10, index 11 becomes 12, and the next call reads entry 11 again.
    const bool landed = still ? (flag(m, 6) | flag(m, 7) | flag(m, 8)) != 0 : flag(m, 7) != 0;
    if (landed) {
        if (!(slot_get(m, vertical_dir_02c1, n) & 0x80)) {
            slot_put(m, speed_index_026d, n, slot_get(m, script_high_0231, n));
            objects::flip_vertical(m, slot);
        }
    } else if (slot_get(m, speed_index_026d, n) == wrap8(slot_get(m, script_high_0231, n) + 1)) {
        slot_put(m, speed_index_026d, n, wrap8(slot_get(m, speed_index_026d, n) + 1));
    }
    classes::walk(m, slot, 1);
}

}  // namespace

namespace classes {

// Class 0 is a rising item, 0x80 and above a jumper, and 1 or 2 a moving body. Class 3 is a
// script, which becomes the death script once the state is nonzero, and class 4 is a projectile.
// Classes 5 to 0x7f are a lift while the state is 0 and a body after that.
ClassKind kind_of(std::uint8_t c, std::uint8_t state) {
    if (c == 0) return ClassKind::RisingItem;
    if (c >= 0x80) return ClassKind::Jumper;
    if (c == 1 || c == 2) return ClassKind::Body;
    if (c == 3) return state == 0 ? ClassKind::Script : ClassKind::DeathScript;
    if (c == 4) return ClassKind::Projectile;
    return state == 0 ? ClassKind::Lift : ClassKind::Body;
}

// Loops while the step code is 1. Any other code, such as the 2 that finish_slot gives after a
// class returns 3, ends the frame's loop and is returned.
std::uint8_t update(EngineCMachine& m, EngineCHost& host) {
    Next r = next_slot(m, true, 0);
    while (r.code == 1) {
        const std::uint8_t f = run_class(m, r.kind, r.slot);
        r = finish_slot(m, f, r.slot, host);
    }
    return r.code;
}

Next next_slot(EngineCMachine& m, bool first, ObjectSlot slot) {
    int n = 0;
    if (first) {
        // A nonzero pause_02de skips the whole class loop for the frame and counts down by one.
        const std::uint8_t pause = get(m, pause_02de);
        if (pause != 0) {
            put(m, pause_02de, wrap8(pause - 1));
            return {};
        }
        // The shown mask is copied and shifted left once per slot checked, so bit 7 of the copy is
        // slot 7 on the first check, slot 6 on the next, and so on. Because the copy lives in RAM,
        // calls with first false must continue from the slot returned before.
        put(m, class_mask_0052, get(m, shown_007a));
        n = last_object;
    } else {
        n = slot - 1;
        if (n < first_object) return {};
    }
    for (; n >= first_object; --n) {
        const std::uint8_t mask = get(m, class_mask_0052);
        put(m, class_mask_0052, wrap8(mask << 1));
        // Hidden slots and members that don't lead are skipped. Flags entry 4 is cleared here, so
        // a special-character hit only counts for the slot about to run.
        if (!(mask & 0x80) || !is_head(m, n)) continue;
        put(m, at(flags_0053, 4), 0);
        const std::uint8_t c = slot_get(m, class_0209, n);
        const std::uint8_t state = slot_get(m, object_state_1800, n);
        const ClassKind kind = kind_of(c, state);
        // The last field is the class byte for jumpers, projectiles and classes 1 and 2, and the
        // state for the other kinds.
        const bool by_class =
            kind == ClassKind::Jumper || kind == ClassKind::Projectile || c == 1 || c == 2;
        return {1, static_cast<ObjectSlot>(n), kind, by_class ? c : state};
    }
    return {};
}

std::uint8_t run_class(EngineCMachine& m, ClassKind kind, ObjectSlot slot) {
    const int n = slot;
    // The returned code drives finish_slot: 0 goes straight to the next slot, 1 skips animation, 2
    // animates first and 3 ends the loop.
    switch (kind) {
        case ClassKind::RisingItem:
            return rising_item(m, n);
        case ClassKind::Jumper:
            return jumper(m, n);
        case ClassKind::Body:
            return drop_or_move(m, slot);
        case ClassKind::Script:
            run_script(m, slot);
            return 2;
        case ClassKind::DeathScript:
            // On the first call, state 5 is turned into 4. The defeat frame and the death script
            // are loaded, starting at index 0 with death_script_frames calls on its first entry.
            // Returning 1 leaves that frame unanimated.
            if (slot_get(m, object_state_1800, n) == defeated_state) {
                slot_put(m, object_state_1800, n, death_state);
                slot_put(m, sprite_frame_0080, n, slot_get(m, defeat_left_023b, n));
                slot_put(m, script_low_022c, n, morvi::lo(death_script_4296));
                slot_put(m, script_high_0231, n, morvi::hi(death_script_4296));
                slot_put(m, script_frames_02c6, n, death_script_frames);
                slot_put(m, script_index_02cb, n, 0);
            }
            run_script(m, slot);
            return 1;
        case ClassKind::Projectile:
            return projectile(m, n);
        case ClassKind::Lift:
            return lift(m, n);
    }
    return 0;
}

Next finish_slot(EngineCMachine& m, std::uint8_t code, ObjectSlot slot, EngineCHost& host) {
    if (code == 0) return next_slot(m, false, slot);
    if (code == 3) return {2, slot, ClassKind::RisingItem, 0};
    int n = slot;
    if (code == 2) objects::animate(m, slot);
    const std::uint8_t d = slot_get(m, item_kind_0222, n);
    std::uint8_t v = 0;
    // Bit 7 of item_colour_0277 makes the sprite flash, with its colour picked from
    // flash_colours_4c5b by frame_counter_00c5. Kind 2 skips straight to the next slot instead.
    if (slot_get(m, item_colour_0277, n) & 0x80) {
        if (d == 2) return next_slot(m, false, slot);
        v = get(m, frame_counter_00c5);
        m.set_sprite_colour(n, get(m, at(flash_colours_4c5b, v)));
    }
    // A still object of kind 0, 1, 254 or 255 that touched special_centre runs the defeat routine.
    // The scan then resumes below the slot returned in bits 8 to 15 of its result.
    if (get(m, at(flags_0053, 4)) == special_centre && (d < 2 || d > 253) &&
        slot_get(m, object_state_1800, n) == 0) {
        const std::uint32_t after =
            pickups::run_routine(m, host, pickups::defeat_entry, pickups::registers(d, slot, v));
        n = static_cast<int>((after >> 8) & 0xff);
    }
    return next_slot(m, false, static_cast<ObjectSlot>(n));
}

std::uint8_t drop_or_move(EngineCMachine& m, ObjectSlot slot) {
    objects::probe_background(m, slot);
    // A nonzero state makes the body drop 4 lines a call until flags entry 7 is set. It returns 1,
    // so the body isn't animated.
    if (slot_get(m, object_state_1800, slot) == 0) {
        move_body(m, slot);
        return 2;
    }
    if (flag(m, 7) == 0) add_y(m, slot, 4);
    return 1;
}

std::uint8_t run_script(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    std::uint8_t i = slot_get(m, script_index_02cb, n);
    const std::uint8_t k = slot_get(m, script_frames_02c6, n);
    // An entry read with count 3 is applied on that call and on 3 more calls before the index
    // advances by 3.
    if (k != 0) {
        slot_put(m, script_frames_02c6, n, wrap8(k - 1));
        apply_entry(m, n, script_address(m, n), i);
        return 2;
    }
    i = wrap8(i + 3);
    slot_put(m, script_index_02cb, n, i);
    // A script whose entries all jump or restart reads no further than one sweep.
    for (int reads = 0; reads < script_read_cap; ++reads) {
        const std::uint16_t script = script_address(m, n);
        const std::uint8_t b = get(m, at(script, i));
        // The count byte is stored before the switch tests it, so a plain entry's byte becomes its
        // repeat count.
        slot_put(m, script_frames_02c6, n, b);
        const std::uint8_t p1 = get(m, at(script, wrap8(i + 1)));
        const std::uint8_t p2 = get(m, at(script, wrap8(i + 2)));
        switch (b) {
            case become_type:
                put(m, placement_00f6, placed_by_caller);
                // become_type loads a type word from type_table_42a8 at offset 2 * p1, so p1 3
                // reads offset 6. It then re-initialises the slot through objects::init_slot.
                m.set_ram_word(type_00ee, m.ram_word(at(type_table_42a8, wrap8(2 * p1))));
                put(m, members_00f4, 0xff);
                objects::init_slot(m, slot);
                return 2;
            case frame_offset:
                // frame_offset adds p1 to the frame and sets anim_count_0263 to 127. It then reads
                // the following entry in the same call.
                slot_put(m, anim_count_0263, n, frame_command_wait);
                slot_put(m, sprite_frame_0080, n, wrap8(slot_get(m, sprite_frame_0080, n) + p1));
                i = wrap8(i + 3);
                slot_put(m, script_index_02cb, n, i);
                continue;
            case spawn_child:
                spawn_child_object(m, n, p1, p2);
                return 2;
            case jump_script:
                // jump_script points the slot at the word built from p1 and p2, starting at index
                // 0. It mirrors that address in script_00ec and reads on at once.
                slot_put(m, script_low_022c, n, p1);
                slot_put(m, script_high_0231, n, p2);
                m.set_ram_word(script_00ec, morvi::word(p1, p2));
                i = 0;
                slot_put(m, script_index_02cb, n, 0);
                continue;
            case restart_script:
                i = 0;
                slot_put(m, script_index_02cb, n, 0);
                continue;
            default:
                apply_entry(m, n, script, i);
                return 2;
        }
    }
    return 2;
}

std::uint8_t move_body(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    const std::uint8_t c = slot_get(m, class_0209, n);
    // Class 2 moves by script and class 1 as a flier; other classes walk according to
    // move_mode_024a.
    if (c == 2) return run_script(m, slot);
    if (c == 1) {
        flier(m, n);
        return 2;
    }
    const std::uint8_t u = slot_get(m, move_mode_024a, n);
    std::uint8_t mode = 2;
    // Mode 0 falls 4 lines unless flags 6, 7 or 8 are set. Mode 1 falls until flags entry 7 is
    // set, then turns back when the flag ahead is clear: 6 when facing left, 8 when facing right.
    // Mode 2 only walks, and higher modes walk without turning at walls.
    if (u == 0) {
        if (flag(m, 6) == 0 && flag(m, 7) == 0 && flag(m, 8) == 0) add_y(m, n, 4);
        mode = 1;
    } else if (u == 1) {
        if (flag(m, 7) != 0) {
            const std::uint8_t ahead =
                slot_get(m, direction_0268, n) != 0 ? flag(m, 6) : flag(m, 8);
            if (ahead == 0) objects::turn_around(m, slot);
        } else {
            add_y(m, n, 4);
        }
        mode = 1;
    } else if (u == 2) {
        mode = 1;
    }
    walk(m, slot, mode);
    return 2;
}

void walk(EngineCMachine& m, ObjectSlot slot, std::uint8_t mode) {
    const int n = slot;
    // Mode 0 flips the sprite first. Modes 0 and 1 turn around at a wall, using flags entry 5 when
    // facing right and 3 when facing left. Mode 2 ignores walls.
    if (mode == 0) objects::flip_vertical(m, slot);
    if (mode != 2) {
        const std::uint8_t wall = slot_get(m, direction_0268, n) == 0 ? flag(m, 5) : flag(m, 3);
        if (wall != 0) objects::turn_around(m, slot);
    }
    put(m, move_dir_005d, slot_get(m, direction_0268, n));
    std::uint8_t v = slot_get(m, speed_0240, n);
    // Bit 7 of speed_0240 makes the object follow the player. Differing x high bits decide first,
    // then the low x bytes, and with shape 1 the object stays 12 pixels left of the player.
    // Example: player 110 and object 100 give d 10, so it steps left. Player 112 gives d 0 once
    // the 12 is taken off, so it stops.
    if (v & 0x80) {
        // Following the player.
        const bool player_high = (get(m, x_high_0088) & 0x01) != 0;
        const bool object_high = has_bit(m, x_high_0088, n);
        const std::uint8_t px = get(m, sprite_x_0070);
        const std::uint8_t ox = slot_get(m, sprite_x_0070, n);
        int go = 0;  // 1 right, -1 left, 0 none
        if (player_high && !object_high) {
            go = 1;
        } else if (!player_high && object_high) {
            go = -1;
        } else if (px < ox) {
            go = -1;
        } else {
            int d = px - ox;
            if (slot_get(m, shape_025e, n) == 1) {
                if (d < 12) {
                    go = -1;
                } else {
                    d -= 12;
                }
            }
            if (go == 0) go = d != 0 ? 1 : 0;
        }
        if (go == 0) {
            v = 0;
        } else if (go > 0) {
            // A wall ahead stops the object. Turning to the other side also sets direction_0268
            // and that side's first frame, unless both first frames are equal.
            if (flag(m, 5) != 0) {
                v = 0;
            } else {
                if (slot_get(m, direction_0268, n) == 1) {
                    slot_put(m, direction_0268, n, 0);
                    if (slot_get(m, item_frame_020e, n) != slot_get(m, item_first_left_0218, n)) {
                        slot_put(m, sprite_frame_0080, n, slot_get(m, item_frame_020e, n));
                    }
                }
                v = slot_get(m, speed_0240, n);
            }
        } else {
            if (flag(m, 3) != 0) {
                v = 0;
            } else {
                if (slot_get(m, direction_0268, n) == 0) {
                    slot_put(m, direction_0268, n, 1);
                    if (slot_get(m, item_first_left_0218, n) != slot_get(m, item_frame_020e, n)) {
                        slot_put(m, sprite_frame_0080, n, slot_get(m, item_first_left_0218, n));
                    }
                }
                v = slot_get(m, speed_0240, n);
            }
        }
    }
    // Bit 7 is dropped so the follow flag never reaches move_speed_005c.
    put(m, move_speed_005c, v & 0x7f);
    objects::move_x(m, slot, get(m, move_dir_005d));
}

}  // namespace classes

}  // namespace engine_c
