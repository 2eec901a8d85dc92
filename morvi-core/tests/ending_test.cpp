// The death, the time-out and the ending on the test game: the death start with its deferred and
// late forms, the arc of the player's sprites frame by frame, the wait and the partial clear at
// its end, the time-out screen and wait, and the game-over texts with the ending's wait.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit_state.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using main_line::DeathArc;
using StepAndWait = std::pair<std::uint64_t, std::uint64_t>;

constexpr std::uint8_t screen_colour = 7;

// A state over the test game (its arc rises 6, 5, 4, 4, 3, 3, 2, 2, 1, 1 lines) with a death
// that ends in DeathEnd, so that nothing after the arc runs.
GameState dying_state(const testkit::TestGame& game = testkit::TestGame()) {
    auto s = kit_state::state_for(game);
    s.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    StageTiming timing = built_in_restart_timing();
    timing.death_end_split = true;
    s.default_restart_timing = timing;
    s.player_y_c64 = 150;
    s.en.vic_frame.xy[1] = 150;
    return s;
}

// Steps the arc as the frames draw it: the drawn Y catches up before each step. Returns the
// player's Y after each step until the arc leaves its moving phases.
std::vector<int> run_arc(GameState& s, std::size_t max_steps = 200) {
    std::vector<int> ys;
    for (std::size_t i = 0; i < max_steps; ++i) {
        const auto* arc = std::get_if<DeathArc>(&s.main);
        if (arc == nullptr || std::holds_alternative<death_arc_phase::Wait>(arc->phase)) break;
        s.en.vic_frame.xy[1] = s.player_y_c64;
        s.step_death_arc(DeathArc(*arc));
        ys.push_back(s.player_y_c64);
    }
    return ys;
}

// Screen codes written from a position on, as long as `codes`.
std::vector<std::uint8_t> screen_at(const GameState& s, std::size_t position, std::size_t n) {
    return {s.screen_ram.begin() + static_cast<std::ptrdiff_t>(position),
            s.screen_ram.begin() + static_cast<std::ptrdiff_t>(position + n)};
}

TEST(DeathArc, RisesFallsBackAlongTheTableAndDropsOffTheScreen) {
    auto s = dying_state();
    s.step_death_arc(DeathArc{});
    // The first rise step happens at once; the head and dress sprites follow one and two
    // lines below.
    EXPECT_EQ(s.player_y_c64, 144);
    EXPECT_EQ(s.sprite_head_y, 145);
    EXPECT_EQ(s.sprite_dress_y, 146);
    EXPECT_EQ(s.move_delta, 6);
    ASSERT_TRUE(std::holds_alternative<DeathArc>(s.main));
    EXPECT_TRUE(std::get<DeathArc>(s.main).awaiting_sync);

    // Without a drawn frame the arc waits.
    s.step_death_arc(std::get<DeathArc>(s.main));
    EXPECT_EQ(s.player_y_c64, 144);

    std::vector<int> expected{139, 135, 131, 128, 125, 123, 121, 120, 119};
    // The $FF entry turns the arc: one line up, then back down the table from entry 9.
    expected.insert(expected.end(), {118, 119, 120, 122, 124, 127, 130, 134, 138, 143, 149});
    // The drop: three lines a frame until the drawn sprite is below line 249.
    for (int y = 152; y <= 251; y += 3) expected.push_back(y);
    expected.push_back(251);  // the step that finds 251 drawn starts the wait
    EXPECT_EQ(run_arc(s), expected);
    const auto& arc = std::get<DeathArc>(s.main);
    EXPECT_EQ(arc.phase, DeathArcPhase(death_arc_phase::Wait{27}));
    EXPECT_EQ(s.move_delta, 3);
}

TEST(DeathArc, AnArcThatNeverMovesEndsTheFrameAtABound) {
    // An image of zeros: every move of the arc is 0 lines and none is the turn.
    const std::vector<std::uint8_t> zeros(0x10000);
    testkit::install_image(zeros);
    GameState s{morvi::Mem64(zeros)};
    s.default_restart_timing = built_in_restart_timing();
    s.player_y_c64 = 150;
    s.en.vic_frame.xy[1] = 150;
    EXPECT_NO_THROW(s.step_death_arc(DeathArc{}));
    ASSERT_TRUE(std::holds_alternative<DeathArc>(s.main));
    EXPECT_EQ(s.player_y_c64, 150);
    // The next frame goes on where this one stopped.
    const auto arc = std::get<DeathArc>(s.main);
    EXPECT_NO_THROW(s.step_death_arc(arc));
    EXPECT_GT(std::get<DeathArc>(s.main).y, arc.y);
}

TEST(DeathArc, WaitsItsFramesThenEnds) {
    auto s = dying_state();
    s.hazard_hit = 1;
    s.anim_counter = 5;
    s.flag_0431 = 0x80;
    s.main = DeathArc{death_arc_phase::Wait{2}, 0, false};
    for (std::uint32_t left : {1u, 0u}) {
        s.step_death_arc(std::get<DeathArc>(s.main));
        EXPECT_EQ(std::get<DeathArc>(s.main).phase, DeathArcPhase(death_arc_phase::Wait{left}));
    }
    s.step_death_arc(std::get<DeathArc>(s.main));
    EXPECT_TRUE(std::holds_alternative<main_line::DeathEnd>(s.main));
    EXPECT_EQ(s.player_y_c64, 0);
    EXPECT_EQ(s.hazard_hit, 0);
    EXPECT_EQ(s.anim_counter, 0);
    EXPECT_EQ(s.flag_0431, 0);
}

TEST(DeathArc, TableStartingWithTheTurnFallsOneLineUpThenDrops) {
    testkit::TestGame game;
    game.set_death_arc({});
    auto s = dying_state(game);
    s.step_death_arc(DeathArc{});
    EXPECT_EQ(s.player_y_c64, 149);
    EXPECT_EQ(s.move_delta, 0xFF);
    const auto ys = run_arc(s);
    ASSERT_FALSE(ys.empty());
    EXPECT_EQ(ys.front(), 152);
}

TEST(DeathArc, NoWaitEndsInTheStepThatReachesTheBottom) {
    auto s = dying_state();
    s.default_restart_timing->death_wait = 0;
    s.main = DeathArc{death_arc_phase::Drop{}, 0, true};
    s.player_y_c64 = 251;
    s.en.vic_frame.xy[1] = 251;
    s.step_death_arc(std::get<DeathArc>(s.main));
    EXPECT_TRUE(std::holds_alternative<main_line::DeathEnd>(s.main));
}

TEST(DeathArc, EndAfterCopyClearsTheVicVariablesInTheFirstPass) {
    auto s = dying_state();
    s.default_restart_timing->death_end_split = false;
    s.default_restart_timing->end_after_copy = 2;
    s.main_gap = 1;
    s.transform_timer = 3;
    s.time_warning = 1;
    s.en.vic_me = 7;
    s.main = DeathArc{death_arc_phase::Wait{0}, 0, false};
    s.step_death_arc(std::get<DeathArc>(s.main));
    EXPECT_TRUE(std::holds_alternative<main_line::DeathEnd>(s.main));
    EXPECT_EQ(s.transform_timer, 0xFF);
    EXPECT_EQ(s.time_warning, 0);
    EXPECT_EQ(s.en.vic_me, 0);
}

// The partial clear of a split death: entries 45 down to the one after the cut.
struct ClearCase {
    std::uint8_t cut;
    bool momentum_cleared;  // entry 10
    bool fraction_cleared;  // entry 9
    bool joystick_cleared;  // entry 0
    bool timer_cleared;     // entry 45
    bool faces_right;       // entry 44 sets it
};
constexpr ClearCase clear_cases[] = {
    {9, true, false, false, true, true},      // down to entry 10
    {8, true, true, false, true, true},       // down to entry 9
    {44, false, false, false, true, false},   // entry 45 only
    {45, false, false, false, false, false},  // nothing of the block
    {255, true, true, true, true, true},      // the cut wraps: the whole block
};

TEST(DeathArc, SplitEndClearsTheVariableBlockDownToTheCut) {
    for (const auto& c : clear_cases) {
        SCOPED_TRACE(testing::Message() << "cut " << int{c.cut});
        auto s = dying_state();
        s.default_restart_timing->clear_cut = c.cut;
        s.player_momentum = 9;
        s.player_vel_fraction = 9;
        s.joystick_directions = 9;
        s.anim_step_timer = 9;
        s.facing_right = false;
        s.en.v.fill(9);
        s.vic_irq_enable = 1;
        s.en.vic_bg0 = 5;
        s.redraw_pending = 1;
        s.main = DeathArc{death_arc_phase::Wait{0}, 0, false};
        s.step_death_arc(std::get<DeathArc>(s.main));
        EXPECT_TRUE(std::holds_alternative<main_line::DeathEnd>(s.main));
        // The VIC and death variables are cleared whatever the cut.
        EXPECT_EQ(s.vic_irq_enable, 0);
        EXPECT_EQ(s.en.vic_bg0, 0);
        EXPECT_EQ(s.redraw_pending, 0);
        EXPECT_EQ(s.player_momentum == 0, c.momentum_cleared);
        EXPECT_EQ(s.en.v[28 + 10] == 0, c.momentum_cleared);
        EXPECT_EQ(s.player_vel_fraction == 0, c.fraction_cleared);
        EXPECT_EQ(s.joystick_directions == 0, c.joystick_cleared);
        EXPECT_EQ(s.anim_step_timer == 0, c.timer_cleared);
        // Entry 44 faces the player right.
        EXPECT_EQ(s.facing_right, c.faces_right);
        EXPECT_EQ(s.en.v[27], 9);  // below the block
        EXPECT_EQ(s.en.v[74], 9);  // above it
    }
}

TEST(DeathStart, DeferredDeathNeedsTheHitOnTwoFrames) {
    auto s = dying_state();
    s.default_restart_timing->death_next = true;
    s.default_restart_timing->death_late = 100;
    s.hazard_hit = 4;
    s.lives_c64 = 3;
    s.start_death();
    EXPECT_TRUE(s.death_hold);
    EXPECT_EQ(s.lives_c64, 3);
    EXPECT_EQ(s.death_kind_157f, 4);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));

    // The next frame lets the death through.
    s.death_hold = false;
    s.death_go = true;
    s.start_death();
    EXPECT_FALSE(s.death_go);
    EXPECT_EQ(s.lives_c64, 2);
    EXPECT_TRUE(std::holds_alternative<main_line::DeathLate>(s.main));
}

TEST(DeathStart, LateMusicWaitsInDeathLateAndInfiniteLivesKeepTheCount) {
    for (const int gap : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "main_gap " << gap);
        auto s = dying_state();
        s.default_restart_timing->death_late = 50;
        s.infinite_lives = true;
        s.lives_c64 = 3;
        s.hazard_hit = 2;
        s.main_gap = static_cast<std::uint8_t>(gap);
        s.start_death();
        EXPECT_EQ(s.lives_c64, 3);
        EXPECT_EQ(s.death_kind_157f, 2);
        EXPECT_TRUE(std::holds_alternative<main_line::DeathLate>(s.main));
        EXPECT_EQ(s.death_late_pre, gap == 2);
        EXPECT_EQ(s.music_track_1527, 7);
        ASSERT_FALSE(s.sound_requests.empty());
        EXPECT_EQ(s.sound_requests.back().first, 7);
    }
}

TEST(DeathStart, LateArcResumesTheMusicAndShowsTheDyingSprites) {
    auto s = dying_state();
    s.main = main_line::DeathLate{};
    s.sound.record.emplace();
    s.start_late_death_arc();
    EXPECT_TRUE(s.bonus_ran);
    EXPECT_EQ(s.flag_0431, 0x80);
    EXPECT_EQ(s.sprite_0_frame, 0x5A);
    EXPECT_EQ(s.sprite_1_frame, 0x5B);
    EXPECT_EQ(s.sprite_2_frame, 0x5C);
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{driver_call::Resume{}}));
    EXPECT_EQ(s.player_y_c64, 144);  // the first rise step

    // A step-only death changes the sprites now only when it put them off.
    for (const bool sprites : {false, true}) {
        SCOPED_TRACE(testing::Message() << "death_step_sprites " << sprites);
        auto t = dying_state();
        t.main = main_line::DeathLate{};
        t.death_step_only = true;
        t.death_step_sprites = sprites;
        t.sound.record.emplace();
        t.start_late_death_arc();
        EXPECT_FALSE(t.death_step_only);
        EXPECT_FALSE(t.death_step_sprites);
        EXPECT_EQ(t.sprite_0_frame, sprites ? 0x5A : 48);
        EXPECT_TRUE(t.sound.record->empty());
        EXPECT_NE(t.flag_0431, 0x80);
    }
}

// A time-out over the test game; player 1 is out, as in every one-player game.
GameState timed_out() {
    auto s = dying_state();
    s.joystick_enabled = true;
    s.screen_ram.fill(0x20);
    s.color_ram.fill(3);
    s.particle_slots.fill(9);
    s.main = main_line::Timeout{};
    return s;
}

void step_timeout(GameState& s) { s.step_timeout(std::get<main_line::Timeout>(s.main).state); }

TEST(TimeOut, EntryClearsTheScreenAndWritesItsTextIgnoringFire) {
    auto s = timed_out();
    s.main_fire = true;
    step_timeout(s);
    EXPECT_EQ(std::get<main_line::Timeout>(s.main).state, (StepAndWait{0, 22}));
    const auto text = testkit::screen_codes("TIME UP");
    EXPECT_EQ(screen_at(s, 375, text.size()), text);
    EXPECT_EQ(s.color_ram[375], screen_colour);
    EXPECT_EQ(s.screen_ram[0], 0);
    EXPECT_EQ(s.color_ram[0], 0);
    EXPECT_EQ(s.flag_0431, 0xFF);
    EXPECT_EQ(s.banner_delay, 4);
    // The active slots are cleared, their address tables are not.
    for (std::size_t i : {0u, 7u, 54u, 61u, 78u, 85u, 102u, 109u, 142u, 157u}) {
        EXPECT_EQ(s.particle_slots[i], 0) << i;
    }
    for (std::size_t i : {8u, 62u, 86u, 110u, 141u}) EXPECT_EQ(s.particle_slots[i], 9) << i;
}

TEST(TimeOut, WaitsItsStepsThenEndsTheGameWhenNoLivesAreLeft) {
    auto s = timed_out();
    s.lives_c64 = 0xFF;
    s.timeout_timing.push_back(TimeoutTiming{});
    step_timeout(s);
    // 23 + 23 + 24 + 23 frames after the entry; the last one ends it.
    for (int frame = 1; frame < 93; ++frame) {
        step_timeout(s);
        ASSERT_TRUE(std::holds_alternative<main_line::Timeout>(s.main)) << frame;
    }
    EXPECT_EQ(std::get<main_line::Timeout>(s.main).state, (StepAndWait{3, 0}));
    EXPECT_EQ(s.banner_delay, 1);
    step_timeout(s);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));
    EXPECT_EQ(s.banner_delay, 0);
    EXPECT_EQ(s.player_save[12], 1);
    EXPECT_TRUE(s.game_over);
    EXPECT_TRUE(s.timeout_timing.empty());
}

TEST(TimeOut, FireEndsItOnlyWhileTheJoystickIsRead) {
    auto s = timed_out();
    s.lives_c64 = 0xFF;
    s.hold_for_high_score = true;
    s.player_save[13] = 0;  // the other player still plays
    step_timeout(s);
    s.main_fire = true;
    s.joystick_enabled = false;
    step_timeout(s);
    EXPECT_EQ(std::get<main_line::Timeout>(s.main).state, (StepAndWait{0, 21}));
    s.joystick_enabled = true;
    step_timeout(s);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));
    EXPECT_FALSE(s.game_over);
    EXPECT_TRUE(s.high_score_due);
}

TEST(TimeOut, QueuedStepsAndZeroLengthSteps) {
    auto s = timed_out();
    s.lives_c64 = 0xFF;
    s.timeout_timing.push_back(TimeoutTiming{{0, 2}});
    s.timeout_timing.push_back(TimeoutTiming{{50}});
    step_timeout(s);
    EXPECT_EQ(std::get<main_line::Timeout>(s.main).state, (StepAndWait{0, 0}));
    step_timeout(s);
    EXPECT_EQ(std::get<main_line::Timeout>(s.main).state, (StepAndWait{1, 1}));
    step_timeout(s);
    EXPECT_EQ(std::get<main_line::Timeout>(s.main).state, (StepAndWait{1, 0}));
    step_timeout(s);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));
    // Only the record that was used is taken from the queue.
    ASSERT_EQ(s.timeout_timing.size(), 1u);
    EXPECT_EQ(s.timeout_timing.front().steps, std::vector<std::uint64_t>{50});
}

TEST(Ending, TextsSurroundThePlayersName) {
    auto s = dying_state();
    s.player = 1;
    s.write_ending_texts();
    EXPECT_EQ(std::get<main_line::Ending>(s.main).state, std::nullopt);
    const std::vector<std::pair<std::size_t, std::string_view>> texts{
        {369, "YES"}, {372, "NOVA  "}, {449, "YOU HAVE FREED"}, {529, "THE DREAM"}};
    for (const auto& [position, text] : texts) {
        SCOPED_TRACE(text);
        const auto codes = testkit::screen_codes(text);
        EXPECT_EQ(screen_at(s, position, codes.size()), codes);
        EXPECT_EQ(s.color_ram[position], screen_colour);
    }
}

TEST(Ending, SetsGameOverInItsStep231) {
    auto s = dying_state();
    s.joystick_enabled = true;
    s.main = main_line::Ending{};
    int steps = 0;
    while (!s.game_over && steps < 1000) {
        s.bonus_ran = false;
        s.step_ending();
        EXPECT_TRUE(s.bonus_ran);
        ++steps;
        if (steps == 1) {
            EXPECT_EQ(std::get<main_line::Ending>(s.main).state, (StepAndWait{0, 22}));
            EXPECT_EQ(s.banner_delay, 10);
        }
    }
    EXPECT_EQ(steps, 231);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));
    EXPECT_EQ(s.banner_delay, 0);
}

TEST(Ending, FireEndsItFromTheFirstWaitOn) {
    auto s = dying_state();
    s.joystick_enabled = true;
    s.main_fire = true;
    s.main = main_line::Ending{};
    s.step_ending();
    EXPECT_FALSE(s.game_over);
    s.step_ending();
    EXPECT_TRUE(s.game_over);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));
}

}  // namespace
