// The per-frame step: the item key, the cheat toggles with their lines, the screen machine
// outside play, and the small queries of the legacy player's sprites and the bonus timing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "morvi/core/state.hpp"

namespace {

using Frames = std::array<std::uint8_t, 3>;

FrameInput confirm_input() {
    FrameInput in;
    in.start = 1;
    return in;
}

TEST(Step, CheatTogglesFlipEveryFrameTheyAreHeldAndPrintTheirLines) {
    GameState s;
    s.screen = Screen::Intro;
    FrameInput in;
    in.toggle_god_mode = 1;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) s.step(in);
    in.toggle_god_mode = 0;
    in.toggle_infinite_lives = 1;
    s.step(in);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cheat: God Mode = true\nCheat: God Mode = false\nCheat: God Mode = true\n"
              "Cheat: Infinite Lives = true\n");
    EXPECT_TRUE(s.god_mode);
    EXPECT_TRUE(s.infinite_lives);
    EXPECT_EQ(s.screen, Screen::Intro);
}

TEST(Step, ItemKeyShowsInTheKeyboardMatrix) {
    GameState s;
    s.screen = Screen::GameOver;
    FrameInput in;
    in.item = 1;
    s.step(in);
    EXPECT_EQ(s.en.kbd[7], 0xEF);
    in.item = 0;
    s.step(in);
    EXPECT_EQ(s.en.kbd[7], 0xFF);
}

TEST(Step, ScreensOutsidePlayWaitForConfirm) {
    struct Case {
        Screen from;
        std::uint32_t stage;
        Screen to;
    };
    const Case cases[] = {
        {Screen::Intro, 1, Screen::Title},
        {Screen::GameOver, 4, Screen::Title},
        {Screen::GameWon, 33, Screen::Title},
        {Screen::StageClear, 33, Screen::GameWon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << static_cast<int>(c.from));
        GameState s;
        s.screen = c.from;
        s.stage = c.stage;
        // Only start, jump and fire confirm; nothing else happens in a confirm frame.
        FrameInput other;
        other.left = 1;
        other.item = 1;
        other.give_up = 1;
        s.step(other);
        EXPECT_EQ(s.screen, c.from);
        for (auto confirm : {&FrameInput::start, &FrameInput::jump, &FrameInput::fire}) {
            GameState t = s;
            FrameInput in;
            in.*confirm = 1;
            t.step(in);
            EXPECT_EQ(t.screen, c.to);
            EXPECT_EQ(t.stage, c.stage);
            EXPECT_TRUE(t.first_in_game_tick);
        }
    }
}

TEST(Step, StageClearAtTheLastStageGivesGameWonThenTitle) {
    GameState s;
    s.screen = Screen::StageClear;
    s.stage = 33;
    s.step(confirm_input());
    EXPECT_EQ(s.screen, Screen::GameWon);
    s.step(confirm_input());
    EXPECT_EQ(s.screen, Screen::Title);
}

TEST(LegacySpriteFrames, FirstMatchingRowBySide) {
    struct Case {
        bool dying, jumping, falling, right;
        std::uint64_t walk;
        Frames frames;
    };
    const Case cases[] = {
        {true, true, false, false, 2, {90, 91, 92}},
        {false, true, false, true, 0, {72, 73, 74}},
        {false, false, true, false, 1, {75, 76, 77}},
        {false, false, false, true, 0, {78, 79, 80}},
        {false, false, false, false, 0, {81, 82, 83}},
        {false, false, false, true, 1, {48, 49, 50}},
        {false, false, false, false, 1, {60, 61, 62}},
        {false, false, false, true, 2, {51, 52, 53}},
        {false, false, false, false, 2, {63, 64, 65}},
        {false, false, false, true, 3, {54, 55, 56}},
        {false, false, false, false, 1000, {66, 67, 68}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "walk " << c.walk << " right " << c.right);
        GameState s;
        s.is_dying = c.dying;
        s.is_jumping = c.jumping;
        s.is_falling = c.falling;
        s.facing_right = c.right;
        s.walk_frame = c.walk;
        EXPECT_EQ(s.legacy_sprite_frames(), c.frames);
    }
}

TEST(BonusTimingTest, AnswersByPhaseFromTheFirstQueuedRecordOrTheDefault) {
    GameState s;
    // The default record: no early or late flags, no swap steps.
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Prep{}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::DecompBack{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::DecompBack{1}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Fin{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{0, false}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Decomp{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Sync{}));

    BonusTiming t;
    t.swap = {{799, 0}, {800, 1}};
    t.ret_swap = {{5120, 0}};
    t.fin_early = true;
    t.ret_early = true;
    s.bonus_timing.push_back(t);
    s.bonus_timing.push_back(BonusTiming{});
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{0, false}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Swap{1, false}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{2, false}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Swap{0, true}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Fin{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Fin{3}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::DecompBack{0}));

    // An early swap flag answers false whatever the step.
    s.bonus_timing.front().ret_swap_early = true;
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{0, true}));
    // A late return answers false even without the early flag.
    s.bonus_timing.front().ret_early = false;
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::DecompBack{0}));
    s.bonus_timing.front().ret_late = true;
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::DecompBack{0}));
    EXPECT_EQ(s.bonus_timing.size(), 2u);
}

}  // namespace
