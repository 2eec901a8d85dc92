// The edition's object routines: the spawner with its slot choice and group links, removal,
// scripts' start, the form colour, the screen edges, platforms and carrying; and the movement
// routines shared with the class loop and the shot (animation, background probe, moves, turns).
#include "morvi/engine_c/objects.hpp"

#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"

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

// Spawns sprite objects into slots 4 to 7, removes them at the screen edges, and moves them, with
// all state kept in per-slot tables in emulated RAM. update calls scan_spawn_list, which walks
// 3-byte spawn records as the map column reaches them and loads the type pointer at $00EE.
// spawn_next then picks a slot, and init_slot copies the type record into the slot tables, starts
// the object's script, places it and links group members under a leader through the member counter
// at $00F4 and the store pointer at $750F. cull_offscreen, ride_platform and carry_player act on
// live objects each frame. animate, probe_background, move_x, turn_around and flip_vertical step
// one slot's animation, read the background around it, move it or turn it.
constexpr int first_object = 4;
constexpr int last_object = 7;
// Slot 3 is the shot; cull_offscreen scans slots 7 down to 3, while spawning only ever fills slots
// 4 to 7.
constexpr int shot_slot = 3;
// Table k's byte for slot n sits at class_0209 + 5k + n, so the 18 tables run from class_0209 up
// to shape_025e. With slots only 3 to 7, one table's entries end at 5k+7 and the next table's
// start at 5k+8, so they never meet.
constexpr int record_tables = 18;
constexpr int table_stride = 5;
// apply_form_colour acts only on an object whose right-hand first frame is this value.
constexpr std::uint8_t form_coloured_frame = 0xac;
constexpr std::uint8_t group_list_low = 0xa4;  // low byte of $02A4
// clear_slots zeroes this many bytes starting at group_clear_02a8.
constexpr int group_clear_bytes = 28;
// A stage's spawn list and a group's members are at most one sweep of the 8-bit index; the
// spawner stops there for the frame.
constexpr int scan_cap = 256;
// select_type resets the probe's left offset and top row to these defaults for every new type;
// class 6 objects and form-5 pickups switch the left offset to the narrow value.
constexpr std::uint8_t default_probe_left = 21;
constexpr std::uint8_t default_probe_top = 51;
constexpr std::uint8_t narrow_probe_left = 17;
// An object entering from the right is placed at the fine scroll plus 72 with its X high bit set,
// so its full X is 328 plus the fine scroll.
constexpr std::uint8_t right_edge_offset = 72;

// The single-bit masks and their inverses come from RAM tables at $4C37 and $4C3F, indexed by
// slot, and are not computed by shifting.
std::uint8_t bit_set(const EngineCMachine& m, int n) { return get(m, at(bit_set_4c37, n)); }
std::uint8_t bit_clear(const EngineCMachine& m, int n) { return get(m, at(bit_clear_4c3f, n)); }
bool has_bit(const EngineCMachine& m, Addr mask, int n) {
    return (get(m, mask) & bit_set(m, n)) != 0;
}
void set_bit(EngineCMachine& m, Addr mask, int n) { put(m, mask, get(m, mask) | bit_set(m, n)); }
void clear_bit(EngineCMachine& m, Addr mask, int n) {
    put(m, mask, get(m, mask) & bit_clear(m, n));
}
void toggle_bit(EngineCMachine& m, Addr mask, int n) { put(m, mask, get(m, mask) ^ bit_set(m, n)); }
// Writes the machine's VIC register copy directly, using the same mask tables as the RAM bit
// helpers.
void set_vic_bit(EngineCMachine& m, std::size_t reg, int n, bool on) {
    m.vic[reg] = on ? (m.vic[reg] | bit_set(m, n)) : (m.vic[reg] & bit_clear(m, n));
}

// True for an ungrouped object (leader 0) or for a leader, since init_slot writes a leader's own
// slot into its first list entry. A member's entry at group_list_02a4 + n stays 0 from init_slot,
// so it never equals its nonzero leader.
bool is_head(const EngineCMachine& m, int n) {
    const std::uint8_t leader = get(m, at(group_leader_02b4, n));
    return leader == 0 || leader == get(m, at(group_list_02a4, n));
}

// The attribute of the screen cell at a row's address plus a column.
std::uint8_t attribute(const EngineCMachine& m, std::uint16_t row, int column) {
    // The screen byte is used as an index into the attribute table at $BE00.
    return get(m, at(attributes_be00, m.c64_load(wrap16(row + column))));
}

// Row addresses are split over a low-byte table and a high-byte table, and the row index wraps to
// 8 bits.
std::uint16_t row_address(const EngineCMachine& m, int row) {
    return morvi::word(get(m, at(line_table_low_8de2, wrap8(row))),
                       get(m, at(line_table_high_8e00, wrap8(row))));
}

}  // namespace

namespace objects {

// The type table holds 2-byte pointers at index 2·type, wrapped to 8 bits, so a type with bit 7
// set reads the same pointer as the type without it. For example, type 0x81 gives index 2, like
// type 1. select_type treats that bit as a separate flag.
ObjectTypeRecord type_record(const EngineCMachine& m, std::uint8_t type) {
    ObjectTypeRecord r;
    const std::uint16_t a = m.ram_word(at(type_table_42a8, wrap8(2 * type)));
    for (std::size_t k = 0; k < ObjectTypeRecord::size; ++k) {
        r.bytes[k] = get(m, at(a, static_cast<int>(k)));
    }
    return r;
}

// Each record is three bytes (column, row, type) in the list whose pointer is at $009A. The byte
// offsets wrap within 256 bytes of the list start.
SpawnRecord spawn_record(const EngineCMachine& m, std::uint8_t index) {
    const std::uint16_t list = m.ram_word(spawn_list_009a);
    return {get(m, at(list, index)), get(m, at(list, wrap8(index + 1))),
            get(m, at(list, wrap8(index + 2)))};
}

// scan_spawn_list answers 0 when it skipped a record already passed, 1 when a record fell due and
// its type is selected, and 2 at the list end or when the next record lies ahead of the map
// column.
void update(EngineCMachine& m) {
    // The bound keeps a list without an end marker, all behind the scroll, from turning the
    // index round for ever.
    for (int scans = 0; scans < scan_cap; ++scans) {
        const std::uint8_t found = scan_spawn_list(m);
        if (found == 0) continue;
        if (found == 2) return;
        // A due record spawns its first object, then one more group member per spawn_next call
        // while init_slot answers 1. An answer of 2 ends the frame, and 0 goes back to the list.
        for (int members = 0;; ++members) {
            if (members >= scan_cap) return;
            const Spawned s = spawn_next(m);
            if (s.code == 1) continue;
            if (s.code == 2) return;
            break;
        }
    }
}

// The spawn index is not advanced at the list end (column 0xff) or for a record still ahead, so
// the same record is read again on the next frame.
std::uint8_t scan_spawn_list(EngineCMachine& m) {
    const std::uint8_t i = get(m, spawn_index_02dd);
    const SpawnRecord r = spawn_record(m, i);
    if (r.column == 0xff) return 2;
    const std::uint8_t column = get(m, map_column_0021);
    // A record is due one column before its own column. For example, a record at column 0x10
    // spawns when the map column is 0x0F; with the map column at 0x0E it waits, and at 0x11 it is
    // skipped.
    const std::uint8_t due = wrap8(r.column - 1);
    if (due == column) {
        put(m, spawn_row_4c36, r.row);
        put(m, spawn_index_02dd, wrap8(i + 3));
        select_type(m, r.type);
        return 1;
    }
    if (column < due) return 2;
    put(m, spawn_index_02dd, wrap8(i + 3));
    return 0;
}

// The member counter at $00F4 is set to 0xff so that the next init_slot starts a new group with
// itself as leader.
void select_type(EngineCMachine& m, std::uint8_t type) {
    if (type & 0x80) clear_slots(m);
    put(m, probe_left_7b36, default_probe_left);
    put(m, probe_top_7b19, default_probe_top);
    m.set_ram_word(type_00ee, m.ram_word(at(type_table_42a8, wrap8(2 * type))));
    put(m, members_00f4, 0xff);
    // Record byte 19 becomes the slot's members_0259 entry in init_slot, so a type with three
    // members also empties the object slots first.
    if (get(m, at(m.ram_word(type_00ee), 19)) == 3) clear_slots(m);
}

// The slot search runs from 7 down to 4, so the highest free slot wins; with slots 5 and 6 free,
// slot 6 is taken. Only when all four are shown is a slot taken over: first a busy one, then by
// position.
Spawned spawn_next(EngineCMachine& m) {
    int slot = -1;
    for (int n = last_object; n >= first_object && slot < 0; --n) {
        if (!has_bit(m, shown_007a, n)) slot = n;
    }
    if (slot < 0) {
        int busy = -1;
        for (int n = last_object; n >= first_object && busy < 0; --n) {
            if (get(m, at(object_state_1800, n)) != 0) busy = n;
        }
        if (busy < 0) {
            // The object furthest right off screen, else the leftmost one on screen.
            put(m, chosen_00f1, last_object);
            put(m, smallest_x_00f7, 0xff);
            for (int n = last_object; n >= first_object && busy < 0; --n) {
                const std::uint8_t x = get(m, at(sprite_x_0070, n));
                if (has_bit(m, x_high_0088, n)) {
                    if (x >= 120) busy = n;
                } else if (x < get(m, smallest_x_00f7)) {
                    put(m, smallest_x_00f7, x);
                    put(m, chosen_00f1, wrap8(n));
                }
            }
            // When every object has its high bit set but sits below X 120 (that is, below 376), no
            // candidate is found and chosen_00f1 keeps its starting value of slot 7.
            if (busy < 0) busy = get(m, chosen_00f1);
        }
        slot = busy;
        put(m, chosen_00f1, wrap8(slot));
        const std::uint8_t leader = get(m, at(group_leader_02b4, slot));
        // Taking over a grouped object removes its whole group through the leader, so no member
        // keeps a link to a slot that now holds a new type.
        if (leader != 0) remove_group(m, leader);
    }
    const auto s = static_cast<ObjectSlot>(slot);
    return {init_slot(m, s), s};
}

// Returns 0 when the object stands alone or its group is complete, 1 while more group members are
// to follow, and 2 when placement is held back; update reads these codes.
std::uint8_t init_slot(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    const std::uint16_t r = m.ram_word(type_00ee);
    auto rec = [&](int k) { return get(m, at(r, k)); };
    // Frame, flags, colour, and the 18 record tables.
    put(m, last_init_0051, slot);
    put(m, at(sprite_frame_0080, n), rec(0));
    const std::uint8_t flags = rec(1);
    put(m, at(flags_0204, n), flags);
    // Flag bit 0 clear turns multicolour on; bit 6 stores 0x10 in the behind table, and bit 1 sets
    // the sprite-priority bit.
    set_vic_bit(m, vic_reg::sprite_multicolour_d01c, n, !(flags & 0x01));
    put(m, at(behind_0200, n), (flags & 0x40) ? 0x10 : 0);
    set_vic_bit(m, vic_reg::sprite_priority_d01b, n, (flags & 0x02) != 0);
    put(m, at(item_colour_0277, n), rec(2));
    m.set_sprite_colour(n, rec(2));
    for (int k = 0; k < record_tables; ++k)
        put(m, at(class_0209, table_stride * k + n), rec(3 + k));

    // The class's start.
    const std::uint8_t c = get(m, at(class_0209, n));
    // Class 1 and classes with bit 7 set start no script: the script-high byte becomes the speed
    // index, and the object starts with vertical direction 0xff and direction 1.
    if (c == 1 || c >= 0x80) {
        put(m, at(speed_index_026d, n), get(m, at(script_high_0231, n)));
        put(m, at(vertical_dir_02c1, n), 0xff);
        put(m, at(direction_0268, n), 1);
    } else if (c >= 2) {
        if (c == 6) put(m, probe_left_7b36, narrow_probe_left);
        start_script(m, slot, 1);
    } else {
        const std::uint8_t kind = get(m, at(item_kind_0222, n));
        if (kind == 2) {
            m.set_sprite_colour(n, get(m, stage_colour_010a));
            put(m, special_block_02dc, 0);
            start_script(m, slot, 0);
        } else if (kind == 18) {
            const FormColour fc = apply_form_colour(m, slot);
            if (fc.applied && fc.form == 5) put(m, probe_left_7b36, narrow_probe_left);
            start_script(m, slot, 1);
        } else {
            start_script(m, slot, 1);
        }
    }

    // The four list entries cleared here (n, n+4, n+8, n+12 from $02A4) are exactly the ones
    // remove_group walks when this slot leads a group.
    put(m, at(object_state_1800, n), 0);
    for (int k = 0; k < 4; ++k) put(m, at(group_list_02a4, 4 * k + n), 0);
    put(m, at(group_leader_02b4, n), 0);
    put(m, at(anim_count_0263, n), get(m, at(anim_delay_0245, n)));
    put(m, at(phase_02bc, n), 1);

    // Placement.
    const std::uint8_t h = get(m, placement_00f6);
    // Placement byte bit 7 set with bit 6 clear fills the slot without showing it, sets the byte
    // to 1 and returns 2, which stops update for the frame.
    if ((h & 0x80) && !(h & 0x40)) {
        put(m, placement_00f6, 1);
        return 2;
    }
    if (h & 0x80) {
        const std::uint8_t column = get(m, map_column_0021);
        const std::uint8_t start = get(m, restart_column_cbf3);
        // X comes from the restart column. For example, with map column 10 and restart column 5, j
        // is 6, then 7 because 4 < 10, so X = 8·7|7 = 63. A j of 32 or more wraps and sets the
        // high bit instead.
        std::uint8_t j = wrap8(column - start + 1);
        if (wrap8(start - 1) < column) j = wrap8(j + 1);
        put(m, at(sprite_x_0070, n), wrap8(8 * j | 7));
        if (j & 0x20) set_bit(m, x_high_0088, n);
    } else {
        put(m, at(sprite_x_0070, n), wrap8(get(m, fine_scroll_0067) + right_edge_offset));
        set_bit(m, x_high_0088, n);
    }
    // Y is looked up by the spawn row that scan_spawn_list stored at $4C36.
    put(m, at(sprite_y_0078, n), get(m, at(lift_y_4c19, get(m, spawn_row_4c36))));
    set_bit(m, shown_007a, n);
    if (get(m, at(members_0259, n)) == 0) return 0;

    // The group link: the leader heads a list at $02A4 + leader with stride 4.
    std::uint8_t j = get(m, members_00f4);
    // The first object of a group resets the store pointer's low byte to $A4 and makes itself
    // leader. Each later member's slot is written 4 bytes further on, at $02A4 + leader + 4·j.
    if (j == 0xff) {
        put(m, group_store_750f, group_list_low);
        put(m, leader_00f3, slot);
        j = 0;
    } else {
        j = wrap8(j + 1);
    }
    put(m, members_00f4, j);
    const std::uint8_t leader = get(m, leader_00f3);
    put(m, at(group_leader_02b4, n), leader);
    put(m, at(m.ram_word(group_store_750f), leader), slot);
    put(m, group_store_750f, wrap8(get(m, group_store_750f) + 4));
    // The leader's member count sets how many objects follow it. For example, with 2 members: the
    // leader (j 0) and the first follower (j 1) return 1, and the second follower (j 2) returns 0,
    // giving three objects.
    return j < get(m, at(members_0259, leader)) ? 1 : 0;
}

// Keeps the shown bits of slots 0 to 3, hides slots 4 to 7, and masks the X high bits by what is
// still shown.
void clear_slots(EngineCMachine& m) {
    const std::uint8_t shown = get(m, shown_007a) & 0x0f;
    put(m, shown_007a, shown);
    put(m, x_high_0088, get(m, x_high_0088) & shown);
    for (int k = 0; k < group_clear_bytes; ++k) put(m, at(group_clear_02a8, k), 0);
}

void remove_group(EngineCMachine& m, ObjectSlot leader) {
    // Steps from the leader in strides of 4 while below 20, which gives four entries for any
    // leader from 4 to 7. It stops at the first empty entry, so list entries must be filled in
    // order.
    for (int k = leader; k < 20; k += 4) {
        const std::uint8_t member = get(m, at(group_list_02a4, k));
        if (member == 0) return;
        put(m, at(group_list_02a4, k), 0);
        put(m, at(group_leader_02b4, member), 0);
        clear_bit(m, shown_007a, member);
    }
}

// The script pointer is also left at $00EC, and the script's first byte becomes the slot's frame
// count.
void start_script(EngineCMachine& m, ObjectSlot slot, std::uint8_t direction) {
    const int n = slot;
    put(m, at(direction_0268, n), direction);
    const std::uint16_t script =
        morvi::word(get(m, at(script_low_022c, n)), get(m, at(script_high_0231, n)));
    m.set_ram_word(script_00ec, script);
    put(m, at(script_frames_02c6, n), get(m, script));
    put(m, at(script_index_02cb, n), 0);
    put(m, at(vertical_dir_02c1, n), 0);
}

FormColour apply_form_colour(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    // Outside room state 0, or for any other frame, nothing changes, and a default-constructed
    // result is returned.
    if (get(m, room_state_00c8) != 0 || get(m, at(item_frame_020e, n)) != form_coloured_frame) {
        return {};
    }
    const std::uint8_t form = get(m, form_00fd);
    if (form != 0) {
        // With form nonzero, the last-right and first-left frames are set to the same value, so
        // animate's right pair and turn_around both keep the object on this one frame.
        put(m, at(item_last_right_0213, n), form_coloured_frame);
        put(m, at(item_first_left_0218, n), form_coloured_frame);
    }
    const std::uint8_t c = get(m, at(form_colour_7a6c, form));
    put(m, at(item_colour_0277, n), c);
    m.set_sprite_colour(n, c);
    // Bit 7 of the table colour clear turns multicolour on.
    set_vic_bit(m, vic_reg::sprite_multicolour_d01c, n, !(c & 0x80));
    return {true, form};
}

void cull_offscreen(EngineCMachine& m) {
    // A negative edge mode is never removed at the side edges; only the Y test below can remove
    // such an object.
    for (int n = last_object; n >= shot_slot; --n) {
        const auto e = as_signed(get(m, at(edge_mode_024f, n)));
        const std::uint8_t x = get(m, at(sprite_x_0070, n));
        bool remove = false;
        if (has_bit(m, x_high_0088, n)) {
            if (e > 0) {
                // In the right half, a head moving right (direction 0) past X 63 (319 in full) is
                // turned left. If its first-left frame is 0 and X is 90 to 215, it is removed
                // instead.
                if (is_head(m, n) && x > 63 && get(m, at(direction_0268, n)) == 0) {
                    put(m, at(direction_0268, n), 1);
                    const std::uint8_t frame = get(m, at(item_first_left_0218, n));
                    put(m, at(sprite_frame_0080, n), frame);
                    if (frame == 0 && wrap8(x - 90) < 126) remove = true;
                }
            } else if (e == 0) {
                // wrap8(x - 90) < 126 holds exactly for X 90 to 215 in the low byte, that is, full
                // X 346 to 471.
                remove = wrap8(x - 90) < 126;
            }
        } else if (e > 0) {
            const std::uint8_t leader = get(m, at(group_leader_02b4, n));
            const bool member = leader != 0 && leader != get(m, at(group_list_02a4, n));
            // A lone object or leader at X 31 or less is held at 32 and turned to face right.
            if (!member && x <= 31) {
                put(m, at(sprite_x_0070, n), 32);
                if (get(m, at(direction_0268, n)) != 0) {
                    put(m, at(direction_0268, n), 0);
                    put(m, at(sprite_frame_0080, n), get(m, at(item_frame_020e, n)));
                }
            }
        } else if (e == 0) {
            remove = get(m, at(class_0209, n)) < 2 && x < 8;
        }
        if (!remove) {
            // Objects below Y 21 stay. At Y 21 or less an object is removed, but the shot only
            // ends the scan, since it is the last slot checked.
            if (get(m, at(sprite_y_0078, n)) > 21) continue;
            if (n == shot_slot) return;
        }
        // Removal: a member goes with its leader only.
        const std::uint8_t leader = get(m, at(group_leader_02b4, n));
        if (n != shot_slot && leader != 0) {
            // Members are skipped here; the whole group is removed when its head is reached. The
            // scan then ends for this frame.
            if (!is_head(m, n)) continue;
            remove_group(m, static_cast<ObjectSlot>(n));
            return;
        }
        clear_bit(m, shown_007a, n);
        put(m, x_high_0088, get(m, x_high_0088) & get(m, shown_007a));
        // Hiding the ridden object also drops the player off it.
        if (get(m, ridden_slot_0022) == n) put(m, riding_001f, 0);
    }
}

// Returns the x argument unchanged when the player is not riding; otherwise it returns the group's
// leader, or the ridden slot when that has no leader.
std::uint8_t ride_platform(EngineCMachine& m, std::uint8_t x) {
    if (get(m, riding_001f) == 0) return x;
    const std::uint8_t p = get(m, ridden_slot_0022);
    const std::uint8_t player_x = get(m, sprite_x_0070);
    // The player stays on while the platform's X minus the player's X is within -19 to 19. For
    // example, platform 100 and player 110 give 100 - 110 + 19 = 9, which is below 39, so the
    // player stays on.
    put(m, riding_001f, wrap8(get(m, at(sprite_x_0070, p)) - player_x + 19) < 39 ? 1 : 0);
    if (get(m, vertical_0017) == 1) put(m, riding_001f, 0);
    const std::uint8_t leader = get(m, at(group_leader_02b4, p));
    const std::uint8_t g = leader != 0 ? leader : p;

    auto solid = [&](int k) { return (get(m, at(probe_attrs_0045, k)) & cell_bit::solid) != 0; };
    const std::uint8_t d = get(m, at(vertical_dir_02c1, g));
    if (d & 0x80) {
        // These tests read nine probe cells at $0045, indexed 0 to 8. A group with vertical bit 7
        // set turns to vertical direction 1 and advances its speed index when cell 1, or cell 0 or
        // 2 without 3 or 5, is solid.
        if (solid(1) || ((solid(0) || solid(2)) && !solid(3) && !solid(5))) {
            put(m, at(vertical_dir_02c1, g), 1);
            put(m, at(speed_index_026d, g), wrap8(get(m, at(speed_index_026d, g)) + 1));
        }
    } else if (d != 0) {
        // Moving with the other vertical sign, solid cell 7, or cell 6 or 8 with 3 and 5 clear,
        // drops the player and skips the carry this frame.
        if (solid(7) || (!solid(3) && !solid(5) && (solid(6) || solid(8)))) {
            put(m, riding_001f, 0);
            return g;
        }
    }

    const std::uint8_t s = get(m, at(speed_0240, g));
    if (get(m, at(direction_0268, g)) != 0) {
        if (!solid(3)) {
            const std::uint8_t px = get(m, sprite_x_0070);
            // A subtraction that would borrow clears the low three X high bits before the move.
            if (px < s) put(m, x_high_0088, get(m, x_high_0088) & 0xf8);
            const std::uint8_t moved = wrap8(px - s);
            // The player is carried left only while the result stays above 29 or its high bit is
            // set; otherwise the platform group turns round.
            if (moved > 29 || (get(m, x_high_0088) & 0x01)) {
                put(m, sprite_x_0070, moved);
            } else {
                turn_around(m, g);
            }
        }
    } else if (!solid(5)) {
        // Past X 159, with the map not at column 0, the push goes into the scroll amount instead
        // of the player's X.
        if (get(m, sprite_x_0070) > 159 && get(m, map_column_0021) != 0) {
            put(m, scroll_pixels_00f8, s & 0x7f);
        } else {
            const auto sum = morvi::adc(get(m, sprite_x_0070), s, false);
            put(m, sprite_x_0070, sum.value);
            if (sum.carry) put(m, x_high_0088, get(m, x_high_0088) | 0x07);
        }
    }
    const bool tall = (m.sprite_colour(g) & 0x0f) == 15;
    // The player stands 23 pixels above the platform when its colour's low nibble is 15, otherwise
    // 18 pixels above.
    put(m, sprite_y_0078, wrap8(get(m, at(sprite_y_0078, g)) + (tall ? 233 : 238)));
    return g;
}

void carry_player(EngineCMachine& m) {
    put(m, timer_tick_00c9, 40);
    const std::uint8_t carrier = get(m, at(group_leader_02b4, get(m, ridden_slot_0022)));
    const std::uint8_t d = wrap8(get(m, at(sprite_x_0070, carrier)) - get(m, sprite_x_0070));
    // d is the carrier's X minus the player's X. d from 18 to 145 sets motion 0xff; d of -66 or
    // less sets motion 0x80 and clears the scroll count.
    if (wrap8(d - 18) < 128) {
        put(m, motion_0015, 0xff);
    } else if (as_signed(d) <= -66) {
        put(m, motion_0015, 0x80);
        put(m, scrolls_0016, 0);
    }
    const std::uint8_t y = get(m, sprite_y_0078);
    // Below Y 232 nothing more happens. From 232 on, the player sinks 2 pixels per call, is no
    // longer riding, and the inactive count is decremented.
    if (y < 232) return;
    put(m, sprite_y_0078, wrap8(y + 2));
    put(m, riding_001f, 0);
    put(m, inactive_0020, wrap8(get(m, inactive_0020) - 1));
    // Carried off the bottom: the joystick comes back and the stage is left.
    if (y >= 252) {
        // Writes 0xa9 back over the byte that solid_contact replaced with rts_opcode when the
        // carry began.
        put(m, joystick_routine_8f95, 0xa9);
        put(m, stage_exit_0098, 1);
    }
}

void animate(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    const std::uint8_t count = wrap8(get(m, at(anim_count_0263, n)) - 1);
    put(m, at(anim_count_0263, n), count);
    // The counter steps the frame only when it goes negative, then reloads from the delay. For
    // example, a delay of 3 runs 3, 2, 1, 0, 255, so the frame advances on every fourth call.
    if (!(count & 0x80)) return;
    put(m, at(anim_count_0263, n), get(m, at(anim_delay_0245, n)));

    // A vertical mover (nonzero class, speed 0) chooses the frame pair by the sign of its vertical
    // direction; all others choose it by their direction.
    const bool vertical_mover = get(m, at(class_0209, n)) != 0 && get(m, at(speed_0240, n)) == 0;
    const bool left_pair = vertical_mover ? (get(m, at(vertical_dir_02c1, n)) & 0x80) != 0
                                          : get(m, at(direction_0268, n)) != 0;
    const std::uint8_t first = get(m, at(left_pair ? item_first_left_0218 : item_frame_020e, n));
    const std::uint8_t last = get(m, at(left_pair ? last_left_021d : item_last_right_0213, n));
    put(m, last_frame_005e, last);
    const std::uint8_t members = get(m, at(members_0259, n));
    // A leader (one with a nonzero first list entry) steps by its member count plus one; every
    // other object steps by 1.
    const std::uint8_t step =
        get(m, at(group_list_02a4, n)) != 0 ? wrap8(members + 1) : std::uint8_t{1};
    const std::uint8_t f = get(m, at(sprite_frame_0080, n));
    const Addr frame = at(sprite_frame_0080, n);
    const Addr phase = at(phase_02bc, n);

    if (!(get(m, at(flags_0204, n)) & 0x80)) {
        // Looping mode: counting up with first 10, last 13 and step 1 runs 10, 11, 12, 13 and back
        // to 10, toggling the phase at each wrap.
        if (last < first) {
            const std::uint8_t down = wrap8(f - step);
            if (down > last) {
                put(m, frame, down);
                return;
            }
        } else {
            const std::uint8_t up = wrap8(f + step);
            if (up <= last) {
                put(m, frame, up);
                return;
            }
        }
        put(m, frame, first);
        put(m, phase, get(m, phase) ^ 1);
        return;
    }
    // Ping-pong: up to the last frame and back down to the first.
    if (get(m, phase) != 0) {
        const std::uint8_t up = wrap8(f + step);
        if (up > last) {
            // Going past the last frame restarts the way down at last minus members minus 1, with
            // phase 0.
            put(m, frame, wrap8(last - members - 1));
            put(m, phase, 0);
        } else {
            put(m, frame, up);
        }
        return;
    }
    put(m, last_frame_005e, first);
    // With a nonzero last frame, counting down stops at the first frame and sets the phase back to
    // 1. With last 0, the frame counts up to the first one instead.
    if (last != 0) {
        const std::uint8_t down = wrap8(f - step);
        if (down > first) {
            put(m, frame, down);
        } else {
            put(m, frame, first);
            put(m, phase, 1);
        }
        return;
    }
    const std::uint8_t up = wrap8(f + step);
    if (up > first) {
        put(m, frame, first);
        put(m, phase, 1);
    } else {
        put(m, frame, up);
    }
}

// Fills nine flags at $0053 with the cells around the object. Flags 0, 3 and 6 are the top, middle
// and foot cells of the left column c; 1, 4 and 7 are column c+1; and 2, 5 and 8 are the rightmost
// column read. Flag 1 keeps the whole attribute, flag 4 the solid and special bits, and the rest
// only the solid bit.
std::uint8_t probe_background(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    auto flag = [&](int k) { return at(flags_0053, k); };
    const std::uint8_t y = get(m, at(sprite_y_0078, n));
    const std::uint8_t top = get(m, probe_top_7b19);
    // Outside the rows from probe_top to 248 every flag is cleared; the function returns 1 below
    // 248 and 0 above the top row.
    if (y > 248 || y < top) {
        for (int k = 0; k < 9; ++k) put(m, flag(k), 0);
        return y > 248 ? 1 : 0;
    }
    const int x9 = (has_bit(m, x_high_0088, n) ? 256 : 0) + get(m, at(sprite_x_0070, n));
    // For example, full X 100, fine scroll 3 and left offset 21 give (100 - 3 - 21) / 8 = column
    // 9; Y 91 with top 51 gives row 5.
    int c = morvi::floor_div(x9 - get(m, fine_scroll_0067) - get(m, probe_left_7b36), 8);
    c = wrap8(c);
    put(m, probe_column_000b, wrap8(c));
    const int r = (y - top) / 8;

    const std::uint8_t w = get(m, at(shape_025e, n));
    int top_row = r + 1;
    int middle_row = r + 3;
    std::uint8_t width = get(m, at(members_0259, n));
    // A shape of 1 to 127 (with a nonzero high byte in the next row's address) replaces the width
    // and starts the top row two rows higher. A shape of 0x80 or more gives width 0, and shape 0
    // keeps the member count.
    if (w >= 1 && w <= 127 && morvi::hi(row_address(m, r + 1)) != 0) {
        width = w;
        top_row = r - 1;
        const bool still =
            get(m, at(script_low_022c, n)) == 0 && get(m, at(vertical_dir_02c1, n)) == 0;
        middle_row = still ? r + 3 : r + 1;
    } else if (w >= 0x80) {
        width = 0;
    }
    put(m, probe_width_009c, width);
    // Once 176 rows or more below the top row, the foot row is held at 25.
    const int foot_row = (y - top) < 176 ? r + 4 : 25;
    const std::uint16_t top_a = row_address(m, top_row);
    const std::uint16_t middle_a = row_address(m, middle_row);
    const std::uint16_t foot_a = row_address(m, foot_row);
    m.set_ram_word(probe_top_000c, top_a);
    m.set_ram_word(probe_middle_00e6, middle_a);
    m.set_ram_word(probe_foot_00e8, foot_a);
    put(m, probe_slot_000a, slot);

    auto solid_at = [&](std::uint16_t row, int column) -> std::uint8_t {
        return attribute(m, row, column) & cell_bit::solid;
    };
    auto read_right = [&](int column) {
        put(m, flag(2), solid_at(top_a, column));
        put(m, flag(5), solid_at(middle_a, column));
        put(m, flag(8), solid_at(foot_a, column));
    };
    // The wall flag of an edge that ends the probe; the shot sees none.
    const std::uint8_t edge_wall = n == shot_slot ? 0 : 1;
    // Slots above 2, including the shot, return 1 when the probe reaches the right edge; only the
    // wall flag differs for the shot.
    const std::uint8_t edge_result = n > 2 ? 1 : 0;
    auto right_edge = [&](int right, std::uint8_t& result) {
        // Right column 40 copies the c+1 flags into the right column (flag 2 takes only bit 0 of
        // flag 1) and returns 1.
        if (right == 40) {
            put(m, flag(2), get(m, flag(1)) & 0x01);
            put(m, flag(8), get(m, flag(7)));
            put(m, flag(5), get(m, flag(4)));
            result = 1;
            return true;
        }
        if (right > 40) {
            put(m, flag(1), get(m, flag(0)));
            put(m, flag(2), get(m, flag(0)));
            put(m, flag(7), get(m, flag(6)));
            put(m, flag(8), get(m, flag(6)));
            put(m, flag(5), edge_wall);
            put(m, flag(4), 0);
            result = edge_result;
            return true;
        }
        return false;
    };

    std::uint8_t result = 0;
    int right = 0;
    // A column of 52 or more counts as left of the screen. Values 52 to 127 are set to 252, so
    // each of them is treated like a column four cells left of column 0.
    if (c >= 0x80 || c > 51) {
        // The left edge: column 0 stands for everything left of the screen.
        const bool beyond = c <= 127;
        if (beyond) c = 252;
        put(m, flag(0), solid_at(top_a, 0));
        put(m, flag(6), solid_at(foot_a, 0));
        put(m, flag(3), 0);
        c = wrap8(c + 1);
        // Results here are 1 for a column beyond the left edge, or a probe 176 or more rows down,
        // else 0; the width loop may still end the probe early.
        result = beyond ? 1 : ((y - top) >= 176 ? 1 : 0);
        if (c == 0) {
            put(m, flag(1), attribute(m, top_a, 0));
            put(m, flag(4), attribute(m, middle_a, 0) & (cell_bit::solid | cell_bit::special));
            put(m, flag(7), solid_at(foot_a, 0));
            read_right(1);
            right = 1;
        } else {
            put(m, flag(7), get(m, flag(6)));
            put(m, flag(4), 0);
            put(m, flag(1), get(m, flag(0)));
            if (wrap8(c + 1) == 0) {
                read_right(0);
                right = 0;
            } else {
                put(m, flag(2), get(m, flag(0)));
                put(m, flag(8), get(m, flag(6)));
                right = wrap8(c + 1);
            }
        }
    } else {
        // Columns 40 to 51 are clamped to 39, so the right edge of the screen is never read past
        // column 39.
        if (c >= 40) c = 39;
        put(m, flag(0), solid_at(top_a, c));
        put(m, flag(3), solid_at(middle_a, c));
        put(m, flag(6), solid_at(foot_a, c));
        if (c + 1 <= 39) {
            put(m, flag(1), attribute(m, top_a, c + 1));
            put(m, flag(4), attribute(m, middle_a, c + 1) & (cell_bit::solid | cell_bit::special));
            put(m, flag(7), solid_at(foot_a, c + 1));
        }
        right = c + 2;
        if (right <= 39) read_right(right);
        if (right_edge(right, result)) return result;
    }

    // Objects wider than one sprite: the probe moves on three columns at a time. Columns are
    // 8-bit here, so one left of the screen counts as far right.
    const bool aims = (get(m, at(move_mode_024a, n)) & 0x80) != 0;
    auto end_probe = [&] {
        put(m, flag(5), edge_wall);
        put(m, flag(4), 0);
        return edge_result;
    };
    for (;;) {
        // Each pass uses one width unit and moves the right column 3 cells on. For example, width
        // 2 from right column 12 reads columns up to 15 and then 18, and the third pass ends with
        // the counter at 255.
        const std::uint8_t left = wrap8(get(m, probe_width_009c) - 1);
        put(m, probe_width_009c, left);
        if (left & 0x80) return result;
        const int k = right;
        // With move_mode bit 7 set, each pass reads only the column after k and the new right
        // column's middle cell. Otherwise the c+1 top and foot flags collect every column passed
        // over by OR.
        if (aims) {
            put(m, flag(1), attribute(m, top_a, wrap8(k + 1)));
            put(m, flag(7), solid_at(foot_a, wrap8(k + 1)));
            if (k > 36) return end_probe();
            right = k + 3;
            put(m, flag(5), solid_at(middle_a, right));
        } else {
            if (wrap8(k + 2) > 39) return end_probe();
            put(m, flag(1), get(m, flag(1)) | attribute(m, top_a, wrap8(k + 2)));
            put(m, flag(7), get(m, flag(7)) | solid_at(foot_a, wrap8(k + 2)));
            if (k > 36) return end_probe();
            right = k + 3;
            read_right(right);
        }
        if (right_edge(right, result)) return result;
    }
}

// Direction 0 adds the move speed, and a carry toggles the slot's X high bit; any other direction
// subtracts, and a borrow toggles it. For example, X 250 plus 8 gives 2 with the bit flipped, that
// is, 258.
void move_x(EngineCMachine& m, ObjectSlot slot, std::uint8_t direction) {
    const Addr x = at(sprite_x_0070, slot);
    const std::uint8_t speed = get(m, move_speed_005c);
    if (direction == 0) {
        const auto sum = morvi::adc(get(m, x), speed, false);
        put(m, x, sum.value);
        if (sum.carry) toggle_bit(m, x_high_0088, slot);
    } else {
        const auto diff = morvi::sbc(get(m, x), speed, true);
        put(m, x, diff.value);
        if (!diff.carry) toggle_bit(m, x_high_0088, slot);
    }
}

void turn_around(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    // A slot named in no_turn_006e skips one turn and clears that mark.
    if (get(m, no_turn_006e) == slot) {
        put(m, no_turn_006e, 0);
        return;
    }
    const std::uint8_t old = get(m, at(direction_0268, n));
    put(m, at(direction_0268, n), old ^ 1);
    const std::uint8_t right = get(m, at(item_frame_020e, n));
    const std::uint8_t left = get(m, at(item_first_left_0218, n));
    // The facing frame changes only when the two pair frames differ: leaving direction 1 shows the
    // right frame, and leaving 0 shows the left one.
    if (left != right) put(m, at(sprite_frame_0080, n), old == 1 ? right : left);
}

void flip_vertical(EngineCMachine& m, ObjectSlot slot) {
    const int n = slot;
    const std::uint8_t old = get(m, at(vertical_dir_02c1, n));
    // XOR with 0xfe swaps 1 and 0xff, reversing a one-step vertical direction.
    put(m, at(vertical_dir_02c1, n), old ^ 0xfe);
    // Only objects with speed 0 also change frame and set home_02b8 to 0xff.
    if (get(m, at(speed_0240, n)) != 0) return;
    put(m, at(sprite_frame_0080, n),
        get(m, at((old & 0x80) ? item_frame_020e : item_first_left_0218, n)));
    put(m, at(home_02b8, n), 0xff);
}

}  // namespace objects

}  // namespace engine_c
