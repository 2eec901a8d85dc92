// Group formation: rows, columns, pairs and the 2 x 2 block placed from their leader, the
// members' frames and defeat following the leader's, and the registers handed back.
#include "morvi/engine_c/bosses.hpp"

#include <gtest/gtest.h>

#include "detail/play_addr.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

struct Group : PlayRig {
    // Leader 7 with members 6 and 5 in its list.
    Group(std::uint8_t shape, std::uint8_t count) {
        set(group_list_02a4 + 7, 7);
        set(group_list_02a4 + 11, 6);
        set(group_list_02a4 + 15, 5);
        set_slot(members_0259, 7, count);
        set_slot(shape_025e, 7, shape);
    }
};

TEST(BossesRow, MembersStandToTheRightAndCrossBit8) {
    Group g(0, 2);
    g.set_slot(sprite_x_0070, 7, 220);
    g.set_slot(sprite_y_0078, 7, 90);
    g.set_slot(sprite_frame_0080, 7, 0xff);
    const auto regs = bosses::form_groups(*g.m);
    EXPECT_EQ(g.slot(sprite_x_0070, 6), 244);
    EXPECT_EQ(g.slot(sprite_x_0070, 5), 12);
    EXPECT_EQ(g.get(x_high_0088), 0x20);  // only the second member passed 255
    EXPECT_EQ(g.slot(sprite_y_0078, 6), 90);
    EXPECT_EQ(g.slot(sprite_y_0078, 5), 90);
    EXPECT_EQ(g.slot(sprite_frame_0080, 6), 0x00);
    EXPECT_EQ(g.slot(sprite_frame_0080, 5), 0x02);  // the carry of the first addition adds one
    EXPECT_EQ(regs, 0x050300u);  // A: slot 4 leads no group; Y: the last list byte
}

TEST(BossesColumn, MembersStandUpwards) {
    Group g(0x90, 2);
    g.set_slot(sprite_x_0070, 7, 40);
    g.set_slot(sprite_y_0078, 7, 100);
    g.set(x_high_0088, 0x80);
    g.set_slot(object_state_1800, 7, 5);
    bosses::form_groups(*g.m);
    EXPECT_EQ(g.slot(sprite_y_0078, 6), 79);
    EXPECT_EQ(g.slot(sprite_y_0078, 5), 58);
    EXPECT_EQ(g.slot(sprite_x_0070, 5), 40);
    EXPECT_EQ(g.get(x_high_0088), 0xe0);
    EXPECT_EQ(g.slot(object_state_1800, 6), 1);
    EXPECT_EQ(g.slot(object_state_1800, 5), 1);
}

TEST(BossesPair, TheMemberStands21LinesLowerOrAt253) {
    struct Case {
        std::uint8_t leader_y, member_y;
    };
    constexpr Case cases[] = {{10, 253}, {11, 32}, {234, 255}, {235, 253}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.leader_y});
        Group g(0x80, 1);
        g.set_slot(sprite_y_0078, 7, c.leader_y);
        bosses::form_groups(*g.m);
        EXPECT_EQ(g.slot(sprite_y_0078, 6), c.member_y);
        EXPECT_EQ(g.get(pair_first_0061), 6);
        EXPECT_EQ(g.get(pair_top_0030), 12);  // shifted left at the end
        EXPECT_EQ(g.get(reuse_line_0063), std::min(c.member_y + 19, 255));
    }
}

TEST(BossesBlock, SpritesSevenToFourFormASquare) {
    Group g(1, 3);
    g.set(group_list_02a4 + 19, 4);
    g.set_slot(sprite_x_0070, 7, 240);
    g.set_slot(sprite_y_0078, 7, 120);
    g.set(x_high_0088, 0x80);
    bosses::form_groups(*g.m);
    EXPECT_EQ(g.slot(sprite_x_0070, 6), 240);
    EXPECT_EQ(g.slot(sprite_x_0070, 5), 8);
    EXPECT_EQ(g.slot(sprite_x_0070, 4), 8);
    EXPECT_EQ(g.get(x_high_0088), 0xc0);  // bits 4 and 5 inverted past 255
    EXPECT_EQ(g.slot(sprite_y_0078, 4), 120);
    EXPECT_EQ(g.slot(sprite_y_0078, 5), 99);
    EXPECT_EQ(g.slot(sprite_y_0078, 6), 99);
}

}  // namespace

}  // namespace engine_c
