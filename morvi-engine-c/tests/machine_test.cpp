// The edition's machine record: the layout table, building, the row latches, stores and loads
// through computed addresses, register numbers that wrap, and the default host's texts.
#include "morvi/engine_c/machine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/memory_names.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/layout.hpp"

namespace engine_c {

namespace {

using morvi::Addr;

// Returns nullptr when build rejects the image. Otherwise the built machine is moved onto the
// heap.
std::unique_ptr<EngineCMachine> machine_over(const std::vector<std::uint8_t>& image) {
    auto built = EngineCMachine::build(image);
    if (!built) return nullptr;
    return std::make_unique<EngineCMachine>(std::move(*built));
}

// Byte i holds (7 i + 3) mod 256, so neighbouring cells differ. For example $C800 × 7 = $57800,
// whose low byte is $00, so $C800 holds $03.
std::vector<std::uint8_t> patterned_image() {
    std::vector<std::uint8_t> image(0x10000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

// Walks all 65536 addresses. A position below EngineCLayout::size must map back to the same
// address, and the number of such addresses must equal the size.
TEST(Layout, EveryCellIsFoundAndNoOtherAddress) {
    const auto& layout = engine_c_layout;
    std::size_t found = 0;
    for (int a = 0; a < 0x10000; ++a) {
        const auto position = layout.position(static_cast<Addr>(a));
        // For an address outside the layout, position returns something at or above size.
        if (position < EngineCLayout::size) {
            ASSERT_EQ(layout[position], a);
            ++found;
        }
    }
    EXPECT_EQ(found, EngineCLayout::size);
    EXPECT_EQ(layout.position(0x0002), 0u);
    // $0002 is at position 0 and $0100 at position 152, so 152 zero-page cells come before page 1.
    EXPECT_EQ(layout.position(0x0100), 152u);  // the first of pages 1 to 3
    // The adjacent positions show that none of $560A to $564F is a layout cell.
    EXPECT_EQ(layout.position(0x5650), layout.position(0x5609) + 1);
    EXPECT_FALSE(layout.contains(0x0001));
    EXPECT_FALSE(layout.contains(0x0044));  // reached as $003F + 5
}

// Images one byte short, one byte long and empty are all refused. Only exactly $10000 bytes
// builds.
TEST(Machine, IsBuiltOnlyFromAWhole64KImage) {
    for (const std::size_t size : {0x0ffffu, 0x10001u, 0u}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(EngineCMachine::build(std::vector<std::uint8_t>(size, 0)));
    }
    EXPECT_TRUE(EngineCMachine::build(std::vector<std::uint8_t>(0x10000, 0)));
}

TEST(Machine, StartsWithTheFirstFrameAtLine65AndTheTopRowsLatched) {
    const auto image = patterned_image();
    const auto m = machine_over(image);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(std::ranges::equal(m->music.mem.all(), image));
    EXPECT_EQ(m->raster_line, 65);
    EXPECT_EQ(m->sprites.line, 65);
    EXPECT_EQ(m->sprites.record, 1);
    EXPECT_EQ(m->sprites.bank, 0xc000u);
    EXPECT_EQ(m->sprites.pointers, 0xcbf8u);
    EXPECT_EQ(m->next_compare, -1);
    EXPECT_EQ(m->joystick, 0xff);
    EXPECT_EQ(m->key_code, 64);
    EXPECT_EQ(m->key_matrix,
              (std::array<std::uint8_t, 8>{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(m->layout, &engine_c_layout);
    // The first 80 latch bytes, two screen rows of 40, are copied from $C800. The other 920 start
    // at zero.
    for (std::size_t k = 0; k < 1000; ++k) {
        const std::uint8_t expected = k < 80 ? image[0xc800 + k] : 0;
        ASSERT_EQ(m->screen_latch[k], expected) << k;
    }
    EXPECT_TRUE(
        std::equal(m->top_rows_screen.begin(), m->top_rows_screen.end(), image.begin() + 0xc800));
    EXPECT_EQ(m->music.sid, (std::array<std::uint8_t, 32>{}));
    EXPECT_EQ(m->music.record, std::nullopt);
}

struct LatchCase {
    const char* name;
    int first;
    int end;
    std::uint32_t rows;
};

// latch_rows covers first up to but not including end, and sets bit r of latched_rows for each row
// r. Rows 2 to 6 give $7C, all 25 rows give $1FFFFFF, and an end at or below first latches
// nothing.
TEST(Machine, LatchesTheRowsItIsGiven) {
    const LatchCase cases[] = {
        {"from 3 to 3: nothing", 3, 3, 0},
        {"from 5 to 2: nothing", 5, 2, 0},
        {"rows 2-6", 2, 7, 0x7c},
        {"the whole screen", 0, 25, 0x1ffffff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = machine_over(patterned_image());
        // colour_ram[k] = k, so a latched colour must equal k & $0F. The copy `before` lets rows
        // that were not latched be checked unchanged.
        for (std::size_t k = 0; k < 1024; ++k) m->colour_ram[k] = static_cast<std::uint8_t>(k);
        const auto before = *m;
        m->latch_rows(c.first, c.end);
        EXPECT_EQ(m->latched_rows, c.rows);
        for (int r = 0; r < 25; ++r) {
            for (int col = 0; col < 40; ++col) {
                const auto k = static_cast<std::size_t>(40 * r + col);
                if (c.rows & (1u << r)) {
                    ASSERT_EQ(m->screen_latch[k], m->ram(static_cast<Addr>(0xc800 + k)));
                    ASSERT_EQ(m->colour_latch[k], k & 0x0f);  // values above 15 keep their nibble
                } else {
                    ASSERT_EQ(m->screen_latch[k], before.screen_latch[k]);
                    ASSERT_EQ(m->colour_latch[k], before.colour_latch[k]);
                }
            }
        }
    }
}

struct StoreCase {
    Addr address;
    bool to_colour;  // lands in colour RAM
    bool to_ram;     // lands in RAM
};

// $D800 to $DBFF land in colour RAM as the low nibble only; the load still gives $F7 back. The
// rest of $D000 to $DFFF reaches neither colour RAM nor RAM. Every other address lands in RAM.
TEST(Machine, StoresAndLoadsThroughComputedAddresses) {
    const StoreCase cases[] = {
        {0xd805, true, false},  {0xd800, true, false},  {0xdbff, true, false},
        {0xd020, false, false}, {0xd000, false, false}, {0xdc00, false, false},
        {0xdfff, false, false}, {0xcfff, false, true},  {0xe000, false, true},
        {0xc800, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Filling RAM with $11 makes any store that leaks into RAM visible against the $F7
        // written.
        auto m = machine_over(std::vector<std::uint8_t>(0x10000, 0x11));
        m->c64_store(c.address, 0xf7);
        EXPECT_EQ(m->ram(c.address), c.to_ram ? 0xf7 : 0x11);
        if (c.to_colour) {
            EXPECT_EQ(m->colour_ram[c.address - 0xd800u], 0x07);
            EXPECT_EQ(m->c64_load(c.address), 0xf7);
        } else {
            EXPECT_EQ(m->c64_load(c.address), m->ram(c.address));
        }
    }
}

// Register numbers are taken modulo 64: $41 and $C1 both reach $01, the sprite 0 Y register, and
// $FF reaches $3F. Stores to $19, $59 and $D9 all leave the IRQ latch as it was.
TEST(Machine, ComputedRegisterNumbersRepeatEvery64AndSkipTheLatch) {
    auto m = machine_over(std::vector<std::uint8_t>(0x10000, 0));
    m->set_vic_register(0x41, 0x22);  // $D041 is $D001
    EXPECT_EQ(m->vic[vic_reg::sprite_y(0)], 0x22);
    EXPECT_EQ(m->vic_register(0xc1), 0x22);
    m->vic[vic_reg::irq_latch_d019] = 0x0f;
    for (const std::uint8_t latch : {std::uint8_t{0x19}, std::uint8_t{0x59}, std::uint8_t{0xd9}}) {
        m->set_vic_register(latch, 0x01);
        EXPECT_EQ(m->vic[vic_reg::irq_latch_d019], 0x0f);
    }
    m->set_vic_register(0xff, 0x33);
    EXPECT_EQ(m->vic[0x3f], 0x33);
}

TEST(DefaultHost, NamesTheAddressWithoutAPort) {
    auto m = machine_over(std::vector<std::uint8_t>(0x10000, 0));
    EngineCDefaultHost host;
    // The return value is the third argument, passed through unchanged. The failure text gives the
    // address as four hex digits.
    EXPECT_EQ(host.unported_subroutine(*m, 0x1234, 0x030201), 0x030201u);
    EXPECT_EQ(m->failure, "no native port of $1234");

    auto irq = machine_over(std::vector<std::uint8_t>(0x10000, 0));
    host.unported_irq(*irq, 0x5098, engine_c_layout);
    EXPECT_EQ(irq->failure, "no native port of the IRQ $5098");
}

TEST(DefaultHost, AnInterruptWithoutAPortFailsTheFrame) {
    std::vector<std::uint8_t> image(0x10000, 0);
    image[0xfffe] = 0xcd;
    image[0xffff] = 0xab;
    auto m = machine_over(image);
    m->vic[vic_reg::irq_enable_d01a] = 1;
    m->vic[vic_reg::compare_d012] = 100;
    MainProgram program;
    EngineCDefaultHost host;
    // The idle step sets wait_kind to 1 every time it is called.
    const auto idle = [](MainProgram& p, EngineCMachine&) { p.wait_kind = 1; };
    const auto frame = m->run_frame(program, host, idle);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error(), "no native port of the IRQ $ABCD");
}

TEST(FlowText, NamesTheStateAndItsPayload) {
    EXPECT_EQ(debug_text(Flow{FlowKind::Title, 3}), "Title(3)");
    EXPECT_EQ(debug_text(Flow{FlowKind::MainLoop}), "MainLoop");
    EXPECT_EQ(debug_text(Flow{FlowKind::DeathJump, 0, {JumpPhase::Kind::Fall, 3}}),
              "DeathJump(Fall(3))");
    // The unported address appears in decimal: $1234 is 4660.
    EXPECT_EQ(debug_text(Flow{FlowKind::Unported, 0, {}, 0x1234}), "Unported(4660)");
}

}  // namespace

}  // namespace engine_c
