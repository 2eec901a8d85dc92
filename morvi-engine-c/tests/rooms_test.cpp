// Rooms: the room check's codes, boarding the lift only from above, placing and raising the
// lift, restoring the stage, and sealing the entrance run as crumbling floor.
#include "morvi/engine_c/rooms.hpp"

#include <gtest/gtest.h>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// Each rig starts fresh, so the code comes only from the bytes set here. room_state 0xff gives 0,
// sets inactive to 1 and zeroes speed; room_state 0x80 gives 1; riding_lift 0xff gives 2.
TEST(RoomCheck, GivesTheFlowsNextStep) {
    PlayRig entry;
    entry.set(room_state_00c8, 0xff);
    entry.set(speed_0033, 9);
    EXPECT_EQ(rooms::room_check(*entry.m), 0);
    EXPECT_EQ(entry.get(inactive_0020), 1);
    EXPECT_EQ(entry.get(speed_0033), 0);

    PlayRig inside;
    inside.set(room_state_00c8, 0x80);
    EXPECT_EQ(rooms::room_check(*inside.m), 1);

    PlayRig riding;
    riding.set(riding_lift_02e0, 0xff);
    EXPECT_EQ(rooms::room_check(*riding.m), 2);
    // The same rig is reused, so this call still sees riding_lift 0xff along with the exit, shown
    // and coarse bytes. Code 3 comes with room_state set to 1 and the other three bytes cleared.
    riding.set(stage_exit_0098, 1);
    riding.set(shown_007a, 0xe7);
    riding.set(coarse_0014, 0x80);
    EXPECT_EQ(rooms::room_check(*riding.m), 3);
    EXPECT_EQ(riding.get(room_state_00c8), 1);
    EXPECT_EQ(riding.get(shown_007a), 0);
    EXPECT_EQ(riding.get(riding_lift_02e0), 0);
    EXPECT_EQ(riding.get(coarse_0014), 0);
}

// Puts the lift's sprite 5 at X 100 and Y 150 (sprite_x_0070 + 5 and sprite_y_0078 + 5) and the
// player at X 100. Vertical and apex start at 0xff so a case can see whether they were cleared; d
// below is 150 less the player's Y.
struct Lift : PlayRig {
    Lift() {
        set(sprite_x_0070, 100);
        set(0x0075, 100);
        set(0x007d, 150);
        set(vertical_0017, 0xff);
        set(apex_0018, 0xff);
    }
};

TEST(RoomLift, OnlyTheLiftsSpritesBoardIt) {
    Lift l;
    l.set(sprite_y_0078, 130);
    // The player is 20 lines above the lift, but 0x1f has none of bits 5 to 7, the bits of the
    // sprites place_lift uses for the lift, so nothing changes.
    rooms::board_lift(*l.m, 0x1f);
    EXPECT_EQ(l.get(riding_lift_02e0), 0);
    EXPECT_EQ(l.get(vertical_0017), 0xff);
}

TEST(RoomLift, APlayerAboveIsCarriedAndOneBesideOrBelowOnlyStops) {
    Lift above;
    above.set(sprite_y_0078, 140);  // d = 10
    above.set(facing_0037, 1);
    rooms::board_lift(*above.m, 0x20);
    // Carried: Y goes from 140 to 132, the player is marked riding and inactive, and frame_pos
    // becomes 0xff.
    EXPECT_EQ(above.get(sprite_y_0078), 132);
    EXPECT_EQ(above.get(riding_lift_02e0), 0xff);
    EXPECT_EQ(above.get(inactive_0020), 1);
    EXPECT_EQ(above.get(frame_pos_001a), 0xff);
    EXPECT_EQ(above.get(sprite_frame_0080), 0xe4);
    EXPECT_EQ(above.get(0x0081), 0xe6);
    EXPECT_EQ(above.get(0x0082), 0xe5);
    EXPECT_EQ(above.get(vertical_0017), 0);

    Lift beside;
    beside.set(sprite_y_0078, 142);  // d = 8
    // At d = 8 the player is not carried and keeps its Y, but vertical and apex are both cleared.
    rooms::board_lift(*beside.m, 0x40);
    EXPECT_EQ(beside.get(riding_lift_02e0), 0);
    EXPECT_EQ(beside.get(sprite_y_0078), 142);
    EXPECT_EQ(beside.get(vertical_0017), 0);
    EXPECT_EQ(beside.get(apex_0018), 0);

    Lift far;
    far.set(sprite_y_0078, 140);
    far.set(0x0075, 200);
    // Sprite 5 is now 100 pixels to the right, so even a mask with all of bits 5 to 7 leaves
    // vertical at 0xff.
    rooms::board_lift(*far.m, 0xe0);
    EXPECT_EQ(far.get(vertical_0017), 0xff);
}

TEST(RoomLift, IsPlacedFromTheStageRecordWithItsBit8Masks) {
    PlayRig r;
    // At column 31 all three masks reach x_high: 0x20 | 0x40 | 0xe0 = 0xe0.
    r.set(lift_masks_4054, 0x20);
    r.set(0x4055, 0x40);
    r.set(0x4056, 0xe0);
    r.set(lift_column_010e, 31);  // n = 32, x = 0
    r.set(lift_row_010f, 4);
    r.set(lift_y_4c19 + 4, 120);
    r.set(saved_stage_0129, 0x12);
    // The results 0x07 and 0x01 are each preset AND 0x07, so bits 3 to 7 come out clear.
    r.m->vic[vic_reg::sprite_priority_d01b] = 0xff;
    r.m->vic[vic_reg::sprite_multicolour_d01c] = 0xf1;
    rooms::place_lift(*r.m);
    EXPECT_EQ(r.get(x_high_0088), 0xe0);
    EXPECT_EQ(r.get(0x0075), 6);
    EXPECT_EQ(r.get(0x0076), 30);
    EXPECT_EQ(r.get(0x0077), 54);
    for (int k = 5; k <= 7; ++k) {
        // Each lift sprite gets Y 111, nine less than the row-4 entry of 120, frames 0x91 to 0x93
        // in order, and colour 14 in VIC register 0x27 + k.
        EXPECT_EQ(r.get(static_cast<morvi::Addr>(sprite_y_0078 + k)), 111);
        EXPECT_EQ(r.get(static_cast<morvi::Addr>(sprite_frame_0080 + k)), 0x91 + k - 5);
        EXPECT_EQ(r.m->vic[static_cast<std::size_t>(0x27 + k)], 14);
    }
    EXPECT_EQ(r.m->vic[vic_reg::sprite_priority_d01b], 0x07);
    EXPECT_EQ(r.m->vic[vic_reg::sprite_multicolour_d01c], 0x01);
    EXPECT_EQ(r.get(shown_007a), 0xe7);
    EXPECT_EQ(r.get(stage_00fc), 0x12);

    PlayRig right;
    // 0x4056 stays zero here, so only the masks of sprites 5 and 6 can show in the result.
    right.set(lift_masks_4054, 0x20);
    right.set(0x4055, 0x40);
    right.set(lift_column_010e, 28);  // x = 232: sprite 6 and, at x + 30 = 6, not sprite 5
    rooms::place_lift(*right.m);
    EXPECT_EQ(right.get(x_high_0088), 0x40);
}

// Each call moves the lift (sprite 5) up two lines, and the player's Y follows at lift Y less 18:
// 84 gives 66, 82 gives 64, 80 gives 62.
TEST(RoomLift, RisesTwoLinesAFrameAndArrivesAboveLine64) {
    PlayRig r;
    r.set(0x007d, 86);
    r.set(riding_lift_02e0, 0xff);
    EXPECT_FALSE(rooms::raise_lift(*r.m));
    EXPECT_EQ(r.get(0x007d), 84);
    EXPECT_EQ(r.get(0x007f), 84);
    EXPECT_EQ(r.get(sprite_y_0078), 66);
    EXPECT_FALSE(rooms::raise_lift(*r.m));
    EXPECT_EQ(r.get(sprite_y_0078), 64);
    // At 64 the call still returns false. The call that takes the player to 62 returns true and
    // ends the ride, setting room_state to 1 and clearing riding_lift.
    EXPECT_TRUE(rooms::raise_lift(*r.m));
    EXPECT_EQ(r.get(sprite_y_0078), 64 - 2);
    EXPECT_EQ(r.get(room_state_00c8), 1);
    EXPECT_EQ(r.get(riding_lift_02e0), 0);

    PlayRig low;
    low.set(0x007d, 1);
    rooms::raise_lift(*low.m);
    EXPECT_EQ(low.get(0x007d), 255);
    EXPECT_EQ(low.get(sprite_y_0078), 236);  // 1 - 20 less the borrow
}

// 25 saved bytes go onto 0x0070 to 0x0088. Six saved bytes go, in order, onto the priority,
// multicolour and sprite 4 to 7 colour registers, so 0xf2 lands in sprite 4's colour.
TEST(RoomLift, RestoringTheStagePutsBackSpritesAndRegisters) {
    PlayRig r;
    for (int i = 0; i < 25; ++i)
        r.set(static_cast<morvi::Addr>(room_save_0110 + i), static_cast<std::uint8_t>(i + 1));
    for (int i = 0; i < 6; ++i)
        r.set(static_cast<morvi::Addr>(saved_vic_012b + i), static_cast<std::uint8_t>(0xf0 + i));
    for (int i = 0; i < 12; ++i) r.set(static_cast<morvi::Addr>(coarse_0014 + i), 0x55);
    r.set(inactive_0020, 0x55);
    rooms::restore_stage(*r.m);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(r.get(static_cast<morvi::Addr>(sprite_x_0070 + i)), i + 1);
    EXPECT_EQ(r.m->vic[vic_reg::sprite_priority_d01b], 0xf0);
    EXPECT_EQ(r.m->vic[vic_reg::sprite_multicolour_d01c], 0xf1);
    EXPECT_EQ(r.m->vic[vic_reg::sprite_colour(4)], 0xf2);
    EXPECT_EQ(r.m->vic[vic_reg::sprite_colour(7)], 0xf5);
    // All twelve bytes from coarse_0014 are cleared, while inactive_0020, just past them, keeps
    // 0x55.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.get(static_cast<morvi::Addr>(coarse_0014 + i)), 0);
    EXPECT_EQ(r.get(inactive_0020), 0x55);
    EXPECT_EQ(r.get(joystick_routine_8f95), 0x60);
}

// Points the saved row at row 12's first cell and stores the saved column at 0x0200.
struct Seal : PlayRig {
    static constexpr int row = 12;
    Seal(std::uint8_t column) {
        set_word(saved_row_027f, PlayRig::screen(row, 0));
        set(0x0200, column);
    }
};

// The 0x8f run at columns 3 to 6 becomes 0x53, 0x52, 0x53, 0x52 in colour 8. The text pointer is
// left at the row start, and the colour pointer at the row start with 0x1000 ORed in.
TEST(RoomSeal, TurnsTheEntranceRunIntoCrumblingFloor) {
    Seal s(6);
    for (int c = 3; c <= 6; ++c) s.set_cell(Seal::row, c, 0x8f);
    rooms::seal_entrance(*s.m);
    const std::uint8_t expected[] = {0, 0, 0, 0x53, 0x52, 0x53, 0x52, 0};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(s.cell(Seal::row, c), expected[c]) << c;
        EXPECT_EQ(s.colour(Seal::row, c), expected[c] != 0 ? 8 : 0) << c;
    }
    EXPECT_EQ(s.word(text_pointer_0004), PlayRig::screen(Seal::row, 0));
    EXPECT_EQ(s.word(colour_row_0006), PlayRig::screen(Seal::row, 0) | 0x1000);
}

// The pattern starts with 0x53 at the run's first cell, column 0 here and column 3 above. So it
// follows the run, not the column's parity.
TEST(RoomSeal, ARunThatReachesColumn0IsSealedFromColumn0) {
    Seal s(1);
    for (int c = 0; c <= 2; ++c) s.set_cell(Seal::row, c, 0x8f);
    rooms::seal_entrance(*s.m);
    EXPECT_EQ(s.cell(Seal::row, 0), 0x53);
    EXPECT_EQ(s.cell(Seal::row, 1), 0x52);
    EXPECT_EQ(s.cell(Seal::row, 2), 0x53);
    EXPECT_EQ(s.cell(Seal::row, 3), 0);
}

TEST(RoomSeal, WithoutAnEntranceNearByWritesOneCellAfterTheSavedColumn) {
    Seal s(10);
    s.set_cell(Seal::row, 30, 0x8f);  // found by the search to the right
    // Row 12 in none has no 0x8f, so only column 11, the one after the saved column, gets 0x53. In
    // s the search to the right reaches column 30, and column 11 is left alone.
    Seal none(10);
    rooms::seal_entrance(*none.m);
    for (int c = 0; c < 40; ++c) EXPECT_EQ(none.cell(Seal::row, c), c == 11 ? 0x53 : 0) << c;
    rooms::seal_entrance(*s.m);
    EXPECT_EQ(s.cell(Seal::row, 30), 0x53);
    EXPECT_EQ(s.cell(Seal::row, 11), 0);
}

}  // namespace

}  // namespace engine_c
