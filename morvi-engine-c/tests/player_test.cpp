// The player routine: the cell probe, the joystick's up latch, the timer, losing the player
// with its restart point, falls past the screen's bottom, top speed, the frozen player, the
// right edge, crumbling floor and the sprite correction's chained prize bytes.
#include "morvi/engine_c/player.hpp"

#include <gtest/gtest.h>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// A player at X 100, Y 100 with no fine scroll probes row 6 and column 9: the head, middle,
// feet and below rows are screen rows 6, 7, 8 and 9, columns 9-11.
constexpr int below_row = 9;
constexpr int first_column = 9;
constexpr std::uint8_t floor_code = 1;

// Puts the player at X 100, Y 100 with a timer high byte of 9, so the timer cannot run out within
// these tests, and marks code 1 solid; each test then adds floor, joystick and frames.
struct Player : PlayRig {
    Player() {
        set(sprite_x_0070, 100);
        set(sprite_y_0078, 100);
        set(timer_high_00cb, 0x09);  // time enough
        set_attribute(floor_code, cell_bit::solid);
        // Zeroes all 36 speed entries, speed_8d1b to +35, so walking moves nothing unless a test
        // fills the table.
        for (int k = 0; k < 36; ++k) set(static_cast<morvi::Addr>(speed_8d1b + k), 0);
    }
    void stand_on_floor() {
        // Fills the three probed columns, 9 to 11, of the row under the feet with the solid code.
        for (int c = 0; c < 3; ++c) set_cell(below_row, first_column + c, floor_code);
    }
    // The joystick is active low: 0xfe holds up, 0xf7 right, 0xef fire only and 0xff nothing.
    void hold(std::uint8_t active_low) { m->joystick = active_low; }
    void frame() { player::update(*m); }
};

// At Y 65, one below the threshold in the name, the probe leaves the twelve stored codes as they
// were and zeroes all twelve attributes.
TEST(PlayerProbe, ClearsOnlyTheAttributesAboveY66) {
    Player p;
    for (int k = 0; k < 12; ++k) {
        p.set(static_cast<morvi::Addr>(probe_codes_0039 + k), 0x40);
        p.set(static_cast<morvi::Addr>(probe_attrs_0045 + k), 0x41);
    }
    p.set(sprite_y_0078, 65);
    player::probe_cells(*p.m);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.get(static_cast<morvi::Addr>(probe_codes_0039 + k)), 0x40);
        EXPECT_EQ(p.get(static_cast<morvi::Addr>(probe_attrs_0045 + k)), 0);
    }
}

// Codes are stored three to a row, head row first: index 1 (0x003a) is the head row's centre and
// indexes 6-8 are the row below the feet, so index 7 (0x0040) is the cell under the centre.
TEST(PlayerProbe, ReadsTheTwelveCellsAndProbesRow23FromY240) {
    Player p;
    p.stand_on_floor();
    p.set_cell(below_row - 3, first_column + 1, 0x77);  // head row, centre
    p.set_attribute(0x77, 0x20);
    player::probe_cells(*p.m);
    EXPECT_EQ(p.get(probe_row_008f), 6);
    EXPECT_EQ(p.get(probe_column_00db), first_column);
    EXPECT_EQ(p.get(0x003a), 0x77);
    EXPECT_EQ(p.get(0x0046), 0x20);
    for (int k = 6; k <= 8; ++k)
        EXPECT_EQ(p.get(static_cast<morvi::Addr>(probe_codes_0039 + k)), 1) << k;
    // The stored cell address points at row 5, one above the head row, at the first probed column.
    EXPECT_EQ(p.word(cell_address_0310), PlayRig::screen(5, first_column));
    EXPECT_EQ(p.word(below_row_00e4), PlayRig::screen(below_row, 0));

    // Any Y from 240 upwards pins the probe row at 23, the screen's last row.
    for (const int y : {240, 255}) {
        p.set(sprite_y_0078, static_cast<std::uint8_t>(y));
        player::probe_cells(*p.m);
        EXPECT_EQ(p.get(probe_row_008f), 23) << y;
    }
    // A carried player sees nothing below the feet.
    p.set(sprite_y_0078, 100);
    p.set(carried_002f, 0x60);
    player::probe_cells(*p.m);
    EXPECT_EQ(p.get(0x0040), 0);
    EXPECT_EQ(p.get(0x004c), 0);
}

// Up sets bit 0 beside the held latch bit 7 (0x80 to 0x81); fire alone clears the latch and sets
// bit 4 in both bytes; an RTS opcode (0x60) at the routine's entry makes the read return false and
// leave 0x0031 unchanged.
TEST(PlayerJoystick, KeepsTheUpLatchWhileUpIsHeldAndIsSwitchedOffByRts) {
    Player p;
    p.set(joystick_0031, 0x80);
    p.m->joystick = 0xfe;  // up
    EXPECT_TRUE(player::read_joystick(*p.m));
    EXPECT_EQ(p.get(joystick_0031), 0x81);
    p.m->joystick = 0xef;  // fire only: the latch goes
    EXPECT_TRUE(player::read_joystick(*p.m));
    EXPECT_EQ(p.get(joystick_0031), 0x10);
    EXPECT_EQ(p.get(fire_0032), 0x10);
    p.set(joystick_routine_8f95, 0x60);
    p.m->joystick = 0xfb;
    EXPECT_FALSE(player::read_joystick(*p.m));
    EXPECT_EQ(p.get(joystick_0031), 0x10);
}

// A jump shows as vertical_0017 going to 1; clearing it stands for landing, and only releasing up
// (0xff) and pressing again starts a new jump.
TEST(PlayerJump, HoldingUpAfterLandingDoesNotJumpAgain) {
    Player p;
    p.stand_on_floor();
    p.hold(0xfe);
    p.frame();
    EXPECT_EQ(p.get(vertical_0017), 1);
    // Landed again with up still held: no second jump.
    p.set(vertical_0017, 0);
    p.frame();
    EXPECT_EQ(p.get(vertical_0017), 0);
    p.hold(0xff);
    p.frame();
    EXPECT_EQ(p.get(vertical_0017), 0);
    p.hold(0xfe);
    p.frame();
    EXPECT_EQ(p.get(vertical_0017), 1);
}

// From Y 250 a fall of 10 gives 260: with room_state 0 the player is lost with code 255, and in a
// room (0x80) Y wraps to 260 - 256 = 4 and one fall is counted.
TEST(PlayerFall, PastY255LosesThePlayerOnTheMapAndWrapsInARoom) {
    for (const int room : {0x00, 0x80}) {
        SCOPED_TRACE(room);
        Player p;
        p.set(room_state_00c8, static_cast<std::uint8_t>(room));
        p.set(sprite_y_0078, 250);
        p.set(vertical_0017, 0xff);
        p.set(jump_step_0034, 1);
        p.set(jump_speed_8d5c, 10);
        p.frame();
        if (room == 0) {
            EXPECT_EQ(p.get(loss_0099), 255);
            EXPECT_EQ(p.get(inactive_0020), 255);
        } else {
            EXPECT_EQ(p.get(loss_0099), 0);
            EXPECT_EQ(p.get(sprite_y_0078), 4);
            EXPECT_EQ(p.get(fall_count_001c), 1);
        }
    }
}

// Entry k holds k, so moved_0036 shows which entry was read: at speed 31 it is 32 + (frame & 3),
// e.g. frame counter 5 reads entry 33, and the speed stays 31.
TEST(PlayerWalk, TopSpeedFollowsTheFrameCounterThroughEntries32To35) {
    Player p;
    p.stand_on_floor();
    for (int k = 0; k < 36; ++k)
        p.set(static_cast<morvi::Addr>(speed_8d1b + k), static_cast<std::uint8_t>(k));
    p.set(speed_0033, 31);
    p.set(motion_0015, 0xff);
    p.set(sprite_x_0070, 20);
    p.hold(0xf7);  // right
    for (int f = 0; f < 6; ++f) {
        p.frame();
        const int frame = p.get(frame_counter_00c5);
        EXPECT_EQ(p.get(moved_0036), 32 + (frame & 3)) << f;
        EXPECT_EQ(p.get(speed_0033), 31);
    }
}

// With auto scroll on the sprite stays at X 100 and the fine scroll drops by 3 each frame: 7 to 4,
// then 1, then -2, which wraps to 6 and sets bit 7 of coarse_0014.
TEST(PlayerWalk, AutoScrollFreezesThePlayerAndScrollsThreePixels) {
    Player p;
    p.stand_on_floor();
    p.set(auto_scroll_3705, 1);
    p.set(fine_scroll_0067, 7);
    p.set(speed_0033, 4);
    p.hold(0xf7);
    p.frame();
    EXPECT_EQ(p.get(sprite_x_0070), 100);
    EXPECT_EQ(p.get(fine_scroll_0067), 4);
    EXPECT_EQ(p.get(coarse_0014), 0);
    p.frame();
    p.frame();
    EXPECT_EQ(p.get(fine_scroll_0067), 6);  // 4 - 3 - 3 wraps within the eight pixels
    EXPECT_EQ(p.get(coarse_0014), 0x80);
}

// Entry 6 is the only non-zero speed, so the move of 8 takes X from 48 to 56; a second step would
// reach 64, so X stays at 56 and the low bits of x_high stay 7.
TEST(PlayerWalk, WithTheMapColumnAtZeroWalksToTheRightEdgeAndStopsBelow58) {
    Player p;
    p.set(map_column_0021, 0);
    p.set(x_high_0088, 0x07);
    p.set(motion_0015, 0xff);
    p.set(scrolls_0016, 0xff);
    p.set(speed_0033, 5);
    p.set(speed_8d1b + 6, 8);
    p.set(sprite_y_0078, 60);  // above the probe, nothing blocks
    p.hold(0xf7);
    p.set(sprite_x_0070, 48);
    p.frame();
    EXPECT_EQ(p.get(sprite_x_0070), 56);
    EXPECT_EQ(p.get(scroll_pixels_00f8), 0);  // the playfield does not scroll
    // The speed is set back to 5 so the second frame reads the same entry.
    p.set(speed_0033, 5);
    p.frame();
    EXPECT_EQ(p.get(sprite_x_0070), 56);
    EXPECT_EQ(p.get(x_high_0088) & 0x07, 0x07);
}

// A crumbling cell under the feet fills slot 15 first, storing its screen address as separate low
// and high bytes; the same cell on the next frame leaves the count at 1 and slot 14 empty.
TEST(PlayerCrumble, RefusesTheSameCellTwiceAndASeventeenthSlot) {
    Player p;
    p.set_cell(below_row, first_column + 1, 0x52);
    p.set_attribute(0x52, cell_bit::solid | cell_bit::crumbling);
    p.frame();
    EXPECT_EQ(p.get(crumbles_running_006b), 1);
    EXPECT_EQ(p.get(crumble_state_8d98 + 15), 1);
    EXPECT_EQ(p.word(crumble_low_8da8 + 15) & 0xff,
              PlayRig::screen(below_row, first_column + 1) & 0xff);
    EXPECT_EQ(p.get(crumble_high_8db8 + 15), PlayRig::screen(below_row, first_column + 1) >> 8);
    p.frame();
    EXPECT_EQ(p.get(crumbles_running_006b), 1);
    EXPECT_EQ(p.get(crumble_state_8d98 + 14), 0);

    Player busy;
    busy.set_cell(below_row, first_column, 0x52);
    busy.set_attribute(0x52, cell_bit::solid | cell_bit::crumbling);
    // All sixteen slots at state 2 leave no room, so no crumble starts.
    for (int o = 0; o < 16; ++o) busy.set(static_cast<morvi::Addr>(crumble_state_8d98 + o), 2);
    busy.frame();
    EXPECT_EQ(busy.get(crumbles_running_006b), 0);
}

// Timer 0100 in BCD becomes 0099 on a zero tick and the tick reloads to 40; the multi prize count
// drops there and again when the tick reaches 20, 20 frames later.
TEST(PlayerTimer, CountsDownInBcdEvery41FramesAndRunsOut) {
    Player p;
    p.stand_on_floor();
    p.set(timer_00ca, 0x00);
    p.set(timer_high_00cb, 0x01);
    p.set(timer_tick_00c9, 0);
    p.set(multi_prize_0202, 2);
    p.frame();
    EXPECT_EQ(p.get(timer_00ca), 0x99);
    EXPECT_EQ(p.get(timer_high_00cb), 0x00);
    EXPECT_EQ(p.get(timer_tick_00c9), 40);
    EXPECT_EQ(p.get(multi_prize_0202), 1);
    for (int f = 0; f < 19; ++f) p.frame();
    EXPECT_EQ(p.get(timer_tick_00c9), 21);
    p.frame();
    EXPECT_EQ(p.get(timer_tick_00c9), 20);
    EXPECT_EQ(p.get(multi_prize_0202), 0);

    // A zero timer on a zero tick loses the player with code 40 and does not reload the tick.
    p.set(timer_00ca, 0);
    p.set(timer_high_00cb, 0);
    p.set(timer_tick_00c9, 0);
    p.frame();
    EXPECT_EQ(p.get(loss_0099), 40);
    EXPECT_EQ(p.get(timer_tick_00c9), 0);
}

// One stage, map column and restart column before and after a kill.
struct KillCase {
    std::uint8_t stage;
    std::uint8_t column;
    std::uint8_t restart_before;
    std::uint8_t restart_after;
};
// Each stage has a column threshold: from it upwards an empty restart column takes the stage's
// value, below it stays 0, and a restart column already set is kept.
constexpr KillCase kill_cases[] = {
    {0x24, 153, 0, 0x78},    {0x24, 152, 0, 0}, {0x25, 234, 0, 0xbd}, {0x25, 233, 0, 0},
    {0x01, 128, 0, 0x59},    {0x01, 127, 0, 0}, {0x01, 0, 0, 0x59},  // column 0 wraps to 255
    {0x01, 200, 0x33, 0x33},
};

TEST(PlayerKill, SetsTheLossAndTheRestartPointByStageThreshold) {
    for (const auto& c : kill_cases) {
        SCOPED_TRACE(testing::Message() << "stage " << int{c.stage} << " column " << int{c.column});
        Player p;
        p.set(stage_00fc, c.stage);
        p.set(map_column_0021, c.column);
        p.set(restart_column_cbf3, c.restart_before);
        player::kill(*p.m, 254);
        EXPECT_EQ(p.get(loss_0099), 254);
        EXPECT_EQ(p.get(inactive_0020), 254);
        EXPECT_EQ(p.get(restart_column_cbf3), c.restart_after);
    }
}

// The scroll of 3 in control2 is subtracted from every X byte: 0x008b gives 2 - 3 = 255 with a
// borrow, so 0x008a gives 10 - 3 - 1 = 6, while 0x0089 gives 10 - 3 = 7 without one; sprite 3's 1
// - 3 wraps to 254 and toggles its bit 8, giving 0x08 in x_high.
TEST(PlayerSprites, PrizeXBytesTakeAChainedBorrowAndObjectsToggleTheirBit8) {
    Player p;
    p.set(inactive_0020, 1);  // inactive: only the correction runs
    p.m->vic[vic_reg::control2_d016] = 3;
    p.set(0x008b, 2);
    p.set(0x008a, 10);
    p.set(prize_x_0089, 10);
    p.set(0x0073, 1);
    p.set(0x0074, 50);
    // Sprites 5-7 start at 100 so none of them wraps.
    for (int k = 5; k <= 7; ++k) p.set(static_cast<morvi::Addr>(sprite_x_0070 + k), 100);
    p.frame();
    EXPECT_EQ(p.get(scrolled_00fa), 3);
    EXPECT_EQ(p.get(0x008b), 255);
    EXPECT_EQ(p.get(0x008a), 6);
    EXPECT_EQ(p.get(prize_x_0089), 7);
    EXPECT_EQ(p.get(0x0073), 254);
    EXPECT_EQ(p.get(0x0074), 47);
    EXPECT_EQ(p.get(x_high_0088), 0x08);
}

// The four scratch bytes from block_000e onwards must come out of a frame unchanged.
TEST(PlayerUpdate, KeepsTheSharedScratchPointers) {
    Player p;
    p.stand_on_floor();
    for (int i = 0; i < 4; ++i)
        p.set(static_cast<morvi::Addr>(block_000e + i), static_cast<std::uint8_t>(0x11 * (i + 1)));
    p.frame();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.get(static_cast<morvi::Addr>(block_000e + i)), 0x11 * (i + 1));
}

TEST(PlayerCells, TheExitStopsThePlayerAndAnEntranceStartsARoom) {
    Player exit;
    // The exit code in the feet row's centre cell ends the stage with 1 and stops the player.
    exit.set_cell(below_row - 1, first_column + 1, 0xd9);
    exit.frame();
    EXPECT_EQ(exit.get(stage_exit_0098), 1);
    EXPECT_EQ(exit.get(inactive_0020), 1);

    Player room;
    room.stand_on_floor();
    // An entrance under the feet at stage 7 saves the stage, fine scroll, Y 100, column 9 and the
    // below row's address, and sprite colour 3 comes back as 0xf3.
    room.set_cell(below_row, first_column + 2, 0x8f);
    room.set(stage_00fc, 7);
    room.set(fine_scroll_0067, 5);
    room.m->vic[vic_reg::sprite_colour(4)] = 0x03;
    room.frame();
    EXPECT_EQ(room.get(room_state_00c8), 0xff);
    EXPECT_EQ(room.get(effect_request_00d5), 8);
    EXPECT_EQ(room.get(saved_stage_0129), 7);
    EXPECT_EQ(room.get(saved_scroll_012a), 5);
    EXPECT_EQ(room.get(room_save_0110), 100);
    EXPECT_EQ(room.get(0x012d), 0xf3);
    EXPECT_EQ(room.get(0x0200), first_column);
    EXPECT_EQ(room.word(saved_row_027f), PlayRig::screen(below_row, 0));

    Player last;
    last.stand_on_floor();
    last.set_cell(below_row, first_column, 0x8f);
    // At stage 0x53 the same entrance ends the stage with 0xff instead of opening a room.
    last.set(stage_00fc, 0x53);
    last.frame();
    EXPECT_EQ(last.get(stage_exit_0098), 0xff);
    EXPECT_EQ(last.get(room_state_00c8), 0);
}

}  // namespace

}  // namespace engine_c
