// The minimal 6502: addressing wraps, binary-only arithmetic, stack and status rules, the
// undocumented opcodes, the title-program run, and the public functional test image.
#include "morvi/extract/mini6502.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "morvi/base/fileio.hpp"

namespace {

using mini6502::Halt;
using mini6502::Machine;
using morvi::Addr;

constexpr Addr code_at = 0x1000;

// A machine (kept off the stack) with `code` at $1000 and PC there.
std::unique_ptr<Machine> machine_with(std::initializer_list<int> code) {
    auto m = std::make_unique<Machine>();
    m->cpu.pc = code_at;
    Addr a = code_at;
    for (int b : code) m->mem.set(a++, static_cast<std::uint8_t>(b));
    return m;
}

// Runs until PC reaches `stop`, which the test expects to happen.
void run_to(Machine& m, Addr stop) {
    const auto end = mini6502::run(m, stop, 1000);
    ASSERT_TRUE(end.has_value()) << end.error();
    EXPECT_EQ(end->halt, Halt::AtStop);
}

// Runs straight-line code at $1000 to its end.
std::unique_ptr<Machine> run_code(std::initializer_list<int> code) {
    auto m = machine_with(code);
    run_to(*m, static_cast<Addr>(code_at + code.size()));
    return m;
}

// The error text of one instruction at $1000.
std::string fault_of(std::initializer_list<int> code) {
    auto m = machine_with(code);
    const auto end = mini6502::run(*m, 0xffff, 10);
    return end ? std::string("no error") : end.error();
}

// A title program file: load address $0801, then `body` from $0801 on.
std::vector<std::uint8_t> title_file(std::vector<std::uint8_t> body) {
    std::vector<std::uint8_t> file{0x01, 0x08};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Places bytes in a title-program body by their C64 address (the body starts at $0801).
void put(std::vector<std::uint8_t>& body, Addr at, std::initializer_list<int> bytes) {
    std::size_t i = at - 0x0801u;
    for (int b : bytes) body.at(i++) = static_cast<std::uint8_t>(b);
}

}  // namespace

TEST(Mini6502, AdcAndSbcAreBinaryEvenInDecimalMode) {
    // SED; CLC; LDA #$09; ADC #$01; STA $00; SEC; LDA #$10; SBC #$01
    const auto m =
        run_code({0xf8, 0x18, 0xa9, 0x09, 0x69, 0x01, 0x85, 0x00, 0x38, 0xa9, 0x10, 0xe9, 0x01});
    EXPECT_EQ(m->mem.byte(0x0000), 0x0a);
    EXPECT_EQ(m->cpu.a, 0x0f);
    EXPECT_TRUE(m->cpu.d);
    EXPECT_TRUE(m->cpu.c);  // no borrow
}

TEST(Mini6502, AdcAndSbcSetCarryAndSignedOverflow) {
    struct Case {
        int op;  // $69 ADC # or $E9 SBC #
        std::uint8_t a, operand;
        bool carry_in;
        std::uint8_t result;
        bool n, v, z, c;
    };
    constexpr Case cases[] = {
        {0x69, 0x7f, 0x01, false, 0x80, true, true, false, false},
        {0x69, 0xff, 0x01, false, 0x00, false, false, true, true},
        {0x69, 0x80, 0x80, true, 0x01, false, true, false, true},
        {0xe9, 0x80, 0x01, true, 0x7f, false, true, false, true},
        {0xe9, 0x00, 0x01, true, 0xff, true, false, false, false},
        {0xe9, 0x05, 0x04, false, 0x00, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("op {:02X} a {:02X} operand {:02X} carry {}", c.op, c.a, c.operand,
                                 c.carry_in));
        // CLC or SEC; LDA #a; ADC/SBC #operand
        const auto m = run_code({c.carry_in ? 0x38 : 0x18, 0xa9, c.a, c.op, c.operand});
        EXPECT_EQ(m->cpu.a, c.result);
        EXPECT_EQ(m->cpu.n, c.n);
        EXPECT_EQ(m->cpu.v, c.v);
        EXPECT_EQ(m->cpu.z, c.z);
        EXPECT_EQ(m->cpu.c, c.c);
    }
}

TEST(Mini6502, CompareUsesTheDifferenceModulo256ForN) {
    // LDA #$01; CMP #$FF: C clear (1 < 255), N from $01 - $FF = $02, so clear
    auto m = run_code({0xa9, 0x01, 0xc9, 0xff});
    EXPECT_FALSE(m->cpu.c);
    EXPECT_FALSE(m->cpu.n);
    EXPECT_FALSE(m->cpu.z);
    // LDX #$80; CPX #$00: C set, N from $80
    m = run_code({0xa2, 0x80, 0xe0, 0x00});
    EXPECT_TRUE(m->cpu.c);
    EXPECT_TRUE(m->cpu.n);
}

TEST(Mini6502, IndirectJumpTakesItsHighByteFromTheSamePage) {
    auto m = machine_with({0x6c, 0xff, 0x10});  // JMP ($10FF)
    m->mem.set(0x10ff, 0x34);
    m->mem.set(0x1100, 0x99);
    // $1000 is the JMP's own opcode, $6C: the target is $6C34, not $9934.
    const auto end = mini6502::run(*m, 0x6c34, 1);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->halt, Halt::AtStop);
}

TEST(Mini6502, ZeroPageIndexingAndPointersWrapWithinPageZero) {
    auto m = machine_with({
        0xa2, 0x02,  // LDX #$02
        0xa0, 0x10,  // LDY #$10
        0xa9, 0x11,  // LDA #$11
        0x95, 0xff,  // STA $FF,X       -> $0001, not $0101
        0xa9, 0x22,  // LDA #$22
        0x91, 0xff,  // STA ($FF),Y     pointer low from $FF, high from $00
        0xa9, 0x33,  // LDA #$33
        0x81, 0xfe,  // STA ($FE,X)     pointer at $00/$01
        0xa2, 0x05,  // LDX #$05
        0xb6, 0xfd,  // LDX $FD,Y       -> $000D
    });
    m->mem.set(0x00ff, 0x00);
    m->mem.set(0x0000, 0x30);  // ($FF) = $3000
    m->mem.set(0x000d, 0x77);
    run_to(*m, 0x1014);
    EXPECT_EQ(m->mem.byte(0x0001), 0x11);
    EXPECT_EQ(m->mem.byte(0x0101), 0x00);
    EXPECT_EQ(m->mem.byte(0x3010), 0x22);
    // ($FE,X) with X = 2 reads the pointer at $00/$01 = $30 $11 -> $1130
    EXPECT_EQ(m->mem.byte(0x1130), 0x33);
    EXPECT_EQ(m->cpu.x, 0x77);
}

TEST(Mini6502, AbsoluteIndexingAndIndirectIndexedWrapAt64K) {
    auto m = machine_with({
        0xa2, 0x02,        // LDX #$02
        0xa0, 0x03,        // LDY #$03
        0xa9, 0x44,        // LDA #$44
        0x9d, 0xff, 0xff,  // STA $FFFF,X -> $0001
        0x99, 0xfe, 0xff,  // STA $FFFE,Y -> $0001
        0xa9, 0x55,        // LDA #$55
        0x91, 0x10,        // STA ($10),Y with ($10) = $FFFF -> $0002
    });
    m->mem.set(0x0010, 0xff);
    m->mem.set(0x0011, 0xff);
    run_to(*m, 0x1010);
    EXPECT_EQ(m->mem.byte(0x0001), 0x44);
    EXPECT_EQ(m->mem.byte(0x0002), 0x55);
}

TEST(Mini6502, SubroutinesAndStackFollowTheProcessor) {
    auto m = machine_with({
        0x20, 0x00, 0x20,  // JSR $2000
        0xea,              // NOP
    });
    // $2000: TSX; LDA $0101,X (low byte of the pushed return address); STA $02; RTS
    Addr a = 0x2000;
    for (int b : {0xba, 0xbd, 0x01, 0x01, 0x85, 0x02, 0xbd, 0x02, 0x01, 0x85, 0x03, 0x60}) {
        m->mem.set(a++, static_cast<std::uint8_t>(b));
    }
    run_to(*m, 0x1004);
    // The JSR pushes the address of its own last byte, $1002; RTS adds one.
    EXPECT_EQ(m->mem.byte(0x0002), 0x02);
    EXPECT_EQ(m->mem.byte(0x0003), 0x10);
    EXPECT_EQ(m->cpu.s, 0xff);
}

TEST(Mini6502, StackPointerWrapsWithinPageOne) {
    auto m = machine_with({0xa2, 0x00, 0x9a, 0xa9, 0x5a, 0x48, 0xa9, 0x00, 0x68});
    // LDX #0; TXS (no flags); LDA #$5A; PHA -> $0100, S = $FF; LDA #0; PLA -> S = $00
    run_to(*m, 0x1009);
    EXPECT_EQ(m->mem.byte(0x0100), 0x5a);
    EXPECT_EQ(m->cpu.a, 0x5a);
    EXPECT_EQ(m->cpu.s, 0x00);
}

TEST(Mini6502, PushedStatusHasBitsFourAndFiveAndPulledIgnoresThem) {
    auto m = machine_with({
        0xa9, 0x00, 0x48, 0x28,  // LDA #0; PHA; PLP: every flag clear
        0x08, 0x68, 0x85, 0x00,  // PHP; PLA; STA $00 -> $30
        0xa9, 0xff, 0x48, 0x28,  // LDA #$FF; PHA; PLP: six flags set
        0x08, 0x68, 0x85, 0x01,  // PHP; PLA; STA $01 -> $FF
    });
    run_to(*m, 0x1010);
    EXPECT_EQ(m->mem.byte(0x0000), 0x30);
    EXPECT_EQ(m->mem.byte(0x0001), 0xff);
    EXPECT_TRUE(m->cpu.n && m->cpu.v && m->cpu.d && m->cpu.i && m->cpu.c);
}

TEST(Mini6502, BrkPushesPcPlusTwoAndStatusAndRtiReturnsThere) {
    auto m = machine_with({0xf8, 0x00, 0xea, 0xea});  // SED; BRK; (skipped byte); NOP
    m->mem.set(0xfffe, 0x00);
    m->mem.set(0xffff, 0x30);
    m->mem.set(0x3000, 0x40);  // RTI
    const auto end = mini6502::run(*m, 0x3000, 10);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->halt, Halt::AtStop);
    EXPECT_EQ(m->mem.byte(0x01ff), 0x10);  // return address $1003, high byte first
    EXPECT_EQ(m->mem.byte(0x01fe), 0x03);
    EXPECT_EQ(m->mem.byte(0x01fd), 0x38);  // D with bits 5 and 4
    EXPECT_TRUE(m->cpu.i);
    EXPECT_TRUE(m->cpu.d);  // BRK leaves D alone
    run_to(*m, 0x1003);     // RTI adds nothing
    EXPECT_FALSE(m->cpu.i);
    EXPECT_EQ(m->cpu.s, 0xff);
}

TEST(Mini6502, BranchesCountFromTheNextInstructionAndWrap) {
    // BNE -2 from $1000 with Z clear is a branch to itself.
    auto m = machine_with({0xd0, 0xfe});
    auto end = mini6502::run(*m, 0xffff, 100, true);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->halt, Halt::SelfLoop);
    EXPECT_EQ(m->cpu.pc, 0x1000);
    EXPECT_EQ(end->instructions, 1u);
    // Backwards across $0000: BEQ -4 at $0000 with Z set lands on $FFFE.
    m = std::make_unique<Machine>();
    m->cpu.z = true;
    m->mem.set(0x0000, 0xf0);
    m->mem.set(0x0001, 0xfc);
    end = mini6502::run(*m, 0xfffe, 1);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->halt, Halt::AtStop);
}

TEST(Mini6502, InstructionLimitEndsTheRun) {
    auto m = machine_with({0x4c, 0x00, 0x10});  // JMP $1000
    const auto end = mini6502::run(*m, 0xffff, 500);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->halt, Halt::Limit);
    EXPECT_EQ(end->instructions, 500u);
}

// The six undocumented opcodes that act as the instruction of their group.
TEST(Mini6502, GroupDecodedUndocumentedOpcodesAct) {
    auto m = machine_with({
        0xa2, 0x02, 0xa0, 0x07,  // LDX #2; LDY #7
        0x9c, 0x00, 0x30,        // $9C: STY $3000,X
        0x9e, 0x00, 0x30,        // $9E: STX $3000,Y
        0xd4, 0x20,              // $D4: CPY $20,X (reads $22 = 7): Z set
        0x08, 0x68, 0x85, 0x40,  // PHP; PLA; STA $40
        0xdc, 0x00, 0x30,        // $DC: CPY $3000,X (7): Z set, C set
        0xf4, 0x21,              // $F4: CPX $21,X (reads $23 = 3): C clear
        0x08, 0x68, 0x85, 0x41,  // PHP; PLA; STA $41
        0xfc, 0x05, 0x30,        // $FC: CPX $3005,X (reads $3007 = 2): Z set
    });
    m->mem.set(0x0022, 0x07);
    m->mem.set(0x0023, 0x03);
    run_to(*m, 0x101c);
    EXPECT_EQ(m->mem.byte(0x3002), 0x07);
    EXPECT_EQ(m->mem.byte(0x3007), 0x02);
    EXPECT_EQ(m->mem.byte(0x0040) & 0x03, 0x03);  // Z and C
    EXPECT_EQ(m->mem.byte(0x0041) & 0x03, 0x00);
    EXPECT_TRUE(m->cpu.z);
}

TEST(Mini6502, EveryOtherUndocumentedOpcodeFailsWithItsText) {
    constexpr std::array<int, 151> documented{
        0x00, 0x01, 0x05, 0x06, 0x08, 0x09, 0x0a, 0x0d, 0x0e, 0x10, 0x11, 0x15, 0x16, 0x18,
        0x19, 0x1d, 0x1e, 0x20, 0x21, 0x24, 0x25, 0x26, 0x28, 0x29, 0x2a, 0x2c, 0x2d, 0x2e,
        0x30, 0x31, 0x35, 0x36, 0x38, 0x39, 0x3d, 0x3e, 0x40, 0x41, 0x45, 0x46, 0x48, 0x49,
        0x4a, 0x4c, 0x4d, 0x4e, 0x50, 0x51, 0x55, 0x56, 0x58, 0x59, 0x5d, 0x5e, 0x60, 0x61,
        0x65, 0x66, 0x68, 0x69, 0x6a, 0x6c, 0x6d, 0x6e, 0x70, 0x71, 0x75, 0x76, 0x78, 0x79,
        0x7d, 0x7e, 0x81, 0x84, 0x85, 0x86, 0x88, 0x8a, 0x8c, 0x8d, 0x8e, 0x90, 0x91, 0x94,
        0x95, 0x96, 0x98, 0x99, 0x9a, 0x9d, 0xa0, 0xa1, 0xa2, 0xa4, 0xa5, 0xa6, 0xa8, 0xa9,
        0xaa, 0xac, 0xad, 0xae, 0xb0, 0xb1, 0xb4, 0xb5, 0xb6, 0xb8, 0xb9, 0xba, 0xbc, 0xbd,
        0xbe, 0xc0, 0xc1, 0xc4, 0xc5, 0xc6, 0xc8, 0xc9, 0xca, 0xcc, 0xcd, 0xce, 0xd0, 0xd1,
        0xd5, 0xd6, 0xd8, 0xd9, 0xdd, 0xde, 0xe0, 0xe1, 0xe4, 0xe5, 0xe6, 0xe8, 0xe9, 0xea,
        0xec, 0xed, 0xee, 0xf0, 0xf1, 0xf5, 0xf6, 0xf8, 0xf9, 0xfd, 0xfe};
    constexpr std::array<int, 6> group_decoded{0x9c, 0x9e, 0xd4, 0xdc, 0xf4, 0xfc};
    constexpr std::array<int, 6> bad{0x02, 0x22, 0x42, 0x62, 0xc2, 0xe2};
    constexpr std::array<int, 14> unsupported{0x12, 0x32, 0x52, 0x72, 0x92, 0xb2, 0xd2,
                                              0xf2, 0x1a, 0x3a, 0x5a, 0x7a, 0xda, 0xfa};
    constexpr std::array<int, 3> immediate_store{0x80, 0x82, 0x89};
    const auto in = [](const auto& list, int op) {
        return std::find(list.begin(), list.end(), op) != list.end();
    };
    int failing = 0;
    for (int op = 0; op < 256; ++op) {
        if (in(documented, op) || in(group_decoded, op)) continue;
        SCOPED_TRACE(fmt::format("opcode {:02X}", op));
        ++failing;
        std::string expected = fmt::format("unsupported opcode {:02X} at 1000", op);
        if (in(bad, op)) expected = fmt::format("bad opcode {:02X}", op);
        if (in(unsupported, op)) expected = fmt::format("unsupported opcode {:02X}", op);
        if (in(immediate_store, op)) expected = "bad addressing mode at 1001";
        EXPECT_EQ(fault_of({op, 0x00, 0x00}), expected);
    }
    EXPECT_EQ(failing, 99);
}

TEST(Mini6502, FailedInstructionLeavesTheMachineBeforeIt) {
    auto m = machine_with({0xa9, 0x42, 0x85, 0x10, 0xe8, 0x07});  // ...; INX; $07
    const auto end = mini6502::run(*m, 0xffff, 10);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), "unsupported opcode 07 at 1005");
    EXPECT_EQ(m->cpu.pc, 0x1005);
    EXPECT_EQ(m->cpu.x, 0x01);
    EXPECT_EQ(m->mem.byte(0x0010), 0x42);
}

TEST(TitleProgram, RefusesFilesOfAnotherShape) {
    std::vector<std::uint8_t> at_0800 = title_file(std::vector<std::uint8_t>(0x20, 0x00));
    at_0800[0] = 0x00;
    const std::vector<std::vector<std::uint8_t>> files{
        at_0800,
        {0x01, 0x08},
        {},
        title_file(std::vector<std::uint8_t>(63488, 0x00)),  // 63490 bytes: past $FFFF
    };
    for (const auto& file : files) {
        SCOPED_TRACE(fmt::format("{} bytes", file.size()));
        const auto run = mini6502::run_title_program(file, mini6502::unpack_end);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(), "title program (disk file 2) has an unexpected format");
    }
}

TEST(TitleProgram, JumpToTheUnpackEndReturnsTheLoadedProgram) {
    // The largest program that fits: 63489 bytes, its last byte at $FFFF.
    std::vector<std::uint8_t> body(63487, 0x00);
    body[0x0f] = 0x4c;  // $0810: JMP $080E
    body[0x10] = 0x0e;
    body[0x11] = 0x08;
    body.back() = 0xa5;
    const auto file = title_file(body);
    const auto mem = mini6502::run_title_program(file, mini6502::unpack_end);
    ASSERT_TRUE(mem) << mem.error();
    ASSERT_EQ(mem->size(), 65536u);
    std::vector<std::uint8_t> expected(65536, 0x00);
    std::copy(body.begin(), body.end(), expected.begin() + 0x0801);
    EXPECT_EQ(*mem, expected);
}

TEST(TitleProgram, SetUpPhaseRunsOnFromTheUnpackEnd) {
    std::vector<std::uint8_t> body(0x30, 0x00);
    // $080E: BCC $0820 (C is clear); only the set-up phase gets here.
    put(body, 0x080e, {0x90, 0x10});
    // $0810: LDA #$99; STA $2000; JMP $080E
    put(body, 0x0810, {0xa9, 0x99, 0x8d, 0x00, 0x20, 0x4c, 0x0e, 0x08});
    // $0820: INC $2001; $0823: JMP $0823
    put(body, 0x0820, {0xee, 0x01, 0x20, 0x4c, 0x23, 0x08});
    const auto file = title_file(body);

    auto mem = mini6502::run_title_program(file, mini6502::unpack_end);
    ASSERT_TRUE(mem) << mem.error();
    EXPECT_EQ((*mem)[0x2000], 0x99);
    EXPECT_EQ((*mem)[0x2001], 0x00);

    mem = mini6502::run_title_program(file, 0x0823);
    ASSERT_TRUE(mem) << mem.error();
    EXPECT_EQ((*mem)[0x2000], 0x99);
    EXPECT_EQ((*mem)[0x2001], 0x01);
}

TEST(TitleProgram, FailuresNameTheirPhase) {
    std::vector<std::uint8_t> body(0x30, 0x00);
    put(body, 0x080e, {0x90, 0x10});        // set-up: BCC $0820
    put(body, 0x0810, {0x4c, 0x0e, 0x08});  // unpack: JMP $080E
    put(body, 0x0820, {0x02});
    auto run = mini6502::run_title_program(title_file(body), 0x0900);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "running the title program's set-up failed: bad opcode 02");

    put(body, 0x0810, {0x4c, 0x20, 0x08});  // unpack: JMP $0820
    put(body, 0x0820, {0x03});
    run = mini6502::run_title_program(title_file(body), mini6502::unpack_end);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "unpacking the title program failed: unsupported opcode 03 at 0820");
}

TEST(TitleProgram, EndlessUnpackerHitsTheInstructionLimit) {
    std::vector<std::uint8_t> body(0x30, 0x00);
    // $0810: JMP $0810
    put(body, 0x0810, {0x4c, 0x10, 0x08});
    const auto run = mini6502::run_title_program(title_file(body), mini6502::unpack_end);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "unpacking the title program failed: instruction limit reached at 0810");
}

// The public 6502 functional test, loaded at $0000 and started at $0400. Without decimal
// arithmetic the core has passed every test when it reaches the decimal test at $336D with
// test number $2A; any other trap (a jump or branch to itself) is a failed check.
TEST(Mini6502, PassesTheFunctionalTestImageUpToTheDecimalTests) {
    const std::filesystem::path image =
        std::filesystem::path(MORVI_TESTDATA_DIR) / "6502" / "6502_functional_test.bin";
    if (!std::filesystem::exists(image)) {
        GTEST_SKIP() << "the 6502 functional test image is not at " << image.string();
    }
    const auto bytes = morvi::read_file(image);
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_EQ(bytes->size(), 65536u);
    auto m = std::make_unique<Machine>();
    m->mem = morvi::Mem64(*bytes);
    m->cpu.pc = 0x0400;
    const auto end = mini6502::run(*m, 0x336d, 100'000'000, true);
    ASSERT_TRUE(end) << end.error();
    ASSERT_EQ(end->halt, Halt::AtStop)
        << fmt::format("stopped at {:04X} in test {:02X}", m->cpu.pc, m->mem.byte(0x0200));
    EXPECT_EQ(m->mem.byte(0x0200), 0x2a);
}
