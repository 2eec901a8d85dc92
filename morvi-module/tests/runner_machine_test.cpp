// The runner machine's memory map by the processor port, the chips derived from the cycle
// counter, the keyboard and joysticks, the fast-loader verdict on the bus, and the frame
// interrupt.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"

namespace {

using morvi::Addr;

// Builds a machine and writes the given value through the bus to $0001, so each test starts in
// that memory configuration; 0x37 is also the value a new Machine holds.
std::unique_ptr<Machine> machine(std::uint8_t port = 0x37) {
    auto m = std::make_unique<Machine>();
    m->write(0x0001, port);
    return m;
}

TEST(RunnerMachine, StartsWithThePowerOnValues) {
    const auto m = std::make_unique<Machine>();
    EXPECT_EQ(m->port, 0x37);
    EXPECT_EQ(m->port_direction, 0x2f);
    EXPECT_EQ(m->serial_port, 0x97);
    EXPECT_EQ(m->keyboard_columns, 0x7f);
    EXPECT_EQ(m->device, 8);
    EXPECT_EQ(m->cia1_irq_mask, 1);
    EXPECT_EQ(m->next_irq, 19656u);
    const Cpu cpu;
    EXPECT_EQ(cpu.sp, 0xf6);
    EXPECT_TRUE(cpu.i);
    EXPECT_EQ(cpu.status(false), 0x24);
}

// Each case seeds RAM under $D012, $D020 and $A000, then looks through the bus. With I/O mapped,
// $D012 reports the raster line instead of the RAM byte 0x5a, and a write to $D020 leaves RAM
// alone. With BASIC mapped, $A000 reads the fixed 0x94 instead of RAM.
TEST(RunnerMachine, TheProcessorPortChoosesWhatTheIoAreaAndBasicVectorsAre) {
    struct Case {
        std::uint8_t port;
        bool io;
        bool basic;
    };
    const Case cases[] = {
        {0x37, true, true},    // the power-on configuration
        {0x36, true, false},   // BASIC off
        {0x35, true, false},   // BASIC and KERNAL off
        {0x34, false, false},  // all RAM
        {0x33, false, true},   // character "ROM": there is none, so RAM
        {0x30, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("$01 = ${:02X}", c.port));
        auto m = machine(c.port);
        m->ram[0xd012] = 0x5a;
        m->ram[0xd020] = 0x11;
        m->ram[0xa000] = 0x22;
        m->cycles = 63 * 100;
        m->write(0xd020, 0x06);
        EXPECT_EQ(m->read(0xd012), c.io ? 100 : 0x5a);
        EXPECT_EQ(m->ram[0xd020], c.io ? 0x11 : 0x06) << "an I/O write does not reach RAM";
        EXPECT_EQ(m->read(0xa000), c.basic ? 0x94 : 0x22);
        // In every configuration the port reads back as written and is mirrored in RAM at $0001.
        EXPECT_EQ(m->read(0x0001), c.port);
        EXPECT_EQ(m->ram[0x0001], c.port);
    }
}

TEST(RunnerMachine, RasterLineAndItsEighthBitFollowTheCycles) {
    struct Case {
        std::uint64_t cycles;
        std::uint8_t d011, d012;
    };
    const Case cases[] = {
        {0, 0x1b, 0},
        {62, 0x1b, 0},
        {63, 0x1b, 1},
        {63 * 256, 0x9b, 0},
        {19655, 0x9b, 311 - 256},  // the frame's last line
        {19656, 0x1b, 0},          // the next frame
    };
    auto m = machine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycles);
        m->cycles = c.cycles;
        EXPECT_EQ(m->read(0xd011), c.d011);
        EXPECT_EQ(m->read(0xd012), c.d012);
    }
    // raster_line gives the whole line number, not just its low byte.
    m->cycles = 19655;
    EXPECT_EQ(m->raster_line(), 311u);
}

// VIC registers repeat every 64 bytes: $D3C0 - $D000 = 15 × 64, and $D05A lands on 0x5a & 0x3f =
// $1A. The border colour, written as 0x06, reads back as 0xf6 with its high four bits set.
TEST(RunnerMachine, VicRegistersRepeatAndColoursReadWithHighBitsSet) {
    auto m = machine();
    m->write(0xd020, 0x06);
    EXPECT_EQ(m->read(0xd020), 0xf6);
    m->write(0xd000, 0x42);
    EXPECT_EQ(m->read(0xd040), 0x42);
    EXPECT_EQ(m->read(0xd3c0), 0x42);
    m->write(0xd05a, 0x01);  // lands in register $1A
    EXPECT_EQ(m->vic[0x1a], 0x01);
    EXPECT_EQ(m->read(0xd019), 0xf1);
    EXPECT_EQ(m->read(0xd01e), 0);
    EXPECT_EQ(m->read(0xd01f), 0);
}

// Cycles of 16 × 0x1234 make the timers' cycles / 16 equal 0x1234, and each timer register in the
// table reads its low byte, 0x34. $DD00 reads the serial port 0x97 with bits 6 and 7 set: 0x97 |
// 0xc0 = 0xd7.
TEST(RunnerMachine, CiaAndOtherChipReads) {
    auto m = machine();
    m->cycles = 16 * 0x1234;
    struct Case {
        Addr at;
        std::uint8_t value;
    };
    const Case cases[] = {
        {0xdc04, 0x34}, {0xdc07, 0x34}, {0xdd05, 0x34},  // timers: cycles / 16
        {0xdc0d, 3},    {0xdd0d, 3},                     // both timer flags, never cleared
        {0xdd00, 0xd7},                                  // the serial port with bits 6, 7
        {0xdc02, 0},    {0xdd0e, 0},    {0xdc10, 0},     // other CIA registers
        {0xd400, 0xff}, {0xd800, 0xff}, {0xdbff, 0xff},  // SID and colour RAM
        {0xde00, 0xff}, {0xdfff, 0xff},                  // expansion area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("${:04X}", c.at));
        EXPECT_EQ(m->read(c.at), c.value);
    }
    // A second read of $DC0D still gives 3.
    EXPECT_EQ(m->read(0xdc0d), 3) << "reading clears nothing";
}

// held_keys holds (column, row) pairs. A selected column is a 0 bit in $DC00, and each held key in
// it clears its row bit in $DC01; a set joystick 1 bit clears the same bit. Worked: all columns
// give 0x7f & 0xfd = 0x7d, and column 4 with joystick bit 0 gives 0x7f & 0xfe = 0x7e.
TEST(RunnerMachine, KeyboardRowsFollowTheSelectedColumnsAndJoystickOne) {
    auto m = machine();
    m->held_keys = {{4, 7}, {0, 1}};  // N and RETURN
    struct Case {
        std::uint8_t columns;
        std::uint8_t joystick1;
        std::uint8_t rows;
    };
    const Case cases[] = {
        {0xff, 0, 0xff},     // no column selected
        {0xef, 0, 0x7f},     // column 4: N pulls row 7
        {0xfe, 0, 0xfd},     // column 0: RETURN pulls row 1
        {0x00, 0, 0x7d},     // all columns
        {0xff, 0x10, 0xef},  // joystick 1 fire shares row 4
        {0xef, 0x01, 0x7e},
    };
    // Each read of $DC01 counts one keyboard scan, which the loop keeps pace with.
    std::uint64_t scans = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("columns ${:02X}", c.columns));
        m->write(0xdc00, c.columns);
        m->joystick_port1 = c.joystick1;
        EXPECT_EQ(m->read(0xdc01), c.rows);
        EXPECT_EQ(m->keyboard_scans, ++scans);
    }
    // A read of $DC00 leaves the scan count as it was.
    m->joystick_port2 = 0x10;
    EXPECT_EQ(m->read(0xdc00), 0xef);
    EXPECT_EQ(m->keyboard_scans, scans) << "port A is no keyboard scan";
}

// A write with bit 7 set sets the mask bits given in bits 0 to 6, and a write with bit 7 clear
// clears them. Worked: 0x9f sets bits 0 to 4, giving 0x1f; then 0x7e clears bits 1 to 6, leaving
// 0x01.
TEST(RunnerMachine, InterruptMaskBitsAreSetAndClearedByBitSeven) {
    auto m = machine();
    m->write(0xdc0d, 0x81);
    EXPECT_EQ(m->cia1_irq_mask, 1);
    m->write(0xdc0d, 0x01);
    EXPECT_EQ(m->cia1_irq_mask, 0);
    m->write(0xdc0d, 0x9f);
    EXPECT_EQ(m->cia1_irq_mask, 0x1f);
    m->write(0xdc0d, 0x7e);
    EXPECT_EQ(m->cia1_irq_mask, 0x01);
}

// Each change of the serial output bits written to $DD00 counts one toggle. 47 toggles of bit 4
// leave no error, and the 48th, here of bit 3, sets error to the fast-loader text.
TEST(RunnerMachine, FortyEighthBusToggleStoresTheFastLoaderText) {
    ASSERT_EQ(runner::fast_loader_text.size(), 239u);
    auto m = machine();
    std::uint8_t value = m->serial_port;
    for (int toggle = 1; toggle <= 47; ++toggle) {
        value ^= 0x10;
        m->write(0xdd00, value);
    }
    EXPECT_EQ(m->serial_toggles, 47u);
    EXPECT_FALSE(m->error);
    // Bits outside ATN, CLOCK and DATA out are no toggle.
    m->write(0xdd00, static_cast<std::uint8_t>(value ^ 0x03));
    EXPECT_EQ(m->serial_toggles, 47u);
    m->write(0xdd00, static_cast<std::uint8_t>(value ^ 0x08));
    ASSERT_TRUE(m->error);
    EXPECT_EQ(*m->error, runner::fast_loader_text);
    EXPECT_EQ(m->serial_port, value ^ 0x08) << "the write itself completes";
    // Setting error by hand and then toggling again shows that an error already set is not
    // replaced.
    m->error = "first";
    m->write(0xdd00, value);
    EXPECT_EQ(*m->error, "first");
}

TEST(RunnerMachine, FrameInterruptWithTheKernalSavesTheRegistersAndTakesPageThree) {
    auto m = machine(0x37);
    m->ram[0x0314] = 0x31;
    m->ram[0x0315] = 0xea;
    Cpu cpu;
    cpu.i = false;
    cpu.pc = 0x1234;
    cpu.a = 0xaa;
    cpu.x = 0xbb;
    cpu.y = 0xcc;
    cpu.c = true;
    // 20000 is past the first due point, 19656, so the interrupt is taken.
    cpu.cycles = 20000;
    runner::frame_interrupt(*m, cpu);
    EXPECT_EQ(cpu.pc, 0xea31);
    EXPECT_TRUE(cpu.i);
    EXPECT_EQ(cpu.sp, 0xf0);
    EXPECT_EQ(m->ram[0x01f6], 0x12);
    EXPECT_EQ(m->ram[0x01f5], 0x34);
    EXPECT_EQ(m->ram[0x01f4], 0x21) << "bit 5 set, B clear";
    EXPECT_EQ(m->ram[0x01f3], 0xaa);
    EXPECT_EQ(m->ram[0x01f2], 0xbb);
    EXPECT_EQ(m->ram[0x01f1], 0xcc);
    EXPECT_EQ(m->next_irq, 20000u + 19656u);
    EXPECT_EQ(cpu.cycles, 20000u) << "the entry costs no cycles";
}

// With the KERNAL out (port 0x35), only PC and status are pushed: three bytes, taking SP from 0xf6
// down to 0xf3. The vector comes from $FFFE/$FFFF, and cycles equal to next_irq already count as
// due.
TEST(RunnerMachine, FrameInterruptWithoutTheKernalTakesTheHardwareVector) {
    auto m = machine(0x35);
    m->ram[0xfffe] = 0x00;
    m->ram[0xffff] = 0xc0;
    Cpu cpu;
    cpu.i = false;
    cpu.pc = 0x1234;
    cpu.cycles = 19656;
    runner::frame_interrupt(*m, cpu);
    EXPECT_EQ(cpu.pc, 0xc000);
    EXPECT_EQ(cpu.sp, 0xf3);
}

TEST(RunnerMachine, FrameInterruptSourcesAndTheMaskedFlag) {
    struct Case {
        const char* what;
        bool i;
        std::uint8_t mask;
        std::uint8_t raster_enable;
        bool taken;
        std::uint64_t next_irq;
    };
    const Case cases[] = {
        {"I set: nothing, not even the next frame", true, 1, 1, false, 19656},
        {"timer A", false, 1, 0, true, 30000 + 19656},
        {"timer B", false, 2, 0, true, 30000 + 19656},
        {"raster", false, 0, 1, true, 30000 + 19656},
        {"no source: the frame still moves on", false, 0x04, 0, false, 30000 + 19656},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = machine(0x37);
        m->cia1_irq_mask = c.mask;
        m->vic[0x1a] = c.raster_enable;
        Cpu cpu;
        cpu.i = c.i;
        cpu.pc = 0x4000;
        cpu.cycles = 30000;
        runner::frame_interrupt(*m, cpu);
        EXPECT_EQ(cpu.pc != 0x4000, c.taken);
        EXPECT_EQ(m->next_irq, c.next_irq);
    }
    // Not yet due.
    auto m = machine(0x37);
    Cpu cpu;
    cpu.i = false;
    cpu.pc = 0x4000;
    // At one cycle short of the first due point, 19656, neither PC nor next_irq moves.
    cpu.cycles = 19655;
    runner::frame_interrupt(*m, cpu);
    EXPECT_EQ(cpu.pc, 0x4000);
    EXPECT_EQ(m->next_irq, 19656u);
}

}  // namespace
