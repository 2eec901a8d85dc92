// The main loop's tick clock on a fake clock, and the ticks: restarts, new games, the end of a
// game with its scores and result, the widescreen capture, and the ybx stage menu's directions.
#include "morvi/app/main/loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/features/ybx.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

using main::Instant;
using main::Nanos;
using main::TickClock;

constexpr Instant t0{};

// Runs iterations `dt` apart as the loop does and gives the ticks of each.
std::vector<int> ticks_per_iteration(TickClock& clock, Nanos dt, int iterations) {
    std::vector<int> out;
    Instant now = clock.last_instant;
    for (int i = 0; i < iterations; ++i) {
        now += dt;
        clock.account(now, [] { return 60; });
        clock.last_instant = now;
        int ticks = 0;
        while (clock.tick_due()) {
            clock.pay_tick();
            ++ticks;
        }
        out.push_back(ticks);
    }
    return out;
}

int total(const std::vector<int>& ticks) { return std::accumulate(ticks.begin(), ticks.end(), 0); }

TEST(TickClock, WindowedAt60HzTicksEvery19_95msAndSkipsSomeIterations) {
    TickClock clock;
    const auto ticks = ticks_per_iteration(clock, Nanos(16'666'667), 600);
    EXPECT_EQ(clock.period_ns, 19'950'000u);
    EXPECT_EQ(clock.slack, Nanos(0));
    EXPECT_EQ(ticks[0], 0);  // 16.7 ms owed: not yet
    EXPECT_EQ(ticks[1], 1);  // 33.3 ms
    EXPECT_EQ(std::ranges::max(ticks), 1);
    EXPECT_EQ(std::ranges::count(ticks, 0), 99);
    EXPECT_EQ(total(ticks), 501);  // 10 s / 19.95 ms
}

TEST(TickClock, SlackLetsATickStartEarlyOnAnExclusiveDisplay) {
    const std::pair<std::uint32_t, Nanos> slack_by_m[] = {
        {1, Nanos(2'000'000)}, {2, Nanos(2'000'000)}, {3, Nanos(1'666'666)}, {4, Nanos(1'250'000)}};
    for (const auto& [m, slack] : slack_by_m) {
        SCOPED_TRACE(m);
        TickClock clock;
        clock.m = m;
        clock.account(t0, [] { return 0; });
        EXPECT_EQ(clock.period_ns, 20'000'000u);
        EXPECT_EQ(clock.slack, slack);
    }
    // m = 2: a tick runs once 18 ms are owed, not at 17.999 ms.
    TickClock clock;
    clock.m = 2;
    clock.account(t0 + Nanos(17'999'999), [] { return 100; });
    EXPECT_FALSE(clock.tick_due());
    clock.last_instant = t0 + Nanos(17'999'999);
    clock.account(t0 + Nanos(18'000'000), [] { return 100; });
    EXPECT_EQ(clock.owed, Nanos(18'000'000));
    EXPECT_TRUE(clock.tick_due());
    clock.pay_tick();
    EXPECT_EQ(clock.owed, Nanos(0));  // saturates: 2 ms early is not owed back
}

TEST(TickClock, AStallIsCaughtUpWithAtMostFiveTicks) {
    for (const std::uint32_t m : {0u, 1u}) {
        SCOPED_TRACE(m);
        TickClock clock;
        clock.m = m;
        const auto ticks = ticks_per_iteration(clock, Nanos(1'000'000'000), 1);
        EXPECT_EQ(ticks[0], 5);
    }
}

TEST(TickClock, RefreshIsReadAgainOnlyAfterMoreThanASecond) {
    TickClock clock;
    int reads = 0;
    const auto reader = [&reads] {
        ++reads;
        return 75;
    };
    clock.account(t0 + Nanos(1'000'000'000), reader);
    EXPECT_EQ(reads, 0);
    clock.account(t0 + Nanos(1'000'000'001), reader);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(clock.refresh_hz, 75);
    clock.account(t0 + Nanos(1'500'000'000), reader);
    EXPECT_EQ(reads, 1);
}

TEST(TickClock, TimeGoingBackwardsOwesNothing) {
    TickClock clock;
    clock.last_instant = t0 + Nanos(50'000'000);
    clock.account(t0, [] { return 0; });
    EXPECT_EQ(clock.owed, Nanos(0));
}

class MainTick : public testing::Test {
protected:
    void SetUp() override {
        testkit::install_game();
        loop_ = std::make_unique<main::LoopState>();
        loop_->state = GameState::new_game();
        loop_->state.screen = Screen::Title;
        clock_.owed = Nanos(clock_.period_ns);
    }

    void tick() {
        clock_.owed = Nanos(clock_.period_ns);
        main::run_tick(*loop_, clock_);
    }

    // A one-player game as NEW GAME starts it.
    void start_game(std::uint8_t two) {
        loop_->pending.new_game = two;
        tick();
        ASSERT_EQ(loop_->state.screen, Screen::InGame);
    }

    testkit::TempDir config_;
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", config_.path().string()}}};
    std::unique_ptr<main::LoopState> loop_;
    TickClock clock_;
};

TEST_F(MainTick, RestartStageIsOneGiveUpTickAndOnlyWithoutAMenu) {
    start_game(0);
    loop_->pending.restart_stage = true;
    tick();
    EXPECT_EQ(loop_->frame_input.give_up, 1);
    EXPECT_FALSE(loop_->pending.restart_stage);
    tick();
    EXPECT_EQ(loop_->frame_input.give_up, 0);

    loop_->menu = MenuState::paused_menu();
    loop_->pending.restart_stage = true;
    tick();
    EXPECT_EQ(loop_->frame_input.give_up, 0);
    EXPECT_FALSE(loop_->pending.restart_stage);
}

TEST_F(MainTick, NewGameForTwoPlayersDropsOnlyTheTwoPlayerSavedGame) {
    loop_->saved_games = {SavedGameRow{.stage = 3, .players = 2}, SavedGameRow{.stage = 5}};
    loop_->settings.widescreen = Widescreen::On;
    start_game(1);
    ASSERT_EQ(loop_->saved_games.size(), 1u);
    EXPECT_EQ(loop_->saved_games[0].players, 1);
    EXPECT_EQ(loop_->game_mode, main::GameMode::TwoPlayers);
    EXPECT_TRUE(loop_->state.two_players);
    EXPECT_EQ(loop_->state.stage, 1u);
    EXPECT_EQ(loop_->state.player_save[12], 0);
    EXPECT_EQ(loop_->state.player_save[13], 0);
    EXPECT_FALSE(loop_->state.legacy_model);
    EXPECT_EQ(loop_->state.wide_k, 6);
    EXPECT_EQ(loop_->pending.new_game, main::PendingActions::none);
}

TEST_F(MainTick, AMenuPausesTheGameButTheTicksRun) {
    start_game(0);
    loop_->menu = MenuState::paused_menu();
    const GameState before = loop_->state;
    tick();
    EXPECT_EQ(loop_->state, before);
}

TEST_F(MainTick, ProgressRemembersTheHighestStageOfTheGame) {
    start_game(0);
    EXPECT_EQ(loop_->settings.progress.at("original"), 1u);
    loop_->started_with_stage = true;
    loop_->settings.progress.clear();
    tick();
    EXPECT_TRUE(loop_->settings.progress.empty());
}

// A game over, with the score in the game's BCD bytes: 5000.
void end_in_game_over(GameState& game) {
    game.game_over = true;
    game.score_bcd = {0x00, 0x50, 0x00};
}

TEST_F(MainTick, AGameOverWithAQualifyingScoreOpensNewHighScore) {
    start_game(0);
    end_in_game_over(loop_->state);
    tick();
    ASSERT_TRUE(loop_->menu);
    EXPECT_EQ(loop_->menu->screen, MenuScreen::NewHighScore);
    ASSERT_EQ(loop_->menu->pending_entries.size(), 1u);
    EXPECT_EQ(loop_->menu->pending_entries[0], (ScoreEntry{"MORVI", 5000, 1}));
    EXPECT_TRUE(loop_->scores.entries.empty());  // entered once a name is typed
    EXPECT_EQ(loop_->state.screen, Screen::Title);
    EXPECT_EQ(loop_->menu->return_row, 0u);
}

TEST_F(MainTick, AGameOverWithoutAPlaceInTheTableShowsHighScoresOrTheMainMenu) {
    for (int i = 0; i < 10; ++i) scores::insert(loop_->scores, {"BEST", 90000, 9});
    for (const bool highlighted : {false, true}) {
        SCOPED_TRACE(highlighted);
        start_game(0);
        end_in_game_over(loop_->state);
        loop_->menu = MenuState::title_menu(std::nullopt);
        if (highlighted) loop_->menu->highlight = 3;
        tick();
        ASSERT_TRUE(loop_->menu);
        EXPECT_TRUE(loop_->menu->pending_entries.empty());
        EXPECT_EQ(loop_->menu->screen, highlighted ? MenuScreen::HighScores : MenuScreen::Main);
        loop_->menu.reset();
    }
}

// Both players' entries meet the table one after the other: a player is asked for a name only
// when the entry still goes in after the other's, and what is saved is what the screens showed.
TEST_F(MainTick, TwoPlayersAreAskedForNamesOnlyForEntriesTheTableKeeps) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> table;  // scores already in the table, best first
        std::vector<ScoreEntry> asked;
    };
    const std::vector<std::uint32_t> eight{900, 800, 700, 600, 500, 400, 300, 200};
    std::vector<std::uint32_t> full = eight;
    full.insert(full.end(), {130, 100});
    const Case cases[] = {
        // Each score alone beats the tenth entry, but after the first the second does not.
        {"one place for two", full, {{"MORVI", 150, 4}}},
        {"two places", eight, {{"MORVI", 150, 4}, {"FENLA", 120, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loop_->menu.reset();
        // The table as the run read it from its file at the start.
        std::string file;
        for (const auto score : c.table) file += std::to_string(score) + " 1 OLD\n";
        const auto path = config_ / "morvi-native" / "scores.txt";
        ASSERT_TRUE(fileio::write_atomic(path, text::as_bytes(file)));
        loop_->scores = scores::load(path);
        start_game(1);
        // MORVI in play with 150 at stage 4; FENLA's 120 at stage 3 in the save area.
        loop_->state.player = 0;
        loop_->state.stage = 4;
        loop_->state.game_over = true;
        loop_->state.score_bcd = {0x50, 0x01, 0x00};
        loop_->state.player_save[1] = 0x20;
        loop_->state.player_save[3] = 0x01;
        loop_->state.player_save[5] = 0x00;
        loop_->state.player_save[9] = 3;
        tick();
        ASSERT_TRUE(loop_->menu);
        EXPECT_EQ(loop_->menu->pending_entries, c.asked);

        // Each asked player confirms the default name; the entry goes in where it was promised.
        ScoreTable promised = loop_->scores;
        Bindings bindings;
        for (const auto& asked : c.asked) {
            SCOPED_TRACE(asked.name);
            loop_->menu->result.reset();
            loop_->menu->screen = MenuScreen::NewHighScore;
            auto action = loop_->menu->input(MenuInput::Select, bindings);
            auto* named = std::get_if<menu_action::NameEntered>(&action);
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->entry, asked);
            const auto place = scores::insert(promised, asked);
            main::enter_name(*loop_, named->entry);
            ASSERT_TRUE(place);
            EXPECT_EQ(loop_->menu->highlight, place);
        }
        EXPECT_TRUE(loop_->menu->pending_entries.empty());
        EXPECT_EQ(loop_->scores, promised);
        EXPECT_EQ(scores::load(config_ / "morvi-native" / "scores.txt"), promised);
    }
}

TEST_F(MainTick, ATwoPlayerGameOverShowsTheResultLockedFor150Ticks) {
    start_game(1);
    end_in_game_over(loop_->state);
    tick();
    ASSERT_TRUE(loop_->menu);
    EXPECT_EQ(loop_->menu->screen, MenuScreen::Result);
    EXPECT_EQ(loop_->menu->result_lock, 150u);
    ASSERT_TRUE(loop_->menu->result);
    EXPECT_EQ(loop_->menu->result->entries[0].score, 5000u);
    EXPECT_EQ(loop_->menu->pending_entries.size(), 1u);  // still waits for its name
    EXPECT_EQ(loop_->menu->selection, 1u);               // on 2 PLAYERS
    tick();
    EXPECT_EQ(loop_->menu->result_lock, 149u);
}

TEST_F(MainTick, QuitToTitleEndsATwoPlayerGameWithoutAResult) {
    start_game(1);
    loop_->pending.quit_to_title = true;
    loop_->menu = MenuState::title_menu(std::nullopt);  // as QUIT TO TITLE leaves it
    tick();
    EXPECT_FALSE(loop_->pending.quit_to_title);
    EXPECT_EQ(loop_->state.screen, Screen::Title);
    ASSERT_TRUE(loop_->menu);
    EXPECT_FALSE(loop_->menu->result);
    EXPECT_EQ(loop_->menu->screen, MenuScreen::Main);
}

TEST_F(MainTick, WidescreenCaptureKeepsAtMostSevenColumnsPerSide) {
    loop_->settings.widescreen = Widescreen::On;
    start_game(0);
    loop_->menu = MenuState::paused_menu();  // the scroll below is the test's own
    for (int i = 0; i < 12; ++i) {
        loop_->state.map_column = static_cast<std::uint8_t>(loop_->state.map_column + 1);
        tick();
    }
    EXPECT_EQ(loop_->capture.left_ring.size(), 7u);
    EXPECT_TRUE(loop_->capture.right_ring.empty());
    // Off the game screen the capture is dropped.
    loop_->state.screen = Screen::Title;
    tick();
    EXPECT_FALSE(loop_->capture.has_prev);
    EXPECT_TRUE(loop_->capture.left_ring.empty());
}

TEST_F(MainTick, MenuSyncOffersRestartsAndSavingOnlyForALocalGameInPlay) {
    start_game(0);
    loop_->saved_games = {SavedGameRow{.players = 2}};
    loop_->menu = MenuState::paused_menu();
    main::sync_menu(*loop_);
    EXPECT_TRUE(loop_->menu->restart_game_allowed);
    EXPECT_TRUE(loop_->menu->save_on_quit);
    EXPECT_FALSE(loop_->menu->sound_device);
    EXPECT_EQ(loop_->menu->saved_games, loop_->saved_games);

    loop_->session.emplace();  // a network game: not saved, no RESTART GAME
    main::sync_menu(*loop_);
    EXPECT_FALSE(loop_->menu->restart_game_allowed);
    EXPECT_FALSE(loop_->menu->restart_stage_allowed);  // the players are not both ready
    EXPECT_FALSE(loop_->menu->save_on_quit);
    EXPECT_TRUE(loop_->menu->session_active);
}

// The ybx hack's stage menu moves up and down from the keys and the controller; only jump
// (but not its Up and W keys), fire or start pick the entry.
TEST_F(MainTick, TheYbxStageMenuMovesUpAndDownFromKeysAndController) {
    struct YbxSlot {
        YbxSlot() { features::ybx::set_active_ybx(std::make_shared<const Features>()); }
        ~YbxSlot() { features::ybx::set_active_ybx(nullptr); }
    } slot;
    start_game(0);
    ASSERT_TRUE(loop_->state.ybx && loop_->state.ybx->menu);
    constexpr auto button = static_cast<std::int32_t>(PadKind::Button);
    const auto frame = [this](std::initializer_list<InputId> held) {
        loop_->held.clear();
        for (const InputId id : held) loop_->held.insert(id);
        ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, main::LoopHooks{}, {}));
        main::gather_frame_input(*loop_);
        tick();
    };
    struct Case {
        const char* name;
        InputId input;
        std::optional<std::uint8_t> entry;  // none: the menu closed
    };
    const Case cases[] = {
        {"Up", InputId::key(SDLK_UP), 2},
        {"W", InputId::key(SDLK_w), 1},
        {"d-pad up", InputId::of(button, SDL_CONTROLLER_BUTTON_DPAD_UP), 0},
        {"stick up", InputId::pad({PadKind::AxisNegative, SDL_CONTROLLER_AXIS_LEFTY}), 2},
        {"Down", InputId::key(SDLK_DOWN), 0},
        {"d-pad down", InputId::of(button, SDL_CONTROLLER_BUTTON_DPAD_DOWN), 1},
        {"stick down", InputId::pad({PadKind::AxisPositive, SDL_CONTROLLER_AXIS_LEFTY}), 2},
        {"Space picks", InputId::key(SDLK_SPACE), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame({});
        frame({c.input});
        ASSERT_TRUE(loop_->state.ybx);
        EXPECT_EQ(loop_->state.ybx->menu, c.entry);
    }
    // In play Up is a jump key again, and up stays off.
    frame({InputId::key(SDLK_UP)});
    EXPECT_EQ(loop_->frame_input.jump, 1);
    EXPECT_EQ(loop_->frame_input.up, 0);
}

TEST(MainLoopHelpers, LocalEntriesAndSavedGameRows) {
    std::vector<ScoreEntry> entries{{"MORVI", 1, 1}, {"FENLA", 2, 2}};
    main::keep_local_entries(entries, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "FENLA");

    std::vector<SavedGameRow> rows{
        {.stage = 1, .players = 2}, {.stage = 2, .players = 1}, {.stage = 3, .players = 2}};
    main::drop_saved_game_rows(rows, 2);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stage, 2u);
}

}  // namespace
