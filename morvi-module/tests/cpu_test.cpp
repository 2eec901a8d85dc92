// The runner's processor: the public functional test image, NMOS decimal arithmetic against an
// independent formulation, the NMOS quirks, cycle counts per addressing mode, the undocumented
// opcodes (assembled by acme) and the jam opcodes.
#include "morvi/module/cpu.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/module/runner.hpp"
#include "runner_programs/undocumented.hpp"

namespace {

using morvi::Addr;
namespace snippets = runner_programs::undocumented;

constexpr Addr code_at = 0x1000;

// A machine (kept off the stack) with all 64 KB as RAM and `code` at $1000.
std::unique_ptr<Machine> machine_with(std::initializer_list<int> code, Addr at = code_at) {
    auto m = std::make_unique<Machine>();
    m->port = 0x34;
    for (int b : code) m->ram[at++] = static_cast<std::uint8_t>(b);
    return m;
}

Cpu cpu_at(Addr pc) {
    Cpu cpu;
    cpu.pc = pc;
    cpu.i = false;
    return cpu;
}

void step_ok(Cpu& cpu, Machine& m) {
    const auto jam = cpu.step(m);
    ASSERT_FALSE(jam.has_value()) << jam->text();
}

// ---------------------------------------------------------------------------------------------
// The public functional test, loaded at $0000 and started at $0400. With NMOS decimal
// arithmetic it passes when the program counter is caught at $3469; any other trap (a branch or
// jump to itself) is a failed check, whose number stands at $0200.

TEST(Cpu, PassesTheFunctionalTestImageWithDecimalMode) {
    const std::filesystem::path image =
        std::filesystem::path(MORVI_TESTDATA_DIR) / "6502" / "6502_functional_test.bin";
    if (!std::filesystem::exists(image)) {
        GTEST_SKIP() << "the 6502 functional test image is not at " << image.string();
    }
    const auto bytes = morvi::read_file(image);
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_EQ(bytes->size(), 65536u);
    auto m = std::make_unique<Machine>();
    std::copy(bytes->begin(), bytes->end(), m->ram.begin());
    // All RAM: the image fills the I/O area and the ROM areas with its own code and data.
    m->port = 0x34;
    Cpu cpu = cpu_at(0x0400);
    constexpr Addr success = 0x3469;
    for (std::uint64_t n = 0; n < 100'000'000 && cpu.pc != success; ++n) {
        const Addr before = cpu.pc;
        const auto jam = cpu.step(*m);
        ASSERT_FALSE(jam) << jam->text();
        ASSERT_NE(cpu.pc, before) << fmt::format("trapped at ${:04X} in test ${:02X}", before,
                                                 m->ram[0x0200]);
    }
    EXPECT_EQ(cpu.pc, success);
    EXPECT_EQ(m->cycles, cpu.cycles);
}

// ---------------------------------------------------------------------------------------------
// Decimal mode, every operand pair and carry, against the well-known sequence of steps that
// describes the NMOS chip (nibble sums with corrections of $06 and $60, signed high sums for N
// and V), written independently of the processor's digit rules.

struct Flags {
    std::uint8_t a;
    bool c, z, n, v;
    bool operator==(const Flags&) const = default;
};

Flags reference_adc(int a, int b, int c) {
    int low = (a & 0x0f) + (b & 0x0f) + c;
    if (low >= 0x0a) low = ((low + 0x06) & 0x0f) + 0x10;
    int sum = (a & 0xf0) + (b & 0xf0) + low;
    // N and V from the signed sum of the high halves before the $60 correction.
    const int signed_sum =
        static_cast<std::int8_t>(a & 0xf0) + static_cast<std::int8_t>(b & 0xf0) + low;
    const bool n = (signed_sum & 0x80) != 0;
    const bool v = signed_sum < -128 || signed_sum > 127;
    if (sum >= 0xa0) sum += 0x60;
    const bool z = ((a + b + c) & 0xff) == 0;
    return {static_cast<std::uint8_t>(sum & 0xff), sum >= 0x100, z, n, v};
}

Flags reference_sbc(int a, int b, int c) {
    int low = (a & 0x0f) - (b & 0x0f) + c - 1;
    if (low < 0) low = ((low - 0x06) & 0x0f) - 0x10;
    int diff = (a & 0xf0) - (b & 0xf0) + low;
    if (diff < 0) diff -= 0x60;
    // Every flag as in binary.
    const int binary = a - b - (1 - c);
    const auto result = static_cast<std::uint8_t>(binary & 0xff);
    const bool v = ((a ^ b) & (a ^ result) & 0x80) != 0;
    return {static_cast<std::uint8_t>(diff & 0xff), binary >= 0, result == 0, (result & 0x80) != 0,
            v};
}

TEST(Cpu, DecimalAdcAndSbcAgreeWithTheReferenceForEveryOperand) {
    int mismatches = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 2; ++c) {
                for (const bool add : {true, false}) {
                    Cpu cpu;
                    cpu.d = true;
                    cpu.a = static_cast<std::uint8_t>(a);
                    cpu.c = c != 0;
                    if (add) {
                        cpu::adc(cpu, static_cast<std::uint8_t>(b));
                    } else {
                        cpu::sbc(cpu, static_cast<std::uint8_t>(b));
                    }
                    const Flags got{cpu.a, cpu.c, cpu.z, cpu.n, cpu.v};
                    const Flags want = add ? reference_adc(a, b, c) : reference_sbc(a, b, c);
                    if (got != want && ++mismatches <= 10) {
                        ADD_FAILURE() << fmt::format(
                            "{} A={:02X} M={:02X} C={}: got A={:02X} C={} Z={} N={} V={}, want "
                            "A={:02X} C={} Z={} N={} V={}",
                            add ? "ADC" : "SBC", a, b, c, got.a, got.c, got.z, got.n, got.v, want.a,
                            want.c, want.z, want.n, want.v);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(Cpu, DecimalEdgesOfAdcAndSbc) {
    Cpu add;
    add.d = true;
    add.a = 0x99;
    cpu::adc(add, 0x01);
    EXPECT_EQ(add.a, 0x00);
    EXPECT_TRUE(add.c);
    EXPECT_FALSE(add.z) << "Z comes from the binary sum $9A";
    EXPECT_TRUE(add.n);

    Cpu sub;
    sub.d = true;
    sub.c = true;
    sub.a = 0x00;
    cpu::sbc(sub, 0x01);
    EXPECT_EQ(sub.a, 0x99);
    EXPECT_FALSE(sub.c);
}

// ---------------------------------------------------------------------------------------------
// NMOS quirks.

TEST(Cpu, IndirectJumpTakesTheHighByteFromTheSamePage) {
    auto m = machine_with({0x6c, 0xff, 0x10});  // JMP ($10FF)
    m->ram[0x10ff] = 0x34;
    m->ram[0x1000] = 0x12;
    m->ram[0x1100] = 0x56;
    // $1000 holds the instruction itself; put it elsewhere so that $1000 can hold $12.
    m->ram[0x2000] = 0x6c;
    m->ram[0x2001] = 0xff;
    m->ram[0x2002] = 0x10;
    Cpu cpu = cpu_at(0x2000);
    step_ok(cpu, *m);
    EXPECT_EQ(cpu.pc, 0x1234);
}

TEST(Cpu, ZeroPageIndexesAndPointersWrapWithinPageZero) {
    struct Case {
        const char* what;
        std::initializer_list<int> code;
        std::uint8_t x, y;
        std::uint8_t expected_a;
    };
    const Case cases[] = {
        // LDA $F0,X with X=$20 reads $10, not $0110.
        {"zp,X", {0xb5, 0xf0}, 0x20, 0, 0x11},
        // LDA ($FE,X) with X=1: the pointer's high byte comes from $00.
        {"(zp,X) pointer at $FF", {0xa1, 0xfe}, 0x01, 0, 0x22},
        // LDA ($FF),Y: the pointer's high byte comes from $00.
        {"(zp),Y pointer at $FF", {0xb1, 0xff}, 0, 0x01, 0x33},
        // LDA $FFFF,X with X=$11 reads $0010.
        {"abs,X past $FFFF", {0xbd, 0xff, 0xff}, 0x11, 0, 0x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = machine_with(c.code);
        m->ram[0x0010] = 0x11;
        m->ram[0x0110] = 0xee;
        // A pointer at $FF: low byte at $FF, high byte at $00, which reads the port direction.
        m->ram[0x00ff] = 0x40;
        m->port_direction = 0x30;
        m->ram[0x3040] = 0x22;
        m->ram[0x3041] = 0x33;
        Cpu cpu = cpu_at(code_at);
        cpu.x = c.x;
        cpu.y = c.y;
        step_ok(cpu, *m);
        EXPECT_EQ(cpu.a, c.expected_a);
    }
}

TEST(Cpu, ReadModifyWriteWritesTheOldValueFirst) {
    // INC $DC0D: the first write of the value read (3, bit 7 clear) clears mask bits 0 and 1;
    // the second (4) clears bit 2. Only with both writes is the mask empty.
    auto m = machine_with({0xee, 0x0d, 0xdc});
    m->port = 0x37;
    Cpu cpu = cpu_at(code_at);
    step_ok(cpu, *m);
    EXPECT_EQ(m->cia1_irq_mask, 0);

    // INC $DD00 from $C7: the first write gives the port's value back (no change on the bus
    // lines), the second ($C8) moves CLOCK out: one toggle, and the port ends at $C8.
    auto bus = machine_with({0xee, 0x00, 0xdd});
    bus->port = 0x37;
    bus->serial_port = 0x07;
    Cpu bus_cpu = cpu_at(code_at);
    step_ok(bus_cpu, *bus);
    EXPECT_EQ(bus->serial_port, 0xc8);
    EXPECT_EQ(bus->serial_toggles, 1u);
}

TEST(Cpu, BrkTakesTheHardwareVectorInRamAndPushesTheBreakFlag) {
    auto m = machine_with({0x00, 0xea});
    m->port = 0x37;  // the KERNAL is visible: BRK still reads $FFFE from RAM, never $0316
    m->ram[0xfffe] = 0x00;
    m->ram[0xffff] = 0x30;
    m->ram[0x0316] = 0x00;
    m->ram[0x0317] = 0x40;
    Cpu cpu = cpu_at(code_at);
    cpu.sp = 0xf6;
    cpu.c = true;
    cpu.d = true;
    step_ok(cpu, *m);
    EXPECT_EQ(cpu.pc, 0x3000);
    EXPECT_TRUE(cpu.i);
    EXPECT_TRUE(cpu.d) << "the NMOS chip leaves D alone";
    EXPECT_EQ(cpu.sp, 0xf3);
    EXPECT_EQ(m->ram[0x01f6], 0x10);  // the opcode's address + 2
    EXPECT_EQ(m->ram[0x01f5], 0x02);
    EXPECT_EQ(m->ram[0x01f4], 0x39);  // 1 B D . . C: bits 5 and 4 set
    EXPECT_EQ(cpu.cycles, 7u);
}

TEST(Cpu, PhpPushesBothHighBitsAndPlpTakesOnlyTheSixFlags) {
    // PHP; LDA #$00 (changes Z and N); PLP
    auto m = machine_with({0x08, 0xa9, 0x00, 0x28});
    Cpu cpu = cpu_at(code_at);
    cpu.n = true;
    step_ok(cpu, *m);
    EXPECT_EQ(m->ram[0x01f6], 0xb0);  // N, bit 5, B
    step_ok(cpu, *m);
    EXPECT_TRUE(cpu.z);
    m->ram[0x01f6] = 0xff;
    step_ok(cpu, *m);
    EXPECT_TRUE(cpu.n && cpu.v && cpu.d && cpu.i && cpu.z && cpu.c);
    EXPECT_EQ(cpu.status(false), 0xef);
}

TEST(Cpu, JamOpcodesStopWithTheirTextAndChangeNothing) {
    for (const int op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xb2, 0xd2, 0xf2}) {
        SCOPED_TRACE(op);
        auto m = machine_with({op});
        Cpu cpu = cpu_at(code_at);
        const auto jam = cpu.step(*m);
        ASSERT_TRUE(jam.has_value());
        EXPECT_EQ(jam->text(), fmt::format("CPU jam (opcode {:02X}) at $1000", op));
        EXPECT_EQ(cpu.pc, code_at);
        EXPECT_EQ(cpu.cycles, 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// Cycles: the base count per opcode, a taken branch +1 and +1 again onto another page, and
// nothing for an indexed read that crosses a page.

TEST(Cpu, CyclesPerAddressingMode) {
    struct Case {
        const char* what;
        Addr at;
        std::initializer_list<int> code;
        std::uint8_t x, y;
        bool z;
        std::uint64_t cycles;
    };
    const Case cases[] = {
        {"LDA #", 0x1000, {0xa9, 0x01}, 0, 0, false, 2},
        {"LDA zp", 0x1000, {0xa5, 0x10}, 0, 0, false, 3},
        {"LDA zp,X", 0x1000, {0xb5, 0x10}, 1, 0, false, 4},
        {"LDA abs", 0x1000, {0xad, 0x00, 0x20}, 0, 0, false, 4},
        {"LDA abs,X across a page", 0x1000, {0xbd, 0xff, 0x10}, 1, 0, false, 4},
        {"LDA abs,Y across a page", 0x1000, {0xb9, 0xff, 0x10}, 0, 1, false, 4},
        {"LDA (zp,X)", 0x1000, {0xa1, 0x10}, 0, 0, false, 6},
        {"LDA (zp),Y across a page", 0x1000, {0xb1, 0x10}, 0, 0xff, false, 5},
        {"STA abs,X", 0x1000, {0x9d, 0x00, 0x20}, 0, 0, false, 5},
        {"STA (zp),Y", 0x1000, {0x91, 0x10}, 0, 0, false, 6},
        {"ASL A", 0x1000, {0x0a}, 0, 0, false, 2},
        {"INC zp", 0x1000, {0xe6, 0x10}, 0, 0, false, 5},
        {"INC abs,X", 0x1000, {0xfe, 0x00, 0x20}, 0, 0, false, 7},
        {"JMP abs", 0x1000, {0x4c, 0x00, 0x20}, 0, 0, false, 3},
        {"JMP (ind)", 0x1000, {0x6c, 0x00, 0x20}, 0, 0, false, 5},
        {"JSR", 0x1000, {0x20, 0x00, 0x20}, 0, 0, false, 6},
        {"BNE not taken", 0x1000, {0xd0, 0x10}, 0, 0, true, 2},
        {"BNE taken", 0x1000, {0xd0, 0x10}, 0, 0, false, 3},
        {"BNE taken to the next page", 0x10fd, {0xd0, 0x01}, 0, 0, false, 4},
        {"BNE taken back across a page", 0x1000, {0xd0, 0xf0}, 0, 0, false, 4},
        {"SLO (zp),Y", 0x1000, {0x13, 0x10}, 0, 0, false, 8},
        {"LAX abs,Y", 0x1000, {0xbf, 0xff, 0x10}, 0, 1, false, 4},
        {"NOP abs,X", 0x1000, {0x1c, 0xff, 0x10}, 1, 0, false, 4},
        {"NOP zp", 0x1000, {0x04, 0x10}, 0, 0, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = machine_with(c.code, c.at);
        Cpu cpu = cpu_at(c.at);
        cpu.x = c.x;
        cpu.y = c.y;
        cpu.z = c.z;
        step_ok(cpu, *m);
        EXPECT_EQ(cpu.cycles, c.cycles);
        EXPECT_EQ(m->cycles, c.cycles);
    }
}

TEST(Cpu, BranchCountsFromTheNextInstruction) {
    // BNE from $10FD to $1100: the next instruction is at $10FF, so the target lies on the
    // next page.
    auto m = machine_with({0xd0, 0x01}, 0x10fd);
    Cpu cpu = cpu_at(0x10fd);
    step_ok(cpu, *m);
    EXPECT_EQ(cpu.pc, 0x1100);
}

// ---------------------------------------------------------------------------------------------
// Undocumented opcodes, from acme-assembled snippets: each runs from its label to its end label
// in one instruction.

struct Poke {
    Addr at;
    std::uint8_t value;
};

struct Registers {
    std::uint8_t a = 0, x = 0, y = 0, sp = 0xf6;
    bool c = false, d = false;
};

struct Expected {
    std::uint8_t a, x, y, sp;
    bool c, z, n, v;
};

struct UndocumentedCase {
    const char* what;
    Addr start, end;
    Registers in;
    std::vector<Poke> memory;
    Expected out;
    std::vector<Poke> memory_after;
};

const std::vector<UndocumentedCase>& undocumented_cases() {
    using namespace snippets;
    static const std::vector<UndocumentedCase> cases{
        {"SLO zp",
         slo_zp,
         slo_zp_end,
         {.a = 0x01},
         {{0x10, 0x81}},
         {0x03, 0, 0, 0xf6, true, false, false, false},
         {{0x10, 0x02}}},
        {"SLO (zp),Y",
         slo_indy,
         slo_indy_end,
         {.a = 0x01, .y = 5},
         {{0x20, 0x00}, {0x21, 0x12}, {0x1205, 0x40}},
         {0x81, 0, 5, 0xf6, false, false, true, false},
         {{0x1205, 0x80}}},
        {"RLA abs,X",
         rla_absx,
         rla_absx_end,
         {.a = 0xff, .x = 1, .c = true},
         {{0x1235, 0x80}},
         {0x01, 1, 0, 0xf6, true, false, false, false},
         {{0x1235, 0x01}}},
        {"SRE (zp,X)",
         sre_indx,
         sre_indx_end,
         {.a = 0xff, .x = 2},
         {{0x22, 0x00}, {0x23, 0x13}, {0x1300, 0x03}},
         {0xfe, 2, 0, 0xf6, true, false, true, false},
         {{0x1300, 0x01}}},
        {"RRA zp, binary",
         rra_zp,
         rra_zp_end,
         {.a = 0x01, .c = true},
         {{0x10, 0x02}},
         {0x82, 0, 0, 0xf6, false, false, true, false},
         {{0x10, 0x81}}},
        {"RRA zp, decimal",
         rra_zp,
         rra_zp_end,
         {.a = 0x05, .d = true},
         {{0x10, 0x10}},
         {0x13, 0, 0, 0xf6, false, false, false, false},
         {{0x10, 0x08}}},
        {"SAX zp,Y",
         sax_zpy,
         sax_zpy_end,
         {.a = 0xf0, .x = 0x3c, .y = 1},
         {},
         {0xf0, 0x3c, 1, 0xf6, false, false, false, false},
         {{0x11, 0x30}}},
        {"LAX abs",
         lax_abs,
         lax_abs_end,
         {},
         {{0x1234, 0x80}},
         {0x80, 0x80, 0, 0xf6, false, false, true, false},
         {}},
        {"LAX (zp),Y",
         lax_indy,
         lax_indy_end,
         {.y = 1},
         {{0x20, 0xff}, {0x21, 0x12}, {0x1300, 0x00}},
         {0x00, 0x00, 1, 0xf6, false, true, false, false},
         {}},
        {"DCP abs",
         dcp_abs,
         dcp_abs_end,
         {.a = 0x10},
         {{0x1234, 0x11}},
         {0x10, 0, 0, 0xf6, true, true, false, false},
         {{0x1234, 0x10}}},
        {"ISC zp, binary",
         isc_zp,
         isc_zp_end,
         {.a = 0x05, .c = true},
         {{0x10, 0xff}},
         {0x05, 0, 0, 0xf6, true, false, false, false},
         {{0x10, 0x00}}},
        {"ISC zp, decimal",
         isc_zp,
         isc_zp_end,
         {.a = 0x20, .c = true, .d = true},
         {{0x10, 0x08}},
         {0x11, 0, 0, 0xf6, true, false, false, false},
         {{0x10, 0x09}}},
        {"ANC #",
         anc_imm,
         anc_imm_end,
         {.a = 0xff},
         {},
         {0x80, 0, 0, 0xf6, true, false, true, false},
         {}},
        {"ANC # (second opcode)",
         anc2_imm,
         anc2_imm_end,
         {.a = 0x7f, .c = true},
         {},
         {0x00, 0, 0, 0xf6, false, true, false, false},
         {}},
        {"ALR #",
         alr_imm,
         alr_imm_end,
         {.a = 0xff},
         {},
         {0x01, 0, 0, 0xf6, true, false, false, false},
         {}},
        {"ARR #, carry in",
         arr_imm,
         arr_imm_end,
         {.a = 0xc0, .c = true},
         {},
         {0xe0, 0, 0, 0xf6, true, false, true, false},
         {}},
        {"ARR #, bits 6 and 5 differ",
         arr_imm,
         arr_imm_end,
         {.a = 0x40},
         {},
         {0x20, 0, 0, 0xf6, false, false, false, true},
         {}},
        {"ARR # ignores decimal mode",
         arr_imm,
         arr_imm_end,
         {.a = 0xc0, .c = true, .d = true},
         {},
         {0xe0, 0, 0, 0xf6, true, false, true, false},
         {}},
        {"AXS #",
         axs_imm,
         axs_imm_end,
         {.a = 0xf0, .x = 0x3c},
         {},
         {0xf0, 0x2f, 0, 0xf6, true, false, false, false},
         {}},
        {"AXS # with a borrow",
         axs_imm,
         axs_imm_end,
         {.a = 0x0f, .x = 0xf0},
         {},
         {0x0f, 0xff, 0, 0xf6, false, false, true, false},
         {}},
        {"SBC # as $EB",
         sbc_eb,
         sbc_eb_end,
         {.a = 0x10, .c = true},
         {},
         {0x0f, 0, 0, 0xf6, true, false, false, false},
         {}},
        {"LAS abs,Y",
         las_absy,
         las_absy_end,
         {.y = 2},
         {{0x1236, 0x3f}},
         {0x36, 0x36, 2, 0x36, false, false, false, false},
         {}},
        {"XAA #",
         xaa_imm,
         xaa_imm_end,
         {.a = 0xff, .x = 0xf3},
         {},
         {0x03, 0xf3, 0, 0xf6, false, false, false, false},
         {}},
        {"LXA #",
         lxa_imm,
         lxa_imm_end,
         {.a = 0x01, .x = 0x02},
         {},
         {0x5a, 0x5a, 0, 0xf6, false, false, false, false},
         {}},
        {"SHA abs,Y",
         sha_absy,
         sha_absy_end,
         {.a = 0xff, .x = 0xf1},
         {},
         {0xff, 0xf1, 0, 0xf6, false, false, false, false},
         {{0x1234, 0x11}}},
        {"SHA (zp),Y",
         sha_indy,
         sha_indy_end,
         {.a = 0x3f, .x = 0xff, .y = 2},
         {{0x20, 0x00}, {0x21, 0x12}},
         {0x3f, 0xff, 2, 0xf6, false, false, false, false},
         {{0x1202, 0x13}}},
        {"SHX abs,Y",
         shx_absy,
         shx_absy_end,
         {.x = 0xff, .y = 1},
         {},
         {0x00, 0xff, 1, 0xf6, false, false, false, false},
         {{0x1235, 0x13}}},
        {"SHY abs,X",
         shy_absx,
         shy_absx_end,
         {.x = 1, .y = 0xff},
         {},
         {0x00, 1, 0xff, 0xf6, false, false, false, false},
         {{0x1235, 0x13}}},
        {"TAS abs,Y",
         tas_absy,
         tas_absy_end,
         {.a = 0xf3, .x = 0x3f},
         {},
         {0xf3, 0x3f, 0, 0x33, false, false, false, false},
         {{0x1234, 0x13}}},
    };
    return cases;
}

std::unique_ptr<Machine> snippet_machine() {
    auto m = std::make_unique<Machine>();
    m->port = 0x34;
    std::copy(snippets::bytes.begin(), snippets::bytes.end(), m->ram.begin() + code_at);
    return m;
}

TEST(Cpu, UndocumentedOpcodesInTheirStableForms) {
    for (const auto& c : undocumented_cases()) {
        SCOPED_TRACE(c.what);
        auto m = snippet_machine();
        for (const auto& p : c.memory) m->ram[p.at] = p.value;
        Cpu cpu = cpu_at(c.start);
        cpu.a = c.in.a;
        cpu.x = c.in.x;
        cpu.y = c.in.y;
        cpu.sp = c.in.sp;
        cpu.c = c.in.c;
        cpu.d = c.in.d;
        step_ok(cpu, *m);
        EXPECT_EQ(cpu.pc, c.end);
        EXPECT_EQ(cpu.a, c.out.a);
        EXPECT_EQ(cpu.x, c.out.x);
        EXPECT_EQ(cpu.y, c.out.y);
        EXPECT_EQ(cpu.sp, c.out.sp);
        EXPECT_EQ(cpu.c, c.out.c);
        EXPECT_EQ(cpu.z, c.out.z);
        EXPECT_EQ(cpu.n, c.out.n);
        EXPECT_EQ(cpu.v, c.out.v);
        for (const auto& p : c.memory_after) {
            EXPECT_EQ(m->ram[p.at], p.value) << fmt::format("at ${:04X}", p.at);
        }
    }
}

TEST(Cpu, UndocumentedNopsSkipTheirOperandsAndChangeNothing) {
    auto m = snippet_machine();
    m->port = 0x37;  // the three-byte NOPs point at $DC01: no keyboard scan is counted
    Cpu cpu = cpu_at(snippets::nops);
    cpu.a = 0x12;
    cpu.x = 0x34;
    cpu.y = 0x56;
    const Cpu before = cpu;
    int steps = 0;
    while (cpu.pc != snippets::nops_end && steps < 100) {
        step_ok(cpu, *m);
        ++steps;
    }
    EXPECT_EQ(steps, 6 + 5 + 3 + 6 + 7);
    EXPECT_EQ(cpu.cycles, 6 * 2 + 5 * 2 + 3 * 3 + 6 * 4 + 7 * 4u);
    EXPECT_EQ(cpu.status(false), before.status(false));
    EXPECT_EQ(cpu.a, before.a);
    EXPECT_EQ(cpu.x, before.x);
    EXPECT_EQ(cpu.y, before.y);
    EXPECT_EQ(cpu.sp, before.sp);
    EXPECT_EQ(m->keyboard_scans, 0u);
}

}  // namespace
