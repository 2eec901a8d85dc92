// The legacy model: tile tests and head hits on blocks, and its frame (walking, jumping,
// falling, dying, diamonds, spawning, enemies, shots, debris, items and enemy contact).
#include "morvi/core/legacy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Tile codes of the model and of the test maps.
constexpr std::uint8_t lying_diamond = 247;
constexpr std::uint8_t used_block = 71;
constexpr std::uint8_t bonus = 67;                      // also a brick when nothing sits above it
constexpr std::uint8_t ground = testkit::tile::ground;  // flags 1: plainly solid
constexpr std::uint8_t hazard = testkit::tile::water;   // flags $40: a big-block flag value
constexpr std::uint8_t flagged_only = 0x33;             // flags 2: not solid

// The test game with the legacy codes' flags: the 2 x 2 block tiles 166..169 are marked as
// the game marks them, and 247 carries every flag (which must not make it solid).
testkit::TestGame legacy_game() {
    testkit::TestGame game;
    std::array<std::uint8_t, 256> flags{};
    for (std::size_t t = 0; t < flags.size(); ++t) {
        flags[t] = game.byte(static_cast<morvi::Addr>(testkit::collision_table_address + t));
    }
    for (std::size_t t = 166; t <= 169; ++t) flags[t] = 0x80;
    flags[lying_diamond] = 0xff;
    flags[flagged_only] = 0x02;
    game.set_collision_table(flags);
    return game;
}

// A game in play on an empty map with ground in rows 17..19 (its top at y 136), the player
// standing on it at (100, 115), on stage 2 (no special blocks), three lives.
class Legacy : public testing::Test {
protected:
    void SetUp() override {
        testkit::install_game(legacy_game());
        s.screen = Screen::InGame;
        s.stage = 2;
        s.lives = 3;
        s.player_x = 100;
        s.player_y = 115;
        for (std::size_t row = 17; row < 20; ++row) {
            for (std::size_t col = 0; col < 256; ++col) set(col, row, ground);
        }
    }
    // The dying player about to leave the bottom of the map in this frame.
    void fall_off_the_map() {
        s.is_dying = true;
        s.death_vel_y = 10.0F;
        s.player_y = 215;
    }
    // A fresh record set up as above, for the next case of a table.
    void reset() {
        s = GameState();
        SetUp();
    }
    // Takes the ground away under columns first..last.
    void dig_pit(std::size_t first, std::size_t last) {
        for (std::size_t row = 17; row < 20; ++row) {
            for (auto col = first; col <= last; ++col) set(col, row, 0);
        }
    }
    void set(std::size_t col, std::size_t row, std::uint8_t tile) {
        s.current_map.at(row * 256 + col) = tile;
    }
    std::uint8_t at(std::size_t col, std::size_t row) const {
        return s.current_map.at(row * 256 + col);
    }
    void frames(int n, const FrameInput& input = {}) {
        for (int i = 0; i < n; ++i) s.run_legacy_frame(input);
    }
    Enemy& add_enemy(EnemyKind kind, float x, float y, float vel_x = 0.0F) {
        Enemy e;
        e.enemy_type = kind;
        e.x = x;
        e.y = y;
        e.vel_x = vel_x;
        e.active = true;
        e.hp = kind == EnemyKind::Dragon ? 10 : 1;
        s.enemies.push_back(e);
        return s.enemies.back();
    }
    GameState s;
};

// ---------------------------------------------------------------- tile tests

TEST_F(Legacy, TileIsSolidByCodeFlagsAndMapBounds) {
    struct Case {
        std::uint8_t tile;
        std::int32_t x, y;
        bool solid;
        const char* why;
    };
    const Case cases[] = {
        {ground, 80, 40, true, "flag bit 0"},
        {ground, 87, 47, true, "last pixel of the cell"},
        {lying_diamond, 80, 40, false, "247 whatever its flags"},
        {40, 80, 40, true, "crumbling ground by code"},
        {47, 80, 40, true, "crumbling ground by code"},
        {48, 80, 40, false, "no flags"},
        {bonus, 80, 40, true, "bonus block"},
        {234, 80, 40, true, "hidden bonus"},
        {235, 80, 40, true, "hidden bonus"},
        {166, 80, 40, true, "big-block flags"},
        {hazard, 80, 40, true, "flags of 64 or more"},
        {flagged_only, 80, 40, false, "flags without bit 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        set(10, 5, c.tile);
        EXPECT_EQ(tile_is_solid(s.current_map, c.x, c.y), c.solid);
    }
    // Ground fills rows 17..19 under the map's edges: outside the map is never solid.
    for (const auto& [x, y] : {std::pair{2048, 150},
                               {-1, 150},
                               {10, 160},
                               {10, -1},
                               {std::numeric_limits<std::int32_t>::min(), 150}}) {
        SCOPED_TRACE(testing::Message() << "x=" << x << " y=" << y);
        EXPECT_FALSE(tile_is_solid(s.current_map, x, y));
    }
    EXPECT_TRUE(tile_is_solid(s.current_map, 2047, 159));
}

TEST_F(Legacy, TileClassFirstMatchWins) {
    struct Case {
        std::uint8_t tile, cls;
    };
    const Case cases[] = {
        {lying_diamond, 6}, {166, 3}, {hazard, 3}, {bonus, 2},  {75, 2},
        {234, 2},           {40, 4},  {47, 4},     {ground, 1}, {0, 0},
        {flagged_only, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.tile});
        EXPECT_EQ(tile_class(c.tile), c.cls);
    }
}

TEST_F(Legacy, TileTestOfACorruptMapIsAnInternalError) {
    s.current_map.resize(100);
    EXPECT_THROW(tile_is_solid(s.current_map, 80, 40), morvi::InternalError);
}

// ---------------------------------------------------------------- head hits

TEST_F(Legacy, HitOnNothingOrAnOrdinaryTileChangesNothing) {
    set(10, 5, lying_diamond);
    set(11, 5, ground);
    set(12, 5, 48);
    const auto before = s;
    EXPECT_FALSE(s.hit_block(-1, 40));
    EXPECT_FALSE(s.hit_block(2048, 40));
    EXPECT_FALSE(s.hit_block(80, -1));
    EXPECT_FALSE(s.hit_block(80, 160));
    EXPECT_FALSE(s.hit_block(80, 40));  // 247
    EXPECT_TRUE(s.hit_block(88, 40));   // solid, only tested
    EXPECT_FALSE(s.hit_block(96, 40));
    EXPECT_EQ(s, before);
}

TEST_F(Legacy, BigBlockGoesWholeFromAnyOfItsTiles) {
    for (const std::uint8_t hit : std::array<std::uint8_t, 4>{166, 167, 168, 169}) {
        SCOPED_TRACE(int{hit});
        reset();
        set(20, 6, 166);
        set(21, 6, 167);
        set(20, 7, 168);
        set(21, 7, 169);
        set(22, 6, 166);  // the next block's corner stays
        const std::size_t col = hit == 167 || hit == 169 ? 21 : 20;
        const std::size_t row = hit >= 168 ? 7 : 6;
        EXPECT_TRUE(s.hit_block(static_cast<std::int32_t>(col * 8 + 3),
                                static_cast<std::int32_t>(row * 8 + 5)));
        EXPECT_EQ(at(20, 6), 0);
        EXPECT_EQ(at(21, 6), 0);
        EXPECT_EQ(at(20, 7), 0);
        EXPECT_EQ(at(21, 7), 0);
        EXPECT_EQ(at(22, 6), 166);
        EXPECT_EQ(s.score, 100u);
        EXPECT_EQ(s.diamonds, 1u);
        ASSERT_EQ(s.items.size(), 1u);
        EXPECT_EQ(s.items[0], (PowerupItem{160.0F, 40.0F, -3.0F, true, true}));
    }
}

TEST_F(Legacy, BigBlockHitAtColumnZeroClearsFromColumnZero) {
    // Its tile 169 in column 0: the left column does not go negative, so the block is found
    // at column 0; the lying diamond and the ordinary tile inside the window stay.
    set(0, 4, 167);
    set(0, 5, 169);
    set(1, 4, lying_diamond);
    set(1, 5, ground);
    EXPECT_TRUE(s.hit_block(2, 44));
    EXPECT_EQ(at(0, 4), 0);
    EXPECT_EQ(at(0, 5), 0);
    EXPECT_EQ(at(1, 4), lying_diamond);
    EXPECT_EQ(at(1, 5), ground);
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0], (PowerupItem{0.0F, 24.0F, -3.0F, true, true}));
}

TEST_F(Legacy, StageOneBlockAtColumn84HoldsThePowerUp) {
    struct Case {
        std::uint32_t stage;
        std::size_t col;
        std::uint32_t score, diamonds;
        bool is_diamond;
    };
    const Case cases[] = {
        {1, 84, 200, 0, false},
        {2, 84, 100, 1, true},
        {1, 86, 100, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " column " << c.col);
        reset();
        s.stage = c.stage;
        set(c.col, 9, 166);
        set(c.col + 1, 9, 167);
        set(c.col, 10, 168);
        set(c.col + 1, 10, 169);
        EXPECT_TRUE(s.hit_block(static_cast<std::int32_t>(c.col * 8 + 8), 80));  // its 169
        EXPECT_EQ(s.score, c.score);
        EXPECT_EQ(s.diamonds, c.diamonds);
        ASSERT_EQ(s.items.size(), 1u);
        EXPECT_EQ(s.items[0].is_diamond, c.is_diamond);
        EXPECT_EQ(s.items[0].x, static_cast<float>(c.col * 8));
        EXPECT_EQ(s.items[0].y, 64.0F);
    }
}

TEST_F(Legacy, OtherBigFlagTileGoesAloneAndItsItemMayStartAboveTheMap) {
    set(30, 4, hazard);
    set(31, 4, hazard);
    EXPECT_TRUE(s.hit_block(240, 33));
    EXPECT_EQ(at(30, 4), 0);
    EXPECT_EQ(at(31, 4), hazard);
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0], (PowerupItem{240.0F, 16.0F, -3.0F, true, true}));

    // In the top row the cell above stays row 0: the item's y is negative.
    set(30, 0, hazard);
    EXPECT_TRUE(s.hit_block(241, 2));
    EXPECT_EQ(at(30, 0), 0);
    EXPECT_EQ(s.items[1].y, -8.0F);
}

TEST_F(Legacy, BonusBlocksGiveUpTheirDiamondOrPowerUp) {
    // A hidden bonus block is emptied itself.
    set(40, 8, 234);
    EXPECT_TRUE(s.hit_block(325, 70));
    EXPECT_EQ(at(40, 8), used_block);
    EXPECT_EQ(s.score, 100u);
    EXPECT_EQ(s.diamonds, 1u);
    EXPECT_EQ(s.items.back(), (PowerupItem{320.0F, 56.0F, -3.0F, true, true}));

    // A bonus block under a hidden one empties that one and stays.
    set(50, 8, bonus);
    set(50, 7, 235);
    EXPECT_TRUE(s.hit_block(400, 64));
    EXPECT_EQ(at(50, 8), bonus);
    EXPECT_EQ(at(50, 7), used_block);
    EXPECT_EQ(s.score, 200u);
    EXPECT_EQ(s.diamonds, 2u);
    EXPECT_EQ(s.items.back(), (PowerupItem{400.0F, 48.0F, -3.0F, true, true}));

    // A power-up marker above: 200 points and a power-up, no diamond.
    set(60, 8, 70);
    set(60, 7, 242);
    EXPECT_TRUE(s.hit_block(480, 64));
    EXPECT_EQ(at(60, 8), 70);
    EXPECT_EQ(at(60, 7), used_block);
    EXPECT_EQ(s.score, 400u);
    EXPECT_EQ(s.diamonds, 2u);
    EXPECT_EQ(s.items.back(), (PowerupItem{480.0F, 48.0F, -3.0F, false, true}));
    EXPECT_TRUE(s.particles.empty());
}

TEST_F(Legacy, BrickBreaksOnlyWithTheBreaker) {
    // Without it: 10 points and the map unchanged.
    set(40, 8, bonus);
    set(40, 7, 70);
    auto map = s.current_map;
    EXPECT_TRUE(s.hit_block(320, 64));
    EXPECT_EQ(s.score, 10u);
    EXPECT_EQ(s.current_map, map);
    EXPECT_TRUE(s.particles.empty());

    // With it: the block and the bonus block above vanish, four debris particles fly.
    s.has_breaker = true;
    EXPECT_TRUE(s.hit_block(320, 64));
    EXPECT_EQ(at(40, 8), 0);
    EXPECT_EQ(at(40, 7), 0);
    EXPECT_EQ(s.score, 60u);
    const std::vector<DebrisParticle> debris{{320.0F, 64.0F, -2.0F, -3.0F, true},
                                             {324.0F, 64.0F, 2.0F, -3.0F, true},
                                             {320.0F, 68.0F, -1.5F, -2.0F, true},
                                             {324.0F, 68.0F, 1.5F, -2.0F, true}};
    EXPECT_EQ(s.particles, debris);
    EXPECT_TRUE(s.items.empty());

    // A tile above that is not a bonus block stays; so does anything at the top row.
    set(41, 8, bonus);
    set(41, 7, ground);
    EXPECT_TRUE(s.hit_block(328, 64));
    EXPECT_EQ(at(41, 8), 0);
    EXPECT_EQ(at(41, 7), ground);
    set(42, 0, bonus);
    EXPECT_TRUE(s.hit_block(336, 0));
    EXPECT_EQ(at(42, 0), 0);
    EXPECT_EQ(s.particles.size(), 12u);
}

TEST_F(Legacy, HundredthDiamondFromAHitGivesALife) {
    s.diamonds = 99;
    set(40, 8, 234);
    EXPECT_TRUE(s.hit_block(320, 64));
    EXPECT_EQ(s.diamonds, 0u);
    EXPECT_EQ(s.lives, 4u);
}

// ---------------------------------------------------------------- walking and jumping

TEST_F(Legacy, WalkingMovesTwoPixelsUnlessAWallIsAhead) {
    struct Case {
        std::int32_t x;
        bool left, right;
        std::size_t wall_col, wall_row;  // 0, 0: none
        std::int32_t want_x;
        bool want_facing_right;
    };
    const Case cases[] = {
        {100, false, true, 0, 0, 102, true},
        {100, true, false, 0, 0, 98, false},
        {8, true, false, 0, 0, 8, false},  // the left edge: turns without moving
        {9, true, false, 0, 0, 7, false},
        {100, false, true, 14, 16, 100, true},   // feet height (y + 18) at x + 16
        {100, false, true, 14, 14, 100, true},   // head height (y + 4)
        {100, false, true, 14, 13, 102, true},   // above the head
        {100, true, false, 12, 15, 100, false},  // middle height (y + 10) at x - 2
        {100, true, true, 0, 0, 100, false},     // both: no move, no turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " left=" << c.left
                                        << " wall=" << c.wall_col << "," << c.wall_row);
        reset();
        s.player_x = c.x;
        s.facing_right = false;
        if (c.wall_col != 0) set(c.wall_col, c.wall_row, ground);
        FrameInput in;
        in.left = c.left ? 1 : 0;
        in.right = c.right ? 1 : 0;
        frames(1, in);
        EXPECT_EQ(s.player_x, c.want_x);
        EXPECT_EQ(s.facing_right, c.want_facing_right);
    }
}

TEST_F(Legacy, WalkFrameAdvancesEveryFourthFrameAndStopsWithTheInput) {
    FrameInput right;
    right.right = 1;
    const std::uint64_t want[] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 1};
    for (const auto w : want) {
        frames(1, right);
        EXPECT_EQ(s.walk_frame, w);
    }
    EXPECT_EQ(s.anim_tick, 0u);
    frames(1);
    EXPECT_EQ(s.walk_frame, 0u);
    EXPECT_EQ(s.anim_tick, 0u);
}

TEST_F(Legacy, JumpRisesByTheTableThenFallsBackToTheGround) {
    FrameInput jump;
    jump.jump = 1;
    frames(1, jump);  // starts and rises in the same frame
    EXPECT_TRUE(s.is_jumping);
    EXPECT_EQ(s.player_y, 111);
    EXPECT_EQ(s.jump_frame, 1u);
    frames(27, jump);  // holding it does not start another
    EXPECT_EQ(s.player_y, 115 - 61);
    EXPECT_EQ(s.jump_frame, 28u);
    frames(1);
    EXPECT_FALSE(s.is_jumping);
    EXPECT_TRUE(s.is_falling);
    EXPECT_EQ(s.fall_speed, 1);
    EXPECT_EQ(s.player_y, 54);
    // Falls 1, 2, 3, 4, 4, ... and is snapped onto the ground's top.
    frames(3);
    EXPECT_EQ(s.player_y, 60);
    frames(20);
    EXPECT_EQ(s.player_y, 115);
    EXPECT_FALSE(s.is_falling);
    EXPECT_EQ(s.fall_speed, 0);
    // No jump from the air.
    s.player_y = 50;
    s.is_falling = true;
    frames(1, jump);
    EXPECT_FALSE(s.is_jumping);
}

TEST_F(Legacy, HeadHitEndsTheJumpAndBothHeadPointsHit) {
    // Bricks over both head points (x + 4 and x + 12 lie in columns 13 and 14); the first
    // probe is y - 4 - 1 = 110, in row 13.
    set(13, 13, bonus);
    set(14, 13, bonus);
    FrameInput jump;
    jump.up = 1;
    frames(1, jump);
    EXPECT_FALSE(s.is_jumping);
    EXPECT_TRUE(s.is_falling);
    EXPECT_EQ(s.player_y, 115);
    EXPECT_EQ(s.score, 20u);  // two bumps without the breaker

    reset();
    s.has_breaker = true;
    set(13, 13, bonus);
    set(14, 13, bonus);
    frames(1, jump);
    EXPECT_EQ(at(13, 13), 0);
    EXPECT_EQ(at(14, 13), 0);
    EXPECT_EQ(s.score, 100u);
    // The debris has moved once already in the frame that made it.
    ASSERT_EQ(s.particles.size(), 8u);
    EXPECT_EQ(s.particles[0], (DebrisParticle{102.0F, 101.0F, -2.0F, -2.7F, true}));
}

TEST_F(Legacy, LandingSnapsOntoTheTileAndCrumblesTheGroundUnderEachFoot) {
    struct Case {
        std::int32_t x;
        std::uint8_t left_tile, right_tile;  // under the feet in columns x+4 and x+12
        std::uint8_t want_left, want_right;
    };
    const Case cases[] = {
        {100, 40, 46, 41, 47},
        {100, 47, ground, 0, ground},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.left_tile});
        reset();
        s.player_x = c.x;
        s.player_y = 117;  // feet at y 138, inside row 17
        set(13, 17, c.left_tile);
        set(14, 17, c.right_tile);
        frames(1);
        EXPECT_EQ(s.player_y, 115);
        EXPECT_EQ(at(13, 17), c.want_left);
        EXPECT_EQ(at(14, 17), c.want_right);
    }
    // Left of the map both feet count as column 0: it counts up twice.
    reset();
    s.player_x = -5;
    set(0, 17, 40);
    frames(1);
    EXPECT_EQ(at(0, 17), 42);
}

// ---------------------------------------------------------------- falling and dying

TEST_F(Legacy, FallingOffTheMapKillsUnlessGodMode) {
    dig_pit(12, 14);
    s.player_y = 150;
    s.is_falling = true;
    s.fall_speed = 4;
    s.god_mode = true;
    for (int i = 0; i < 10; ++i) frames(1);
    EXPECT_EQ(s.player_y, 190);
    EXPECT_FALSE(s.is_dying);

    s.god_mode = false;
    frames(1);
    EXPECT_TRUE(s.is_dying);
    EXPECT_EQ(s.death_vel_y, 2.0F);
    EXPECT_EQ(s.player_y, 194);
}

TEST_F(Legacy, DyingPlayerArcsDownAndIgnoresTheInput) {
    s.is_dying = true;
    s.death_vel_y = -5.0F;
    FrameInput right;
    right.right = 1;
    frames(1, right);
    EXPECT_EQ(s.player_y, 110);
    EXPECT_EQ(s.player_x, 100);
    EXPECT_FLOAT_EQ(s.death_vel_y, -4.65F);
    frames(1);
    EXPECT_EQ(s.player_y, 106);  // int(-4.65) is -4
}

TEST_F(Legacy, DeathWithInfiniteLivesPutsThePlayerBack) {
    fall_off_the_map();
    s.player_x = 500;
    s.scroll_x = 340;
    s.infinite_lives = true;
    s.has_breaker = true;
    frames(1);
    EXPECT_FALSE(s.is_dying);
    EXPECT_EQ(s.death_vel_y, 0.0F);
    EXPECT_EQ(s.player_x, 20);
    EXPECT_EQ(s.player_y, 115);
    EXPECT_EQ(s.scroll_x, 0u);
    EXPECT_EQ(s.invulnerable_timer, 150u);
    EXPECT_EQ(s.lives, 3u);
    EXPECT_TRUE(s.has_breaker);
}

TEST_F(Legacy, LosingTheLastLifeShowsGameOverWithoutReloading) {
    fall_off_the_map();
    s.lives = 1;
    set(5, 5, 99);
    frames(1);
    EXPECT_EQ(s.screen, Screen::GameOver);
    EXPECT_EQ(s.lives, 1u);
    EXPECT_FALSE(s.is_dying);
    EXPECT_EQ(at(5, 5), 99);
}

// The map of stage n as the stage-map cache holds it.
std::vector<std::uint8_t> cached_map(std::uint32_t n) {
    const auto maps = state::stage_map_cache();
    const auto first = maps.begin() + static_cast<std::ptrdiff_t>((n - 1) * state::map_size);
    return {first, first + static_cast<std::ptrdiff_t>(state::map_size)};
}

TEST_F(Legacy, LosingALifeWithLivesLeftReloadsTheStage) {
    fall_off_the_map();
    s.player_x = 500;
    s.scroll_x = 340;
    s.time = 120;
    s.has_breaker = true;
    s.has_shot = true;
    add_enemy(EnemyKind::Monster, 300.0F, 100.0F);
    frames(1);
    EXPECT_FALSE(s.is_dying);
    EXPECT_EQ(s.lives, 2u);
    EXPECT_EQ(s.stage, 2u);
    EXPECT_EQ(s.player_x, 20);
    EXPECT_EQ(s.player_y, 115);
    EXPECT_EQ(s.scroll_x, 0u);
    EXPECT_EQ(s.time, 401u);
    EXPECT_EQ(s.invulnerable_timer, 150u);
    EXPECT_FALSE(s.has_breaker);
    EXPECT_FALSE(s.has_shot);
    // The hand-placed enemy is gone; only the stage's own spawns may stand in its place.
    EXPECT_TRUE(std::ranges::none_of(
        s.enemies, [](const Enemy& e) { return e.x == 300.0F && e.y == 100.0F; }));
    // The hand-made ground is gone: the stage's own map is back.
    EXPECT_EQ(std::vector<std::uint8_t>(s.current_map.begin(), s.current_map.end()), cached_map(2));
}

TEST_F(Legacy, ClearingAStageBelowTheLastLoadsTheNextWithTheTimeBonus) {
    s.time = 250;
    s.player_x = 1920;  // far right
    frames(1);
    EXPECT_EQ(s.screen, Screen::InGame);
    EXPECT_EQ(s.stage, 3u);
    EXPECT_EQ(s.score, 2500u);
    EXPECT_EQ(s.time, 401u);
    EXPECT_EQ(s.player_x, 20);
    EXPECT_EQ(std::vector<std::uint8_t>(s.current_map.begin(), s.current_map.end()), cached_map(3));
}

TEST_F(Legacy, DeathSpeedConversionTruncatesWithNanAndSaturation) {
    struct Case {
        float vel;
        std::int32_t y, want_y;
        bool still_dying;
    };
    const Case cases[] = {
        {nan, 100, 100, true},                                          // not a number: 0
        {1.0e30F, 0, std::numeric_limits<std::int32_t>::max(), false},  // saturates: gone
        {-1.0e30F, 100, std::numeric_limits<std::int32_t>::min() + 100, true},
        {-0.9F, 100, 100, true},  // toward zero
        {2.99F, 100, 102, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "vel=" << c.vel);
        reset();
        s.is_dying = true;
        s.infinite_lives = true;
        s.death_vel_y = c.vel;
        s.player_y = c.y;
        frames(1);
        EXPECT_EQ(s.is_dying, c.still_dying);
        EXPECT_EQ(s.player_y, c.still_dying ? c.want_y : 115);
    }
}

// ---------------------------------------------------------------- diamonds and scrolling

TEST_F(Legacy, DiamondsUnderThePlayerBoxAreTaken) {
    // The box (100, 115) to (115, 135) covers columns 12..14 and rows 14..16.
    set(12, 14, lying_diamond);
    set(14, 16, lying_diamond);
    set(15, 15, lying_diamond);  // outside
    set(13, 13, lying_diamond);  // outside
    s.diamonds = 98;
    frames(1);
    EXPECT_EQ(at(12, 14), 0);
    EXPECT_EQ(at(14, 16), 0);
    EXPECT_EQ(at(15, 15), lying_diamond);
    EXPECT_EQ(at(13, 13), lying_diamond);
    EXPECT_EQ(s.score, 200u);
    EXPECT_EQ(s.diamonds, 0u);  // the hundredth
    EXPECT_EQ(s.lives, 4u);
}

TEST_F(Legacy, ViewFollowsThePlayerPastTheMiddle) {
    s.player_x = 300;
    s.scroll_x = 100;
    s.cloud_scroll_x = 7;
    frames(1);
    EXPECT_EQ(s.scroll_x, 140u);
    EXPECT_EQ(s.cloud_scroll_x, 17u);
    frames(1);
    EXPECT_EQ(s.scroll_x, 140u);
}

// ---------------------------------------------------------------- stage end

TEST_F(Legacy, LastStageEndsInGameWonWithTheTimeBonus) {
    struct Case {
        std::int32_t x;
        std::uint8_t tile_at_player;
        const char* why;
    };
    const Case cases[] = {
        {1920, 0, "far right"},
        {400, 143, "exit tile"},
        {400, 217, "exit tile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        reset();
        s.stage = 33;
        s.time = 250;
        s.player_x = c.x;
        s.items.push_back({0.0F, 0.0F, 1.0F, true, true});
        set(50, 14, c.tile_at_player);  // the cell of (400, 115)
        frames(1);
        EXPECT_EQ(s.screen, Screen::GameWon);
        EXPECT_EQ(s.score, 2500u);
        EXPECT_EQ(s.items[0].y, 0.0F);  // the frame ended there
    }
}

TEST_F(Legacy, DragonNeedsTenShotsAndItsDeathWinsTheLastStage) {
    s.stage = 33;
    s.time = 401;
    add_enemy(EnemyKind::Dragon, 600.0F, 100.0F);
    // Eleven shots in one frame: ten hit, the eleventh finds the dragon dying and flies on.
    for (int i = 0; i < 11; ++i) s.projectiles.push_back({590.0F, 104.0F, 6.0F, true, 247});
    frames(1);
    const auto& dragon = s.enemies[0];
    EXPECT_TRUE(dragon.is_dying);
    EXPECT_EQ(dragon.hp, 0);
    EXPECT_EQ(dragon.sprite_pointer, 148u);
    EXPECT_EQ(s.score, 5200u);
    ASSERT_EQ(s.projectiles.size(), 11u);
    EXPECT_TRUE(s.projectiles[9].popping);
    EXPECT_FALSE(s.projectiles[10].popping);
    EXPECT_EQ(s.screen, Screen::InGame);
    frames(1);
    EXPECT_EQ(s.screen, Screen::GameWon);
    EXPECT_EQ(s.score, 5200u + 4010u);
}

// ---------------------------------------------------------------- spawning

TEST(LegacySpawns, CountsAndKindsPerStage) {
    const std::size_t counts[] = {7,  10, 10, 7,  12, 10, 15, 9, 11, 19, 19,
                                  10, 14, 11, 15, 10, 11, 11, 8, 11, 11, 7,
                                  3,  7,  10, 4,  18, 16, 13, 7, 3,  28, 2};
    for (std::uint32_t stage = 1; stage <= 33; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(legacy::stage_spawns(stage).size(), counts[stage - 1]);
    }
    const auto two = legacy::stage_spawns(2);
    EXPECT_EQ(two[0], (EnemySpawn{40, 320.0F, 115.0F, EnemyKind::Monster}));  // row 15: 115
    EXPECT_EQ(two[1], (EnemySpawn{53, 424.0F, 115.0F, EnemyKind::Crab}));     // code 2
    EXPECT_EQ(two[3], (EnemySpawn{97, 776.0F, 115.0F, EnemyKind::RollingEye}));
    EXPECT_EQ(two[9], (EnemySpawn{236, 1888.0F, 88.0F, EnemyKind::Crab}));  // row 11
    EXPECT_EQ(legacy::stage_spawns(3)[7], (EnemySpawn{134, 1072.0F, 104.0F, EnemyKind::Piranha}));
    EXPECT_EQ(legacy::stage_spawns(5)[10], (EnemySpawn{210, 1680.0F, 40.0F, EnemyKind::Crab}));
    EXPECT_EQ(legacy::stage_spawns(4)[6], (EnemySpawn{245, 1960.0F, 115.0F, EnemyKind::Monster}));
    EXPECT_EQ(legacy::stage_spawns(12)[2], (EnemySpawn{80, 640.0F, 115.0F, EnemyKind::Dragon}));
    const auto last = legacy::stage_spawns(33);
    EXPECT_EQ(last[0], (EnemySpawn{40, 320.0F, 115.0F, EnemyKind::Dragon}));
    EXPECT_EQ(last[1], (EnemySpawn{60, 480.0F, 115.0F, EnemyKind::Dragon}));
    EXPECT_THROW(legacy::stage_spawns(0), morvi::InternalError);
    EXPECT_THROW(legacy::stage_spawns(34), morvi::InternalError);
}

TEST_F(Legacy, SpawnPointsInReachBecomeEnemiesInListOrder) {
    // Stage 20 lists column 65 again after column 136. With the view at 184 the reach is
    // column 184 / 8 + 42 = 65.
    s.enemy_spawns = legacy::stage_spawns(20);
    s.scroll_x = 184;
    s.player_x = 300;
    frames(1);
    ASSERT_EQ(s.enemies.size(), 3u);
    EXPECT_EQ(s.enemies[0].enemy_type, EnemyKind::Piranha);
    EXPECT_EQ(s.enemies[0].x, 448.0F);
    EXPECT_EQ(s.enemies[1].x, 520.0F);
    EXPECT_EQ(s.enemies[2].enemy_type, EnemyKind::RollingEye);
    EXPECT_EQ(s.enemies[2].hp, 1);
    EXPECT_TRUE(s.enemies[2].active);
    // It already moved once: x - 1.5, and its first falling step speeds it to 0.5.
    EXPECT_EQ(s.enemies[2].x, 518.5F);
    EXPECT_EQ(s.enemies[2].vel_y, 0.5F);
    EXPECT_EQ(s.enemies[2].anim_tick, 1u);
    ASSERT_EQ(s.enemy_spawns.size(), 8u);
    const std::uint64_t rest[] = {91, 120, 136, 167, 184, 192, 215, 245};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(std::get<0>(s.enemy_spawns[i]), rest[i]);
}

// ---------------------------------------------------------------- enemies

TEST_F(Legacy, EnemySpritesFollowTheirAnimationCounter) {
    struct Case {
        EnemyKind kind;
        std::uint64_t tick_before;
        std::uint64_t sprite;
    };
    const Case cases[] = {
        {EnemyKind::Monster, 6, 146},     {EnemyKind::Monster, 7, 147},
        {EnemyKind::Monster, 15, 146},    {EnemyKind::RollingEye, 3, 186},
        {EnemyKind::RollingEye, 27, 185}, {EnemyKind::Crab, 31, 133},
        {EnemyKind::Crab, 23, 136},       {EnemyKind::Dragon, 15, 183},
        {EnemyKind::Piranha, 40, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " tick " << c.tick_before);
        reset();
        add_enemy(c.kind, 1000.0F, 50.0F).anim_tick = c.tick_before;
        frames(1);
        EXPECT_EQ(s.enemies[0].sprite_pointer, c.sprite);
        EXPECT_EQ(s.enemies[0].anim_tick, c.tick_before + 1);
    }
}

TEST_F(Legacy, PiranhaBobsInATwoSecondCycleAndDragonsDoNotFall) {
    add_enemy(EnemyKind::Piranha, 1000.0F, 50.0F).anim_tick = 58;
    add_enemy(EnemyKind::Dragon, 1200.0F, 50.0F, -0.5F);
    frames(1);  // tick 59
    EXPECT_EQ(s.enemies[0].y, 49.5F);
    frames(2);  // ticks 60, 61
    EXPECT_EQ(s.enemies[0].y, 50.5F);
    EXPECT_EQ(s.enemies[1].y, 50.0F);
    EXPECT_EQ(s.enemies[1].x, 1198.5F);
}

TEST_F(Legacy, WalkersTurnAtWallsLandOnGroundAndVanishBelow) {
    // Turns: a wall at (int x, int y + 8) after the move.
    set(125, 13, ground);
    auto& walker = add_enemy(EnemyKind::Crab, 1004.0F, 100.0F, -1.0F);
    frames(1);
    EXPECT_EQ(walker.vel_x, 1.0F);
    EXPECT_EQ(walker.x, 1003.0F);

    // Lands: snapped so that its foot point is on the tile's top.
    reset();
    auto& lander = add_enemy(EnemyKind::Monster, 1000.0F, 119.0F);
    lander.vel_y = 2.5F;
    frames(1);  // y 121.5: foot at 137, row 17
    EXPECT_EQ(lander.y, 120.0F);
    EXPECT_EQ(lander.vel_y, 0.0F);

    // Falls at most 4 a frame and is gone below 170, but stays in the list.
    reset();
    auto& faller = add_enemy(EnemyKind::RollingEye, 1004.0F, 160.0F);
    faller.vel_y = 3.8F;
    frames(1);
    EXPECT_EQ(faller.vel_y, 4.0F);
    EXPECT_TRUE(faller.active);
    frames(2);
    EXPECT_FALSE(faller.active);
    ASSERT_EQ(s.enemies.size(), 1u);
    EXPECT_FLOAT_EQ(s.enemies[0].y, 171.8F);
}

TEST_F(Legacy, EnemyFloatsThatAreNotNumbersOrHugeStayDefined) {
    // A speed that is not a number: the fall speed becomes 4.0; a position that is not a
    // number reads as pixel 0 in the tests and is never "below the map".
    auto& a = add_enemy(EnemyKind::Monster, 1000.0F, 50.0F);
    a.vel_y = nan;
    add_enemy(EnemyKind::Crab, nan, nan);
    add_enemy(EnemyKind::Monster, 1.0e30F, 3.0e38F);
    frames(1);
    EXPECT_EQ(s.enemies[0].vel_y, 4.0F);
    EXPECT_TRUE(std::isnan(s.enemies[0].y));
    EXPECT_TRUE(s.enemies[1].active);
    EXPECT_EQ(s.enemies[1].vel_y, 0.5F);
    EXPECT_FALSE(s.enemies[2].active);
}

TEST_F(Legacy, DyingEnemyLeavesAfterItsTimer) {
    auto& e = add_enemy(EnemyKind::Monster, 1000.0F, 50.0F);
    e.is_dying = true;
    e.death_timer = 2;
    frames(2);
    EXPECT_TRUE(s.enemies[0].active);
    EXPECT_EQ(s.enemies[0].death_timer, 0u);
    EXPECT_EQ(s.enemies[0].x, 1000.0F);
    frames(1);
    EXPECT_FALSE(s.enemies[0].active);
}

// ---------------------------------------------------------------- shots

TEST_F(Legacy, HeldFireShootsEveryTwelveFramesOnlyWithTheShotPower) {
    FrameInput fire;
    fire.fire = 1;
    frames(5, fire);
    EXPECT_TRUE(s.projectiles.empty());
    s.has_shot = true;
    s.facing_right = true;
    frames(1, fire);
    ASSERT_EQ(s.projectiles.size(), 1u);
    // Made at (x + 14, y + 6) and moved once in the same frame.
    EXPECT_EQ(s.projectiles[0], (Projectile{120.0F, 121.0F, 6.0F, true, 247, false, 0}));
    frames(11, fire);
    EXPECT_EQ(s.projectiles.size(), 1u);
    s.facing_right = false;
    frames(1, fire);
    ASSERT_EQ(s.projectiles.size(), 2u);
    EXPECT_EQ(s.projectiles[1], (Projectile{90.0F, 121.0F, -6.0F, true, 247, false, 0}));
    EXPECT_EQ(s.shoot_cooldown, 12u);
}

TEST_F(Legacy, ShotsPopOnWallsAndLeaveTheMapAtItsEnds) {
    set(13, 10, ground);
    s.projectiles = {
        {98.0F, 84.0F, 6.0F, true, 247, false, 0},    // into the wall at column 13
        {2098.0F, 50.0F, 6.0F, true, 247, false, 0},  // past 2100
        {3.0F, 50.0F, -6.0F, true, 247, false, 0},    // below 0
        {nan, 50.0F, 6.0F, true, 247, false, 0},      // not a number: outside as well
        {2094.0F, 50.0F, 6.0F, true, 247, false, 0},  // 2100 is still inside
    };
    frames(1);
    ASSERT_EQ(s.projectiles.size(), 2u);
    EXPECT_EQ(s.projectiles[0], (Projectile{104.0F, 84.0F, 0.0F, true, 248, true, 6}));
    EXPECT_EQ(s.projectiles[1].x, 2100.0F);
    frames(6);
    EXPECT_EQ(s.projectiles[0].pop_timer, 0u);
    frames(1);
    EXPECT_EQ(s.projectiles.size(), 0u);
}

TEST_F(Legacy, ShotKillsAnOrdinaryEnemyFor200) {
    add_enemy(EnemyKind::Piranha, 700.0F, 50.0F);
    s.projectiles.push_back({684.0F, 55.0F, 6.0F, true, 247, false, 0});  // at 690..698: short
    frames(1);
    EXPECT_EQ(s.score, 0u);
    frames(1);
    EXPECT_EQ(s.score, 200u);
    EXPECT_TRUE(s.enemies[0].is_dying);
    EXPECT_EQ(s.enemies[0].death_timer, 15u);
}

// ---------------------------------------------------------------- debris and items

TEST_F(Legacy, DebrisFallsAndIsRemovedBelow260) {
    s.particles = {{10.0F, 20.0F, -2.0F, -3.0F, true}, {10.0F, 259.0F, 0.0F, 1.5F, true}};
    frames(1);
    ASSERT_EQ(s.particles.size(), 1u);
    EXPECT_EQ(s.particles[0].x, 8.0F);
    EXPECT_EQ(s.particles[0].y, 17.0F);
    EXPECT_FLOAT_EQ(s.particles[0].vel_y, -2.7F);
}

TEST_F(Legacy, ItemsRiseAndVanishAsTheyFallBack) {
    s.items = {{500.0F, 100.0F, -3.0F, true, true}, {600.0F, 100.0F, 2.9F, true, true}};
    frames(1);
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].y, 97.0F);
    EXPECT_FLOAT_EQ(s.items[0].vel_y, -2.8F);
}

TEST_F(Legacy, TouchedItemsGiveDiamondsBreakerThenShot) {
    s.diamonds = 99;
    s.items = {{110.0F, 120.0F, 0.0F, true, true},
               {90.0F, 100.0F, 0.0F, false, true},
               {84.0F, 100.0F, 0.0F, false, true}};  // touches only at x = 100: not taken
    frames(1);
    EXPECT_EQ(s.diamonds, 0u);
    EXPECT_EQ(s.lives, 4u);
    EXPECT_TRUE(s.has_breaker);
    EXPECT_FALSE(s.has_shot);
    EXPECT_EQ(s.score, 600u);
    ASSERT_EQ(s.items.size(), 1u);
    s.items[0].x = 95.0F;
    frames(1);
    EXPECT_TRUE(s.has_shot);
    EXPECT_EQ(s.score, 1100u);
}

// ---------------------------------------------------------------- enemy contact

TEST_F(Legacy, FallingOntoAnEnemyStompsItAndBounces) {
    dig_pit(12, 14);
    s.player_y = 100;
    s.is_falling = true;
    s.fall_speed = 2;
    add_enemy(EnemyKind::Piranha, 100.0F, 110.0F);  // 109.5 after its move; 121.5 >= 118
    frames(1);
    EXPECT_TRUE(s.enemies[0].is_dying);
    EXPECT_EQ(s.enemies[0].sprite_pointer, 148u);
    EXPECT_EQ(s.score, 50u);
    EXPECT_TRUE(s.is_jumping);
    EXPECT_FALSE(s.is_falling);
    EXPECT_EQ(s.jump_frame, 10u);
    EXPECT_FALSE(s.is_dying);
}

TEST_F(Legacy, TouchingAnEnemyCostsShotThenBreakerThenTheLife) {
    struct Case {
        bool shot, breaker, god;
        std::uint64_t invulnerable;
        std::int32_t y;
        bool want_shot, want_breaker, want_dying;
        float want_vel;
        std::uint64_t want_invulnerable;
    };
    const Case cases[] = {
        {true, true, false, 0, 115, false, true, false, 0.0F, 100},
        {false, true, false, 0, 115, false, false, false, 0.0F, 100},
        {false, false, false, 0, 115, false, false, true, -5.0F, 0},
        {false, false, false, 0, 150, false, false, true, 2.0F, 0},  // low: no leap
        {false, false, true, 0, 115, false, false, false, 0.0F, 0},  // god mode
        {true, false, false, 2, 115, true, false, false, 0.0F, 1},   // still invulnerable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shot " << c.shot << " breaker " << c.breaker << " god "
                                        << c.god << " y " << c.y);
        reset();
        s.has_shot = c.shot;
        s.has_breaker = c.breaker;
        s.god_mode = c.god;
        s.invulnerable_timer = c.invulnerable;
        s.player_y = c.y;
        if (c.y != 115) {
            s.is_jumping = true;  // held in the air, away from the ground
            s.jump_frame = 28;
        }
        add_enemy(EnemyKind::Dragon, 105.0F, static_cast<float>(c.y));
        add_enemy(EnemyKind::Dragon, 95.0F, static_cast<float>(c.y));  // a second touch
        frames(1);
        EXPECT_EQ(s.has_shot, c.want_shot);
        EXPECT_EQ(s.has_breaker, c.want_breaker);
        EXPECT_EQ(s.is_dying, c.want_dying);
        EXPECT_EQ(s.death_vel_y, c.want_vel);
        EXPECT_EQ(s.invulnerable_timer, c.want_invulnerable);
    }
}

}  // namespace
