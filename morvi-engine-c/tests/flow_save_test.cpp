// Saving the running game into the score block, the choice of the saved game when a new game
// starts, and its resumption.
#include <gtest/gtest.h>

#include <vector>

#include "detail/flow_addr.hpp"
#include "flow_rig.hpp"

namespace engine_c {

using namespace flow_addr;

namespace {

using morvi::Addr;
using slv_kit::FlowRig;

// Fills the 23 bytes of the running game from 0x02e1 with the distinct values 0x40 to 0x56, so a
// shifted or short copy shows, then sets the first byte, the current player, to zero.
void fill_game(FlowRig& r) {
    for (int i = 0; i < 23; ++i)
        r.set(static_cast<Addr>(0x02e1 + i), static_cast<std::uint8_t>(0x40 + i));
    r.set(0x02e1, 0);
}

TEST(SaveQuit, SavesExactlyTheGameAndHandsOutTheWholeBlock) {
    FlowRig r;
    r.set(0x1d10, 0xad);
    fill_game(r);
    r.set(same_player_02f8, 0x77);  // just after the game: not saved
    // 0x5228 is the byte just past the 23 saved bytes at 0x5211 to 0x5227, and it must keep its
    // 0x55.
    r.set(0x5227 + 1, 0x55);
    r.p.flow = flow_at(FlowKind::SaveQuit);
    const auto seen = r.run_until(flow_at(FlowKind::Title), 100);
    ASSERT_FALSE(r.m->failure);
    ASSERT_EQ(r.p.flow, flow_at(FlowKind::Title));
    EXPECT_EQ(r.get(saved_flag_5210), 0xff);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(r.get(static_cast<Addr>(0x5211 + i)), r.get(static_cast<Addr>(0x02e1 + i)));
    EXPECT_EQ(r.get(0x5228), 0x55);
    ASSERT_TRUE(r.p.scores_out);
    // The 150 bytes from 0x5192 end at 0x5227, so the handed-out block includes the saved flag and
    // the whole saved game.
    ASSERT_EQ(r.p.scores_out->size(), 150u);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ((*r.p.scores_out)[static_cast<std::size_t>(i)],
                  r.get(static_cast<Addr>(0x5192 + i)));
    }
    EXPECT_TRUE(r.passes(seen, flow_at(FlowKind::Swap)) || r.get(charset_c000) != 0);
}

// Both ways into SaveQuit empty the keyboard buffer with the KERNAL banked in.
TEST(SaveQuit, SavingAndResumingEmptyTheKeyboardBuffer) {
    // Step 0 is the entry for saving, and step 10 is the one SavedGame takes to resume a game.
    for (const std::uint8_t step : {std::uint8_t{0}, std::uint8_t{10}}) {
        SCOPED_TRACE(int{step});
        FlowRig r;
        r.m->byte_queue = {'X', 'Z', ' '};
        r.set(key_count_00c6, 3);
        r.p.flow = flow_at(FlowKind::SaveQuit, step);
        r.step();
        EXPECT_TRUE(r.m->byte_queue.empty());
        EXPECT_EQ(r.get(key_count_00c6), 0);
        EXPECT_EQ(r.get(0x0001), 0x36);
    }
}

// SavedGame at its marking with the stick and fire as given.
FlowRig choice(std::uint8_t stick, std::uint8_t fire) {
    FlowRig r;
    r.set(choice_colour_0004, 3);
    r.set(choice_colour_0005, 1);
    r.set(joystick_0031, stick);
    r.set(fire_0032, fire);
    r.p.flow = flow_at(FlowKind::SavedGame, 8);
    r.step();
    return r;
}

TEST(SavedGame, UpAndDownTogetherMarkTheFirstLineAndFireTakesTheMarkedOne) {
    // 0x03 in the stick byte holds up and down at once: the first line's colour RAM from offset
    // 360 takes colour 1, the second line's from offset 480 takes colour 3, and without fire the
    // state stays at 8, waiting.
    auto both = choice(0x03, 0);
    EXPECT_EQ(both.get(choice_colour_0004), 1);
    EXPECT_EQ(both.m->colour_ram[360], 1);
    EXPECT_EQ(both.m->colour_ram[480], 3);
    EXPECT_EQ(both.p.flow, flow_at(FlowKind::SavedGame, 8));
    EXPECT_EQ(both.p.wait_kind, 1);

    // Down with fire leaves the second line marked with colour 3 and moves to step 9, which reads
    // that colour to choose.
    auto down = choice(0x02, 0x10);
    EXPECT_EQ(down.get(choice_colour_0004), 3);
    EXPECT_EQ(down.p.flow, flow_at(FlowKind::SavedGame, 9));
}

TEST(SavedGame, TheSecondLineStartsANewGameAndKeepsTheSavedOne) {
    FlowRig r;
    r.set(saved_flag_5210, 0xff);
    // Colour 3 in 0x0004 is the second line's mark.
    r.set(choice_colour_0004, 3);
    r.p.flow = flow_at(FlowKind::SavedGame, 9);
    r.step();
    EXPECT_EQ(r.p.flow, flow_at(FlowKind::StageNext));
    EXPECT_EQ(r.get(saved_flag_5210), 0xff);
}

TEST(SavedGame, ContinuingClearsTheFlagBeforeTheBlockIsStoredAndResumesTheStage) {
    FlowRig r;
    r.set(saved_flag_5210, 0xff);
    for (int i = 0; i < 23; ++i)
        r.set(static_cast<Addr>(0x5211 + i), static_cast<std::uint8_t>(0x20 + i));
    r.set(saved_game_5211, 1);     // player 2 was playing
    // Offset 16 from the game's start holds player 2's stage in both the live copy and the saved
    // one, so the resumed stage can be checked.
    r.set(0x02e2 + 1 + 2 * 7, 6);  // player 2's stage
    r.set(saved_game_5211 + 1 + 1 + 2 * 7, 6);
    r.set(choice_colour_0004, 1);
    r.p.flow = flow_at(FlowKind::SavedGame, 9);
    r.step();
    EXPECT_EQ(r.p.flow, flow_at(FlowKind::SaveQuit, 10));
    const auto seen = r.run_until(flow_at(FlowKind::StageStart, 32), 100);
    ASSERT_FALSE(r.m->failure);
    ASSERT_EQ(r.p.flow, flow_at(FlowKind::StageStart, 32));
    ASSERT_TRUE(r.p.scores_out);
    // Index 0x7e of the block is the saved flag at 0x5210, already zero in the block that was
    // handed out.
    EXPECT_EQ((*r.p.scores_out)[0x5210 - 0x5192], 0);
    EXPECT_EQ(r.get(0x02e1), 1);
    EXPECT_EQ(r.get(stage_00fc), 6);  // player 2's stage is live again
    EXPECT_TRUE(r.passes(seen, flow_at(FlowKind::SavedGame, 20)));
    EXPECT_TRUE(r.p.return_stack.empty());
}

}  // namespace

}  // namespace engine_c
