// The raster-interrupt frame on the test game: the stage timer, the pause frame, a cut chain,
// the end of a character scroll, the checkpoint, and the joystick with its fire repeat and the
// hacks' fire-to-jump routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// ---------------------------------------------------------------- joystick

struct JoystickCase {
    const char* name;
    FrameInput input;
    std::uint8_t before;  // joystick_directions before
    std::uint8_t after;
};

TEST(ReadJoystick, DirectionsKeepTheJumpMarkOnlyWhileUpIsHeld) {
    testkit::install_game(testkit::TestGame());
    const JoystickCase cases[] = {
        {"nothing", {}, 0x00, 0x00},
        {"up", {.up = 1}, 0x00, 0x01},
        {"jump is up", {.jump = 1}, 0x00, 0x01},
        {"down", {.duck = 1}, 0x00, 0x02},
        {"left", {.left = 1}, 0x00, 0x04},
        {"right", {.right = 1}, 0x00, 0x08},
        {"all four", {.left = 1, .right = 1, .up = 1, .duck = 1}, 0x00, 0x0f},
        {"up keeps the mark", {.up = 1}, 0x81, 0x81},
        {"release clears it", {.right = 1}, 0x81, 0x08},
        {"fire is not stored", {.fire = 1}, 0x00, 0x00},
        {"old bits go", {.duck = 1}, 0x0d, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s;
        s.joystick_directions = c.before;
        s.read_joystick(c.input);
        EXPECT_EQ(s.joystick_directions, c.after);
    }
}

TEST(ReadJoystick, HeldFireRepeatsEvery17Frames) {
    testkit::install_game(testkit::TestGame());
    GameState s;
    std::vector<int> presses;
    std::vector<int> values;
    for (int frame = 0; frame < 40; ++frame) {
        s.read_joystick({.fire = 1});
        if (s.joystick_fire == 128) presses.push_back(frame);
        values.push_back(s.joystick_fire);
    }
    EXPECT_EQ(values[1], 120);
    EXPECT_EQ(values[15], 8);
    EXPECT_EQ(values[16], 0);
    EXPECT_EQ(presses, (std::vector<int>{0, 17, 34}));
    // The item key counts as fire; letting go clears it at once.
    GameState t;
    t.read_joystick({.item = 1});
    EXPECT_EQ(t.joystick_fire, 128);
    t.read_joystick({});
    EXPECT_EQ(t.joystick_fire, 0);
}

TEST(ReadJoystick, FireHoldsUpOnlyWithTheHacksRoutineAndItsCall) {
    testkit::TestGame game;
    game.set_fire_jump_call(true);
    testkit::install_game(game);
    GameState s;
    s.read_joystick({.fire = 1});
    EXPECT_EQ(s.joystick_directions, 0x01);
    s.read_joystick({.item = 1});  // the item key is fire too
    EXPECT_EQ(s.joystick_directions, 0x01);
    s.read_joystick({.right = 1});
    EXPECT_EQ(s.joystick_directions, 0x08);

    // The default game has the routine but not the call.
    testkit::install_game(testkit::TestGame());
    s.read_joystick({.fire = 1});
    EXPECT_EQ(s.joystick_directions, 0x00);

    // A routine that differs in its last byte is not the known one.
    auto routine = testkit::TestGame::default_fire_jump_routine();
    std::array<std::uint8_t, testkit::fire_jump_routine_size> changed{};
    std::copy(routine.begin(), routine.end(), changed.begin());
    changed.back() ^= 1;
    game.set_fire_jump_routine(changed);
    testkit::install_game(game);
    s.read_joystick({.fire = 1});
    EXPECT_EQ(s.joystick_directions, 0x00);
}

// ---------------------------------------------------------------- the frame

// The cell of screen row r, column c.
constexpr std::size_t cell(std::size_t r, std::size_t c) { return r * 40 + c; }

// The player at its start (X 33, Y 203, fine scroll 7) reads the cells of screen rows 19, 21
// and 22 in columns 0 to 2: the feet stand on row 22, t[4] is row 21 column 1.
constexpr std::size_t feet_row = 22;
constexpr std::size_t middle_row = 21;

// A game in play with the player standing on a floor of solid ground at its start, after one
// frame that
// took in the surroundings; the timer stands at 0401.
GameState standing_game(const testkit::TestGame& game = testkit::TestGame(),
                        std::uint8_t under_middle = 0) {
    testkit::install_game(game);
    GameState s(morvi::Mem64(game.image()));
    s.flag_0431 = 0;
    for (std::size_t c = 0; c < 40; ++c) s.screen_ram[cell(feet_row, c)] = testkit::tile::ground;
    s.screen_ram[cell(middle_row, 1)] = under_middle;
    s.run_irq_frame({});
    s.timer_seconds_high = 0x04;
    s.timer_seconds_low = 0x01;
    s.time = 401;
    s.timer_subsecond = 29;
    return s;
}

struct TimerCase {
    const char* name;
    std::uint8_t high, low;  // before the step
    std::uint8_t high_after, low_after;
    std::uint32_t time;
    bool kills;
};

TEST(IrqFrame, StageTimerCountsDownInBcdAndKillsWhenItsBytesAddUpToThree) {
    const TimerCase cases[] = {
        {"0401 to 0400", 0x04, 0x01, 0x04, 0x00, 400, false},
        {"0100 to 0099", 0x01, 0x00, 0x00, 0x99, 99, false},
        {"0000 to 9999", 0x00, 0x00, 0x99, 0x99, 9999, false},
        {"0003 kills", 0x00, 0x04, 0x00, 0x03, 3, true},
        {"0102 kills", 0x01, 0x03, 0x01, 0x02, 102, true},
        {"0201 kills", 0x02, 0x02, 0x02, 0x01, 201, true},
        {"0300 kills", 0x03, 0x01, 0x03, 0x00, 300, true},
        {"0012 does not: $00 + $12 is 18", 0x00, 0x13, 0x00, 0x12, 12, false},
    };
    const auto base = standing_game();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = base;
        s.god_mode = true;  // the timer kills regardless
        s.timer_seconds_high = c.high;
        s.timer_seconds_low = c.low;
        s.timer_subsecond = 0;
        s.run_irq_frame({});
        EXPECT_EQ(s.timer_seconds_high, c.high_after);
        EXPECT_EQ(s.timer_seconds_low, c.low_after);
        EXPECT_EQ(s.time, c.time);
        EXPECT_EQ(s.timer_subsecond, 40);
        EXPECT_EQ(s.hazard_hit, c.kills ? 2 : 0);
        EXPECT_EQ(s.is_dying, c.kills);
    }
}

TEST(IrqFrame, TimerSecondIs41FramesAndStepsTheTransformTimer) {
    auto s = standing_game();
    s.timer_subsecond = 0;
    s.transform_timer = 2;
    std::vector<int> steps;
    for (int frame = 0; frame < 83; ++frame) {
        const auto before = s.time;
        s.run_irq_frame({});
        if (s.time != before) steps.push_back(frame);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 41, 82}));
    EXPECT_EQ(s.time, 398u);
    // It counts down to 0 and stays there; a negative one is not counted.
    EXPECT_EQ(s.transform_timer, 0);
    s.transform_timer = 255;
    s.timer_subsecond = 0;
    s.run_irq_frame({});
    EXPECT_EQ(s.transform_timer, 255);
}

TEST(IrqFrame, StandingOnTiles40To46MakesAFourFrameSecond) {
    for (const int tile : {40, 46}) {
        SCOPED_TRACE(tile);
        auto s = standing_game(testkit::TestGame(), static_cast<std::uint8_t>(tile));
        s.timer_subsecond = 0;
        std::vector<int> steps;
        for (int frame = 0; frame < 20; ++frame) {
            const auto before = s.time;
            s.run_irq_frame({});
            if (s.time != before) steps.push_back(frame);
        }
        EXPECT_EQ(steps, (std::vector<int>{0, 4, 8, 12, 16}));
    }
    // Tile 47 is an ordinary tile.
    auto s = standing_game(testkit::TestGame(), 47);
    s.timer_subsecond = 0;
    for (int frame = 0; frame < 20; ++frame) s.run_irq_frame({});
    EXPECT_EQ(s.time, 400u);
}

TEST(IrqFrame, PauseFrameKeepsOnlyTheCopyTheHooksAndTheSpriteShift) {
    auto s = standing_game();
    s.en.pause_157d = 255;
    s.timer_subsecond = 0;
    s.column_scroll_pending = true;
    s.scroll_copy_done = 1600;
    s.scroll_fine = 5;                                // two pixels since the last frame
    s.en.spr_xy = {1, 0, 100, 0, 50, 0, 2, 0, 3, 0};  // X of sprites 3 to 7 at the even bytes
    s.sprite_0_frame = 48;
    const auto cycle = s.en.v[1];
    const auto subpixel = s.scroll_subpixel;
    s.run_irq_frame({.right = 1});
    // The column copy ran and completed.
    EXPECT_FALSE(s.column_scroll_pending);
    EXPECT_EQ(s.scroll_copy_done, 1600);
    // The scroll delta and the object sprites' shift, with the high bit of sprite 3 toggled.
    EXPECT_EQ(s.transform_step, 2);
    EXPECT_EQ(s.prev_scroll, 5);
    EXPECT_EQ(s.scroll_subpixel, (subpixel + 1) & 3);
    EXPECT_EQ(s.en.spr_xy, (std::array<std::uint8_t, 10>{255, 0, 98, 0, 48, 0, 0, 0, 1, 0}));
    EXPECT_EQ(s.sprite_x_msb, 0x08);  // only sprite 3 was below the shift
    // No tile work, timer, joystick, movement or sprite frames.
    EXPECT_EQ(s.en.v[1], cycle);
    EXPECT_EQ(s.timer_subsecond, 0);
    EXPECT_EQ(s.time, 401u);
    EXPECT_EQ(s.joystick_directions, 0);
    EXPECT_EQ(s.player_x_low, 33);
    EXPECT_EQ(s.sprite_0_frame, 48);
}

TEST(IrqFrame, CharacterScrollEndsTheFrameWithTheSlotsMovedAndTheNextColumnDue) {
    auto s = standing_game();
    s.en.pause_157d = 255;
    s.scroll_wrap_flag = 255;
    s.map_column = 50;
    // Crumble slot 0 and bounce slot 1, one with a low byte that borrows.
    s.particle_slots[86] = 0x50;
    s.particle_slots[94] = 0xc9;
    s.particle_slots[111] = 0x00;
    s.particle_slots[119] = 0xca;
    const auto item = s.particle_slots[8];
    s.run_irq_frame({});
    EXPECT_EQ(s.scroll_wrap_flag, 254);
    EXPECT_EQ(s.map_column, 51);
    EXPECT_TRUE(s.column_scroll_pending);
    EXPECT_EQ(morvi::word(s.particle_slots[86], s.particle_slots[94]), 0xc94f);
    EXPECT_EQ(morvi::word(s.particle_slots[111], s.particle_slots[119]), 0xc9ff);
    EXPECT_EQ(s.particle_slots[8], item - 1);

    // The automatic run of the power-on frames moves one column further.
    auto t = standing_game();
    t.en.pause_157d = 255;
    t.scroll_wrap_flag = 255;
    t.music_paused = 128;
    t.map_column = 50;
    t.run_irq_frame({});
    EXPECT_EQ(t.map_column, 52);
}

TEST(IrqFrame, CutChainRunsOnlyTheCopiesAndTheTileWork) {
    auto s = standing_game();
    s.chain_cut = true;
    s.scroll_wrap_flag = 255;
    s.timer_subsecond = 0;
    s.en.v[1] = 2;
    const auto subpixel = s.scroll_subpixel;
    s.run_irq_frame({.right = 1});
    EXPECT_EQ(s.en.v[1], 1);                 // the tile work ran
    EXPECT_EQ(s.scroll_subpixel, subpixel);  // the scroll step did not
    EXPECT_EQ(s.scroll_wrap_flag, 255);      // nor the end of the frame
    EXPECT_FALSE(s.column_scroll_pending);
    EXPECT_EQ(s.timer_subsecond, 0);
    EXPECT_EQ(s.joystick_directions, 0);
}

TEST(IrqFrame, CheckpointSavesTheRestartPointOnlyWhenTheSurroundingsChange) {
    testkit::TestGame game;
    game.set_byte(0x1dda, 5);  // the stage whose checkpoint ends it
    testkit::install_game(game);
    GameState s(morvi::Mem64(game.image()));
    s.flag_0431 = 0;
    s.stage = 1;
    s.scroll_fine = 7;
    s.en.spr_xy = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    s.en.vic_col = {0, 1, 2, 3, 4, 5, 6, 0x17};
    s.en.spr_ptr = {11, 12, 13, 14, 15};
    s.en.vic_me = 7;
    for (std::size_t c = 0; c < 3; ++c) s.screen_ram[cell(feet_row, c)] = testkit::tile::ground;
    s.screen_ram[cell(feet_row, 1)] = 0x8f;  // the checkpoint mark under the feet
    s.run_irq_frame({});
    EXPECT_EQ(s.st_0457, 255);
    EXPECT_EQ(s.sfx_queue, 8);
    EXPECT_EQ(s.chk[0], 1);
    EXPECT_EQ(s.chk[1], 7);
    EXPECT_EQ(s.chk[5], 33);
    EXPECT_EQ(s.chk[6], 203);
    // The head cell is row 18, column 0: $C800 + 720 + 152 = $CB68.
    EXPECT_EQ(morvi::word(s.chk[7], s.chk[8]), 0xcb68);
    EXPECT_EQ(s.saved_colours[7], 0xf7);
    EXPECT_EQ(s.saved_ptrs, (std::array<std::uint8_t, 8>{48, 49, 50, 11, 12, 13, 14, 15}));
    EXPECT_EQ(s.saved_vic[2], 7);

    // Nothing more while the player stands on it.
    s.st_0457 = 0;
    s.sfx_queue = 255;
    s.run_irq_frame({});
    EXPECT_EQ(s.st_0457, 0);
    EXPECT_EQ(s.sfx_queue, 255);

    // On the stage named at $1DDA the checkpoint ends the stage.
    s.stage = 5;
    s.prev_tiles = {};
    s.run_irq_frame({.right = 1});
    EXPECT_EQ(s.st_046d, 255);
    EXPECT_EQ(s.st_0457, 0);
    EXPECT_EQ(s.joystick_directions, 0);  // the player part ended
}

TEST(IrqFrame, ExitTileEndsTheStageOutsideTheBonusRoom) {
    auto s = standing_game(testkit::TestGame(), 217);
    EXPECT_EQ(s.st_046d, 255);
    EXPECT_EQ(s.sprite_0_frame, 48);  // the player part ended before the sprite frames

    testkit::TestGame game;
    testkit::install_game(game);
    GameState t(morvi::Mem64(game.image()));
    t.flag_0431 = 0;
    t.st_0457 = 255;
    t.screen_ram[cell(middle_row, 1)] = 217;
    t.run_irq_frame({});
    EXPECT_EQ(t.st_046d, 0);
}

struct HazardCase {
    const char* name;
    std::uint8_t y = 203;
    std::uint8_t middle = 0;                     // tile at t[4]
    std::uint8_t under = testkit::tile::ground;  // tile at t[7]
    std::uint8_t anim_counter = 0;
    std::uint8_t map_column = 39;
    bool god_mode = false;
    std::uint8_t jump_state = 0;
    bool hit = false;
    std::uint8_t spawn_variant = 0;
};

TEST(IrqFrame, HazardsHitThePlayerUnlessRisingOrInGodMode) {
    constexpr std::uint8_t both_hazards = 0xb0;  // flags $60: harmless with a held item above 6
    testkit::TestGame game;
    std::array<std::uint8_t, 256> flags{};
    for (std::size_t t = 0; t < 256; ++t)
        flags[t] = game.byte(static_cast<morvi::Addr>(0x9c20 + t));
    flags[both_hazards] = 0x60;
    game.set_collision_table(flags);
    const HazardCase cases[] = {
        {.name = "nothing"},
        {.name = "fell out", .y = 250, .hit = true},
        {.name = "fell out at map column 128",
         .y = 250,
         .map_column = 128,
         .hit = true,
         .spawn_variant = 2},
        {.name = "fell out at map column 0",
         .y = 250,
         .map_column = 0,
         .hit = true,
         .spawn_variant = 2},
        {.name = "fell out at map column 64", .y = 250, .map_column = 64, .hit = true},
        {.name = "deadly tile 162 underfoot", .under = 162, .hit = true},
        {.name = "deadly tile 163 underfoot", .under = 163, .hit = true},
        {.name = "water", .middle = testkit::tile::water, .hit = true},
        {.name = "both hazard bits", .middle = both_hazards, .anim_counter = 6, .hit = true},
        {.name = "both hazard bits, item 7", .middle = both_hazards, .anim_counter = 7},
        {.name = "god mode", .y = 250, .god_mode = true},
        {.name = "rising", .y = 250, .jump_state = 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = standing_game(game);
        s.screen_ram[cell(middle_row, 1)] = c.middle;
        s.screen_ram[cell(feet_row, 1)] = c.under;
        s.player_y_c64 = c.y;
        s.anim_counter = c.anim_counter;
        s.map_column = c.map_column;
        s.god_mode = c.god_mode;
        s.jump_state = c.jump_state;
        s.prev_tiles = {};
        s.run_irq_frame({});
        EXPECT_EQ(s.hazard_hit, c.hit ? 255 : 0);
        EXPECT_EQ(s.flag_0431, c.hit ? 255 : 0);
        EXPECT_EQ(s.spawn_variant, c.spawn_variant);
    }
}

TEST(IrqFrame, WalkCycleIsFourStepsOfThreeFrames) {
    auto s = standing_game();
    // Full speed: every step is 2 pixels, so each frame of the cycle lasts 14 - 8 frames.
    s.player_momentum = 32;
    s.move_state = 255;
    std::vector<std::pair<int, int>> changes;
    for (int frame = 0; frame < 26; ++frame) {
        const auto before = s.sprite_0_frame;
        s.run_irq_frame({.right = 1});
        if (s.sprite_0_frame != before) changes.emplace_back(frame, s.sprite_0_frame);
        EXPECT_EQ(s.sprite_1_frame, s.sprite_0_frame + 1);
        EXPECT_EQ(s.sprite_2_frame, s.sprite_0_frame + 2);
    }
    EXPECT_EQ(changes,
              (std::vector<std::pair<int, int>>{{0, 48}, {6, 51}, {12, 54}, {18, 57}, {24, 48}}));
    EXPECT_EQ(s.momentum_friction, 8);

    // In the air, standing, facing either way.
    struct FramesCase {
        bool right;
        std::uint8_t airborne;
        std::uint8_t frame;
    };
    for (const auto& c : {FramesCase{true, 255, 72}, FramesCase{false, 255, 75},
                          FramesCase{true, 0, 78}, FramesCase{false, 0, 81}}) {
        SCOPED_TRACE(int{c.frame});
        auto t = standing_game();
        t.facing_right = c.right;
        t.airborne_flag = c.airborne;
        t.anim_walking = 255;
        t.run_irq_frame({});
        EXPECT_EQ(t.sprite_0_frame, c.frame);
        EXPECT_EQ(t.airborne_flag, 0);
        EXPECT_EQ(t.anim_walking, 0);
    }
}

TEST(IrqFrame, CrumblingFloorShowsThreeStagesOneVisitInEight) {
    auto s = standing_game();
    s.screen_ram[cell(feet_row, 1)] = 82;
    s.run_irq_frame({});
    // The highest free slot takes the cell under the feet: head cell $CAD0 + 160 + 1.
    EXPECT_EQ(s.particle_slots[85], 1);
    EXPECT_EQ(morvi::word(s.particle_slots[93], s.particle_slots[101]), 0xcb71);
    std::vector<int> shown{82};
    for (int frame = 0; frame < 40; ++frame) {
        s.run_irq_frame({});
        const int code = s.screen_ram[cell(feet_row, 1)];
        if (code != shown.back()) shown.push_back(code);
    }
    EXPECT_EQ(shown, (std::vector<int>{82, 0x2e, 0x2f, 0x00}));
    EXPECT_EQ(s.particle_slots[85], 0);
}

TEST(IrqFrame, BounceRestoreWritesTheSavedTileAndItsColourEveryThirdFrame) {
    auto s = standing_game();
    // Bounce slot 1 based at row 5, column 0; its tile goes one row and one column further.
    s.particle_slots[111] = morvi::lo(0xc800 + 200);
    s.particle_slots[119] = morvi::hi(0xc800 + 200);
    s.particle_slots[127] = testkit::tile::brick;
    s.particle_slots[135] = 41;
    s.particle_slots[143] = 1;
    s.en.v[1] = 1;
    s.run_irq_frame({});
    EXPECT_EQ(s.particle_slots[143], 1);  // not this frame
    EXPECT_EQ(s.en.v[1], 0);
    s.run_irq_frame({});
    EXPECT_EQ(s.en.v[1], 2);
    EXPECT_EQ(s.particle_slots[143], 0);
    EXPECT_EQ(s.screen_ram[241], testkit::tile::brick);
    EXPECT_EQ(s.color_ram[241], TILE_COLOURS[testkit::tile::brick]);
}

TEST(IrqFrame, RuleVariantWrapsTheHundredsDigitAfter99) {
    auto s = standing_game();
    s.ck_hundreds = 0x31;
    s.screen_ram[75] = 0x39;
    s.screen_ram[76] = 0x38;
    set_rule_variant(1);
    s.run_irq_frame({});
    EXPECT_EQ(s.ck_hundreds, 0x31);
    EXPECT_EQ(s.screen_ram[74], 0x31);
    EXPECT_EQ(s.color_ram[74], 7);
    s.screen_ram[76] = 0x39;
    s.run_irq_frame({});
    EXPECT_EQ(s.ck_hundreds, 0x30);
    EXPECT_EQ(s.screen_ram[74], 0x30);
    set_rule_variant(0);
    // Without a rule variant the digit is left to the status line.
    s.screen_ram[74] = 0;
    s.run_irq_frame({});
    EXPECT_EQ(s.screen_ram[74], 0);
}

}  // namespace
