// The main program from a stage start into play: the game-over check, the stage choice of a
// fresh game, the menu over the top rows, the rooms' counter and the lives of a chosen stage.
#include <gtest/gtest.h>

#include <vector>

#include "detail/flow_addr.hpp"
#include "flow_rig.hpp"

namespace engine_c {

using namespace flow_addr;

namespace {

using morvi::Addr;
using slv_kit::FlowRig;

TEST(StageStart, WithBothPlayersOutTheGameReturnsToTheStartWithoutASwitch) {
    // 0x20 and 0xad at 0x1d10 select the intro and the title as the start to return to.
    for (const std::uint8_t intro : {std::uint8_t{0x20}, std::uint8_t{0xad}}) {
        SCOPED_TRACE(int{intro});
        FlowRig r;
        r.set(0x1d10, intro);
        r.set(players_out_02f4, 1);
        r.set(out_02f5, 1);
        r.set(0x02e1, 0);
        r.set(stage_00fc, 7);
        // Offset 14 after 0x02e2 is player 1's stored stage; if it were copied back, or if the
        // stage at 0x00fc changed, a player switch would have run.
        r.set(0x02e2 + 2 * 7, 0x33);  // player 1's stored stage must not come back
        r.p.flow = flow_at(FlowKind::StageStart, 2);
        r.step();
        EXPECT_EQ(r.p.flow, flow_at(intro == 0x20 ? FlowKind::Intro : FlowKind::Title));
        EXPECT_EQ(r.get(0x02e2 + 2 * 7), 0x33);
        EXPECT_EQ(r.get(stage_00fc), 7);
    }
}

TEST(StageStart, AFreshGameChoosesItsStageOnlyOnceStageTwoWasReached) {
    struct Case {
        std::uint8_t highest, score, lives;
        bool offered;
    };
    // The choice is offered only to a fresh start with 5 lives and a zero score, and then only
    // when the highest stage is 2 or more; every other case goes on to step 31.
    const Case cases[] = {
        {1, 0, 5, false}, {2, 0, 5, true}, {9, 0, 5, true}, {9, 0x10, 5, false}, {9, 0, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int{c.highest} << " " << int{c.score} << " " << int{c.lives});
        FlowRig r;
        r.set(highest_stage_520f, c.highest);
        r.set(score_cbf0, c.score);
        r.set(score_cbf1, 0);
        r.set(stage_00fc, 1);
        r.set(lives_00fb, c.lives);
        r.p.flow = flow_at(FlowKind::StageStart, 32);
        r.step();
        EXPECT_EQ(r.p.flow,
                  c.offered ? flow_at(FlowKind::StageSelect) : flow_at(FlowKind::StageStart, 31));
    }
}

TEST(StageSelect, TheChoiceStaysWithinOneAndTheHighestStageAndIgnoresDiagonals) {
    struct Case {
        std::uint8_t stage, joystick, after;
    };
    // The stick is active low: 0xfe is up, 0xfd down, 0xfa up and left, 0xf9 down and left, and
    // 0xef fire.
    const Case cases[] = {
        {1, 0xfd, 1},  // down at 1
        {2, 0xfd, 1},  // down
        {4, 0xfe, 4},  // up past the highest (4)
        {3, 0xfe, 4},  // up
        {3, 0xfa, 3},  // up and left
        {3, 0xf9, 3},  // down and left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.stage} << " " << int{c.joystick});
        FlowRig r;
        r.set(highest_stage_520f, 4);
        r.set(state_0313, c.stage);
        r.m->joystick = c.joystick;
        r.p.flow = flow_at(FlowKind::StageSelect, 5);
        r.step();
        EXPECT_EQ(r.get(state_0313), c.after);
        // A changed number goes to step 4, whose wait depends on the number's digits; an unchanged
        // one stays at step 5.
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::StageSelect, c.after == c.stage ? 5 : 4));
    }
    FlowRig r;
    r.set(state_0313, 3);
    r.m->joystick = 0xef;
    r.p.flow = flow_at(FlowKind::StageSelect, 5);
    r.p.return_stack.push_back(flow_at(FlowKind::StageStart, 30));
    // Fire takes the marked stage into 0x00fc and clears the choice; the next step, after the
    // grant, returns to the caller pushed on the stack.
    r.step();
    EXPECT_EQ(r.get(stage_00fc), 3);
    EXPECT_EQ(r.get(state_0313), 0);
    r.grant();
    r.step();
    EXPECT_EQ(r.p.flow, flow_at(FlowKind::StageStart, 30));
}

TEST(StageSelect, TheNumbersWaitDependsOnItsDigits) {
    for (const auto& [stage, burn] :
         {std::pair{3, 82187}, std::pair{10, 80912}, std::pair{15, 80912}}) {
        SCOPED_TRACE(stage);
        FlowRig r;
        r.set(state_0313, static_cast<std::uint8_t>(stage));
        r.p.flow = flow_at(FlowKind::StageSelect, 4);
        r.step();
        EXPECT_EQ(r.p.burn, burn);
    }
}

TEST(MainLoop, TheMenuOffersSaveAndQuitOnlyAtTheRestartColumn) {
    for (const bool at_restart : {true, false}) {
        SCOPED_TRACE(at_restart);
        FlowRig r;
        r.set(menu_mode_0095, 1);
        r.set(menu_redraw_0096, 0x80);
        r.set(restart_column_cbf3, 230);
        r.set(map_column_0021, at_restart ? 13 : 14);  // 230 + 39 in 8 bits is 13
        r.p.flow = flow_at(FlowKind::MainLoop);
        r.step();
        EXPECT_EQ(r.get(last_line_00df), at_restart ? 3 : 2);
        EXPECT_EQ(r.get(menu_redraw_0096), 0);
        EXPECT_EQ(r.p.wait_kind, 1);
    }
}

TEST(MainLoop, TheMenusLinesWithFire) {
    struct Case {
        std::uint8_t line;
        Flow next;
    };
    const Case cases[] = {{0, flow_at(FlowKind::MainLoop)},
                          {1, flow_at(FlowKind::DeathStart)},
                          {2, flow_at(FlowKind::Title)},
                          {3, flow_at(FlowKind::SaveQuit)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.line});
        FlowRig r;
        // 0xad at 0x1d10 is the value that, in the StageStart test, sends the game to the title
        // rather than the intro.
        r.set(0x1d10, 0xad);
        r.set(menu_mode_0095, 1);
        r.set(menu_line_0097, c.line);
        r.set(joystick_0031, 0);
        r.set(menu_joystick_02d9, 0);
        // Only fire is held: both stick bytes are zero and 0x10 is fire.
        r.set(fire_0032, 0x10);
        r.set(loss_0099, 0);
        r.p.flow = flow_at(FlowKind::MainLoop);
        r.step();
        if (c.line == 1) {
            // The player is lost with $FE, so the decision starts the death at once.
            EXPECT_EQ(r.get(loss_0099), 0xfe);
        }
        EXPECT_EQ(r.p.flow, c.next);
        if (c.line == 0) {
            EXPECT_EQ(r.get(menu_line_0097), 0xff);
        }
    }
}

TEST(Room, TheRoomCounterRunsFrom101To105) {
    // A counter below 101, or at 105, goes to 101; otherwise it goes up by one, and the stage is
    // set to the same value.
    const std::pair<int, int> cases[] = {{99, 101}, {100, 101}, {101, 102}, {104, 105}, {105, 101}};
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        FlowRig r;
        r.set(room_counter_cfff, static_cast<std::uint8_t>(before));
        r.p.flow = flow_at(FlowKind::Room, 1);
        r.step();
        EXPECT_EQ(r.get(room_counter_cfff), after);
        EXPECT_EQ(r.get(stage_00fc), after);
        // After that, the Level subroutine runs from step 1.
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::Level, 1));
    }
}

TEST(FlowRoutines, AChosenStageSetsItsLivesAndRoomCounter) {
    // The lives fit 13 minus the stage, at most 5; the room counter is 100 plus the stage divided
    // by 4, which is 102 for stage 9.
    const std::array<std::pair<int, int>, 5> cases{{{1, 5}, {8, 5}, {9, 4}, {12, 1}, {13, 0}}};
    for (const auto& [stage, lives] : cases) {
        SCOPED_TRACE(stage);
        FlowRig r;
        r.set(stage_00fc, static_cast<std::uint8_t>(stage));
        r.set(lives_00fb, 5);
        flow::stage_lives(*r.m);
        EXPECT_EQ(r.get(lives_00fb), lives);
        EXPECT_EQ(r.get(room_counter_cfff), stage / 4 + 100);
    }
}

TEST(FlowRoutines, TheFirstObjectsOfAListWithoutEndStopAfterABoundedScan) {
    FlowRig r;
    r.set(room_state_00c8, 0);
    r.set(restart_column_cbf3, 0);
    // A spawn list of records all behind the screen and no end marker.
    r.m->set_ram_word(map_end_009a, 0x9800);
    // 256 zero bytes from 0x9800, the address that the word at 0x009a points at.
    for (int i = 0; i < 256; ++i) r.set(static_cast<Addr>(0x9800 + i), 0);
    flow::spawn_first_objects(*r.m);
    // After the bounded scan, placement holds 0xff and shown holds 7.
    EXPECT_EQ(r.get(placement_00f6), 0xff);
    EXPECT_EQ(r.get(shown_007a), 7);
}

}  // namespace

}  // namespace engine_c
