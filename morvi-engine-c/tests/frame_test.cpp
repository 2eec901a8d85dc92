// The frame scheduler: the main program's budget and waits, burns, the raster interrupts with
// their compare, masking, costs and chains, the VIC log, the row latches, the carried sprite
// spans, and the two failures of a frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;

constexpr std::int64_t frame_cycles = 19656;

// Interrupts reach the test through the host, which records them and runs what the test
// gives for their vectors.
class TestHost final : public EngineCHost {
public:
    std::vector<IrqEntry> taken;
    std::map<Addr, std::function<void(EngineCMachine&)>> ports;

    std::uint32_t unported_subroutine(EngineCMachine&, Addr, std::uint32_t registers) override {
        return registers;
    }
    void unported_irq(EngineCMachine& m, Addr vector, const EngineCLayout&) override {
        taken.push_back({m.raster_line, vector});
        if (const auto port = ports.find(vector); port != ports.end()) port->second(m);
    }
};

struct Rig {
    std::unique_ptr<EngineCMachine> m = slv_kit::fresh_machine();
    MainProgram program;
    TestHost host;
    // The main program's steps, in turn; past the last one the program yields.
    std::vector<std::function<void(MainProgram&, EngineCMachine&)>> script;
    std::vector<std::int64_t> step_times;

    morvi::Result<void> frame() {
        return m->run_frame(program, host, [this](MainProgram& p, EngineCMachine& machine) {
            step_times.push_back(p.now);
            const std::size_t k = step_times.size() - 1;
            if (k < script.size()) {
                script[k](p, machine);
            } else {
                p.wait_kind = 1;
            }
        });
    }
    // An interrupt through $FFFE at compare line `line`.
    void irq_at(int line, Addr vector) {
        m->vic[vic_reg::irq_enable_d01a] = 1;
        m->vic[vic_reg::compare_d012] = static_cast<std::uint8_t>(line & 0xff);
        m->vic[vic_reg::control_d011] = static_cast<std::uint8_t>(
            (m->vic[vic_reg::control_d011] & 0x7f) | ((line & 0x100) >> 1));
        m->set_ram_word(irq_vector_fffe, vector);
    }
};

std::vector<int> lines_of(const std::vector<IrqEntry>& log) {
    std::vector<int> lines;
    for (const auto& e : log) lines.push_back(e.line);
    return lines;
}

TEST(Scheduler, WithInterruptsOffTheMainProgramHasTheFrameLessTheBadLines) {
    struct Case {
        std::uint8_t control;
        std::int64_t total;
    };
    // Display on: 25 bad lines of 43 cycles; display off: none.
    for (const auto c : {Case{0x1b, frame_cycles - 25 * 43}, Case{0x0b, frame_cycles}}) {
        SCOPED_TRACE(int{c.control});
        Rig rig;
        rig.m->vic[vic_reg::control_d011] = c.control;
        rig.program.burn = 1'000'000;
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(rig.program.total, c.total);
        EXPECT_TRUE(rig.m->irq_pending);
        EXPECT_TRUE(rig.host.taken.empty());
        // Interrupts enabled later fire at once.
        rig.irq_at(200, 0x1234);
        rig.host.ports[0x1234] = [](EngineCMachine& m) { m.vic[vic_reg::irq_enable_d01a] = 0; };
        rig.program.burn = 0;
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(rig.m->irq_log, (std::vector<IrqEntry>{{65, 0x1234}}));
    }
}

TEST(Scheduler, Compare65FiresAtTimeZeroOfTheFirstFrameAndOfEachFrameAfter) {
    Rig rig;
    rig.irq_at(65, 0x1234);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(rig.m->irq_log, (std::vector<IrqEntry>{{65, 0x1234}}));
    }
}

TEST(Scheduler, Compare65DoesNotFireAgainRightAfterFiringAtTheVeryEnd) {
    Rig rig;
    rig.irq_at(65, 0x1234);
    rig.m->vic[vic_reg::irq_enable_d01a] = 0;
    rig.program.wait_kind = 1;
    ASSERT_TRUE(rig.frame());  // interrupts off: latched at the end
    EXPECT_TRUE(rig.m->irq_pending);
    // The next frame turns them on after 19655 cycles, and the latched one fires then.
    rig.script = {[](MainProgram& p, EngineCMachine&) { p.burn = frame_cycles - 1; },
                  [](MainProgram& p, EngineCMachine& m) {
                      m.vic[vic_reg::irq_enable_d01a] = 1;
                      p.wait_kind = 1;
                  }};
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.m->irq_log, (std::vector<IrqEntry>{{64, 0x1234}}));
    ASSERT_TRUE(rig.frame());
    EXPECT_TRUE(rig.m->irq_log.empty());
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.m->irq_log, (std::vector<IrqEntry>{{65, 0x1234}}));
}

TEST(Scheduler, ACompareThatPassesWhileMaskedFiresWhenUnmasked) {
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        Rig rig;
        rig.irq_at(100, 0x1234);
        rig.script = {[masked](MainProgram& p, EngineCMachine&) { p.i_flag = masked; },
                      [](MainProgram& p, EngineCMachine&) { p.burn = 5000; },
                      [](MainProgram& p, EngineCMachine&) { p.i_flag = false; }};
        ASSERT_TRUE(rig.frame());
        // Unmasked at frame time 5001, on line 144.
        EXPECT_EQ(lines_of(rig.m->irq_log), (std::vector<int>{masked ? 144 : 100}));
        EXPECT_EQ(rig.m->masked_since, std::nullopt);
    }
}

TEST(Scheduler, WhileMaskedNoInterruptIsTaken) {
    Rig rig;
    rig.irq_at(100, 0x1234);
    rig.program.i_flag = true;
    rig.program.wait_kind = 1;
    ASSERT_TRUE(rig.frame());
    EXPECT_TRUE(rig.m->irq_log.empty());
    EXPECT_EQ(rig.m->masked_since, -frame_cycles);  // masked from frame time 0 on
}

TEST(Scheduler, ReleasingFireBurns3580CyclesAndResumesAt2211) {
    Rig rig;
    rig.program.wait_kind = 3;
    rig.m->joystick = 0xef;  // fire held
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.program.wait_kind, 4);
    EXPECT_TRUE(rig.step_times.empty());
    rig.m->joystick = 0xff;
    std::uint16_t resumed = 0;
    rig.script = {[&](MainProgram& p, EngineCMachine&) {
        resumed = p.resume;
        p.wait_kind = 1;
    }};
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.step_times, (std::vector<std::int64_t>{3580}));
    EXPECT_EQ(resumed, 8721);
}

struct WaitCase {
    const char* name;
    std::uint8_t kind;
    std::uint8_t param;
    std::int64_t delay;
    std::function<void(EngineCMachine&)> setup;
    bool runs;  // the step runs in this frame
};

TEST(Scheduler, EachWaitKindRunsTheProgramWhenItIsMet) {
    const WaitCase cases[] = {
        {"yield", 1, 0, 0, [](EngineCMachine&) {}, false},
        {"sprite 0 at the player's Y", 2, 0, 0,
         [](EngineCMachine& m) {
             m.set_ram(player_y_0078, 9);
             m.vic[vic_reg::sprite_y(0)] = 9;
         },
         true},
        {"sprite 0 elsewhere", 2, 0, 0, [](EngineCMachine& m) { m.set_ram(player_y_0078, 9); },
         false},
        {"fire pressed, then held", 3, 0, 0, [](EngineCMachine& m) { m.joystick = 0xef; }, false},
        {"display on from the shadow", 5, 1, 0,
         [](EngineCMachine& m) { m.set_ram(display_shadow_00d7, 0x1b); }, true},
        {"display still off", 5, 1, 0,
         [](EngineCMachine& m) { m.set_ram(display_shadow_00d7, 0x0b); }, false},
        {"glyph roll over", 6, 0, 0, [](EngineCMachine&) {}, true},
        {"glyph roll running", 6, 0, 0, [](EngineCMachine& m) { m.set_ram(glyph_roll_0044, 1); },
         false},
        {"switch the display on", 7, 1, 0, [](EngineCMachine&) {}, true},
        {"a delay that fits", 8, 0, 100, [](EngineCMachine&) {}, true},
        {"a delay longer than the slice", 8, 0, 30000, [](EngineCMachine&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.program.wait_kind = c.kind;
        rig.program.wait_param = c.param;
        rig.program.delay = c.delay;
        c.setup(*rig.m);
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(!rig.step_times.empty(), c.runs);
    }
    // The delay's cycles are taken before the step.
    Rig rig;
    rig.program.wait_kind = 8;
    rig.program.delay = 100;
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.step_times, (std::vector<std::int64_t>{100}));
    // Switching the display sets the shadow, which the frame copies while interrupts are off.
    Rig display;
    display.program.wait_kind = 7;
    display.program.wait_param = 1;
    ASSERT_TRUE(display.frame());
    EXPECT_EQ(display.m->ram(display_shadow_00d7), 0x1b);
    EXPECT_EQ(display.m->vic[vic_reg::control_d011], 0x1b);
}

TEST(Scheduler, ABurnEndsWithItsDisplaySwitchOrTheWaitForFire) {
    struct Case {
        const char* name;
        std::function<void(MainProgram&, EngineCMachine&)> setup;
        bool runs;
        std::uint8_t shadow;
    };
    const Case cases[] = {
        {"switch on", [](MainProgram& p, EngineCMachine&) { p.switch_after = 1; }, true, 0x1b},
        {"switch on, masked",
         [](MainProgram& p, EngineCMachine&) {
             p.switch_after = 1;
             p.i_flag = true;
         },
         true, 0x1b},
        {"switch off", [](MainProgram& p, EngineCMachine&) { p.switch_after = 0; }, true, 0x0b},
        {"fire may cut it short",
         [](MainProgram& p, EngineCMachine& m) {
             p.resume = 0x371a;
             m.joystick = 0xef;
         },
         false, 0x00},
        {"fire cuts it short",
         [](MainProgram& p, EngineCMachine& m) {
             p.fire_skips = true;
             p.reads_joystick = true;
             m.joystick = 0xef;
         },
         false, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.program.burn = 100;
        c.setup(rig.program, *rig.m);
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(!rig.step_times.empty(), c.runs);
        EXPECT_EQ(rig.m->ram(display_shadow_00d7), c.shadow);
        EXPECT_EQ(rig.program.switch_after, 2);
        EXPECT_FALSE(rig.program.i_flag);
        if (!c.runs) {
            EXPECT_EQ(rig.program.wait_kind, 4);
        }
    }
}

TEST(Scheduler, TheJoystickRoutineRunsDuringABurnUnlessSwitchedOff) {
    for (const std::uint8_t first_byte : {std::uint8_t{0xa9}, std::uint8_t{0x60}}) {
        SCOPED_TRACE(int{first_byte});
        Rig rig;
        rig.m->set_ram(joystick_routine_8f95, first_byte);
        rig.m->joystick = 0xeb;  // left and fire
        rig.program.burn = 100;
        rig.program.reads_joystick = true;
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(rig.m->ram(joystick_0031), first_byte == 0x60 ? 0x00 : 0x14);
        EXPECT_EQ(rig.m->ram(fire_0032), first_byte == 0x60 ? 0x00 : 0x10);
    }
}

struct CostCase {
    const char* name;
    Addr vector;
    std::function<void(EngineCMachine&)> setup;
    std::int64_t cost;
};

TEST(Scheduler, EachInterruptCostsItsCycles) {
    // Each port is set up so that the next interrupt it asks for lies before line 100 in the
    // frame, so that it is the frame's only one.
    const auto reuse_at_80 = [](EngineCMachine& m) {
        m.set_ram(pair_first_0061, 1);
        m.set_ram(reuse_line_0063, 80);
    };
    const CostCase cases[] = {
        {"top of the chain", 0x3488, [](EngineCMachine&) {}, 80},
        {"top rows", 0x30a4, [](EngineCMachine&) {}, 315},
        {"playfield", 0x31f4, reuse_at_80, 1650},
        {"playfield while scrolling", 0x31f4,
         [&](EngineCMachine& m) {
             reuse_at_80(m);
             m.set_ram(inactive_0020, 1);
         },
         510},
        {"player sprites", 0x32b4, reuse_at_80, 150},
        {"sprite re-use", 0x3183, [](EngineCMachine& m) { m.set_ram(reuse_line_0063, 60); }, 150},
        {"bands", 0x2f54,
         [](EngineCMachine& m) {
             m.set_ram(band_counts_cbf4, 1);
             m.set_ram(0xcbf5, 2);
             m.set_ram(0xcbf6, 3);
         },
         6 * 504 + 1426},
        // The count at $0028 is read after the port has counted it down.
        {"scroller, first of three", 0x2fc8,
         [](EngineCMachine& m) {
             m.set_ram(band_switch_0028, 2);
             m.set_ram(scroller_lines_309b + 2, 80);
         },
         2304},
        {"scroller, second of three", 0x2fc8,
         [](EngineCMachine& m) {
             m.set_ram(band_switch_0028, 1);
             m.set_ram(scroller_lines_309b + 1, 80);
         },
         867},
        {"screens", 0x5098,
         [](EngineCMachine& m) {
             m.set_ram(cpu_port_0001, 0x36);
             m.set_ram_word(irq_vector_0314, 0x5098);
             m.set_ram(screens_lines_508b, 80);
         },
         1404},
        {"any other", 0x4000, [](EngineCMachine&) {}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.irq_at(100, c.vector);  // frame time 2205
        c.setup(*rig.m);
        // With the display off the main program, burning all along, has the frame less the
        // interrupt's cycles.
        rig.m->vic[vic_reg::control_d011] = 0;
        rig.program.burn = 1'000'000;
        ASSERT_TRUE(rig.frame());
        ASSERT_EQ(rig.m->irq_log.size(), 1u);
        EXPECT_EQ(rig.program.total, frame_cycles - c.cost);
    }
}

TEST(Scheduler, TheVectorComesFromTheKernalsOrTheHardwaresPlace) {
    for (const std::uint8_t port : {std::uint8_t{0x35}, std::uint8_t{0x36}}) {
        SCOPED_TRACE(int{port});
        Rig rig;
        rig.irq_at(100, 0x1111);
        rig.m->set_ram_word(irq_vector_0314, 0x2222);
        rig.m->set_ram(cpu_port_0001, port);
        rig.program.wait_kind = 1;
        ASSERT_TRUE(rig.frame());
        EXPECT_EQ(rig.m->irq_log,
                  (std::vector<IrqEntry>{{100, port == 0x36 ? Addr{0x2222} : Addr{0x1111}}}));
    }
}

TEST(Scheduler, AChainedInterruptEndsTheOneBeforeAtItsCompareTime) {
    // $31F4 at line 90 costs 1650 cycles; its next interrupt is due at line 100. When it hands
    // over to $32B4 (the player stands low) the chain ends it early, so the next one is taken
    // on time; a sprite re-use at $3183 waits for the end.
    for (const bool chained : {true, false}) {
        SCOPED_TRACE(chained);
        Rig rig;
        rig.irq_at(90, 0x31f4);
        rig.program.wait_kind = 1;
        if (chained) {
            rig.m->set_ram(prize_shown_0094, 1);
            rig.m->set_ram(player_y_0079, 104);
        } else {
            rig.m->set_ram(pair_first_0061, 1);
            rig.m->set_ram(reuse_line_0063, 100);
        }
        ASSERT_TRUE(rig.frame());
        ASSERT_GE(rig.m->irq_log.size(), 2u);
        EXPECT_EQ(rig.m->irq_log[1], (IrqEntry{static_cast<std::uint16_t>(chained ? 100 : 116),
                                               Addr{chained ? Addr{0x32b4} : Addr{0x3183}}}));
    }
}

TEST(Scheduler, TheBottomInterruptEndsAtTheNextCompare) {
    Rig rig;
    rig.irq_at(251, 0x32dc);
    rig.program.wait_kind = 1;
    rig.host.ports[0x32dc] = [](EngineCMachine& m) {
        m.vic[vic_reg::compare_d012] =
            0;  // frame time 15561, before the routine's 4350 cycles are over
        m.set_ram_word(irq_vector_fffe, 0x4000);
    };
    rig.host.ports[0x4000] = [](EngineCMachine& m) { m.vic[vic_reg::irq_enable_d01a] = 0; };
    ASSERT_TRUE(rig.frame());
    // Without the rule the next one would wait for the routine's end, on line 8.
    EXPECT_EQ(lines_of(rig.m->irq_log), (std::vector<int>{251, 0}));
}

TEST(Scheduler, LogsTheVicWritesAtTheLineWhereTheyTakeEffect) {
    Rig rig;
    rig.irq_at(100, 0x1234);
    rig.script = {[](MainProgram& p, EngineCMachine&) { p.burn = 630; },
                  [](MainProgram& p, EngineCMachine& m) {
                      m.vic[vic_reg::border_d020] = 5;
                      m.vic[vic_reg::control2_d016] = 8;
                      m.vic[vic_reg::sprite_enable_d015] = 0xff;  // not logged
                      p.wait_kind = 1;
                  }};
    rig.host.ports[0x1234] = [](EngineCMachine& m) {
        m.vic[vic_reg::background_d021] = 3;
        m.vic[vic_reg::irq_enable_d01a] = 0;
    };
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.m->vic_log,
              (std::vector<VicWrite>{{76, 0x16, 8}, {76, 0x20, 5}, {101, 0x21, 3}}));
    // The next frame keeps them as the previous frame's.
    const auto first_log = rig.m->vic_log;
    const auto first_start = rig.m->start_regs;
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.m->prev_vic_log, first_log);
    EXPECT_EQ(rig.m->prev_start_regs, first_start);
    EXPECT_EQ(rig.m->start_regs[vic_reg::border_d020], 5);
    EXPECT_EQ(rig.m->frame_counter, 2u);
}

TEST(Scheduler, AMainProgramThatNeverWaitsFailsTheFrame) {
    Rig rig;
    rig.program.flow = Flow{FlowKind::Title, 3};
    const auto busy = [](MainProgram&, EngineCMachine&) {};
    const auto frame = rig.m->run_frame(rig.program, rig.host, busy);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error(), "the main program does not wait (pc Title(3))");
}

TEST(Scheduler, AFrameOfEndlessSlicesFails) {
    Rig rig;
    // Each step changes the compare register, which ends its slice after no time at all.
    const auto restless = [](MainProgram&, EngineCMachine& m) { ++m.vic[vic_reg::compare_d012]; };
    const auto frame = rig.m->run_frame(rig.program, rig.host, restless);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error(), "the frame does not end");
}

TEST(Scheduler, WhileHeldTheMainProgramGetsNoTimeButInterruptsRun) {
    Rig rig;
    rig.m->main_held = true;
    rig.irq_at(100, 0x1234);
    rig.program.burn = 1'000'000;
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.program.total, 0);
    EXPECT_EQ(lines_of(rig.m->irq_log), (std::vector<int>{100}));
}

TEST(Scheduler, SpritesOfLines0To64OpenTheNextFramesList) {
    Rig rig;
    auto& m = *rig.m;
    m.vic[vic_reg::sprite_enable_d015] = 0x03;
    m.vic[vic_reg::sprite_y(0)] = 200;  // sprite 0: lines 201-221
    m.vic[vic_reg::sprite_y(1)] = 20;   // sprite 1: lines 277-297, and 21-41 after the wrap
    rig.irq_at(70, 0x1234);  // steps the sprite unit on from the line where the frame began
    rig.program.wait_kind = 1;
    ASSERT_TRUE(rig.frame());
    ASSERT_EQ(m.sprites.spans.size(), 42u);
    EXPECT_EQ(m.sprites.spans.front().line, 201);
    EXPECT_EQ(m.sprites.spans.back().line, 297);
    ASSERT_EQ(m.carried_spans.size(), 21u);
    EXPECT_EQ(m.carried_spans.front().line, 21);
    EXPECT_EQ(m.carried_spans.back().line, 41);
    EXPECT_EQ(m.raster_line, 64);
    ASSERT_TRUE(rig.frame());
    ASSERT_EQ(m.sprites.spans.size(), 63u);
    EXPECT_EQ(m.sprites.spans[0].line, 21);
    EXPECT_EQ(m.sprites.spans[20].line, 41);
    EXPECT_EQ(m.sprites.spans[21].line, 201);
    EXPECT_EQ(m.sprites.spans[62].line, 297);
    // Kept: a frame without an interrupt ends where the unit stands, on line 64, and draws no
    // line of its own.
    m.vic[vic_reg::irq_enable_d01a] = 0;
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(m.sprites.spans.size(), 21u);
    EXPECT_TRUE(m.carried_spans.empty());
}

TEST(Scheduler, RowsLatchedDuringTheFrameAreNotLatchedAgainAtItsEnd) {
    Rig rig;
    auto& m = *rig.m;
    for (int k = 0; k < 1000; ++k) m.set_ram(static_cast<Addr>(0xc800 + k), 1);
    rig.script = {[](MainProgram& p, EngineCMachine& machine) {
        machine.latch_rows(2, 7);
        for (int k = 0; k < 1000; ++k) machine.set_ram(static_cast<Addr>(0xc800 + k), 2);
        p.wait_kind = 1;
    }};
    const auto old_top = m.screen_latch;
    ASSERT_TRUE(rig.frame());
    EXPECT_TRUE(std::equal(m.top_rows_screen.begin(), m.top_rows_screen.end(), old_top.begin()));
    for (int r = 0; r < 25; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m.screen_latch[static_cast<std::size_t>(40 * r)], r >= 2 && r <= 6 ? 1 : 2);
    }
}

TEST(Scheduler, TheCharacterSetIsTakenOnceTheRasterPassesLine250) {
    Rig rig;
    auto& m = *rig.m;
    m.set_ram(0xc000, 7);
    rig.irq_at(260, 0x1234);
    rig.host.ports[0x1234] = [](EngineCMachine& machine) {
        machine.set_ram(0xc000, 9);
        machine.vic[vic_reg::irq_enable_d01a] = 0;
    };
    rig.program.wait_kind = 1;
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(m.charset_copy[0], 7);  // taken as the interrupt began
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(m.charset_copy[0], 9);  // taken at the end of a frame without one
}

TEST(Scheduler, TheScreenClearRunsAlongWithTheMainProgramsTime) {
    Rig rig;
    auto& m = *rig.m;
    for (int k = 0; k < 1000; ++k) {
        m.set_ram(static_cast<Addr>(0xc800 + k), 1);
        m.colour_ram[static_cast<std::size_t>(k)] = 1;
    }
    rig.irq_at(100, 0x1234);  // after 2205 cycles of the main program
    rig.program.screen_clear = ScreenClear{0, 0};
    rig.program.burn = 1'000'000;
    std::uint16_t done_at_irq = 0;
    std::array<std::uint8_t, 4> screen_at_irq{};
    rig.host.ports[0x1234] = [&](EngineCMachine& machine) {
        done_at_irq = rig.program.screen_clear->clear_done;
        screen_at_irq = {machine.ram(screen_c800), machine.ram(screen_c800 + 744 + 169),
                         machine.ram(screen_c800 + 168), machine.ram(screen_c800 + 256 + 200)};
    };
    ASSERT_TRUE(rig.frame());
    // 2205 cycles: 88 iterations, from byte 0 down through 255 to 169 of each quarter.
    EXPECT_EQ(done_at_irq, 88);
    EXPECT_EQ(screen_at_irq, (std::array<std::uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(rig.program.screen_clear->clear_done, 512);
    EXPECT_EQ(m.colour_ram[0], 0);
    EXPECT_EQ(m.colour_ram[744 + 1], 0);
}

}  // namespace

}  // namespace engine_c
