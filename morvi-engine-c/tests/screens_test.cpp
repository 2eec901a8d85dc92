// Preparing a screen: its variables, the mirrored and exchanged sprite blocks with their
// bound, the tables and the in-game interrupt.
#include "morvi/engine_c/screens.hpp"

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

// Unset RAM holds 0x5a here, so the 0x5a bytes just outside each zeroed stretch pin its exact
// bounds.
TEST(ResetForScreen, ClearsThePlayVariablesAndSilences) {
    auto m = fresh_machine(0x5a);
    m->vic[vic_reg::irq_enable_d01a] = 1;
    m->vic[vic_reg::border_d020] = 3;
    m->vic[vic_reg::background_d021] = 4;
    m->music.sid[0x18] = 0x0f;
    screens::reset_for_screen(*m);
    for (const Addr a : {Addr{0x0201}, Addr{0x0202}, Addr{0x00d5}}) EXPECT_EQ(m->ram(a), 0xff) << a;
    EXPECT_EQ(m->ram(xor_base_009f), 0xc3);
    for (const auto& [first, last] :
         {std::pair{0x02d3, 0x02e0}, std::pair{0x0029, 0x0099}, std::pair{0x0014, 0x001f}}) {
        EXPECT_EQ(m->ram(static_cast<Addr>(first - 1)), 0x5a) << first;
        for (int a = first; a <= last; ++a) ASSERT_EQ(m->ram(static_cast<Addr>(a)), 0) << a;
        EXPECT_EQ(m->ram(static_cast<Addr>(last + 1)), 0x5a) << last;
    }
    EXPECT_EQ(m->vic[vic_reg::irq_enable_d01a], 0);
    EXPECT_EQ(m->vic[vic_reg::border_d020], 0);
    EXPECT_EQ(m->vic[vic_reg::background_d021], 0);
    EXPECT_EQ(m->music.sid[0x18], 0);
}

// Bit 0 of byte 63 picks the mode. With 0x81 the row byte 0x40 is reversed bit by bit into 0x02 in
// the third byte; with 0x80 it is reversed by pixel pairs into 0x01. Bit 7 makes this block the
// last, so the count is 1.
TEST(SpriteBlocks, MirrorReversesPixelsOrPixelPairs) {
    struct Case {
        std::uint8_t flag;
        std::uint8_t mirrored;
    };
    for (const auto c : {Case{0x81, 0x02}, Case{0x80, 0x01}}) {
        SCOPED_TRACE(int{c.flag});
        auto m = fresh_machine();
        m->set_ram(sprite_blocks_ed00, 0x40);
        m->set_ram(sprite_blocks_ed00 + 63, c.flag);
        EXPECT_EQ(screens::mirror_sprites(*m), 1);
        EXPECT_EQ(m->ram(mirrored_blocks_f540), 0x00);
        EXPECT_EQ(m->ram(0xf541), 0x00);
        EXPECT_EQ(m->ram(0xf542), c.mirrored);
        // The last block's first mirrored row is also kept at 0x00de to 0x00e0. Pointers 0002 and
        // 0004 end one block past the source 0xed00 and the destination 0xf540.
        EXPECT_EQ(m->ram(0x00e0), c.mirrored);
        EXPECT_EQ(m->ram_word(pointer_0002), 0xed40);
        EXPECT_EQ(m->ram_word(text_pointer_0004), 0xf580);
    }
}

// Only the third block is flagged, so its mirror lands at 0xf540 + 2 * 64 = 0xf5c0. There row 0's
// 0x81, 0x00, 0x0f becomes 0xf0, 0x00, 0x81, and row 20's third byte 0x80 becomes 0x01 in its
// first.
TEST(SpriteBlocks, MirrorRunsToTheBlockWithBit7AndReportsTheFirstRowOfTheLast) {
    auto m = fresh_machine();
    m->set_ram(sprite_blocks_ed00 + 63, 0x01);
    m->set_ram(0xed40 + 63, 0x01);
    m->set_ram(0xed80, 0x81);  // last block, row 0: 1000 0001, hires
    m->set_ram(0xed82, 0x0f);
    m->set_ram(0xed80 + 3 * 20 + 2, 0x80);  // row 20
    m->set_ram(0xed80 + 63, 0x81);
    EXPECT_EQ(screens::mirror_sprites(*m), 3);
    EXPECT_EQ(m->ram(0xf5c0), 0xf0);
    EXPECT_EQ(m->ram(0xf5c2), 0x81);
    EXPECT_EQ(m->ram(0xf5c0 + 60), 0x01);
    EXPECT_EQ(m->ram(mirrored_row_00de), 0xf0);
    EXPECT_EQ(m->ram(0x00df), 0x00);
    EXPECT_EQ(m->ram(0x00e0), 0x81);
    EXPECT_EQ(m->ram_word(pointer_0002), 0xedc0);
    EXPECT_FALSE(m->failure);
}

// The end is taken from the 0xb5c0 side. Its block-0 flag byte is zeroed because 0x80 | 63 has bit
// 7 set, and byte 127 there is 0x80, so two blocks swap. The flag bytes themselves are not
// exchanged.
TEST(SpriteBlocks, SwapExchangesPairsUpToTheFlaggedOne) {
    auto m = fresh_machine();
    for (int i = 0; i < 128; ++i) {
        m->set_ram(static_cast<Addr>(0xed00 + i), static_cast<std::uint8_t>(i));
        m->set_ram(static_cast<Addr>(0xb5c0 + i), static_cast<std::uint8_t>(0x80 | i));
    }
    m->set_ram(spare_blocks_b5c0 + 63, 0x00);
    m->set_ram(spare_blocks_b5c0 + 127, 0x80);
    EXPECT_EQ(screens::swap_sprite_blocks(*m), 2);
    EXPECT_EQ(m->ram(sprite_blocks_ed00), 0x80);
    EXPECT_EQ(m->ram(spare_blocks_b5c0 + 62), 62);
    EXPECT_EQ(m->ram(sprite_blocks_ed00 + 63), 63);  // flag bytes stay
    EXPECT_EQ(m->ram(spare_blocks_b5c0 + 127), 0x80);
    EXPECT_EQ(m->ram(0xed80), 0);  // the third block is left alone
    EXPECT_EQ(m->ram_word(pointer_0002), 0xed80);
    EXPECT_EQ(m->ram_word(text_pointer_0004), 0xb640);
}

// No block in zeroed RAM has bit 7 in byte 63, so each scan stops with a failure naming its start.
TEST(SpriteBlocks, BlocksWithoutALastOneStopTheFrame) {
    auto m = fresh_machine();
    screens::mirror_sprites(*m);
    EXPECT_EQ(m->failure, "the sprite blocks from $ED00 have no last block");
    auto m2 = fresh_machine();
    screens::swap_sprite_blocks(*m2);
    EXPECT_EQ(m2->failure, "the sprite blocks from $B5C0 have no last block");
}

// The two cleared stretches are 0x0204 to 0x027f and 0x02a8 to 0x02d2. The 0x77 bytes at 0x0203,
// 0x0280, 0x02a7 and 0x02d3 show where each one stops.
TEST(ScreenTables, ClearTheTwoStretches) {
    auto m = fresh_machine(0x77);
    screens::clear_tables(*m, 0x0204, 0x02a4);
    EXPECT_EQ(m->ram(restarts_0203), 0x77);
    EXPECT_EQ(m->ram(0x0204), 0);
    EXPECT_EQ(m->ram(0x027f), 0);
    EXPECT_EQ(m->ram(0x0280), 0x77);
    EXPECT_EQ(m->ram(0x02a7), 0x77);
    EXPECT_EQ(m->ram(0x02a8), 0);
    EXPECT_EQ(m->ram(0x02d2), 0);
    EXPECT_EQ(m->ram(variables_02d3), 0x77);
}

// Checks the CPU port, the three bytes written at 0x32e8, 0x32ed and 0x32f2, the NMI and IRQ
// vectors, and raster compare 252.
TEST(ScreenIrq, TheGameInterruptIsInstalled) {
    auto m = fresh_machine();
    screens::install_game_irq(*m);
    EXPECT_EQ(m->ram(cpu_port_0001), 0x35);
    EXPECT_EQ(m->ram(next_line_32e8), 0x41);
    EXPECT_EQ(m->ram(next_low_32ed), 0x88);
    EXPECT_EQ(m->ram(next_high_32f2), 0x34);
    EXPECT_EQ(m->ram_word(nmi_vector_fffa), 0x1d10);
    EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x32dc);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 252);
}

}  // namespace

}  // namespace engine_c
