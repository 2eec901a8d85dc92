// The in-game interrupt and the frame's state routines: the player-loss start and the row
// restart, the special form's end, the keys, the bomb branch, the prize sprites, the animated
// characters and XOR pieces, and the order of the interrupt's steps.
#include <gtest/gtest.h>

#include <vector>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/frame.hpp"
#include "morvi/engine_c/machine.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

TEST(FrameLoss, StartsTheLossOnlyWhenNothingElseRuns) {
    PlayRig start;
    frame::check_loss(*start.m);
    EXPECT_EQ(start.get(inactive_0020), 0xff);
    EXPECT_EQ(start.get(loss_sequence_0096), 0xff);
    EXPECT_EQ(start.get(loss_state_0095), 2);
    EXPECT_EQ(start.get(loss_row_0097), 0);

    // A loss flag, the title's scroll or a room with any of bits 0-6 set, or a loss sequence
    // that runs: nothing happens.
    for (const int a : {0x0099, 0x3705, 0x00c8, 0x0095}) {
        SCOPED_TRACE(a);
        PlayRig busy;
        busy.set(static_cast<morvi::Addr>(a), 0x01);
        frame::check_loss(*busy.m);
        EXPECT_EQ(busy.get(inactive_0020), 0);
    }
    // Bit 7 alone does not count.
    PlayRig room;
    room.set(room_state_00c8, 0x80);
    frame::check_loss(*room.m);
    EXPECT_EQ(room.get(loss_state_0095), 2);
}

TEST(FrameLoss, ASequenceAtItsEndRestartsTheBackdropRows) {
    PlayRig r;
    r.set(loss_state_0095, 0x80);
    r.set(backdrop_colour_0108, 0x0e);
    r.set_cell(2, 5, 0x33);
    r.set(scroll_pixels_00f8, 4);
    frame::check_loss(*r.m);
    EXPECT_EQ(r.get(loss_state_0095), 1);
    EXPECT_EQ(r.get(loss_sequence_0096), 1);
    EXPECT_EQ(r.cell(2, 5), 0);
    EXPECT_EQ(r.colour(3, 0), 0x0e);
    EXPECT_EQ(r.get(scroll_pixels_00f8), 0);

    PlayRig restart;
    restart.set(loss_state_0095, 0x05);
    frame::restart_rows(*restart.m);
    EXPECT_EQ(restart.get(loss_state_0095), 1);
    EXPECT_EQ(restart.get(loss_sequence_0096), 1);
}

TEST(FrameLoss, TheSpecialFormEndsAsForm4WithAFullRefresh) {
    PlayRig r;
    r.set(form_00fd, 6);
    r.set(status_request_02da, 1);
    frame::end_special(*r.m);
    EXPECT_EQ(r.get(form_00fd), 4);
    EXPECT_EQ(r.get(status_request_02da), 0);
}

struct Irq : PlayRig {
    EngineCDefaultHost host;
    Irq() {
        set(sprite_y_0078, 100);
        set(sprite_x_0070, 100);
    }
    void run() {
        frame::game_irq(*m, host);
        ASSERT_FALSE(m->failure.has_value()) << *m->failure;
    }
    // Column select bytes: P in column 5, the skip keys in column 1, RUN/STOP and space in 7.
    void press(std::size_t column, std::uint8_t value) { m->key_matrix[column] = value; }
};

TEST(GameIrq, SetsTheNextChainsRegistersFirst) {
    Irq i;
    i.set(next_line_32e8, 0x41);
    i.set(next_low_32ed, 0x88);
    i.set(next_high_32f2, 0x34);
    i.set(status_d016_32f7, 0x17);
    i.set(next_d022_32fc, 0x0b);
    i.set(status_d023_3301, 0x05);
    i.set(display_shadow_00d7, 0x1b);
    i.set(shown_007a, 0x07);
    i.run();
    EXPECT_EQ(i.m->vic[vic_reg::compare_d012], 0x41);
    EXPECT_EQ(i.word(irq_vector_fffe), 0x3488);
    EXPECT_EQ(i.m->vic[vic_reg::control2_d016], 0x17);
    EXPECT_EQ(i.m->vic[vic_reg::background1_d022], 0x0b);
    EXPECT_EQ(i.m->vic[vic_reg::background2_d023], 0x05);
    EXPECT_EQ(i.m->vic[vic_reg::control_d011], 0x1b);
    EXPECT_EQ(i.m->vic[vic_reg::sprite_enable_d015], 0x07);
}

TEST(GameIrq, TheBombLeavesOutKeysAndObjectsButNotSpritesFramesAndSound) {
    Irq i;
    i.set(bomb_steps_02df, 2);
    i.set(bomb_colours_4c47 + 1, 0x09);
    i.press(5, 0xfd);        // P
    i.set(fire_0032, 0x10);  // fire, with a form that shoots
    i.set(form_00fd, 2);
    i.set(shown_007a, 0x05);
    i.set(bobble_00d8, 2);
    i.run();
    EXPECT_EQ(i.get(bomb_steps_02df), 1);
    EXPECT_EQ(i.m->vic[vic_reg::background_d021], 0x09);
    EXPECT_EQ(i.get(loss_state_0095), 0);    // no keys
    EXPECT_EQ(i.get(shown_007a) & 0x08, 0);  // no shot
    EXPECT_EQ(i.m->vic[vic_reg::sprite_enable_d015], 0x05);
    EXPECT_EQ(i.get(sprite_frame_0080), 0xc3);  // standing frame
    EXPECT_EQ(i.get(0x0082), 0xc4);
    EXPECT_EQ(i.get(0x0081), 0xc5);
    EXPECT_EQ(i.get(bobble_00d8), 0x82);
    EXPECT_EQ(i.get(effect_request_00d5), 0xff);  // the bomb's sound went to the driver
}

TEST(GameIrq, KeysAreReadInTheirOrder) {
    Irq both;
    both.press(5, 0xfd);
    both.press(7, 0x7f);
    both.set(backdrop_colour_0108, 0);
    both.run();
    EXPECT_EQ(both.get(loss_state_0095), 2);  // one loss start, the sequence has not moved on
    EXPECT_EQ(both.get(inactive_0020), 0xff);

    Irq skip;
    skip.press(1, 0x69);
    skip.set(0xcbf1, 0x12);
    skip.set(stage_00fc, 7);
    skip.run();
    EXPECT_EQ(skip.get(restarts_0203), 1);
    EXPECT_EQ(skip.get(stage_exit_0098), 0xff);
    EXPECT_EQ(skip.get(stage_00fc), 0);
    EXPECT_EQ(skip.get(0xcbf1), 0);

    Irq bomb;
    bomb.press(7, 0xef);  // space
    bomb.set(form_00fd, 6);
    bomb.m->vic[vic_reg::background_d021] = 0x0b;
    bomb.run();
    EXPECT_EQ(bomb.get(bomb_steps_02df), 4);
    EXPECT_EQ(bomb.get(bomb_colours_4c47), 0x0b);
    EXPECT_EQ(bomb.get(form_00fd), 4);
    EXPECT_EQ(bomb.get(status_request_02da), 0);

    Irq released;
    released.set(loss_state_0095, 1);
    released.set(inactive_0020, 1);
    released.run();
    EXPECT_EQ(released.get(loss_state_0095), 0);
    EXPECT_EQ(released.get(inactive_0020), 0);
}

TEST(GameIrq, PrizeSpritesGiveThePlayerBackOnlyFromY29) {
    for (const int y : {28, 29}) {
        SCOPED_TRACE(y);
        Irq i;
        i.set(inactive_0020, 1);
        i.set(prize_shown_0094, 1);
        i.set(sprite_y_0078, static_cast<std::uint8_t>(y));
        i.set(sprite_frame_0080, 0x55);
        i.set(prize_x_high_0090, 0x02);
        i.run();
        EXPECT_EQ(i.get(prize_shown_0094), y >= 29 ? 0 : 1);
        EXPECT_EQ(i.get(sprite_pointers_cbf8), y >= 29 ? 0x55 : 0xab);
        if (y < 29) {
            EXPECT_EQ(i.m->vic[vic_reg::sprite_x_high_d010], 0x02);
            EXPECT_EQ(i.m->vic[vic_reg::sprite_colour(0)], 1);
        }
    }
}

TEST(GameIrq, ARisingPrizeSpriteFollowsItsTable) {
    Irq i;
    i.set(inactive_0020, 1);
    i.set(prize_shown_0094, 1);
    i.set(sprite_y_0078, 200);
    i.set(prize_count_0091 + 1, 3);
    i.set(prize_y_008c + 1, 150);
    i.set(prize_x_0089 + 1, 77);
    i.set(prize_rise_3582 + 2, 10);
    i.run();
    EXPECT_EQ(i.m->vic[vic_reg::sprite_y(1)], 140);
    EXPECT_EQ(i.m->vic[vic_reg::sprite_x(1)], 77);
    EXPECT_EQ(i.get(0x0092), 2);
    EXPECT_EQ(i.m->vic[vic_reg::sprite_y(0)], 0);
}

TEST(GameIrq, TheAnimatedCharactersRunTheirSequence) {
    Irq i;
    i.set(inactive_0020, 1);
    i.set(bobble_00d8, 2);
    i.set(bobble_a_33b8, 0x10);
    i.set(0x33b9, 0x55);
    i.set(bobble_b_33c1, 0x20);
    i.set(0x33c2, 0x66);
    const std::vector<int> expected{0x82, 3, 0x83, 4, 0x84, 5, 0x85, 6,
                                    0x86, 7, 0x87, 8, 0x88, 9, 0x89, 2};
    std::vector<int> seen;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        i.run();
        seen.push_back(i.get(bobble_00d8));
        // The pointer moves on only in the frames below $80.
        if (k < 2) {
            EXPECT_EQ(i.get(bobble_a_33b8), 0x11) << k;
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(i.get(bobble_a_33b8), 0x2d);
    EXPECT_EQ(i.get(bobble_b_33c1), 0x45);
    EXPECT_EQ(i.get(0x33b9), 0x55);
    EXPECT_EQ(i.get(0x33c2), 0x66);
}

TEST(GameIrq, RunsItsStepsInOrder) {
    Irq i;
    // The platform moves the player in the frame logic; the sprites then take the new Y.
    i.set(riding_001f, 1);
    i.set(ridden_slot_0022, 5);
    i.set_slot(sprite_x_0070, 5, 100);
    i.set_slot(sprite_y_0078, 5, 150);
    // The sprites take the old frames before the player's frames are chosen.
    i.set(sprite_frame_0080, 0x50);
    // The animated characters read the new frame through their pointer ($007F + 1 = $0080).
    i.set(bobble_00d8, 0);
    i.set(bobble_a_33b8, 0x7f);
    for (int r = 0; r < 8; ++r) i.set(static_cast<morvi::Addr>(bobble_mask_180d + r), 0xff);
    // A XOR piece over the character written just before.
    i.set(piece_count_346f, 0);
    i.set(xor_base_009f, 0xc4);
    i.set(piece_low_3470, 0xe0);
    i.set(piece_step_3482, 7);
    i.set(piece_low_3470 + 12, 0x0f);
    i.run();
    EXPECT_EQ(i.get(sprite_y_0078), 132);
    EXPECT_EQ(i.get(player_y_0079), 132);
    EXPECT_EQ(i.get(sprite_pointers_cbf8), 0x50);
    EXPECT_EQ(i.get(sprite_frame_0080), 0xc3);
    EXPECT_EQ(i.get(0xc4e7), 0xc3 ^ 0x0f);
    EXPECT_EQ(i.get(piece_count_346f), 5);
    EXPECT_EQ(i.get(piece_step_3482), 8);

    // The XOR pieces come before the object sprites' pointers are taken.
    Irq late;
    late.set(piece_count_346f, 0);
    late.set(xor_base_009f, 0x00);
    late.set(piece_low_3470, 0x80);
    late.set(piece_step_3482, 3);
    late.set(piece_low_3470 + 12, 0x21);
    late.set(0x0083, 0x40);
    late.run();
    EXPECT_EQ(late.get(0x0083), 0x61);
    EXPECT_EQ(late.get(0xcbfb), 0x61);
}

class RecordingHost final : public EngineCHost {
public:
    std::vector<morvi::Addr> irqs;
    std::uint32_t unported_subroutine(EngineCMachine&, morvi::Addr, std::uint32_t r) override {
        return r;
    }
    void unported_irq(EngineCMachine&, morvi::Addr vector, const EngineCLayout&) override {
        irqs.push_back(vector);
    }
};

TEST(GameIrq, TheSchedulerRunsItForItsVector) {
    Irq i;
    i.m->vic[vic_reg::irq_enable_d01a] = 1;
    i.m->vic[vic_reg::compare_d012] = 252;
    i.set_word(irq_vector_fffe, 0x32dc);
    i.set(next_line_32e8, 252);
    i.set(next_low_32ed, 0xdc);
    i.set(next_high_32f2, 0x32);
    i.set(status_d016_32f7, 0x13);
    MainProgram program;
    RecordingHost host;
    const auto done =
        i.m->run_frame(program, host, [](MainProgram& p, EngineCMachine&) { p.wait_kind = 1; });
    ASSERT_TRUE(done);
    EXPECT_TRUE(host.irqs.empty());
    ASSERT_EQ(i.m->irq_log.size(), 1u);
    EXPECT_EQ(i.m->irq_log[0].vector, 0x32dc);
    EXPECT_EQ(i.m->vic[vic_reg::control2_d016], 0x13);
}

}  // namespace

}  // namespace engine_c
