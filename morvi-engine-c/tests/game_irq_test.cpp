// The in-game interrupt and the frame's state routines: the player-loss start and the row
// restart, the special form's end, the keys, the bomb branch, the prize sprites, the animated
// characters and XOR pieces, and the order of the interrupt's steps.
#include <gtest/gtest.h>

#include "morvi/engine_c/frame.hpp"
#include "morvi/engine_c/machine.hpp"
#include "play_rig.hpp"

namespace {

using slv_kit::PlayRig;

TEST(FrameLoss, StartsTheLossOnlyWhenNothingElseRuns) {
    PlayRig start;
    frame::check_loss(*start.m);
    EXPECT_EQ(start.get(0x0020), 0xff);
    EXPECT_EQ(start.get(0x0096), 0xff);
    EXPECT_EQ(start.get(0x0095), 2);
    EXPECT_EQ(start.get(0x0097), 0);

    // A loss flag, the title's scroll or a room with any of bits 0-6 set, or a loss sequence
    // that runs: nothing happens.
    for (const int a : {0x0099, 0x3705, 0x00c8, 0x0095}) {
        SCOPED_TRACE(a);
        PlayRig busy;
        busy.set(static_cast<morvi::Addr>(a), 0x01);
        frame::check_loss(*busy.m);
        EXPECT_EQ(busy.get(0x0020), 0);
    }
    // Bit 7 alone does not count.
    PlayRig room;
    room.set(0x00c8, 0x80);
    frame::check_loss(*room.m);
    EXPECT_EQ(room.get(0x0095), 2);
}

TEST(FrameLoss, ASequenceAtItsEndRestartsTheBackdropRows) {
    PlayRig r;
    r.set(0x0095, 0x80);
    r.set(0x0108, 0x0e);
    r.set_cell(2, 5, 0x33);
    r.set(0x00f8, 4);
    frame::check_loss(*r.m);
    EXPECT_EQ(r.get(0x0095), 1);
    EXPECT_EQ(r.get(0x0096), 1);
    EXPECT_EQ(r.cell(2, 5), 0);
    EXPECT_EQ(r.colour(3, 0), 0x0e);
    EXPECT_EQ(r.get(0x00f8), 0);

    PlayRig restart;
    restart.set(0x0095, 0x05);
    frame::restart_rows(*restart.m);
    EXPECT_EQ(restart.get(0x0095), 1);
    EXPECT_EQ(restart.get(0x0096), 1);
}

TEST(FrameLoss, TheSpecialFormEndsAsForm4WithAFullRefresh) {
    PlayRig r;
    r.set(0x00fd, 6);
    r.set(0x02da, 1);
    frame::end_special(*r.m);
    EXPECT_EQ(r.get(0x00fd), 4);
    EXPECT_EQ(r.get(0x02da), 0);
}

}  // namespace
