// The carried-over sound driver on the test game's assembled driver: decoding, the run loop
// with its budget and cap, paused runs, the call log, and the instruction rules.
#include "morvi/core/sound_driver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/sound_driver_labels.hpp"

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
        EXPECT_THROW(sound_driver::Code::decode(image, c.ranges), morvi::InternalError);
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

}  // namespace
