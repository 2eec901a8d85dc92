// Objects on the test game: spawning from the stage list, removal at the picture's edges, walkers,
// table movers, rising items, the freeze, the boss's script, and the player's shot.
#include "morvi/core/enemy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "object_fixture.hpp"

namespace {

using object_test::playing;
using testkit::ObjectPlacement;
using testkit::TestGame;
namespace object = testkit::object;
namespace sprite = testkit::sprite;

constexpr std::uint8_t solid_tile = testkit::tile::brick;

// Sprite registers of slot s as the game program keeps them.
int slot_x9(const GameState& s, int slot) {
    const int x =
        slot == 0 ? s.player_x_low : s.en.spr_xy[static_cast<std::size_t>(2 * (slot - 3))];
    return x + 256 * ((s.sprite_x_msb >> slot) & 1);
}
std::uint8_t y_of(const GameState& s, int slot) {
    return s.en.spr_xy[static_cast<std::size_t>(2 * (slot - 3) + 1)];
}
std::uint8_t& col(GameState& s, std::size_t table, std::size_t slot) {
    return s.en.col[8 * table + slot];
}
void place(GameState& s, int slot, int x, std::uint8_t y) {
    s.en.spr_xy[static_cast<std::size_t>(2 * (slot - 3))] = static_cast<std::uint8_t>(x & 0xff);
    s.en.spr_xy[static_cast<std::size_t>(2 * (slot - 3) + 1)] = y;
    const auto bit = static_cast<std::uint8_t>(1u << slot);
    s.sprite_x_msb = x >= 256 ? static_cast<std::uint8_t>(s.sprite_x_msb | bit)
                              : static_cast<std::uint8_t>(s.sprite_x_msb & ~bit);
    s.en.vic_me |= bit;
}
void put_tile(GameState& s, int row, int column) {
    s.screen_ram[static_cast<std::size_t>(row * 40 + column)] = solid_tile;
}

// A game whose stage 1 list is `list`.
TestGame with_list(std::vector<ObjectPlacement> list) {
    TestGame game;
    game.set_stage_objects(list);
    return game;
}

// Steps the spawn check at map columns first..last.
void scroll_to(GameState& s, int first, int last) {
    for (int c = first; c <= last; ++c) {
        s.map_column = static_cast<std::uint8_t>(c);
        enemy::spawn_step(s);
    }
}

// ---------------------------------------------------------------- spawning

TEST(Spawn, TheStageListPlacesObjectsAtTheRightEdge) {
    auto s = playing();
    scroll_to(s, 39, 44);
    EXPECT_EQ(s.en.vic_me, 0x07);
    scroll_to(s, 45, 45);
    // The crawler of column 45, row 17: slot 7 at 9-bit X 335 ($4F + 256), Y 176 + $1D.
    ASSERT_EQ(s.en.vic_me, 0x87);
    EXPECT_EQ(slot_x9(s, 7), 335);
    EXPECT_EQ(y_of(s, 7), 205);
    EXPECT_EQ(s.en.spr_ptr[4], sprite::crawler + 2);
    EXPECT_EQ(s.en.vic_col[7], 5);
    EXPECT_EQ(s.en.vic_mmc & 0x80, 0x80);  // record flags 0: multicolour, in front
    EXPECT_EQ(s.en.vic_mdp & 0x80, 0);
    EXPECT_EQ(col(s, 0, 7), 0);   // walker
    EXPECT_EQ(col(s, 15, 7), 1);  // moving left
    EXPECT_EQ(col(s, 16, 7), 1);  // index from the fall mode
    EXPECT_EQ(col(s, 14, 7), 7);  // animation count from the delay
    EXPECT_EQ(col(s, 18, 7), 5);  // colour byte
    EXPECT_EQ(s.en.v[40], 7);
    EXPECT_EQ(s.en.v[38], 3);
    EXPECT_EQ((std::array{s.en.d[33], s.en.d[34], s.en.d[35]}),
              (std::array<std::uint8_t, 3>{46, 17, object::crawler}));
    EXPECT_EQ(s.wide_stats.spawned, 1u);
    // The next one, on the platform of row 13, takes slot 6.
    scroll_to(s, 46, 62);
    EXPECT_EQ(s.en.vic_me, 0xc7);
    EXPECT_EQ(slot_x9(s, 6), 335);
    EXPECT_EQ(y_of(s, 6), 40 + 8 * 13 + 29);
}

TEST(Spawn, ColumnByteIsTheColumnPlusOne) {
    struct Case {
        std::uint8_t column_byte;
        int map_column;
        bool spawns;
    };
    constexpr Case cases[] = {{1, 0, true}, {0, 255, true}, {0, 0, false}, {2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "byte " << int{c.column_byte} << " at column " << c.map_column);
        auto s = playing(with_list({{c.column_byte, 17, object::gem}}));
        s.en.v[39] = static_cast<std::uint8_t>(c.map_column - 1);  // the column before
        scroll_to(s, c.map_column, c.map_column);
        EXPECT_EQ(s.en.vic_me == 0x87, c.spawns);
    }
}

TEST(Spawn, OnlyTheFirstOfTwoRecordsOfAColumnSpawns) {
    auto s = playing(
        with_list({{51, 17, object::crawler}, {51, 17, object::gem}, {53, 17, object::spiky}}));
    scroll_to(s, 49, 50);
    EXPECT_EQ(s.en.vic_me, 0x87);
    EXPECT_EQ(s.en.spr_ptr[4], sprite::crawler + 2);
    // The same column again looks nothing up; the next passes over the second record.
    enemy::spawn_step(s);
    scroll_to(s, 51, 52);
    EXPECT_EQ(s.en.vic_me, 0xc7);
    EXPECT_EQ(s.en.spr_ptr[3], sprite::spiky);
    EXPECT_EQ(s.en.v[38], 9);
    EXPECT_EQ(s.wide_stats.spawned, 2u);
}

TEST(Spawn, AllSpritesInUseLookNothingUpAndTheColumnIsLost) {
    auto s = playing();
    s.en.vic_me = 0xff;
    scroll_to(s, 45, 45);
    EXPECT_EQ(s.en.v[38], 0);
    EXPECT_EQ(s.en.v[39], 45);
    // Freed in the same column: it was looked at already. The next column passes it over.
    s.en.vic_me = 0x07;
    scroll_to(s, 45, 46);
    EXPECT_EQ(s.en.vic_me, 0x07);
    EXPECT_EQ(s.en.v[38], 3);
}

TEST(Spawn, BigObjectsTakeSlotSevenAndNoFreeSlotLosesTheObject) {
    const auto game =
        with_list({{10, 17, object::boss}, {11, 17, object::crawler}, {12, 17, object::block}});
    auto s = playing(game);
    const auto list = testkit::stage1_objects_address;
    // The boss goes to slot 7 although sprite 7 holds another object.
    s.en.vic_me = 0x87;
    s.en.col[141] = s.en.col[142] = s.en.col[143] = 1;
    ASSERT_TRUE(enemy::spawn_at_column(s, list, 9, 0));
    EXPECT_EQ(s.en.v[40], 7);
    EXPECT_EQ(s.en.col[7], 3);
    EXPECT_EQ(s.en.vic_me, 0xe7);
    EXPECT_EQ(slot_x9(s, 7), 335);
    EXPECT_EQ(slot_x9(s, 6), 359);
    EXPECT_EQ(slot_x9(s, 5), 383);
    EXPECT_EQ(y_of(s, 5), 205);
    EXPECT_EQ((std::array{s.en.spr_ptr[4], s.en.spr_ptr[3], s.en.spr_ptr[2]}),
              (std::array<std::uint8_t, 3>{sprite::boss, sprite::boss + 1, sprite::boss + 2}));
    EXPECT_EQ(s.en.vic_mmc & 0xe0, 0xe0);
    EXPECT_EQ(s.en.vic_col[5], 2);
    EXPECT_EQ(s.en.d[89], 40);
    EXPECT_EQ(s.en.d[81], 4);
    EXPECT_EQ((std::array{s.en.col[141], s.en.col[142], s.en.col[143]}),
              (std::array<std::uint8_t, 3>{0, 0, 0}));
    // Every object slot in use: the record is used up and lost.
    s.en.vic_me = 0xf7;
    EXPECT_TRUE(enemy::spawn_at_column(s, list, 10, 0));
    EXPECT_EQ(s.wide_stats.lost_spawns, 1u);
    EXPECT_EQ(s.wide_stats.spawned, 1u);
    EXPECT_EQ(s.en.v[38], 6);
    // A block of four: 5 and 7 on top at the row's Y, 4 and 6 21 lines under them.
    s.en.vic_me = 0x07;
    ASSERT_TRUE(enemy::spawn_at_column(s, list, 11, 0));
    EXPECT_EQ(s.en.vic_me, 0xf7);
    EXPECT_EQ((std::array{y_of(s, 4), y_of(s, 5), y_of(s, 6), y_of(s, 7)}),
              (std::array<std::uint8_t, 4>{197, 176, 197, 176}));
    EXPECT_EQ((std::array{s.en.spr_ptr[1], s.en.spr_ptr[4]}),
              (std::array<std::uint8_t, 2>{sprite::block + 3, sprite::block}));
    EXPECT_EQ(slot_x9(s, 4), 335);
    EXPECT_EQ((std::array{s.en.vic_col[4], s.en.vic_col[6]}), (std::array<std::uint8_t, 2>{7, 1}));
}

TEST(Spawn, AWidescreenStageStartPlacesTheObjectsOfTheSideColumns) {
    auto s = playing(
        with_list({{47, 17, object::crawler}, {49, 17, object::gem}, {52, 17, object::spiky}}));
    s.wide_k = 6;
    s.map_column = 45;
    enemy::spawn_step(s);
    // Columns 45..50 with back-offs 48, 40, ..., 8 from the spawn edge at 9-bit X 383, then
    // column 51 at the edge itself.
    EXPECT_EQ(s.en.vic_me, 0xe7);
    EXPECT_EQ((std::array{slot_x9(s, 7), slot_x9(s, 6), slot_x9(s, 5)}),
              (std::array{343, 359, 383}));
    EXPECT_EQ((std::array{s.en.spr_ptr[4], s.en.spr_ptr[3], s.en.spr_ptr[2]}),
              (std::array<std::uint8_t, 3>{sprite::crawler + 2, sprite::gem, sprite::spiky}));
    EXPECT_EQ(s.wide_stats.prefilled, 2u);
    EXPECT_EQ(s.wide_stats.spawned, 3u);
    EXPECT_EQ(s.wide_left.size(), 14u);  // the side columns were filled from the map
    // Later columns spawn at the widened edge only.
    auto later = playing(with_list({{53, 17, object::gem}}));
    later.wide_k = 6;
    later.en.v[54] = 1;  // the list already belongs to stage 1
    scroll_to(later, 46, 46);
    EXPECT_EQ(later.en.vic_me, 0x87);
    EXPECT_EQ(slot_x9(later, 7), 383);
    EXPECT_EQ(later.wide_stats.prefilled, 0u);
    // On the last stage the side columns play no part: the edge is at 335 again.
    auto last = playing(with_list({{47, 17, object::gem}}));
    last.stage = 34;
    last.wide_k = 6;
    ASSERT_TRUE(enemy::spawn_at_column(last, testkit::stage1_objects_address, 46, 0));
    EXPECT_EQ(slot_x9(last, 7), 335);
}

TEST(Spawn, CodeElevenIsTheHeldItemsSubstitute) {
    auto s = playing(with_list({{10, 12, object::substituted}}));
    s.anim_counter = 2;
    ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
    EXPECT_EQ(s.en.d[35], object::power_item);
    EXPECT_EQ(s.en.spr_ptr[4], sprite::power_item);
    // A hidden item: behind the background in its colour, not multicolour.
    EXPECT_EQ(s.en.vic_mdp & 0x80, 0x80);
    EXPECT_EQ(s.en.vic_mmc & 0x80, 0);
    EXPECT_EQ(s.en.vic_col[7], s.en.vic_bg1);
}

TEST(Spawn, ReadsPastTheirTablesReadOnInMemoryAsTheGameDoes) {
    // An object row past the 91 rows reads the image byte that follows the object data.
    TestGame rows = with_list({{10, 91, object::gem}});
    rows.set_byte(testkit::object_data_address + 5 + 91, 0x40);
    auto s = playing(rows);
    ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
    EXPECT_EQ(y_of(s, 7), 0x40 + 0x1d);
    // An object record at $FFF0 runs on into $0000: its bytes 16 on are those of page 0.
    TestGame game = with_list({{10, 17, object::gem}});
    game.set_byte(testkit::object_pointer_table + 2 * object::gem, 0xf0);
    game.set_byte(testkit::object_pointer_table + 2 * object::gem + 1, 0xff);
    game.set_byte(0xfff0, 0x42);  // the sprite
    game.set_byte(0xfff3, 0x01);  // a walker's type and the tables from here
    game.set_byte(0xffff, 0x5a);  // table 12
    auto past = playing(game);
    ASSERT_TRUE(enemy::spawn_at_column(past, testkit::stage1_objects_address, 9, 0));
    EXPECT_EQ(past.en.spr_ptr[4], 0x42);
    EXPECT_EQ(col(past, 12, 7), 0x5a);
    EXPECT_EQ(col(past, 13, 7), 0);  // $0000
    // A boss script at $FFFE: its entry's Y speed is the byte at $0000.
    TestGame boss_game = with_list({{10, 17, object::boss}});
    const std::uint8_t entry[] = {5, 3};
    boss_game.set_bytes(0xfffe, entry);
    auto boss = playing(boss_game);
    ASSERT_TRUE(enemy::spawn_at_column(boss, testkit::stage1_objects_address, 9, 0));
    boss.en.col[95] = 0xfe;
    boss.en.col[103] = 0xff;
    boss.en.d[83] = 0;
    boss.en.d[86] = 0;
    enemy::step_objects(boss);
    EXPECT_EQ(boss.en.d[84], 3);
    EXPECT_EQ(boss.en.d[85], 0);
}

TEST(Spawn, AListWithoutAnEndIsScannedAtMostEightySixRecords) {
    TestGame game;
    // A list of 100 records at one column below the one looked for, and no end byte.
    std::vector<std::uint8_t> endless(300);
    for (std::size_t i = 0; i < endless.size(); i += 3) endless[i] = 5;
    game.set_bytes(0x7000, endless);
    auto s = playing(game);
    EXPECT_FALSE(enemy::spawn_at_column(s, 0x7000, 200, 0));
    EXPECT_EQ(s.en.v[38], static_cast<std::uint8_t>(86 * 3));
}

// ---------------------------------------------------------------- removal

TEST(Cull, SpritesBeyondTheRightEdgeAreRemoved) {
    struct Case {
        int slot;
        int x;
        bool kept;
    };
    // 9-bit X from 346 to 495 lies beyond the right edge; 496 and more stands for the left.
    constexpr Case cases[] = {{4, 200, true},  {4, 345, true}, {4, 346, false},
                              {4, 495, false}, {4, 496, true}, {3, 400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.slot << " at " << c.x);
        auto s = playing();
        place(s, c.slot, c.x, 100);
        enemy::cull_side(s);
        const auto bit = static_cast<std::uint8_t>(1u << c.slot);
        EXPECT_EQ((s.en.vic_me & bit) != 0, c.kept);
        if (!c.kept) {
            EXPECT_EQ(s.sprite_x_msb & bit, 0);
        }
    }
}

TEST(Cull, InWidescreenTheRangeShrinksBySixColumnsEachSide) {
    struct Case {
        std::uint32_t stage;
        int x;
        bool kept;
    };
    // With six side columns: 394 + 0..447 is beyond the picture; the last stage has none.
    constexpr Case cases[] = {{1, 393, true}, {1, 394, false},  {1, 447, false},
                              {1, 448, true}, {34, 346, false}, {34, 495, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << ", X " << c.x);
        auto s = playing();
        s.wide_k = 6;
        s.stage = c.stage;
        place(s, 6, c.x, 100);
        enemy::cull_side(s);
        EXPECT_EQ((s.en.vic_me & 0x40) != 0, c.kept);
    }
}

TEST(Cull, BigObjectPartsStayAndTheWalkEndsAtALowSprite) {
    // With a big object only the shot is removed.
    auto s = playing();
    s.en.col[7] = 3;
    place(s, 5, 400, 100);
    place(s, 3, 400, 100);
    enemy::cull_side(s);
    EXPECT_EQ(s.en.vic_me, 0x27);
    // The walk goes on past sprite 3 only while it stands beyond the edge too, and then removes
    // even a player sprite there.
    for (const int shot_x : {100, 400}) {
        SCOPED_TRACE(testing::Message() << "shot at " << shot_x);
        auto w = playing();
        place(w, 3, shot_x, 100);
        w.sprite_dress_x = 400 - 256;
        w.sprite_x_msb |= 0x04;
        enemy::cull_side(w);
        EXPECT_EQ(w.en.vic_me, shot_x == 100 ? 0x0f : 0x03);
    }
}

TEST(Cull, SpritesAboveOrBelowThePictureAreRemoved) {
    struct Case {
        std::uint8_t y;
        bool kept;
    };
    constexpr Case cases[] = {{29, false}, {30, true}, {249, true}, {250, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Y " << int{c.y});
        auto s = playing();
        place(s, 5, 300, c.y);
        place(s, 3, 100, c.y);
        s.player_y_c64 = c.y;
        enemy::cull_top_bottom(s);
        EXPECT_EQ(s.en.vic_me, c.kept ? 0x2f : 0x07);
    }
}

TEST(Cull, TheObjectStopTurnsHiddenItemsIntoWalkers) {
    auto s = playing();
    col(s, 0, 6) = 1;
    col(s, 5, 6) = 2;
    col(s, 0, 5) = 1;
    col(s, 5, 5) = 3;
    enemy::stop_objects(s);
    EXPECT_EQ(col(s, 0, 6), 0);
    EXPECT_EQ(col(s, 0, 5), 1);
}

// ---------------------------------------------------------------- movement

// A walker in slot 7 (kind 0, speed 1, frames $C8 right and $CA left) at 9-bit X x, Y y.
void put_walker(GameState& s, std::uint8_t fall_mode, int x, std::uint8_t y,
                std::uint8_t direction = 0) {
    place(s, 7, x, y);
    col(s, 0, 7) = 0;
    col(s, 1, 7) = sprite::crawler;
    col(s, 2, 7) = sprite::crawler + 1;
    col(s, 3, 7) = sprite::crawler + 2;
    col(s, 4, 7) = sprite::crawler + 3;
    col(s, 11, 7) = 1;
    col(s, 12, 7) = 7;
    col(s, 13, 7) = fall_mode;
    col(s, 14, 7) = 7;
    col(s, 15, 7) = direction;
    s.en.spr_ptr[4] = direction == 0 ? sprite::crawler : sprite::crawler + 2;
}

TEST(ObjectMovement, WalkersTurnAtLedgesAndWallsByTheirFallMode) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        int x;
        bool wall;
        int x_after;
        std::uint8_t y_after;
        std::uint8_t direction;
    };
    // A platform on screen row 18, columns 10..15; the walker stands on it (Y 173: cells of row 17
    // beside it and of row 18 under it), moving right. X 133 is column 14.
    constexpr Case cases[] = {
        {"mode 1 turns at the ledge", 1, 133, false, 132, 173, 1},
        {"mode 0 walks on", 0, 133, false, 134, 173, 0},
        {"mode 2 walks on", 2, 133, false, 134, 173, 0},
        {"mode 0 past the ledge falls", 0, 149, false, 150, 177, 0},
        {"mode 1 past the ledge falls", 1, 149, false, 150, 177, 0},
        {"mode 2 never falls", 2, 149, false, 150, 173, 0},
        {"a wall turns it", 2, 133, true, 132, 173, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = playing();
        for (int column = 10; column <= 15; ++column) put_tile(s, 18, column);
        if (c.wall) put_tile(s, 17, 16);
        put_walker(s, c.mode, c.x, 173);
        enemy::step_objects(s);
        EXPECT_EQ(slot_x9(s, 7), c.x_after);
        EXPECT_EQ(y_of(s, 7), c.y_after);
        EXPECT_EQ(col(s, 15, 7), c.direction);
        EXPECT_EQ(s.en.spr_ptr[4], c.direction == 0 ? sprite::crawler : sprite::crawler + 2);
    }
}

TEST(ObjectMovement, WalkersCarryAndBorrowTheXHighBit) {
    auto s = playing();
    put_walker(s, 2, 255, 230);
    enemy::step_objects(s);
    EXPECT_EQ(slot_x9(s, 7), 256);
    col(s, 15, 7) = 1;
    enemy::step_objects(s);
    EXPECT_EQ(slot_x9(s, 7), 255);
    EXPECT_EQ(s.en.v[52], 1);
    EXPECT_EQ(s.en.v[53], 1);
}

TEST(ObjectMovement, FarDownNothingIsUnderAnObjectAndItsSideCellsStay) {
    auto s = playing();
    put_walker(s, 0, 100, 225);
    s.en.v[44] = 7;
    s.en.v[46] = s.en.v[51] = solid_tile;
    s.en.v[47] = s.en.v[48] = s.en.v[49] = solid_tile;
    enemy::read_object_cells(s);
    EXPECT_EQ((std::array{s.en.v[46], s.en.v[51], s.en.v[47], s.en.v[48], s.en.v[49]}),
              (std::array<std::uint8_t, 5>{solid_tile, solid_tile, 0, 0, 0}));
}

TEST(ObjectMovement, TableMoversRiseToTheEndTurnAndSinkBack) {
    TestGame game;
    std::array<std::uint8_t, 15> steps{};
    steps[11] = 2;
    steps[12] = 2;
    steps[13] = 1;
    steps[14] = 0xff;
    game.set_mover_steps(steps);
    auto mover = game.object_record(object::piranha);
    mover.tables[11] = 1;    // speed
    mover.tables[12] = 100;  // no frame change in these frames
    mover.tables[13] = 10;   // the turning index, and the index it starts from
    game.set_object_record(object::piranha, mover);
    game.set_stage_objects(std::vector<ObjectPlacement>{{10, 17, object::piranha}});
    auto s = playing(game);
    ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
    ASSERT_EQ(y_of(s, 7), 205);
    // Up by 2 + 1, 2 + 1, 1 + 1; the turn at $FF; down by the same; the turn at index 10.
    const std::array<std::uint8_t, 8> ys{202, 199, 197, 197, 199, 202, 205, 205};
    const std::array<std::uint8_t, 8> directions{1, 1, 1, 0, 0, 0, 0, 1};
    for (std::size_t f = 0; f < ys.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f + 1);
        enemy::step_objects(s);
        EXPECT_EQ(y_of(s, 7), ys[f]);
        EXPECT_EQ(col(s, 15, 7), directions[f]);
    }
    EXPECT_EQ(col(s, 16, 7), 10);
}

TEST(ObjectMovement, HiddenItemsRiseThirtyTwoPixelsAndComeToTheFront) {
    auto s = playing(with_list({{10, 17, object::hidden_item}}));
    ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
    // It waits until the block is hit.
    enemy::step_objects(s);
    EXPECT_EQ(y_of(s, 7), 205);
    s.en.v[30] = 1;
    for (int f = 1; f <= 16; ++f) {
        enemy::step_objects(s);
        EXPECT_EQ(s.en.vic_mdp & 0x80, f < 16 ? 0x80 : 0) << "frame " << f;
    }
    EXPECT_EQ(y_of(s, 7), 205 - 32);
    EXPECT_EQ(col(s, 5, 7), 0x12);
    EXPECT_EQ(s.en.vic_col[7], 10);
    EXPECT_EQ(s.en.vic_mmc & 0x80, 0);  // its record's flag: not multicolour
    // Collectible now: the next frame lets another item rise.
    enemy::step_objects(s);
    EXPECT_EQ(s.en.v[30], 0);
}

TEST(ObjectMovement, AFreezeWithCountZeroHoldsTheObjectsFor255Frames) {
    auto s = playing();
    put_walker(s, 2, 100, 100);
    s.en.v[70] = 4;
    s.en.v[71] = 0;
    for (int f = 0; f < 255; ++f) enemy::step_objects(s);
    EXPECT_EQ(slot_x9(s, 7), 100);
    EXPECT_EQ(s.en.v[70], 4);
    enemy::step_objects(s);
    EXPECT_EQ(slot_x9(s, 7), 101);
    EXPECT_EQ(s.en.v[70], 0);
}

TEST(ObjectMovement, TheBossFollowsItsScriptAndAnimatesEveryFifthFrame) {
    auto game = with_list({{10, 17, object::boss}});
    const std::array<std::uint8_t, 7> script{10, 2, 0xfe, 5, 0, 3, 0xff};
    game.set_boss_script(script);
    auto s = playing(game);
    ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
    // (10, 2, $FE): 2 pixels left and 1 up for 11 frames.
    for (int f = 0; f < 11; ++f) enemy::step_objects(s);
    EXPECT_EQ((std::array{slot_x9(s, 7), slot_x9(s, 6), slot_x9(s, 5)}),
              (std::array{313, 337, 361}));
    EXPECT_EQ((std::array{y_of(s, 7), y_of(s, 6), y_of(s, 5)}),
              (std::array<std::uint8_t, 3>{194, 194, 194}));
    EXPECT_EQ(s.en.d[83], 0);
    // (5, 0, 3): 3 down, no sideways step.
    enemy::step_objects(s);
    EXPECT_EQ(slot_x9(s, 7), 313);
    EXPECT_EQ(y_of(s, 7), 197);
    EXPECT_EQ(s.en.d[83], 5);
    // Frames $E8 -> $EB (frame 5) -> $EE (frame 10) -> past the last frame $EC: $EB (15).
    EXPECT_EQ(s.en.spr_ptr[4], sprite::boss + 6);
    for (int f = 12; f < 15; ++f) enemy::step_objects(s);
    EXPECT_EQ((std::array{s.en.spr_ptr[4], s.en.spr_ptr[3], s.en.spr_ptr[2]}),
              (std::array<std::uint8_t, 3>{sprite::boss + 3, sprite::boss + 4, sprite::boss + 5}));
    EXPECT_EQ(y_of(s, 7), 206);
}

TEST(ObjectMovement, AScriptWithoutEntriesKeepsTheLastSpeeds) {
    auto game = with_list({{10, 17, object::boss}});
    const std::array<std::uint8_t, 1> script{0xff};
    game.set_boss_script(script);
    auto s = playing(game);
    ASSERT_TRUE(enemy::spawn_at_column(s, testkit::stage1_objects_address, 9, 0));
    s.en.d[84] = 1;  // one pixel left a frame
    s.en.d[85] = 0;
    for (int f = 0; f < 3; ++f) enemy::step_objects(s);
    EXPECT_EQ(slot_x9(s, 7), 332);
    EXPECT_EQ(y_of(s, 7), 205);
}

// ---------------------------------------------------------------- the shot

// Fire pressed at power level `level` by a player at X 100, Y 150 facing right.
GameState ready_to_fire(std::uint8_t level) {
    auto s = playing();
    s.anim_counter = level;
    s.joystick_fire = 1;
    s.player_x_low = 100;
    s.player_y_c64 = 150;
    s.facing_right = true;
    return s;
}

// The frame's two shot steps: the one after firing and the chain's own.
void shot_frame(GameState& s) {
    enemy::fire_shot(s);
    enemy::step_shot(s);
}

TEST(PlayerShot, AStraightShotMovesSixteenPixelsInTheFrameItIsFired) {
    for (const std::uint8_t level : std::array<std::uint8_t, 3>{2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "level " << int{level});
        auto s = ready_to_fire(level);
        shot_frame(s);
        EXPECT_EQ(s.en.vic_me & 0x08, 0x08);
        EXPECT_EQ(slot_x9(s, 3), 116);
        EXPECT_EQ(y_of(s, 3), 135 + 2 + 2);  // 15 above the player, falling 2 a step
        EXPECT_EQ(s.en.spr_ptr[0], sprite::shot);
        EXPECT_EQ(s.en.vic_col[3], 1);
        EXPECT_EQ(s.sfx_queue, 10);
        EXPECT_EQ(s.en.d[72],
                  level == 4 ? 1 : 0);  // level 4 found no enemy in front
    }
    // Below level 2 nothing is fired.
    auto s = ready_to_fire(1);
    shot_frame(s);
    EXPECT_EQ(s.en.vic_me, 0x07);
}

TEST(PlayerShot, TheNextShotWaitsForTheBurstToPlayOut) {
    auto s = ready_to_fire(2);
    place(s, 3, 100, 150);
    s.en.spr_ptr[0] = 0xf8;
    const std::array<std::uint8_t, 3> burst{0xf9, 0xfa, 0xfb};
    for (const auto f : burst) {
        shot_frame(s);
        EXPECT_EQ(s.en.spr_ptr[0], f);
    }
    shot_frame(s);
    EXPECT_EQ(s.en.vic_me & 0x08, 0);
    shot_frame(s);
    EXPECT_EQ(s.en.spr_ptr[0], sprite::shot);
    EXPECT_EQ(slot_x9(s, 3), 116);
}

TEST(PlayerShot, AtAWallLevelTwoBurstsAndLevelThreeTurnsBack) {
    for (const std::uint8_t level : std::array<std::uint8_t, 2>{2, 3}) {
        SCOPED_TRACE(testing::Message() << "level " << int{level});
        auto s = ready_to_fire(level);
        // In flight at X 100 (column 9), Y 150 (row 14); a wall two cells to its right.
        place(s, 3, 100, 150);
        s.en.spr_ptr[0] = sprite::shot;
        put_tile(s, 14, 11);
        enemy::step_shot(s);
        EXPECT_EQ(slot_x9(s, 3), 100);
        EXPECT_EQ(y_of(s, 3), 150);
        if (level == 2) {
            EXPECT_EQ(s.en.spr_ptr[0], 0xf8);
            continue;
        }
        EXPECT_EQ(s.en.spr_ptr[0], sprite::shot);
        EXPECT_EQ(s.en.d[67], 0xff);
        EXPECT_EQ(s.en.d[70], 1);
        // Back at the player, touching only the player's sprites, it bursts.
        s.en.vic_d01e = 0x09;
        enemy::process_collisions(s);
        EXPECT_EQ(s.en.spr_ptr[0], 0xf8);
        EXPECT_EQ(s.en.d[70], 2);
    }
}

TEST(PlayerShot, TheStraightShotBouncesAlongTheGround) {
    auto s = ready_to_fire(2);
    for (int column = 0; column < 40; ++column) put_tile(s, 20, column);
    place(s, 3, 100, 187);
    s.en.spr_ptr[0] = sprite::shot;
    // On the ground at once; up 2 a frame for 11 frames, 3 frames hanging, a turn, falling.
    std::vector<int> ys;
    for (int f = 0; f < 17; ++f) {
        enemy::step_shot(s);
        ys.push_back(y_of(s, 3));
    }
    const std::vector<int> expected{187, 185, 183, 181, 179, 177, 175, 173, 171,
                                    169, 167, 165, 165, 165, 165, 165, 167};
    EXPECT_EQ(ys, expected);
    EXPECT_EQ(slot_x9(s, 3), 100 + 17 * 8);
}

// A homing shot at (sx, sy) and its target, an enemy in slot 7 at (tx, ty).
GameState homing(int sx, std::uint8_t sy, int tx, std::uint8_t ty) {
    auto s = ready_to_fire(4);
    place(s, 3, sx, sy);
    s.en.spr_ptr[0] = sprite::shot;
    place(s, 7, tx, ty);
    s.en.d[71] = 7;
    s.en.d[72] = 0;
    return s;
}

TEST(PlayerShot, TheHomingShotSteersAtItsTarget) {
    struct Case {
        const char* what;
        int sx;
        std::uint8_t sy;
        int tx;
        std::uint8_t ty;
        bool ground_solid;
        int x_after;
        std::uint8_t y_after;
    };
    constexpr Case cases[] = {
        // dx 100, dy 10: diff 90, speed entry 2 (2), bit 4 set: X step 3 + 2 + 1, Y step 3.
        {"right of the target, above the aim", 200, 150, 100, 150, false, 194, 147},
        // dx 10, dy 60: diff -50 ($CE: entry 6, 1), bit 4 clear: X step 1 + 1, Y step 1 + 1 + 2.
        {"far below the target", 110, 150, 100, 100, false, 108, 146},
        // The ground cell ahead is solid: no sideways step, up by the X-speed formula.
        {"climbing over the ground", 200, 150, 100, 150, true, 200, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = homing(c.sx, c.sy, c.tx, c.ty);
        // The cell under the shot's left edge: row 15, column (sx - 21) / 8.
        if (c.ground_solid) put_tile(s, 15, (c.sx - 21) / 8);
        enemy::step_shot(s);
        EXPECT_EQ(slot_x9(s, 3), c.x_after);
        EXPECT_EQ(y_of(s, 3), c.y_after);
        EXPECT_EQ(s.en.d[67], 0xff);
    }
    // The distance values it leaves: diff 90 and the aim 10 above the target.
    auto s = homing(200, 150, 100, 150);
    enemy::step_shot(s);
    EXPECT_EQ((std::array{s.en.d[73], s.en.d[74], s.en.d[75], s.en.d[76], s.en.d[77], s.en.d[80]}),
              (std::array<std::uint8_t, 6>{6, 3, 90, 0x80, 10, 140}));
}

TEST(PlayerShot, TheHomingShotBurstsWhenItsTargetIsGone) {
    auto s = homing(200, 150, 100, 150);
    s.en.vic_me &= 0x7f;
    enemy::step_shot(s);
    EXPECT_EQ(s.en.spr_ptr[0], 0xf8);
    EXPECT_EQ(slot_x9(s, 3), 200);
    // A target byte that names no sprite counts as gone.
    auto odd = homing(200, 150, 100, 150);
    odd.en.d[71] = 9;
    enemy::step_shot(odd);
    EXPECT_EQ(odd.en.spr_ptr[0], 0xf8);
}

TEST(PlayerShot, LevelFourTargetsTheFirstEnemyInFront) {
    auto s = ready_to_fire(4);
    col(s, 5, 7) = 0x12;  // an item in front is no target
    place(s, 7, 150, 150);
    place(s, 6, 50, 150);   // behind the player
    place(s, 5, 180, 150);  // in front
    enemy::fire_shot(s);
    EXPECT_EQ(s.en.d[71], 5);
    EXPECT_EQ(s.en.d[72], 0);
    // Facing left, the one behind is in front.
    auto left = ready_to_fire(4);
    left.facing_right = false;
    place(left, 7, 50, 150);
    enemy::fire_shot(left);
    EXPECT_EQ(left.en.d[71], 7);
    EXPECT_EQ(left.en.d[72], 0);
    EXPECT_EQ(left.en.d[67], 0xff);
}

}  // namespace
