// The raster chains' ports: what each writes and where it points the next interrupt, the
// colour bars and their logs, the sprite re-use's hand-over, the screens' selection marks,
// the band groups' count of 0 and the scrollers' text.
#include "morvi/engine_c/chain.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;

using slv_kit::fresh_machine;

void put(EngineCMachine& m, Addr at, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) m.set_ram(static_cast<Addr>(at + i), bytes[i]);
}

TEST(ColourBar, ReadsTheTableBackwardsAndLogsTheWritesALineLater) {
    auto m = fresh_machine();
    put(*m, 0x4000, {0x11, 0x12, 0x13});
    frame::colour_bar(*m, 0x4000, 3, 311);
    // The table's address is kept in the word at colour_table_002a, and the background register is
    // left holding the last value written, which is the first table byte.
    EXPECT_EQ(m->ram_word(colour_table_002a), 0x4000);
    EXPECT_EQ(m->vic[vic_reg::background_d021], 0x11);
    EXPECT_EQ(m->vic_log,
              (std::vector<VicWrite>{{0, 0x21, 0x13}, {1, 0x21, 0x12}, {2, 0x21, 0x11}}));
    EXPECT_EQ(m->colour_log, (std::vector<ColourBand>{{311, 3}, {312, 2}, {313, 1}}));
}

TEST(InGameChain, TheTopLeadsToTheTopRowsAndTheyToThePlayfield) {
    auto m = fresh_machine();
    m->raster_line = 64;
    frame::top_irq(*m);
    EXPECT_EQ(m->raster_line, 65);
    EXPECT_EQ(m->sprites.line, 65);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 66);
    EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x30a4);

    m->set_ram(backdrop_scroll_0068, 0x0d);
    m->set_ram(stage_colour_010a, 0x0c);
    m->set_ram(stage_colour_010b, 0x0b);
    for (const std::uint8_t coarse : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        SCOPED_TRACE(int{coarse});
        m->set_ram(0x0014, coarse);
        // Set again on each pass, so the second pass does not start from the first one's result.
        m->set_ram(stack_moved_00ff, 7);
        frame::top_rows_irq(*m);
        EXPECT_EQ(m->vic[vic_reg::control2_d016], 0x06);
        EXPECT_EQ(m->vic[vic_reg::compare_d012], 90);
        EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x31f4);
        // The two extra background colours are copied from the stage colours $0C and $0B set
        // above.
        EXPECT_EQ(m->vic[vic_reg::background1_d022], 0x0c);
        EXPECT_EQ(m->vic[vic_reg::background2_d023], 0x0b);
        // The block slots step only when no coarse scroll is pending.
        EXPECT_EQ(m->ram(stack_moved_00ff), coarse == 0x80 ? 0 : 7);
    }
}

TEST(InGameChain, ThePlayfieldPlacesThePlayerOrLeavesItToAnInterruptAboveIt) {
    struct Case {
        std::uint8_t shown;
        std::uint8_t y;
        std::uint8_t reuse;
        std::uint8_t line;
        Addr vector;
        bool placed;
    };
    for (const auto c : {Case{0, 50, 0, 251, 0x32dc, false}, Case{1, 80, 0, 251, 0x32dc, true},
                         Case{1, 80, 1, 120, 0x3183, true}, Case{1, 150, 1, 146, 0x32b4, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << int{c.shown} << " " << int{c.y} << " " << int{c.reuse});
        auto m = fresh_machine();
        // Fine scroll 5 shows up as the low bits of the expected $D016 value $15.
        m->set_ram(fine_scroll_0067, 0x05);
        m->set_ram(prize_shown_0094, c.shown);
        m->set_ram(player_y_0079, c.y);
        m->set_ram(pair_first_0061, c.reuse);
        m->set_ram(reuse_line_0063, 120);
        frame::playfield_irq(*m);
        EXPECT_EQ(m->vic[vic_reg::control2_d016], 0x15);
        EXPECT_EQ(m->vic[vic_reg::compare_d012], c.line);
        EXPECT_EQ(m->ram_word(irq_vector_fffe), c.vector);
        // Sprite 0's Y register is expected to stay 0 when the player is left to a later
        // interrupt.
        EXPECT_EQ(m->vic[vic_reg::sprite_y(0)], c.placed ? c.y : 0);
    }
    auto m = fresh_machine();
    m->set_ram(player_y_0079, 130);
    m->set_ram(pair_first_0061, 1);
    m->set_ram(reuse_line_0063, 249);  // too low for a re-use
    frame::player_sprites_irq(*m);
    EXPECT_EQ(m->vic[vic_reg::sprite_y(0)], 130);
    EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x32dc);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 251);
}

TEST(InGameChain, SpriteReuseStepsDownAndHandsOverAtTheBottom) {
    struct Case {
        std::uint8_t line;
        std::uint8_t other_y;
        std::uint8_t compare;
        Addr vector;
        std::uint8_t line_after;
    };
    for (const auto c : {Case{100, 50, 121, 0x3183, 121}, Case{100, 240, 122, 0x3183, 122},
                         Case{230, 50, 252, 0x32dc, 77}, Case{240, 50, 252, 0x32dc, 77}}) {
        SCOPED_TRACE(int{c.line});
        auto m = fresh_machine();
        // The vector starts at the re-use port, so the line-100 cases show it kept rather than set
        // anew.
        m->set_ram_word(irq_vector_fffe, 0x3183);
        m->set_ram(reuse_line_0063, c.line);
        m->set_ram(reuse_first_line_0064, 77);
        m->set_ram(pair_top_0030, 4);  // the other sprite: register 5, sprite 2's Y
        m->vic[vic_reg::sprite_y(2)] = c.other_y;
        frame::sprite_reuse_irq(*m);
        EXPECT_EQ(m->vic[vic_reg::sprite_y(2)], static_cast<std::uint8_t>(c.other_y + 21));
        EXPECT_EQ(m->vic[vic_reg::compare_d012], c.compare);
        EXPECT_EQ(m->ram_word(irq_vector_fffe), c.vector);
        EXPECT_EQ(m->ram(reuse_line_0063), c.line_after);
    }
}

// With the re-use line at 100, sprites at 80 and 90 move down by 21, while one at 78 and ones at
// 101 and 103 stay. The next re-use line is 121, or 118 where the sprite ends at 101.
TEST(InGameChain, SpriteReuseMovesItsSpriteOnlyOnceTheBeamPassedIt) {
    struct Case {
        std::uint8_t y;
        std::uint8_t y_after;
        std::uint8_t line_after;
    };
    // The re-use line is 100; the other sprite's register gets 21 added each time.
    for (const auto c : {Case{90, 111, 121}, Case{78, 78, 121}, Case{101, 101, 118},
                         Case{103, 103, 121}, Case{80, 101, 118}}) {
        SCOPED_TRACE(int{c.y});
        auto m = fresh_machine();
        m->set_ram(pair_second_0062, 2);  // register 3: sprite 1's Y
        m->set_ram(reuse_line_0063, 100);
        m->set_ram(pair_top_0030, 8);
        m->vic[vic_reg::sprite_y(1)] = c.y;
        frame::sprite_reuse_irq(*m);
        EXPECT_EQ(m->vic[vic_reg::sprite_y(1)], c.y_after);
        EXPECT_EQ(m->ram(reuse_line_0063), c.line_after);
    }
    // A computed register number 25 is the latch, which takes no write.
    auto m = fresh_machine();
    // As pair_top 4 gave register 5 above, 24 gives register 25; the latch is seeded with $40
    // before each call so that any write would show.
    m->set_ram(pair_top_0030, 24);
    m->vic[vic_reg::irq_latch_d019] = 0x40;
    frame::sprite_reuse_irq(*m);
    EXPECT_EQ(m->vic[vic_reg::irq_latch_d019], 0x40);
    m->set_ram(pair_top_0030, 24 + 64);  // the registers repeat every 64
    m->vic[vic_reg::irq_latch_d019] = 0x40;
    frame::sprite_reuse_irq(*m);
    EXPECT_EQ(m->vic[vic_reg::irq_latch_d019], 0x40);
}

TEST(ScreensIrq, TheFirstTwoOfThreeColourTheBandsAndLogTheirWrites) {
    auto m = fresh_machine();
    m->raster_line = 100;
    m->set_ram(band_switch_0028, 1);
    const Addr b = 0x508b + 1;
    put(*m, b, {140});
    m->set_ram(b + 3, 0x00);
    m->set_ram(b + 6, 0x40);
    m->set_ram(b + 8, 3);
    m->set_ram(b + 10, 0x0e);
    m->set_ram(colour_phase_0046, 2);
    m->set_ram(flash_colours_4c5b + 5, 0x09);
    for (int i = 0; i < 8; ++i)
        m->set_ram(static_cast<Addr>(0x4000 + i), static_cast<std::uint8_t>(i));
    frame::screens_irq(*m);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 140);
    EXPECT_EQ(m->ram(band_switch_0028), 0);
    ASSERT_EQ(m->vic_log.size(), 10u);
    EXPECT_EQ(m->vic_log[0], (VicWrite{102, 0x21, 7}));
    EXPECT_EQ(m->vic_log[8], (VicWrite{109, 0x22, 0x0e}));
    EXPECT_EQ(m->vic_log[9], (VicWrite{109, 0x21, 0x09}));
    EXPECT_EQ(m->colour_log.front(), (ColourBand{101, 7}));
    EXPECT_TRUE(m->irq_vic_dirty);
}

// Run with band_switch at 0, this pass sets it to 2, reloads the colour delay to 4, steps the
// phase from 0 to 13 and the repeat count from 5 to 4, and copies key code 12 into both $00CB and
// $00C5.
TEST(ScreensIrq, TheThirdMarksTheSelectionCountsAndTakesTheKey) {
    for (const std::uint8_t selected : {std::uint8_t{0}, std::uint8_t{11}, std::uint8_t{12}}) {
        SCOPED_TRACE(int{selected});
        auto m = fresh_machine();
        m->set_ram(0x0048, selected);
        // The charset animation, which runs first, leaves $00A2 alone while $CF7F is set and
        // its table word (0 here) in $00A0/$00A1: the counter's carry shows there.
        m->set_ram(0xcf7f, 1);
        m->set_ram(0x00a2, 0xff);
        m->set_ram(colour_delay_0047, 0);
        m->set_ram(colour_phase_0046, 0);
        m->set_ram(repeat_004b, 5);
        m->key_code = 12;
        frame::screens_irq(*m);
        // Colour cells 983 to 994 hold 6 only at the selected index; a selection of 12 lies past
        // them, so no cell is marked and cell 995 stays 0.
        for (std::uint8_t i = 0; i < 12; ++i) {
            EXPECT_EQ(m->colour_ram[983 + i], i == selected ? 6 : 0) << int{i};
        }
        EXPECT_EQ(m->colour_ram[995], 0);
        EXPECT_EQ(m->ram(band_switch_0028), 2);
        EXPECT_EQ(m->ram(colour_delay_0047), 4);
        EXPECT_EQ(m->ram(colour_phase_0046), 13);
        EXPECT_EQ(m->ram(repeat_004b), 4);
        EXPECT_EQ(m->ram(0x00a1), 1);
        EXPECT_EQ(m->ram(0x00a2), 0);
        EXPECT_EQ(m->ram(key_00cb), 12);
        EXPECT_EQ(m->ram(key_00c5), 12);
    }
}

// Each call with band_switch at 0 advances the strip position by 2, from 4 to 6 and then to 8; the
// glyph roll stays 1 after the first call and drops to 0 after the second, at position 8.
TEST(ScreensIrq, ThePictureStripRollsItsGlyphUntilAWholeCharacterHasPassed) {
    auto m = fresh_machine();
    m->set_ram(glyph_roll_0044, 1);
    m->set_ram(strip_position_0045, 4);
    m->set_ram(0x0048, 3);
    m->set_ram_word(strip_source_003f, 0x4000);
    m->set_ram_word(strip_source_0042, 0x4100);
    for (int i = 0; i < 256; ++i) {
        m->set_ram(static_cast<Addr>(0x4000 + i), static_cast<std::uint8_t>(i));
        m->set_ram(static_cast<Addr>(0x4100 + i), static_cast<std::uint8_t>(0x80 | i));
    }
    frame::screens_irq(*m);
    // s = 4: rows from x = s - 6 on; x = 254 and 255 come from the second source.
    EXPECT_EQ(m->ram(strip_glyph_c178), 0xfe);
    EXPECT_EQ(m->ram(0xc179), 0xff);
    EXPECT_EQ(m->ram(0xc17a), 0x00);
    EXPECT_EQ(m->ram(0xc17f), 0x05);
    EXPECT_EQ(m->ram(name_cells_cbd7 + 3), 47);
    EXPECT_EQ(m->ram(strip_position_0045), 6);
    EXPECT_EQ(m->ram(glyph_roll_0044), 1);
    // The first call changed band_switch, so it is put back to 0 for the strip to run again.
    m->set_ram(band_switch_0028, 0);
    frame::screens_irq(*m);
    EXPECT_EQ(m->ram(strip_position_0045), 8);
    EXPECT_EQ(m->ram(glyph_roll_0044), 0);
}

// Counts 1, 2, 3 give 6 runs; counts 0, 1, 1 give 256 + 1 + 1 = 258. Each run logs 8 colour bands
// and 8 writes, then two more writes end the interrupt: 0 to $D021 and the shadow $1B to $D011.
TEST(BandsIrq, ThreeGroupsOfBandsAndACountOf0Runs256Times) {
    struct Case {
        std::array<std::uint8_t, 3> counts;
        int runs;
    };
    for (const auto c : {Case{{1, 2, 3}, 6}, Case{{0, 1, 1}, 258}}) {
        SCOPED_TRACE(c.runs);
        auto m = fresh_machine();
        m->raster_line = 105;
        m->set_ram_word(irq_vector_fffe, 0x2f54);
        m->set_ram(display_shadow_00d7, 0x1b);
        put(*m, 0xcbf4, {c.counts[0], c.counts[1], c.counts[2]});
        for (int i = 0; i < 24; ++i)
            m->set_ram(static_cast<Addr>(0x1878 + i), static_cast<std::uint8_t>(0x20 + i));
        frame::bands_irq(*m);
        ASSERT_EQ(m->colour_log.size(), static_cast<std::size_t>(8 * c.runs));
        EXPECT_EQ(m->colour_log.front(), (ColourBand{106, 0x07}));  // $1878 + 7 first
        ASSERT_EQ(m->vic_log.size(), static_cast<std::size_t>(8 * c.runs + 2));
        EXPECT_EQ(m->vic_log.front(), (VicWrite{107, 0x21, 0x27}));
        const auto f = static_cast<std::uint16_t>((105 + 21 + 8 * c.runs) % 312);
        EXPECT_EQ(m->vic_log[m->vic_log.size() - 2], (VicWrite{f, 0x21, 0}));
        EXPECT_EQ(m->vic_log.back(), (VicWrite{f, 0x11, 0x1b}));
        EXPECT_EQ(m->vic[vic_reg::control_d011], 0x1b);
        EXPECT_EQ(m->ram(band_runs_00e1), 0);
        // The bands port leaves the vector as it found it.
        EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x2f54);
        EXPECT_TRUE(m->irq_vic_dirty);
    }
}

TEST(ScrollerIrq, ThreeInterruptsACycleAndTheThirdHandsOver) {
    auto m = fresh_machine();
    m->raster_line = 60;
    m->set_ram_word(irq_vector_fffe, 0x2fc8);
    put(*m, 0x309b, {200, 80, 120, 0xa0, 0xa1, 0xa2, 0xb0, 0xb1, 0xb2});
    m->set_ram(scroller_fine_02d7, 3);
    m->set_ram(scroller_fine_02d8, 4);
    m->set_ram(stage_colour_010a, 0x0a);
    m->set_ram(stage_colour_010b, 0x0b);
    m->set_ram(band_switch_0028, 2);
    frame::scroller_irq(*m);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 120);
    EXPECT_EQ(m->ram(scroller_2fef), 0xa2);
    EXPECT_EQ(m->ram(scroller_2ff0), 0xb2);
    EXPECT_EQ(m->ram(band_switch_0028), 1);
    EXPECT_EQ(m->colour_log.size(), 9u);
    EXPECT_EQ(m->vic_log.back(), (VicWrite{70, 0x16, 3}));
    EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x2fc8);

    m->vic_log.clear();
    frame::scroller_irq(*m);
    EXPECT_EQ(m->ram(band_switch_0028), 0);
    EXPECT_EQ(m->vic_log.back(), (VicWrite{70, 0x16, 4}));

    m->vic_log.clear();
    m->set_ram(fine_scroll_0067, 2);
    frame::scroller_irq(*m);
    EXPECT_EQ(m->ram(band_switch_0028), 2);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 200);
    EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x32dc);
    EXPECT_EQ(m->vic_log.back(), (VicWrite{70, 0x16, 0x12}));
    EXPECT_EQ(m->ram(scroller_fine_02d7), 2);
    EXPECT_EQ(m->ram(scroller_fine_02d8), 2);
}

// Text bytes 1 to 79 with $55 filler behind them. Each call enters one byte at $C877: the 79 text
// bytes, then 12 zeros, then nothing on the 92nd call while the text restarts, and byte 1 again on
// the 93rd.
TEST(ScrollerIrq, TheFirstScrollerInserts12BlanksAfterItsTextAndStartsAgain) {
    auto m = fresh_machine();
    for (int i = 0; i < 79; ++i)
        m->set_ram(static_cast<Addr>(0x2e25 + i), static_cast<std::uint8_t>(i + 1));
    for (int i = 0; i < 224; ++i) m->set_ram(static_cast<Addr>(0x2e25 + 79 + i), 0x55);
    std::vector<std::uint8_t> entered;
    for (int step = 0; step < 93; ++step) {
        m->set_ram(band_switch_0028, 0);
        m->set_ram(scroller_fine_02d7, 0);  // a coarse step every time
        // A sentinel $EE written before each call shows whether a byte entered; after the last
        // call it has moved one cell left, to $C876.
        m->set_ram(0xc877, 0xee);
        frame::scroller_irq(*m);
        entered.push_back(m->ram(0xc877));
    }
    for (int i = 0; i < 79; ++i) ASSERT_EQ(entered[static_cast<std::size_t>(i)], i + 1) << i;
    for (int i = 79; i < 91; ++i) ASSERT_EQ(entered[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(entered[91], 0xee);  // nothing enters, the text starts over
    EXPECT_EQ(entered[92], 1);
    EXPECT_EQ(m->ram(0xc876), 0xee);
    // The second scroller moved every other time with its own text.
    EXPECT_EQ(m->ram(0xc8c7), 0x55);
}

// run_chain_port decides by address and the banking flag: $3488 runs with the flag set and $3183
// with it clear, $5098 only with it set, $2F54 and $2FC8 only with it clear, and $32DC (clear) and
// $4000 (set) run nothing.
TEST(ChainPorts, TheBankingDecidesWhichScreensPortRuns) {
    auto m = fresh_machine();
    EXPECT_TRUE(frame::run_chain_port(*m, 0x3488, true));
    EXPECT_TRUE(frame::run_chain_port(*m, 0x3183, false));
    EXPECT_TRUE(frame::run_chain_port(*m, 0x5098, true));
    EXPECT_FALSE(frame::run_chain_port(*m, 0x5098, false));
    EXPECT_TRUE(frame::run_chain_port(*m, 0x2f54, false));
    EXPECT_FALSE(frame::run_chain_port(*m, 0x2f54, true));
    EXPECT_TRUE(frame::run_chain_port(*m, 0x2fc8, false));
    EXPECT_FALSE(frame::run_chain_port(*m, 0x2fc8, true));
    EXPECT_FALSE(frame::run_chain_port(*m, 0x32dc, false));
    EXPECT_FALSE(frame::run_chain_port(*m, 0x4000, true));
}

}  // namespace

}  // namespace engine_c
