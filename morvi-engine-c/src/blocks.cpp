// Collectibles, the blocks the player's head hits and their effects, the collectible and
// life counts, the score, and the status line with its form icon and timer digits.
#include "morvi/engine_c/blocks.hpp"

#include <array>
#include <cstdint>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/scroll.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;
using ram::at;
using ram::get;
using ram::put;
using namespace play_addr;

constexpr int row_length = 40;

// Collectible cells: codes of the four corners and the offset of the top-left corner.
struct Corner {
    std::uint8_t code;
    int to_top_left;
};
// Each corner code is mapped to the offset that, added to its touch cell's base, moves $000E onto
// the collectible's top-left cell. For example, probe cell 3 (base 80) holding $A8 gives 80 + 40 =
// 120.
constexpr std::array<Corner, 4> corners{{{0xa6, 41}, {0xa7, 1}, {0xa8, 40}, {0xa9, 0}}};
constexpr std::uint8_t collectible_bottom_left = 0xa7;
constexpr std::uint8_t collectible_top_left = 0xa6;
// Probe cells looked at for a collectible, in order, with their offset from ($000E).
struct Touch {
    int cell;
    int base;
};
// Touch entries are tried in this order and the search stops at the first flagged cell, so a
// collectible seen in cell 0 wins over one in cell 3.
constexpr std::array<Touch, 4> touches{{{0, 0}, {3, 80}, {2, 2}, {5, 82}}};

// Block kinds by signature.
constexpr std::uint8_t special_block = 0x81;
constexpr std::uint8_t prize_block = 0xd5;
constexpr std::uint8_t multi_prize_block = 0x73;
constexpr std::uint8_t breakable_brick = 0x74;
constexpr std::uint8_t bumpable_brick = 0xcc;
// Bottom-row codes (left, middle, right) of blocks and of bricks that need a form.
constexpr std::uint8_t block_bottom_left = 0x49;
constexpr std::uint8_t brick_bottom_left = 0x43;

constexpr std::uint8_t used_block_first = 0x4c;
constexpr std::uint8_t used_block_colour = 8;
constexpr std::uint8_t block_points = 0x50;
constexpr std::uint8_t collectible_points = 0x25;
constexpr std::uint8_t prize_counter = 24;
constexpr int bump_slots = 8;
constexpr int break_slots = 4;
constexpr int prize_slots = 3;

// Sounds.
constexpr std::uint8_t sound_collect = 2;
constexpr std::uint8_t sound_break = 6;
constexpr std::uint8_t sound_life = 8;
constexpr std::uint8_t sound_special = 9;

// Status line: the form sprite, the icon's colour cells and the form glyphs' characters.
constexpr int form_graphic_bytes = 48;
constexpr std::array<int, 6> icon_cells{8, 9, 10, 48, 49, 50};
constexpr std::array<int, 6> form_glyphs{3, 26, 8, 10, 11, 16};
constexpr std::array<int, 6> timer_colour_cells{34, 35, 36, 37, 76, 77};
constexpr std::uint8_t digit_zero = 0x30;

std::uint16_t block(const EngineCMachine& m) { return m.ram_word(block_000e); }
void set_block(EngineCMachine& m, std::uint16_t a) { m.set_ram_word(block_000e, a); }

// The highest free slot of a family, or -1.
int free_slot(const EngineCMachine& m, Addr states, int count) {
    for (int k = count - 1; k >= 0; --k) {
        if (get(m, at(states, k)) == 0) return k;
    }
    return -1;
}

// The same block started again while its slot still runs.
bool just_started(const EngineCMachine& m, Addr running, Addr last) {
    const std::uint8_t low = morvi::lo(block(m));
    const std::uint8_t l = get(m, last);
    return get(m, running) != 0 && (l == low || l == wrap8(low + 1));
}

// Starts a bump or break slot for the block at ($000E).
void start_slot(EngineCMachine& m, Addr states, Addr low, Addr high, int count, Addr running,
                Addr last) {
    const int d = free_slot(m, states, count);
    if (d < 0 || just_started(m, running, last)) return;
    put(m, running, wrap8(get(m, running) + 1));
    put(m, at(states, d), 1);
    const std::uint16_t a = block(m);
    put(m, last, morvi::lo(a));
    put(m, at(low, d), morvi::lo(a));
    put(m, at(high, d), morvi::hi(a));
    blocks::add_score(m, score_cbf0, block_points);
}

// The entry wraps to 8 bits before it indexes the split low and high tables. The resulting address
// is left in the word at $0002 for the caller to read.
void copy_form_graphic(EngineCMachine& m, int entry) {
    const auto e = wrap8(entry);
    m.set_ram_word(pointer_0002, morvi::word(get(m, at(form_graphic_low_26ce, e)),
                                             get(m, at(form_graphic_high_26d7, e))));
}

// Both the sprite copy and the icon glyphs depend on the form byte at $00FD. Entry n + 1 is used
// for the sprite and entry n for the icon, so form 2 reads entries 3 and 2.
void full_refresh(EngineCMachine& m) {
    const std::uint8_t n = get(m, form_00fd);
    // The form's sprite frame $AC.
    copy_form_graphic(m, n + 1);
    const std::uint16_t sprite = m.ram_word(pointer_0002);
    for (int i = 0; i < form_graphic_bytes; ++i) {
        put(m, at(form_sprite_eb0f, i), get(m, at(sprite, i)));
    }
    // Objects drawn with the form's frame take the form's colour.
    if (get(m, room_state_00c8) == 0) {
        // Only slots 7 down to 4 are checked, and only those whose kind is 3-18 and whose current
        // frame is $AC. For form 0 their turn frames are left as they are.
        for (int k = 7; k >= 4; --k) {
            const std::uint8_t kind = get(m, at(item_kind_0222, k));
            if (kind < 3 || kind > 18 || get(m, at(item_frame_020e, k)) != 0xac) continue;
            if (n != 0) {
                put(m, at(item_last_right_0213, k), 0xac);
                put(m, at(item_first_left_0218, k), 0xac);
            }
            const std::uint8_t c = get(m, at(form_colour_7a6c, n));
            put(m, at(item_colour_0277, k), c);
            m.vic[vic_reg::sprite_colour(k)] = c;
            // A colour with bit 7 set clears the slot's bit in $D01C; any other colour sets it.
            if (c & 0x80) {
                m.vic[vic_reg::sprite_multicolour_d01c] &= get(m, at(bit_clear_4c3f, k));
            } else {
                m.vic[vic_reg::sprite_multicolour_d01c] |= get(m, at(bit_set_4c37, k));
            }
        }
    }
    // The status area's colours for the in-game interrupt.
    if (n == 1) {
        put(m, status_d023_3301, 7);
        put(m, status_d016_32f7, 23);
    } else if (n == 4) {
        put(m, status_d023_3301, 5);
        put(m, status_d016_32f7, 23);
    } else {
        put(m, status_d023_3301, get(m, stage_colour_010b));
        put(m, status_d016_32f7, 7);
    }
    // Only the low nibble of the icon colour is stored, into all six icon colour cells.
    const std::uint8_t icon = get(m, at(form_icon_colour_26e0, n)) & 0x0f;
    for (const int cell : icon_cells) m.colour_ram[static_cast<std::size_t>(cell)] = icon;
    // The form's icon: 16 rows of 3 bytes into six glyphs.
    copy_form_graphic(m, n);
    const std::uint16_t glyph = m.ram_word(pointer_0002);
    for (int r = 0; r < 16; ++r) {
        for (int b = 0; b < 3; ++b) {
            // Rows 0-7 fill the first three glyphs and rows 8-15 the last three. For example, r =
            // 10 and b = 1 give index 4, which is character 11, so byte 32 of the graphic goes to
            // charset offset 90.
            const int ch = form_glyphs[static_cast<std::size_t>((r / 8) * 3 + b)];
            put(m, at(charset_c000, 8 * ch + r % 8), get(m, at(glyph, 3 * r + b)));
        }
    }
}

void set_cursor(EngineCMachine& m, std::uint8_t column, std::uint8_t row) {
    put(m, cursor_column_0024, column);
    put(m, cursor_row_0025, row);
}

}  // namespace

namespace blocks {

// Sets $000E to the cell address at $0310 minus one, the base that the touch offsets and the head
// bump count from. A coarse value that is nonzero without bit 7 goes straight to the head bump.
// Otherwise only the first of the four probe cells flagged as collectible is examined; if its code
// is none of the four corners, or no cell is flagged, the head bump runs instead.
void check_player_cells(EngineCMachine& m) {
    set_block(m, wrap16(m.ram_word(cell_address_0310) - 1));
    const std::uint8_t coarse = get(m, coarse_0014);
    if (coarse != 0 && !(coarse & 0x80)) {
        head_bump(m);
        return;
    }
    int offset = -1;
    for (const auto& t : touches) {
        if (!(get(m, at(probe_attrs_0045, t.cell)) & cell_bit::collectible)) continue;
        const std::uint8_t c = get(m, at(probe_codes_0039, t.cell));
        for (const auto& corner : corners) {
            if (corner.code == c) offset = t.base + corner.to_top_left;
        }
        if (offset < 0) {
            head_bump(m);
            return;
        }
        break;
    }
    if (offset < 0) {
        head_bump(m);
        return;
    }
    put(m, effect_request_00d5, sound_collect);
    const auto w = wrap16(block(m) + offset);
    set_block(m, w);
    // When the cell a row below holds the bottom-left code, both left cells are cleared; when only
    // the top-left code is found, just that cell is. The right column is cleared in every case.
    // Bump state 3 is then set before the block above is released.
    if (m.c64_load(wrap16(w + row_length)) == collectible_bottom_left) {
        m.c64_store(wrap16(w + row_length), 0);
        m.c64_store(w, 0);
    } else if (m.c64_load(w) == collectible_top_left) {
        m.c64_store(w, 0);
    }
    m.c64_store(wrap16(w + 1), 0);
    m.c64_store(wrap16(w + row_length + 1), 0);
    put(m, bump_state_00d9, 3);
    scroll::release_block_above(m, 2);
    count_collectible(m);
}

// Acts only when $0017 is 1 and probe cell 10 is not solid. The code below the head is read from
// probe cell 1.
void head_bump(EngineCMachine& m) {
    if (get(m, vertical_0017) != 1 || (get(m, at(probe_attrs_0045, 10)) & cell_bit::solid)) return;
    const std::uint8_t c = get(m, at(probe_codes_0039, 1));
    auto move_onto = [&](std::uint8_t left) {
        // s is 2 for the left code, 1 for the middle and 0 for the right, so $000E always moves
        // onto the block's right cell. The probe column moves by s + 1; for example, $44 moves the
        // block by 1 and the column by 2.
        const int s = 2 - (c - left);
        set_block(m, wrap16(block(m) + s));
        put(m, probe_column_00db, wrap8(get(m, probe_column_00db) + s + 1));
        return block_signature(m);
    };
    // Bricks react only while the form byte is nonzero; blocks react in any form.
    if (get(m, form_00fd) != 0 && c >= brick_bottom_left && c <= brick_bottom_left + 2) {
        const std::uint8_t kind = move_onto(brick_bottom_left);
        if (kind == multi_prize_block) {
            start_prize(m, 0xff);
        } else if (kind == breakable_brick) {
            start_break(m);
        } else if (kind == bumpable_brick) {
            start_bump(m);
        }
        return;
    }
    if (c >= block_bottom_left && c <= block_bottom_left + 2) {
        const std::uint8_t kind = move_onto(block_bottom_left);
        if (kind == special_block) {
            put(m, special_block_02dc, 0xff);
            put(m, effect_request_00d5, sound_special);
            draw_used_block(m);
        } else if (kind == prize_block) {
            start_prize(m, 0);
        }
    }
}

// Adds the three codes of the top row as the 6502 ADC would, with the carry of the first sum fed
// into the second. For example, $80, $90 and $10 give $10 with carry, then $10 + $10 + 1 = $21.
std::uint8_t block_signature(const EngineCMachine& m) {
    const std::uint16_t a = m.ram_word(block_000e);
    const auto first = morvi::adc(m.c64_load(a), m.c64_load(wrap16(a + 1)), false);
    return morvi::adc(first.value, m.c64_load(wrap16(a + 2)), first.carry).value;
}

// The word at $0010 copies $000E with bit 4 of the high byte set; for example, $C4A0 becomes
// $D4A0.
void set_colour_pointer(EngineCMachine& m) {
    put(m, colour_0010, get(m, block_000e));
    put(m, at(colour_0010, 1), get(m, at(block_000e, 1)) | 0x10);
}

void start_bump(EngineCMachine& m) {
    start_slot(m, bump_state_8d80, bump_low_8d88, bump_high_8d90, bump_slots, bumps_running_0069,
               last_bump_006a);
}

// The checks are repeated here so that the break sound is requested only when start_slot will
// really take a slot.
void start_break(EngineCMachine& m) {
    const int d = free_slot(m, break_state_8dd0, break_slots);
    if (d < 0 || just_started(m, breaks_running_002e, last_break_002d)) return;
    put(m, effect_request_00d5, sound_break);
    start_slot(m, break_state_8dd0, break_low_8dc8, break_high_8dcc, break_slots,
               breaks_running_002e, last_break_002d);
}

// The free slot is checked before anything is written. A nonzero kind skips the repeat check but
// stops when the gate byte is 0. The gate then counts up, and a gate of $FF wraps to 0, which
// closes it. The multi-prize count goes 0 → $FF (drawing the used block), any value with bit 7 →
// 13, else down by one.
void start_prize(EngineCMachine& m, std::uint8_t kind) {
    const int f = free_slot(m, prize_state_8dd4, prize_slots);
    if (f < 0) return;
    put(m, at(prize_kind_8dde, f), kind);
    if (kind != 0) {
        const std::uint8_t gate = get(m, prize_gate_0201);
        if (gate == 0) return;
        put(m, prize_gate_0201, wrap8(gate + 1));
        const std::uint8_t count = get(m, multi_prize_0202);
        if (count == 0) {
            draw_used_block(m);
            put(m, multi_prize_0202, 0xff);
        } else if (count & 0x80) {
            put(m, multi_prize_0202, 13);
        } else {
            put(m, multi_prize_0202, wrap8(count - 1));
        }
    } else if (just_started(m, prizes_running_001e, last_prize_00da)) {
        return;
    }
    const std::uint16_t a = block(m);
    put(m, last_prize_00da, morvi::lo(a));
    // Once the stage-clear byte is nonzero, every prize block is drawn as used at once.
    if (get(m, stage_clear_02d3) != 0) draw_used_block(m);
    set_colour_pointer(m);
    put(m, prizes_running_001e, wrap8(get(m, prizes_running_001e) + 1));
    put(m, prize_shown_0094, 1);
    put(m, at(prize_state_8dd4, f), 1);
    scroll::fill_block_colour(m, m.ram_word(colour_0010), 1);
    put(m, effect_request_00d5, sound_collect);
    put(m, at(prize_low_8dd8, f), morvi::lo(a));
    put(m, at(prize_high_8ddb, f), morvi::hi(a));
    // The prize sprite rises from the block.
    put(m, at(prize_y_008c, f), get(m, at(prize_y_4c1b, get(m, probe_row_008f))));
    const std::uint8_t column = get(m, probe_column_00db);
    std::uint8_t high = get(m, prize_x_high_0090);
    // Column bit 5 sets the slot's X high bit. For example, column 35 with fine scroll 3 gives 8 ×
    // 35 + 3 = 283: low byte 27, high bit set.
    if (column & 0x20) {
        high |= get(m, at(bit_set_4c37, f));
    } else {
        high &= get(m, at(bit_clear_4c3f, f));
    }
    put(m, prize_x_high_0090, high);
    put(m, at(prize_x_0089, f), wrap8(8 * column + get(m, fine_scroll_0067)));
    put(m, at(prize_count_0091, f), prize_counter);
    count_collectible(m);
}

// The six cells form two rows of three. k = 4 lands at offset 41 with code $50, and every cell
// gets colour 8 in the cells that the word at $0010 points at.
void draw_used_block(EngineCMachine& m) {
    set_colour_pointer(m);
    const std::uint16_t a = block(m);
    const std::uint16_t c = m.ram_word(colour_0010);
    for (int k = 0; k < 6; ++k) {
        const int offset = (k / 3) * row_length + k % 3;
        m.c64_store(wrap16(a + offset), wrap8(used_block_first + k));
        m.c64_store(wrap16(c + offset), used_block_colour);
    }
}

// The count is a BCD byte; the step from $99 to $00 carries, adding a BCD life, requesting the
// life sound and setting the status request to $FF. That value makes update_hud reprint the lives.
// Every collectible also adds $25 to the score.
void count_collectible(EngineCMachine& m) {
    const auto count = morvi::bcd_add(get(m, collectibles_00fe), 1, false);
    put(m, collectibles_00fe, count.value);
    if (count.carry) {
        put(m, lives_00fb, morvi::bcd_add(get(m, lives_00fb), 1, false).value);
        put(m, effect_request_00d5, sound_life);
        put(m, status_request_02da, 0xff);
    }
    add_score(m, score_cbf0, collectible_points);
}

// Three BCD bytes with the least significant first. For example, 95 12 00 plus $25 gives 20 13 00,
// read as 001320. A carry out of the top byte clamps all three bytes to $99.
void add_score(EngineCMachine& m, Addr number, std::uint8_t value) {
    std::array<std::uint8_t, 3> digits{};
    bool carry = false;
    for (int i = 0; i < 3; ++i) {
        const auto sum = morvi::bcd_add(get(m, at(number, i)), i == 0 ? value : 0, carry);
        digits[static_cast<std::size_t>(i)] = sum.value;
        carry = sum.carry;
    }
    if (carry) digits = {0x99, 0x99, 0x99};
    for (int i = 0; i < 3; ++i) put(m, at(number, i), digits[static_cast<std::size_t>(i)]);
}

// Writes to the line that the line tables give for cursor row + 1 and leaves that line's address
// in $0004. The high nibble is printed first, so $47 prints codes $34 then $37, and the column
// grows by 2.
void print_bcd(EngineCMachine& m, std::uint8_t value) {
    const std::uint8_t j = wrap8(get(m, cursor_row_0025) + 1);
    const std::uint16_t row =
        morvi::word(get(m, at(line_table_low_8de2, j)), get(m, at(line_table_high_8e00, j)));
    m.set_ram_word(text_pointer_0004, row);
    const std::uint8_t column = get(m, cursor_column_0024);
    m.c64_store(wrap16(row + column), wrap8(digit_zero + (value >> 4)));
    m.c64_store(wrap16(row + wrap8(column + 1)), wrap8(digit_zero + (value & 0x0f)));
    put(m, cursor_column_0024, wrap8(column + 2));
}

// A request of 0 runs the full refresh and reprints the lives; a request with bit 7 reprints only
// the lives. Either way the request becomes 1, so later frames skip both. The score is printed
// from its top byte down to fill columns 0-5, and the collectibles at column 16.
void update_hud(EngineCMachine& m) {
    const std::uint8_t request = get(m, status_request_02da);
    if (request == 0) full_refresh(m);
    if (request == 0 || (request & 0x80)) {
        set_cursor(m, 22, 1);
        print_bcd(m, get(m, lives_00fb));
        put(m, status_request_02da, 1);
    }
    set_cursor(m, 0, 1);
    for (int i = 2; i >= 0; --i) print_bcd(m, get(m, at(score_cbf0, i)));
    put(m, cursor_column_0024, 16);
    print_bcd(m, get(m, collectibles_00fe));
    set_cursor(m, 40, 24);
    print_bcd(m, get(m, timer_high_00cb));
    print_bcd(m, get(m, timer_00ca));
    // Leading zeros of the timer become blanks; the last digit always shows.
    int o = 0;
    while (o < 3 && get(m, at(timer_digits_cbe8, o)) == digit_zero) {
        put(m, at(timer_cells_c84a, o), 0);
        ++o;
    }
    for (; o < 4; ++o) put(m, at(timer_cells_c84a, o), get(m, at(timer_digits_cbe8, o)));
    // Under 20 time units the timer flashes.
    if (get(m, timer_high_00cb) == 0 && get(m, timer_00ca) < 0x20) {
        const int index = (get(m, frame_counter_00c5) >> 1) & 0x07;
        const std::uint8_t c = get(m, at(timer_flash_27a7, index)) & 0x0f;
        for (const int cell : timer_colour_cells) m.colour_ram[static_cast<std::size_t>(cell)] = c;
    }
}

}  // namespace blocks

}  // namespace engine_c
