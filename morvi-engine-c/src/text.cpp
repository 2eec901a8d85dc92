// The edition's text printer and its digit routines, writing the screen and its colours
// through the C64 store.
#include "morvi/engine_c/text.hpp"

#include <fmt/format.h>

#include "detail/addr.hpp"
#include "detail/ram.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::wrap8;
using ram::at;

// Ends a message in `print`. `message_cost` stops on it too.
constexpr std::uint8_t end_byte = 0xff;
// Bytes from $80 to $EE are skips of `b & $7F` cells. Bytes from $EF up, other than the end byte,
// set the text colour.
constexpr std::uint8_t first_skip = 0x80;
constexpr std::uint8_t first_colour = 0xef;
constexpr int row_length = 40;
// A message that has read the whole memory without its end byte has none.
constexpr long longest_message = 0x10000;

// The screen address of row `row` from the line table.
Addr line_address(const EngineCMachine& m, std::uint8_t row) {
    // The table entry for `row` is row + 1, so row 0 reads the second byte of each table.
    return morvi::word(m.ram(at(addr::line_table_low_8de2, row + 1)),
                       m.ram(at(addr::line_table_high_8e00, row + 1)));
}

// The two digit codes of a number below 100, as the edition forms them.
std::pair<std::uint8_t, std::uint8_t> number_codes(std::uint8_t value) {
    if (value < 10) return {text::digit_code(0), text::digit_code(value)};
    const int over = value - 10;
    // For values of 10 and up, (value - 10) / 10 + 1 equals value / 10. For example, 42 gives over
    // 32, tens 4 and units 2.
    std::uint8_t tens = text::digit_code(over / 10 + 1);
    // Kept: the edition shows tens of 5 and more as one code.
    if (tens >= 0x35) tens = 0x18;
    return {tens, text::digit_code(over % 10)};
}

}  // namespace

namespace text {

// Leaves the start of the cursor's row in $0004, so callers store through it indexed by column
// rather than through the cursor's own cell.
std::uint8_t line_pointer(EngineCMachine& machine) {
    machine.set_ram_word(addr::text_pointer_0004,
                         line_address(machine, machine.ram(addr::cursor_row_0025)));
    return machine.ram(addr::cursor_column_0024);
}

void store_indirect(EngineCMachine& machine, Addr zp, std::uint8_t index, std::uint8_t value) {
    machine.c64_store(at(machine.ram_word(zp), index), value);
}

std::uint8_t print(EngineCMachine& machine) {
    auto& m = machine;
    // The colour resets on each call, so characters leave colour memory alone until a colour byte
    // appears.
    m.set_ram(addr::text_colour_000a, 0);
    // Screen and colour pointers at the cursor.
    const Addr line = line_address(m, m.ram(addr::cursor_row_0025));
    Addr screen = at(line, m.ram(addr::cursor_column_0024));
    // Setting bit 4 of the high byte gives the matching colour cell. For example, $C850 gives
    // $D850.
    Addr colour =
        morvi::word(morvi::lo(screen), static_cast<std::uint8_t>(morvi::hi(screen) | 0x10));
    Addr text = m.ram_word(addr::text_pointer_0004);
    const Addr start = text;
    m.set_ram_word(addr::screen_pointer_0006, screen);
    m.set_ram_word(addr::colour_pointer_0008, colour);

    std::uint8_t y = 0;
    for (long read = 0; read < longest_message; ++read) {
        // `y` counts the bytes in the current page. Skip and colour bytes take a cell as well, so
        // the next character lands one cell further on.
        const std::uint8_t b = m.ram(at(text, y));
        if (b == end_byte) {
            // The cursor moves past the message, onto the next rows when it runs over.
            const std::uint8_t column = m.ram(addr::cursor_column_0024);
            // The skips have already moved the column, so this adds only the bytes read. For
            // example, column 35 with y 12 gives t = 47, which moves down one row to column 7.
            const std::uint8_t t = wrap8(column + y);
            if (t < row_length) {
                m.set_ram(addr::cursor_column_0024, t);
            } else {
                const std::uint8_t beyond = wrap8(t - row_length);
                m.set_ram(addr::cursor_row_0025,
                          wrap8(m.ram(addr::cursor_row_0025) + beyond / row_length + 1));
                m.set_ram(addr::cursor_column_0024, static_cast<std::uint8_t>(beyond % row_length));
            }
            return y;
        }
        if (b < first_skip) {
            m.c64_store(at(screen, y), b);
            const std::uint8_t c = m.ram(addr::text_colour_000a);
            // A colour byte is always $EF or more, so once one has been read, every later
            // character also writes its low nibble.
            if (c != 0) m.c64_store(at(colour, y), c & 0x0f);
        } else if (b < first_colour) {
            // A skip: the cursor and both pointers move on by its count of cells.
            for (int k = 0; k < (b & 0x7f); ++k) {
                const std::uint8_t column = m.ram(addr::cursor_column_0024);
                if (column == row_length - 1) {
                    m.set_ram(addr::cursor_column_0024, 0);
                    m.set_ram(addr::cursor_row_0025, wrap8(m.ram(addr::cursor_row_0025) + 1));
                } else {
                    m.set_ram(addr::cursor_column_0024, wrap8(column + 1));
                }
                screen = at(screen, 1);
                colour = at(colour, 1);
            }
            m.set_ram_word(addr::screen_pointer_0006, screen);
            m.set_ram_word(addr::colour_pointer_0008, colour);
        } else {
            m.set_ram(addr::text_colour_000a, b);
        }
        y = wrap8(y + 1);
        if (y == 0) {
            // Past 256 bytes all three pointers move on by a page.
            text = at(text, 0x100);
            screen = at(screen, 0x100);
            colour = at(colour, 0x100);
            m.set_ram_word(addr::text_pointer_0004, text);
            m.set_ram_word(addr::screen_pointer_0006, screen);
            m.set_ram_word(addr::colour_pointer_0008, colour);
        }
    }
    // After the cap `y` has wrapped back to 0, and an earlier failure message is kept rather than
    // replaced.
    if (!m.failure) m.failure = fmt::format("the message at ${:04X} has no end byte", start);
    return y;
}

std::uint8_t print_message(EngineCMachine& machine, std::uint8_t k) {
    // Message k's address comes from split low/high tables, indexed by k.
    machine.set_ram_word(addr::text_pointer_0004,
                         morvi::word(machine.ram(at(addr::messages_low_23c9, k)),
                                     machine.ram(at(addr::messages_high_23e1, k))));
    return print(machine);
}

void show_message_16(EngineCMachine& machine) {
    machine.set_ram(addr::cursor_column_0024, 6);
    machine.set_ram(addr::cursor_row_0025, 13);
    print_message(machine, 16);
}

// Sets the cursor row before `line_pointer` so that $0004 points at `row`. The two nibble codes
// then go into `column` and `column + 1`.
void print_hex(EngineCMachine& machine, std::uint8_t value, std::uint8_t column, std::uint8_t row) {
    machine.set_ram(addr::cursor_column_0024, column);
    machine.set_ram(addr::cursor_row_0025, row);
    line_pointer(machine);
    store_indirect(machine, addr::text_pointer_0004, column, digit_code(value >> 4));
    store_indirect(machine, addr::text_pointer_0004, wrap8(column + 1), digit_code(value & 0x0f));
    machine.set_ram(addr::cursor_column_0024, wrap8(column + 2));
}

// Writes through $0004 as it stands, so `line_pointer` or `print_hex` must have set it for the
// cursor's row first.
void print_number(EngineCMachine& machine, std::uint8_t value) {
    const auto [tens, units] = number_codes(value);
    const std::uint8_t column = machine.ram(addr::cursor_column_0024);
    store_indirect(machine, addr::text_pointer_0004, column, tens);
    store_indirect(machine, addr::text_pointer_0004, wrap8(column + 1), units);
    machine.set_ram(addr::cursor_column_0024, wrap8(column + 2));
}

void print_score(EngineCMachine& machine) {
    constexpr std::uint8_t score_column = 27;
    machine.set_ram(addr::cursor_column_0024, score_column);
    line_pointer(machine);
    std::uint8_t column = score_column;
    // The three BCD bytes run from most significant to least, giving six digits at columns 27-32.
    // The cursor is left at 33.
    for (const Addr digits : {addr::score_cbf2, addr::score_cbf1, addr::score_cbf0}) {
        const std::uint8_t b = machine.ram(digits);
        store_indirect(machine, addr::text_pointer_0004, column, digit_code(b >> 4));
        store_indirect(machine, addr::text_pointer_0004, wrap8(column + 1), digit_code(b & 0x0f));
        column = wrap8(column + 2);
    }
    machine.set_ram(addr::cursor_column_0024, column);
}

// Adds up a fixed cost per byte kind, in units taken from these constants. For example, two plain
// characters with no colour cost 80 + 27 + 27 + 40 = 174. With no end byte in the first 256 bytes,
// the sum comes back without the closing 40.
int message_cost(const EngineCMachine& machine, Addr low_table, Addr high_table, std::uint8_t k) {
    const Addr message = morvi::word(machine.ram(at(low_table, k)), machine.ram(at(high_table, k)));
    int cost = 80;
    bool coloured = false;
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t b = machine.ram(at(message, i));
        if (b == end_byte) return cost + 40;
        if (b >= first_colour) {
            cost += 12;
            coloured = true;
        } else if (b >= first_skip) {
            cost += 15 + 22 * (b & 0x7f);
        } else {
            // Characters after a colour byte cost more, since `print` then also writes their
            // colour.
            cost += coloured ? 33 : 27;
        }
    }
    return cost;
}

}  // namespace text

}  // namespace engine_c
