// The playfield routines of the raster interrupts: the scroll step and the coarse scroll, the
// block slots that bump, drop, break, flash and crumble blocks over several frames, the
// backdrop pieces, and the animation of character definitions.
#include "morvi/engine_c/scroll.hpp"

#include <array>
#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/player.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;
using ram::at;
using ram::get;
using ram::put;
using namespace play_addr;

// The playfield is rows 5 to 24 of a 40-column screen, and each stage map row is 256 bytes long,
// one byte per map column.
constexpr int row_length = 40;
constexpr int first_playfield_row = 5;
constexpr int screen_rows = 25;
constexpr int map_row_length = 256;

// Slot families: state, address low and high tables, and how many.
struct Family {
    // A state of 0 means the slot is free; the slot's screen address is split between the low and
    // high tables.
    Addr state;
    Addr low;
    Addr high;
    int count;
};
constexpr Family bumps{bump_state_8d80, bump_low_8d88, bump_high_8d90, 8};
constexpr Family breaks{break_state_8dd0, break_low_8dc8, break_high_8dcc, 4};
constexpr Family prizes{prize_state_8dd4, prize_low_8dd8, prize_high_8ddb, 3};
constexpr Family crumbles{crumble_state_8d98, crumble_low_8da8, crumble_high_8db8, 16};

// A brick is six consecutive codes from 0x28 in a 3x2 cell area: 0x28 to 0x2A on top and 0x2B to
// 0x2D below.
constexpr std::uint8_t brick_top_left = 0x28;
constexpr std::uint8_t brick_top_middle = 0x29;
constexpr std::uint8_t brick_colour = 0x28;
// A crumbling cell goes 0x53 or 0x52, then 0x2E, then 0x2F, then empty (code 0).
constexpr std::uint8_t crumble_a = 0x53;
constexpr std::uint8_t crumble_b = 0x52;
constexpr std::uint8_t crumble_2 = 0x2e;
constexpr std::uint8_t crumble_3 = 0x2f;
constexpr std::uint8_t used_block_first = 0x4c;
constexpr std::uint8_t used_block_colour = 8;
constexpr std::uint8_t sound_landed = 12;
// A falling stack of bricks moves at most once per screen cell.
constexpr int stack_moves_cap = 1000;

// Backdrop pieces: the codes of pieces 1 and 2, drawn leftwards.
constexpr std::array<std::uint8_t, 4> piece_top{0xe0, 0xde, 0xdc, 0xda};
constexpr std::array<std::uint8_t, 4> piece_bottom{0xe1, 0xdf, 0xdd, 0xdb};

// The charset animation's wheel phase.
constexpr std::uint8_t wheel_phase = 3;
constexpr std::uint8_t wheel_kind = 0x7f;
// animate_charset compares the switch byte with this value to choose its restart test.
constexpr std::uint8_t switch_opcode = 0xd0;

// The block pointer is the screen address of the current block's top-left cell; many routines
// below read it and move it.
std::uint16_t block(const EngineCMachine& m) { return m.ram_word(block_000e); }
void set_block(EngineCMachine& m, std::uint16_t a) { m.set_ram_word(block_000e, a); }

std::uint16_t slot_address(const EngineCMachine& m, const Family& f, int i) {
    return morvi::word(get(m, at(f.low, i)), get(m, at(f.high, i)));
}
void set_slot_address(EngineCMachine& m, const Family& f, int i, std::uint16_t a) {
    put(m, at(f.low, i), morvi::lo(a));
    put(m, at(f.high, i), morvi::hi(a));
}
void free_slot(EngineCMachine& m, const Family& f, int i) { put(m, at(f.state, i), 0); }

// The next slot of a family in rotating order.
int next_index(EngineCMachine& m, Addr index, int count) {
    // Slots are visited in falling order with wrap. For count 8, a stored 5 gives 4, a stored 0
    // gives -1 and so 7, and a stored value out of range also gives 7.
    int i = get(m, index) - 1;
    if (i < 0 || i >= count) i = count - 1;
    put(m, index, wrap8(i));
    return i;
}

void decrement(EngineCMachine& m, Addr a) { put(m, a, wrap8(get(m, a) - 1)); }

bool occupied(const EngineCMachine& m, std::uint16_t cell) {
    // The cell's character code indexes the attribute table, and any of the collectible, zone or
    // solid bits counts as occupied.
    return (get(m, at(attributes_be00, m.c64_load(cell))) &
            (cell_bit::collectible | cell_bit::zone | cell_bit::solid)) != 0;
}

bool is_crumbling(std::uint8_t code) {
    return code == crumble_a || code == crumble_b || code == crumble_2 || code == crumble_3;
}
std::uint8_t crumble_once(std::uint8_t code) {
    if (code == crumble_a || code == crumble_b) return crumble_2;
    if (code == crumble_2) return crumble_3;
    // A 0x2F cell, or any other code, becomes empty.
    return 0;
}

void draw_brick(EngineCMachine& m) {
    // The colour cell is the screen address OR 0x1000, for example 0xC8A0 becomes 0xD8A0. The
    // colour address is also left in colour_0010.
    const std::uint16_t a = block(m);
    const auto c = static_cast<std::uint16_t>(a | 0x1000);
    m.set_ram_word(colour_0010, c);
    for (int k = 0; k < 6; ++k) {
        // k=0..5 maps to offsets 0, 1, 2, 40, 41, 42, which are the top row and then the row
        // below.
        const int offset = (k / 3) * row_length + k % 3;
        m.c64_store(wrap16(a + offset), wrap8(brick_top_left + k));
        m.c64_store(wrap16(c + offset), brick_colour);
    }
}

void clear_top(EngineCMachine& m, std::uint16_t a) {
    for (int k = 0; k < 3; ++k) m.c64_store(wrap16(a + k), 0);
}

// A block moved down: it is drawn at its new place, and a brick resting above follows it.
void settle_moved_block(EngineCMachine& m) {
    // The bound keeps a stack of bricks from looping without end. Each pass moves at most one
    // brick down and then looks for the next brick resting on it.
    for (int moves = 0; moves < stack_moves_cap; ++moves) {
        draw_brick(m);
        const std::uint16_t p = block(m);
        const std::uint8_t dir = get(m, fall_dir_0012);
        int found = -1;
        for (int k = 0; k < 3 && found < 0; ++k) {
            // p-122+dir+k reaches three rows up, at column offsets dir-2 to dir. With dir=1 these
            // are -121, -120 and -119, so the brick directly above a one-row drop has its top-left
            // at p-120.
            if (m.c64_load(wrap16(p - 122 + dir + k)) == brick_top_left) found = k;
        }
        if (found < 0) return;
        const auto j = wrap16(p - 122 + dir + found);
        const int o = dir + found;
        set_block(m, j);
        const bool empty_below = m.c64_load(wrap16(j + 80)) == 0 &&
                                 m.c64_load(wrap16(j + 81)) == 0 && m.c64_load(wrap16(j + 82)) == 0;
        // o is 0 or 4 when the brick above is offset by two columns; in that case, or when the row
        // under it is not empty, the brick becomes a bump slot in state 6 and settling stops.
        if (!((o & 3) != 0 && empty_below)) {
            put(m, bump_state_00d9, 6);
            scroll::add_bump_slot(m);
            return;
        }
        // The brick's top row is cleared and it moves down one row; the next pass draws it at
        // j+40, over the row checked empty at j+80.
        clear_top(m, j);
        set_block(m, wrap16(j + row_length));
        put(m, fall_dir_0012, 1);
        put(m, stack_moved_00ff, 1);
    }
}

// A bump slot in state 6: the brick lands, or falls one row straight, right or left.
void fall_check(EngineCMachine& m, int i, std::uint16_t a) {
    // If the slot's cell no longer holds a brick's top-left code, the slot is freed and nothing
    // else changes.
    if (m.c64_load(a) != brick_top_left) {
        free_slot(m, bumps, i);
        return;
    }
    const bool l = occupied(m, wrap16(a + 80));
    const bool mid = occupied(m, wrap16(a + 81));
    const bool r = occupied(m, wrap16(a + 82));
    // The brick lands when at least two of the three cells under it (a+80 to a+82) are occupied.
    if ((l && (mid || r)) || (mid && r && !l)) {
        bool any = false;
        bool third = false;
        for (int k = 0; k < 3; ++k) {
            const auto cell = wrap16(a + 80 + k);
            const std::uint8_t code = m.c64_load(cell);
            if (!is_crumbling(code)) continue;
            m.c64_store(cell, crumble_once(code));
            any = true;
            if (k == 2) third = true;
        }
        // If the right-hand cell under the brick crumbled, or any cell did, the slot stays in
        // state 6 and is checked again. Only a landing on solid ground moves it to state 7, sets
        // landed_0013 to 80 and requests sound 12.
        if (third) {
            put(m, landed_0013, 0);
            return;
        }
        put(m, landed_0013, any ? 0 : 80);
        if (!any) {
            put(m, at(bumps.state, i), 7);
            put(m, effect_request_00d5, sound_landed);
        }
        return;
    }
    std::uint16_t next = 0;
    // With nothing under it, the brick drops one row. Only the top row is cleared, because the old
    // bottom row becomes the new top when it is redrawn.
    if (!l && !mid && !r) {
        clear_top(m, a);
        next = wrap16(a + row_length);
    } else if (l && !mid && !r) {
        scroll::clear_block(m, block_000e, true);
        put(m, fall_dir_0012, 0);
        next = wrap16(a + row_length + 1);
    } else {
        scroll::clear_block(m, block_000e, true);
        put(m, fall_dir_0012, 2);
        next = wrap16(a + row_length - 1);
    }
    set_block(m, next);
    set_slot_address(m, bumps, i, next);
    settle_moved_block(m);
}

// The coarse scroll: every slot and remembered address moves with the screen, and the
// playfield rows shift one column to the left with a new column from the map.
void coarse_scroll(EngineCMachine& m) {
    // Each remembered address is a single byte here and loses one. Slot addresses and the block
    // pointer are 16-bit and also lose one, so they track the screen shift.
    decrement(m, coarse_0014);
    for (const Addr a : {last_prize_00da, last_crumble_006c, last_break_002d, last_bump_006a}) {
        decrement(m, a);
    }
    for (const Family* f : {&bumps, &crumbles, &prizes, &breaks}) {
        for (int i = 0; i < f->count; ++i) {
            set_slot_address(m, *f, i, wrap16(slot_address(m, *f, i) - 1));
        }
    }
    set_block(m, wrap16(block(m) - 1));
    // The new rightmost column comes from map column u, with row r reading byte (r-5)*256+u. For
    // u=0x27, row 5 reads the map plus 0x27 and row 6 reads the map plus 0x127.
    const std::uint8_t u = wrap8(get(m, map_column_0021) + 1);
    put(m, map_column_0021, u);
    for (int r = first_playfield_row; r < screen_rows; ++r) {
        const int row = row_length * r;
        for (int c = 0; c < row_length - 1; ++c) {
            put(m, at(screen_c800, row + c), get(m, at(screen_c800, row + c + 1)));
            m.colour_ram[static_cast<std::size_t>(row + c)] =
                m.colour_ram[static_cast<std::size_t>(row + c + 1)];
        }
        const std::uint8_t code =
            get(m, at(stage_map_0400, map_row_length * (r - first_playfield_row) + u));
        put(m, at(screen_c800, row + row_length - 1), code);
        m.colour_ram[static_cast<std::size_t>(row + row_length - 1)] =
            get(m, at(char_colours_bf00, code)) & 0x0f;
    }
    // The main program is held until the next frame's catch-up branch in scroll_handler releases
    // it.
    m.main_held = true;
}

// Steps one column left on the 40-column row. For example 5 becomes 4, while 0, or any value with
// bit 7 set, becomes 39.
std::uint8_t backdrop_wrap(std::uint8_t x) { return (x == 0 || (x & 0x80)) ? 39 : wrap8(x - 1); }
Addr cell_at(int row, std::uint8_t column) { return at(screen_c800, row_length * row + column); }

// Draws a backdrop piece leftwards from column w(start) in two rows.
void draw_piece(EngineCMachine& m, int top_row, std::uint8_t start, int width, Addr top_codes,
                Addr bottom_codes, bool from_table) {
    // Drawing starts one column left of start. k=0 is the rightmost cell and takes the last table
    // entry, so table entries run left to right.
    std::uint8_t x = start;
    for (int k = 0; k < width; ++k) {
        x = backdrop_wrap(x);
        const std::size_t i = static_cast<std::size_t>(k);
        const std::uint8_t top = from_table ? get(m, at(top_codes, width - 1 - k)) : piece_top[i];
        const std::uint8_t bottom =
            from_table ? get(m, at(bottom_codes, width - 1 - k)) : piece_bottom[i];
        put(m, cell_at(top_row, x), top);
        put(m, cell_at(top_row + 1, x), bottom);
    }
}

void copy_bytes(EngineCMachine& m, std::uint16_t from, Addr to, int count) {
    for (int k = 0; k < count; ++k) put(m, at(to, k), get(m, at(from, k)));
}

// Phase 3: the wheel glyphs turn with the lift or the object that carries the player.
void turn_wheel(EngineCMachine& m) {
    // The wheel does not turn while loss_state_0095 is non-zero. By default it steps backwards.
    if (get(m, loss_state_0095) != 0) return;
    const std::uint8_t phase = get(m, wheel_phase_02fc);
    std::uint8_t f = wrap8(phase - 1);
    if (get(m, riding_lift_02e0) != 0) {
        f = wrap8(phase + 1);
    } else {
        // Items 7 down to 4 are searched, and the first one that has a group leader and the wheel
        // kind decides the direction: bit 7 of its leader's vertical direction turns the wheel
        // forward.
        for (int k = 7; k >= 4; --k) {
            if (get(m, at(group_leader_02b4, k)) == 0) continue;
            if (get(m, at(item_kind_0222, k)) != wheel_kind) continue;
            const std::uint8_t leader = get(m, at(group_leader_02b4, k));
            f = (get(m, at(vertical_dir_02c1, leader)) & 0x80) ? wrap8(phase + 1)
                                                               : wrap8(phase - 1);
            break;
        }
    }
    put(m, wheel_phase_02fc, f);
    int s = f & 3;
    for (int r = 7; r >= 0; --r) {
        put(m, at(charset_c738, r), get(m, at(wheel_glyphs_18b8, s)));
        put(m, at(charset_c738, 8 + r), get(m, at(wheel_glyphs_18b8, s + 4)));
        put(m, at(charset_c738, 16 + r), get(m, at(wheel_glyphs_18b8, s + 8)));
        // Each row upward takes the previous pattern (mod 4). With f&3=1, rows 7, 6, 5 and 4 use
        // indices 1, 0, 3 and 2, and so on.
        s = (s + 3) & 3;
    }
}

// Rotates the byte left by two bits, for example 0xC1 becomes 0x07.
std::uint8_t rotate_left2(std::uint8_t v) { return wrap8((v << 2) | (v >> 6)); }

}  // namespace

namespace scroll {

void scroll_handler(EngineCMachine& m) {
    m.latch_rows(2, 7);
    // The pending value is read before player::update, so a coarse scroll requested during this
    // update (bit 7 set) runs below in this frame. The catch-up branch runs only in the next
    // frame.
    const std::uint8_t pending = get(m, coarse_0014);
    player::update(m);
    m.latch_rows(7, screen_rows);
    if (pending != 0) {
        // The frame after a coarse scroll: the slots catch up and the main program goes on.
        if (get(m, stack_moved_00ff) == 0) {
            step_prize_slot(m);
            step_bump_slot(m);
            step_break_slot(m);
            step_bump_slot(m);
        }
        put(m, coarse_0014, 0);
        m.main_held = false;
        return;
    }
    // coarse_scroll decrements the request, for example 0x80 to 0x7F. This non-zero value is what
    // sends the next frame into the catch-up branch.
    if (!(get(m, coarse_0014) & 0x80)) return;
    coarse_scroll(m);
}

void step_bump_slot(EngineCMachine& m) {
    const int i = next_index(m, bump_index_cbed, bumps.count);
    const std::uint8_t h = get(m, at(bumps.state, i));
    if (h == 0) return;
    const std::uint16_t a = slot_address(m, bumps, i);
    // A block at the bottom of the screen falls no further.
    if (morvi::lo(a) >= 0x98 && morvi::hi(a) > 0xca) {
        free_slot(m, bumps, i);
        return;
    }
    set_block(m, a);
    put(m, fall_dir_0012, 1);
    // States 1 to 5 advance one step per visit and draw frames 1 to 3. The running count drops
    // when state 2 is passed, state 6 runs the fall check and states of 7 or more free the slot.
    if (h >= 1 && h <= 5) {
        put(m, at(bumps.state, i), wrap8(h + 1));
        if (h <= 3) draw_block_frame(m, h);
        if (h == 2) decrement(m, bumps_running_0069);
    } else if (h >= 7) {
        free_slot(m, bumps, i);
    } else {
        fall_check(m, i, a);
    }
}

void step_break_slot(EngineCMachine& m) {
    const int i = next_index(m, break_index_cbee, breaks.count);
    const std::uint8_t c = get(m, at(breaks.state, i));
    if (c == 0) return;
    set_block(m, slot_address(m, breaks, i));
    // At state 7 the broken block is erased, and a brick resting on it becomes a bump slot in
    // state 6 so that it starts to fall.
    if (c == 7) {
        free_slot(m, breaks, i);
        decrement(m, breaks_running_002e);
        clear_block(m, block_000e, true);
        put(m, bump_state_00d9, 6);
        release_block_above(m, 3);
        return;
    }
    // States 1 to 6 advance and draw the frame of the state before the increment.
    put(m, at(breaks.state, i), wrap8(c + 1));
    draw_block_frame(m, c);
}

void step_prize_slot(EngineCMachine& m) {
    const int i = next_index(m, prize_index_cbec, prizes.count);
    const std::uint8_t c = get(m, at(prizes.state, i));
    if (c == 0) return;
    // The state advances before it is handled. States 6 and 8 only advance, states 1 to 5 and 7
    // recolour the block, and state 9 ends the prize.
    put(m, at(prizes.state, i), wrap8(c + 1));
    const std::uint16_t a = slot_address(m, prizes, i);
    const auto colour = static_cast<std::uint16_t>(a | 0x1000);
    set_block(m, a);
    m.set_ram_word(colour_0010, colour);
    const std::uint8_t kind = get(m, at(prize_kind_8dde, i));
    if (c >= 1 && c <= 5) {
        fill_block_colour(m, colour, get(m, at(prize_colours_8e1c, c)));
    } else if (c == 7) {
        if (kind == 0) {
            draw_used_block(m, block_000e, colour_0010);
        } else {
            fill_block_colour(m, colour, get(m, at(prize_colours_8e1c, 7)));
        }
    } else if (c == 9) {
        // For a non-zero kind, the used block is drawn here only once, while multi_prize_0202 is
        // 0, and the flag is then set to 0xFF.
        if (kind != 0 && get(m, multi_prize_0202) == 0) {
            put(m, multi_prize_0202, 0xff);
            draw_used_block(m, block_000e, colour_0010);
        }
        put(m, prize_gate_0201, 0xff);
        free_slot(m, prizes, i);
        decrement(m, prizes_running_001e);
    }
}

void step_crumble_slot(EngineCMachine& m) {
    const int i = next_index(m, crumble_index_cbef, crumbles.count);
    const std::uint8_t c = get(m, at(crumbles.state, i));
    if (c == 0) return;
    const std::uint16_t a = slot_address(m, crumbles, i);
    set_block(m, a);
    // Finishing frees the slot and lowers the family's running count.
    auto finish = [&] {
        free_slot(m, crumbles, i);
        decrement(m, crumbles_running_006b);
    };
    switch (c) {
        case 1: {
            // One stage per visit. A cell that is no longer 0x53 or 0x52 on the first visit ends
            // the slot at once; otherwise the cell goes 0x2E, 0x2F, empty, and the fourth visit
            // frees the slot.
            const std::uint8_t code = get(m, a);
            if (code == crumble_a || code == crumble_b) {
                put(m, a, crumble_2);
                put(m, at(crumbles.state, i), 2);
            } else {
                finish();
            }
            break;
        }
        case 2:
            put(m, a, crumble_3);
            put(m, at(crumbles.state, i), 3);
            break;
        case 3:
            put(m, a, 0);
            put(m, at(crumbles.state, i), 4);
            break;
        default:
            finish();
            break;
    }
}

void add_bump_slot(EngineCMachine& m) {
    // The highest free slot is taken, using the state in bump_state_00d9 and the current block
    // pointer. If all eight slots are busy, the request is dropped.
    for (int d = bumps.count - 1; d >= 0; --d) {
        if (get(m, at(bumps.state, d)) != 0) continue;
        put(m, at(bumps.state, d), get(m, bump_state_00d9));
        set_slot_address(m, bumps, d, block(m));
        return;
    }
}

void release_block_above(EngineCMachine& m, int n) {
    const std::uint16_t b = block(m);
    for (int k = 0; k < n; ++k) {
        // The cells tried are b-81 onward: two rows up, starting one column left. The search stops
        // at the first cell holding a brick's top-left code.
        const auto a = wrap16(b - 81 + k);
        set_block(m, a);
        if (m.c64_load(a) != brick_top_left) continue;
        // A bump slot is added only if the next cell is the brick's middle code; the block pointer
        // is left on the top-left cell that was found.
        if (m.c64_load(wrap16(a + 1)) == brick_top_middle) add_bump_slot(m);
        return;
    }
    // Kept: the search's pointer ends one past the last cell tried.
    set_block(m, wrap16(b - 81 + n));
}

void draw_block_frame(EngineCMachine& m, std::uint8_t frame) {
    const std::uint16_t a = block(m);
    const std::uint8_t top = get(m, at(frame_top_8e87, frame));
    const std::uint8_t bottom = get(m, at(frame_bottom_8e8d, frame));
    // Kept: each code is the previous one plus one with the carry of the previous addition,
    // which also runs from the top row's last cell into the bottom row.
    m.c64_store(a, top);
    // For example, a top code of 0xFF writes 0xFF, then 0x00 with carry set, then 0x00+1+1 = 0x02.
    auto r = morvi::adc(top, 1, false);
    m.c64_store(wrap16(a + 1), r.value);
    r = morvi::adc(r.value, 1, r.carry);
    m.c64_store(wrap16(a + 2), r.value);
    m.c64_store(wrap16(a + row_length), bottom);
    r = morvi::adc(bottom, 1, r.carry);
    m.c64_store(wrap16(a + row_length + 1), r.value);
    r = morvi::adc(r.value, 1, r.carry);
    m.c64_store(wrap16(a + row_length + 2), r.value);
}

void clear_block(EngineCMachine& m, Addr pointer, bool full) {
    const std::uint16_t a = m.ram_word(pointer);
    // The top row is always cleared; full also clears the row below.
    if (full) {
        for (int k = 0; k < 3; ++k) m.c64_store(wrap16(a + row_length + k), 0);
    }
    clear_top(m, a);
}

void fill_block_colour(EngineCMachine& m, Addr address, std::uint8_t value) {
    for (int k = 0; k < 6; ++k) {
        // address is a colour RAM address here; the six cells cover the 3x2 block.
        m.c64_store(wrap16(address + (k / 3) * row_length + k % 3), value);
    }
}

void draw_used_block(EngineCMachine& m, Addr pointer, Addr colour_pointer) {
    // Writes codes 0x4C to 0x51 with colour 8 over the 3x2 block and leaves the colour address in
    // colour_pointer.
    const std::uint16_t a = m.ram_word(pointer);
    const auto c = static_cast<std::uint16_t>(a | 0x1000);
    m.set_ram_word(colour_pointer, c);
    for (int k = 0; k < 6; ++k) {
        const int offset = (k / 3) * row_length + k % 3;
        m.c64_store(wrap16(a + offset), wrap8(used_block_first + k));
        m.c64_store(wrap16(c + offset), used_block_colour);
    }
}

void shift_backdrop(EngineCMachine& m) {
    const std::uint8_t a = get(m, backdrop_columns_00e1);
    const std::uint8_t b = get(m, at(backdrop_columns_00e1, 1));
    const std::uint8_t k = get(m, at(backdrop_columns_00e1, 2));
    // The column at each piece's stored start, one right of its drawn cells, is erased. Each call
    // then moves every piece one column left, wrapping from 0 to 39.
    put(m, cell_at(2, a), 0);
    put(m, cell_at(3, a), 0);
    put(m, cell_at(3, b), 0);
    put(m, cell_at(4, b), 0);
    draw_piece(m, 2, a, 4, 0, 0, false);
    draw_piece(m, 3, b, 4, 0, 0, false);
    put(m, cell_at(2, k), 0);
    put(m, cell_at(3, k), 0);
    // The third piece is five cells wide and comes from the backdrop tables; the first two are
    // four-cell pieces from the built-in codes.
    draw_piece(m, 2, k, 5, backdrop_top_897a, backdrop_bottom_897f, true);
    put(m, backdrop_columns_00e1, backdrop_wrap(a));
    put(m, at(backdrop_columns_00e1, 1), backdrop_wrap(b));
    put(m, at(backdrop_columns_00e1, 2), backdrop_wrap(k));
}

void animate_charset(EngineCMachine& m) {
    // The phase counts down and restarts at $372C; the switch byte decides whether 0 counts.
    const std::uint8_t restart = get(m, charset_restart_372c);
    std::uint8_t q = wrap8(get(m, charset_phase_8e24) - 1);
    // With the switch value, the phase restarts on reaching 0, so phase 0 is skipped. Otherwise it
    // restarts only when it drops below 0, so phase 0 runs.
    if (get(m, charset_switch_3729) == switch_opcode ? q == 0 : (q & 0x80) != 0) q = restart;
    put(m, charset_phase_8e24, q);
    const std::uint16_t frames =
        morvi::word(get(m, at(charset_low_8e2c, q)), get(m, at(charset_high_8e33, q)));
    m.set_ram_word(charset_frames_00a0, frames);
    if (q == wheel_phase) {
        turn_wheel(m);
        return;
    }
    // Phases 0 to 2 are skipped while the hold byte is non-zero. Phase 5 toggles that byte between
    // 1 and 0 once it is low, so these phases run every other time.
    if (q <= 2 && get(m, charset_hold_cf7f) != 0) return;

    std::uint8_t g = wrap8(get(m, at(charset_frames_02f9, q)) - 1);
    // Each phase counts its own frame down, and h = 2*g indexes a word table. For example g=2
    // gives h=4, and o is read from frames+4.
    if (g & 0x80) g = get(m, at(charset_restarts_8e25, q));
    put(m, at(charset_frames_02f9, q), g);
    const std::uint8_t h = wrap8(2 * g);
    const std::uint16_t o = m.ram_word(wrap16(frames + h));
    m.set_ram_word(charset_frame_00a2, o);

    switch (q) {
        case 0:
            copy_bytes(m, o, charset_c680, 24);
            break;
        case 1: {
            const std::uint8_t left = get(m, at(wave_bytes_1ad8, h));
            const std::uint8_t right = get(m, at(wave_bytes_1ad8, h + 1));
            for (int k = 0; k < 8; ++k) {
                // Shifted copies of the two wave bytes are laid out symmetrically. Left=0x80 fills
                // bytes 7 down to 0, and 8 to 15, with 0x80, 0x40 and so on down to 0x01.
                put(m, at(charset_c530, 7 - k), wrap8(left >> k));
                put(m, at(charset_c530, 8 + k), wrap8(left >> k));
                put(m, at(charset_c530, 23 - k), wrap8(right << k));
                put(m, at(charset_c530, 24 + k), wrap8(right << k));
            }
            break;
        }
        case 4:
            copy_bytes(m, o, charset_c760, 48);
            break;
        case 5: {
            for (int k = 0; k < 8; ++k) {
                const std::uint8_t v = get(m, at(o, k));
                put(m, at(charset_c0d8, k), v);
                // The same eight bytes go to every third sprite byte from $EAE9, which is one byte
                // column of the sprite rows.
                put(m, at(sprite_bytes_eae9, 3 * k), v);
            }
            // Each byte changes in place and is copied one lower.
            struct Twist {
                int from;
                std::uint8_t mask;
            };
            constexpr std::array<Twist, 4> twists{{{5, 0xff}, {6, 0xde}, {7, 0x7a}, {8, 0x65}}};
            for (const auto& t : twists) {
                const std::uint8_t v = get(m, at(charset_c4d3, t.from)) ^ t.mask;
                put(m, at(charset_c4d3, t.from), v);
                // Bytes 5 to 8 are XORed with their masks and copied to bytes 4 to 1. Byte 9 is
                // rotated and copied to byte 0.
                put(m, at(charset_c4d3, 9 - t.from), v);
            }
            const std::uint8_t v = rotate_left2(get(m, at(charset_c4d3, 9)));
            put(m, at(charset_c4d3, 9), v);
            put(m, charset_c4d3, v);
            const std::uint8_t hold = wrap8(get(m, charset_hold_cf7f) - 1);
            // When the hold would drop below zero it becomes 1 instead. For example, 0 becomes 1
            // and 1 becomes 0.
            put(m, charset_hold_cf7f, (hold & 0x80) ? 1 : hold);
            break;
        }
        case 6: {
            // The second source pointer replaces charset_frames_00a0 and supplies the next 16
            // definition bytes.
            const std::uint16_t second = m.ram_word(at(charset_second_8e70, h));
            m.set_ram_word(charset_frames_00a0, second);
            copy_bytes(m, o, charset_c680, 16);
            copy_bytes(m, second, charset_c690, 16);
            break;
        }
        default: {
            // Phase 2 and any phase above 6.
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t v = get(m, at(o, k));
                // The 13 source bytes are spread in mirrored pairs. Bytes 0-3 go to 20-23 and 3-0,
                // bytes 4-8 to 28-32, 11-7 and $C793 4-0, and bytes 9-12 to 36-39 and 19-16.
                put(m, at(charset_c234, 20 + k), v);
                put(m, at(charset_c234, 3 - k), v);
            }
            for (int k = 0; k < 5; ++k) {
                const std::uint8_t v = get(m, at(o, 4 + k));
                put(m, at(charset_c234, 28 + k), v);
                put(m, at(charset_c234, 11 - k), v);
                put(m, at(charset_c793, 4 - k), v);
            }
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t v = get(m, at(o, 9 + k));
                put(m, at(charset_c234, 36 + k), v);
                put(m, at(charset_c234, 19 - k), v);
            }
            break;
        }
    }
}

}  // namespace scroll

}  // namespace engine_c
