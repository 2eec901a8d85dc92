// Blocks and the status line: which collectible the probe takes, head bumps by form and block
// signature, bumps that do not repeat, prizes, the collectible count with its extra life, the
// saturating score and the timer's blanked leading zeros.
#include "morvi/engine_c/blocks.hpp"

#include <gtest/gtest.h>

#include "detail/play_addr.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// A probe row-d cell at row 10, column 12: ($000E) becomes the cell left of it.
constexpr int probe_row = 10;
constexpr int probe_column = 12;

// Gives each test a machine whose cell address ($0310) is the probe cell at row 10, column 12.
struct Cells : PlayRig {
    Cells() { set_word(cell_address_0310, PlayRig::screen(probe_row, probe_column)); }
    void probe(int k, std::uint8_t code, std::uint8_t attribute) {
        set(static_cast<morvi::Addr>(probe_codes_0039 + k), code);
        set(static_cast<morvi::Addr>(probe_attrs_0045 + k), attribute);
    }
    // Lays out the four codes of one collectible: $A6 $A8 on the top row and $A7 $A9 below them.
    void collectible_at(int row, int column) {
        set_cell(row, column, 0xa6);
        set_cell(row, column + 1, 0xa8);
        set_cell(row + 1, column, 0xa7);
        set_cell(row + 1, column + 1, 0xa9);
    }
    std::uint32_t score() const {
        // Packs the three BCD score bytes into one hex-shaped number, so a score of 25 points
        // reads as 0x25.
        return static_cast<std::uint32_t>(get(0xcbf2) << 16 | get(0xcbf1) << 8 | get(score_cbf0));
    }
};

TEST(BlocksCollect, TheFirstOfCells0325WithBit7DecidesTheCollectible) {
    Cells c;
    // Cell 0 (head row, column g) shows the bottom-right corner; cell 3 another collectible.
    c.collectible_at(probe_row, probe_column - 1);
    // Probe 3 also carries bit 7, but probe 0 comes first. Only the collectible whose bottom-right
    // corner lies at row 11, column 12 is cleared, and it counts once, for 25 points.
    c.collectible_at(probe_row + 2, probe_column + 3);
    c.probe(0, 0xa9, 0x80);
    c.probe(3, 0xa6, 0x80);
    blocks::check_player_cells(*c.m);
    EXPECT_EQ(c.cell(probe_row, probe_column - 1), 0);
    EXPECT_EQ(c.cell(probe_row, probe_column), 0);
    EXPECT_EQ(c.cell(probe_row + 1, probe_column - 1), 0);
    EXPECT_EQ(c.cell(probe_row + 1, probe_column), 0);
    EXPECT_EQ(c.cell(probe_row + 2, probe_column + 3), 0xa6);  // the other one stays
    EXPECT_EQ(c.get(collectibles_00fe), 1);
    EXPECT_EQ(c.get(effect_request_00d5), 2);
    EXPECT_EQ(c.score(), 0x25u);
}

TEST(BlocksBump, ABrickNeedsAFormAndTheSameBrickBumpsOnce) {
    Cells c;
    // The first call with form 0 must leave $000E and the bump flag at $8D87 untouched.
    c.set(vertical_0017, 1);
    c.probe(1, 0x44, 0);
    // A bumpable brick above the head: its top codes sum to $CC.
    c.set_cell(probe_row, probe_column, 0x28);
    c.set_cell(probe_row, probe_column + 1, 0x29);
    c.set_cell(probe_row, probe_column + 2, 0x7b);
    const auto before = static_cast<std::uint16_t>(PlayRig::screen(probe_row, probe_column - 1));
    c.set_word(block_000e, before);
    blocks::head_bump(*c.m);
    EXPECT_EQ(c.word(block_000e), before);
    EXPECT_EQ(c.get(0x8d87), 0);

    c.set(form_00fd, 1);
    c.set(probe_column_00db, probe_column);
    // Two calls on the same brick, yet the score holds only 50 points and just one bump runs.
    for (int round = 0; round < 2; ++round) {
        c.set_word(block_000e, before);
        blocks::head_bump(*c.m);
    }
    EXPECT_EQ(c.get(0x8d87), 1);
    EXPECT_EQ(c.get(0x8d86), 0);
    EXPECT_EQ(c.get(bumps_running_0069), 1);
    EXPECT_EQ(c.word(bump_low_8d88 + 7) & 0xff, PlayRig::screen(probe_row, probe_column) & 0xff);
    EXPECT_EQ(c.score(), 0x50u);
}

TEST(BlocksBump, SignatureAddsTheCarryOfTheFirstSum) {
    Cells c;
    const auto a = PlayRig::screen(3, 3);
    c.set_word(block_000e, a);
    c.set(a, 0xf0);
    // $F0 + $20 = $110, which keeps $10 and carries. $10 + $60 + 1 = $71.
    c.set(static_cast<morvi::Addr>(a + 1), 0x20);  // carry out of the first sum
    c.set(static_cast<morvi::Addr>(a + 2), 0x60);
    EXPECT_EQ(blocks::block_signature(*c.m), 0x71);
}

TEST(BlocksPrize, APrizeBlockStartsItsSpriteAndAllSlotsBusyGiveNothing) {
    Cells c;
    c.set(vertical_0017, 1);
    c.set(probe_column_00db, probe_column);
    c.set(probe_row_008f, 5);
    // `probe_row_008f` 5 selects entry 5 of the prize Y table, which the test expects to reach
    // $008E.
    c.set(prize_y_4c1b + 5, 99);
    c.probe(1, 0x49, 0);
    // A prize block: top codes summing to $D5.
    c.set_cell(probe_row, probe_column + 1, 0x50);
    c.set_cell(probe_row, probe_column + 2, 0x50);
    c.set_cell(probe_row, probe_column + 3, 0x35);
    c.set_word(block_000e, PlayRig::screen(probe_row, probe_column - 1));
    blocks::head_bump(*c.m);
    EXPECT_EQ(c.get(0x8dd6), 1);
    EXPECT_EQ(c.get(0x008e), 99);
    EXPECT_EQ(c.get(0x0093), 24);
    // Expects X to be eight times the block's last column: 8 * 15 = 120.
    EXPECT_EQ(c.get(0x008b), static_cast<std::uint8_t>(8 * (probe_column + 3)));
    EXPECT_EQ(c.get(prize_shown_0094), 1);
    EXPECT_EQ(c.get(prizes_running_001e), 1);
    EXPECT_EQ(c.colour(probe_row, probe_column + 1), 1);
    EXPECT_EQ(c.colour(probe_row + 1, probe_column + 3), 1);
    EXPECT_EQ(c.get(collectibles_00fe), 1);

    Cells busy;
    // All three prize slots are in state 3, so `start_prize` gives neither a collectible nor a
    // running prize.
    for (int f = 0; f < 3; ++f) busy.set(static_cast<morvi::Addr>(prize_state_8dd4 + f), 3);
    busy.set_word(block_000e, PlayRig::screen(4, 4));
    blocks::start_prize(*busy.m, 0);
    EXPECT_EQ(busy.get(collectibles_00fe), 0);
    EXPECT_EQ(busy.get(prizes_running_001e), 0);
}

TEST(BlocksCount, The100thCollectibleGivesALifeAndALivesRedraw) {
    Cells c;
    // BCD 99 plus one wraps to 00, adds a life (09 to 10 in BCD), and asks for a status redraw
    // with $FF.
    c.set(collectibles_00fe, 0x99);
    c.set(lives_00fb, 0x09);
    c.set(status_request_02da, 1);
    blocks::count_collectible(*c.m);
    EXPECT_EQ(c.get(collectibles_00fe), 0x00);
    EXPECT_EQ(c.get(lives_00fb), 0x10);
    EXPECT_EQ(c.get(effect_request_00d5), 8);
    EXPECT_EQ(c.get(status_request_02da), 0xff);
    EXPECT_EQ(c.score(), 0x25u);
}

struct ScoreCase {
    std::uint32_t before;
    std::uint8_t add;
    std::uint32_t after;
};
// 999990 + 25 and 999950 + 50 both go past 999999 and stop there. 75 + 25 carries into the middle
// byte, and 099999 + 1 carries through all three bytes.
constexpr ScoreCase score_cases[] = {
    {0x999990, 0x25, 0x999999},  // saturates
    {0x999950, 0x50, 0x999999},
    {0x000075, 0x25, 0x000100},  // decimal carries
    {0x099999, 0x01, 0x100000},
};

TEST(BlocksScore, AddsInBcdAndStopsAt999999) {
    for (const auto& s : score_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << s.before << " + " << int{s.add});
        Cells c;
        c.set(score_cbf0, static_cast<std::uint8_t>(s.before));
        c.set(0xcbf1, static_cast<std::uint8_t>(s.before >> 8));
        c.set(0xcbf2, static_cast<std::uint8_t>(s.before >> 16));
        // Passing the lowest byte's address, $CBF0, makes the sum start there.
        blocks::add_score(*c.m, 0xcbf0, s.add);
        EXPECT_EQ(c.score(), s.after);
    }
}

TEST(BlocksHud, TheTimerShowsBlanksForItsLeadingZeros) {
    struct TimerCase {
        std::uint8_t high, low;
        std::uint8_t shown[4];
    };
    // Each case lists the four timer cells from left to right. A 0 is a blank for a leading zero,
    // and at 0:00 one '0' still shows in the last cell.
    constexpr TimerCase cases[] = {
        {0x00, 0x07, {0, 0, 0, 0x37}},
        {0x00, 0x00, {0, 0, 0, 0x30}},
        {0x01, 0x05, {0, 0x31, 0x30, 0x35}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << int{t.high} << ":" << int{t.low});
        Cells c;
        c.set(status_request_02da, 1);
        c.set(timer_high_00cb, t.high);
        c.set(timer_00ca, t.low);
        blocks::update_hud(*c.m);
        for (int o = 0; o < 4; ++o)
            EXPECT_EQ(c.get(static_cast<morvi::Addr>(timer_cells_c84a + o)), t.shown[o]) << o;
    }
}

TEST(BlocksHud, PrintsScoreCountAndLivesAtTheirColumns) {
    Cells c;
    c.set(0xcbf2, 0x12);
    c.set(0xcbf1, 0x34);
    c.set(score_cbf0, 0x56);
    c.set(collectibles_00fe, 0x42);
    c.set(lives_00fb, 0x03);
    // Request $80 draws score, count and lives at row 1, columns 0-5, 16-17 and 22-23, and leaves
    // the request at 1.
    c.set(status_request_02da, 0x80);
    c.set(timer_high_00cb, 0x01);
    blocks::update_hud(*c.m);
    const char* score = "123456";
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c.cell(1, k), score[k]) << k;
    EXPECT_EQ(c.cell(1, 16), '4');
    EXPECT_EQ(c.cell(1, 17), '2');
    EXPECT_EQ(c.cell(1, 22), '0');
    EXPECT_EQ(c.cell(1, 23), '3');
    EXPECT_EQ(c.get(status_request_02da), 1);
    // Under 20 units the timer's cells flash with the colour table.
    Cells flash;
    flash.set(status_request_02da, 1);
    // BCD 19 is under 20. With frame counter 6 the test expects flash entry 3 ($FA) to give colour
    // $0A in cells 34-37 and 76-77.
    flash.set(timer_00ca, 0x19);
    flash.set(frame_counter_00c5, 6);
    flash.set(timer_flash_27a7 + 3, 0xfa);
    blocks::update_hud(*flash.m);
    for (const int cell : {34, 35, 36, 37, 76, 77}) {
        EXPECT_EQ(flash.m->colour_ram[static_cast<std::size_t>(cell)], 0x0a) << cell;
    }
}

TEST(BlocksHud, AFullRefreshDrawsTheFormIconAndItsStatusColours) {
    Cells c;
    c.set(form_00fd, 1);
    // Each graphic is 48 bytes: the sprite one holds 1 to 48, the glyph one holds $80 to $AF.
    c.set(form_graphic_low_26ce + 2, 0x00);  // sprite graphic of entry 2 at $6000
    c.set(form_graphic_high_26d7 + 2, 0x60);
    c.set(form_graphic_low_26ce + 1, 0x00);  // glyph graphic of entry 1 at $6100
    c.set(form_graphic_high_26d7 + 1, 0x61);
    for (int i = 0; i < 48; ++i) {
        c.set(static_cast<morvi::Addr>(0x6000 + i), static_cast<std::uint8_t>(i + 1));
        c.set(static_cast<morvi::Addr>(0x6100 + i), static_cast<std::uint8_t>(0x80 + i));
    }
    c.set(form_icon_colour_26e0 + 1, 0x3c);
    blocks::update_hud(*c.m);
    // The sprite graphic's first byte (1) must land at $EB0F and its last (48) at $EB3E, 47 bytes
    // later.
    EXPECT_EQ(c.get(form_sprite_eb0f), 1);
    EXPECT_EQ(c.get(0xeb3e), 48);
    EXPECT_EQ(c.get(status_d023_3301), 7);
    EXPECT_EQ(c.get(status_d016_32f7), 23);
    // Expects the low nibble of the icon colour $3C in colour cell 49.
    EXPECT_EQ(c.m->colour_ram[49], 0x0c);
    // Glyph bytes 0, 4 and 47 are expected in characters 3, 26 and 16 of the character set.
    EXPECT_EQ(c.get(charset_c000 + 8 * 3), 0x80);       // row 0, left byte
    EXPECT_EQ(c.get(charset_c000 + 8 * 26 + 1), 0x84);  // row 1, middle byte
    EXPECT_EQ(c.get(charset_c000 + 8 * 16 + 7), 0x80 + 47);
    EXPECT_EQ(c.get(status_request_02da), 1);
}

}  // namespace

}  // namespace engine_c
