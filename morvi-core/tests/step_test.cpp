// The per-frame step: the item key, the cheat toggles with their lines, the screen machine
// outside play, and the small queries of the legacy player's sprites and the bonus timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "detail/addr.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/run_pins.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using Frames = std::array<std::uint8_t, 3>;

FrameInput confirm_input() {
    FrameInput in;
    in.start = 1;
    return in;
}

// The test game's first stage started as a game starts it, past its first frame.
GameState game_in_play() {
    testkit::install_game(testkit::TestGame());
    auto s = GameState::new_at_stage(1);
    s.step(FrameInput{});
    return s;
}

// The scripted player of frame n: walks right, jumps for 12 frames of every 64, and fires now
// and then.
FrameInput walker(std::uint64_t n) {
    FrameInput in;
    in.right = n % 256 < 200 ? 1 : 0;
    in.left = n % 256 >= 220 ? 1 : 0;
    in.jump = n % 64 < 12 ? 1 : 0;
    in.fire = n % 90 < 3 ? 1 : 0;
    return in;
}

// The names of the fields in which two states differ.
std::string differing_fields(const GameState& a, const GameState& b) {
    std::vector<const void*> other;
    GameState::for_each_field(b, [&](const char*, const auto& field) { other.push_back(&field); });
    std::size_t i = 0;
    std::string names;
    GameState::for_each_field(a, [&](const char* name, const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if (!(field == *static_cast<const Field*>(other[i++]))) names += std::string(name) + " ";
    });
    return names;
}

TEST(Step, CheatTogglesFlipEveryFrameTheyAreHeldAndPrintTheirLines) {
    GameState s;
    s.screen = Screen::Intro;
    FrameInput in;
    in.toggle_god_mode = 1;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; ++frame) s.step(in);
    in.toggle_god_mode = 0;
    in.toggle_infinite_lives = 1;
    s.step(in);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cheat: God Mode = true\nCheat: God Mode = false\nCheat: God Mode = true\n"
              "Cheat: Infinite Lives = true\n");
    EXPECT_TRUE(s.god_mode);
    EXPECT_TRUE(s.infinite_lives);
    EXPECT_EQ(s.screen, Screen::Intro);
}

TEST(Step, ItemKeyShowsInTheKeyboardMatrix) {
    GameState s;
    s.screen = Screen::GameOver;
    FrameInput in;
    in.item = 1;
    s.step(in);
    EXPECT_EQ(s.en.kbd[7], 0xEF);
    in.item = 0;
    s.step(in);
    EXPECT_EQ(s.en.kbd[7], 0xFF);
}

TEST(Step, ScreensOutsidePlayWaitForConfirm) {
    struct Case {
        Screen from;
        std::uint32_t stage;
        Screen to;
    };
    const Case cases[] = {
        {Screen::Intro, 1, Screen::Title},
        {Screen::GameOver, 4, Screen::Title},
        {Screen::GameWon, 33, Screen::Title},
        {Screen::StageClear, 33, Screen::GameWon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << static_cast<int>(c.from));
        GameState s;
        s.screen = c.from;
        s.stage = c.stage;
        // Only start, jump and fire confirm; nothing else happens in a confirm frame.
        FrameInput other;
        other.left = 1;
        other.item = 1;
        other.give_up = 1;
        s.step(other);
        EXPECT_EQ(s.screen, c.from);
        for (auto confirm : {&FrameInput::start, &FrameInput::jump, &FrameInput::fire}) {
            GameState t = s;
            FrameInput in;
            in.*confirm = 1;
            t.step(in);
            EXPECT_EQ(t.screen, c.to);
            EXPECT_EQ(t.stage, c.stage);
            EXPECT_TRUE(t.first_in_game_tick);
        }
    }
}

TEST(Step, StageClearAtTheLastStageGivesGameWonThenTitle) {
    GameState s;
    s.screen = Screen::StageClear;
    s.stage = 33;
    s.step(confirm_input());
    EXPECT_EQ(s.screen, Screen::GameWon);
    s.step(confirm_input());
    EXPECT_EQ(s.screen, Screen::Title);
}

TEST(LegacySpriteFrames, FirstMatchingRowBySide) {
    struct Case {
        bool dying, jumping, falling, right;
        std::uint64_t walk;
        Frames frames;
    };
    const Case cases[] = {
        {true, true, false, false, 2, {90, 91, 92}},
        {false, true, false, true, 0, {72, 73, 74}},
        {false, false, true, false, 1, {75, 76, 77}},
        {false, false, false, true, 0, {78, 79, 80}},
        {false, false, false, false, 0, {81, 82, 83}},
        {false, false, false, true, 1, {48, 49, 50}},
        {false, false, false, false, 1, {60, 61, 62}},
        {false, false, false, true, 2, {51, 52, 53}},
        {false, false, false, false, 2, {63, 64, 65}},
        {false, false, false, true, 3, {54, 55, 56}},
        {false, false, false, false, 1000, {66, 67, 68}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "walk " << c.walk << " right " << c.right);
        GameState s;
        s.is_dying = c.dying;
        s.is_jumping = c.jumping;
        s.is_falling = c.falling;
        s.facing_right = c.right;
        s.walk_frame = c.walk;
        EXPECT_EQ(s.legacy_sprite_frames(), c.frames);
    }
}

TEST(BonusTimingTest, AnswersByPhaseFromTheFirstQueuedRecordOrTheDefault) {
    GameState s;
    // The default record: no early or late flags, no swap steps.
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Prep{}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::DecompBack{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::DecompBack{1}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Fin{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{0, false}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Decomp{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Sync{}));

    BonusTiming t;
    t.swap = {{799, 0}, {800, 1}};
    t.ret_swap = {{5120, 0}};
    t.fin_early = true;
    t.ret_early = true;
    s.bonus_timing.push_back(t);
    s.bonus_timing.push_back(BonusTiming{});
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{0, false}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Swap{1, false}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{2, false}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Swap{0, true}));
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::Fin{0}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Fin{3}));
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::DecompBack{0}));

    // An early swap flag answers false whatever the step.
    s.bonus_timing.front().ret_swap_early = true;
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::Swap{0, true}));
    // A late return answers false even without the early flag.
    s.bonus_timing.front().ret_early = false;
    EXPECT_TRUE(s.bonus_timing_test(bonus_phase::DecompBack{0}));
    s.bonus_timing.front().ret_late = true;
    EXPECT_FALSE(s.bonus_timing_test(bonus_phase::DecompBack{0}));
    EXPECT_EQ(s.bonus_timing.size(), 2u);
}

TEST(StepInPlay, FirstFrameInPlayOnlyLatchesTheVicState) {
    testkit::install_game(testkit::TestGame());
    auto s = GameState::new_at_stage(1);
    s.legacy_model = true;
    const auto ticks = s.sound_ticks;
    const auto timer = s.timer_subsecond;
    const auto player_x = s.player_x;
    s.en.vic_frame.draw_me = 0;
    FrameInput right;
    right.right = 1;
    s.step(right);
    EXPECT_FALSE(s.first_in_game_tick);
    EXPECT_EQ(s.en.vic_frame.draw_me, s.en.vic_frame.me);
    EXPECT_EQ(s.sound_ticks, ticks);
    EXPECT_EQ(s.timer_subsecond, timer);
    EXPECT_EQ(s.player_x, player_x);
    // The next frame runs the interrupt frame, the main logic and the legacy model.
    s.step(right);
    EXPECT_EQ(s.sound_ticks, ticks + 1);
    EXPECT_EQ(s.timer_subsecond, timer - 1);
    EXPECT_NE(s.player_x, player_x);
}

TEST(StepInPlay, InterruptOffFramesSkipTheFrameButNotThePasses) {
    auto s = game_in_play();
    s.lost_ticks = 2;
    s.irq_off_left = 3;
    const auto ticks = s.sound_ticks;
    const auto timer = s.timer_subsecond;
    for (int frame = 0; frame < 3; ++frame) s.step(FrameInput{});
    EXPECT_EQ(s.irq_off_left, 0u);
    EXPECT_EQ(s.sound_ticks, ticks);
    EXPECT_EQ(s.timer_subsecond, timer);
    // Frames without the main logic still use up lost ticks.
    EXPECT_EQ(s.lost_ticks, 0);
    s.step(FrameInput{});
    EXPECT_EQ(s.sound_ticks, ticks + 1);
}

TEST(StepInPlay, TitleConfirmLoadsStageOneAndRunsNoGameFrame) {
    auto s = game_in_play();
    s.screen = Screen::Title;
    s.stage = 4;
    FrameInput left;
    left.left = 1;
    auto before = s;
    s.step(left);
    EXPECT_EQ(s, before) << differing_fields(s, before);
    FrameInput jump;
    jump.jump = 1;
    const auto ticks = s.sound_ticks;
    s.step(jump);
    EXPECT_EQ(s.screen, Screen::InGame);
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.sound_ticks, ticks);
}

TEST(StepInPlay, StageSkipKeysLoadTheNextAndPreviousStage) {
    auto s = game_in_play();
    s.stage = 33;
    FrameInput next;
    next.next_stage = 1;
    s.step(next);
    EXPECT_EQ(s.stage, 33u);
    s.stage = 5;
    FrameInput both = next;
    both.previous_stage = 1;
    s.step(both);
    EXPECT_EQ(s.stage, 5u);
    const auto maps = state::stage_map_cache();
    EXPECT_TRUE(std::equal(s.current_map.begin(), s.current_map.end(),
                           maps.begin() + 4 * static_cast<std::ptrdiff_t>(state::map_size)));
    // In any screen.
    s.screen = Screen::GameOver;
    FrameInput previous;
    previous.previous_stage = 1;
    s.step(previous);
    EXPECT_EQ(s.stage, 4u);
}

TEST(StepInPlay, GivingUpStartsADeathOnlyInNormalPlay) {
    auto s = game_in_play();
    ASSERT_TRUE(s.in_normal_play());
    const auto lives = s.lives_c64;
    FrameInput give_up;
    give_up.give_up = 1;
    s.step(give_up);
    EXPECT_EQ(s.death_kind_157f, 0xFF);
    EXPECT_EQ(s.lives_c64, lives - 1);
    EXPECT_EQ(s.spawn_variant, 0);  // the stage's start: map column 39
    EXPECT_TRUE(std::holds_alternative<main_line::DeathArc>(s.main));
    // Held on, it does nothing more while the death runs.
    for (int frame = 0; frame < 20; ++frame) s.step(give_up);
    EXPECT_EQ(s.lives_c64, lives - 1);
    // Nor after the game is over.
    auto t = game_in_play();
    t.game_over = true;
    t.step(give_up);
    EXPECT_EQ(t.hazard_hit, 0);
}

TEST(StepInPlay, EndingFlagLeadsToGameOverIn231Frames) {
    auto s = game_in_play();
    s.en.flag_157e = 1;
    s.step(FrameInput{});
    ASSERT_TRUE(std::holds_alternative<main_line::Ending>(s.main));
    EXPECT_EQ(s.player_save[12], 255);
    EXPECT_EQ(s.screen_ram[529], testkit::screen_codes("T")[0]);
    int frames = 0;
    while (!s.game_over && frames < 1000) {
        s.step(FrameInput{});
        ++frames;
    }
    EXPECT_EQ(frames, 231);
    // The engine stays in play; the application reacts to game_over.
    EXPECT_EQ(s.screen, Screen::InGame);
}

// The whole game state every 250 frames of the scripted game below. A change that moves these
// updates them in the same commit and says why (the failure prints the new table).
const testkit::Pins scripted_game_pins{
    {250, "3476e35c426babf0"},  {500, "39dae364321364a4"},  {750, "705db0d227449b74"},
    {1000, "b5325c02a3f6639b"}, {1250, "e975ad0b9e502e5e"}, {1500, "66a5bf607e9c0bba"},
    {1750, "7f18e7118d1171f3"}, {2000, "522891d46877527c"}, {2250, "3ebdd24e01d6a561"},
    {2500, "c5f9c925b82f1729"}, {2750, "a00fcbbdfacfc828"}, {3000, "063eefc145ef6fda"},
    {3250, "2ee2769db1d930ae"}, {3500, "2bfa320257280250"}, {3750, "e2c2b062263f95ea"},
    {4000, "6dce1c9718ea4daf"}, {4250, "43c47a83aa284bce"}, {4500, "734b8313ec35d169"},
    {4750, "8312d9cb1263ce10"}, {5000, "9a4f7f0cc96c99be"},
};

// A whole game on the test game: the title, play, a death, a time-out and the game's end, 5000
// frames without an internal error.
TEST(ScriptedGame, TitlePlayDeathTimeOutAndGameOver) {
    auto s = game_in_play();
    s.screen = Screen::Title;
    std::uint64_t frame = 0;
    testkit::Pins pins;
    const auto play = [&](const FrameInput& in) {
        s.step(in);
        ++frame;
        if (frame % 250 == 0) pins.push_back({frame, testkit::state_digest(s)});
    };
    const auto run = [&](std::uint64_t frames, auto input, auto until) {
        for (std::uint64_t i = 0; i < frames && !until(); ++i) play(input(frame));
        return until();
    };
    const auto idle = [](std::uint64_t) { return FrameInput{}; };
    // After a restart the stage banner waits for jump or fire pressed anew: tap jump.
    const auto tap_jump = [](std::uint64_t n) {
        FrameInput in;
        in.jump = n % 16 == 0 ? 1 : 0;
        return in;
    };
    const auto never = [] { return false; };
    const auto playing = [&] { return s.in_normal_play(); };
    const auto dying = [&] { return std::holds_alternative<main_line::DeathArc>(s.main); };

    // The title waits for a confirm.
    run(50, idle, never);
    EXPECT_EQ(s.screen, Screen::Title);
    play(confirm_input());
    ASSERT_EQ(s.screen, Screen::InGame);

    // Play: walk, jump and fire until the field scrolls.
    const auto start_column = s.map_column;
    EXPECT_TRUE(run(400, walker, [&] { return s.map_column != start_column; }));

    // A death: the player gives up and the stage restarts with a life less.
    ASSERT_TRUE(run(600, walker, playing));
    const auto lives = s.lives_c64;
    FrameInput give_up;
    give_up.give_up = 1;
    play(give_up);
    EXPECT_TRUE(dying());
    ASSERT_TRUE(run(1000, tap_jump, playing));
    EXPECT_EQ(s.lives_c64, lives - 1);

    // A time-out: the stage timer runs out while the player stands still.
    s.timer_seconds_high = 0;
    s.timer_seconds_low = 0x05;
    ASSERT_TRUE(run(400, idle, [&] { return std::holds_alternative<main_line::Timeout>(s.main); }));
    EXPECT_EQ(s.death_kind_157f, 2);
    ASSERT_TRUE(run(1000, tap_jump, playing));
    EXPECT_EQ(s.lives_c64, lives - 2);

    // Giving up with no lives left ends the game.
    ASSERT_TRUE(run(
        3000,
        [&](std::uint64_t n) {
            FrameInput in = tap_jump(n);
            in.give_up = 1;
            return in;
        },
        [&] { return s.game_over; }));
    EXPECT_EQ(s.player_save[12], 1);

    // The application shows its game-over screen; a confirm returns to the title.
    s.screen = Screen::GameOver;
    play(confirm_input());
    run(100, idle, never);
    EXPECT_EQ(s.screen, Screen::Title);

    // Then new games are played until the 5000th frame, each started as the application
    // starts one.
    int games = 0;
    while (frame < 5000) {
        if (s.screen != Screen::InGame || s.game_over) {
            s = GameState::new_at_stage(1);
            ++games;
        }
        FrameInput in = walker(frame);
        in.jump |= tap_jump(frame).jump;
        play(in);
    }
    EXPECT_GE(games, 1);
    EXPECT_EQ(pins, scripted_game_pins) << "the scripted game moved; its pins now:\n"
                                        << testkit::pins_source(pins);
}

TEST(ScriptedGame, CopiedStateStaysEqualFrameAfterFrame) {
    auto s = game_in_play();
    auto copy = s;
    FrameInput give_up;
    give_up.give_up = 1;
    for (std::uint64_t n = 0; n < 500; ++n) {
        const FrameInput in = n == 300 ? give_up : walker(n);
        s.step(in);
        copy.step(in);
        ASSERT_EQ(s, copy) << "frame " << n << ": " << differing_fields(s, copy);
    }
}

// A module's image can point the game's tables anywhere in memory. Each change points one of them
// at the top of memory, where the C64 reads on through $FFFF into $0000.
struct ImageChange {
    const char* route;
    std::function<void(testkit::TestGame&)> apply;
};

// The address of stage 1's object list and of its first record.
morvi::Addr stage1_list(const testkit::TestGame& game) {
    return morvi::word(game.byte(addr::stage_lists),
                       game.byte(static_cast<morvi::Addr>(addr::stage_lists + 1)));
}

void point_word(testkit::TestGame& game, morvi::Addr at, morvi::Addr target) {
    game.set_byte(at, morvi::lo(target));
    game.set_byte(static_cast<morvi::Addr>(at + 1), morvi::hi(target));
}

// A new game as the application starts one: the title, a confirm, then 500 frames of play.
GameState start_and_play() {
    auto s = GameState::new_game();
    for (int n = 0; n < 50; ++n) s.step(FrameInput{});
    s.step(confirm_input());
    for (std::uint64_t n = 0; n < 500; ++n) s.step(walker(n));
    return s;
}

TEST(ChangedImage, PointersNearTheTopOfMemoryReadOnAsTheC64AndPlayGoesOn) {
    // Screen codes that are not the text end, from $FFE0 to the top of memory.
    const std::vector<std::uint8_t> no_end(0x20, 0x20);
    const ImageChange changes[] = {
        {"text 0 at $FFE0 without an end byte before $FFFF",
         [&](testkit::TestGame& game) {
             point_word(game, addr::text_pointers, 0xffe0);
             game.set_bytes(0xffe0, no_end);
         }},
        {"every tile-animation slot's frame table at $FFFF",
         [](testkit::TestGame& game) {
             for (int c = 0; c < 8; ++c) {
                 point_word(game, static_cast<morvi::Addr>(addr::anim_9d + 8 * c + 7), 0xffff);
             }
         }},
        {"the record of stage 1's first object code at $FFF0",
         [](testkit::TestGame& game) {
             const auto code = game.byte(static_cast<morvi::Addr>(stage1_list(game) + 2));
             point_word(game, static_cast<morvi::Addr>(addr::object_records + 2 * code), 0xfff0);
         }},
        {"row $F0 in stage 1's first object record",
         [](testkit::TestGame& game) {
             game.set_byte(static_cast<morvi::Addr>(stage1_list(game) + 1), 0xf0);
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.route);
        testkit::TestGame game;
        change.apply(game);
        testkit::install_game(game);
        GameState s;
        EXPECT_NO_THROW(s = start_and_play());
        EXPECT_EQ(s.screen, Screen::InGame);
        EXPECT_GT(s.wide_stats.spawned, 0u);
    }
}

}  // namespace
