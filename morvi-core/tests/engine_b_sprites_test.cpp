// Engine B's sprites on the test game: walkers, flyers and path followers step by step, the
// cells around a sprite, animation, rising objects and groups, the side borders and top and
// bottom, and the player's shot.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine_b_fixture.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using eb_test::m;
using eb_test::on;
using eb_test::ptr;
using eb_test::Type;
using eb_test::x;
using eb_test::x9;
using eb_test::y;
using eb_test::z;

constexpr std::uint8_t rock = 0x41;  // the only solid tile class in these tests

GameState with_rock(const testkit::TestGame& game = testkit::TestGame()) {
    auto s = eb_test::state(game);
    s.engine_b->classes[rock] = 1;
    return s;
}

// The screen cell of the sprite at (X, y) with fine scroll 0, and the cells that the probe reads
// around it (the test game's rows are 40 cells apart).
std::size_t cell_at(int x9_value, int y_value) {
    // For the sprite at (100, 100), row = (65 & 0xff) >> 3 = 8 and column = 79 >> 3 = 9, so the
    // cell is 40 * 8 + 9 = 329; the & 0xff wraps a y below 35 into a high row, for example y 34
    // gives row 31.
    const int row = ((y_value - 35) & 0xff) >> 3;
    return static_cast<std::size_t>(40 * row + ((x9_value - 21) >> 3));
}
// Writes a code straight into screen RAM at a cell index; the default is rock, so most calls lay a
// solid cell.
void put(GameState& s, std::size_t at, std::uint8_t code = rock) { s.screen_ram[at] = code; }

// Each case puts a walker in slot 7 at (100, 100), lays solid cells around it, runs one step and
// checks X, y, facing and frame.
TEST(EngineBWalker, FallsTurnsAtLedgesAndWalls) {
    struct Case {
        const char* what;
        std::uint8_t variant;
        std::vector<int> solid;  // offsets from the sprite's cell: 0 left, 2 right, 40-42 below
        std::uint8_t facing;
        std::uint8_t x_after, y_after, facing_after, frame_after;
    };
    // Facing 0 steps X by +1 and facing 1 by -1, and a fall adds 4 to y. A turn steps the new way
    // in the same frame, so a right-facing walker at a ledge ends at 99. For variant 1 the cell
    // below on the side it walks towards must be solid: 40 and 41 without 42 turn a right walker,
    // and 41 and 42 without 40 turn a left one.
    const Case cases[] = {
        {"in the air it falls and walks on", 1, {}, 0, 101, 104, 0, 101},
        {"on ground it walks", 1, {40, 41, 42}, 0, 101, 100, 0, 101},
        {"at a ledge it turns back", 1, {40, 41}, 0, 99, 100, 1, 111},
        {"at a ledge on the left it turns", 1, {41, 42}, 1, 101, 100, 0, 101},
        {"variant 0 stands on any cell below", 0, {42}, 0, 101, 100, 0, 101},
        {"variant 0 falls with none", 0, {}, 0, 101, 104, 0, 101},
        {"variant 2 never falls", 2, {}, 0, 101, 100, 0, 101},
        {"a wall turns it", 1, {2, 40, 41, 42}, 0, 99, 100, 1, 111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = with_rock();
        eb_test::place(s, 7, Type{.variant = c.variant}, 100, 100);
        m(s, 0xb4 + 7) = c.facing;
        // The start frame matches the one a turn sets, 100 for right and 110 for left, so the
        // expected frame is that value plus one animation step.
        ptr(s, 7) = c.facing == 0 ? 100 : 110;
        const auto at = cell_at(100, 100);
        for (const int o : c.solid) put(s, at + static_cast<std::size_t>(o));
        engine_b::step_sprites(s);
        EXPECT_EQ(x(s, 7), c.x_after);
        EXPECT_EQ(y(s, 7), c.y_after);
        EXPECT_EQ(m(s, 0xb4 + 7), c.facing_after);
        EXPECT_EQ(ptr(s, 7), c.frame_after);  // the turn's first frame, then one animation step
    }
}

TEST(EngineBWalker, SpeedZeroStaysButAnimates) {
    auto s = with_rock();
    eb_test::place(s, 6, Type{.speed = 0}, 100, 100);
    const auto at = cell_at(100, 100);
    // Rock under all three floor cells keeps the walker from falling, so only the frame changes.
    for (const int o : {40, 41, 42}) put(s, at + static_cast<std::size_t>(o));
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        engine_b::step_sprites(s);
        EXPECT_EQ(x(s, 6), 100);
        frames.push_back(ptr(s, 6));
    }
    // With speed 0 the frame toggles between one above the start frame and the start frame on each
    // step.
    EXPECT_EQ(frames, (std::vector<int>{101, 100, 101, 100}));
}

TEST(EngineBWalker, BelowTheScreenTheFloorCellsAreEmpty) {
    auto s = with_rock();
    eb_test::place(s, 5, Type{}, 100, 225);
    // v[47] to v[49] hold the cells below the sprite and v[46] the cell to its left, as the probe
    // test shows; presetting them to rock shows that the step overwrites them.
    s.en.v[47] = s.en.v[48] = s.en.v[49] = rock;
    s.en.v[46] = 7;
    engine_b::step_sprites(s);
    EXPECT_EQ(s.en.v[47], 0);
    EXPECT_EQ(s.en.v[48], 0);
    EXPECT_EQ(s.en.v[49], 0);
    EXPECT_EQ(s.en.v[46], 7);
    // With the floor cells read as 0 the walker falls 4, from 225 to 229, while the left cell
    // keeps its 7.
    EXPECT_EQ(y(s, 5), 229);
}

TEST(EngineBProbe, ReadsTheCellsAroundTheSpriteOrKeepsThemOutside) {
    auto s = with_rock();
    eb_test::place(s, 4, Type{}, 100, 100);
    const auto at = cell_at(100, 100);
    // Each probed cell gets its offset plus one, so every result shows which offset it came from.
    for (int o : {0, 2, 40, 41, 42})
        put(s, at + static_cast<std::size_t>(o), static_cast<std::uint8_t>(o + 1));
    engine_b::probe_cells(s, 4);
    // Offset 0 lands in v[46], offset 2 in v[51], and offsets 40, 41 and 42 in v[47], v[48] and
    // v[49].
    EXPECT_EQ(s.en.v[46], 1);
    EXPECT_EQ(s.en.v[51], 3);
    EXPECT_EQ(s.en.v[47], 41);
    EXPECT_EQ(s.en.v[48], 42);
    EXPECT_EQ(s.en.v[49], 43);
    // The probe leaves 0xc800 plus the cell index in the zero-page pair 0x0c and 0x0d.
    EXPECT_EQ(morvi::word(z(s, 0x0c), z(s, 0x0d)), 0xc800 + at);

    // Left of the play area (X below 21) and right of it (X above 331) the old cells stay.
    for (const int px : {20, 332}) {
        SCOPED_TRACE(px);
        x(s, 4) = static_cast<std::uint8_t>(px & 0xff);
        // Bit 4 of sprite_x_msb is slot 4's X high bit, needed for X 332.
        s.sprite_x_msb = px > 255 ? 0x10 : 0;
        // A marker value, so that an unchanged v[48] shows the probe skipped the read.
        s.en.v[48] = 99;
        engine_b::probe_cells(s, 4);
        EXPECT_EQ(s.en.v[48], 99);
    }
}

TEST(EngineBAnimation, BackAndForthFramesSwingBetweenTheEnds) {
    auto s = with_rock();
    // Flags 0x80 select back-and-forth frames; speed 0 keeps the sprite in place so that only the
    // frame changes.
    Type t{.speed = 0, .flags = 0x80};
    eb_test::place(s, 6, t, 100, 100);
    // The upper end of the swing; the expected frames run from 101 up to 103, then down to 100 and
    // up again.
    m(s, 0x2c + 6) = 103;
    const auto at = cell_at(100, 100);
    for (const int o : {40, 41, 42}) put(s, at + static_cast<std::size_t>(o));
    std::vector<int> frames;
    for (int i = 0; i < 8; ++i) {
        engine_b::step_sprites(s);
        frames.push_back(ptr(s, 6));
    }
    EXPECT_EQ(frames, (std::vector<int>{101, 102, 103, 102, 101, 100, 101, 102}));
}

TEST(EngineBAnimation, ColoursCycleThroughTheTable) {
    testkit::TestGame game;
    for (int i = 0; i < 20; ++i)
        game.set_byte(static_cast<morvi::Addr>(0x2f84 + i), static_cast<std::uint8_t>(0x30 + i));
    auto s = with_rock(game);
    eb_test::place(s, 6, Type{.variant = 2, .colour = 0x85}, 100, 100);
    // The index moves to 19 before the read, so the colour is 0x43 & 0x0f = 3. On the next step it
    // wraps to 0 and reads 0x30 & 0x0f = 0.
    s.en.d[91] = 18;
    engine_b::step_sprites(s);
    EXPECT_EQ(s.en.vic_col[6], (0x30 + 19) & 0x0f);
    engine_b::step_sprites(s);
    EXPECT_EQ(s.en.d[91], 0);
    EXPECT_EQ(s.en.vic_col[6], 0);
}

TEST(EngineBRising, AHiddenObjectRisesWhenTheBlockIsBumped) {
    auto s = with_rock();
    // Kind 2 waits in place until v[30] is set.
    eb_test::place(s, 5, Type{.kind = 2}, 100, 100);
    s.en.v[68] = 1;     // hi-res
    s.en.v[69] = 0x87;  // its colour, cycling
    s.en.vic_mmc = 0xff;
    engine_b::step_sprites(s);
    EXPECT_EQ(y(s, 5), 100);  // not bumped yet
    s.en.v[30] = 0xff;
    // Once bumped, 16 steps raise it 32 rows, set its type byte at 0x44 to 18, clear slot 5's bit
    // 0x20 in vic_mmc because v[68] asks for hi-res, and copy v[69] into its colour byte at 0xcc.
    for (int i = 0; i < 16; ++i) engine_b::step_sprites(s);
    EXPECT_EQ(m(s, 0x44 + 5), 18);  // a collectable now
    EXPECT_EQ(y(s, 5), 100 - 32);
    EXPECT_EQ(s.en.vic_mmc & 0x20, 0);
    EXPECT_EQ(m(s, 0xcc + 5), 0x87);
    // As a collectable it clears the bump and moves.
    engine_b::step_sprites(s);
    EXPECT_EQ(s.en.v[30], 0);
}

TEST(EngineBFlyer, StraightFlightTurnsAbove88) {
    auto s = with_rock();
    // Mode 1 with path_low 2 flies straight: 2 rows a step in y and 1 a step in X; the byte at
    // 0xd0 is 1 while it goes up.
    eb_test::place(s, 7, Type{.mode = 1, .path_low = 2}, 100, 100);
    for (int i = 0; i < 7; ++i) engine_b::step_sprites(s);
    EXPECT_EQ(y(s, 7), 86);
    EXPECT_EQ(m(s, 0xd0 + 7), 1);
    engine_b::step_sprites(s);  // at 86 it turns and does not move up
    EXPECT_EQ(y(s, 7), 86);
    EXPECT_EQ(m(s, 0xd0 + 7), 0);
    engine_b::step_sprites(s);
    EXPECT_EQ(y(s, 7), 88);
    // Nine steps took X from 100 to 109, including the turning step.
    EXPECT_EQ(x(s, 7), 109);
}

TEST(EngineBFlyer, AFlightCurveRisesAndFallsBetweenItsEnds) {
    testkit::TestGame game;
    // The curve at 0x9ade: three step values, then 0xff.
    game.set_bytes(0x9ade, Bytes{0, 1, 2, 0xff});
    auto s = with_rock(game);
    eb_test::place(s, 6, Type{.mode = 1, .variant = 0, .path_low = 1}, 100, 150);
    std::vector<int> ys;
    for (int i = 0; i < 8; ++i) {
        engine_b::step_sprites(s);
        // From 150 the steps are -2, -3, 0, +3, and then +2 on every later step.
        ys.push_back(y(s, 6));
    }
    // Kept: in open air the floor test holds the index one above the curve's start, so the
    // flyer goes on sinking at its lowest step until it meets a floor.
    EXPECT_EQ(ys, (std::vector<int>{148, 145, 145, 148, 150, 152, 154, 156}));
}

TEST(EngineBFlyer, ACeilingTurnsItDownAndAFloorUp) {
    auto s = with_rock();
    eb_test::place(s, 6, Type{.mode = 1, .path_low = 2}, 100, 120);
    // The cell two rows above the sprite's cell, probed at y 120.
    put(s, cell_at(100, 120) - 80 + 1);
    engine_b::step_sprites(s);
    // The flyer still moves 2 the old way in this step, and only then is the up byte at 0xd0
    // cleared.
    EXPECT_EQ(y(s, 6), 118);
    EXPECT_EQ(m(s, 0xd0 + 6), 0);
    EXPECT_EQ(m(s, 0xbc + 6), 0x24);

    auto t = with_rock();
    eb_test::place(t, 6, Type{.mode = 1, .path_low = 2}, 100, 120);
    m(t, 0xd0 + 6) = 0;
    // Offset 42 is the lower-right floor cell; going down, the flyer moves to 122 and then turns
    // up.
    put(t, cell_at(100, 120) + 42);
    engine_b::step_sprites(t);
    EXPECT_EQ(y(t, 6), 122);
    EXPECT_EQ(m(t, 0xd0 + 6), 1);
}

TEST(EngineBFlyer, HomingPointsTheFlagAtThePlayerForTheNextFrame) {
    struct Case {
        const char* what;
        std::uint8_t up;
        std::uint8_t player_y;
        std::uint8_t up_after;
        std::uint8_t y_after;
        std::uint8_t frame_after;
    };
    // The up byte turns towards the player (50 is above, 150 below), while y still moves 2 the old
    // way. A turn from down to up sets frame 110, and a turn from up to down sets 100, the same as
    // the untouched start frame.
    const Case cases[] = {
        {"above while going down", 0, 50, 1, 102, 110},
        {"above while going up", 1, 50, 1, 98, 100},
        {"below while going up", 1, 150, 0, 98, 100},
        {"below while going down", 0, 150, 0, 102, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = with_rock();
        // Path_low 0x82 makes the flyer home on the player; speed 0 leaves X alone.
        eb_test::place(s, 7, Type{.mode = 1, .speed = 0, .path_low = 0x82}, 100, 100);
        m(s, 0xd0 + 7) = c.up;
        m(s, 0x7c + 7) = 9;  // no animation step in this frame
        m(s, 0xac + 7) = 9;
        s.player_y_c64 = c.player_y;
        engine_b::step_sprites(s);
        EXPECT_EQ(m(s, 0xd0 + 7), c.up_after);
        EXPECT_EQ(y(s, 7), c.y_after);
        EXPECT_EQ(ptr(s, 7), c.frame_after);
    }
}

TEST(EngineBPath, FollowsItsRecordsAndStartsOver) {
    auto s = with_rock();
    // The path lies in the monster file at $7505: (2 frames, +3, 0), (1 frame, -2, +1), end.
    s.engine_b->monster_mem = {2, 3, 0, 1, 0xfe, 1, 0xff};
    eb_test::place(s, 5, Type{.mode = 2, .path_low = 0x05, .path_high = 0x75}, 100, 100);
    m(s, 0xd8 + 5) = 2;
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < 6; ++i) {
        engine_b::step_sprites(s);
        at.emplace_back(x9(s, 5), y(s, 5));
    }
    // The positions show two steps of +3, two of -2 with +1 down, then the path starting over with
    // +3.
    const std::vector<std::pair<int, int>> expected{{103, 100}, {106, 100}, {104, 101},
                                                    {102, 102}, {105, 102}, {108, 102}};
    EXPECT_EQ(at, expected);
    // The byte at 0x74 keeps the last X step, 3, and the facing at 0xb4 stays 0, which is right.
    EXPECT_EQ(m(s, 0x74 + 5), 3);
    EXPECT_EQ(m(s, 0xb4 + 5), 0);

    // A step across X 256 carries into the high bit; a step back borrows out of it.
    x(s, 5) = 254;
    // The byte at 0xdc selects the record by its offset in the path: 0 is the +3 record and 3 is
    // the -2 record; 5 in the 0xd8 byte keeps the record going for this step.
    m(s, 0xd8 + 5) = 5;
    m(s, 0xdc + 5) = 0;
    engine_b::step_sprites(s);
    EXPECT_EQ(x9(s, 5), 257);
    m(s, 0xdc + 5) = 3;
    engine_b::step_sprites(s);
    EXPECT_EQ(x9(s, 5), 255);
}

TEST(EngineBMove, AFollowerFacesThePlayerButStepsTheOldWay) {
    auto s = with_rock();
    // Speed 0x82 makes it a follower, which moves 2 a step.
    eb_test::place(s, 4, Type{.speed = 0x82}, 100, 100);
    s.player_x_low = 50;
    // The player is at X 50, left of the object, so it now faces left with frame 110 but still
    // steps right to 102.
    engine_b::move_horizontal(s, 4, true);
    EXPECT_EQ(m(s, 0xb4 + 4), 1);
    EXPECT_EQ(ptr(s, 4), 110);
    EXPECT_EQ(x(s, 4), 102);
    // The next call steps the new way, left, back to 100.
    engine_b::move_horizontal(s, 4, true);
    EXPECT_EQ(x(s, 4), 100);
    // A player with X 256 or more is on the right of an object below it.
    s.sprite_x_msb = 0x01;
    // With the player at 256 + 50 it turns right, but it steps left to 98.
    engine_b::move_horizontal(s, 4, true);
    EXPECT_EQ(m(s, 0xb4 + 4), 0);
    EXPECT_EQ(x(s, 4), 98);
}

TEST(EngineBMove, TurnsChangeDirectionAndFrame) {
    auto s = with_rock();
    eb_test::place(s, 4, Type{.speed = 0}, 100, 100);
    // Turning right to left sets facing 1 and frame 110.
    engine_b::turn_horizontal(s, 4);
    EXPECT_EQ(m(s, 0xb4 + 4), 1);
    EXPECT_EQ(ptr(s, 4), 110);
    // From up to down it sets frame 100 and writes 0xff to the byte at 0xf4.
    engine_b::turn_vertical(s, 4);  // up was 1
    EXPECT_EQ(m(s, 0xd0 + 4), 0);
    EXPECT_EQ(ptr(s, 4), 100);
    EXPECT_EQ(m(s, 0xf4 + 4), 0xff);
    // With a horizontal speed the vertical turn keeps the frame.
    m(s, 0x74 + 4) = 1;
    m(s, 0xf4 + 4) = 0;
    engine_b::turn_vertical(s, 4);
    EXPECT_EQ(m(s, 0xd0 + 4), 1);
    EXPECT_EQ(ptr(s, 4), 100);
    EXPECT_EQ(m(s, 0xf4 + 4), 0);
}

// The members are listed at 0xe4, 0xe8 and 0xec. z(0xf3) names the leader's slot and z(0xf4) the
// member count.
TEST(EngineBGroup, LayoutsPlaceTheMembersAroundTheLeader) {
    struct Case {
        const char* what;
        std::uint8_t layout;
        std::uint8_t leader_x;
        std::vector<std::pair<int, int>> members;  // X and y of members 6, 5, 4
    };
    // A row steps 24 in X, a stack steps -21 in y, and a block sets its members at (0, -21), (24,
    // -21) and (24, 0) from the leader. The carry past 255 gives X values such as 264.
    const Case cases[] = {
        {"a row", 0, 240, {{264, 100}, {288, 100}, {312, 100}}},
        {"a stack", 0x80, 240, {{240, 79}, {240, 58}, {240, 37}}},
        {"a 2 x 2 block", 1, 100, {{100, 79}, {124, 79}, {124, 100}}},
        {"a 2 x 2 block across 256", 1, 240, {{240, 79}, {264, 79}, {264, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = with_rock();
        eb_test::place(s, 7, Type{.members = 3, .layout = c.layout}, c.leader_x, 100);
        m(s, 0xe4 + 7) = 6;
        m(s, 0xe8 + 7) = 5;
        m(s, 0xec + 7) = 4;
        z(s, 0xf3) = 7;
        z(s, 0xf4) = 3;
        engine_b::place_group(s);
        const std::vector<std::pair<int, int>> got{
            {x9(s, 6), y(s, 6)}, {x9(s, 5), y(s, 5)}, {x9(s, 4), y(s, 4)}};
        EXPECT_EQ(got, c.members);
    }
}

TEST(EngineBGroup, ClearedMemberEntriesMoveNoSprite) {
    // A group broken up by later spawns into its slots: its list holds 0 where members were.
    for (const std::uint8_t layout : {std::uint8_t{0}, std::uint8_t{0x80}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{layout});
        auto s = with_rock();
        eb_test::place(s, 7, Type{.members = 3, .layout = layout}, 100, 100);
        // Only the first two list entries are filled; the 0 entries at 0xe8 and 0xec must leave
        // the player's position, its X high bits and sprite 0's frame as they were.
        m(s, 0xe0 + 7) = 7;
        m(s, 0xe4 + 7) = 6;
        s.player_x_low = 40;
        s.player_y_c64 = 150;
        s.sprite_0_frame = 48;
        s.en.v[70] = 1;
        s.en.v[71] = 9;
        engine_b::step_objects(s);
        EXPECT_EQ(s.player_x_low, 40);
        EXPECT_EQ(s.player_y_c64, 150);
        EXPECT_EQ(s.sprite_x_msb & 0x07, 0);
        EXPECT_EQ(s.sprite_0_frame, 48);
        // The one real member still goes where its layout puts it: 24 right in a row, at the
        // leader's X otherwise.
        EXPECT_EQ(x(s, 6), layout == 0 ? 124 : 100);
    }
}

TEST(EngineBGroup, UpkeepKeepsFramesTogetherAndReleasesMembersOfADeadLeader) {
    auto s = with_rock();
    // Four sprites, all with the default layout and all naming slot 7 in their 0xf0 byte, so that
    // slot 7 leads them.
    for (const int k : {7, 6, 5, 4}) eb_test::place(s, k, Type{.members = 3}, 100, 100);
    for (const int k : {7, 6, 5, 4}) m(s, 0xf0 + k) = 7;
    m(s, 0xe0 + 7) = 7;
    m(s, 0xe4 + 7) = 6;
    m(s, 0xe8 + 7) = 5;
    m(s, 0xec + 7) = 4;
    ptr(s, 7) = 255;
    s.en.v[70] = 1;  // objects frozen
    s.en.v[71] = 9;
    engine_b::step_objects(s);
    // The members are set out 24 apart from the leader at 100, so slot 4 is at 100 + 3 * 24 = 172.
    EXPECT_EQ(x9(s, 6), 124);
    EXPECT_EQ(x9(s, 4), 172);
    // 255 + 1 carries into the next member.
    EXPECT_EQ(ptr(s, 6), 0);
    EXPECT_EQ(ptr(s, 5), 2);
    EXPECT_EQ(ptr(s, 4), 3);

    // Setting the leader's 0xc4 byte to 2 makes the next step release each member: its 0xc4 byte
    // becomes 1, its leader byte at 0xf0 0xff and its list entry 0.
    m(s, 0xc4 + 7) = 2;
    engine_b::step_objects(s);
    for (const int k : {6, 5, 4}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m(s, 0xc4 + k), 1);
        EXPECT_EQ(m(s, 0xf0 + k), 0xff);
        EXPECT_EQ(m(s, 0xe0 + k), 0);
    }
}

// Borders with no side columns: (X, facing, edge byte, member) -> (X, facing, on).
TEST(EngineBBorders, EdgeTurnersTurnAndObjectsLeaveOnTheRight) {
    struct Case {
        const char* what;
        int x9_value;
        std::uint8_t facing;
        std::uint8_t edge;
        int x_after;
        std::uint8_t facing_after;
        bool on_after;
    };
    // An edge byte of 1 turns an object at X 31 on the left to 32 and at 320 on the right. With
    // bit 7 clear an object is removed from X 346 to 495. The x_after of removed cases is not
    // checked.
    const Case cases[] = {
        {"x 31 goes to 32 facing right", 31, 1, 1, 32, 0, true},
        {"x 32 stays", 32, 1, 1, 32, 1, true},
        {"no edge turning at 31", 31, 1, 0, 31, 1, true},
        {"345 stays", 345, 1, 0, 345, 1, true},
        {"346 is removed", 346, 1, 0, 90, 1, false},
        {"495 is removed", 495, 1, 0, 239, 1, false},
        {"496 stays", 496, 1, 0, 496, 1, true},
        {"bit 7 of the edge byte keeps it", 400, 1, 0x80, 400, 1, true},
        {"right side turns at 320", 320, 0, 1, 320, 1, true},
        {"not at 319", 319, 0, 1, 319, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = with_rock();
        // The last argument sets the slot's X high bit for X above 255.
        eb_test::place(s, 6, Type{.edge = c.edge}, static_cast<std::uint8_t>(c.x9_value & 0xff),
                       100, c.x9_value > 255);
        m(s, 0xb4 + 6) = c.facing;
        s.en.v[70] = 1;
        s.en.v[71] = 9;
        engine_b::step_objects(s);
        EXPECT_EQ(on(s, 6), c.on_after);
        if (c.on_after) {
            EXPECT_EQ(x9(s, 6), c.x_after);
        }
        EXPECT_EQ(m(s, 0xb4 + 6), c.facing_after);
    }
}

TEST(EngineBBorders, GroupMembersLeaveByTheirLeadersPlace) {
    const struct {
        int leader_x;
        bool removed;
    } cases[] = {{345, false}, {346, true}, {439, true}, {440, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leader_x);
        auto s = with_rock();
        eb_test::place(s, 7, Type{.members = 1, .edge = 0},
                       static_cast<std::uint8_t>(c.leader_x & 0xff), 100, true);
        eb_test::place(s, 6, Type{.members = 1, .edge = 0}, 10, 100, true);
        m(s, 0xf0 + 6) = 7;
        m(s, 0xf0 + 7) = 7;
        s.en.v[70] = 1;
        s.en.v[71] = 9;
        engine_b::step_objects(s);
        EXPECT_EQ(!on(s, 6), c.removed);
    }
}

TEST(EngineBBorders, SpritesAboveAndBelowThePictureAreSwitchedOff) {
    const struct {
        std::uint8_t y;
        bool on;
    } cases[] = {{29, false}, {30, true}, {249, true}, {250, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.y});
        auto s = with_rock();
        // The step that switches a sprite off also clears slot 5's X high bit, 0x20, which place
        // set for X 276.
        eb_test::place(s, 5, Type{.variant = 2}, 20, c.y, true);  // X 276 stays on the right
        s.en.v[70] = 1;
        s.en.v[71] = 9;
        engine_b::step_objects(s);
        EXPECT_EQ(on(s, 5), c.on);
        // On only from y 30 to 249.
        EXPECT_EQ((s.sprite_x_msb & 0x20) != 0, c.on);
    }
}

TEST(EngineBBorders, InWidescreenTheLeftEdgeLiesInTheSideColumns) {
    auto s = with_rock();
    s.wide_k = 2;  // M = 16: the left edge is at 16
    eb_test::place(s, 6, Type{.edge = 1}, 10, 100);
    m(s, 0xb4 + 6) = 1;
    s.en.v[70] = 1;
    s.en.v[71] = 9;
    // The object starts at X 10, left of M, facing left, and is moved to 16 and turned right.
    s.en.v[39] = static_cast<std::uint8_t>(s.map_column + 2);
    engine_b::step_objects(s);
    EXPECT_EQ(x9(s, 6), 16);
    EXPECT_EQ(m(s, 0xb4 + 6), 0);
}

// The shot: fire held with no shot on screen, the player at (100, 150) facing right.
struct Firing {
    GameState s;
    // The power goes into anim_counter. v[70] = 1 freezes the other objects, so only the shot
    // moves.
    explicit Firing(std::uint8_t power, bool facing_right = true) : s(with_rock()) {
        s.player_x_low = 100;
        s.player_y_c64 = 150;
        s.facing_right = facing_right;
        s.anim_counter = power;
        s.joystick_fire = 1;
        s.en.v[70] = 1;
        s.en.v[71] = 9;
    }
};

TEST(EngineBShot, ALaunchedShotMovesTwiceOnItsLaunchFrame) {
    Firing f(2);
    engine_b::step_objects(f.s);
    // The shot uses slot 3 and starts at frame 250.
    EXPECT_TRUE(on(f.s, 3));
    EXPECT_EQ(ptr(f.s, 3), 250);
    // Two steps of 8 from X 100 give 116.
    EXPECT_EQ(x(f.s, 3), 116);
    EXPECT_EQ(y(f.s, 3), 135 + 4);  // it falls 2 a step
    // The launch queues sound 10 and sets colour 13.
    EXPECT_EQ(f.s.sfx_queue, 10);
    EXPECT_EQ(f.s.en.vic_col[3], 13);
    // Fire still held: the shot on screen is not launched again.
    engine_b::step_objects(f.s);
    // One more step of 8, with no second launch.
    EXPECT_EQ(x(f.s, 3), 124);

    Firing left(3, false);
    engine_b::step_objects(left.s);
    // Facing left it goes 100 - 16 = 84, and d[67] holds 0xff for the left-going direction.
    EXPECT_EQ(x(left.s, 3), 84);
    EXPECT_EQ(left.s.en.d[67], 0xff);

    Firing weak(1);
    engine_b::step_objects(weak.s);
    // Power 1 fires no shot.
    EXPECT_FALSE(on(weak.s, 3));
}

TEST(EngineBShot, AWallBurstsAWeakShotAndBouncesAStrongOne) {
    for (const std::uint8_t power : {std::uint8_t{2}, std::uint8_t{3}}) {
        SCOPED_TRACE(int{power});
        Firing f(power);
        // A wall two cells right of where the shot starts.
        put(f.s, cell_at(100, 135) + 2);
        engine_b::step_objects(f.s);
        if (power == 2) {
            // With power 2 the wall stops the shot at its launch X.
            EXPECT_EQ(ptr(f.s, 3), 252);  // burst at the launch, one burst step after it
            EXPECT_EQ(x(f.s, 3), 100);
        } else {
            // With power 3 the wall sets d[70] and turns d[67] to 0xff, so the regular step goes 8
            // left from 100.
            EXPECT_EQ(f.s.en.d[70], 1);
            EXPECT_EQ(f.s.en.d[67], 0xff);
            EXPECT_EQ(x(f.s, 3), 92);  // back the other way on the regular step
        }
    }
    // A burst runs through 251 to 254, then the shot is gone.
    Firing f(2);
    f.s.joystick_fire = 0;
    // With fire released and slot 3's bit set in vic_me, the step finds a shot already in flight
    // and does not launch one.
    f.s.en.vic_me |= 0x08;
    ptr(f.s, 3) = 251;
    y(f.s, 3) = 100;
    std::vector<int> frames;
    for (int i = 0; i < 4; ++i) {
        engine_b::step_objects(f.s);
        frames.push_back(on(f.s, 3) ? ptr(f.s, 3) : -1);
    }
    EXPECT_EQ(frames, (std::vector<int>{252, 253, 254, -1}));
}

TEST(EngineBShot, AHomingShotTakesATargetOnTheSideThePlayerFaces) {
    struct Case {
        const char* what;
        bool facing_right;
        int target_x;
        bool taken;
    };
    const Case cases[] = {
        {"facing right, target right", true, 160, true},
        {"facing right, target left", true, 40, false},
        {"facing left, target left", false, 40, true},
        {"facing left, target at the player", false, 100, true},
        {"facing right, target at the player", true, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Power 4 gives a homing shot, and the target is a kind 0 object in slot 5 on the player's
        // row.
        Firing f(4, c.facing_right);
        eb_test::place(f.s, 5, Type{.kind = 0}, static_cast<std::uint8_t>(c.target_x), 150);
        f.s.en.vic_d01e = 0;
        engine_b::step_objects(f.s);
        // Every case records slot 5 in d[71] and its X in v[62]; only d[72] tells whether the
        // target was taken (0) or not (1). A target at the player's X counts as being on the left.
        EXPECT_EQ(f.s.en.d[72], c.taken ? 0 : 1);
        EXPECT_EQ(f.s.en.d[71], 5);
        EXPECT_EQ(f.s.en.v[62], c.target_x);
    }
}

TEST(EngineBShot, AHomingShotStepsTowardsItsTarget) {
    Firing f(4);
    // The target at X 200 is right of the shot at 100, and the shot is higher than the target.
    eb_test::place(f.s, 5, Type{.kind = 0}, 200, 150);
    f.s.joystick_fire = 0;
    f.s.en.vic_me |= 0x08;
    ptr(f.s, 3) = 250;
    x(f.s, 3) = 100;
    y(f.s, 3) = 100;
    f.s.en.d[71] = 5;
    f.s.en.d[72] = 0;
    engine_b::step_objects(f.s);
    // E = -100 (right), c = 140, the shot is high: G = NOT(100 - 140) = 39, H = 100,
    // H - G = 61: l = d[57 + 1] = 1, bit 4 of 61 is 1, so w = 3 + 1 + 1 = 5; t2 = 2, down.
    EXPECT_EQ(f.s.en.d[67], 0);
    EXPECT_EQ(f.s.en.d[68], 0);
    EXPECT_EQ(f.s.en.d[73], 5);
    EXPECT_EQ(f.s.en.d[74], 2);
    EXPECT_EQ(x(f.s, 3), 105);
    EXPECT_EQ(y(f.s, 3), 102);
}

}  // namespace
