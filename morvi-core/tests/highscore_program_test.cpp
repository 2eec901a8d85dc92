// The high-score program's processor and run loop on acme-built fixtures: cycles and bus
// accesses of every instruction kind timed by the VIC's position, the raster interrupt with
// the native keyboard scan, the KERNAL entries and the two ways of leaving the code; and a
// differential run against the project's other 6502 over random instruction sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "morvi/core/highscore.hpp"
#include "morvi/extract/mini6502.hpp"
#include "morvi/testkit/highscore_fixture.hpp"
#include "morvi/testkit/highscore_fixture_labels.hpp"

namespace {

using morvi::Addr;
namespace fx = testkit::highscore_fixture_labels;

using highscore::d011;

// A machine with the fixtures in memory, the VIC's display off (no bad lines) unless a test
// turns it on.
std::unique_ptr<HighScoreMachine> fixture_machine() {
    auto m = std::make_unique<HighScoreMachine>(HighScoreMachine::make());
    m->mem = testkit::highscore_fixture_image();
    m->mem.set(0x0000, 0x2f);
    m->mem.set(0x0001, 0x37);
    m->mem.set(0x01f1, 0x63);
    m->mem.set(0x01f2, 0x0c);
    m->vic[d011] = 0x00;
    return m;
}

int position(const HighScoreMachine& m) { return m.raster_line * 63 + m.cycle; }

// Runs the instruction at `at` and returns the cycles it took.
int cycles_of(HighScoreMachine& m, Addr at) {
    m.pc = at;
    const int before = position(m);
    EXPECT_TRUE(highscore::step_program(m));
    return position(m) - before;
}

struct KindCase {
    const char* kind;
    Addr at;
    std::uint8_t x, y;
    bool z;
    int cycles;
};

TEST(HighScoreProgram, CyclesOfEveryInstructionKind) {
    const KindCase cases[] = {
        {"immediate", fx::k_imm, 0, 0, false, 2},
        {"zero-page read", fx::k_zp_read, 0, 0, false, 3},
        {"zero-page write", fx::k_zp_write, 0, 0, false, 3},
        {"zero-page read-modify-write", fx::k_zp_rmw, 0, 0, false, 5},
        {"absolute read", fx::k_abs_read, 0, 0, false, 4},
        {"absolute write", fx::k_abs_write, 0, 0, false, 4},
        {"absolute read-modify-write", fx::k_abs_rmw, 0, 0, false, 6},
        {"LDA $1288,Y with Y = $77", fx::k_absy_read, 0, 0x77, false, 4},
        {"LDA $1288,Y with Y = $78 crosses a page", fx::k_absy_read, 0, 0x78, false, 5},
        {"STA $1288,Y with Y = $77", fx::k_absy_write, 0, 0x77, false, 5},
        {"STA $1288,Y with Y = $78", fx::k_absy_write, 0, 0x78, false, 5},
        {"absolute,X read-modify-write", fx::k_absx_rmw, 1, 0, false, 7},
        {"(zp),Y read", fx::k_indy_read, 0, 0x0f, false, 5},
        {"(zp),Y read across a page", fx::k_indy_read, 0, 0x10, false, 6},
        {"(zp),Y write", fx::k_indy_write, 0, 0x0f, false, 6},
        {"zero page,X read", fx::k_zpx_read, 1, 0, false, 4},
        {"zero page,X read-modify-write", fx::k_zpx_rmw, 1, 0, false, 6},
        {"(zp,X) read", fx::k_indx_read, 0, 0, false, 6},
        {"PHA", fx::k_pha, 0, 0, false, 3},
        {"PHP", fx::k_php, 0, 0, false, 3},
        {"PLA", fx::k_pla, 0, 0, false, 4},
        {"PLP", fx::k_plp, 0, 0, false, 4},
        {"JSR", fx::k_jsr, 0, 0, false, 6},
        {"RTS", fx::k_rts, 0, 0, false, 6},
        {"RTI", fx::k_rti, 0, 0, false, 6},
        {"JMP absolute", fx::k_jmp, 0, 0, false, 3},
        {"JMP indirect", fx::k_jmp_ind, 0, 0, false, 5},
        {"implied", fx::k_implied, 0, 0, false, 2},
        {"NOP", fx::k_nop, 0, 0, false, 2},
        {"branch not taken", fx::k_beq_not, 0, 0, false, 2},
        {"branch taken within the page", fx::k_bne_same, 0, 0, false, 3},
        {"branch taken to the next page", fx::k_bne_cross, 0, 0, false, 4},
        {"the sound driver's jump table", fx::k_table, 0, 0, false, 3},
        {"the sound driver", fx::k_driver, 0, 0, false, 2},
        {"the screen clear", fx::k_clear, 0, 0, false, 4},
        {"the joystick poll", fx::k_joystick, 0, 0, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto m = fixture_machine();
        m->mem.set(fx::ptr, 0xf0);
        m->mem.set(fx::ptr + 1, 0x12);
        m->x = c.x;
        m->y = c.y;
        m->z = c.z;
        EXPECT_EQ(cycles_of(*m, c.at), c.cycles);
    }
}

TEST(HighScoreProgram, InstructionsMoveDataAndControl) {
    auto m = fixture_machine();
    m->a = 0x5a;
    m->y = 0x78;
    (void)cycles_of(*m, fx::k_absy_write);
    EXPECT_EQ(m->mem.byte(0x1300), 0x5a);
    EXPECT_EQ(m->pc, fx::k_absy_write + 3);

    (void)cycles_of(*m, fx::k_jsr);
    EXPECT_EQ(m->pc, fx::k_rts);
    EXPECT_EQ(m->sp, 0xee);
    EXPECT_EQ(m->mem.word_at(0x01ef), fx::k_jsr + 2);
    (void)cycles_of(*m, fx::k_rts);
    EXPECT_EQ(m->pc, fx::k_jsr + 3);
    EXPECT_EQ(m->sp, 0xf0);

    m->z = false;
    (void)cycles_of(*m, fx::k_bne_cross);
    EXPECT_EQ(m->pc, fx::k_cross_target);
    (void)cycles_of(*m, fx::k_table);
    EXPECT_EQ(m->pc, fx::k_driver);

    m->mem.set(0x3000, 0x34);
    m->mem.set(0x3001, 0x12);
    (void)cycles_of(*m, fx::k_jmp_ind);
    EXPECT_EQ(m->pc, 0x1234);
}

TEST(HighScoreProgram, ReadModifyWriteWritesTheUnchangedValueFirst) {
    // INC $D019 reads $F1; writing $F1 back acknowledges the raster event before the result
    // $F2 (which alone would acknowledge nothing) is written.
    auto m = fixture_machine();
    m->irq_latch = 0x01;
    (void)cycles_of(*m, fx::k_ack_raster);
    EXPECT_EQ(m->irq_latch, 0x00);
}

TEST(HighScoreProgram, ReadOnABadLineWaitsButEarlyWritesDoNot) {
    auto m = fixture_machine();
    m->vic[d011] = 0x1b;
    // LDA $1234 whose read comes at cycle 12 of bad line 51: held until cycle 55.
    for (int k = 0; k < 51 * 63 + 8; ++k) highscore::vic_step(*m);
    ASSERT_EQ(m->raster_line, 51);
    ASSERT_EQ(m->cycle, 9);
    EXPECT_EQ(cycles_of(*m, fx::k_abs_read), 47);
    EXPECT_EQ(m->cycle, 56);

    // STA $1234 whose write comes at cycle 12 of bad line 59: not delayed.
    for (int k = 0; k < 8 * 63 - 47; ++k) highscore::vic_step(*m);
    ASSERT_EQ(m->raster_line, 59);
    ASSERT_EQ(m->cycle, 9);
    EXPECT_EQ(cycles_of(*m, fx::k_abs_write), 4);
}

TEST(HighScoreProgram, AddressesOutsideTheCodeChangeNothing) {
    for (const Addr pc : {Addr{0xea31}, Addr{0x3612}, Addr{0xffd8}}) {
        SCOPED_TRACE(testing::Message() << std::hex << pc);
        auto m = fixture_machine();
        m->pc = pc;
        const auto before = *m;
        EXPECT_FALSE(highscore::step_program(*m));
        EXPECT_EQ(m->pc, before.pc);
        EXPECT_EQ(position(*m), position(before));
        EXPECT_EQ(m->sp, before.sp);
        EXPECT_EQ(m->mem, before.mem);
    }
}

TEST(HighScoreProgram, UndocumentedOpcodeLeavesTheCode) {
    auto m = fixture_machine();
    m->mem.set(0x3500, 0x02);
    m->mem.set(0x3501, 0xea);
    m->pc = 0x3500;
    highscore::run_frame(*m);
    EXPECT_EQ(m->error, "the program left the translated code at $3500");
}

// ---------------------------------------------------------------- the run loop

// Runs frames until the predicate holds; false after `frames` frames.
template <class Until>
bool run_until(HighScoreMachine& m, int frames, Until until) {
    for (int f = 0; f < frames; ++f) {
        highscore::run_frame(m);
        if (until()) return true;
    }
    return false;
}

void hold_key(HighScoreMachine& m, int scan_code) {
    m.key_matrix[static_cast<std::size_t>(scan_code / 8)] |=
        static_cast<std::uint8_t>(1 << (scan_code % 8));
}

constexpr int key_a = 10;
constexpr int key_s = 13;
constexpr int key_left_shift = 15;

TEST(HighScoreRun, RasterInterruptThroughTheVectorEndsInTheKeyboardScan) {
    auto m = fixture_machine();
    m->pc = fx::raster_program;
    for (int f = 0; f < 5; ++f) highscore::run_frame(*m);
    EXPECT_FALSE(m->error.has_value()) << *m->error;
    // One interrupt a frame at line 100, from the first frame on.
    EXPECT_EQ(m->mem.byte(fx::count), 5);
    EXPECT_EQ(m->mem.byte(0x00cb), 64);
    EXPECT_EQ(m->raster_line, 0);
}

TEST(HighScoreRun, GetinLoopTakesEachPressOnce) {
    auto m = fixture_machine();
    m->pc = fx::raster_program;
    highscore::run_frame(*m);
    // A, then A and S together (the lower scan code wins), SHIFT alone, released, A again.
    hold_key(*m, key_a);
    for (int f = 0; f < 3; ++f) highscore::run_frame(*m);
    hold_key(*m, key_s);
    for (int f = 0; f < 3; ++f) highscore::run_frame(*m);
    m->key_matrix = {};
    hold_key(*m, key_left_shift);
    for (int f = 0; f < 3; ++f) highscore::run_frame(*m);
    EXPECT_EQ(m->mem.byte(0x00c5), 64);
    m->key_matrix = {};
    hold_key(*m, key_a);
    for (int f = 0; f < 3; ++f) highscore::run_frame(*m);
    ASSERT_FALSE(m->error.has_value()) << *m->error;
    ASSERT_EQ(m->mem.byte(fx::keys_n), 2);
    EXPECT_EQ(m->mem.byte(fx::keys), 0x41);
    EXPECT_EQ(m->mem.byte(fx::keys + 1), 0x41);
    EXPECT_EQ(m->mem.byte(0x00c6), 0);
}

// Puts an interrupt frame on the stack (as the entry leaves it) that returns to `pc`.
void push_interrupt_frame(HighScoreMachine& m, Addr pc) {
    for (const std::uint8_t b : {morvi::hi(pc), morvi::lo(pc), std::uint8_t{0x20}, m.a, m.x, m.y}) {
        m.mem.set(static_cast<Addr>(0x0100 + m.sp), b);
        m.sp = morvi::wrap8(m.sp - 1);
    }
}

TEST(HighScoreRun, FullKeyboardBufferDropsTheKeyButTheScanStillRecordsIt) {
    auto m = fixture_machine();
    m->mem.set(0x00c6, 10);
    m->sp = highscore::caller_sp;
    push_interrupt_frame(*m, highscore::caller_return);
    m->pc = 0xea31;
    hold_key(*m, key_a);
    highscore::run_frame(*m);
    EXPECT_TRUE(m->finished);
    EXPECT_EQ(m->mem.byte(0x00c6), 10);
    EXPECT_EQ(m->last_key, key_a);
    EXPECT_EQ(m->mem.byte(0x00c5), key_a);
    EXPECT_EQ(m->mem.byte(0x00cb), key_a);
}

TEST(HighScoreRun, InterruptAtTheCallersReturnRunsTheHandlerFirst) {
    auto m = fixture_machine();
    m->mem.set(0x0314, morvi::lo(fx::raster_handler));
    m->mem.set(0x0315, morvi::hi(fx::raster_handler));
    m->pc = highscore::caller_return;
    m->sp = highscore::caller_sp;
    m->i = false;
    m->irq_history = 0x02;
    highscore::run_frame(*m);
    EXPECT_TRUE(m->finished);
    EXPECT_EQ(m->mem.byte(fx::count), 1);
    EXPECT_FALSE(m->i);
}

TEST(HighScoreRun, InterruptWaitsForCli) {
    auto m = fixture_machine();
    m->pc = fx::k_bne_same;  // a loop of one instruction
    m->z = false;
    m->irq_history = 0x02;
    m->mem.set(0x0314, 0x00);
    m->mem.set(0x0315, 0xa0);  // taking it would leave the code at $A000
    const int before = position(*m);
    highscore::run_frame(*m);
    EXPECT_FALSE(m->error.has_value());
    EXPECT_GT(position(*m) + highscore::cycles_per_frame, before);
    m->i = false;
    m->irq_history = 0x02;
    highscore::run_frame(*m);
    EXPECT_EQ(m->error, "the program left the translated code at $A000");
}

TEST(HighScoreRun, GetinReturnsTheWaitingCharacter) {
    auto m = fixture_machine();
    m->pc = 0xe124;
    m->mem.set(0x00c6, 2);
    m->mem.set(0x0277, 0x41);
    m->mem.set(0x0278, 0x42);
    highscore::run_frame(*m);
    EXPECT_TRUE(m->finished);
    EXPECT_EQ(m->a, 0x41);
    EXPECT_FALSE(m->z);
    EXPECT_EQ(m->mem.byte(0x00c6), 1);
    EXPECT_EQ(m->mem.byte(0x0277), 0x42);

    auto empty = fixture_machine();
    empty->pc = 0xe124;
    empty->c = true;
    highscore::run_frame(*empty);
    EXPECT_EQ(empty->a, 0);
    EXPECT_TRUE(empty->z);
    EXPECT_FALSE(empty->c);
}

TEST(HighScoreRun, SaveGivesTheProgramFile) {
    auto m = fixture_machine();
    for (int k = 0; k < 120; ++k) m->mem.set(static_cast<Addr>(0x36f7 + k), morvi::wrap8(k * 7));
    m->pc = fx::save_program;
    highscore::run_frame(*m);
    EXPECT_TRUE(m->finished);
    ASSERT_EQ(m->saved_files.size(), 1u);
    const auto& file = m->saved_files[0];
    ASSERT_EQ(file.size(), 122u);
    EXPECT_EQ(file[0], 0xf7);
    EXPECT_EQ(file[1], 0x36);
    for (int k = 0; k < 120; ++k)
        EXPECT_EQ(file[static_cast<std::size_t>(k + 2)], morvi::wrap8(k * 7));
    EXPECT_FALSE(m->c);
}

TEST(HighScoreRun, SaveEndingBeforeItsStartStopsTheMachine) {
    auto m = fixture_machine();
    m->pc = 0xffd8;
    m->a = 0x02;
    m->mem.set(0x0002, 0x00);
    m->mem.set(0x0003, 0x37);
    m->x = 0xf0;
    m->y = 0x36;
    highscore::run_frame(*m);
    EXPECT_TRUE(m->saved_files.empty());
    EXPECT_EQ(m->error, "the program saved a file ending at $36F0 before its start $3700");
}

TEST(HighScoreRun, IoinitResetsTheChipsAndSwitchesToBank0) {
    auto m = fixture_machine();
    m->sid.fill(0x11);
    m->mem.set(0x0001, 0x36);
    m->pc = fx::ioinit_program;
    highscore::run_frame(*m);
    EXPECT_TRUE(m->finished);
    EXPECT_EQ(m->cia2[0], 0x03);
    EXPECT_EQ(m->cia2[2], 0x3f);
    EXPECT_EQ(m->cia1[0], 0x7f);
    EXPECT_EQ(m->cia1[0x0d], 0x7f);
    EXPECT_EQ(m->mem.byte(0x0001), 0x37);
    EXPECT_EQ(m->sid, (std::array<std::uint8_t, 32>{}));
}

TEST(HighScoreRun, LeavingTheCodeStopsWithItsText) {
    struct Case {
        Addr pc;
        std::uint8_t port;
        const char* error;
    };
    const Case cases[] = {
        {fx::unserved_program, 0x37, "unhandled address $FFE4"},
        {fx::jump_out_program, 0x37, "the program left the translated code at $A000"},
        // With the KERNAL switched out its entries are plain RAM.
        {fx::save_program, 0x35, "the program left the translated code at $FFD8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto m = fixture_machine();
        m->mem.set(0x0001, c.port);
        m->pc = c.pc;
        highscore::run_frame(*m);
        EXPECT_EQ(m->error, c.error);
        // No further progress once stopped.
        const int at = position(*m);
        highscore::run_frame(*m);
        EXPECT_EQ(position(*m), at);
    }
}

// ---------------------------------------------------------------- differential run

// The documented opcodes that the random sequences use: every one but SED, BRK, PLP and RTI
// (the machine keeps no decimal and no break flag, and the two pulls of the status would
// diverge on those bits).
std::vector<std::uint8_t> random_opcodes() {
    std::vector<std::uint8_t> ops;
    for (int op = 0; op < 256; ++op) {
        const auto b = static_cast<std::uint8_t>(op);
        if (b == 0xf8 || b == 0x00 || b == 0x28 || b == 0x40) continue;
        // Decoded at a scratch address: documented opcodes leave the code only there.
        HighScoreMachine probe;
        probe.mem.set(0x3300, b);
        probe.program = highscore::decode_program(probe.mem);
        probe.pc = 0x3300;
        probe.mem.set(0x0000, 0xff);
        probe.mem.set(0x0001, 0x30);
        if (highscore::step_program(probe)) ops.push_back(b);
    }
    return ops;
}

TEST(HighScoreProgram, AgreesWithTheTitleRunnersProcessor) {
    const auto ops = random_opcodes();
    ASSERT_EQ(ops.size(), 147u);
    std::mt19937 rng(0x6502);
    const auto byte = [&]() { return static_cast<std::uint8_t>(rng() & 0xff); };

    auto m = std::make_unique<HighScoreMachine>(HighScoreMachine::make());
    for (auto& b : m->mem.all()) b = byte();
    auto mini = std::make_unique<mini6502::Machine>();
    const auto& window = highscore::code_windows[0];
    // The windows' bytes as decoded, in memory as the processor read them.
    morvi::Mem64 code;
    const auto code_unchanged = [&]() {
        for (const auto& w : highscore::code_windows) {
            const std::size_t size = w.last - w.first + 1u;
            if (std::memcmp(m->mem.all().data() + w.first, code.all().data() + w.first, size) != 0)
                return false;
        }
        return true;
    };

    constexpr long target = 1'000'000;
    long executed = 0;
    bool fresh_code = true;
    for (long sequence = 0; executed < target; ++sequence) {
        // I/O and KERNAL hidden: every address is RAM for both processors.
        m->mem.set(0x0000, 0xff);
        m->mem.set(0x0001, 0x30);
        // New code now and then, and whenever a store changed it; the decoding is the slow part.
        if (fresh_code || sequence % 64 == 0) {
            for (int pc = window.first; pc + 3 <= window.last;) {
                const std::uint8_t op = ops[rng() % ops.size()];
                m->mem.set(static_cast<Addr>(pc++), op);
                m->mem.set(static_cast<Addr>(pc++), byte());
                m->mem.set(static_cast<Addr>(pc++), byte());
            }
            m->program = highscore::decode_program(m->mem);
            code = m->mem;
            fresh_code = false;
        }
        m->pc = static_cast<Addr>(window.first + 1 + 3 * (rng() % 300));
        m->a = byte();
        m->x = byte();
        m->y = byte();
        m->sp = byte();
        const std::uint8_t flags = byte();
        m->n = (flags & 0x80) != 0;
        m->v = (flags & 0x40) != 0;
        m->i = (flags & 0x04) != 0;
        m->z = (flags & 0x02) != 0;
        m->c = (flags & 0x01) != 0;
        mini->mem = m->mem;
        mini->cpu = {m->pc, m->a, m->x, m->y, m->sp, m->n, m->v, false, m->i, m->z, m->c};

        for (int k = 0; k < 200 && executed < target; ++k) {
            const Addr at = m->pc;
            const std::uint8_t opcode = m->mem.byte(at);
            // A jump into an operand may find an opcode that the sequences leave out.
            if (opcode == 0xf8 || opcode == 0x00 || opcode == 0x28 || opcode == 0x40) break;
            if (!highscore::step_program(*m)) break;
            ++executed;
            const auto end = mini6502::run(*mini, 0x0000, 1);
            ASSERT_TRUE(end.has_value()) << end.error();
            const auto& r = mini->cpu;
            const bool same_registers = m->pc == r.pc && m->a == r.a && m->x == r.x &&
                                        m->y == r.y && m->sp == r.s && m->n == r.n && m->v == r.v &&
                                        m->z == r.z && m->c == r.c && m->i == r.i;
            const bool same_memory =
                std::memcmp(m->mem.all().data(), mini->mem.all().data(), morvi::Mem64::size) == 0;
            if (!same_registers || !same_memory) {
                const auto ours = m->mem.all();
                const auto diff = std::ranges::mismatch(ours, mini->mem.all());
                FAIL() << "instruction $" << std::hex << int{opcode} << " at $" << at << " after "
                       << std::dec << executed << ": pc " << m->pc << "/" << r.pc << " a "
                       << int{m->a} << "/" << int{r.a} << " x " << int{m->x} << "/" << int{r.x}
                       << " y " << int{m->y} << "/" << int{r.y} << " sp " << int{m->sp} << "/"
                       << int{r.s} << " nvzci " << m->n << m->v << m->z << m->c << m->i << "/"
                       << r.n << r.v << r.z << r.c << r.i << "; memory first differs at "
                       << (diff.in1 - ours.begin());
            }
            // A store into the code or the port ends the sequence: the machine decoded its code
            // once, and the port decides what the next access reaches.
            if (!code_unchanged()) {
                fresh_code = true;
                break;
            }
            if (m->mem.byte(0) != 0xff || m->mem.byte(1) != 0x30) {
                break;
            }
        }
    }
    EXPECT_EQ(executed, target);
}

}  // namespace
