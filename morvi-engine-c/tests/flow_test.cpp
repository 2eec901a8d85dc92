// The main program's shared states and routines: calls and returns, the display switch, the
// running screen clear, ScreenReset with its Swap, and the routines the states share.
#include "morvi/engine_c/flow.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/flow_addr.hpp"
#include "detail/memory_names.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace flow_addr;

namespace {

using morvi::Addr;

using slv_kit::fresh_machine;

// Fills count bytes with the value i*37+5 truncated to 8 bits, so a cleared, moved or inverted
// byte differs from an untouched one; index 2 holds 79 and index 79 holds 2928 mod 256 = 112.
void fill_pattern(EngineCMachine& m, Addr first, int count) {
    for (int i = 0; i < count; ++i) {
        m.set_ram(static_cast<Addr>(first + i), static_cast<std::uint8_t>(i * 37 + 5));
    }
}

// The scheduler's part in a step: what the main program asked for is granted at once.
void grant(MainProgram& p, EngineCMachine& m) {
    // Wait kind 7 is the display switch asked for with interrupts masked, so the display-switch
    // write falls to this step. Parameter 1 gives 1*16+0x0b = 0x1b, and parameter 0 gives 0x0b.
    if (p.wait_kind == 7)
        m.set_ram(display_shadow_00d7, static_cast<std::uint8_t>(p.wait_param * 16 + 0x0b));
    // Clearing wait_kind and moving burn into total grant the request at once. A negative burn is
    // dropped rather than subtracted, and burn goes back to 0 so the next step starts without a
    // request.
    p.wait_kind = 0;
    p.total += p.burn > 0 ? p.burn : 0;
    p.burn = 0;
}

// The flows a program steps through until `stop` runs next, at most `limit` steps.
std::vector<Flow> run_until(MainProgram& p, EngineCMachine& m, const Flow& stop, int limit = 50) {
    // A flow is recorded before it is stepped, so stop itself never appears and the size equals
    // the number of steps taken.
    std::vector<Flow> seen;
    for (int i = 0; i < limit && !(p.flow == stop); ++i) {
        seen.push_back(p.flow);
        p.step(m);
        // A failure ends the run before grant, so the last recorded flow is the one whose step
        // failed.
        if (m.failure) break;
        grant(p, m);
    }
    return seen;
}

// call pushes the return point and jumps to the callee, and rts pops that point into flow. A
// second rts on the empty stack sets the failure text instead of popping.
TEST(Flow, ACallReturnsToItsReturnPointAndAnEmptyStackFailsTheFrame) {
    auto m = fresh_machine();
    MainProgram p;
    p.flow = flow_at(FlowKind::Title, 4);
    p.call(flow_at(FlowKind::Swap), flow_at(FlowKind::Title, 5));
    EXPECT_EQ(p.flow, flow_at(FlowKind::Swap));
    p.rts(*m);
    EXPECT_EQ(p.flow, flow_at(FlowKind::Title, 5));
    EXPECT_TRUE(p.return_stack.empty());
    EXPECT_FALSE(m->failure);

    p.rts(*m);
    EXPECT_EQ(m->failure, "RTS without JSR in the main program");
    // A failed rts leaves flow where the last successful return put it.
    EXPECT_EQ(p.flow, flow_at(FlowKind::Title, 5));
}

// With interrupts open, display_switch writes the shadow itself and asks for wait kind 5. With
// i_flag set, it clears the flag and asks for kind 7. In that case the shadow is left for the
// scheduler to write, which grant does above.
TEST(Flow, TheDisplaySwitchGoesThroughTheSchedulerWhileInterruptsAreMasked) {
    auto m = fresh_machine();
    MainProgram p;
    p.display_switch(*m, 1);
    EXPECT_EQ(m->ram(display_shadow_00d7), 0x1b);
    EXPECT_EQ(p.wait_kind, 5);
    EXPECT_EQ(p.wait_param, 1);

    MainProgram masked;
    masked.i_flag = true;
    m->set_ram(display_shadow_00d7, 0x55);
    masked.display_switch(*m, 0);
    EXPECT_FALSE(masked.i_flag);
    EXPECT_EQ(masked.wait_kind, 7);
    EXPECT_EQ(masked.wait_param, 0);
    EXPECT_EQ(m->ram(display_shadow_00d7), 0x55);  // the scheduler writes it
}

TEST(Flow, UnportedStopsThePreviewAtItsAddress) {
    auto m = fresh_machine();
    MainProgram p;
    // An Unported flow carries its address in its last field, and step reports that address in hex
    // as the failure.
    p.flow = Flow{FlowKind::Unported, 0, {}, 0x4c19};
    p.step(*m);
    EXPECT_EQ(m->failure, "no native port of $4C19");
}

TEST(Flow, ASubStepWithoutAPieceFailsTheFrame) {
    struct Case {
        Flow flow;
        const char* text;
    };
    // Stepping to a piece number these states do not define fails the frame with a fixed text.
    // Only the room state appends its step number.
    const Case cases[] = {
        {flow_at(FlowKind::Title, 11), "internal error: entered unreachable code"},
        {flow_at(FlowKind::StageStart, 17), "internal error: entered unreachable code"},
        {flow_at(FlowKind::StageClear, 5), "internal error: entered unreachable code"},
        {flow_at(FlowKind::Bonus, 12), "internal error: entered unreachable code"},
        {flow_at(FlowKind::Room, 50), "internal error: entered unreachable code: room step 50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(debug_text(c.flow));
        auto m = fresh_machine();
        MainProgram p;
        p.flow = c.flow;
        p.step(*m);
        EXPECT_EQ(m->failure, c.text);
    }
}

TEST(Swap, TwiceRestoresEveryBlockAndFlipsTheCharsetMarker) {
    auto m = fresh_machine();
    // The blocks are 0x180 bytes at $C000, 48 at $1AE8 and 0x68 at $4D8C. Each is patterned so
    // that any exchange or inversion shows.
    const std::vector<std::pair<Addr, int>> blocks{{0xc000, 0x180}, {0x1ae8, 48}, {0x4d8c, 0x68}};
    for (const auto& [first, count] : blocks) fill_pattern(*m, first, count);
    m->set_ram(charset_c000, 0);
    // Copying all of memory lets the double swap be compared byte for byte at the end.
    const auto before =
        std::vector<std::uint8_t>(m->music.mem.all().begin(), m->music.mem.all().end());
    MainProgram p;
    p.flow = flow_at(FlowKind::Title, 3);
    p.call(flow_at(FlowKind::Swap), flow_at(FlowKind::Title, 4));
    const auto pieces = run_until(p, *m, flow_at(FlowKind::Title, 4));
    ASSERT_EQ(pieces.size(), 6u);  // Swap(0..4) and SwapEnd
    EXPECT_EQ(pieces.back(), flow_at(FlowKind::SwapEnd));
    EXPECT_EQ(m->ram(charset_c000), 0xff);
    // $C0E0 with $4D8C and $C170 with $4DE4 are exchange partners, so after one swap each holds
    // its partner's old byte.
    EXPECT_EQ(m->ram(0xc0e0), before[0x4d8c]);  // exchanged with its partner
    EXPECT_EQ(m->ram(0xc170), before[0x4de4]);
    // Bytes in this block are inverted rather than exchanged, so the new byte is the complement of
    // the old one.
    EXPECT_EQ(m->ram(0x1ae8), static_cast<std::uint8_t>(~before[0x1ae8]));
    EXPECT_EQ(m->ram(0xc1d0), before[0xc1d0]);  // past the second inverted block

    // Exchanges and inversions each undo themselves, and the $C000 marker flips from 0xff back to
    // 0. A second swap therefore restores the whole copy.
    p.call(flow_at(FlowKind::Swap), flow_at(FlowKind::Title, 5));
    run_until(p, *m, flow_at(FlowKind::Title, 5));
    EXPECT_TRUE(std::ranges::equal(m->music.mem.all(), before));
}

// Each Swap piece sets burn to its loop's cycle cost and resume to the address it continues at.
// Nothing grants here, so burn is reset by hand. The five pieces cost 3584+1280+768+2200+406 =
// 8238 cycles.
TEST(Swap, EachPieceAsksForItsLoopsTime) {
    auto m = fresh_machine();
    MainProgram p;
    const std::vector<std::pair<std::int64_t, std::uint16_t>> expected{
        {3584, 0x4d4d}, {1280, 0x4d5a}, {768, 0x4d67}, {2200, 0x4d79}, {406, 0x4d8b}};
    p.call(flow_at(FlowKind::Swap), flow_at(FlowKind::MainLoop));
    for (const auto& [burn, resume] : expected) {
        SCOPED_TRACE(debug_text(p.flow));
        p.step(*m);
        EXPECT_EQ(p.burn, burn);
        EXPECT_EQ(p.resume, resume);
        p.burn = 0;
    }
    EXPECT_EQ(p.flow, flow_at(FlowKind::SwapEnd));
}

// swap_if_plain calls Swap when the marker is 0 but not when it is 0xff. swap_if_swapped calls it
// for any nonzero marker, including 0x12. Without a call, flow goes straight to next and nothing
// is pushed.
TEST(Swap, OnlyInTheCharsetStateTheCallerAsksFor) {
    struct Case {
        std::uint8_t c000;
        bool if_plain;
        bool calls;
    };
    for (const auto c : {Case{0, true, true}, Case{0xff, true, false}, Case{0, false, false},
                         Case{0x12, false, true}}) {
        SCOPED_TRACE(::testing::Message() << int{c.c000} << " " << c.if_plain);
        auto m = fresh_machine();
        m->set_ram(charset_c000, c.c000);
        MainProgram p;
        p.flow = flow_at(FlowKind::Title, 3);
        const Flow next = flow_at(FlowKind::Title, 4);
        const bool called = c.if_plain ? p.swap_if_plain(*m, next) : p.swap_if_swapped(*m, next);
        EXPECT_EQ(called, c.calls);
        EXPECT_EQ(p.flow, c.calls ? flow_at(FlowKind::Swap) : next);
        EXPECT_EQ(p.return_stack.size(), c.calls ? 1u : 0u);
    }
}

// ScreenClear{1000, 0} starts at cycle 1000 with no iterations done. Advancing to cycle 1000+t
// gives t/25 iterations: t = 24 gives 0, t = 25 gives 1, t = 999 gives 39, and t = 6399 gives 255.
TEST(ScreenClear, ClearsOneIterationEach25CyclesAndFinishesAtOnce) {
    auto m = fresh_machine();
    fill_pattern(*m, 0xc800, 1000);
    for (std::size_t i = 0; i < 1000; ++i) m->colour_ram[i] = 9;
    fill_pattern(*m, 0xb410, 48);
    m->set_ram(charset_c000, 0xff);  // swapped: no glyph block afterwards
    MainProgram p;
    p.screen_clear = ScreenClear{1000, 0};
    for (const std::int64_t t : {0, 24, 25, 999, 6399}) {
        SCOPED_TRACE(t);
        p.advance_clear(*m, 1000 + t);
        EXPECT_EQ(p.screen_clear->clear_done, t / 25);
    }
    // Iteration k clears x = (256 - k) mod 256 and its three partners: 0 first, then 255.
    EXPECT_EQ(m->ram(screen_c800), 0);
    EXPECT_EQ(m->ram(screen_c800 + 744), 0);
    EXPECT_EQ(m->ram(screen_c800 + 255), 0);
    // Cell 1 belongs to iteration 255, and 255 iterations cover only 0 to 254, so it keeps its
    // pattern byte 1*37+5 = 42.
    EXPECT_NE(m->ram(screen_c800 + 1), 0);  // iteration 255, not reached at 255 iterations
    // Running iterations leave colour RAM alone; only finish_clear zeroes it.
    EXPECT_EQ(m->colour_ram[0], 9);

    // The byte is saved to show that finish_clear, with the marker swapped, leaves the glyph at
    // $C000+24 untouched.
    const std::uint8_t glyph_byte = m->ram(charset_c000 + 24);
    p.finish_clear(*m);
    // finish_clear clears every remaining screen and colour cell in one go and then drops the
    // clear state.
    EXPECT_FALSE(p.screen_clear);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(m->ram(static_cast<Addr>(0xc800 + i)), 0) << i;
        ASSERT_EQ(m->colour_ram[i], 0) << i;
    }
    EXPECT_EQ(m->ram(charset_c000 + 24), glyph_byte);

    // With the character set plain the glyph block goes back in.
    p.screen_clear = ScreenClear{0, 0};
    // With the marker plain, finish_clear copies the block at $B410 into the character set, so
    // byte 24 matches the block's first byte.
    m->set_ram(charset_c000, 0);
    p.finish_clear(*m);
    EXPECT_EQ(m->ram(charset_c000 + 24), m->ram(glyph_block_b410));
}

// With the marker plain, ScreenReset calls Swap after its piece 2. After Swap returns, it goes
// from piece 3 straight to piece 9. On the way it sets the colour bands, raster compare 105, the
// interrupt vector, the interrupt enable and $D016, turns the sprites off and drops any pending
// interrupt.
TEST(ScreenReset, BlanksClearsSwapsAndHandsTheScreenToTheBandInterrupt) {
    auto m = fresh_machine();
    fill_pattern(*m, 0xc800, 1000);
    m->set_ram(charset_c000, 0);
    // The pending interrupt is set beforehand so the test can show that ScreenReset discards it.
    m->irq_pending = true;
    MainProgram p;
    p.flow = flow_at(FlowKind::DeathDelayed);
    p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::DeathLife));
    const auto seen = run_until(p, *m, flow_at(FlowKind::DeathLife));
    const std::vector<Flow> expected{
        flow_at(FlowKind::ScreenReset, 0), flow_at(FlowKind::ScreenReset, 1),
        flow_at(FlowKind::ScreenReset, 2), flow_at(FlowKind::Swap, 0),
        flow_at(FlowKind::Swap, 1),        flow_at(FlowKind::Swap, 2),
        flow_at(FlowKind::Swap, 3),        flow_at(FlowKind::Swap, 4),
        flow_at(FlowKind::SwapEnd),        flow_at(FlowKind::ScreenReset, 3),
        flow_at(FlowKind::ScreenReset, 9)};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(p.return_stack.empty());
    EXPECT_EQ(m->ram(charset_c000), 0xff);
    EXPECT_EQ(m->ram(screen_c800 + 500), 0);
    EXPECT_EQ(m->ram(bands_cbf4), 5);
    EXPECT_EQ(m->ram(bands_cbf5), 4);
    EXPECT_EQ(m->ram(bands_cbf6), 2);
    EXPECT_EQ(m->vic[vic_reg::compare_d012], 105);
    EXPECT_EQ(m->ram_word(irq_vector_fffe), 0x2f54);
    EXPECT_EQ(m->vic[vic_reg::irq_enable_d01a], 1);
    EXPECT_EQ(m->vic[vic_reg::sprite_enable_d015], 0);
    EXPECT_EQ(m->vic[vic_reg::control2_d016], 8);
    EXPECT_FALSE(m->irq_pending);
    // The last piece unmasked interrupts to switch the display on through the scheduler.
    EXPECT_FALSE(p.i_flag);
    EXPECT_EQ(m->ram(display_shadow_00d7), 0x1b);

    // A second reset finds the charset swapped and calls no Swap.
    p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::DeathLoseLife));
    const auto again = run_until(p, *m, flow_at(FlowKind::DeathLoseLife));
    // The marker is now 0xff, so Swap is skipped. The 11 flows of the first run lose the six Swap
    // flows, which leaves 5.
    EXPECT_EQ(again.size(), 5u);
}

TEST(ScreenReset, RunsOnTheSchedulerAndReturnsWithinAFewFrames) {
    auto m = fresh_machine();
    m->set_ram(charset_c000, 0);
    m->vic[vic_reg::control_d011] = 0x1b;
    MainProgram p;
    p.flow = flow_at(FlowKind::DeathDelayed);
    p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::DeathLife));
    // The colour-band interrupt that ScreenReset installs is answered by a stand-in that
    // copies the display shadow, as the real one does.
    class Host final : public EngineCHost {
    public:
        // The subroutine hook hands back its register value unchanged. The interrupt hook copies
        // the display shadow into $D011 each time the band interrupt fires.
        std::uint32_t unported_subroutine(EngineCMachine&, Addr, std::uint32_t r) override {
            return r;
        }
        void unported_irq(EngineCMachine& machine, Addr, const EngineCLayout&) override {
            machine.vic[vic_reg::control_d011] = machine.ram(display_shadow_00d7);
        }
    } host;
    // Once the return point is reached the callback yields, so run_frame stops stepping. Before
    // that it advances one piece per call.
    const EngineCMachine::MainStep step = [](MainProgram& program, EngineCMachine& machine) {
        if (program.flow == flow_at(FlowKind::DeathLife)) {
            program.yield();
        } else {
            program.step(machine);
        }
    };
    int frames = 0;
    // The cap of 20 frames turns a hang into a failure. The expectation below is no more than 4
    // frames.
    while (!(p.flow == flow_at(FlowKind::DeathLife)) && frames < 20) {
        ASSERT_TRUE(m->run_frame(p, host, step));
        ++frames;
    }
    EXPECT_EQ(p.flow, flow_at(FlowKind::DeathLife));
    EXPECT_LE(frames, 4);
    // An empty screen_clear shows that the running clear ScreenReset started has finished within
    // those frames.
    EXPECT_FALSE(p.screen_clear);
    EXPECT_EQ(m->ram(charset_c000), 0xff);
}

// Bytes are summed per slot in 8 bits. 0x80 at $8DD3 alone is busy, but another 0x80 at $8DA3
// lands in the same slot and makes 0x100, which wraps to 0. clear_block_slots zeroes every byte
// the test sets.
TEST(FlowRoutines, BlockSlotsAreIdleWhenEachSlotsBytesSumToZeroIn8Bits) {
    auto m = fresh_machine();
    EXPECT_TRUE(flow::block_slots_idle(*m));
    m->set_ram(0x8dd0 + 3, 0x80);
    EXPECT_FALSE(flow::block_slots_idle(*m));
    m->set_ram(0x8da0 + 3, 0x80);  // 256 wraps to 0
    EXPECT_TRUE(flow::block_slots_idle(*m));
    m->set_ram(0x8d98 + 7, 1);
    EXPECT_FALSE(flow::block_slots_idle(*m));
    m->set_ram(0x8da7, 9);
    m->set_ram(0x8d87, 9);
    flow::clear_block_slots(*m);
    EXPECT_EQ(m->ram(0x8da7), 0);
    EXPECT_EQ(m->ram(0x8d87), 0);
    EXPECT_EQ(m->ram(0x8dd3), 0);
    EXPECT_TRUE(flow::block_slots_idle(*m));
}

// A loss of 1 always leads to death. With 0xff, death follows only in room state 0. A loss of 0
// never dies. Power sprites call PowerSprites with MainLoopPower as the return point. Only the
// plain MainLoop asks for wait kind 1.
TEST(FlowRoutines, DecideLeadsToDeathPowerSpritesOrTheNextPass) {
    struct Case {
        std::uint8_t loss;
        std::uint8_t room;
        std::uint8_t power;
        Flow flow;
        std::size_t pushed;
    };
    const Flow death = flow_at(FlowKind::DeathStart);
    const Flow loop = flow_at(FlowKind::MainLoop);
    const Flow power = flow_at(FlowKind::PowerSprites);
    for (const auto& c :
         {Case{1, 0, 0, death, 0}, Case{1, 3, 0, death, 0}, Case{0xff, 0, 0, death, 0},
          Case{0xff, 3, 0, loop, 0}, Case{0xff, 3, 1, power, 1}, Case{0, 0, 1, power, 1},
          Case{0, 0, 0, loop, 0}}) {
        SCOPED_TRACE(::testing::Message()
                     << int{c.loss} << " " << int{c.room} << " " << int{c.power});
        auto m = fresh_machine();
        m->set_ram(loss_0099, c.loss);
        m->set_ram(room_state_00c8, c.room);
        m->set_ram(power_sprites_02db, c.power);
        MainProgram p;
        flow::decide(p, *m);
        EXPECT_EQ(p.flow, c.flow);
        ASSERT_EQ(p.return_stack.size(), c.pushed);
        if (c.pushed) {
            EXPECT_EQ(p.return_stack.back(), flow_at(FlowKind::MainLoopPower));
        }
        EXPECT_EQ(p.wait_kind, c.flow == loop ? 1 : 0);
    }
}

// Each player's record holds value k at base+2k, with base $02E2 for player 0 and $02E3 for player
// 1. Value 0 is the score, 7 the stage, 8 the lives and 10 the room counter. $02E1 holds the
// current player.
TEST(FlowRoutines, SwitchPlayerStoresOneAndRestoresTheOtherUnlessItIsOut) {
    auto m = fresh_machine();
    // Player 1's record: value k at $02E3 + 2k.
    for (int k = 0; k <= 10; ++k)
        m->set_ram(static_cast<Addr>(0x02e3 + 2 * k), static_cast<std::uint8_t>(0x40 + k));
    m->set_ram(out_02f5, 0);  // player 1 is in
    m->set_ram(0x02e1, 0);
    m->set_ram(score_cbf0, 0x11);
    m->set_ram(lives_00fb, 0x03);
    m->set_ram(room_counter_cfff, 0x77);
    flow::switch_player(*m);
    EXPECT_EQ(m->ram(0x02e1), 1);
    EXPECT_EQ(m->ram(0x02e2), 0x11);             // player 0's score stored
    EXPECT_EQ(m->ram(0x02e2 + 16), 0x03);        // and its lives
    EXPECT_EQ(m->ram(0x02e2 + 20), 0x77);        // and value 10
    EXPECT_EQ(m->ram(score_cbf0), 0x40);         // player 1's score restored
    EXPECT_EQ(m->ram(stage_00fc), 0x47);         // its stage
    EXPECT_EQ(m->ram(room_counter_cfff), 0x4a);  // its value 10

    // Player 0 out: the turn stays with player 1.
    m->set_ram(players_out_02f4, 9);
    m->set_ram(score_cbf0, 0x22);
    flow::switch_player(*m);
    EXPECT_EQ(m->ram(0x02e1), 1);
    EXPECT_EQ(m->ram(score_cbf0), 0x22);

    // $02F8 keeps the same player whatever the out flags say.
    m->set_ram(out_02f5, 9);
    // A nonzero $02F8 keeps the current player even though both out flags are now set.
    m->set_ram(same_player_02f8, 1);
    flow::switch_player(*m);
    EXPECT_EQ(m->ram(0x02e1), 1);

    // Both out, as only a damaged saved game has it: the frame fails, the turn stays put.
    m->set_ram(same_player_02f8, 0);
    flow::switch_player(*m);
    EXPECT_EQ(m->failure, "a player switch with both players out");
    EXPECT_EQ(m->ram(0x02e1), 1);
}

TEST(FlowRoutines, LiftPlayerAndColours) {
    auto m = fresh_machine();
    m->set_ram(0x02e1, 1);
    m->set_ram(0x3607, 0x0c);
    m->set_ram(0x3609, 0x0d);
    // Starting player_y at 0xff shows the 8-bit wrap: it becomes 1, so the lift adds 2.
    m->set_ram(player_y_0078, 0xff);
    m->set_ram(0x001a, 5);
    m->set_ram(form_sprite_001d, 5);
    flow::lift_player(*m);
    EXPECT_EQ(m->ram(player_y_0078), 1);  // wraps
    EXPECT_EQ(m->ram(0x001a), 0);
    EXPECT_EQ(m->ram(form_sprite_001d), 0);
    EXPECT_EQ(m->ram(player_middle_gap_3548), 1);
    EXPECT_EQ(m->ram(player_top_gap_3543), 1);
    EXPECT_EQ(m->ram(player_colour_00dc), 0x0c);
    EXPECT_EQ(m->ram(0x00dd), 0x0d);
    EXPECT_EQ(m->vic[vic_reg::sprite_colour(1)], 1);
}

TEST(FlowRoutines, ClearScreenAndTheGlyphBlock) {
    for (const bool colour_on : {true, false}) {
        SCOPED_TRACE(colour_on);
        auto m = fresh_machine();
        fill_pattern(*m, 0xc800, 1000);
        for (int i = 0; i < 48; ++i)
            m->set_ram(static_cast<Addr>(0xb410 + i), static_cast<std::uint8_t>(i + 1));
        m->clear_screen(colour_on);
        EXPECT_EQ(m->ram(screen_c800), 0);
        EXPECT_EQ(m->ram(0xcbe7), 0);
        EXPECT_EQ(m->colour_ram[999], colour_on ? 7 : 0);
        EXPECT_EQ(m->colour_ram[1000], 0);
        // Three bytes a line across three glyphs: codes 3, 26 and 8, then 10, 11 and 16.
        EXPECT_EQ(m->ram(charset_c000 + 24), 1);
        EXPECT_EQ(m->ram(charset_c000 + 208), 2);
        EXPECT_EQ(m->ram(charset_c000 + 64), 3);
        EXPECT_EQ(m->ram(charset_c000 + 24 + 7), 22);
        EXPECT_EQ(m->ram(charset_c000 + 80), 25);
        EXPECT_EQ(m->ram(charset_c000 + 88), 26);
        EXPECT_EQ(m->ram(charset_c000 + 128 + 7), 48);
    }
}

// colour_row takes the row's first cell from the table at $8DE4, here 80 for index 2. It writes
// the low nibble of 0xf5, which is 5, into cells 80 to 119.
TEST(FlowRoutines, ColourRowFindsItsCellsThroughTheLineTable) {
    auto m = fresh_machine();
    m->set_ram(0x8de4 + 2, 80);  // row 3
    flow::colour_row(*m, 2, 0xf5);
    EXPECT_EQ(m->colour_ram[79], 0);
    EXPECT_EQ(m->colour_ram[80], 5);
    EXPECT_EQ(m->colour_ram[119], 5);
    EXPECT_EQ(m->colour_ram[120], 0);
}

}  // namespace

namespace {

// reset_backdrop_rows blanks screen cells 80 to 199 and colours them with the low nibble of $0108.
// Only a nonzero $0108 also shifts the backdrop from column 10 to 9, zeroes the fine scroll and
// puts 0xe0 at column 9.
TEST(FlowRoutines, ResetBackdropRowsRedrawsTheBackdropOnlyWithItsColour) {
    for (const std::uint8_t colour : {std::uint8_t{0}, std::uint8_t{0x1d}}) {
        SCOPED_TRACE(int{colour});
        auto m = fresh_machine();
        fill_pattern(*m, 0xc800, 240);
        m->set_ram(0x0108, colour);
        m->set_ram(backdrop_columns_00e1, 10);
        m->set_ram(scroll_pixels_00f8, 3);
        flow::reset_backdrop_rows(*m);
        EXPECT_EQ(m->ram(screen_c800 + 79), static_cast<std::uint8_t>(79 * 37 + 5));
        EXPECT_EQ(m->ram(screen_c800 + 80 + 20), 0);
        EXPECT_EQ(m->ram(screen_c800 + 200), static_cast<std::uint8_t>(200 * 37 + 5));
        EXPECT_EQ(m->colour_ram[80], colour & 0x0f);
        EXPECT_EQ(m->colour_ram[199], colour & 0x0f);
        EXPECT_EQ(m->colour_ram[200], 0);
        // The backdrop pieces moved one column left, and the fine step was used up.
        EXPECT_EQ(m->ram(backdrop_columns_00e1), colour ? 9 : 10);
        EXPECT_EQ(m->ram(scroll_pixels_00f8), colour ? 0 : 3);
        EXPECT_EQ(m->ram(screen_c800 + 80 + 9), colour ? 0xe0 : 0);
    }
}

}  // namespace

namespace {

// begin starts at Intro when $1D10 holds 0x20 and at Title when it holds 0xad. It keeps the stored
// scores only when exactly 150 bytes are given, so 149, 151 or none leave scores_in empty.
TEST(Flow, AFreshPreviewStartsWithTheIntroUntilItHasRun) {
    struct Case {
        std::uint8_t at_1d10;
        FlowKind kind;
    };
    for (const auto c : {Case{0x20, FlowKind::Intro}, Case{0xad, FlowKind::Title}}) {
        SCOPED_TRACE(int{c.at_1d10});
        auto m = fresh_machine();
        m->set_ram(0x1d10, c.at_1d10);
        const MainProgram p = MainProgram::begin(*m, std::vector<std::uint8_t>(150, 7));
        EXPECT_EQ(p.flow, flow_at(c.kind, 0));
        ASSERT_TRUE(p.scores_in);
        EXPECT_EQ(p.scores_in->size(), 150u);
        EXPECT_EQ(p.switch_after, 2);
        EXPECT_TRUE(p.return_stack.empty());
    }
    auto m = fresh_machine();
    for (const std::size_t size : {149u, 151u}) {
        EXPECT_FALSE(MainProgram::begin(*m, std::vector<std::uint8_t>(size, 7)).scores_in) << size;
    }
    EXPECT_FALSE(MainProgram::begin(*m, std::nullopt).scores_in);
}

// next_piece returns the current piece number and moves flow on to the next piece of the same
// state.
TEST(Flow, ACountingStateGoesOnAtTheNextPieceUnlessThePieceSaysOtherwise) {
    MainProgram p;
    p.flow = flow_at(FlowKind::Title, 4);
    EXPECT_EQ(p.next_piece(), 4);
    EXPECT_EQ(p.flow, flow_at(FlowKind::Title, 5));
}

}  // namespace

}  // namespace engine_c
