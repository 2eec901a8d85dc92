// The carried-over title music on the test game's assembled music: decoding from the title
// program, cycle counting, the stamped write log, the timer latches and the ends of a run.
#include "morvi/core/title_music.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/extract/mini6502.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/title_music.hpp"
#include "morvi/testkit/title_music_labels.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace {

namespace title_lbl = testkit::title_music_labels;
using carried::Op;
using morvi::Addr;
using Writes = std::vector<SidWrite>;

const std::shared_ptr<const title_music::Code>& kit_music_code() {
    static const auto code = title_music::decode(testkit::title_music_image());
    return code;
}

TitleMusic kit_music() { return TitleMusic(testkit::title_music_image(), kit_music_code()); }

// One run as the owner makes it; the run's writes are taken.
Writes run_at(TitleMusic& m, Addr entry) { return testkit::run_title_music_at(m, entry); }

Addr nmi_entry(const TitleMusic& m) { return m.mem.word_at(title_music::nmi_vector); }

// A music after its first raster interrupt, which sets the timers, the voice and the sweep.
TitleMusic started_music() {
    auto m = kit_music();
    run_at(m, title_music::irq_entry);
    return m;
}

// ---------------------------------------------------------------- decoding

TEST(TitleMusicDecode, KitMusicFillsTheCoveredRangesExactly) {
    const auto& code = *kit_music_code();
    EXPECT_EQ(code.instruction_count(), title_music::instruction_count);
    std::size_t walked = 0;
    for (const auto& range : title_music::covered_ranges) {
        SCOPED_TRACE(testing::Message() << "range at " << std::hex << range.first);
        int pc = range.first;
        while (pc <= range.last) {
            const auto* insn = code.at(static_cast<Addr>(pc));
            ASSERT_NE(insn, nullptr) << "no instruction at " << std::hex << pc;
            pc = insn->next;
            ++walked;
        }
        EXPECT_EQ(pc, range.last + 1);
    }
    EXPECT_EQ(walked, title_music::instruction_count);
    for (const Addr rti : std::array<Addr, 4>{0x9b40, 0x9b4c, 0x9b6a, 0x9b7c}) {
        ASSERT_NE(code.at(rti), nullptr);
        EXPECT_EQ(code.at(rti)->op, Op::Rti) << std::hex << rti;
    }
    const auto* sweep = code.at(0xc0b1);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(std::tuple(sweep->op, sweep->operand), std::tuple(Op::LdaAbsX, 0xce5b));
    for (const Addr outside : std::array<Addr, 6>{0x9b18, 0x9b7d, 0xc036, 0xc3ba, 0xc477, 0xcc5e}) {
        EXPECT_EQ(code.at(outside), nullptr) << std::hex << outside;
    }
}

TEST(TitleMusicDecode, DecodedFromTheUnpackedTitleProgram) {
    // The title program keeps the music $4400 lower; its owner copies $4C00-$88FF up to
    // $9000-$CCFF.
    const auto unpacked =
        mini6502::run_title_program(testkit::TestGame::title_program(), testkit::title_unpacked_at);
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
    morvi::Mem64 memory(*unpacked);
    for (int a = 0x4c00; a <= 0x88ff; ++a) {
        memory.set(static_cast<Addr>(a + testkit::title_music_offset),
                   (*unpacked)[static_cast<std::size_t>(a)]);
    }
    const auto code = title_music::decode(memory);
    EXPECT_EQ(code->instruction_count(), title_music::instruction_count);
    EXPECT_TRUE(std::ranges::equal(code->table(), kit_music_code()->table()));
}

TEST(TitleMusicDecode, BytesThatAreNotItsCodeAreInternalErrors) {
    struct Case {
        const char* what;
        Addr address;
        std::uint8_t byte;
    };
    const Case cases[] = {
        {"undocumented opcode", title_music::irq_entry, 0x02},
        {"PHP, which only the sound driver uses", title_music::irq_entry, 0x08},
        {"TYA, which only the sound driver uses", title_lbl::nmi_low, 0x98},
        {"LDX zp, which only the sound driver uses", title_lbl::nmi_high, 0xa6},
        {"NOP", title_lbl::set_up, 0xea},
        {"instruction past the range end", 0x9b7c, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = testkit::title_music_image();
        image.set(c.address, c.byte);
        EXPECT_THROW(title_music::decode(image), morvi::InternalError);
    }
}

TEST(TitleMusicDecode, CodeBytesInMemoryAreDataOnly) {
    // A module may change bytes of the routine: the instructions stay the verified program's.
    auto changed = kit_music();
    changed.mem.set(title_music::irq_entry, 0x02);
    changed.mem.set(title_lbl::filter_sweep, 0x60);
    auto original = kit_music();
    for (auto* m : {&changed, &original}) {
        for (int frame = 0; frame < 20; ++frame) run_at(*m, title_music::irq_entry);
    }
    EXPECT_EQ(changed.sid, original.sid);
    EXPECT_FALSE(changed.stopped_at.has_value());
}

TEST(TitleMusicDecode, MusicNeedsItsInstructions) {
    EXPECT_THROW(TitleMusic(testkit::title_music_image(), nullptr), morvi::InternalError);
}

// ---------------------------------------------------------------- the routine on its music

TEST(TitleMusic, FirstInterruptSetsUpAndLogsItsWritesAtTheirCycles) {
    auto m = kit_music();
    const Writes writes = run_at(m, title_music::irq_entry);
    const Addr c4 = 0x1167;  // note 1, C-4, at the PAL clock
    // Worked out by hand: 48 cycles to the sweep table, 3326 for its 256 entries, then the
    // voice, the first event of the tune and the sweep at X = $A0.
    const Writes expected = {
        {3384, 24, 0x0f},         {3390, 5, 0x09},  {3396, 6, 0xa0},
        {3402, 3, 0x08},          {3408, 23, 0xf1}, {3471, 0, morvi::lo(c4)},
        {3481, 1, morvi::hi(c4)}, {3487, 4, 0x41},  {3566, 22, 0xa0},
    };
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(m.cycles, 3584u);
    EXPECT_EQ(m.irq_latch, title_lbl::irq_period);
    EXPECT_EQ(m.nmi_latch, title_lbl::nmi_period);
    EXPECT_EQ(m.sid[24], 0x0f);
    EXPECT_EQ(m.sid[22], 0xa0);
    // The entry routine's RTS with an empty return stack ends the run and stays its pc.
    EXPECT_EQ(m.mem.byte(m.pc), 0x60);
    EXPECT_TRUE(m.ret.empty());
    EXPECT_FALSE(m.stopped_at.has_value());
}

TEST(TitleMusic, IndexedReadCostsOneMoreAcrossAPage) {
    // LDA $CE5B,X at $C0B1 and STA $D416: the write's stamp shows the read's cycles.
    for (const auto& [x, read] : {std::pair<std::uint8_t, std::uint32_t>{0xa4, 4}, {0xa5, 5}}) {
        SCOPED_TRACE(testing::Message() << "X = " << int{x});
        auto m = started_music();
        m.x = x;
        const Writes writes = run_at(m, title_lbl::filter_sweep);
        EXPECT_EQ(writes, (Writes{{read + 4, 22, x}}));
        EXPECT_EQ(m.cycles, read + 4 + 6);
    }
}

TEST(TitleMusic, TakenBranchesCostFourOrFiveAcrossAPage) {
    struct Case {
        const char* what;
        Addr probe;
        bool z;
        std::uint32_t cycles;  // the branch, then the RTS where it goes
    };
    const Case cases[] = {
        {"taken on its page", title_lbl::probe_branch_same, false, 4 + 6},
        {"not taken", title_lbl::probe_branch_same, true, 2 + 6},
        {"taken to another page", title_lbl::probe_branch_cross, false, 5 + 6},
        {"not taken at a page end", title_lbl::probe_branch_cross, true, 2 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = kit_music();
        m.z = c.z;
        run_at(m, c.probe);
        EXPECT_EQ(m.cycles, c.cycles);
    }
}

TEST(TitleMusic, EveryFormCountsItsCycles) {
    // The probe writes $D41F after each form; the stamps step by the form's cycles plus the
    // four of the STA. X and Y are $F0, so operands at a page's $10 cross into the next.
    struct Form {
        const char* what;
        std::uint32_t cycles;
    };
    const Form forms[] = {
        {"LDA #", 2},
        {"LDA zp", 3},
        {"LDA abs", 4},
        {"LDA abs,X", 4},
        {"LDA abs,X across a page", 5},
        {"LDA abs,Y", 4},
        {"LDA abs,Y across a page", 5},
        {"LDA (zp),Y across a page", 6},
        {"LDY #, LDA (zp),Y", 2 + 5},
        {"LDY #, LDX abs", 2 + 4},
        {"LDY abs", 4},
        {"LDY zp", 3},
        {"LDX #, LDY #, STA zp", 2 + 2 + 3},
        {"STA abs", 4},
        {"STA abs,X", 5},
        {"STA abs,Y across a page", 5},
        {"STX abs", 4},
        {"STY zp", 3},
        {"STY abs", 4},
        {"ADC #", 2},
        {"ADC zp", 3},
        {"ADC abs", 4},
        {"ADC abs,X across a page", 5},
        {"ADC abs,Y", 4},
        {"SBC abs", 4},
        {"SBC abs,X across a page", 5},
        {"CMP #", 2},
        {"CMP zp", 3},
        {"CMP abs", 4},
        {"CMP abs,X", 4},
        {"CPX #", 2},
        {"CPX abs", 4},
        {"AND #", 2},
        {"ORA #", 2},
        {"ORA abs", 4},
        {"ORA abs,X across a page", 5},
        {"INC zp", 5},
        {"INC abs", 6},
        {"INC abs,X", 7},
        {"DEC abs", 6},
        {"DEC abs,X", 7},
        {"ASL A", 2},
        {"LSR A", 2},
        {"ROL A", 2},
        {"INX, INY, DEX, DEY", 8},
        {"TAX, TAY, TXA, CLC", 8},
        {"PHA", 3},
        {"PLA", 4},
        {"JMP", 3},
        {"JSR, RTS", 6 + 6},
        {"LDA #, BNE taken", 2 + 4},
        {"BEQ not taken", 2},
    };
    auto m = kit_music();
    const Writes writes = run_at(m, title_lbl::probe_timing);
    ASSERT_EQ(writes.size(), std::size(forms) + 1);
    std::uint32_t stamp = 2 + 2 + 2 + 3 + 2 + 3 + 4;  // LDX, LDY, the pointer, the first mark
    EXPECT_EQ(writes[0].cycle, stamp);
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(forms[i].what);
        stamp += forms[i].cycles + 4;
        EXPECT_EQ(writes[i + 1].cycle, stamp);
        EXPECT_EQ(writes[i + 1].reg, 31);
    }
    EXPECT_EQ(m.cycles, stamp + 6);  // the final RTS
}

TEST(TitleMusic, NmiHalvesPlayTheSampleAndHandOverThroughTheVector) {
    auto m = kit_music();
    // Before the first raster interrupt no sample plays: the halves only hand over, and the
    // high half sets the tune's volume.
    EXPECT_EQ(nmi_entry(m), title_lbl::nmi_low);
    EXPECT_EQ(run_at(m, nmi_entry(m)), Writes{});
    EXPECT_EQ(m.pc, 0x9b4c);
    EXPECT_EQ(nmi_entry(m), title_lbl::nmi_high);
    EXPECT_EQ(run_at(m, nmi_entry(m)), (Writes{{29, 24, 0}}));
    EXPECT_EQ(m.pc, 0x9b7c);
    EXPECT_EQ(nmi_entry(m), title_lbl::nmi_low);

    // The first note starts the sample: low nibble, then high nibble, then the next byte.
    run_at(m, title_music::irq_entry);
    const std::uint8_t first = m.mem.byte(title_lbl::sample);
    EXPECT_EQ(run_at(m, nmi_entry(m)), (Writes{{27, 24, static_cast<std::uint8_t>(first & 15)}}));
    EXPECT_EQ(m.pc, 0x9b40);
    EXPECT_EQ(m.cycles, 46u);
    EXPECT_EQ(run_at(m, nmi_entry(m)), (Writes{{39, 24, static_cast<std::uint8_t>(first >> 4)}}));
    EXPECT_EQ(m.pc, 0x9b6a);
    EXPECT_EQ(m.mem.byte(title_lbl::sample_pos), 1);
    EXPECT_TRUE(m.stack.empty());
}

TEST(TitleMusic, RtiEndsTheRunWithoutPopping) {
    auto m = kit_music();
    m.ret = {0x1234};
    m.stack = {7};
    m.pc = title_lbl::nmi_low;
    title_music::run(m);
    EXPECT_EQ(m.pc, 0x9b4c);
    EXPECT_EQ(m.ret, std::vector<std::uint16_t>{0x1234});
    EXPECT_EQ(m.stack, std::vector<std::uint8_t>{7});
}

TEST(TitleMusic, SampleStopsAfterItsFramesAndTheTuneGoesOn) {
    auto m = kit_music();
    std::vector<Writes> frames;
    for (int frame = 0; frame < 60; ++frame) frames.push_back(run_at(m, title_music::irq_entry));
    EXPECT_EQ(m.mem.byte(title_lbl::sample_on), 0);  // the last drum note was long ago
    // Every frame sweeps the cutoff one step on; note starts write frequency and gate.
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        ASSERT_FALSE(frames[f].empty());
        EXPECT_EQ(frames[f].back().reg, 22);
        EXPECT_EQ(frames[f].back().value, morvi::wrap8(0xa0 + static_cast<int>(f)));
        EXPECT_TRUE(std::ranges::is_sorted(frames[f], {}, &SidWrite::cycle));
    }
    const auto gate_on = [](const Writes& w) {
        return std::ranges::any_of(w,
                                   [](const SidWrite& s) { return s.reg == 4 && s.value == 0x41; });
    };
    EXPECT_TRUE(gate_on(frames[6]));  // the second note after the first's six frames
    EXPECT_FALSE(gate_on(frames[5]));
}

TEST(TitleMusic, OnlyTheSidRangeIsLoggedAndOnlyTimerALatchesAreCaught) {
    auto m = kit_music();
    m.cycles = 23;
    title_music::write(m, 0xd418, 0x1f);
    title_music::write(m, 0xd41f, 0x33);
    title_music::write(m, 0xd420, 0x44);
    EXPECT_EQ(m.writes, (Writes{{23, 24, 0x1f}, {23, 31, 0x33}}));
    EXPECT_EQ(m.sid[24], 0x1f);
    EXPECT_EQ(m.sid[31], 0x33);
    EXPECT_EQ(m.mem.byte(0xd420), 0x44);

    title_music::write(m, 0xdc04, 0x95);
    title_music::write(m, 0xdc05, 0x42);
    title_music::write(m, 0xdc06, 0x11);
    title_music::write(m, 0xdd05, 0x12);
    title_music::write(m, 0xdd04, 0x34);
    title_music::write(m, 0xdd06, 0x56);
    EXPECT_EQ(m.irq_latch, 0x4295);
    EXPECT_EQ(m.nmi_latch, 0x1234);
    EXPECT_EQ(m.mem.byte(0xdc06), 0x11);
    EXPECT_EQ(m.mem.byte(0xdc04), 0x95);
    EXPECT_EQ(m.writes.size(), 2u);
}

TEST(TitleMusic, UncoveredAddressStopsTheRunAndTheNextRunStartsFresh) {
    auto m = kit_music();
    run_at(m, 0xc022);
    EXPECT_EQ(m.stopped_at, std::optional<std::uint16_t>(0xc022));
    EXPECT_EQ(m.cycles, 0u);
    run_at(m, title_music::irq_entry);
    EXPECT_FALSE(m.stopped_at.has_value());
    EXPECT_EQ(m.cycles, 3584u);
}

TEST(TitleMusic, StepCapEndsARunSilently) {
    // A routine that jumps to itself.
    morvi::Mem64 memory;
    memory.set(0x2000, 0x4c);
    memory.set(0x2001, 0x00);
    memory.set(0x2002, 0x20);
    const title_music::CodeRange loop[] = {{0x2000, 0x2002}};
    TitleMusic m(memory, title_music::decode(memory, loop));
    run_at(m, 0x2000);
    EXPECT_EQ(m.cycles, 3 * title_music::step_cap);
    EXPECT_EQ(m.pc, 0x2000);
    EXPECT_FALSE(m.stopped_at.has_value());
}

// ---------------------------------------------------------------- against a plain 6502

// The music and the extractor's plain 6502 run the same routine from the same state; the
// plain 6502 enters through its page-1 stack as an interrupt or a JSR would and stops where
// that would return. They agree on registers, flags and all memory but page 1.
class Both {
public:
    static constexpr Addr back = 0x0300;  // where the plain 6502's returns land

    Both() : music_(kit_music()) { machine_.mem = music_.mem; }

    void poke(Addr address, std::uint8_t value) {
        music_.mem.set(address, value);
        machine_.mem.set(address, value);
    }

    // An interrupt routine ends with RTI, anything else with RTS.
    void run(Addr entry, bool interrupt, std::uint8_t a = 0, std::uint8_t x = 0, std::uint8_t y = 0,
             bool carry = false) {
        SCOPED_TRACE(testing::Message() << "run at $" << std::hex << entry);
        music_.a = a;
        music_.x = x;
        music_.y = y;
        music_.c = carry;
        const bool n = music_.n, z = music_.z, v = music_.v;
        run_at(music_, entry);
        auto& cpu = machine_.cpu;
        cpu = mini6502::Cpu{};
        cpu.a = a;
        cpu.x = x;
        cpu.y = y;
        cpu.n = n;
        cpu.z = z;
        cpu.c = carry;
        cpu.v = v;
        // The return address: RTI takes it as it stands, RTS adds one.
        const Addr ret = interrupt ? back : static_cast<Addr>(back - 1);
        machine_.mem.set(0x01ff, morvi::hi(ret));
        machine_.mem.set(0x01fe, morvi::lo(ret));
        cpu.s = 0xfd;
        if (interrupt) {
            machine_.mem.set(0x01fd, 0x20);
            cpu.s = 0xfc;
        }
        cpu.pc = entry;
        const auto end = mini6502::run(machine_, back, 1'000'000);
        ASSERT_TRUE(end.has_value()) << end.error();
        ASSERT_EQ(end->halt, mini6502::Halt::AtStop);
        EXPECT_EQ(std::tuple(music_.a, music_.x, music_.y), std::tuple(cpu.a, cpu.x, cpu.y));
        // RTI takes the interrupted program's flags on the chip; the routine keeps its own.
        if (!interrupt) {
            EXPECT_EQ(std::tuple(music_.n, music_.z, music_.c, music_.v),
                      std::tuple(cpu.n, cpu.z, cpu.c, cpu.v));
        }
        const auto mine = music_.mem.all();
        const auto theirs = machine_.mem.all();
        EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + 0x100, theirs.begin()));
        EXPECT_TRUE(std::equal(mine.begin() + 0x200, mine.end(), theirs.begin() + 0x200));
        for (std::size_t r = 0; r < music_.sid.size(); ++r) {
            EXPECT_EQ(music_.sid[r], theirs[0xd400 + r]) << "SID register " << r;
        }
    }

    const TitleMusic& music() const { return music_; }

private:
    TitleMusic music_;
    mini6502::Machine machine_;
};

TEST(TitleMusicDifferential, InterruptsMatchAPlain6502) {
    Both both;
    for (int frame = 0; frame < 80; ++frame) {
        both.run(title_music::irq_entry, false);
        for (int nmi = 0; nmi < 16; ++nmi) {
            both.run(both.music().mem.word_at(title_music::nmi_vector), true);
        }
        if (testing::Test::HasFailure()) return;
    }
}

TEST(TitleMusicDifferential, RulesOfItsOwnFormsMatchAPlain6502) {
    const Addr probes[] = {
        title_lbl::probe_rol,     title_lbl::probe_cpx_imm, title_lbl::probe_cpx_abs,
        title_lbl::probe_cmp_zp,  title_lbl::probe_ora_imm, title_lbl::probe_adc_y,
        title_lbl::probe_zp_y,    title_lbl::probe_sbc,     title_lbl::probe_stack,
        title_lbl::probe_store_y, title_lbl::probe_inc_x,   title_lbl::probe_load_indirect};
    const std::uint8_t values[] = {0x00, 0x01, 0x4f, 0x50, 0x7f, 0x80, 0xa5, 0xff};
    Both both;
    for (const Addr probe : probes) {
        for (const std::uint8_t a : values) {
            for (const std::uint8_t m : values) {
                for (const bool carry : {false, true}) {
                    both.poke(title_lbl::probe_cell, m);
                    both.poke(title_lbl::probe_zp, m);
                    both.poke(title_lbl::probe_ptr, m);
                    both.poke(title_lbl::probe_ptr + 1, 0xff);
                    both.run(probe, false, a, m, m, carry);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

}  // namespace
