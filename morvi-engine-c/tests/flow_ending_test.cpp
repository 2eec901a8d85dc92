// The main program when a stage ends: the death jump and the lost life, the stage clear's
// caption, the two bonus tallies, the score's hundreds and the end-of-game tally.
#include <gtest/gtest.h>

#include <vector>

#include "detail/addr.hpp"
#include "flow_rig.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;
using slv_kit::FlowRig;

Flow jump(JumpPhase::Kind kind, std::uint8_t index) {
    return Flow{FlowKind::DeathJump, 0, JumpPhase{kind, index}, 0};
}

// Builds the DeathJump state for a jump phase and table index with the other two fields at zero,
// so a step's state can be compared whole with Flow's equality.
TEST(DeathJump, RisesWhileTheSpeedsFitThenFallsFasterAndPassesTheBottom) {
    using Kind = JumpPhase::Kind;
    FlowRig r;
    const std::array<std::uint8_t, 4> speeds{2, 5, 9, 100};
    // The speeds sit in consecutive bytes from 0x8d69 and are read by the phase's index; the
    // player starts at height 60.
    for (std::size_t i = 0; i < speeds.size(); ++i) r.set(static_cast<Addr>(0x8d69 + i), speeds[i]);
    r.set(player_y_0078, 60);
    r.p.flow = jump(Kind::Rise, 0);
    std::vector<std::pair<Flow, int>> seen;
    // At most 200 steps, ending as soon as the flow leaves DeathJump; each entry of seen is the
    // state and the height after one step.
    for (int i = 0; i < 200 && r.p.flow.kind == FlowKind::DeathJump; ++i) {
        r.step();
        seen.emplace_back(r.p.flow, r.get(player_y_0078));
        if (r.p.flow.kind == FlowKind::DeathJump) {
            EXPECT_EQ(r.p.wait_kind, 2);
        }
        // The wait each step ends on is granted before the next step, so every entry is one move
        // of the jump.
        r.grant();
    }
    ASSERT_GE(seen.size(), 6u);
    // Up by 5 and 9; 100 does not fit, so it turns with T[2] = 9 down, then T[1], T[0], then 3.
    EXPECT_EQ(seen[0], std::pair(jump(Kind::Rise, 1), 55));
    EXPECT_EQ(seen[1], std::pair(jump(Kind::Rise, 2), 46));
    // Rising from index 0, the first move already uses T[1]: 60 − 5 = 55, then 55 − 9 = 46;
    // falling adds the speeds back, 46 + 9 = 55 and 55 + 5 = 60.
    EXPECT_EQ(seen[2], std::pair(jump(Kind::Fall, 1), 55));
    EXPECT_EQ(seen[3], std::pair(jump(Kind::Fall, 0), 60));
    // The fast fall counts its index down from 255, and its first two moves add 2 and then 3.
    EXPECT_EQ(seen[4], std::pair(jump(Kind::Fast, 255), 62));
    EXPECT_EQ(seen[5], std::pair(jump(Kind::Fast, 254), 65));
    EXPECT_EQ(seen.back().first, flow_at(FlowKind::DeathDelayed));
    // The jump leaves for DeathDelayed only after the height has passed 252.
    EXPECT_GT(seen[seen.size() - 2].second, 252);
}

TEST(DeathLoseLife, TheLastLifeEndsTheGame) {
    // Lives are a decimal byte: 0x10 goes to 0x09, one life goes to zero and still restarts the
    // stage, and zero wraps to 0x99 with the game over.
    const std::array<std::tuple<int, int, Flow>, 3> cases{{
        {0x10, 0x09, flow_at(FlowKind::StageRestart)},
        {1, 0, flow_at(FlowKind::StageRestart)},
        {0, 0x99, flow_at(FlowKind::GameOver)},
    }};
    for (const auto& [lives, after, next] : cases) {
        SCOPED_TRACE(lives);
        FlowRig r;
        r.set(lives_00fb, static_cast<std::uint8_t>(lives));
        r.p.flow = flow_at(FlowKind::DeathLoseLife);
        r.step();
        EXPECT_EQ(r.get(lives_00fb), after);
        EXPECT_EQ(r.p.flow, next);
    }
}

TEST(DeathLife, AnUntoldLossSkipsTheMessageAndItsWait) {
    for (const std::uint8_t loss : {std::uint8_t{0x01}, std::uint8_t{0xfe}}) {
        SCOPED_TRACE(int{loss});
        FlowRig r;
        r.set(loss_0099, loss);
        r.p.flow = flow_at(FlowKind::DeathLife);
        r.step();
        EXPECT_EQ(r.p.flow, flow_at(FlowKind::DeathLoseLife));
        // With bit 7 of the loss set, as in 0xfe, no wait is burned and fire has nothing to skip;
        // with it clear, the message's wait of 1319988 is burned and fire may cut it short.
        EXPECT_EQ(r.p.burn, loss & 0x80 ? 0 : 1319988);
        EXPECT_EQ(r.p.fire_skips, (loss & 0x80) == 0);
    }
}

TEST(StageClear, FromStage13OnTheCaptionPrintsItsOwnLine) {
    for (const int stage : {11, 12}) {
        SCOPED_TRACE(stage);
        FlowRig r;
        r.set(stage_00fc, static_cast<std::uint8_t>(stage));
        r.set(0x0102, 1);
        r.set(current_player_02e1, 0);
        r.p.flow = flow_at(FlowKind::StageClear, 11);
        r.step();
        EXPECT_EQ(r.get(stage_00fc), stage + 1);
        // Message 6 is printed after "PLAYER 1" and message 5 on row 9, only for stage 13.
        const bool six = stage + 1 >= 13;
        std::vector<std::uint8_t> row;
        // Row 9 of the screen is the 40 bytes from 0xc800 + 360.
        for (int i = 0; i < 40; ++i) row.push_back(r.get(static_cast<Addr>(0xc800 + 40 * 9 + i)));
        const auto has = [&](std::uint8_t digit) {
            // "MESSAGE 6" ends in the digit code of 6 right after a space.
            for (std::size_t i = 1; i < row.size(); ++i) {
                if (row[i] == digit && row[i - 1] == ' ') return true;
            }
            return false;
        };
        EXPECT_EQ(has('6'), six);
        // The caption's wait is the same whether or not message 6 is printed.
        EXPECT_EQ(r.p.burn, 1979972);
    }
}

TEST(Bonus, TheCounterBonusStopsAtZeroWithoutPoints) {
    struct Case {
        std::uint8_t high, low;
        bool returns;
        std::uint8_t high_after, low_after;
    };
    // In the cases, a non-zero low byte is lowered in decimal, 10 points go to the score and the
    // tally goes round to step 2. With the low byte zero, the high byte is lowered in decimal
    // instead. A result with bit 7 set (0x99 from 0x00, 0x80 from 0x81) returns to the caller with
    // no points and the low byte left as it is. Otherwise the low byte borrows to 0x99 and the
    // points are still given.
    const Case cases[] = {{0x00, 0x00, true, 0x99, 0x00},
                          {0x81, 0x00, true, 0x80, 0x00},
                          {0x00, 0x10, false, 0x00, 0x09},
                          {0x01, 0x00, false, 0x00, 0x99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.high} << " " << int{c.low});
        FlowRig r;
        r.set(key_00cb, c.high);
        r.set(0x00ca, c.low);
        r.set(score_cbf0, 0);
        r.p.flow = flow_at(FlowKind::Bonus, 3);
        // The returning cases need a caller's state on the stack to go back to.
        r.p.return_stack.push_back(flow_at(FlowKind::StageClear, 21));
        r.step();
        EXPECT_EQ(r.p.flow,
                  c.returns ? flow_at(FlowKind::StageClear, 21) : flow_at(FlowKind::Bonus, 2));
        EXPECT_EQ(r.get(key_00cb), c.high_after);
        EXPECT_EQ(r.get(0x00ca), c.low_after);
        EXPECT_EQ(r.get(score_cbf0), c.returns ? 0 : 0x10);
    }
}

TEST(Bonus, HoldingFireDropsTheWaitsBetweenCounts) {
    for (const std::uint8_t fire : {std::uint8_t{0}, std::uint8_t{0x10}}) {
        SCOPED_TRACE(int{fire});
        FlowRig r;
        r.set(fire_0032, fire);
        r.p.flow = flow_at(FlowKind::Bonus, 2);
        r.step();
        EXPECT_EQ(r.p.burn, fire ? 0 : 12851);
        // Cleared so that the second step's burn is checked on its own.
        r.p.burn = 0;
        r.p.flow = flow_at(FlowKind::Bonus, 10);
        r.step();
        EXPECT_EQ(r.p.burn, fire ? 0 : 102731);
    }
}

TEST(FlowRoutines, AddHundredsCountsInDecimalAndStopsAtTheTop) {
    struct Case {
        std::array<std::uint8_t, 3> before;  // least significant first
        std::uint8_t value;
        std::array<std::uint8_t, 3> after;
    };
    // The value is added as hundreds, into byte 1 with a decimal carry into byte 2, leaving byte 0
    // alone; a sum beyond 999999 sets all three bytes to 0x99, the low one included.
    const Case cases[] = {
        {{0x50, 0x99, 0x99}, 0x05, {0x99, 0x99, 0x99}},  // 999950 + 500
        {{0x25, 0x97, 0x12}, 0x05, {0x25, 0x02, 0x13}},  // 129725 + 500
        {{0x00, 0x45, 0x00}, 0x75, {0x00, 0x20, 0x01}},  // 4500 + 7500
    };
    for (const auto& c : cases) {
        FlowRig r;
        for (int i = 0; i < 3; ++i)
            r.set(static_cast<Addr>(0xcbf0 + i), c.before[static_cast<std::size_t>(i)]);
        flow::add_hundreds(*r.m, 0xcbf0, c.value);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(r.get(static_cast<Addr>(0xcbf0 + i)), c.after[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(GameEnd, NothingLeftSkipsEachTallyAtOnce) {
    FlowRig r;
    r.set(collectibles_00fe, 0);
    r.set(form_00fd, 0);
    r.set(lives_00fb, 0);
    r.set(current_player_02e1, 0);
    r.set(score_cbf0, 0);
    r.p.flow = flow_at(FlowKind::GameEnd);
    // run_until returns every state passed, so the order of GameEnd's steps can be checked.
    const auto seen = r.run_until(flow_at(FlowKind::GameOver), 100);
    ASSERT_FALSE(r.m->failure);
    ASSERT_EQ(r.p.flow, flow_at(FlowKind::GameOver));
    for (const int n : {6, 10, 14}) {
        SCOPED_TRACE(n);
        const auto at = std::find(seen.begin(), seen.end(),
                                  flow_at(FlowKind::GameEnd, static_cast<std::uint8_t>(n)));
        ASSERT_NE(at, seen.end());
        // Step n hands straight to n + 1, so no tally loop ran for an empty count.
        EXPECT_EQ(*(at + 1), flow_at(FlowKind::GameEnd, static_cast<std::uint8_t>(n + 1)));
    }
    EXPECT_EQ(r.get(score_cbf0), 0);
    EXPECT_EQ(r.get(players_out_02f4), 0xff);  // the player is out for good
}

TEST(GameEnd, ItemsFormAndLivesCountIntoTheScore) {
    FlowRig r;
    r.set(collectibles_00fe, 0x02);
    r.set(form_00fd, 1);
    r.set(lives_00fb, 0x01);
    r.set(current_player_02e1, 0);
    for (int i = 0; i < 3; ++i) r.set(static_cast<Addr>(0xcbf0 + i), 0);
    r.p.flow = flow_at(FlowKind::GameEnd);
    r.run_until(flow_at(FlowKind::GameOver), 100);
    ASSERT_FALSE(r.m->failure);
    // 2 x 75 + 1000 + 7500 = 8650.
    EXPECT_EQ(r.get(score_cbf0), 0x50);
    EXPECT_EQ(r.get(score_cbf1), 0x86);
    EXPECT_EQ(r.get(score_cbf2), 0x00);
}

}  // namespace

}  // namespace engine_c
