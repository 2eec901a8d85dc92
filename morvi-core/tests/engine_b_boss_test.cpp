// Engine B's bosses on the test game: the two set-ups, the path and frames, hits and defeat,
// and the three-sprite boss's projectile.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine_b_fixture.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using eb_test::m;
using eb_test::ptr;
using eb_test::Type;
using eb_test::x;
using eb_test::x9;
using eb_test::y;

constexpr std::uint8_t boss_row = 10;  // a base height of 149
constexpr std::uint8_t base_height = 40 + 8 * boss_row + 29;

// A game whose boss (type 20 or 21) is spawned at column 4 of a list; its path lies in the
// monster file at $7505.
struct Boss {
    GameState s;
    explicit Boss(Type type, Bytes path = {0xff}, std::uint8_t kind = 21,
                  std::uint8_t chase_stage = 0x77) {
        testkit::TestGame game;
        game.set_byte(0x86f7, chase_stage);
        s = eb_test::state(game);
        s.engine_b->types.assign(55, std::nullopt);
        type.path_low = 0;
        s.engine_b->types[kind] = type.record();
        // Bytes 14 and 15 of a boss are its path address.
        auto& record = *s.engine_b->types[kind];
        record[14] = 0x05;
        record[15] = 0x75;
        s.engine_b->monster_mem = std::move(path);
        const Bytes list{5, boss_row, kind, 0xff};
        EXPECT_TRUE(engine_b::scan_object_list(s, list, list.size(), 4, false));
        // Facing left, so that the right border's turn leaves the boss's frames alone.
        m(s, 0xb4 + 7) = 1;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_b::step_objects(s);
    }
};

TEST(EngineBBoss, TheThreeSpriteBossStandsInARow) {
    for (const std::uint8_t kind : {std::uint8_t{21}, std::uint8_t{20}}) {
        SCOPED_TRACE(int{kind});
        Boss b(Type{.mode = 3, .layout = 9, .colour = 6}, {0xff}, kind);
        auto& s = b.s;
        EXPECT_EQ(s.en.d[81], 4);
        EXPECT_EQ(s.en.d[89], 9);
        EXPECT_EQ((std::array{ptr(s, 7), ptr(s, 6), ptr(s, 5)}),
                  (std::array<std::uint8_t, 3>{100, 101, 102}));
        EXPECT_EQ(s.en.vic_mmc & 0xf0, 0xf0);
        EXPECT_EQ(s.en.vic_mdp & 0xf0, 0);
        EXPECT_EQ(s.en.vic_col[5], 6);
        EXPECT_EQ(s.en.vic_col[7], 6);
        EXPECT_EQ(x9(s, 7), 256 + 79);
        EXPECT_EQ(x9(s, 6), 256 + 103);
        EXPECT_EQ(x9(s, 5), 256 + 127);
        EXPECT_EQ(y(s, 5), base_height);
        EXPECT_EQ(y(s, 7), base_height);
        EXPECT_EQ(s.en.vic_me & 0xf0, 0xe0);
        // Kind 20 brings sprite 4 into the X high bits with frame 251.
        EXPECT_EQ(s.sprite_x_msb & 0xf0, kind == 20 ? 0xf0 : 0xe0);
        if (kind == 20) {
            EXPECT_EQ(ptr(s, 4), 251);
        }
    }
}

TEST(EngineBBoss, FourSpriteObjectsStandInABlock) {
    Boss b(Type{.mode = 5, .flags = 1});
    auto& s = b.s;
    s.en.vic_mmc = 0xff;
    EXPECT_EQ((std::array{ptr(s, 7), ptr(s, 6), ptr(s, 5), ptr(s, 4)}),
              (std::array<std::uint8_t, 4>{100, 101, 102, 103}));
    EXPECT_EQ(s.en.vic_mdp & 0xe0, 0);
    EXPECT_EQ((std::array{s.en.vic_col[4], s.en.vic_col[5], s.en.vic_col[6], s.en.vic_col[7]}),
              (std::array<std::uint8_t, 4>{7, 7, 1, 1}));
    for (int k = 4; k <= 7; ++k) EXPECT_EQ(x9(s, k), 256 + 79);
    EXPECT_EQ(y(s, 5), base_height);
    EXPECT_EQ(y(s, 7), base_height);
    EXPECT_EQ(y(s, 4), base_height + 21);
    EXPECT_EQ(y(s, 6), base_height + 21);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0xf0);
}

TEST(EngineBBoss, ASpawnedBossClearsTheGroups) {
    auto s = eb_test::state();
    s.engine_b->types.assign(55, std::nullopt);
    s.engine_b->types[21] = Type{.mode = 3}.record();
    for (int k = 4; k <= 7; ++k) {
        m(s, 0xc4 + k) = 2;
        m(s, 0x9c + k) = 3;
    }
    s.en.d[82] = 0xff;
    const Bytes list{5, boss_row, 21, 0xff};
    ASSERT_TRUE(engine_b::scan_object_list(s, list, list.size(), 4, false));
    for (int k = 4; k <= 6; ++k) {
        EXPECT_EQ(m(s, 0xc4 + k), 0);
        EXPECT_EQ(m(s, 0x9c + k), 0);
    }
    EXPECT_EQ(s.en.d[82], 0);
    EXPECT_EQ(s.en.v[40], 7);
}

TEST(EngineBBoss, TheBossFollowsItsPathAndStartsItOver) {
    // One record: 3 more frames, dx 2, dy 1. Kept: a step below $80 moves the boss left.
    Boss b(Type{.mode = 3}, {3, 2, 1, 0xff});
    auto& s = b.s;
    std::vector<std::pair<int, int>> at;
    for (int i = 0; i < 5; ++i) {
        b.frames(1);
        at.emplace_back(x9(s, 7), y(s, 7));
    }
    const int x0 = 256 + 79;
    const int y0 = base_height;
    const std::vector<std::pair<int, int>> expected{
        {x0 - 2, y0 + 1}, {x0 - 4, y0 + 2}, {x0 - 6, y0 + 3}, {x0 - 8, y0 + 4}, {x0 - 10, y0 + 5}};
    EXPECT_EQ(at, expected);
    EXPECT_EQ(x9(s, 5), 256 + 127 - 10);
    EXPECT_EQ(s.en.d[86], 3);

    // A step of $FE (left) moves it right; a dy of $FE moves it up by one.
    Boss right(Type{.mode = 3}, {0, 0xfe, 0xfe, 0xff});
    right.frames(1);
    EXPECT_EQ(x9(right.s, 7), 256 + 79 + 1);
    EXPECT_EQ(y(right.s, 7), base_height - 1);
    EXPECT_EQ(right.s.en.d[87], 1);
}

TEST(EngineBBoss, OnItsStageTheBossChasesThePlayer) {
    Boss b(Type{.mode = 3}, {9, 0x82, 0, 0xff}, 21, 1);
    b.s.player_x_low = 100;
    b.frames(1);
    EXPECT_EQ(b.s.en.vic_col[7], 3);
    EXPECT_EQ(x9(b.s, 7), 256 + 79 - 0x7d);  // NOT $82 = $7D, towards the player on the left
}

TEST(EngineBBoss, ItsFramesStepEveryFifthCall) {
    Boss b(Type{.mode = 3, .variant = 2}, {0xff, 0xff});
    auto& s = b.s;
    m(s, 0x3b) = 100;  // first
    m(s, 0x43) = 104;  // last
    b.frames(4);
    EXPECT_EQ(ptr(s, 7), 100);
    b.frames(1);
    EXPECT_EQ((std::array{ptr(s, 7), ptr(s, 6), ptr(s, 5)}),
              (std::array<std::uint8_t, 3>{102, 103, 104}));
    b.frames(5);
    EXPECT_EQ(ptr(s, 7), 104);
    b.frames(5);  // at the last frame it stays
    EXPECT_EQ(ptr(s, 7), 104);
    // Beyond last a plain boss starts over at first.
    ptr(s, 7) = 110;
    b.frames(5);
    EXPECT_EQ(ptr(s, 7), 102);
}

TEST(EngineBBoss, BackAndForthFramesTurnAtTheEnds) {
    Boss b(Type{.mode = 3, .variant = 2}, {0xff, 0xff});
    auto& s = b.s;
    m(s, 0x2b) = 5;  // byte 4 >= byte 5: back and forth
    m(s, 0x33) = 5;
    m(s, 0x3b) = 100;
    m(s, 0x43) = 103;
    std::vector<int> frames;
    for (int i = 0; i < 7; ++i) {
        b.frames(5);
        frames.push_back(ptr(s, 7));
    }
    EXPECT_EQ(frames, (std::vector<int>{102, 104, 102, 100, 102, 104, 102}));
}

// The shot hits the boss standing at its spawn place.
void shoot(GameState& s) {
    s.en.vic_me |= 0x08;
    ptr(s, 3) = 250;
    x(s, 3) = x(s, 7);
    y(s, 3) = y(s, 7);
    s.sprite_x_msb |= 0x08;
    s.en.vic_d01e = 0x88;
}

TEST(EngineBBoss, HitsCountDownAndTheLastDefeatsIt) {
    const struct {
        std::uint8_t hits;
        std::uint8_t hits_after;
        bool defeated;
    } cases[] = {{2, 1, false}, {0, 0xff, true}, {0x90, 0x90, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.hits});
        Boss b(Type{.mode = 3, .edge = 0x50, .points_high = 0x02}, {0xff, 0xff});
        auto& s = b.s;
        s.en.d[89] = c.hits;
        s.en.v[70] = 1;  // frozen: the boss stays where the shot is
        s.en.v[71] = 9;
        shoot(s);
        b.frames(1);
        EXPECT_EQ(s.en.d[89], c.hits_after);
        EXPECT_EQ(m(s, 0xcb), c.defeated ? 1 : 0);
        if (c.defeated) {
            EXPECT_EQ(ptr(s, 7), 120);
            EXPECT_EQ(ptr(s, 5), 122);
            EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x50, 0x02, 0}));
        }
        // A defeated boss takes no further hits.
        shoot(s);
        b.frames(1);
        EXPECT_EQ(s.en.d[89], c.defeated ? c.hits_after : c.hits_after - 1);
    }
}

TEST(EngineBBoss, ADefeatedBossRises14PausesOneThenFalls) {
    Boss b(Type{.mode = 3}, {0xff, 0xff});
    auto& s = b.s;
    s.en.d[89] = 0;
    shoot(s);
    b.frames(1);
    ASSERT_EQ(s.en.d[90], 15);
    std::vector<int> steps;
    for (int i = 0; i < 20; ++i) {
        const int before = y(s, 7);
        b.frames(1);
        steps.push_back(y(s, 7) - before);
    }
    std::vector<int> expected(14, -2);
    expected.push_back(0);
    expected.insert(expected.end(), 5, 2);
    EXPECT_EQ(steps, expected);
    // It falls until the bottom clipping switches its sprites off.
    b.frames(70);
    EXPECT_EQ(s.en.vic_me & 0xe0, 0);
}

TEST(EngineBBoss, OnlyTheBossOfKindBEThrowsItsProjectile) {
    for (const std::uint8_t first : {std::uint8_t{0xbe}, std::uint8_t{0xbd}}) {
        SCOPED_TRACE(int{first});
        // A record that waits 20 frames with dy 1: the throw happens when it is read.
        Boss b(Type{.mode = 3}, {20, 0, 1, 0xff});
        auto& s = b.s;
        m(s, 0x2b) = first;
        ptr(s, 4) = 252;
        b.frames(1);
        const bool thrown = first == 0xbe;
        EXPECT_EQ(eb_test::on(s, 4), thrown);
        if (!thrown) continue;
        EXPECT_EQ(x9(s, 4), x9(s, 7));
        EXPECT_EQ(y(s, 4), y(s, 7));
        b.frames(1);
        EXPECT_EQ(x9(s, 4), x9(s, 7) - 4);
        EXPECT_EQ(s.en.vic_col[4], 7);
        EXPECT_EQ(m(s, 0x48), 1);
    }
}

}  // namespace
