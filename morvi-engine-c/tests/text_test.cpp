// The text printer: screen codes, skips and colour codes, the cursor after a message, the
// digit routines and the cost of a message; a message without an end byte stops the frame.
#include "morvi/engine_c/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/addr.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;

constexpr Addr message = 0x3000;

// A machine whose line table gives row r at $C800 + 40 r.
std::unique_ptr<EngineCMachine> text_machine() {
    auto m = slv_kit::fresh_machine();
    for (int r = 0; r < 25; ++r) {
        const auto line = static_cast<Addr>(0xc800 + 40 * r);
        m->set_ram(static_cast<Addr>(0x8de2 + r + 1), morvi::lo(line));
        m->set_ram(static_cast<Addr>(0x8e00 + r + 1), morvi::hi(line));
    }
    return m;
}

void put(EngineCMachine& m, Addr at, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) m.set_ram(static_cast<Addr>(at + i), bytes[i]);
}

std::uint8_t print_at(EngineCMachine& m, const std::vector<std::uint8_t>& bytes,
                      std::uint8_t column, std::uint8_t row) {
    put(m, message, bytes);
    m.set_ram(cursor_column_0024, column);
    m.set_ram(cursor_row_0025, row);
    m.set_ram_word(text_pointer_0004, message);
    return text::print(m);
}

std::uint8_t cell(const EngineCMachine& m, int row, int column) {
    return m.ram(static_cast<Addr>(0xc800 + 40 * row + column));
}

// A message of only $FF draws nothing, leaves the cursor where it was and counts as 0 bytes; 1000
// is all 25 rows of 40 cells.
TEST(Print, OnlyTheEndByteChangesNothing) {
    auto m = text_machine();
    EXPECT_EQ(print_at(*m, {0xff}, 7, 3), 0);
    EXPECT_EQ(m->ram(cursor_column_0024), 7);
    EXPECT_EQ(m->ram(cursor_row_0025), 3);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(m->ram(static_cast<Addr>(0xc800 + i)), 0);
}

TEST(Print, RunsOnAcrossTheLineEndAndMovesTheCursorToTheNextRow) {
    auto m = text_machine();
    std::vector<std::uint8_t> bytes(45, 0x01);
    bytes.push_back(0xff);
    // From column 0 on row 2, the 45 codes fill all 40 cells of row 2 and cells 0 to 4 of row 3,
    // so the cursor ends at column 5 of row 3.
    EXPECT_EQ(print_at(*m, bytes, 0, 2), 45);
    EXPECT_EQ(m->ram(cursor_column_0024), 5);
    EXPECT_EQ(m->ram(cursor_row_0025), 3);
    EXPECT_EQ(cell(*m, 3, 4), 0x01);
    EXPECT_EQ(cell(*m, 3, 5), 0);
}

TEST(Print, AColourCodeTakesACellAndColoursWhatFollows) {
    auto m = text_machine();
    m->colour_ram[80 + 0] = 9;
    // The first code keeps the 9 already in colour RAM. The $F2 cell stays 0 on screen and in
    // colour RAM. The code after it gets colour 2, the low nibble of $F2, and $F2 itself stays in
    // $000A.
    print_at(*m, {0x01, 0xf2, 0x02, 0xff}, 0, 2);
    EXPECT_EQ(cell(*m, 2, 0), 0x01);
    EXPECT_EQ(cell(*m, 2, 1), 0);
    EXPECT_EQ(cell(*m, 2, 2), 0x02);
    EXPECT_EQ(m->colour_ram[80], 9);
    EXPECT_EQ(m->colour_ram[81], 0);
    EXPECT_EQ(m->colour_ram[82], 2);
    EXPECT_EQ(m->ram(text_colour_000a), 0xf2);
}

TEST(Print, ASkipTakesItsOwnCellAndMovesTheCursor) {
    auto m = text_machine();
    // $83 takes cell 1 and three more, so $02 lands in column 5 and the cursor ends at 6. The
    // returned 3 counts the bytes before $FF, skip included.
    EXPECT_EQ(print_at(*m, {0x01, 0x83, 0x02, 0xff}, 0, 4), 3);
    EXPECT_EQ(cell(*m, 4, 0), 0x01);
    EXPECT_EQ(cell(*m, 4, 5), 0x02);
    EXPECT_EQ(cell(*m, 4, 1), 0);
    EXPECT_EQ(m->ram(cursor_column_0024), 6);
    EXPECT_EQ(m->ram(cursor_row_0025), 4);
}

TEST(Print, ASkipOverTheLineEndWrapsTheCursorColumn) {
    auto m = text_machine();
    print_at(*m, {0x85, 0x07, 0xff}, 37, 1);
    EXPECT_EQ(cell(*m, 2, 3), 0x07);  // 37 + 5 + 1 runs into the next row
    EXPECT_EQ(m->ram(cursor_column_0024), 4);
    EXPECT_EQ(m->ram(cursor_row_0025), 2);
}

TEST(Print, StoresIntoTheIoAreaGoThroughTheC64Store) {
    auto m = text_machine();
    // Row 0 at $D020: the screen code goes nowhere, its colour cell is past colour RAM too.
    m->set_ram(0x8de3, 0x20);
    m->set_ram(0x8e01, 0xd0);
    print_at(*m, {0x05, 0xff}, 0, 0);
    EXPECT_EQ(m->ram(0xd020), 0);
    // A line in colour RAM takes the low nibble.
    m->set_ram(0x8e01, 0xd8);
    m->set_ram(0x8de3, 0x00);
    // With the line at $D800, column 5 is $D805, a colour RAM cell, and only the low nibble of $25
    // is kept there.
    print_at(*m, {0x25, 0xff}, 5, 0);
    EXPECT_EQ(m->colour_ram[5], 0x05);
    // The plain RAM byte under colour RAM stays untouched.
    EXPECT_EQ(m->ram(0xd805), 0);
}

TEST(Print, AMessageWithoutAnEndByteStopsTheFrameNamingIt) {
    auto m = text_machine();
    // Nowhere in memory an $FF, and the pointer's own high byte in zero page is never read
    // while it is $FF: the message reads the whole memory once and stops.
    m->set_ram_word(text_pointer_0004, 0x2300);
    m->set_ram(cursor_column_0024, 0);
    m->set_ram(cursor_row_0025, 0);
    text::print(*m);
    // The failure names the start address from the text pointer, in hex.
    EXPECT_EQ(m->failure, "the message at $2300 has no end byte");
}

TEST(Print, MessageKComesFromTheTwoTables) {
    auto m = text_machine();
    put(*m, 0x4400, {0x08, 0x09, 0xff});
    // Message 16's address comes from entry 16 of the low table at $23C9 and the high table at
    // $23E1, here $4400.
    m->set_ram(messages_low_23c9 + 16, 0x00);
    m->set_ram(messages_high_23e1 + 16, 0x44);
    text::show_message_16(*m);
    // Message 16 is placed by the printer itself at row 13, column 6. Its two codes leave the
    // cursor at column 8.
    EXPECT_EQ(cell(*m, 13, 6), 0x08);
    EXPECT_EQ(cell(*m, 13, 7), 0x09);
    EXPECT_EQ(m->ram(cursor_column_0024), 8);
}

TEST(Digits, NumbersHexAndScore) {
    struct Case {
        std::uint8_t value;
        std::uint8_t tens;
        std::uint8_t units;
    };
    // The cases expect $30 plus each digit up to 49, and a tens cell of $18 for both 57 and 99.
    for (const auto c :
         {Case{9, 0x30, 0x39}, Case{0, 0x30, 0x30}, Case{10, 0x31, 0x30}, Case{42, 0x34, 0x32},
          Case{49, 0x34, 0x39}, Case{57, 0x18, 0x37}, Case{99, 0x18, 0x39}}) {
        SCOPED_TRACE(int{c.value});
        auto m = text_machine();
        m->set_ram(cursor_column_0024, 10);
        m->set_ram(cursor_row_0025, 1);
        // print_number takes no position, so the line pointer is set from the cursor row first.
        text::line_pointer(*m);
        text::print_number(*m, c.value);
        EXPECT_EQ(cell(*m, 1, 10), c.tens);
        EXPECT_EQ(cell(*m, 1, 11), c.units);
        EXPECT_EQ(m->ram(cursor_column_0024), 12);
    }

    auto m = text_machine();
    text::print_hex(*m, 0x4c, 3, 2);
    // $4C prints its nibbles as $30 + 4 = $34 and $30 + 12 = $3C.
    EXPECT_EQ(cell(*m, 2, 3), 0x34);
    EXPECT_EQ(cell(*m, 2, 4), 0x3c);
    EXPECT_EQ(m->ram(cursor_column_0024), 5);

    // Read from $CBF2 down to $CBF0, the three score bytes give the digits 1 to 6 in columns 27 to
    // 32.
    m->set_ram(score_cbf2, 0x12);
    m->set_ram(score_cbf1, 0x34);
    m->set_ram(score_cbf0, 0x56);
    m->set_ram(cursor_row_0025, 0);
    text::print_score(*m);
    const std::vector<std::uint8_t> digits{0x31, 0x32, 0x33, 0x34, 0x35, 0x36};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cell(*m, 0, 27 + i), digits[static_cast<std::size_t>(i)]);
    EXPECT_EQ(m->ram(cursor_column_0024), 33);
}

TEST(MessageCost, CountsEachKindOfByte) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int cost;
    };
    // The base cost is 80, and $FF adds 40. A screen code costs 27, or 33 after a colour code,
    // which costs 12. A skip costs 15 plus 66. Without $FF the count stops after 256 codes, with
    // no end cost.
    const std::vector<Case> cases{
        {{0xff}, 120},
        {{0x01, 0x02, 0xff}, 174},
        {{0xf1, 0x01, 0x02, 0xff}, 80 + 12 + 33 + 33 + 40},
        {{0x83, 0xff}, 80 + 15 + 66 + 40},
        {std::vector<std::uint8_t>(300, 0x01), 80 + 256 * 27},  // no end byte within 256
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cost);
        auto m = text_machine();
        put(*m, 0x5000, c.bytes);
        // Entry 3 of the low table at $4000 and the high table at $4100 points at $5000.
        m->set_ram(0x4000 + 3, 0x00);
        m->set_ram(0x4100 + 3, 0x50);
        EXPECT_EQ(text::message_cost(*m, 0x4000, 0x4100, 3), c.cost);
    }
}

}  // namespace

}  // namespace engine_c
