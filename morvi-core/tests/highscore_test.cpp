// The high-score machine without any 6502 code: the VIC's raster, bad lines and stalls, the
// raster interrupt, the read and write maps, the processor port and the line callback.
#include "morvi/core/highscore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using morvi::Addr;

using highscore::d011;
using highscore::d012;
using highscore::d01a;
using highscore::d021;

// A machine on the heap (its memory is 64 KB).
std::unique_ptr<HighScoreMachine> machine(const HighScoreSetup& setup = {}) {
    return std::make_unique<HighScoreMachine>(HighScoreMachine::make(setup));
}

// Steps the VIC until it has stepped `cycle` of `line`.
void step_to(HighScoreMachine& m, int line, int cycle) {
    // The loop is bounded at two frames, and FAIL() returns only from this helper, so a target
    // pair that never comes up records a failure while the calling test runs on from wherever the
    // raster stopped.
    for (int guard = 0; guard < 2 * highscore::cycles_per_frame; ++guard) {
        // The position is checked before stepping, so a machine already at the target is not
        // stepped, and `cycle` names the last cycle stepped rather than the next one.
        if (m.raster_line == line && m.cycle == cycle) return;
        highscore::vic_step(m);
    }
    FAIL() << "never reached line " << line << " cycle " << cycle;
}

TEST(HighScoreMachine, StartsAtTheProgramWithTheCallersReturnOnTheStack) {
    const auto m =
        machine({.background = 0x16, .multicolour1 = 2, .multicolour2 = 3, .fine_scroll = 5});
    // The word 0x0c63 at $01F1 sits just above sp 0xf0; the subroutine-return test below pulls it
    // and adds one to land at 0x0c64.
    EXPECT_EQ(m->pc, 0x325e);
    EXPECT_EQ(m->sp, 0xf0);
    EXPECT_EQ(m->mem.word_at(0x01f1), 0x0c63);
    EXPECT_TRUE(m->i);
    EXPECT_EQ(m->mem.byte(0x0000), 0x2f);
    EXPECT_EQ(m->mem.byte(0x0001), 0x37);
    EXPECT_EQ(m->vic[d011], 0x10);
    EXPECT_EQ(m->vic[d012], 0x41);
    // fine_scroll 5 lands in the low three bits of $D016 on top of 0x10, giving 0x15.
    EXPECT_EQ(m->vic[0x16], 0x15);
    EXPECT_EQ(m->vic[0x18], 0x20);
    EXPECT_EQ(m->vic[d01a], 0x01);
    // A background of 0x16 keeps only its low nibble, and bg_latch starts out equal to $D021.
    EXPECT_EQ(m->vic[d021], 0x06);
    EXPECT_EQ(m->bg_latch, 0x06);
    EXPECT_EQ(m->cia1[2], 0xff);
    EXPECT_EQ(m->cia2[2], 0x3f);
    EXPECT_EQ(m->rc, 7);
    EXPECT_EQ(m->last_key, 64);
    EXPECT_TRUE(m->vertical_border);
}

// A bad line on line 51: DEN set, YSCROLL 3.
struct StallCase {
    bool write;
    int issued_at;  // the cycle last stepped when the access begins
    int after;      // the cycle last stepped when it is over
};
// Reads stall from cycle 12 and writes from 15, and both then run until cycle 56: a read issued
// after cycle 11 costs one cycle and ends at 12, while one issued after 12 waits and ends at 56; a
// write after 14 ends at 15, and one after 15 ends at 56.
constexpr StallCase stall_cases[] = {
    {false, 11, 12}, {false, 12, 56}, {false, 54, 56}, {false, 55, 56},
    {true, 12, 13},  {true, 14, 15},  {true, 15, 56},  {true, 54, 56},
};

TEST(HighScoreMachine, BadLineStallsReadsFromCycle12AndWritesFromCycle15) {
    for (const auto& c : stall_cases) {
        SCOPED_TRACE(testing::Message() << (c.write ? "write" : "read") << " at " << c.issued_at);
        auto m = machine();
        m->vic[d011] = 0x1b;
        step_to(*m, 51, c.issued_at);
        if (c.issued_at >= 12) {
            EXPECT_TRUE(m->bad_line);
        }
        if (c.write) {
            highscore::bus_write(*m, 0x4000, 1);
        } else {
            (void)highscore::bus_read(*m, 0x4000);
        }
        // The stall never carries the access into the next raster line.
        EXPECT_EQ(m->raster_line, 51);
        EXPECT_EQ(m->cycle, c.after);
    }
}

TEST(HighScoreMachine, NoStallOutsideBadLines) {
    auto m = machine();
    m->vic[d011] = 0x1b;
    // 52 AND 7 is 4, which does not match YSCROLL 3, so every access costs exactly one cycle.
    step_to(*m, 52, 20);
    EXPECT_FALSE(m->bad_line);
    (void)highscore::bus_read(*m, 0x4000);
    EXPECT_EQ(m->cycle, 21);
    highscore::idle_cycle(*m);
    EXPECT_EQ(m->cycle, 22);
}

TEST(HighScoreMachine, BackgroundWriteIsStampedAfterItsStall) {
    auto m = machine();
    m->vic[d011] = 0x1b;
    step_to(*m, 51, 20);
    highscore::bus_write(*m, 0xd021, 0x12);
    ASSERT_EQ(m->bg_writes.size(), 1u);
    // The write issued after cycle 20 waits out the stall and is stamped 55, and 0x12 keeps only
    // its low nibble 0x02.
    EXPECT_EQ(m->bg_writes[0], (BgChange{55, 0x02}));
}

TEST(HighScoreMachine, RasterCompareLatchesAtCycle2AndOnLine0AtCycle3) {
    auto m = machine();
    m->vic[d012] = 100;
    // Stopping at cycle 1 leaves the latch clear, so the single step that follows is the one that
    // sets it.
    step_to(*m, 100, 1);
    EXPECT_EQ(m->irq_latch, 0);
    highscore::vic_step(*m);
    EXPECT_EQ(m->irq_latch, 1);

    auto zero = machine();
    zero->vic[d012] = 0;
    highscore::vic_step(*zero);  // line 0, cycle 2
    EXPECT_EQ(zero->irq_latch, 0);
    highscore::vic_step(*zero);  // cycle 3
    EXPECT_EQ(zero->irq_latch, 1);
    // The IRQ line shows in the history's bit 0 at once and in bit 1 a cycle later.
    EXPECT_EQ(zero->irq_history & 3, 1);
    highscore::vic_step(*zero);
    EXPECT_EQ(zero->irq_history & 3, 3);
}

TEST(HighScoreMachine, RasterCompareUsesTheNinthBitInD011) {
    auto m = machine();
    // Bit 7 of $D011 is the ninth raster bit, so $D011 0x90 with $D012 4 compares against 256 + 4
    // = 260.
    m->vic[d011] = 0x90;
    m->vic[d012] = 4;  // line 260
    step_to(*m, 4, 3);
    EXPECT_EQ(m->irq_latch, 0);
    step_to(*m, 260, 2);
    EXPECT_EQ(m->irq_latch, 1);
}

TEST(HighScoreMachine, InterruptRegisterReadsAndAcknowledges) {
    auto m = machine();
    // With nothing pending, bits 4 to 6 read as set; a latched and enabled raster interrupt adds
    // bit 0 and bit 7 for 0xf1; clearing $D01A drops bit 7 but keeps bit 0.
    EXPECT_EQ(highscore::bus_read(*m, 0xd019), 0x70);
    m->irq_latch = 1;
    EXPECT_EQ(highscore::bus_read(*m, 0xd019), 0xf1);
    m->vic[d01a] = 0;
    EXPECT_EQ(highscore::bus_read(*m, 0xd019), 0x71);
    // Writing a 1 to bit 0 acknowledges the interrupt; 0xf0 has bit 0 clear and leaves the latch
    // set.
    highscore::bus_write(*m, 0xd019, 0xf0);
    EXPECT_EQ(m->irq_latch, 1);
    highscore::bus_write(*m, 0xd019, 0x01);
    EXPECT_EQ(m->irq_latch, 0);
}

struct ReadCase {
    Addr address;
    std::uint8_t value;
    const char* what;
};

TEST(HighScoreMachine, ReadMapOfTheChips) {
    auto m = machine();
    m->vic[0x16] = 0x08;
    m->vic[0x18] = 0x14;
    m->vic[0x20] = 0x0e;
    m->vic[0x05] = 0x99;
    m->sid[0x1b] = 0x55;
    m->sid[0x18] = 0x0f;
    m->colour_ram[0x3e7] = 0x07;
    m->cia1[0x0d] = 0x81;
    m->cia1[0x04] = 0x42;
    m->cia2[0x00] = 0x01;
    m->cia2[0x02] = 0x03;
    m->cia2[0x0d] = 0x81;
    m->mem.set(0xd020, 0x33);
    // Worked mirrors: $D045 AND $3F is 5, which reads 0x99; $D438 AND $1F is $18; $DBE7 is colour
    // cell $3E7; $DC14 reaches register 4. For $DD00, direction 0x03 lets only bits 0 and 1 come
    // from the port, so 0x01 reads as 0xfd.
    const ReadCase cases[] = {
        {0xd016, 0xc8, "$D016 with its unused bits set"},
        {0xd018, 0x15, "$D018 with bit 0 set"},
        {0xd01a, 0xf1, "$D01A with its unused bits set"},
        {0xd01e, 0x00, "no sprite collisions"},
        {0xd020, 0xfe, "colour registers with the high nibble set"},
        {0xd02f, 0xff, "unused VIC registers"},
        {0xd045, 0x99, "VIC registers repeat every 64 bytes"},
        {0xd41b, 0x00, "oscillator 3"},
        {0xd438, 0x0f, "SID registers repeat every 32 bytes"},
        {0xdbe7, 0xf7, "colour RAM with the high nibble set"},
        {0xdc0d, 0x00, "CIA 1 interrupt control"},
        {0xdc14, 0x42, "CIA 1 registers repeat"},
        {0xdd00, 0xfd, "CIA 2 port A with its inputs high"},
        {0xdd0d, 0x00, "CIA 2 interrupt control"},
        {0xde00, 0xff, "the expansion area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(highscore::bus_read(*m, c.address), c.value);
    }
}

TEST(HighScoreMachine, RasterLineReadsThroughD011AndD012) {
    auto m = machine();
    step_to(*m, 260, 10);
    EXPECT_EQ(highscore::bus_read(*m, 0xd011), 0x90);
    EXPECT_EQ(highscore::bus_read(*m, 0xd012), 4);
}

TEST(HighScoreMachine, JoystickPullsPortABitsLow) {
    auto m = machine();
    highscore::bus_write(*m, 0xdc00, 0xff);
    EXPECT_EQ(highscore::bus_read(*m, 0xdc00), 0xff);
    // joystick bits are active high and clear the matching port bits: 0x05 inverts to 0xfa.
    m->joystick = 0x10;
    EXPECT_EQ(highscore::bus_read(*m, 0xdc00), 0xef);
    m->joystick = 0x05;  // up and left
    EXPECT_EQ(highscore::bus_read(*m, 0xdc00), 0xfa);
}

TEST(HighScoreMachine, WriteMapOfTheChips) {
    auto m = machine();
    // Colour RAM keeps only the low nibble, so 0xff is stored as 0x0f.
    highscore::bus_write(*m, 0xdbe7, 0xff);
    EXPECT_EQ(m->colour_ram[0x3e7], 0x0f);
    highscore::bus_write(*m, 0xd020, 0x1e);
    EXPECT_EQ(m->vic[0x20], 0x0e);
    highscore::bus_write(*m, 0xd01e, 0x12);
    highscore::bus_write(*m, 0xd030, 0x12);
    // Writes to $D01E and to the unused $D030 leave the collision register at zero.
    EXPECT_EQ(m->vic[0x1e], 0);
    highscore::bus_write(*m, 0xd418, 0x0f);
    EXPECT_EQ(m->sid[0x18], 0x0f);
    highscore::bus_write(*m, 0xdd00, 0x02);
    EXPECT_EQ(m->cia2[0], 0x02);
    highscore::bus_write(*m, 0xdc0d, 0x7f);
    EXPECT_EQ(m->cia1[0x0d], 0x7f);
    highscore::bus_write(*m, 0xde00, 0x12);
    // None of them reached RAM.
    for (const int a : {0xdbe7, 0xd020, 0xd418, 0xdd00, 0xde00}) {
        EXPECT_EQ(m->mem.byte(static_cast<Addr>(a)), 0) << std::hex << a;
    }
}

TEST(HighScoreMachine, BackgroundWritesOfALineAndTheNextLinesLatch) {
    auto m = machine();
    std::vector<RasterLineState> seen;
    m->line_callback = [&](std::uint32_t, const RasterLineState& line) { seen.push_back(line); };
    step_to(*m, 100, 20);
    highscore::bus_write(*m, 0xd021, 0x05);
    step_to(*m, 100, 40);
    highscore::bus_write(*m, 0xd021, 0x07);
    step_to(*m, 101, 1);
    ASSERT_EQ(seen.size(), 100u - 16u + 1u);
    EXPECT_EQ(seen.back().bg_changes, (std::vector<BgChange>{{20, 5}, {40, 7}}));
    // Handing the line over empties the pending writes, and the latch keeps the last value for the
    // next line.
    EXPECT_TRUE(m->bg_writes.empty());
    EXPECT_EQ(m->bg_latch, 7);
}

TEST(HighScoreMachine, ProcessorPortHidesTheChips) {
    for (const int port_bits : {0x34, 0x35, 0x36, 0x37}) {
        const auto port = static_cast<std::uint8_t>(port_bits);
        SCOPED_TRACE(testing::Message() << "port " << int{port});
        auto m = machine();
        m->mem.set(0x0001, port);
        const bool visible = port != 0x34;
        EXPECT_EQ(highscore::io_visible(*m), visible);
        highscore::bus_write(*m, 0xd020, 0x03);
        // With I/O hidden by port 0x34, the write falls through to RAM and a read returns the
        // plain RAM byte.
        EXPECT_EQ(m->mem.byte(0xd020), visible ? 0 : 3);
        EXPECT_EQ(highscore::bus_read(*m, 0xd020), visible ? 0xf3 : 0x03);
        // $0001 reads the port value; $0000's direction bits clear read as 1.
        EXPECT_EQ(highscore::bus_read(*m, 0x0001), static_cast<std::uint8_t>(0xd0 | port));
    }
}

TEST(HighScoreMachine, FrameHands272LinesToTheCallback) {
    auto m = machine({.background = 6});
    m->vic[d011] = 0x1b;
    m->vic[0x18] = 0x14;            // screen at $0400 of the bank
    m->cia2[0] = 0x03;              // bank 0
    m->mem.set(0x0400 + 40, 0x41);  // second row, first column
    m->colour_ram[40] = 0x1d;
    struct Seen {
        std::uint32_t index;
        bool in_border;
        bool display;
        std::uint16_t vc;
        std::uint8_t rc;
        std::uint8_t first_char;
        std::uint8_t first_colour;
        std::uint8_t background;
        std::size_t bank_size;
        const std::uint8_t* bank;
    };
    std::vector<Seen> seen;
    m->line_callback = [&](std::uint32_t index, const RasterLineState& l) {
        seen.push_back({index, l.in_border, l.display, l.vc, l.rc, l.matrix[0], l.colour_row[0],
                        l.background, l.memory.size(), l.memory.data()});
    };
    for (int k = 0; k < highscore::cycles_per_frame; ++k) highscore::vic_step(*m);
    EXPECT_TRUE(m->frame_done);
    EXPECT_EQ(m->raster_line, 0);
    EXPECT_EQ(m->cycle, 1);
    EXPECT_EQ(m->vc_base, 0);
    // Index k belongs to raster line k + 16, which is the mapping `at` uses below.
    ASSERT_EQ(seen.size(), 272u);
    for (std::uint32_t k = 0; k < 272; ++k) ASSERT_EQ(seen[k].index, k);
    const auto at = [&](int line) { return seen[static_cast<std::size_t>(line - 16)]; };
    EXPECT_TRUE(at(50).in_border);
    EXPECT_FALSE(at(51).in_border);
    EXPECT_TRUE(at(251).in_border);
    EXPECT_FALSE(at(50).display);
    EXPECT_TRUE(at(51).display);  // the first bad line
    EXPECT_EQ(at(51).rc, 0);
    EXPECT_EQ(at(58).rc, 7);
    EXPECT_EQ(at(59).vc, 40);
    EXPECT_EQ(at(59).first_char, 0x41);
    // Colour RAM gives back only the low nibble, so 0x1d arrives as 0x0d.
    EXPECT_EQ(at(59).first_colour, 0x0d);
    EXPECT_EQ(at(100).background, 6);
    EXPECT_EQ(at(100).bank, m->mem.all().data());
    EXPECT_EQ(at(100).bank_size, 0x4000u);
}

TEST(HighScoreMachine, NoBadLinesWhenDenIsClearOnLine48) {
    auto m = machine();
    m->vic[d011] = 0x0b;
    int stalls = 0;
    for (int k = 0; k < highscore::cycles_per_frame;) {
        // Positions are counted as line * 63 + cycle; when the frame wraps, after is below before,
        // and that jump is not counted as a stall.
        const int before = m->raster_line * 63 + m->cycle;
        (void)highscore::bus_read(*m, 0x4000);
        const int after = m->raster_line * 63 + m->cycle;
        if (after - before != 1 && after > before) ++stalls;
        EXPECT_FALSE(m->display_state);
        k += 1;
    }
    EXPECT_EQ(stalls, 0);
}

TEST(HighScoreMachine, ReturnFromSubroutinePullsStraightFromPageOne) {
    auto m = machine();
    // The pull reads 0x0c63 from $01F1 and $01F2, raising sp from 0xf0 to 0xf2, and adds one; the
    // cycle count moves from 1 to 7.
    highscore::return_from_subroutine(*m);
    EXPECT_EQ(m->pc, 0x0c64);
    EXPECT_EQ(m->sp, 0xf2);
    EXPECT_EQ(m->cycle, 7);
}

}  // namespace
