// Rooms: the room check's codes, boarding the lift only from above, placing and raising the
// lift, restoring the stage, and sealing the entrance run as crumbling floor.
#include "morvi/engine_c/rooms.hpp"

#include <gtest/gtest.h>

#include "play_rig.hpp"

namespace {

using slv_kit::PlayRig;

TEST(RoomCheck, GivesTheFlowsNextStep) {
    PlayRig entry;
    entry.set(0x00c8, 0xff);
    entry.set(0x0033, 9);
    EXPECT_EQ(rooms::room_check(*entry.m), 0);
    EXPECT_EQ(entry.get(0x0020), 1);
    EXPECT_EQ(entry.get(0x0033), 0);

    PlayRig inside;
    inside.set(0x00c8, 0x80);
    EXPECT_EQ(rooms::room_check(*inside.m), 1);

    PlayRig riding;
    riding.set(0x02e0, 0xff);
    EXPECT_EQ(rooms::room_check(*riding.m), 2);
    riding.set(0x0098, 1);
    riding.set(0x007a, 0xe7);
    riding.set(0x0014, 0x80);
    EXPECT_EQ(rooms::room_check(*riding.m), 3);
    EXPECT_EQ(riding.get(0x00c8), 1);
    EXPECT_EQ(riding.get(0x007a), 0);
    EXPECT_EQ(riding.get(0x02e0), 0);
    EXPECT_EQ(riding.get(0x0014), 0);
}

struct Lift : PlayRig {
    Lift() {
        set(0x0070, 100);
        set(0x0075, 100);
        set(0x007d, 150);
        set(0x0017, 0xff);
        set(0x0018, 0xff);
    }
};

TEST(RoomLift, OnlyTheLiftsSpritesBoardIt) {
    Lift l;
    l.set(0x0078, 130);
    rooms::board_lift(*l.m, 0x1f);
    EXPECT_EQ(l.get(0x02e0), 0);
    EXPECT_EQ(l.get(0x0017), 0xff);
}

TEST(RoomLift, APlayerAboveIsCarriedAndOneBesideOrBelowOnlyStops) {
    Lift above;
    above.set(0x0078, 140);  // d = 10
    above.set(0x0037, 1);
    rooms::board_lift(*above.m, 0x20);
    EXPECT_EQ(above.get(0x0078), 132);
    EXPECT_EQ(above.get(0x02e0), 0xff);
    EXPECT_EQ(above.get(0x0020), 1);
    EXPECT_EQ(above.get(0x001a), 0xff);
    EXPECT_EQ(above.get(0x0080), 0xe4);
    EXPECT_EQ(above.get(0x0081), 0xe6);
    EXPECT_EQ(above.get(0x0082), 0xe5);
    EXPECT_EQ(above.get(0x0017), 0);

    Lift beside;
    beside.set(0x0078, 142);  // d = 8
    rooms::board_lift(*beside.m, 0x40);
    EXPECT_EQ(beside.get(0x02e0), 0);
    EXPECT_EQ(beside.get(0x0078), 142);
    EXPECT_EQ(beside.get(0x0017), 0);
    EXPECT_EQ(beside.get(0x0018), 0);

    Lift far;
    far.set(0x0078, 140);
    far.set(0x0075, 200);
    rooms::board_lift(*far.m, 0xe0);
    EXPECT_EQ(far.get(0x0017), 0xff);
}

TEST(RoomLift, IsPlacedFromTheStageRecordWithItsBit8Masks) {
    PlayRig r;
    r.set(0x4054, 0x20);
    r.set(0x4055, 0x40);
    r.set(0x4056, 0xe0);
    r.set(0x010e, 31);  // n = 32, x = 0
    r.set(0x010f, 4);
    r.set(0x4c19 + 4, 120);
    r.set(0x0129, 0x12);
    r.m->vic[0x1b] = 0xff;
    r.m->vic[0x1c] = 0xf1;
    rooms::place_lift(*r.m);
    EXPECT_EQ(r.get(0x0088), 0xe0);
    EXPECT_EQ(r.get(0x0075), 6);
    EXPECT_EQ(r.get(0x0076), 30);
    EXPECT_EQ(r.get(0x0077), 54);
    for (int k = 5; k <= 7; ++k) {
        EXPECT_EQ(r.get(static_cast<morvi::Addr>(0x0078 + k)), 111);
        EXPECT_EQ(r.get(static_cast<morvi::Addr>(0x0080 + k)), 0x91 + k - 5);
        EXPECT_EQ(r.m->vic[static_cast<std::size_t>(0x27 + k)], 14);
    }
    EXPECT_EQ(r.m->vic[0x1b], 0x07);
    EXPECT_EQ(r.m->vic[0x1c], 0x01);
    EXPECT_EQ(r.get(0x007a), 0xe7);
    EXPECT_EQ(r.get(0x00fc), 0x12);

    PlayRig right;
    right.set(0x4054, 0x20);
    right.set(0x4055, 0x40);
    right.set(0x010e, 28);  // x = 232: sprite 6 and, at x + 30 = 6, not sprite 5
    rooms::place_lift(*right.m);
    EXPECT_EQ(right.get(0x0088), 0x40);
}

TEST(RoomLift, RisesTwoLinesAFrameAndArrivesAboveLine64) {
    PlayRig r;
    r.set(0x007d, 86);
    r.set(0x02e0, 0xff);
    EXPECT_FALSE(rooms::raise_lift(*r.m));
    EXPECT_EQ(r.get(0x007d), 84);
    EXPECT_EQ(r.get(0x007f), 84);
    EXPECT_EQ(r.get(0x0078), 66);
    EXPECT_FALSE(rooms::raise_lift(*r.m));
    EXPECT_EQ(r.get(0x0078), 64);
    EXPECT_TRUE(rooms::raise_lift(*r.m));
    EXPECT_EQ(r.get(0x0078), 64 - 2);
    EXPECT_EQ(r.get(0x00c8), 1);
    EXPECT_EQ(r.get(0x02e0), 0);

    PlayRig low;
    low.set(0x007d, 1);
    rooms::raise_lift(*low.m);
    EXPECT_EQ(low.get(0x007d), 255);
    EXPECT_EQ(low.get(0x0078), 236);  // 1 - 20 less the borrow
}

TEST(RoomLift, RestoringTheStagePutsBackSpritesAndRegisters) {
    PlayRig r;
    for (int i = 0; i < 25; ++i) r.set(static_cast<morvi::Addr>(0x0110 + i), static_cast<std::uint8_t>(i + 1));
    for (int i = 0; i < 6; ++i) r.set(static_cast<morvi::Addr>(0x012b + i), static_cast<std::uint8_t>(0xf0 + i));
    for (int i = 0; i < 12; ++i) r.set(static_cast<morvi::Addr>(0x0014 + i), 0x55);
    r.set(0x0020, 0x55);
    rooms::restore_stage(*r.m);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(r.get(static_cast<morvi::Addr>(0x0070 + i)), i + 1);
    EXPECT_EQ(r.m->vic[0x1b], 0xf0);
    EXPECT_EQ(r.m->vic[0x1c], 0xf1);
    EXPECT_EQ(r.m->vic[0x2b], 0xf2);
    EXPECT_EQ(r.m->vic[0x2e], 0xf5);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.get(static_cast<morvi::Addr>(0x0014 + i)), 0);
    EXPECT_EQ(r.get(0x0020), 0x55);
    EXPECT_EQ(r.get(0x8f95), 0x60);
}

struct Seal : PlayRig {
    static constexpr int row = 12;
    Seal(std::uint8_t column) {
        set_word(0x027f, PlayRig::screen(row, 0));
        set(0x0200, column);
    }
};

TEST(RoomSeal, TurnsTheEntranceRunIntoCrumblingFloor) {
    Seal s(6);
    for (int c = 3; c <= 6; ++c) s.set_cell(Seal::row, c, 0x8f);
    rooms::seal_entrance(*s.m);
    const std::uint8_t expected[] = {0, 0, 0, 0x53, 0x52, 0x53, 0x52, 0};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(s.cell(Seal::row, c), expected[c]) << c;
        EXPECT_EQ(s.colour(Seal::row, c), expected[c] != 0 ? 8 : 0) << c;
    }
    EXPECT_EQ(s.word(0x0004), PlayRig::screen(Seal::row, 0));
    EXPECT_EQ(s.word(0x0006), PlayRig::screen(Seal::row, 0) | 0x1000);
}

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
    Seal none(10);
    rooms::seal_entrance(*none.m);
    for (int c = 0; c < 40; ++c) EXPECT_EQ(none.cell(Seal::row, c), c == 11 ? 0x53 : 0) << c;
    rooms::seal_entrance(*s.m);
    EXPECT_EQ(s.cell(Seal::row, 30), 0x53);
    EXPECT_EQ(s.cell(Seal::row, 11), 0);
}

}  // namespace
