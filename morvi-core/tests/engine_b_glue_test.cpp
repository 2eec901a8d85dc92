// Engine B's frame of object work on the test game: spawning by map column with its cursor and
// slot rules, the first frame of a stage, the collisions that a frame latched and the platform
// that carries the player.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_b_fixture.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/run_pins.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using eb_test::m;
using eb_test::on;
using eb_test::ptr;
using eb_test::Type;
using eb_test::x;
using eb_test::y;
using eb_test::z;

// Types 1 (a walker), 2 (a flyer) and 3 (a group of four in a row) on the state.
GameState with_types(const testkit::TestGame& game = testkit::TestGame()) {
    auto s = eb_test::state(game);
    auto& types = s.engine_b->types;
    types.assign(55, std::nullopt);
    types[1] = Type{}.record();
    types[2] = Type{.mode = 1}.record();
    types[3] = Type{.members = 3}.record();
    return s;
}

bool scan(GameState& s, const Bytes& list, int column, bool first = false) {
    return engine_b::scan_object_list(s, list, list.size(), static_cast<std::uint16_t>(column),
                                      first);
}

TEST(EngineBSpawn, ATriggerIsDueAtTheColumnBeforeIt) {
    struct Case {
        const char* what;
        Bytes list;
        int column;
        bool result;
        std::uint64_t next;
        bool spawned;
    };
    const Case cases[] = {
        {"trigger 0 at column 255", {0, 3, 1, 0xff}, 255, true, 3, true},
        {"trigger 5 at column 4", {5, 3, 1, 0xff}, 4, true, 3, true},
        {"not yet at column 3", {5, 3, 1, 0xff}, 3, false, 0, false},
        {"column 256 passes over everything", {0, 3, 1, 9, 3, 1, 0xff}, 256, false, 6, false},
        {"a kind without a type is handled without a spawn", {5, 3, 40, 0xff}, 4, true, 3, false},
        {"an empty list", {0xff}, 4, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = with_types();
        EXPECT_EQ(scan(s, c.list, c.column), c.result);
        EXPECT_EQ(s.engine_b->spawn_next, c.next);
        EXPECT_EQ(on(s, 7), c.spawned);
    }
}

TEST(EngineBSpawn, OfTwoEqualTriggersOnlyTheFirstSpawns) {
    auto s = with_types();
    s.engine_b->current.spawns = {{10, 3, 1}, {10, 4, 1}, {12, 5, 1}};
    s.map_column = 9;
    engine_b::spawn_for_column(s, false);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0x80);
    // The same column value is not scanned again.
    engine_b::spawn_for_column(s, false);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0x80);
    // The next column passes over the second record and spawns nothing new.
    s.map_column = 10;
    engine_b::spawn_for_column(s, false);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0x80);
    EXPECT_EQ(s.engine_b->spawn_next, 6u);
    s.map_column = 11;
    engine_b::spawn_for_column(s, false);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0xc0);
    EXPECT_EQ(s.wide_stats.spawned, 2u);
}

TEST(EngineBSpawn, TheCursorCountsModulo256) {
    // 100 records: the cursor passes 86 of them and lands on the kind byte at 2.
    Bytes list;
    for (int i = 0; i < 100; ++i) list.insert(list.end(), {1, 3, 9});
    list.push_back(0xff);
    auto s = with_types();
    EXPECT_FALSE(scan(s, list, 1));
    EXPECT_EQ(s.engine_b->spawn_next, 2u);

    // A list of nothing but passed-over triggers: one call stops after 256 records.
    auto t = with_types();
    EXPECT_FALSE(scan(t, Bytes(300, 1), 7));
    EXPECT_EQ(t.engine_b->spawn_next, 0u);
}

TEST(EngineBSpawn, AllSpritesInUseExamineNoRecordButTheColumnCounts) {
    auto s = with_types();
    s.engine_b->current.spawns = {{10, 3, 1}};
    s.map_column = 9;
    s.en.vic_me = 0xff;
    engine_b::spawn_for_column(s, false);
    EXPECT_EQ(s.en.v[39], 9);
    EXPECT_EQ(s.engine_b->spawn_next, 0u);
    // Freed sprites do not bring the column back.
    s.en.vic_me = 0x07;
    engine_b::spawn_for_column(s, false);
    EXPECT_EQ(s.en.vic_me, 0x07);
}

TEST(EngineBSpawn, AnObjectTakesItsTypeAndStandsAtTheSpawnEdge) {
    testkit::TestGame game;
    game.set_byte(0x8ecf + 2, 2);  // kind 11 at power 2 is type 2
    auto s = with_types(game);
    s.anim_counter = 2;
    ASSERT_TRUE(scan(s, {5, 4, 11, 0xff}, 4));
    EXPECT_EQ(s.en.d[33], 5);
    EXPECT_EQ(s.en.d[34], 4);
    EXPECT_EQ(s.en.d[35], 2);
    EXPECT_EQ(s.en.v[40], 7);
    EXPECT_EQ(m(s, 0x1c + 7), 1);  // the flyer's mode
    EXPECT_EQ(ptr(s, 7), 100);
    EXPECT_EQ(s.en.vic_col[7], 5);
    EXPECT_EQ(x(s, 7), 79);
    EXPECT_EQ(s.sprite_x_msb & 0x80, 0x80);
    EXPECT_EQ(y(s, 7), 40 + 8 * 4 + 29);  // the row's height plus 29
    EXPECT_EQ(m(s, 0xb4 + 7), 1);
    EXPECT_EQ(m(s, 0xd0 + 7), 1);
    EXPECT_EQ(m(s, 0xc4 + 7), 0);
    EXPECT_EQ(s.wide_stats.spawned, 1u);
}

TEST(EngineBSpawn, SlotsAreTakenFromSevenDownAndReplacedWhenFull) {
    auto s = with_types();
    for (int expected = 7; expected >= 4; --expected) {
        s.engine_b->spawn_next = 0;
        ASSERT_TRUE(scan(s, {5, 3, 1, 0xff}, 4));
        EXPECT_EQ(s.en.v[40], expected);
    }
    EXPECT_EQ(s.wide_stats.overwrites, 0u);
    // All in use: a dying object's slot goes without counting, else slot 7 with a count.
    m(s, 0xc4 + 5) = 2;
    s.engine_b->spawn_next = 0;
    ASSERT_TRUE(scan(s, {5, 3, 1, 0xff}, 4));
    EXPECT_EQ(s.en.v[40], 5);
    EXPECT_EQ(s.wide_stats.overwrites, 0u);
    s.engine_b->spawn_next = 0;
    ASSERT_TRUE(scan(s, {5, 3, 1, 0xff}, 4));
    EXPECT_EQ(s.en.v[40], 7);
    EXPECT_EQ(s.wide_stats.overwrites, 1u);
}

TEST(EngineBSpawn, InWidescreenAnObjectInViewIsNotReplaced) {
    auto s = with_types();
    s.wide_k = 2;
    for (int k = 4; k <= 7; ++k) eb_test::place(s, k, Type{}, 100, 100);
    ASSERT_TRUE(scan(s, {5, 3, 1, 0xff}, 4));
    EXPECT_EQ(s.wide_stats.lost_spawns, 1u);
    EXPECT_EQ(x(s, 7), 100);
    // Out of view (X 400 is far right) it is replaced.
    x(s, 7) = 144;
    s.sprite_x_msb |= 0x80;
    s.engine_b->spawn_next = 0;
    ASSERT_TRUE(scan(s, {5, 3, 1, 0xff}, 4));
    EXPECT_EQ(s.wide_stats.overwrites, 1u);
    EXPECT_EQ(x(s, 7), 16 + 79);
}

TEST(EngineBSpawn, AGroupOfFourWipesTheSlotsAndLinesUp) {
    auto s = with_types();
    eb_test::place(s, 6, Type{}, 100, 100);
    ASSERT_TRUE(scan(s, {5, 3, 3, 0xff}, 4));
    EXPECT_EQ(s.wide_stats.wipes, 1u);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0xf0);
    // Leader 7 with members 6, 5, 4 in that order, 24 pixels apart.
    EXPECT_EQ(m(s, 0xe0 + 7), 7);
    EXPECT_EQ(m(s, 0xe4 + 7), 6);
    EXPECT_EQ(m(s, 0xe8 + 7), 5);
    EXPECT_EQ(m(s, 0xec + 7), 4);
    for (int k = 4; k <= 7; ++k) EXPECT_EQ(m(s, 0xf0 + k), 7);
    EXPECT_EQ(x(s, 7), 79);
    EXPECT_EQ(x(s, 6), 103);
    EXPECT_EQ(x(s, 5), 127);
    EXPECT_EQ(x(s, 4), 151);
    EXPECT_EQ(s.sprite_x_msb & 0xf0, 0xf0);
    EXPECT_EQ(z(s, 0xf4), 0);
}

TEST(EngineBFrame, TheFirstFrameSpawnsTheFirstScreenFromTheSecondStart) {
    auto s = with_types();
    s.engine_b->sprites.fe = true;
    s.spawn_variant = 2;
    s.en.v[54] = 0;  // a new stage for the spawner
    // Trigger 89 (column 88) lies before the start; 95 and 100 are on the first screen.
    s.engine_b->current.spawns = {{89, 3, 1}, {95, 3, 1}, {100, 5, 1}};
    engine_b::step_objects(s);
    EXPECT_EQ(s.map_column, 128);
    EXPECT_FALSE(s.engine_b->sprites.fe);
    EXPECT_EQ(s.engine_b->sprites.lag, 1);
    EXPECT_EQ(s.en.vic_me & 0xf0, 0xc0);
    // No sprite step on the first frame: each stands at its column's X (column 94: 94 - 86).
    EXPECT_EQ(x(s, 7), 8 * 8);
    EXPECT_EQ(x(s, 6), 13 * 8);
    EXPECT_EQ(s.sprite_x_msb & 0xc0, 0);
    EXPECT_EQ(s.wide_stats.spawned, 0u);  // the first screen is not counted

    // Two sprite steps on the next frame, one after it; walkers start facing left at speed 1.
    engine_b::step_objects(s);
    EXPECT_EQ(s.engine_b->sprites.lag, 0);
    EXPECT_EQ(x(s, 7), 62);
    engine_b::step_objects(s);
    EXPECT_EQ(x(s, 7), 61);
}

TEST(EngineBFrame, NothingHappensWithoutTheRecordButRoutinesThatNeedItStop) {
    auto s = eb_test::state();
    s.engine_b.reset();
    const auto before = s;
    engine_b::step_objects(s);
    engine_b::move_shot(s);
    engine_b::record_sprite_wrap(s, 5);
    EXPECT_EQ(s, before);
    EXPECT_THROW(engine_b::spawn_for_column(s, false), morvi::InternalError);
    EXPECT_THROW(engine_b::kill_object(s, 5), morvi::InternalError);
}

// Collisions: the player at (100, 150) touching an object of the given kind at a distance.
struct Touch {
    GameState s;
    explicit Touch(std::uint8_t kind, int dx = 0, int dy = 0) : s(with_types()) {
        s.player_x_low = 100;
        s.player_y_c64 = 150;
        eb_test::place(s, 6, Type{.kind = kind, .points_low = 0x25, .points_high = 0x01},
                       static_cast<std::uint8_t>(100 + dx), static_cast<std::uint8_t>(150 + dy));
        s.en.vic_d01e = 0x41;
    }
    void step() { engine_b::step_objects(s); }
};

TEST(EngineBCollision, ObjectsWithin15PixelsAreHit) {
    const struct {
        int dx, dy;
        bool hit;
    } cases[] = {{15, 15, true}, {-15, -15, true}, {16, 0, false}, {0, 16, false}, {0, -16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        Touch t(1, c.dx, c.dy);
        t.s.engine_b->sprites.lag = 0;
        t.s.en.v[70] = 1;  // frozen, so the object stays where it is
        t.s.en.v[71] = 9;
        t.step();
        EXPECT_EQ(t.s.hazard_hit, c.hit ? 0xff : 0);
        EXPECT_EQ(t.s.en.vic_d01e, 0);
    }
}

TEST(EngineBCollision, ThePlayerStompsHarmsOrCollects) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint8_t jump_state;
        bool hurt;
        bool killed;
        bool collected;
    };
    const Case cases[] = {
        {"stomped from a jump", 0, 0xff, false, true, false},
        {"walked into", 0, 0, true, false, false},
        {"harmful", 1, 0xff, true, false, false},
        {"counting hits", 0x90, 0, true, false, false},
        {"collected", 18, 0, false, false, true},
        {"nothing", 40, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Touch t(c.kind);
        t.s.en.v[70] = 1;
        t.s.en.v[71] = 9;
        t.s.jump_state = c.jump_state;
        t.step();
        EXPECT_EQ(t.s.hazard_hit == 0xff, c.hurt);
        EXPECT_EQ(m(t.s, 0xc4 + 6) == 2, c.killed);
        EXPECT_EQ(!on(t.s, 6), c.collected);
        if (c.killed) {
            EXPECT_EQ(ptr(t.s, 6), 120);
            EXPECT_EQ(t.s.sfx_queue, 5);
            EXPECT_EQ(t.s.score_bcd, (std::array<std::uint8_t, 3>{0x25, 0x01, 0}));
        }
        if (c.collected) {
            EXPECT_EQ(t.s.score_bcd, (std::array<std::uint8_t, 3>{0x50, 0, 0}));
            EXPECT_EQ(t.s.redraw_pending, 1);
        }
    }
}

TEST(EngineBCollision, GodModeAndTheRestartPointOfAHit) {
    const struct {
        bool god;
        std::uint8_t column;
        std::uint8_t variant;
    } cases[] = {{false, 0, 2}, {false, 100, 0}, {false, 128, 2}, {false, 200, 2}, {true, 0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.column});
        Touch t(1);
        t.s.en.v[70] = 1;
        t.s.en.v[71] = 9;
        t.s.god_mode = c.god;
        t.s.spawn_variant = 7;
        t.s.map_column = c.column;
        t.s.en.v[39] = c.column;  // no spawning this frame
        t.step();
        EXPECT_EQ(t.s.spawn_variant, c.variant);
        EXPECT_EQ(t.s.flag_0431 == 0xff, !c.god);
    }
}

TEST(EngineBCollision, CollectingRaisesThePowerAndAtTheTopALife) {
    const struct {
        std::uint8_t power, after;
        bool life;
    } cases[] = {{2, 3, false}, {6, 7, false}, {7, 4, true}, {254, 4, true}, {255, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.power});
        Touch t(18);
        t.s.en.v[70] = 1;
        t.s.en.v[71] = 9;
        t.s.anim_counter = c.power;
        t.s.lives_c64 = 3;
        t.step();
        EXPECT_EQ(t.s.anim_counter, c.after);
        EXPECT_EQ(t.s.lives_c64, c.life ? 4 : 3);
        EXPECT_EQ(t.s.sfx_queue, c.life ? 8 : 3);
    }
    // The ladder pick-up gives the ladder and no power.
    Touch t(18);
    t.s.en.v[70] = 1;
    t.s.en.v[71] = 9;
    m(t.s, 0x4c + 6) = 0x80;
    t.s.anim_counter = 2;
    t.step();
    EXPECT_EQ(t.s.engine_b->water.ladder, 1);
    EXPECT_EQ(t.s.anim_counter, 2);
}

TEST(EngineBCollision, OnlyTheShotBitMovesABouncedShotOn) {
    Touch t(1);
    t.s.en.v[70] = 1;
    t.s.en.v[71] = 9;
    t.s.en.vic_d01e = 0x09;  // the shot touched the player, nothing else
    t.s.en.vic_me |= 0x08;
    ptr(t.s, 3) = 251;
    x(t.s, 3) = 100;
    y(t.s, 3) = 150;
    t.s.en.d[70] = 1;
    t.s.anim_counter = 0;
    t.step();
    EXPECT_EQ(t.s.en.d[70], 2);
    EXPECT_EQ(t.s.hazard_hit, 0);  // no object was looked for
    EXPECT_EQ(ptr(t.s, 3), 253);   // one step here, one of the burst
}

// The shot meets an object as the player would, except that it kills the stompable kind,
// counts hits, and passes by the harmful kind and platforms: taken as the player's touch those
// would hurt the player with her own shot and stand the shot on the platform in her place.
TEST(EngineBCollision, TheShotKillsCountsHitsCollectsOrPassesBy) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint8_t kind_after;
        std::uint8_t state_after;
        bool collected;
    };
    const Case cases[] = {
        {"stompable: killed", 0, 0, 2, false},
        {"counting hits: one more", 0x90, 0x91, 0, false},
        {"pick-up: collected", 18, 18, 0, true},
        {"harmful: passed by, the player unhurt", 1, 1, 0, false},
        {"platform: passed by, nobody stands on it", 127, 127, 0, false},
        {"any other kind: passed by", 40, 40, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Touch t(c.kind);
        t.s.en.v[70] = 1;
        t.s.en.v[71] = 9;
        t.s.en.vic_d01e = 0x48;
        t.s.en.vic_me |= 0x08;
        t.s.en.vic_col[3] = 13;
        t.s.anim_counter = 2;
        ptr(t.s, 3) = 250;
        x(t.s, 3) = 100;
        y(t.s, 3) = 150;
        t.step();
        EXPECT_EQ(m(t.s, 0x44 + 6), c.kind_after);
        EXPECT_EQ(m(t.s, 0xc4 + 6), c.state_after);
        EXPECT_EQ(on(t.s, 6), !c.collected);
        // The shot bursts on every kind and changes colour on those that it does not stop at.
        EXPECT_GE(ptr(t.s, 3), 251);
        EXPECT_EQ(t.s.en.vic_col[3], c.kind == 0 || c.kind >= 0x80 ? 13 : 14);
        EXPECT_EQ(t.s.hazard_hit, 0);
        EXPECT_EQ(t.s.engine_b->plat.f9, 0);
        EXPECT_EQ(t.s.engine_b->plat.fd, 0);
        if (c.collected) {
            EXPECT_EQ(t.s.anim_counter, 3);
            EXPECT_EQ(t.s.sfx_queue, 3);
            EXPECT_EQ(t.s.score_bcd, (std::array<std::uint8_t, 3>{0x50, 0, 0}));
        } else {
            EXPECT_EQ(t.s.anim_counter, 2);
        }
    }
    // A group member stands for its leader: the shot on a member collects the leader.
    Touch g(18);
    g.s.en.v[70] = 1;
    g.s.en.v[71] = 9;
    eb_test::place(g.s, 7, Type{.kind = 18, .members = 1}, 200, 60);
    m(g.s, 0x9c + 6) = 1;
    m(g.s, 0xf0 + 6) = 7;
    m(g.s, 0xf0 + 7) = 7;
    g.s.en.vic_d01e = 0x48;
    g.s.en.vic_me |= 0x08;
    ptr(g.s, 3) = 250;
    x(g.s, 3) = 100;
    y(g.s, 3) = 150;
    g.step();
    EXPECT_FALSE(on(g.s, 7));
    EXPECT_TRUE(on(g.s, 6));
}

TEST(EngineBCollision, TheLiftCarriesThePlayerAndNothingElseIsResolved) {
    Touch t(1);
    t.s.en.v[70] = 1;
    t.s.en.v[71] = 9;
    eb_test::place(t.s, 7, Type{}, 200, 200);
    ptr(t.s, 7) = 0xd0;
    t.s.joystick_enabled = false;
    const std::uint8_t y_before = t.s.player_y_c64;
    t.step();
    EXPECT_EQ(t.s.hazard_hit, 0);
    EXPECT_EQ(t.s.player_y_c64, y_before + 2);
}

TEST(EngineBCollision, TheStillObjectOpensTheExitOnceThePlayerPassesIt) {
    const struct {
        std::uint8_t exit_x;
        bool passed;
    } cases[] = {{99, true}, {100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.exit_x});
        Touch t(1);
        t.s.en.v[70] = 1;
        t.s.en.v[71] = 9;
        eb_test::place(t.s, 7, Type{.mode = 4}, c.exit_x, 100);
        t.step();
        EXPECT_EQ(t.s.en.flag_157e == 0xff, c.passed);
        EXPECT_EQ(t.s.hazard_hit, 0);
    }
}

// A platform in slot 6 moving at speed 3 under the player, who stands on it.
struct Riding {
    GameState s;
    explicit Riding(std::uint8_t player_x, bool left) : s(with_types()) {
        eb_test::place(s, 6, Type{.kind = 127, .speed = 3}, player_x, 170);
        m(s, 0xb4 + 6) = left ? 1 : 0;
        s.player_x_low = s.sprite_head_x = s.sprite_dress_x = player_x;
        s.engine_b->plat = {.fd = 1, .fb = 0, .f8 = 0, .f9 = 6, .fa = 12};
        s.en.v[70] = 1;
        s.en.v[71] = 9;
    }
};

TEST(EngineBPlatform, ThePlatformCarriesThePlayerAndTurnsAtTheLeftLimit) {
    struct Case {
        const char* what;
        std::uint8_t px;
        bool left;
        std::uint8_t wide_k;
        std::uint8_t column;
        std::uint8_t x_after;
        bool turned;
        bool scroll;
    };
    const Case cases[] = {
        {"right", 100, false, 0, 50, 103, false, false},
        {"right past 159 scrolls the field", 160, false, 0, 50, 160, false, true},
        {"right past 159 at column 0", 160, false, 0, 0, 163, false, false},
        {"left", 100, true, 0, 50, 97, false, false},
        {"left to 29 turns", 32, true, 0, 50, 29, true, false},
        {"left to 30 does not", 33, true, 0, 50, 30, false, false},
        {"widescreen 1: the limit is 22", 24, true, 1, 50, 21, true, false},
        {"widescreen 1: 22 stays", 25, true, 1, 50, 22, false, false},
        {"widescreen 4: the limit is 6", 8, true, 4, 50, 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Riding r(c.px, c.left);
        r.s.wide_k = c.wide_k;
        r.s.map_column = c.column;
        r.s.en.v[39] = static_cast<std::uint8_t>(c.column + (c.wide_k > 0 ? c.wide_k : 0));
        engine_b::step_objects(r.s);
        EXPECT_EQ(r.s.player_x_low, c.x_after);
        EXPECT_EQ(r.s.sprite_dress_x, c.x_after);
        EXPECT_EQ(m(r.s, 0xb4 + 6) != (c.left ? 1 : 0), c.turned);
        EXPECT_EQ(r.s.engine_b->plat.f8 == 0xff, c.scroll);
        EXPECT_EQ(r.s.player_y_c64, 170 - 18);
        EXPECT_EQ(r.s.sprite_head_y, 170 - 17);
        EXPECT_EQ(r.s.sprite_dress_y, 170 - 16);
    }
}

TEST(EngineBPlatform, ThePlayerLeavesAPlatformSheNoLongerStandsOn) {
    Riding r(100, false);
    x(r.s, 6) = 150;  // the player at 100 is not within 130..169
    engine_b::step_objects(r.s);
    EXPECT_EQ(r.s.engine_b->plat.fd, 0);
    EXPECT_EQ(r.s.player_x_low, 100);
}

TEST(EngineBPlatform, ContactFromAboveLandsAndFromBelowEndsTheJump) {
    Touch t(127);
    t.s.en.v[70] = 1;
    t.s.en.v[71] = 9;
    t.s.sprite_dress_y = 140;
    t.step();
    EXPECT_EQ(t.s.engine_b->plat.f9, 6);
    EXPECT_EQ(t.s.engine_b->plat.fa, 12);
    EXPECT_EQ(t.s.engine_b->plat.fd, 1);

    Touch below(127);
    below.s.en.v[70] = 1;
    below.s.en.v[71] = 9;
    below.s.sprite_dress_y = 160;
    below.s.jump_state = 5;
    below.step();
    EXPECT_EQ(below.s.jump_state, 0);
    EXPECT_EQ(below.s.engine_b->plat.fd, 0);
}

}  // namespace

// A construction-set game on a test module: stage 1's map of the test game with a walker, a
// flyer on the curve, a path follower, pick-ups, a platform, a group and a boss, stage 2 after
// it; a player who walks right, jumps and fires. Every 25th frame a copy is stepped beside the
// game and must stay equal to it.
namespace run {

const std::string stage_template = "-STAGE-FILE-AB";  // 14 bytes at $91C7
constexpr morvi::Addr path_at = 0x7e10;

using Objects = std::vector<std::array<std::uint8_t, 3>>;
using Types = std::vector<std::optional<engine_b::TypeRecord>>;

// A stage file of the given map and object list; the player starts at (28, start_y).
Bytes stage_file(const std::vector<testkit::MapRecord>& records, const Objects& objects,
                 std::uint8_t start_y = 203) {
    const auto list = static_cast<std::uint16_t>(0x83f0 + 16 + 5 * records.size() + 1);
    Bytes file{0xf0, 0x83, 0,  0, 1,  0,       0x00, 0x03,   morvi::lo(list), morvi::hi(list),
               0,    6,    14, 0, 28, start_y, 28,   start_y};
    for (const auto& r : records) file.insert(file.end(), {r.block, r.col, r.row, r.hrep, r.vrep});
    file.push_back(0x80);
    for (const auto& o : objects) file.insert(file.end(), o.begin(), o.end());
    file.push_back(0xff);
    return file;
}

// The game in play on stage 1 of a module whose stage files hold stage 1's map of `game` with
// the object lists `stages` (stage 1 first), the player starting at (28, start_y).
GameState play(testkit::TestGame& game, const std::vector<Objects>& stages, const Types& types,
               std::uint8_t start_y = 203) {
    game.set_bytes(0x91c7, Bytes(stage_template.begin(), stage_template.end()));
    const auto records = game.map_records(1);
    Features files;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        files.files.emplace_back("0" + std::to_string(i + 1) + stage_template,
                                 stage_file(records, stages[i], start_y));
    }
    testkit::install_game(game);
    features::set_active_features(std::make_shared<const Features>(files));
    GameState s = GameState::create();
    features::set_active_features(nullptr);
    s.engine_b->types = types;
    s.stage = 1;
    s.boot();
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.confirm_banner = true;
    return s;
}

}  // namespace run

// The whole game state every 250 frames of the scripted game below. A change that moves these
// updates them in the same commit and says why (the failure prints the new table).
const testkit::Pins module_game_pins{
    {250, "6752ddf6bbea64d2"},  {500, "753654f4d297079f"},  {750, "1038b3043a76e792"},
    {1000, "c39f9a830b9abc4d"}, {1250, "066a92a0c8441ed7"}, {1500, "3f62747cf1e7d0b2"},
    {1750, "9041450878539465"}, {2000, "39596f4dede39777"}, {2250, "b07299f5768a44e3"},
    {2500, "599e4f1bc1fdfda7"}, {2750, "6ab43762180e0501"}, {3000, "0e8265e9dfc4b344"},
    {3250, "6ee3213a4e821c78"}, {3500, "44c5c79f3116219a"}, {3750, "e908ba5530147430"},
    {4000, "68e78529edf5f50f"}, {4250, "dfa558d0412be7f3"}, {4500, "7ea7b9fb54f81978"},
    {4750, "923c2f71c973dc09"}, {5000, "ebe5d1c4a5c670ae"},
};

TEST(EngineBRun, AScriptedGameOnATestModuleStaysEqualToItsCopies) {
    testkit::TestGame game;
    // A path of (frames, dx, dy) records, and the boss's.
    game.set_bytes(run::path_at, Bytes{12, 2, 0, 12, 0xfe, 0, 8, 0, 1, 8, 0, 0xff, 0xff});
    const run::Objects objects{{20, 16, 1},  {30, 10, 2},  {45, 12, 3},  {52, 16, 4}, {60, 14, 5},
                               {75, 16, 1},  {90, 13, 6},  {96, 16, 4},  {110, 9, 2}, {130, 16, 1},
                               {150, 12, 3}, {170, 16, 4}, {200, 11, 7}, {230, 16, 1}};
    run::Types types(55);
    types[1] = Type{.speed = 1}.record();                                         // walker
    types[2] = Type{.mode = 1, .kind = 1, .variant = 0, .path_low = 1}.record();  // flyer
    types[3] = Type{.mode = 2, .kind = 1, .path_low = 0x10, .path_high = 0x7e}.record();
    types[4] = Type{.kind = 18, .variant = 2, .colour = 0x87}.record();           // pick-up
    types[5] = Type{.mode = 1, .kind = 127, .speed = 1, .path_low = 1}.record();  // platform
    types[6] = Type{.kind = 0, .members = 2, .layout = 0x80}.record();            // a stack
    auto boss = Type{.mode = 3, .layout = 3}.record();                            // 3 hits
    boss[14] = morvi::lo(run::path_at + 9);
    boss[15] = morvi::hi(run::path_at + 9);
    types[7] = boss;
    GameState s = run::play(game, {objects, {{15, 16, 1}}}, types);
    s.anim_counter = 4;

    // The jumps that carry a player over stage 1's pits, pools and pillars, then every 40
    // frames; god mode keeps the walk going past the objects.
    struct Jump {
        int first, frames;
    };
    constexpr Jump jumps[] = {{172, 4},  {216, 16}, {252, 4},  {316, 12}, {364, 8}, {612, 4},
                              {664, 12}, {692, 4},  {724, 12}, {812, 4},  {948, 16}};
    const auto jumping = [&](int frame) {
        if (frame >= 1100) return frame % 40 < 10;
        for (const auto& j : jumps) {
            if (frame >= j.first && frame < j.first + j.frames) return true;
        }
        return false;
    };
    std::uint64_t shot_frames = 0;
    std::uint64_t copies = 0;
    testkit::Pins pins;
    for (int frame = 0; frame < 5000; ++frame) {
        FrameInput in{.right = 1};
        in.jump = jumping(frame) ? 1 : 0;
        in.fire = frame % 30 < 2 ? 1 : 0;
        in.toggle_god_mode = frame == 0 ? 1 : 0;
        if (frame % 25 == 0) {
            GameState copy = s;
            copy.step(in);
            s.step(in);
            ++copies;
            ASSERT_TRUE(copy == s) << "frame " << frame;
        } else {
            s.step(in);
        }
        if (s.engine_b && (s.en.vic_me & 0x08) != 0) ++shot_frames;
        if ((frame + 1) % 250 == 0) {
            pins.push_back({static_cast<std::uint64_t>(frame + 1), testkit::state_digest(s)});
        }
    }
    EXPECT_EQ(pins, module_game_pins) << "the scripted game moved; its pins now:\n"
                                      << testkit::pins_source(pins);
    EXPECT_EQ(copies, 200u);
    ASSERT_TRUE(s.engine_b.has_value());
    EXPECT_GT(s.wide_stats.spawned, 0u);
    EXPECT_GT(s.map_column, 128);  // past the group and the platform
    EXPECT_GT(shot_frames, 0u);
}

// The player, standing at the start of a module's stage 1, fires a straight shot at a pick-up
// on the ground ahead; frame by frame the shot flies to it and collects it for her, far out of
// her own reach.
TEST(EngineBPlay, AShotCollectsAPickUpInItsWay) {
    testkit::TestGame game;
    run::Types types(55);
    auto gem = Type{.kind = 18, .speed = 0, .variant = 2}.record();
    gem[0] = gem[4] = gem[5] = gem[6] = gem[7] = testkit::sprite::gem;
    types[4] = gem;
    GameState s = run::play(game, {{{20, 15, 4}}}, types);
    s.anim_counter = 2;  // a straight shot
    const std::uint8_t player_x = s.player_x_low;

    constexpr int fire_frame = 5;
    bool spawned = false;
    int collected_at = -1;
    int last_shot_x = -1;
    for (int frame = 0; frame < 40 && collected_at < 0; ++frame) {
        s.step(FrameInput{.fire = frame == fire_frame ? std::uint8_t{1} : std::uint8_t{0}});
        SCOPED_TRACE(frame);
        if (!spawned) {
            // The stage's first frame puts the pick-up in its place.
            spawned = on(s, 7);
            ASSERT_LT(frame, fire_frame);
        } else if (on(s, 7)) {
            // Until the shot reaches it the pick-up stands there, and the shot flies at it.
            EXPECT_EQ(x(s, 7), 168);
            if (frame >= fire_frame) {
                ASSERT_TRUE(on(s, 3));
                EXPECT_EQ(ptr(s, 3), 250);
                EXPECT_GT(eb_test::x9(s, 3), last_shot_x);
                last_shot_x = eb_test::x9(s, 3);
            }
            EXPECT_EQ(s.anim_counter, 2);
        } else {
            collected_at = frame;
        }
    }
    ASSERT_GT(collected_at, fire_frame);
    EXPECT_GE(ptr(s, 3), 251);  // the shot bursts where it met the pick-up
    EXPECT_GT(last_shot_x, 168 - 16);
    EXPECT_EQ(s.anim_counter, 3);
    EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x50, 0, 0}));
    EXPECT_EQ(s.player_x_low, player_x);
    EXPECT_EQ(s.hazard_hit, 0);
}

// The player drops onto a platform that moves right two pixels a frame and rides it. Past the
// middle of the screen the platform scrolls the field instead of moving her on, at its own
// speed, so that frame by frame she stays on it while the map moves on under both.
TEST(EngineBPlay, ARightMovingPlatformScrollsTheFieldAndKeepsThePlayerOnIt) {
    testkit::TestGame game;
    constexpr morvi::Addr ride_path = 0x7e40;
    game.set_bytes(ride_path, Bytes{200, 2, 0, 0xff});  // 2 pixels right a frame, on and on
    run::Types types(55);
    auto platform = Type{.mode = 2,
                         .kind = 127,
                         .path_low = morvi::lo(ride_path),
                         .path_high = morvi::hi(ride_path)}
                        .record();
    platform[0] = platform[4] = platform[5] = platform[6] = platform[7] = testkit::sprite::block;
    types[5] = platform;
    // The platform starts under the player, who starts in the air above it.
    GameState s = run::play(game, {{{3, 14, 5}}}, types, 140);
    const std::uint8_t column = s.map_column;

    int landed_at = -1;
    int scrolled_at = -1;
    for (int frame = 0; frame < 140; ++frame) {
        s.step(FrameInput{});
        SCOPED_TRACE(frame);
        const auto& plat = s.engine_b->plat;
        if (landed_at < 0 && plat.fd != 0) landed_at = frame;
        if (landed_at < 0) continue;
        ASSERT_EQ(plat.fd, 1);
        ASSERT_TRUE(on(s, 7));
        EXPECT_EQ(s.player_y_c64, y(s, 7) - 18);
        EXPECT_EQ(s.sprite_x_msb & 0x07, 0);
        // She keeps within the platform's reach, and never gets past the middle by much.
        EXPECT_LE(std::abs(int{x(s, 7)} - int{s.player_x_low}), 19);
        EXPECT_LE(s.player_x_low, 163);
        if (scrolled_at < 0 && s.map_column != column) scrolled_at = frame;
    }
    ASSERT_GE(landed_at, 0);
    ASSERT_GE(scrolled_at, 0);
    EXPECT_GT(scrolled_at, landed_at);
    EXPECT_GE(s.player_x_low, 159);
    // The rest of the ride, about 2 pixels a frame, went into the scroll.
    EXPECT_GE(s.map_column - column, 10);
}
