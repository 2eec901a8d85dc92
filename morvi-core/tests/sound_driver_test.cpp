// The carried-over sound driver on the test game's assembled driver: decoding, the run loop
// with its budget and cap, paused runs, the call log, and the instruction rules.
#include "morvi/core/sound_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/extract/mini6502.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/sound_driver_labels.hpp"
#include "morvi/testkit/store.hpp"

namespace {

namespace lbl = testkit::sound_driver_labels;
using morvi::Addr;
using sound_driver::Op;

const std::shared_ptr<const sound_driver::Code>& kit_code() {
    static const auto code = sound_driver::decode(testkit::sound_driver_image());
    return code;
}

Driver kit_driver() { return Driver(testkit::sound_driver_image(), kit_code()); }

// A driver after the init call, as a game builds it.
Driver initialised_driver() {
    auto d = kit_driver();
    d.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    return d;
}

void call_at(Driver& d, Addr entry, std::uint8_t a = 0, std::uint8_t x = 0, std::uint8_t y = 0,
             bool carry = false) {
    d.call(entry, a, x, y, carry);
}

std::uint8_t flags_byte(bool n, bool v, bool z, bool c) {
    return static_cast<std::uint8_t>((n ? 0x80 : 0) | (v ? 0x40 : 0) | 0x20 | (z ? 0x02 : 0) |
                                     (c ? 0x01 : 0));
}

// ---------------------------------------------------------------- decoding

TEST(SoundDriverDecode, KitDriverFillsTheCoveredRangesExactly) {
    const auto& code = *kit_code();
    EXPECT_EQ(code.instruction_count(), sound_driver::instruction_count);
    std::size_t walked = 0;
    for (const auto& range : sound_driver::covered_ranges) {
        SCOPED_TRACE(testing::Message() << "range at " << std::hex << range.first);
        int pc = range.first;
        while (pc <= range.last) {
            const auto* insn = code.at(static_cast<Addr>(pc));
            ASSERT_NE(insn, nullptr) << "no instruction at " << std::hex << pc;
            pc = insn->next == 0 ? 0x10000 : insn->next;
            ++walked;
        }
        EXPECT_EQ(pc, range.last + 1);
    }
    EXPECT_EQ(walked, sound_driver::instruction_count);
    for (Addr data = 0x487f; data <= 0x4881; ++data) EXPECT_EQ(code.at(data), nullptr);
    EXPECT_EQ(code.at(0x41cc), nullptr);
    EXPECT_EQ(code.at(0x4a7a), nullptr);
    EXPECT_EQ(code.at(0x41bf), nullptr);
}

TEST(SoundDriverDecode, JumpTableLeadsToTheFourEntries) {
    const auto& code = *kit_code();
    const Addr targets[] = {sound_driver::play_entry, sound_driver::init_entry,
                            sound_driver::effect_entry, sound_driver::music_entry};
    for (int slot = 0; slot < 4; ++slot) {
        const auto* jump = code.at(static_cast<Addr>(sound_driver::jump_table + 3 * slot));
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->op, Op::Jmp);
        EXPECT_EQ(jump->operand, targets[slot]);
    }
    const auto* sample_call = code.at(0x4397);
    ASSERT_NE(sample_call, nullptr);
    EXPECT_EQ(sample_call->op, Op::Jsr);
    EXPECT_EQ(sample_call->operand, 0xae00);
}

TEST(SoundDriverDecode, BytesThatAreNotItsCodeAreInternalErrors) {
    struct Case {
        const char* what;
        Addr address;
        std::uint8_t byte;
        std::vector<sound_driver::CodeRange> ranges;
    };
    const std::vector<Case> cases = {
        {"undocumented opcode",
         sound_driver::init_entry,
         0x02,
         {sound_driver::covered_ranges.begin(), sound_driver::covered_ranges.end()}},
        {"opcode the routine never uses (NOP)",
         sound_driver::play_entry,
         0xea,
         {sound_driver::covered_ranges.begin(), sound_driver::covered_ranges.end()}},
        {"zero-page indexed mode (LDA zp,X)",
         sound_driver::music_entry,
         0xb5,
         {sound_driver::covered_ranges.begin(), sound_driver::covered_ranges.end()}},
        {"instruction past the range end", sound_driver::jump_table, 0x4c, {{0x41c0, 0x41ca}}},
        {"ranges out of order",
         sound_driver::jump_table,
         0x4c,
         {{0x4346, 0x4350}, {0x41c0, 0x41cb}}},
        {"range ending before it starts", sound_driver::jump_table, 0x4c, {{0x41cb, 0x41c0}}},
        {"three-byte instruction at $FFFF", 0xffff, 0x4c, {{0xfffe, 0xffff}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = testkit::sound_driver_image();
        image.set(0xfffe, 0x18);  // CLC
        image.set(c.address, c.byte);
        EXPECT_THROW(sound_driver::decode(image, c.ranges), morvi::InternalError);
    }
}

TEST(SoundDriverDecode, CodeBytesInMemoryAreDataOnly) {
    // A module may change bytes inside the code ranges: the routine keeps its instructions.
    auto changed = kit_driver();
    changed.mem.set(sound_driver::play_entry, 0x02);
    changed.mem.set(sound_driver::init_entry, 0xea);
    auto original = kit_driver();
    for (auto* d : {&changed, &original}) {
        call_at(*d, sound_driver::init_entry, 0, 0, sound_driver::init_y);
        call_at(*d, sound_driver::music_entry, 1);
        for (int frame = 0; frame < 30; ++frame) call_at(*d, sound_driver::play_entry);
    }
    EXPECT_EQ(changed.sid, original.sid);
    EXPECT_FALSE(changed.stopped_at.has_value());
}

TEST(SoundDriverDecode, DriverNeedsAWholeImage) {
    const std::vector<std::uint8_t> short_image(65535);
    EXPECT_THROW(Driver{short_image}, morvi::InternalError);
}

// ---------------------------------------------------------------- the routine's entries

TEST(SoundDriver, PlayBeforeInitRunsThreeInstructionsAndLeavesTheShadow) {
    // $41EE is 0: LDA $41EE, BEQ and the RTS, which ends the run uncounted.
    auto d = kit_driver();
    d.start_limited(sound_driver::play_entry, 0, 0, 0, false, 2);
    EXPECT_TRUE(d.paused);
    const Addr rts = d.pc;
    EXPECT_EQ(kit_code()->at(rts)->op, Op::Rts);

    auto whole = kit_driver();
    whole.start_limited(sound_driver::play_entry, 0, 0, 0, false, 3);
    EXPECT_FALSE(whole.paused);
    EXPECT_EQ(whole.pc, rts);  // the run ended on the entry routine's RTS
    EXPECT_EQ(whole.sid, (std::array<std::uint8_t, 32>{}));
    EXPECT_TRUE(whole.ret.empty());
}

TEST(SoundDriver, InitSilencesTheVoicesAndEnablesPlay) {
    auto d = kit_driver();
    d.sid.fill(0x55);
    d.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    std::array<std::uint8_t, 32> expected{};
    expected.fill(0x55);
    for (int r = 0; r <= 0x18; ++r) expected[static_cast<std::size_t>(r)] = 0;
    expected[0x18] = 0x0f;  // volume
    expected[0x03] = 0x04;  // pulse width of voice 1
    expected[0x05] = 0x09;  // attack/decay and sustain/release of voices 1 and 2
    expected[0x06] = 0xa4;
    expected[0x0a] = 0x08;
    expected[0x0c] = 0x08;
    expected[0x0d] = 0xc0;
    EXPECT_EQ(d.sid, expected);
    EXPECT_EQ(d.mem.byte(lbl::play_on), 1);
    EXPECT_FALSE(d.stopped_at.has_value());
    EXPECT_EQ(kit_code()->at(d.pc)->op, Op::Rts);
}

TEST(SoundDriver, MusicStartsNotesThatPlayReleasesAndEnds) {
    // Track 2: note 10 for 4 frames, a rest of 3, note 12 for 6, end.
    auto d = initialised_driver();
    call_at(d, sound_driver::music_entry, 2);
    const auto note_freq = [&](int note) {
        return std::pair{d.mem.byte(static_cast<Addr>(lbl::freq_lo + note)),
                         d.mem.byte(static_cast<Addr>(lbl::freq_hi + note))};
    };
    std::vector<std::uint8_t> control;
    for (int frame = 1; frame <= 14; ++frame) {
        call_at(d, sound_driver::play_entry);
        control.push_back(d.sid[4]);
        if (frame == 1) {
            EXPECT_EQ((std::pair{d.sid[0], d.sid[1]}), note_freq(10));
        }
        if (frame == 8) {
            EXPECT_EQ((std::pair{d.sid[0], d.sid[1]}), note_freq(12));
        }
    }
    // Gate on at each note, off two frames before its end, off for the rest and at the end.
    const std::vector<std::uint8_t> expected = {0x41, 0x41, 0x40, 0x40, 0x40, 0x40, 0x40,
                                                0x41, 0x41, 0x41, 0x41, 0x40, 0x40, 0x40};
    EXPECT_EQ(control, expected);
    EXPECT_EQ(d.mem.byte(lbl::voice_on), 0);
    EXPECT_EQ(d.sid[0x0b], 0);  // voice 2 has no events in this track
}

TEST(SoundDriver, EffectSweepsVoiceThreeAndClosesItsGate) {
    // Effect 1: start $10, +4 a frame, 12 frames, pulse.
    auto d = initialised_driver();
    call_at(d, sound_driver::effect_entry, 1);
    EXPECT_EQ(d.sid[0x0f], 0x10);
    EXPECT_EQ(d.sid[0x12], 0x41);
    for (int frame = 1; frame <= 11; ++frame) {
        call_at(d, sound_driver::play_entry);
        EXPECT_EQ(d.sid[0x0f], 0x10 + 4 * frame);
        EXPECT_EQ(d.sid[0x12], 0x41);
    }
    call_at(d, sound_driver::play_entry);
    EXPECT_EQ(d.sid[0x12], 0x40);
    EXPECT_EQ(d.sid[0x0f], 0x10 + 4 * 11);
}

TEST(SoundDriver, SampleTrackStopsAtTheSamplePlayer) {
    auto d = initialised_driver();
    d.n = true;
    d.v = true;
    d.z = false;
    call_at(d, sound_driver::music_entry, 5, 0, 0, true);
    ASSERT_TRUE(d.stopped_at.has_value());
    EXPECT_EQ(*d.stopped_at, 0xae00);
    EXPECT_EQ(d.pc, 0xae00);
    // music's JSR init and init's JSR $AE00 are pending; PHP and PHA of the entry are on the
    // data stack.
    ASSERT_EQ(d.ret.size(), 2u);
    EXPECT_EQ(kit_code()->at(static_cast<Addr>(d.ret[0] - 3))->operand, sound_driver::init_entry);
    EXPECT_EQ(d.ret[1], 0x439a);
    EXPECT_EQ(d.stack, (std::vector<std::uint8_t>{flags_byte(true, true, false, true), 5}));
    // Init stopped before its INC $41EE; the CIA timer writes only landed in memory.
    EXPECT_EQ(d.mem.byte(lbl::play_on), 0);
    EXPECT_EQ(d.mem.byte(0xdd0e), 0x11);
    EXPECT_EQ(d.mem.byte(lbl::sample_flag), 1);

    // The next call starts afresh.
    call_at(d, sound_driver::music_entry, 2);
    EXPECT_FALSE(d.stopped_at.has_value());
    EXPECT_TRUE(d.ret.empty());
    EXPECT_TRUE(d.stack.empty());
    EXPECT_EQ(d.mem.byte(lbl::play_on), 1);
}

TEST(SoundDriver, MusicEntryRestoresTheCallersFlags) {
    // PHP/PLP around the entry: N, Z and V come back as they were, C as passed.
    for (const bool set : {false, true}) {
        SCOPED_TRACE(set);
        auto d = initialised_driver();
        d.n = set;
        d.z = set;
        d.v = set;
        call_at(d, sound_driver::music_entry, 1, 0, 0, set);
        EXPECT_EQ(d.n, set);
        EXPECT_EQ(d.z, set);
        EXPECT_EQ(d.v, set);
        EXPECT_EQ(d.c, set);
        EXPECT_EQ(d.a, 1);
        EXPECT_TRUE(d.stack.empty());
    }
}

// ---------------------------------------------------------------- budgets, pauses, the cap

TEST(SoundDriver, LimitedStartRunsExactlyItsBudgetThenResumes) {
    auto d = initialised_driver();
    d.start_limited(sound_driver::music_entry, 1, 0, 0, false, 10);
    EXPECT_TRUE(d.paused);
    EXPECT_EQ(d.limit, 10u);
    // PHP PHA AND TAX LDA STA BEQ JSR init, then LDA #0 and STA $41EE: next is STA voice_on.
    EXPECT_EQ(d.pc, sound_driver::init_entry + 5);
    EXPECT_EQ(d.mem.byte(lbl::play_on), 0);
    EXPECT_EQ(d.ret.size(), 1u);
    EXPECT_EQ(d.stack.size(), 2u);

    auto whole = initialised_driver();
    call_at(whole, sound_driver::music_entry, 1);
    d.resume();
    EXPECT_FALSE(d.paused);
    EXPECT_EQ(d.limit, 0u);
    EXPECT_EQ(d, whole);
}

TEST(SoundDriver, LimitedStartWithZeroStepsHasNoBudget) {
    auto d = initialised_driver();
    d.start_limited(sound_driver::music_entry, 1, 0, 0, false, 0);
    auto whole = initialised_driver();
    call_at(whole, sound_driver::music_entry, 1);
    EXPECT_FALSE(d.paused);
    EXPECT_EQ(d, whole);
}

TEST(SoundDriver, CallOnAPausedDriverRunsInBetweenAndPutsThePausedRunBack) {
    auto d = initialised_driver();
    d.start_limited(sound_driver::music_entry, 1, 0, 0, false, 10);
    d.n = true;
    d.v = true;
    const auto before = d;
    call_at(d, sound_driver::effect_entry, 3);
    EXPECT_TRUE(d.paused);
    EXPECT_EQ(d.limit, 0u);
    EXPECT_EQ(d.pc, before.pc);
    EXPECT_EQ(d.ret, before.ret);
    EXPECT_EQ(d.stack, before.stack);
    EXPECT_EQ(std::tuple(d.a, d.x, d.y, d.n, d.z, d.c, d.v),
              std::tuple(before.a, before.x, before.y, before.n, before.z, before.c, before.v));
    // The call's own effects stay: effect 3 opened voice 3's gate.
    EXPECT_EQ(d.sid[0x12], 0x81);
    EXPECT_EQ(d.mem.byte(lbl::eff_timer), 16);

    // The paused start then continues where it stopped.
    d.resume();
    EXPECT_FALSE(d.paused);
    EXPECT_EQ(d.mem.byte(lbl::play_on), 1);
    EXPECT_NE(d.mem.byte(lbl::voice_on), 0);
}

TEST(SoundDriver, LimitedStartDropsAPendingPausedRun) {
    auto d = initialised_driver();
    d.start_limited(sound_driver::music_entry, 1, 0, 0, false, 10);
    d.start_limited(sound_driver::effect_entry, 2, 0, 0, false, 100);
    EXPECT_FALSE(d.paused);
    EXPECT_TRUE(d.ret.empty());
    EXPECT_TRUE(d.stack.empty());
    d.resume();  // nothing is paused: nothing runs
    EXPECT_EQ(d.mem.byte(lbl::play_on), 0);
}

TEST(SoundDriver, StepCapEndsARunSilentlyAfterTheBudgetCheck) {
    struct Case {
        std::uint32_t limit;
        bool paused;
    };
    // A budget equal to the cap pauses; a larger one never comes to pass.
    const Case cases[] = {
        {0, false}, {sound_driver::step_cap, true}, {sound_driver::step_cap + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        auto d = kit_driver();
        d.start_limited(lbl::probe_spin, 0, 0, 0, false, c.limit);
        EXPECT_EQ(d.paused, c.paused);
        EXPECT_EQ(d.pc, lbl::probe_spin);
        EXPECT_FALSE(d.stopped_at.has_value());
    }
}

TEST(SoundDriver, UncoveredAddressEndsTheRunAndTheNextCallStartsFresh) {
    auto d = kit_driver();
    call_at(d, lbl::probe_nested, 0x42);
    ASSERT_TRUE(d.stopped_at.has_value());
    EXPECT_EQ(*d.stopped_at, 0x5000);
    EXPECT_EQ(d.pc, 0x5000);
    EXPECT_EQ(d.ret,
              (std::vector<std::uint16_t>{static_cast<std::uint16_t>(lbl::probe_nested + 3),
                                          static_cast<std::uint16_t>(lbl::probe_inner + 5)}));
    EXPECT_EQ(d.stack, (std::vector<std::uint8_t>{0x42, flags_byte(false, false, false, false)}));

    call_at(d, lbl::probe_pla);
    EXPECT_FALSE(d.stopped_at.has_value());
    EXPECT_TRUE(d.ret.empty());
    EXPECT_EQ(d.a, 0);  // the data stack was emptied by the call
}

// ---------------------------------------------------------------- call log and replay

TEST(SoundDriver, NothingIsLoggedWithoutARecord) {
    auto d = initialised_driver();
    call_at(d, sound_driver::music_entry, 1);
    d.start_limited(sound_driver::music_entry, 6, 0, 0, false, 5);
    d.resume();
    EXPECT_FALSE(d.record.has_value());
}

TEST(SoundDriver, RecordLogsEveryCallAndReplayReproducesTheDriver) {
    auto d = kit_driver();
    d.record.emplace();
    call_at(d, sound_driver::init_entry, 0, 0, sound_driver::init_y);
    d.resume();  // idle: logged all the same
    call_at(d, sound_driver::music_entry, 1);
    for (int frame = 0; frame < 20; ++frame) call_at(d, sound_driver::play_entry);
    d.start_limited(sound_driver::music_entry, 7, 0, 0, false, 12);
    call_at(d, sound_driver::effect_entry, 4);
    call_at(d, sound_driver::play_entry);
    d.resume();
    for (int frame = 0; frame < 5; ++frame) call_at(d, sound_driver::play_entry);

    using namespace driver_call;
    ASSERT_EQ(d.record->size(), 32u);
    EXPECT_EQ((*d.record)[0], DriverCall(Call{sound_driver::init_entry, 0, 0, 240, false}));
    EXPECT_EQ((*d.record)[1], DriverCall(Resume{}));
    EXPECT_EQ((*d.record)[23], DriverCall(Limited{sound_driver::music_entry, 7, 0, 0, false, 12}));
    EXPECT_EQ((*d.record)[24], DriverCall(Call{sound_driver::effect_entry, 4, 0, 0, false}));

    auto copy = kit_driver();
    for (const auto& logged : *d.record) copy.replay(logged);
    copy.record = d.record;
    EXPECT_EQ(copy, d);
}

TEST(SoundDriver, CopiesAreIndependent) {
    auto d = initialised_driver();
    auto copy = d;
    call_at(copy, sound_driver::music_entry, 1);
    call_at(copy, sound_driver::play_entry);
    EXPECT_NE(copy, d);
    EXPECT_EQ(d, initialised_driver());
}

// ---------------------------------------------------------------- instruction rules

// Runs a probe routine with given registers and flags.
Driver probe(Addr entry, std::uint8_t a, std::uint8_t x = 0, std::uint8_t y = 0, bool c = false,
             bool n = false, bool z = false, bool v = false) {
    auto d = kit_driver();
    d.n = n;
    d.z = z;
    d.v = v;
    call_at(d, entry, a, x, y, c);
    return d;
}

TEST(SoundDriverRules, EmptyDataStackPullsZero) {
    const auto pla = probe(lbl::probe_pla, 0x99, 0, 0, true, true, false, true);
    EXPECT_EQ(pla.a, 0);
    EXPECT_TRUE(pla.z);
    EXPECT_FALSE(pla.n);
    EXPECT_TRUE(pla.c);  // PLA leaves C and V alone
    EXPECT_TRUE(pla.v);

    const auto plp = probe(lbl::probe_plp, 0x99, 0, 0, true, true, true, true);
    EXPECT_FALSE(plp.n || plp.z || plp.c || plp.v);
    EXPECT_EQ(plp.a, 0x99);
}

TEST(SoundDriverRules, PhpPushesTheFourFlagsWithBitFive) {
    for (int bits = 0; bits < 16; ++bits) {
        const bool n = bits & 1, v = bits & 2, z = bits & 4, c = bits & 8;
        SCOPED_TRACE(bits);
        const auto d = probe(lbl::probe_php_pla, 0, 0, 0, c, n, z, v);
        EXPECT_EQ(d.a, flags_byte(n, v, z, c));
    }
}

struct AluCase {
    const char* what;
    Addr entry;
    std::uint8_t a, operand, x;
    bool carry_in;
    std::uint8_t result;
    bool n, z, c, v;
};

TEST(SoundDriverRules, ArithmeticIsBinaryWithTheChipsFlags) {
    // The operand sits at probe_cell (+ X for the indexed forms) or at $F9 for ADC zp; V is
    // cleared beforehand except where the instruction keeps it.
    const AluCase cases[] = {
        {"ADC overflow to negative", lbl::probe_adc, 0x50, 0x50, 0, false, 0xa0, true, false, false,
         true},
        {"ADC wraps with carry", lbl::probe_adc, 0xff, 0x01, 0, false, 0x00, false, true, true,
         false},
        {"ADC of two negatives", lbl::probe_adc, 0x80, 0x80, 0, false, 0x00, false, true, true,
         true},
        {"ADC carry in", lbl::probe_adc, 0x7f, 0x00, 0, true, 0x80, true, false, false, true},
        {"ADC no decimal mode", lbl::probe_adc, 0x09, 0x01, 0, false, 0x0a, false, false, false,
         false},
        {"ADC #$7F", lbl::probe_adc_imm, 0x01, 0x00, 0, false, 0x80, true, false, false, true},
        {"ADC abs,X", lbl::probe_adc_x, 0x10, 0x22, 1, true, 0x33, false, false, false, false},
        {"ADC zp", lbl::probe_adc_zp, 0xf0, 0x20, 0, false, 0x10, false, false, true, false},
        {"SBC no borrow", lbl::probe_sbc, 0x50, 0x10, 0, true, 0x40, false, false, true, false},
        {"SBC borrow in", lbl::probe_sbc, 0x10, 0x05, 0, false, 0x0a, false, false, true, false},
        {"SBC below zero", lbl::probe_sbc, 0x00, 0x01, 0, true, 0xff, true, false, false, false},
        {"SBC overflow", lbl::probe_sbc, 0x50, 0xb0, 0, true, 0xa0, true, false, false, true},
        {"SBC overflow down", lbl::probe_sbc, 0x80, 0x01, 0, true, 0x7f, false, false, true, true},
        {"SBC abs,X", lbl::probe_sbc_x, 0x30, 0x30, 1, true, 0x00, false, true, true, false},
        {"CMP equal", lbl::probe_cmp, 0x40, 0x40, 0, false, 0x40, false, true, true, false},
        {"CMP below", lbl::probe_cmp, 0x10, 0x20, 0, true, 0x10, true, false, false, false},
        {"CMP abs,X above", lbl::probe_cmp_x, 0x90, 0x10, 1, false, 0x90, true, false, true, false},
        {"CMP #$40 below", lbl::probe_cmp_imm, 0x3f, 0x00, 0, true, 0x3f, true, false, false,
         false},
        {"AND #$0F", lbl::probe_and, 0xf0, 0x00, 0, false, 0x00, false, true, false, false},
        {"ORA", lbl::probe_ora, 0x01, 0x80, 0, false, 0x81, true, false, false, false},
        {"ORA abs,X", lbl::probe_ora_x, 0x00, 0x00, 1, true, 0x00, false, true, true, false},
        {"ASL", lbl::probe_asl, 0x81, 0x00, 0, false, 0x02, false, false, true, false},
        {"LSR", lbl::probe_lsr, 0x01, 0x00, 0, false, 0x00, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = kit_driver();
        d.mem.set(static_cast<Addr>(lbl::probe_cell + c.x), c.operand);
        d.mem.set(lbl::probe_ptr, c.operand);
        call_at(d, c.entry, c.a, c.x, 0, c.carry_in);
        EXPECT_EQ(d.a, c.result);
        EXPECT_EQ(d.n, c.n);
        EXPECT_EQ(d.z, c.z);
        EXPECT_EQ(d.c, c.c);
        EXPECT_EQ(d.v, c.v);
    }
}

TEST(SoundDriverRules, IndexedAndIndirectAddressesWrapAtTheTop) {
    auto d = kit_driver();
    d.mem.set(0x0010, 0x77);
    d.mem.set(0xfffa, 0x66);
    call_at(d, lbl::probe_load_x, 0, 0x20);
    EXPECT_EQ(d.a, 0x77);
    call_at(d, lbl::probe_load_y, 0, 0, 0x0a);
    EXPECT_EQ(d.a, 0x66);

    // (zp),Y: pointer $FFF0 + Y $20.
    d.mem.set(lbl::probe_ptr, 0xf0);
    d.mem.set(static_cast<Addr>(lbl::probe_ptr + 1), 0xff);
    call_at(d, lbl::probe_load_indirect, 0, 0, 0x20);
    EXPECT_EQ(d.a, 0x77);
    EXPECT_FALSE(d.z);

    call_at(d, lbl::probe_store_y, 0x31, 0, 0x21);
    EXPECT_EQ(d.mem.byte(0x0011), 0x31);
}

TEST(SoundDriverRules, WritesMirrorTheSidRegistersOnly) {
    auto d = kit_driver();
    call_at(d, lbl::probe_store_x, 0xab, 0x1f);
    EXPECT_EQ(d.sid[31], 0xab);
    EXPECT_EQ(d.mem.byte(0xd41f), 0xab);
    call_at(d, lbl::probe_store_x, 0xcd, 0x20);
    EXPECT_EQ(d.mem.byte(0xd420), 0xcd);
    EXPECT_EQ(d.sid[0], 0);  // $D420 is beyond the SID: memory only
    EXPECT_EQ(d.sid[31], 0xab);

    // The memory forms of INC and DEC write through the shadow too.
    call_at(d, lbl::probe_inc);
    EXPECT_EQ(d.sid[31], 0xac);
    d.mem.set(0xd405, 0x00);
    call_at(d, lbl::probe_dec_x, 0, 5);
    EXPECT_EQ(d.sid[5], 0xff);
    EXPECT_TRUE(d.n);
    call_at(d, lbl::probe_inc_x, 0, 5);
    EXPECT_EQ(d.sid[5], 0x00);
    EXPECT_TRUE(d.z);

    // Reads give what memory holds; there are no chip registers to read.
    d.mem.set(lbl::probe_ptr, 0xff);
    call_at(d, lbl::probe_inc_zp);
    EXPECT_EQ(d.mem.byte(lbl::probe_ptr), 0x00);
    EXPECT_TRUE(d.z);
    d.mem.set(lbl::probe_cell, 0x00);
    call_at(d, lbl::probe_dec);
    EXPECT_EQ(d.mem.byte(lbl::probe_cell), 0xff);
}

TEST(SoundDriverRules, LoadsStoresAndTransfers) {
    auto d = kit_driver();
    d.mem.set(lbl::probe_cell, 0x12);
    d.mem.set(lbl::probe_cell2, 0x34);
    call_at(d, lbl::probe_ldx);
    EXPECT_EQ(d.mem.byte(lbl::probe_cell), 0x34);
    EXPECT_EQ(d.mem.byte(lbl::probe_cell2), 0x12);

    d.mem.set(lbl::probe_ptr, 0x01);
    call_at(d, lbl::probe_ldx_zp);
    EXPECT_EQ(d.x, 0x01);
    EXPECT_EQ(d.mem.byte(static_cast<Addr>(lbl::probe_ptr + 1)), 0x01);
    EXPECT_EQ(d.y, 0x12);  // probe_cell + 1 holds the swapped $12

    // TAX INY TYA DEY DEY TAY DEX TXA from A = $00, Y = $FF.
    call_at(d, lbl::probe_transfer, 0x00, 0x00, 0xff);
    EXPECT_EQ(d.a, 0xff);
    EXPECT_EQ(d.x, 0xff);
    EXPECT_EQ(d.y, 0x00);
    EXPECT_TRUE(d.n);

    call_at(d, lbl::probe_branches, 0x55);
    EXPECT_EQ(d.a, 0x00);
}

// ---------------------------------------------------------------- against a plain 6502

// The Driver and the extractor's plain 6502 run the same calls one instruction at a time.
// They agree on registers, flags, the program counter and all memory but page 1, where the
// plain 6502 keeps its stack and the Driver keeps none.
class Lockstep {
public:
    Lockstep() : driver_(kit_driver()) { machine_.mem = driver_.mem; }

    void poke(Addr address, std::uint8_t value) {
        driver_.mem.set(address, value);
        machine_.mem.set(address, value);
    }

    // Returns the number of instructions compared.
    int call(Addr entry, std::uint8_t a, std::uint8_t x = 0, std::uint8_t y = 0,
             bool carry = false) {
        // The Driver's call, made by hand so that it can advance one step at a time.
        driver_.a = a;
        driver_.x = x;
        driver_.y = y;
        driver_.c = carry;
        driver_.ret.clear();
        driver_.stack.clear();
        driver_.pc = entry;
        driver_.stopped_at.reset();
        auto& cpu = machine_.cpu;
        cpu = mini6502::Cpu{};
        cpu.pc = entry;
        cpu.a = a;
        cpu.x = x;
        cpu.y = y;
        cpu.n = driver_.n;
        cpu.z = driver_.z;
        cpu.c = carry;
        cpu.v = driver_.v;
        int steps = 0;
        for (;;) {
            driver_.limit = 1;
            driver_.paused = false;
            driver_.run();
            // The entry's own RTS and a jump out of the routine end the call here; the plain
            // 6502 would go on into whatever lies behind them.
            if (!driver_.paused) break;
            const auto end = mini6502::run(machine_, 0x0000, 1);
            EXPECT_TRUE(end.has_value()) << "at $" << std::hex << cpu.pc;
            if (!end.has_value() || !agree(entry, steps)) return steps;
            ++steps;
        }
        driver_.limit = 0;
        driver_.paused = false;
        return steps;
    }

    const Driver& driver() const { return driver_; }

private:
    bool agree(Addr entry, int step) {
        SCOPED_TRACE(testing::Message() << "call at $" << std::hex << entry << ", step " << std::dec
                                        << step << ", pc $" << std::hex << driver_.pc);
        const auto& cpu = machine_.cpu;
        EXPECT_EQ(driver_.pc, cpu.pc);
        EXPECT_EQ(std::tuple(driver_.a, driver_.x, driver_.y), std::tuple(cpu.a, cpu.x, cpu.y));
        EXPECT_EQ(std::tuple(driver_.n, driver_.z, driver_.c, driver_.v),
                  std::tuple(cpu.n, cpu.z, cpu.c, cpu.v));
        const auto mine = driver_.mem.all();
        const auto theirs = machine_.mem.all();
        EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + 0x100, theirs.begin()));
        EXPECT_TRUE(std::equal(mine.begin() + 0x200, mine.end(), theirs.begin() + 0x200));
        for (std::size_t r = 0; r < driver_.sid.size(); ++r) {
            EXPECT_EQ(driver_.sid[r], theirs[0xd400 + r]) << "SID register " << r;
        }
        return !testing::Test::HasFailure();
    }

    Driver driver_;
    mini6502::Machine machine_;
};

TEST(SoundDriverDifferential, MusicEffectsAndPlayMatchAPlain6502) {
    Lockstep both;
    int steps = both.call(sound_driver::init_entry, 0, 0, sound_driver::init_y);
    for (const std::uint8_t track : std::array<std::uint8_t, 4>{1, 7, 2, 3}) {
        steps += both.call(sound_driver::music_entry, track);
        for (int frame = 0; frame < 150; ++frame) {
            if (frame % 40 == 5) {
                steps += both.call(sound_driver::effect_entry, static_cast<std::uint8_t>(frame));
            }
            steps += both.call(sound_driver::play_entry, 0);
        }
    }
    // The sample track runs up to the JSR $AE00.
    steps += both.call(sound_driver::music_entry, 5, 0, 0, true);
    EXPECT_EQ(both.driver().stopped_at, std::optional<std::uint16_t>(0xae00));
    EXPECT_GT(steps, 20000);
}

TEST(SoundDriverDifferential, ArithmeticAndAddressingMatchAPlain6502) {
    const Addr probes[] = {lbl::probe_adc,    lbl::probe_adc_imm,  lbl::probe_adc_x,
                           lbl::probe_adc_zp, lbl::probe_sbc,      lbl::probe_sbc_x,
                           lbl::probe_cmp,    lbl::probe_cmp_x,    lbl::probe_cmp_imm,
                           lbl::probe_and,    lbl::probe_ora,      lbl::probe_ora_x,
                           lbl::probe_asl,    lbl::probe_lsr,      lbl::probe_dec,
                           lbl::probe_inc_zp, lbl::probe_transfer, lbl::probe_ldx_zp};
    const std::uint8_t values[] = {0x00, 0x01, 0x0f, 0x50, 0x7f, 0x80, 0x81, 0xb0, 0xfe, 0xff};
    Lockstep both;
    for (const Addr probe : probes) {
        for (const std::uint8_t a : values) {
            for (const std::uint8_t m : values) {
                for (const bool carry : {false, true}) {
                    both.poke(lbl::probe_cell, m);
                    both.poke(static_cast<Addr>(lbl::probe_cell + 1), morvi::wrap8(m + 0x33));
                    both.poke(lbl::probe_ptr, m);
                    both.call(probe, a, 1, m, carry);
                    if (testing::Test::HasFailure()) return;
                }
            }
        }
    }
    // Indexed and indirect addresses past $FFFF, and writes into and beyond the SID.
    for (const std::uint8_t index :
         std::array<std::uint8_t, 6>{0x00, 0x0f, 0x10, 0x1f, 0x20, 0xff}) {
        both.poke(lbl::probe_ptr, 0xf8);
        both.poke(static_cast<Addr>(lbl::probe_ptr + 1), 0xff);
        for (const Addr probe :
             {lbl::probe_load_x, lbl::probe_load_y, lbl::probe_load_indirect, lbl::probe_store_x,
              lbl::probe_store_y, lbl::probe_inc_x, lbl::probe_dec_x, lbl::probe_inc}) {
            both.call(probe, morvi::wrap8(index * 7), index, index);
        }
    }
    both.call(lbl::probe_branches, 0);
    EXPECT_EQ(both.driver().a, 0);
}

// ---------------------------------------------------------------- track recording

// The store holds an image with the kit's driver (changed by `change`), made from the unchanged
// one as a module's data is made from the verified original, unless `code_too`: then the
// changed image is the verified one.
void install_image(const std::function<void(morvi::Mem64&)>& change = {}, bool code_too = false) {
    const auto original = testkit::sound_driver_image();
    auto image = original;
    if (change) change(image);
    testkit::install_image(image.all(), code_too ? image.all() : original.all());
}

using Timeline = std::vector<TimelineWrite>;

// Track 2 worked out by hand: note 10 ($0EA2) for 4 frames, a rest of 3, note 12 ($106D) for
// 6, end. The lead's pulse width grows by $18 on frames without a new event, its gate closes
// two frames before an event ends, and the volume falls from 15 to 9, restarting at a note.
const Timeline track2_by_hand =
    {
        {0, 3, 0x04},   {0, 5, 0x09},   {0, 6, 0xa4},  {0, 10, 0x08},
        {0, 12, 0x08},  {0, 13, 0xc0},  {0, 24, 0x0f},                 // after init and music start
        {1, 0, 0xa2},   {1, 1, 0x0e},   {1, 4, 0x41},  {1, 24, 0x0e},  // note 10, gate on
        {2, 2, 0x18},   {2, 24, 0x0d},  {3, 2, 0x30},  {3, 4, 0x40},
        {3, 24, 0x0c},                                  // release
        {4, 2, 0x48},   {4, 24, 0x0b},  {5, 24, 0x0a},  // rest
        {6, 2, 0x60},   {6, 24, 0x09},                  // sustain level reached
        {7, 2, 0x78},   {8, 0, 0x6d},   {8, 1, 0x10},  {8, 4, 0x41},
        {8, 24, 0x0e},  // note 12, envelope restarts
        {9, 2, 0x90},   {9, 24, 0x0d},  {10, 2, 0xa8}, {10, 24, 0x0c},
        {11, 2, 0xc0},  {11, 24, 0x0b}, {12, 2, 0xd8}, {12, 4, 0x40},
        {12, 24, 0x0a},                  // release
        {13, 2, 0xf0},  {13, 24, 0x09},  // frames 14, 15: voice ended
};

TEST(TrackRecording, MatchesTheTimelineWorkedOutByHand) {
    install_image();
    EXPECT_EQ(Driver::record_track(2, 16), track2_by_hand);
    // The same again: a recording starts from a fresh copy every time.
    EXPECT_EQ(Driver::record_track(2, 16), track2_by_hand);
}

TEST(TrackRecording, OneFrameHoldsTheStateAfterTheStartAndNoPlayCall) {
    install_image();
    const Timeline frame0(track2_by_hand.begin(), track2_by_hand.begin() + 7);
    EXPECT_EQ(Driver::record_track(2, 1), frame0);
}

TEST(TrackRecording, PackedWordsHoldFrameRegisterAndValue) {
    const TimelineWrite w(0x1234, 24, 0xab);
    EXPECT_EQ(w.packed(), 0xab181234u);
    EXPECT_EQ(TimelineWrite::from_packed(0xab181234u), w);
}

TEST(TrackRecording, UsesTheDataOfAChangedImageWithTheOriginalInstructions) {
    install_image([](morvi::Mem64& image) {
        image.set(lbl::tune_lead, 12);              // first note 12 instead of 10
        image.set(sound_driver::play_entry, 0x02);  // not an instruction: stays data
    });
    const auto timeline = Driver::record_track(2, 2);
    const Timeline frame1(timeline.begin() + 7, timeline.end());
    EXPECT_EQ(frame1, (Timeline{{1, 0, 0x6d}, {1, 1, 0x10}, {1, 4, 0x41}, {1, 24, 0x0e}}));
}

TEST(TrackRecording, EndlessPlayCallsEndTheRecordingAtItsBudget) {
    // A driver whose every play call runs into the step cap (here its play entry jumps to a
    // loop): the recording stops after its budget, some ten capped calls, instead of running
    // 4,499 of them.
    install_image(
        [](morvi::Mem64& image) {
            image.set(sound_driver::play_entry, 0x4c);  // JMP probe_spin
            image.set(sound_driver::play_entry + 1, morvi::lo(lbl::probe_spin));
            image.set(sound_driver::play_entry + 2, morvi::hi(lbl::probe_spin));
        },
        true);
    const auto timeline = Driver::record_track(2, 4500);
    const Timeline frame0(track2_by_hand.begin(), track2_by_hand.begin() + 7);
    EXPECT_EQ(timeline, frame0);
}

TEST(SoundDriverCode, FollowsTheVerifiedImageOfTheStoresRecord) {
    // A changed image whose play entry spins in a loop, made from the kit's verified driver: the
    // routine stays the verified one, whichever data was in the store before.
    const auto spin = [](morvi::Mem64& image) {
        image.set(sound_driver::play_entry, 0x4c);  // JMP probe_spin
        image.set(sound_driver::play_entry + 1, morvi::lo(lbl::probe_spin));
        image.set(sound_driver::play_entry + 2, morvi::hi(lbl::probe_spin));
    };
    const auto play_ends_at = [] {
        Driver d(data::game_data().ingame);
        d.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
        // Play off: LDA, BEQ and RTS of the verified play entry.
        d.mem.set(lbl::play_on, 0);
        d.limit = 0;
        d.pc = sound_driver::play_entry;
        d.run();
        EXPECT_EQ(d.code, nullptr);
        return d.pc;
    };
    for (const bool spin_first : {false, true}) {
        SCOPED_TRACE(spin_first ? "the spinning code decoded before" : "the store empty before");
        data::clear_game_data();
        if (spin_first) {
            install_image(spin, true);
            EXPECT_EQ(sound_driver::code()->at(sound_driver::play_entry)->op, Op::Jmp);
        }
        install_image(spin);
        const auto code = sound_driver::code();
        EXPECT_EQ(code->table().size(), kit_code()->table().size());
        EXPECT_TRUE(std::ranges::equal(code->table(), kit_code()->table()));
        EXPECT_EQ(code, sound_driver::code()) << "decoded once for one record";
        EXPECT_NE(play_ends_at(), lbl::probe_spin);
    }
}

// The decoded code is kept with the record it was decoded for, not beside the store: once
// this thread reads another record and no one holds the old one, its code is gone too.
TEST(SoundDriverCode, IsFreedWithItsRecord) {
    install_image();
    const std::weak_ptr<const sound_driver::Code> decoded = sound_driver::code();
    EXPECT_FALSE(decoded.expired());
    install_image();
    (void)data::game_data();
    EXPECT_TRUE(decoded.expired());
}

TEST(TrackRecording, ImageOfTheWrongSizeIsAnInternalError) {
    install_image();
    GameData wrong = data::game_data();
    wrong.ingame.resize(65535);
    data::install_game_data(std::move(wrong));
    EXPECT_THROW(Driver::record_track(3, 10), morvi::InternalError);
}

}  // namespace
