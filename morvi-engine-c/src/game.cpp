// Stage set-up and the map: the stage record, its name and variants, the shapes drawn into
// the map buffer and the window of the map on the screen.
#include "morvi/engine_c/game.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <vector>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"
#include "morvi/engine_c/text.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap8;
using ram::at;

// Both the stage name and the list of shape records end at this byte.
constexpr std::uint8_t end_byte = 0xff;
// Shape cells holding this code are skipped, so the map byte already beneath shows through.
constexpr std::uint8_t transparent = 0x1c;
// Rows 4 to 23 inclusive make 20 map rows. Each row is a 256-byte page whose high byte is the row
// number, so row 4 starts at $0400 and the page after row 23 is $1800.
constexpr int first_map_row = 4;
constexpr int last_map_row = 23;
constexpr int record_size = 16;
// Stage numbers from this value up take their record from the special table, at index t - 100.
constexpr std::uint8_t first_special = 100;
constexpr std::uint8_t name_row = 16;
// Reads that have gone round the whole memory without meeting an end never meet one.
constexpr long whole_memory = 0x10000;

constexpr std::int64_t clear_map_burn = 56520;
constexpr std::uint16_t clear_map_resume = 0x8c23;

// Writes `value` into `count` bytes from `first` upward. A count of zero writes nothing.
void fill(EngineCMachine& m, Addr first, int count, std::uint8_t value) {
    for (int i = 0; i < count; ++i) m.set_ram(at(first, i), value);
}

// Swaps two blocks of `count` bytes, one byte pair at a time, from the lowest offset up.
void exchange(EngineCMachine& m, Addr a, Addr b, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t t = m.ram(at(a, i));
        m.set_ram(at(a, i), m.ram(at(b, i)));
        m.set_ram(at(b, i), t);
    }
}

// The screen line of row `row` from the line table, and its colour line.
Addr screen_line(const EngineCMachine& m, int row) {
    // The entry for row r sits at offset r + 1 in both halves of the table: the low byte from one
    // half, the high byte from the other.
    return morvi::word(m.ram(at(addr::line_table_low_8de2, row + 1)),
                       m.ram(at(addr::line_table_high_8e00, row + 1)));
}
// Keeps the low byte and sets bit 4 of the high byte. For example, screen $C828 gives colour line
// $D828.
Addr colour_line(Addr screen) {
    return morvi::word(morvi::lo(screen), static_cast<std::uint8_t>(morvi::hi(screen) | 0x10));
}

// Only the low nibble of the per-code colour byte is kept.
std::uint8_t char_colour(const EngineCMachine& m, std::uint8_t code) {
    return m.ram(at(addr::char_colours_bf00, code)) & 0x0f;
}

// The graphics, colours and code of the stage's variants; a block moves only when the stage
// needs the variant that is not in place, which its marker byte tells.
void put_variants(EngineCMachine& m) {
    const std::uint8_t v = m.ram(addr::stage_background_0109);
    // The switch is 0 when the low nibble of the stage's background byte is nonzero, otherwise 6.
    m.set_ram(addr::background_switch_44e5, (v & 0x0f) != 0 ? 0 : 6);

    const bool bit6 = (v & 0x40) != 0;
    const bool marker6 = m.ram(addr::marker_be7f) != 0;
    // Equal means the wrong variant is in place. After the swap the markers are set to the
    // opposite of bit 6, so a second call with the same stage leaves the block alone.
    if (bit6 == marker6) {
        fill(m, addr::marker_be7f, 4, bit6 ? 0 : 1);
        exchange(m, addr::variant_c3f8, addr::variant_546f, 32);
    }
    const bool bit4 = (v & 0x10) != 0;
    const std::uint8_t marker4 = m.ram(addr::marker_bfaa);
    // The marker is the first byte of the 14-byte block swapped next, so the swap itself brings in
    // the other variant's marker, 5 or 6.
    if ((bit4 && marker4 != 5) || (!bit4 && marker4 != 6)) {
        exchange(m, addr::marker_bfaa, addr::variant_ffbf, 14);
        exchange(m, addr::variant_c550, addr::variant_52ff, 112);
    }
    const bool bit7 = (v & 0x80) != 0;
    const std::uint8_t marker7 = m.ram(addr::marker_bfb8);
    // As above: the marker heads the 22 swapped bytes, and 10 or 1 tells which variant is in
    // place.
    if ((bit7 && marker7 != 10) || (!bit7 && marker7 != 1)) {
        exchange(m, addr::marker_bfb8, addr::variant_ffcd, 22);
        exchange(m, addr::variant_c5c0, addr::variant_536f, 176);
    }

    const std::uint8_t w = m.ram(addr::stage_colour_010a);
    m.set_ram(addr::variant_bfcf, (w & 0x0f) == 8 ? 11 : 15);
    // Bit 7 of the marker byte is compared with bit 5 of the stage byte. The marker lies inside
    // the 80-byte block that is exchanged.
    if (((m.ram(addr::marker_c6d1) >> 7) & 1) == ((v >> 5) & 1)) {
        exchange(m, addr::variant_c6d0, addr::variant_541f, 80);
    }
    m.set_ram(addr::variant_bfd9, (w & 0x80) != 0 ? 0 : 6);
    // Eight bytes are set all-on or all-off by bit 6 of the colour byte. The next fill uses bit 5
    // with the sense reversed.
    fill(m, addr::variant_c6c8, 8, (w & 0x40) != 0 ? 0xff : 0);
    fill(m, addr::variant_c7c0, 8, (w & 0x20) != 0 ? 0 : 0xff);
}

// One shape record, read from the shape-record pointer.
struct ShapeRecord {
    // Shape number 0-127, taken from the first byte with its top bit cleared.
    std::uint8_t shape = 0;
    std::uint8_t column = 0;
    std::uint8_t row = 0;  // map row
    int across = 0;        // horizontal repeats, 1-256
    int down = 0;          // vertical repeats, 1-256
    int length = 0;        // bytes of the record
};

// A repeat count of 0 means 256.
int repeats(int count) { return count == 0 ? 256 : count; }

// Three layouts. If the top bit of f is clear and b2 < 20, the record is five bytes: row b2 + 4,
// across from byte 3, down from byte 4. If the top bit is clear and b2 >= 20, it is four bytes:
// row (b2 & 31) + 4, down from the top three bits of b2, so b2 = 0x45 gives row 9, down 2. If the
// top bit is set, it is three bytes: b2 = 0xE3 gives row 7, across 4, down 2.
ShapeRecord read_record(const EngineCMachine& m, Addr p, std::uint8_t f) {
    ShapeRecord r;
    r.shape = f & 0x7f;
    r.column = m.ram(at(p, 1));
    const std::uint8_t b2 = m.ram(at(p, 2));
    if (f < 0x80 && b2 < 20) {
        r.row = wrap8(b2 + first_map_row);
        r.across = repeats(m.ram(at(p, 3)));
        r.down = repeats(m.ram(at(p, 4)));
        r.length = 5;
    } else if (f < 0x80) {
        r.row = wrap8((b2 & 0x1f) + first_map_row);
        r.across = repeats(m.ram(at(p, 3)));
        // A top field of 0 here becomes 256 repeats, as with b2 = 20.
        r.down = repeats(b2 >> 5);
        r.length = 4;
    } else {
        r.row = wrap8((b2 & 0x1f) + first_map_row);
        r.across = (b2 >> 6) + 1;
        r.down = 1 + ((b2 >> 5) & 1);
        r.length = 3;
    }
    return r;
}

// Rows outside 4-23, including rows wrapped past 255, are off the map.
bool on_map(std::uint8_t row) { return row >= first_map_row && row <= last_map_row; }

// The shape table holds one word per shape. Each shape starts with width - 1 and height - 1,
// followed by height rows of width codes. Every shape row is drawn at its base row and again every
// height rows, r.down times. Each copy is repeated r.across times, width columns apart.
void draw_shape(EngineCMachine& m, const ShapeRecord& r) {
    const Addr shape = m.ram_word(at(addr::shapes_8757, 2 * r.shape));
    const std::uint8_t width_less = m.ram(shape);
    const std::uint8_t height_less = m.ram(at(shape, 1));
    // The two size bytes are also left in zero page at $000A/$000B.
    m.set_ram(addr::text_colour_000a, width_less);
    m.set_ram(at(addr::text_colour_000a, 1), height_less);
    const int w = width_less + 1;
    const int h = height_less + 1;
    Addr shape_row = at(shape, 2);
    std::uint8_t base = r.row;
    for (int i = 0; i < h; ++i) {
        std::uint8_t row = base;
        // The downward repeats of a shape row stop at the first row off the map. Rows that were
        // never drawn are not reached again by later shape rows.
        for (int left = r.down; left > 0 && on_map(row); --left) {
            std::uint8_t column = r.column;
            for (int k = 0; k < r.across; ++k) {
                // The low byte is the column and the high byte is the row page. Columns past 255
                // wrap within the same page.
                const Addr cell = morvi::word(column, row);
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t code = m.ram(at(shape_row, x));
                    if (code != transparent) m.set_ram(at(cell, x), code);
                }
                column = wrap8(column + w);
            }
            // Kept: the row wraps in 8 bits, as the edition's does.
            row = wrap8(row + h);
        }
        base = wrap8(base + 1);
        shape_row = at(shape_row, w);
    }
    // The routine leaves its position in zero page.
    m.set_ram(addr::text_pointer_0004, r.column);
    m.set_ram(at(addr::text_pointer_0004, 1), base);
}

}  // namespace

namespace screens {

void clear_map(MainProgram& program, EngineCMachine& machine, std::uint16_t level_resume,
               const Flow& return_to) {
    // Clears every map page from $0400 up to $1800 before leaving the text pointer at the end and
    // handing on to the Level flow.
    fill(machine, addr::stage_map_0400, addr::map_end_1800 - addr::stage_map_0400, 0);
    machine.set_ram_word(addr::text_pointer_0004, addr::map_end_1800);
    // The resume point is stored before the cycle burn and the call, which hand control back
    // through `return_to`.
    program.level_resume = level_resume;
    program.burn_cycles(clear_map_burn, clear_map_resume);
    program.call(flow_at(FlowKind::Level, 1), return_to);
}

bool setup_stage(EngineCMachine& machine) {
    auto& m = machine;
    // The stage number, and the highest ordinary stage reached.
    const std::uint8_t s = m.ram(addr::stage_00fc);
    // Only stages above 100 are rewritten to 101; stage 100 itself stays. `s` keeps the old value
    // for the checks that follow.
    if (s > first_special && m.ram(addr::special_switch_0313) != 0)
        m.set_ram(addr::stage_00fc, 101);
    // The highest stage is kept only for stages below 14.
    if (s < 14 && s > m.ram(addr::highest_stage_520f)) m.set_ram(addr::highest_stage_520f, s);

    // The stage's own graphics and code variants.
    std::uint8_t b = 0x10;
    // `e` chooses which 4 source bytes are copied: offset 0 for most stages, 4 for stage 12, 12
    // for stages 5 and 10.
    int e = 3;
    if (s == 12) {
        m.set_ram(addr::charset_phase_8e24, 6);
        m.set_ram(addr::charset_restart_372c, 6);
        b = 0xd0;
        e = 7;
    } else {
        std::uint8_t fill_byte = 0xff;
        if (s == 5 || s == 10) {
            fill_byte = 0xaa;
            e = 15;
        }
        m.set_ram(addr::charset_restart_372c, 5);
        fill(m, addr::variant_fill_c698, 8, fill_byte);
    }
    m.set_ram(addr::charset_switch_3729, b);
    for (int k = 0; k < 4; ++k) {
        m.set_ram(at(addr::variant_bfd0, k), m.ram(at(addr::variant_source_49ea, e - 3 + k)));
        m.set_ram(at(addr::variant_bed0, k), m.ram(at(addr::variant_source_49fa, e - 3 + k)));
    }

    // The stage is read again so that a rewrite to 101 counts from here on.
    const std::uint8_t t = m.ram(addr::stage_00fc);
    std::uint8_t bf8f = 6;
    // The pair table holds two stage numbers followed by a value for each. The second number is
    // tested first, so it wins if both match; otherwise the value is 6.
    if (t == m.ram(at(addr::stage_pair_49b4, 1))) {
        bf8f = m.ram(at(addr::stage_pair_49b4, 3));
    } else if (t == m.ram(addr::stage_pair_49b4)) {
        bf8f = m.ram(at(addr::stage_pair_49b4, 2));
    }
    m.set_ram(addr::variant_bf8f, bf8f);
    m.set_ram(addr::variant_449f, t == 13 ? 0xff : 0);
    // Five bytes, every other one, are set to 1 only on stage 14.
    for (int k = 0; k < 5; ++k) m.set_ram(at(addr::variant_bedb, 2 * k), t == 14 ? 1 : 0);

    // The stage record.
    const bool special = t >= first_special;
    // The table holds one word per stage, so the index is twice the stage number. `copy_16` leaves
    // the pointer just past the 16 copied bytes, at the name or the shape records.
    const Addr record = special
                            ? m.ram_word(at(addr::special_records_8fb0, 2 * (t - first_special)))
                            : m.ram_word(at(addr::stage_records_8fbc, 2 * t));
    m.set_ram_word(addr::pointer_0002, record);
    copy_16(m, addr::pointer_0002, addr::stage_record_0100);

    // An ordinary stage's name: printed, or passed over inside a room.
    bool named = false;
    if (!special) {
        const Addr q = m.ram_word(addr::pointer_0002);
        // Inside a room the name is skipped by scanning to its end byte. If there is none, the
        // first failure is kept and the set-up stops with false.
        if (m.ram(addr::room_state_00c8) != 0) {
            long i = 0;
            while (i < whole_memory && m.ram(at(q, static_cast<int>(i))) != end_byte) ++i;
            if (i == whole_memory) {
                if (!m.failure)
                    m.failure = fmt::format("the stage name at ${:04X} has no end byte", q);
                return false;
            }
            m.set_ram_word(addr::pointer_0002, at(q, static_cast<int>(i + 1)));
        } else {
            // The name's first byte is its column. The text after it is printed on row 16, and the
            // pointer then moves past the printed codes plus one more byte.
            m.set_ram(addr::cursor_column_0024, m.ram(q));
            m.set_ram(addr::cursor_row_0025, name_row);
            m.set_ram_word(addr::text_pointer_0004, at(q, 1));
            const std::uint8_t count = text::print(m);
            m.set_ram_word(addr::pointer_0002, at(q, 1 + count + 1));
            named = true;
        }
    }

    // The stage's colours.
    const Addr colours = at(addr::stage_colour_table_873b, m.ram(addr::stage_colours_0101));
    m.set_ram(addr::stage_colours_bfa6, m.ram(colours));
    m.set_ram(at(addr::stage_colours_bfa6, 1), m.ram(at(colours, 9)));
    m.set_ram(at(addr::stage_colours_bfa6, 2), m.ram(at(colours, 9)));
    m.set_ram(at(addr::stage_colours_bfa6, 3), m.ram(at(colours, 18)));

    put_variants(m);
    // True only when an ordinary stage's name was printed; special stages and rooms give false.
    return named;
}

// The source address is read from the zero-page word, which is then advanced by 16 so the next
// read follows the copied record.
void copy_16(EngineCMachine& machine, Addr zp, Addr destination) {
    const Addr source = machine.ram_word(zp);
    for (int i = 0; i < record_size; ++i) {
        machine.set_ram(at(destination, i), machine.ram(at(source, i)));
    }
    machine.set_ram_word(zp, at(source, record_size));
}

// Each record is read from the pointer, and the pointer moves past it before the shape is drawn.
// At the end byte, the address just after it is kept in $009A.
void build_map(EngineCMachine& machine) {
    auto& m = machine;
    const Addr first = m.ram_word(addr::pointer_0002);
    long read = 0;
    while (read < whole_memory) {
        const Addr p = m.ram_word(addr::pointer_0002);
        const std::uint8_t f = m.ram(p);
        if (f == end_byte) {
            m.set_ram_word(addr::map_end_009a, at(p, 1));
            return;
        }
        const ShapeRecord r = read_record(m, p, f);
        m.set_ram_word(addr::pointer_0002, at(p, r.length));
        // Counts the bytes read, so that a list with no end record stops once the whole memory has
        // been read.
        read += r.length;
        draw_shape(m, r);
    }
    if (!m.failure)
        m.failure = fmt::format("the shape records at ${:04X} have no end record", first);
}

// Swaps the 20 map rows, 40 columns each, with the screen from cell 200, which is row 5 of a
// 40-column screen. Colour RAM takes the colour of the code that lands on the screen. Calling it
// twice puts the codes back.
void swap_window(EngineCMachine& machine) {
    constexpr int first_screen_cell = 200;
    for (int i = 0; i < last_map_row - first_map_row + 1; ++i) {
        for (int j = 0; j < 40; ++j) {
            const Addr map = at(addr::stage_map_0400, 256 * i + j);
            const int cell = first_screen_cell + 40 * i + j;
            const Addr screen = at(addr::screen_c800, cell);
            const std::uint8_t code = machine.ram(map);
            machine.set_ram(map, machine.ram(screen));
            machine.set_ram(screen, code);
            machine.colour_ram[static_cast<std::size_t>(cell)] = char_colour(machine, code);
        }
    }
    machine.set_ram_word(addr::text_pointer_0004, addr::map_end_1800);
    machine.set_ram_word(addr::screen_pointer_0006, addr::screen_end_cbe8);
    machine.set_ram_word(addr::colour_pointer_0008, colour_line(addr::screen_end_cbe8));
    // $00EA is set to 0xff as its last step.
    machine.set_ram(addr::window_00ea, 0xff);
}

// The source word is (column, 23): map row 23 starting at `column`. It is copied to screen row 24,
// and each step up the screen moves up one map row, so screen row 5 shows map row 4.
void draw_window(EngineCMachine& machine, std::uint8_t column) {
    auto& m = machine;
    m.set_ram(addr::window_00e6, column);
    m.set_ram(at(addr::window_00e6, 1), last_map_row);
    for (int row = 24; row >= 5; --row) {
        // Only the low byte of the colour pointer is written, with the screen row counted from 5.
        m.set_ram(addr::colour_pointer_0008, static_cast<std::uint8_t>(row - 5));
        const Addr screen = screen_line(m, row);
        m.set_ram_word(addr::window_00e8, screen);
        m.set_ram_word(addr::window_00ea, colour_line(screen));
        const Addr source = m.ram_word(addr::window_00e6);
        for (int n = 39; n >= 0; --n) {
            // A column above 216 reaches past the end of its row page into the next map row.
            const std::uint8_t code = m.ram(at(source, n));
            m.c64_store(at(screen, n), code);
            // Unlike `char_colour`, the whole colour byte is stored here, without masking it to
            // the low nibble.
            m.c64_store(at(colour_line(screen), n), m.ram(at(addr::char_colours_bf00, code)));
        }
        // Adding 255 in 8 bits moves the source up one map row.
        m.set_ram(at(addr::window_00e6, 1), wrap8(m.ram(at(addr::window_00e6, 1)) + 255));
    }
}

}  // namespace screens

namespace {

// One screen cell of a view: its code and colour. Cells are counted as 40 r + c, so that the
// neighbours of the edge columns are the cells of the rows above and below.
struct Cell {
    std::uint8_t code = 0;
    std::uint8_t colour = 0;
    bool operator==(const Cell&) const = default;
};

Cell cell_of(const SlvView& view, int index) {
    // The colour index is masked to 0-1023, so index -1 reads the last colour byte.
    return {view.ram.byte(static_cast<Addr>(addr::screen_c800 + index)),
            view.colour[static_cast<std::size_t>(index) & 0x3ff]};
}

std::int64_t fine_scroll(const SlvView& view, Addr fine_cell) {
    const std::uint8_t value = view.ram.byte(fine_cell);
    // The playfield byte uses its low three bits; any other byte uses bits 1-3. For example, 0x0d
    // gives 6.
    return fine_cell == addr::fine_scroll_0067 ? (value & 7) : ((value / 2) & 7);
}

// Rounds to the nearest integer, halves away from zero.
std::int64_t round_away(double value) { return static_cast<std::int64_t>(std::round(value)); }

// Of `count` compared cells, `matches` were equal in code and colour.
struct Hypothesis {
    int matches = 0;
    int count = 0;
};

// The register file of every line of the blended picture, region by region.
std::vector<VicRegisters> blended_lines(const SlvView& current) {
    const VicRegisters& start = current.start_regs;
    const std::uint8_t strip = current.ram.byte(addr::backdrop_scroll_0068);
    const std::uint8_t field = current.ram.byte(addr::fine_scroll_0067);
    const std::uint8_t colour1 = current.ram.byte(addr::stage_colour_010a) & 0x0f;
    const std::uint8_t colour2 = current.ram.byte(addr::stage_colour_010b) & 0x0f;
    std::vector<VicRegisters> lines(render::raster_lines, start);
    for (int line = 0; line < render::raster_lines; ++line) {
        VicRegisters& r = lines[static_cast<std::size_t>(line)];
        r[vic_reg::control_d011] =
            static_cast<std::uint8_t>((start[vic_reg::control_d011] & 0xe0) | 0x1b);
        r[vic_reg::border_d020] = 0;
        r[vic_reg::background_d021] = start[vic_reg::background_d021] & 0x0f;
        if (line < 67) {
            r[vic_reg::control2_d016] = 0x17;
            r[vic_reg::background1_d022] = 0x0a;
            r[vic_reg::background2_d023] = 0x02;
            continue;
        }
        r[vic_reg::control2_d016] =
            line < 90 ? static_cast<std::uint8_t>(((strip / 2) & 7) + ((strip & 0x20) ? 0x10 : 0))
                      : static_cast<std::uint8_t>(0x10 | (field & 7));
        r[vic_reg::background1_d022] = colour1;
        r[vic_reg::background2_d023] = colour2;
    }
    return lines;
}

}  // namespace

namespace game {

ShiftResult detect_char_shift(const SlvView& previous, const SlvView& current, int first_row,
                              int end_row, Addr fine_cell) {
    // Scores of no shift, a move left and a move right by one character: the source column
    // of current column c is c, c + 1 and c - 1.
    std::array<Hypothesis, 3> scores{};
    constexpr std::array<int, 3> source_shift{0, 1, -1};
    for (int r = first_row; r < end_row; ++r) {
        // Columns 0 and 39 are never scored, so a shift of one still reads a source column within
        // 0-39.
        for (int c = 1; c <= 38; ++c) {
            const Cell now = cell_of(current, 40 * r + c);
            for (std::size_t h = 0; h < scores.size(); ++h) {
                const int s = 40 * r + c + source_shift[h];
                const Cell source = cell_of(previous, s);
                // The middle of a run of equal cells says nothing about a move.
                if (source == cell_of(previous, s - 1) && source == cell_of(previous, s + 1))
                    continue;
                ++scores[h].count;
                if (now == source) ++scores[h].matches;
            }
        }
    }
    // With no matches the no-shift count is zeroed, so if no move wins either, the half-match test
    // below is skipped and only the fine scroll counts. Ties go to no shift, then to a move left.
    if (scores[0].matches == 0) scores[0].count = 0;
    Hypothesis chosen = scores[0];
    std::int64_t coarse = 0;
    if (scores[1].matches > chosen.matches) {
        chosen = scores[1];
        coarse = -8;
    }
    if (scores[2].matches > chosen.matches) {
        chosen = scores[2];
        coarse = 8;
    }
    // At least half of the compared cells must match: 30 of 70 fails, because 60 < 70.
    if (chosen.count != 0 && 2 * chosen.matches < chosen.count) return {};
    const std::int64_t shift =
        coarse + fine_scroll(current, fine_cell) - fine_scroll(previous, fine_cell);
    // A whole move of eight pixels plus the change in fine scroll must stay within -8 to 8.
    if (shift <= -9 || shift >= 9) return {};
    return {true, shift};
}

SpritePosition find_sprite_span(const SlvView& view, int sprite) {
    // Uses the view's own spans, and collects them only when it has none.
    const std::vector<SpriteSpan> collected =
        view.spans.empty() ? render::collect_sprite_spans(view) : std::vector<SpriteSpan>{};
    const std::vector<SpriteSpan>& spans = view.spans.empty() ? collected : view.spans;
    SpritePosition found;
    for (const SpriteSpan& s : spans) {
        if (s.sprite != sprite) continue;
        // The span on the lowest line number gives the position; a sprite with no span is not
        // found.
        if (!found.found || s.line < found.line) found = {true, s.x, s.line};
    }
    return found;
}

bool blending_applies(const BlendSetting& setting) {
    const int rate = setting.refresh_rate;
    // Rates of 50, 100, 150 and 200 are excluded; 60 and 250 pass.
    const bool rate_of_its_own = rate >= 1 && !(rate % 50 == 0 && rate >= 50 && rate <= 249);
    return !setting.menu_open && setting.refresh_multiple == 0 && rate_of_its_own &&
           setting.enhanced && setting.smooth_motion && setting.have_views;
}

void draw_unchanged(const SlvView& current, std::span<std::uint32_t> picture) {
    // Per-line registers come first, then spans, then the plain registers.
    if (current.line_registers) {
        render::render_raster(current, picture, *current.line_registers, &current.spans, {}, {});
    } else if (!current.spans.empty()) {
        render::render_spans(current, picture, current.spans);
    } else {
        render::render_registers(current, picture);
    }
}

void draw_blended(const SlvView& previous, const SlvView& current, double fraction,
                  std::span<std::uint32_t> picture) {
    // A fraction of 1 or more, or one that is not a number, draws the current view unchanged.
    if (!(fraction < 1.0) || previous.line_registers || current.line_registers) {
        draw_unchanged(current, picture);
        return;
    }
    const ShiftResult field = detect_char_shift(previous, current, 5, 25, addr::fine_scroll_0067);
    if (!field.valid) {
        draw_unchanged(current, picture);
        return;
    }
    const ShiftResult strip =
        detect_char_shift(previous, current, 2, 5, addr::backdrop_scroll_0068);

    // Back from the current picture by the part of the motion still to come.
    const double t = fraction - 1.0;
    render::OverlayOffsets offsets{
        round_away(static_cast<double>(strip.valid ? strip.shift : 0) * t),
        round_away(static_cast<double>(field.shift) * t)};
    render::SpriteOffsets sprite_offsets{};
    bool moved = offsets.strip != 0 || offsets.playfield != 0;
    // Each of the eight sprites is offset only when it is found in both views and has moved at
    // most 8 in each direction.
    for (int n = 0; n < 8; ++n) {
        const SpritePosition before = find_sprite_span(previous, n);
        const SpritePosition now = find_sprite_span(current, n);
        if (!before.found || !now.found) continue;
        const std::int64_t dx = now.x - before.x;
        const std::int64_t dy = now.line - before.line;
        if (dx < -8 || dx > 8 || dy < -8 || dy > 8) continue;
        auto& offset = sprite_offsets[static_cast<std::size_t>(n)];
        offset = {round_away(static_cast<double>(dx) * t), round_away(static_cast<double>(dy) * t)};
        moved = moved || offset.dx != 0 || offset.dy != 0;
    }
    // When every offset rounds to zero, the blend would match the current picture.
    if (!moved) {
        draw_unchanged(current, picture);
        return;
    }

    const std::vector<VicRegisters> lines = blended_lines(current);
    const std::vector<SpriteSpan> collected =
        current.spans.empty() ? render::collect_sprite_spans(current) : std::vector<SpriteSpan>{};
    // The picture is drawn with the per-line registers, the spans and the overlay callback that
    // applies the strip and playfield offsets.
    render::render_raster(current, picture, lines,
                          current.spans.empty() ? &collected : &current.spans,
                          {render::overlay_line_callback, &offsets}, sprite_offsets);
}

}  // namespace game

}  // namespace engine_c
