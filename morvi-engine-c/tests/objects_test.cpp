// Objects and spawning: the spawn list's skip and stop, the end of a list without an end
// marker, the slot replaced when all are busy, groups spawned and removed together, placement,
// the screen edges, the platform the player stands on and the object that carries the player.
#include "morvi/engine_c/objects.hpp"

#include <gtest/gtest.h>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// The address that records() fills with spawn records; the Spawner constructor stores it in the
// word at spawn_list_009a, and objects::update and scan_spawn_list read the list through that
// word.
constexpr morvi::Addr spawn_list = 0x7000;

// A PlayRig set up so objects::update can spawn. The byte at lift_y_4c19 + 3 is 120, the Y the
// spawned object gets below. Type 1's bytes reappear in the spawned slot as frame 0x40, colour
// 0x05, class 2 and item frame 0x41.
struct Spawner : PlayRig {
    Spawner() {
        set_word(spawn_list_009a, spawn_list);
        set(0x7510, 0x02);  // the group lists' page
        set(lift_y_4c19 + 3, 120);
        set_type(1, {0x40, 0x01, 0x05, 2, 0x41, 0x42, 0x43, 0x44, 0, 0x10, 0, 0x71});
    }
    // Each record is three bytes laid end to end from spawn_list. The first byte is the map
    // column, where 0xff marks the end, and the third is the type, as the group test's type 2
    // record shows.
    void records(std::initializer_list<std::array<std::uint8_t, 3>> list) {
        // i counts bytes, not records, so record r starts at spawn_list + 3 * r.
        int i = 0;
        for (const auto& r : list) {
            for (std::size_t k = 0; k < 3; ++k)
                set(static_cast<morvi::Addr>(spawn_list + static_cast<std::size_t>(i) + k), r[k]);
            i += 3;
        }
    }
};

// A first byte of 0xff ends the list at once: spawn_index_02dd stays at its byte offset of 0 and
// no shown bit is set.
TEST(ObjectsSpawn, AListThatStartsWithItsEndSpawnsNothing) {
    Spawner s;
    s.records({{0xff, 0, 0}});
    s.set(spawn_index_02dd, 0);
    objects::update(*s.m);
    EXPECT_EQ(s.get(spawn_index_02dd), 0);
    EXPECT_EQ(s.get(shown_007a), 0);
}

// With map column 20, the records at columns 5 and 20 are passed over, so the index moves 6 bytes
// (two records of 3). The record at column 23 is not yet due and is left waiting, with nothing
// spawned.
TEST(ObjectsSpawn, SkipsRecordsBehindTheScrollAndStopsAtOnesAhead) {
    Spawner s;
    s.set(map_column_0021, 20);
    // Columns 5 and 20 lie behind the spawn column 21; 23 lies ahead.
    s.records({{5, 3, 1}, {20, 3, 1}, {23, 3, 1}, {0xff, 0, 0}});
    objects::update(*s.m);
    EXPECT_EQ(s.get(spawn_index_02dd), 6);
    EXPECT_EQ(s.get(shown_007a), 0);
    EXPECT_EQ(objects::scan_spawn_list(*s.m), 2);

    // At map column 22 the column 23 record comes due. The index moves on to 9 and the new object
    // goes to slot 7 (bit 0x80 of shown_007a), taking Y 120 and type 1's frame, class, item frame
    // and colour.
    s.set(map_column_0021, 22);
    objects::update(*s.m);
    EXPECT_EQ(s.get(spawn_index_02dd), 9);
    EXPECT_EQ(s.get(shown_007a), 0x80);
    EXPECT_EQ(s.slot(sprite_y_0078, 7), 120);
    EXPECT_EQ(s.slot(sprite_frame_0080, 7), 0x40);
    EXPECT_EQ(s.slot(class_0209, 7), 2);
    EXPECT_EQ(s.slot(item_frame_020e, 7), 0x41);
    EXPECT_EQ(s.m->vic[vic_reg::sprite_colour(7)], 0x05);
    // The type leaves sprite 7's multicolour bit clear.
    EXPECT_EQ(s.m->vic[vic_reg::sprite_multicolour_d01c] & 0x80, 0);  // single colour
    // A low byte of 72 with slot 7's bit set in x_high_0088 places the object at X 256 + 72 = 328.
    EXPECT_EQ(s.slot(sprite_x_0070, 7), 72);                          // the right edge
    EXPECT_EQ(s.get(x_high_0088), 0x80);
}

// 256 bytes of 1 hold no 0xff end marker, and every record's column 1 lies behind column 100.
// update must still return, with no slot shown.
TEST(ObjectsSpawn, AListWithoutEndBehindTheScrollEndsTheFrame) {
    Spawner s;
    for (int i = 0; i < 256; ++i) s.set(static_cast<morvi::Addr>(spawn_list + i), 1);
    s.set(map_column_0021, 100);
    objects::update(*s.m);  // returns although every record is skipped
    EXPECT_EQ(s.get(shown_007a), 0);
}

// One replacement case: slots 4 to 7 are all busy. x and high give their X, state gives
// object_state_1800, and replaced is the slot spawn_next must reuse.
struct ReplaceCase {
    const char* what;
    std::array<std::uint8_t, 4> x;  // slots 4, 5, 6, 7
    std::uint8_t high;              // $0088
    std::array<std::uint8_t, 4> state;
    std::uint8_t replaced;
};
// Observed order: a slot in state 5 wins first. Otherwise the highest slot whose X is 376 or more
// wins, for example slot 5 at 256 + 120 over slot 4 at 386 in the third case. Otherwise the
// smallest X wins, with ties going to the higher slot, so four X of 356 pick slot 7.
constexpr ReplaceCase replace_cases[] = {
    {"a defeated object first", {10, 20, 30, 40}, 0x00, {0, 5, 0, 0}, 5},
    {"far right off screen, highest slot", {130, 120, 130, 130}, 0xf0, {0, 0, 0, 0}, 7},
    {"far right off screen, slot 5", {130, 120, 100, 10}, 0x30, {0, 0, 0, 0}, 5},
    {"the leftmost on screen", {50, 20, 30, 40}, 0x00, {0, 0, 0, 0}, 5},
    {"a tie goes to the higher slot", {20, 20, 30, 40}, 0x00, {0, 0, 0, 0}, 5},
    {"all between 256 and 375", {100, 100, 100, 100}, 0xf0, {0, 0, 0, 0}, 7},
};

TEST(ObjectsSpawn, ReplacesABusySlotInTheEditionsOrder) {
    for (const auto& c : replace_cases) {
        SCOPED_TRACE(c.what);
        Spawner s;
        // 0xf0 marks slots 4 to 7 as shown, so spawn_next has no free slot and must replace one.
        s.set(shown_007a, 0xf0);
        s.set(x_high_0088, c.high);
        for (int k = 0; k < 4; ++k) {
            s.set_slot(sprite_x_0070, 4 + k, c.x[static_cast<std::size_t>(k)]);
            s.set_slot(object_state_1800, 4 + k, c.state[static_cast<std::size_t>(k)]);
        }
        // The type must be selected before spawn_next. The chosen slot comes back both in the
        // result's slot field and in chosen_00f1.
        objects::select_type(*s.m, 1);
        EXPECT_EQ(objects::spawn_next(*s.m).slot, c.replaced);
        EXPECT_EQ(s.get(chosen_00f1), c.replaced);
    }
}

// Slot 5 is already busy, so type 2's three sprites go to slots 7, 6 and 4, with 7 as leader. Each
// member's group_leader_02b4 entry names 7. The leader's list entries sit four bytes apart from
// group_list_02a4 + 7.
TEST(ObjectsGroups, AGroupSpawnsInOneFrameAndGoesWhenItsLeaderIsReplaced) {
    Spawner s;
    // Type 2: three sprites (byte 19 = 2).
    std::array<std::uint8_t, 21> record{0x50, 0x00, 0x03, 2};
    record[19] = 2;
    s.set_type(2, record);
    s.set(map_column_0021, 9);
    s.records({{10, 3, 2}, {0xff, 0, 0}});
    s.set(shown_007a, 0x20);  // slot 5 is busy
    objects::update(*s.m);
    EXPECT_EQ(s.get(shown_007a), 0xf0);
    for (const int member : {7, 6, 4}) EXPECT_EQ(s.slot(group_leader_02b4, member), 7) << member;
    EXPECT_EQ(s.get(group_list_02a4 + 7), 7);
    EXPECT_EQ(s.get(group_list_02a4 + 7 + 4), 6);
    EXPECT_EQ(s.get(group_list_02a4 + 7 + 8), 4);
    // After three entries of four bytes, the store byte ends 12 past 0xa4, the low byte of
    // group_list_02a4.
    EXPECT_EQ(s.get(group_store_750f), 0xa4 + 12);

    // Replacing the leader takes the members' slots as well.
    s.set(x_high_0088, 0);
    s.set_slot(sprite_x_0070, 7, 10);
    s.set_slot(sprite_x_0070, 4, 200);
    s.set_slot(sprite_x_0070, 6, 200);
    s.set_slot(sprite_x_0070, 5, 200);
    objects::select_type(*s.m, 1);
    const auto spawned = objects::spawn_next(*s.m);
    EXPECT_EQ(spawned.slot, 7);
    EXPECT_EQ(s.get(shown_007a), 0xa0);  // 7 again and the unrelated 5
    EXPECT_EQ(s.slot(group_leader_02b4, 6), 0);
    EXPECT_EQ(s.slot(group_leader_02b4, 4), 0);
}

// Selecting a type with bit 7 set keeps only slots 0 to 2: 0xf7 and 0xff both become 0x07. It also
// zeroes 0x02b0, twelve bytes past group_list_02a4.
TEST(ObjectsSpawn, ATypeWithBit7ClearsEveryObjectFirst) {
    Spawner s;
    s.set_type(0x81, {0x50});
    s.set(shown_007a, 0xf7);
    s.set(x_high_0088, 0xff);
    s.set(0x02b0, 9);
    objects::select_type(*s.m, 0x81);
    EXPECT_EQ(s.get(shown_007a), 0x07);
    EXPECT_EQ(s.get(x_high_0088), 0x07);
    EXPECT_EQ(s.get(0x02b0), 0);
}

// Placement 0xff takes X from the map column. j = 40 - 4 + 1 + 1 = 38, and 8 * 38 | 7 = 311. That
// stores 55 in the low byte and sets slot 6's bit 0x40 in x_high_0088, because 311 is over 255.
TEST(ObjectsSpawn, PlacesByMapColumnOrLeavesThePlaceToTheCaller) {
    Spawner s;
    s.set(map_column_0021, 40);
    s.set(restart_column_cbf3, 4);  // j = 40 - 4 + 1, and one more
    s.set(placement_00f6, 0xff);
    objects::select_type(*s.m, 1);
    objects::init_slot(*s.m, 6);
    EXPECT_EQ(s.slot(sprite_x_0070, 6), (8 * 38 | 7) & 0xff);
    EXPECT_EQ(s.get(x_high_0088) & 0x40, 0x40);  // j has bit 5

    // Placement 0x80 leaves X to the caller: slot 5 keeps 77 and is not marked shown. init_slot
    // returns 2 and placement_00f6 drops to 1.
    s.set(placement_00f6, 0x80);
    s.set_slot(sprite_x_0070, 5, 77);
    EXPECT_EQ(objects::init_slot(*s.m, 5), 2);
    EXPECT_EQ(s.get(placement_00f6), 1);
    EXPECT_EQ(s.slot(sprite_x_0070, 5), 77);
    EXPECT_EQ(s.get(shown_007a) & 0x20, 0);
}

// One edge case for slot 6: its edge mode, class byte, low X, whether its bit 8 is set, its Y, and
// whether cull_offscreen must remove it.
struct EdgeCase {
    const char* what;
    std::uint8_t edge;
    std::uint8_t class_byte;
    std::uint8_t x;
    bool high;
    std::uint8_t y;
    bool removed;
};
// Edge 0 removes a slot with X from 346 to 471 inclusive, but keeps 345 and 472. At low X 7 it
// removes class 1 and keeps class 2. Edge 0xff removes at Y 21 but not at 22.
constexpr EdgeCase edge_cases[] = {
    {"edge 0 at X 346", 0, 2, 90, true, 100, true},
    {"edge 0 at X 471", 0, 2, 215, true, 100, true},
    {"edge 0 at X 345", 0, 2, 89, true, 100, false},
    {"edge 0 at X 472", 0, 2, 216, true, 100, false},
    {"edge 0, class 1, at X 7", 0, 1, 7, false, 100, true},
    {"edge 0, class 2, at X 7", 0, 2, 7, false, 100, false},
    {"edge 0, class 0, at X 8", 0, 0, 8, false, 100, false},
    {"edge -1 at the top", 0xff, 2, 100, false, 21, true},
    {"edge -1 below the top", 0xff, 2, 100, false, 22, false},
};

// Slot 6 is also the ridden slot. A removal must clear its x_high_0088 bit and drop riding_001f to
// 0.
TEST(ObjectsEdges, RemovesObjectsAtTheScreensEdgesByEdgeMode) {
    for (const auto& c : edge_cases) {
        SCOPED_TRACE(c.what);
        PlayRig r;
        r.set(shown_007a, 0x40);
        r.set(x_high_0088, c.high ? 0x40 : 0);
        r.set_slot(edge_mode_024f, 6, c.edge);
        r.set_slot(class_0209, 6, c.class_byte);
        r.set_slot(sprite_x_0070, 6, c.x);
        r.set_slot(sprite_y_0078, 6, c.y);
        r.set(ridden_slot_0022, 6);
        r.set(riding_001f, 1);
        objects::cull_offscreen(*r.m);
        EXPECT_EQ(r.get(shown_007a) == 0, c.removed);
        if (c.removed) {
            EXPECT_EQ(r.get(x_high_0088), 0);
            EXPECT_EQ(r.get(riding_001f), 0);
        }
    }
}

// Edge mode 1 turns slot 4 instead of removing it: at X 20 moving with direction 1 it is set to X
// 32, direction 0 and item frame 0x61. Shot slot 3 at Y 10 keeps its shown bit.
TEST(ObjectsEdges, TurnsAtTheEdgesInEdgeModeAboveZeroAndNeverRemovesTheShotAtTheTop) {
    PlayRig r;
    r.set(shown_007a, 0x18);
    r.set_slot(edge_mode_024f, 4, 1);
    r.set_slot(sprite_x_0070, 4, 20);
    r.set_slot(sprite_y_0078, 4, 100);
    r.set_slot(direction_0268, 4, 1);
    r.set_slot(item_frame_020e, 4, 0x61);
    r.set_slot(sprite_y_0078, 3, 10);
    r.set_slot(sprite_x_0070, 3, 100);
    objects::cull_offscreen(*r.m);
    EXPECT_EQ(r.slot(sprite_x_0070, 4), 32);
    EXPECT_EQ(r.slot(direction_0268, 4), 0);
    EXPECT_EQ(r.slot(sprite_frame_0080, 4), 0x61);
    EXPECT_EQ(r.get(shown_007a), 0x18);
}

// Slots 5 to 7 form a group led by 7, all with edge mode 0xff. Member 6 at Y 10 removes nothing.
// Once leader 7 reaches Y 15, the whole group of 0xe0 goes in one pass.
TEST(ObjectsEdges, ALeaderAtTheTopTakesItsGroupAndAMemberStays) {
    PlayRig r;
    r.set(shown_007a, 0xe0);
    r.set_slot(edge_mode_024f, 7, 0xff);
    r.set_slot(edge_mode_024f, 6, 0xff);
    r.set_slot(edge_mode_024f, 5, 0xff);
    for (const int n : {5, 6, 7}) r.set_slot(group_leader_02b4, n, 7);
    r.set(group_list_02a4 + 7, 7);
    r.set(group_list_02a4 + 11, 6);
    r.set(group_list_02a4 + 15, 5);
    r.set_slot(sprite_y_0078, 7, 100);
    r.set_slot(sprite_y_0078, 6, 10);  // a member at the top is left alone
    r.set_slot(sprite_y_0078, 5, 100);
    objects::cull_offscreen(*r.m);
    EXPECT_EQ(r.get(shown_007a), 0xe0);
    r.set_slot(sprite_y_0078, 7, 15);
    objects::cull_offscreen(*r.m);
    EXPECT_EQ(r.get(shown_007a), 0x00);
}

// A third argument of 0 adds move_speed_005c: 250 + 8 = 258, giving low byte 2 and slot 5's bit
// 0x20 set. An argument of 1 subtracts it back to 250 and clears the bit.
TEST(ObjectsMoves, MoveXCarriesIntoBit8) {
    PlayRig r;
    r.set_slot(sprite_x_0070, 5, 250);
    r.set(move_speed_005c, 8);
    objects::move_x(*r.m, 5, 0);
    EXPECT_EQ(r.slot(sprite_x_0070, 5), 2);
    EXPECT_EQ(r.get(x_high_0088), 0x20);
    objects::move_x(*r.m, 5, 1);
    EXPECT_EQ(r.slot(sprite_x_0070, 5), 250);
    EXPECT_EQ(r.get(x_high_0088), 0x00);
}

// turn_around flips direction 0 to 1 and shows item_first_left_0218's frame. When no_turn_006e
// names the slot, that call leaves the direction alone and resets no_turn_006e to 0.
TEST(ObjectsMoves, TurnsAndFlipsSwapDirectionAndFrame) {
    PlayRig r;
    r.set_slot(item_frame_020e, 4, 0x30);
    r.set_slot(item_first_left_0218, 4, 0x38);
    objects::turn_around(*r.m, 4);
    EXPECT_EQ(r.slot(direction_0268, 4), 1);
    EXPECT_EQ(r.slot(sprite_frame_0080, 4), 0x38);
    r.set(no_turn_006e, 4);  // the slot that must not turn this frame
    objects::turn_around(*r.m, 4);
    EXPECT_EQ(r.slot(direction_0268, 4), 1);
    EXPECT_EQ(r.get(no_turn_006e), 0);
    // flip_vertical turns 0xff into 0x01. Here it shows item_frame_020e's 0x30 and sets home_02b8
    // to 0xff.
    r.set_slot(vertical_dir_02c1, 4, 0xff);
    objects::flip_vertical(*r.m, 4);
    EXPECT_EQ(r.slot(vertical_dir_02c1, 4), 0x01);
    EXPECT_EQ(r.slot(sprite_frame_0080, 4), 0x30);
    EXPECT_EQ(r.slot(home_02b8, 4), 0xff);
}

// With no delay, each call steps the frame by one. After item_last_right_0213's 0x12 it wraps to
// item_frame_020e's 0x10.
TEST(ObjectsAnimate, ADelayOf0StepsEveryFrameAndCountsUpToTheLastFrame) {
    PlayRig r;
    r.set_slot(item_frame_020e, 4, 0x10);
    r.set_slot(item_last_right_0213, 4, 0x12);
    r.set_slot(sprite_frame_0080, 4, 0x10);
    const std::uint8_t frames[] = {0x11, 0x12, 0x10, 0x11};
    for (const std::uint8_t f : frames) {
        objects::animate(*r.m, 4);
        EXPECT_EQ(r.slot(sprite_frame_0080, 4), f);
    }
    // A count of 127 holds the frame for 127 calls, and the 128th call steps it from 0x11 to 0x12.
    r.set_slot(anim_count_0263, 4, 127);
    for (int k = 0; k < 127; ++k) objects::animate(*r.m, 4);
    EXPECT_EQ(r.slot(sprite_frame_0080, 4), 0x11);
    objects::animate(*r.m, 4);
    EXPECT_EQ(r.slot(sprite_frame_0080, 4), 0x12);
}

// Y 249 is past 248 and Y 50 is above probe_top_7b19's 51. Both leave all nine flags from
// flags_0053 at 0; only the first returns 1.
TEST(ObjectsProbe, ClearsTheFlagsOutsideTheProbeArea) {
    for (const int y : {249, 50}) {
        SCOPED_TRACE(y);
        PlayRig r;
        r.set(probe_top_7b19, 51);
        for (int k = 0; k < 9; ++k) r.set(static_cast<morvi::Addr>(flags_0053 + k), 1);
        r.set_slot(sprite_y_0078, 5, static_cast<std::uint8_t>(y));
        EXPECT_EQ(objects::probe_background(*r.m, 5), y > 248 ? 1 : 0);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(r.get(static_cast<morvi::Addr>(flags_0053 + k)), 0);
    }
}

// The nine flags are row-major: three screen rows by columns 10, 11 and 12.
TEST(ObjectsProbe, ReadsThreeRowsByThreeColumnsAroundTheObject) {
    PlayRig r;
    r.set(probe_top_7b19, 51);
    r.set(probe_left_7b36, 21);
    r.set_attribute(1, cell_bit::solid);
    r.set_attribute(2, cell_bit::solid | cell_bit::zone | cell_bit::special);
    // X 101 - 21 = 80: column 10; Y 67 - 51 = 16: row 2, rows 3, 5 and 6 (screen 2, 4, 5).
    r.set_slot(sprite_x_0070, 4, 101);
    r.set_slot(sprite_y_0078, 4, 67);
    // Cell (2, 11) lands in flag 1, (4, 10) in flag 3, (4, 11) in flag 4 and (5, 12) in flag 8.
    // Attribute 2 yields 0x13 in the top row but 0x11 in the middle row.
    r.set_cell(2, 11, 2);
    r.set_cell(4, 10, 1);
    r.set_cell(4, 11, 2);
    r.set_cell(5, 12, 1);
    EXPECT_EQ(objects::probe_background(*r.m, 4), 0);
    const std::uint8_t expected[] = {0, 0x13, 0, 1, 0x11, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(r.get(static_cast<morvi::Addr>(flags_0053 + k)), expected[k]) << k;
    EXPECT_EQ(r.get(probe_column_000b), 10);
}

// Riding slot 5, the player moves by the platform's speed in its direction: 100 + 2 = 102, and
// back to 100 with direction 1. The height above the platform's Y is 23 with register value 0x0f
// and 18 with 0x01.
TEST(ObjectsPlatform, CarriesThePlayerAlongAndAbove) {
    PlayRig r;
    r.set(riding_001f, 1);
    r.set(ridden_slot_0022, 5);
    r.set(sprite_x_0070, 100);
    r.set_slot(sprite_x_0070, 5, 110);
    r.set_slot(sprite_y_0078, 5, 150);
    r.set_slot(speed_0240, 5, 2);
    r.m->vic[vic_reg::sprite_colour(5)] = 0x0f;
    // While riding, the ridden slot 5 is returned; otherwise the argument comes back unchanged.
    EXPECT_EQ(objects::ride_platform(*r.m, 3), 5);
    EXPECT_EQ(r.get(riding_001f), 1);
    EXPECT_EQ(r.get(sprite_x_0070), 102);
    EXPECT_EQ(r.get(sprite_y_0078), 150 - 23);
    r.m->vic[vic_reg::sprite_colour(5)] = 0x01;
    r.set_slot(direction_0268, 5, 1);
    objects::ride_platform(*r.m, 3);
    EXPECT_EQ(r.get(sprite_x_0070), 100);
    EXPECT_EQ(r.get(sprite_y_0078), 150 - 18);
    // Not standing on anything: the value comes back.
    r.set(riding_001f, 0);
    EXPECT_EQ(objects::ride_platform(*r.m, 3), 3);
}

// Slot numbers come from memory and may lie past the eight sprites: the colour register
// $27 + slot is decoded modulo 64, as the VIC does.
TEST(ObjectsPlatform, ASlotPastTheSpritesTakesItsColourRegisterModulo64) {
    // init_slot writes the type's colour to register $27 + 0x30 = 0x57, which taken modulo 64 is
    // 0x17, the Y-expand register.
    Spawner s;
    objects::select_type(*s.m, 1);
    objects::init_slot(*s.m, 0x30);
    EXPECT_EQ(s.m->vic[vic_reg::sprite_y_expand_d017], 0x05);  // the type's colour

    PlayRig r;
    r.set(riding_001f, 1);
    r.set(ridden_slot_0022, 5);
    // The Y comes from the ridden slot's group leader, 0x30, and so does the register that selects
    // the 23-pixel height.
    r.set_slot(group_leader_02b4, 5, 0x30);  // the platform's leader
    r.set_slot(sprite_y_0078, 0x30, 150);
    r.m->vic[vic_reg::sprite_y_expand_d017] = 0x0f;  // a tall leader
    objects::ride_platform(*r.m, 3);
    EXPECT_EQ(r.get(sprite_y_0078), 150 - 23);
}

// At Y 252 the carrying object takes the player off the bottom. The player's Y becomes 254,
// timer_tick_00c9 40, motion_0015 0xff and inactive_0020 0. The joystick routine byte goes back to
// 0xa9 and stage_exit_0098 is set to 1.
TEST(ObjectsCarry, CarriedOffTheBottomLeavesTheStageWithTheJoystickBack) {
    PlayRig r;
    r.set(ridden_slot_0022, 5);
    r.set_slot(group_leader_02b4, 5, 6);
    r.set_slot(sprite_x_0070, 6, 130);
    r.set(sprite_x_0070, 100);
    r.set(sprite_y_0078, 252);
    r.set(inactive_0020, 1);
    r.set(joystick_routine_8f95, 0x60);
    objects::carry_player(*r.m);
    EXPECT_EQ(r.get(timer_tick_00c9), 40);
    EXPECT_EQ(r.get(motion_0015), 0xff);
    EXPECT_EQ(r.get(sprite_y_0078), 254);
    EXPECT_EQ(r.get(inactive_0020), 0);
    EXPECT_EQ(r.get(joystick_routine_8f95), 0xa9);
    EXPECT_EQ(r.get(stage_exit_0098), 1);
}

}  // namespace

}  // namespace engine_c
