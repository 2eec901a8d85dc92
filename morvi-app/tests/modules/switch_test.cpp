// The main loop's module requests: files installed off the main thread one at a time, the
// dialog's file, removal, favourites and sort, and switching the game to another module.
#include <chrono>
#include <functional>
#include <optional>
#include <source_location>
#include <thread>

#include "modules/fixture.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/quit.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/core/features.hpp"

namespace {

using modules_test::Bytes;
using modules_test::ModulesHome;

// Fixture for the main loop's module requests. Unlike the preview fixture, it counts the saves and
// accepts only the ROM-module dialog.
struct ModuleRequests : modules_test::ModulesHome {
    main::LoopState loop;
    main::TickClock clock;
    main::LoopHooks hooks;
    // Incremented by the save hook. The tests expect one save for each step that changes settings,
    // and none for a failed removal.
    int saves = 0;
    std::optional<std::filesystem::path> chosen;

    void SetUp() override {
        ModulesHome::SetUp();
        loop.modules_folder = folder;
        loop.data_folder = data;
        loop.menu = MenuState::title_menu(std::nullopt);
        hooks.save = [this](const Settings&, MenuState*) { ++saves; };
        hooks.choose_file = [this](FileDialogKind kind) {
            // Any other dialog kind fails the test from inside the stub.
            EXPECT_EQ(kind, FileDialogKind::RomModule);
            return chosen;
        };
    }
    // Playing a module changes the rule variant and hook sets process-wide, so they are reset for
    // the next test.
    void TearDown() override {
        set_rule_variant(0);
        features::set_active_features(nullptr);
        features::ybx::set_active_ybx(nullptr);
    }

    // Writes a module file into dir, outside the modules folder, ready to be chosen or dropped; it
    // is not installed here.
    std::filesystem::path module_file(const std::string& name, std::uint16_t address) {
        const auto path = dir / (name + ".mrom");
        EXPECT_TRUE(
            fileio::write_atomic(path, container::write_module(module_named(name, address))));
        return path;
    }

    // A module installed beside the original game, and the scores file of each.
    struct TwoGames {
        std::string module;
        std::filesystem::path original_scores;
        std::filesystem::path module_scores;
    };
    // Installs Alpha and resolves the scores file of the original (empty id) and of Alpha. If
    // either cannot be resolved, the EXPECT fails and the path is left empty.
    TwoGames two_games() {
        TwoGames games{install(module_named("Alpha", 0x3700)), {}, {}};
        const auto original = scores::scores_path("");
        const auto module = scores::scores_path(games.module);
        EXPECT_TRUE(original && module);
        games.original_scores = original.value_or("");
        games.module_scores = module.value_or("");
        return games;
    }

    // The deferred step until every installation has ended (at most 20 s).
    void step_until_installed() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
        } while (loop.installs.busy() && std::chrono::steady_clock::now() < until);
        ASSERT_FALSE(loop.installs.busy());
    }
};

TEST_F(ModulesHome, DroppedFilesAreInstalledOneAtATimeInTheirOrder) {
    const auto good = dir / "good.mrom";
    ASSERT_TRUE(fileio::write_atomic(good, container::write_module(module_named("Good"))));
    ASSERT_TRUE(fileio::write_atomic(dir / "bad.mrom", Bytes{1, 2, 3}));
    // busy is false when nothing is queued and true once files are added, until their results have
    // been polled.
    modules::DropInstaller installs;
    EXPECT_FALSE(installs.busy());
    // The bad file is queued first. Its failure must come back first and must not hold up the good
    // file.
    installs.add(folder, data, dir / "bad.mrom");
    installs.add(folder, data, good);
    EXPECT_TRUE(installs.busy());

    std::vector<modules::DroppedFile> done;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // poll returns nothing while no result is ready, so the loop sleeps 2 ms between tries and
    // stops after two results or 20 s.
    while (done.size() < 2 && std::chrono::steady_clock::now() < until) {
        if (auto d = installs.poll()) {
            done.push_back(std::move(*d));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(installs.busy());
    EXPECT_EQ(done[0].path, dir / "bad.mrom");
    ASSERT_FALSE(done[0].installed);
    EXPECT_EQ(done[0].installed.error().rfind("this is not a valid ROM module: ", 0), 0u);
    EXPECT_EQ(done[1].path, good);
    ASSERT_TRUE(done[1].installed) << done[1].installed.error();
    EXPECT_TRUE(std::filesystem::exists(folder / (done[1].installed->id + ".mrom")));
    // Once both results are taken, there is nothing left to poll.
    EXPECT_FALSE(installs.poll());
}

TEST_F(ModuleRequests, AChosenOrDroppedFileIsInstalledAndSelectedOnRomModules) {
    module_file("Alpha", 0x3700);
    chosen = module_file("Alpha", 0x3700);
    // One step takes the dialog's file and clears the flag; the install itself finishes in later
    // steps.
    loop.pending.add_module = true;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    EXPECT_FALSE(loop.pending.add_module);
    step_until_installed();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ROM module added: Alpha (", 0), 0u);
    ASSERT_EQ(loop.module_rows.size(), 1u);
    EXPECT_EQ(loop.menu->screen, MenuScreen::RomModules);
    // With one module installed, the new row is selected as 1.
    EXPECT_EQ(loop.menu->selection, 1u);

    // A drop counts on ROM MODULES only.
    const auto beta = module_file("Beta", 0x3701);
    loop.menu->screen = MenuScreen::Main;
    // Off ROM MODULES a drop is ignored and nothing is queued.
    main::add_dropped_file(loop, beta);
    EXPECT_FALSE(loop.installs.busy());
    loop.menu->screen = MenuScreen::RomModules;
    testing::internal::CaptureStdout();
    main::add_dropped_file(loop, beta);
    step_until_installed();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loop.module_rows.size(), 2u);
    // The second module's row becomes the selection, 2.
    EXPECT_EQ(loop.menu->selection, 2u);

    // Cancelling the dialog adds nothing; without a modules folder ROM MODULES says so.
    chosen.reset();
    loop.pending.add_module = true;
    // The dialog returns nothing, so no installation starts.
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    EXPECT_FALSE(loop.installs.busy());
    loop.modules_folder.reset();
    // With no modules folder, the drop only sets the notice.
    main::add_dropped_file(loop, beta);
    EXPECT_EQ(loop.menu->modules_notice, "there is no folder for the modules");
}

TEST_F(ModuleRequests, FavouritesAndSortAreSavedAndTheListFollows) {
    const std::string a = install(module_named("Alpha", 0x3700));
    const std::string b = install(module_named("Beta", 0x3701));
    // Toggles in order: "original" and an id not installed leave no entry, b is added and later
    // removed, and a is added. The result is a alone.
    loop.pending.favorite_toggles = {"original", "00000000000000AA", b, a, b};
    loop.pending.cycle_sort = true;
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    EXPECT_EQ(loop.settings.favorites, std::vector<std::string>{a});
    EXPECT_EQ(loop.settings.module_sort, ModuleSort::Name);
    // Favourites and the sort change in one step are saved once.
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(loop.module_rows.size(), 2u);
    EXPECT_EQ(loop.module_rows[0].id, a);
    EXPECT_TRUE(loop.pending.favorite_toggles.empty());

    // After Name the sort cycles LastPlayed, Popular and back to Name, so there are three states
    // in that order.
    const ModuleSort steps[] = {ModuleSort::LastPlayed, ModuleSort::Popular, ModuleSort::Name};
    for (const ModuleSort expected : steps) {
        loop.pending.cycle_sort = true;
        ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
        EXPECT_EQ(loop.settings.module_sort, expected);
    }
}

TEST_F(ModuleRequests, RemovingAModuleForgetsItWhereverItWasRemembered) {
    const std::string a = install(module_named("Alpha", 0x3700));
    const std::string b = install(module_named("Beta", 0x3701));
    // The removed id is also the remembered module, so removal must clear settings.module and save
    // once.
    loop.settings.module = a;
    loop.pending.remove_module = a;
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    EXPECT_FALSE(std::filesystem::exists(folder / (a + ".mrom")));
    ASSERT_EQ(loop.module_rows.size(), 1u);
    EXPECT_EQ(loop.module_rows[0].id, b);
    EXPECT_EQ(loop.settings.module, "");
    EXPECT_EQ(saves, 1);

    // A module that is not there: told on standard error and on ROM MODULES.
    loop.pending.remove_module = a;
    testing::internal::CaptureStderr();
    // The second removal fails. The notice text is printed after the prefix, and no save follows.
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loop.menu->modules_notice);
    EXPECT_EQ(err,
              "morvi-app: could not remove the ROM module: " + *loop.menu->modules_notice + "\n");
    EXPECT_EQ(saves, 1);
}

TEST_F(ModuleRequests, PlayingAModuleStartsItsGameAtTheTitleAndEndsTheIteration) {
    const std::string a = install(module_named("Alpha", 0x3700));
    loop.state.screen = Screen::InGame;
    loop.menu.reset();
    loop.pending.play_module = a;
    // The quit is not handled in this step: playing ends the iteration with Next, and the quit
    // flag is left for the next one.
    loop.pending.quit = true;  // waits for the next iteration
    testing::internal::CaptureStdout();
    const auto out = main::run_deferred_step(loop, clock, hooks, {});
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, main::DeferredOutcome::Next);
    EXPECT_TRUE(loop.pending.quit);
    EXPECT_EQ(loop.active_module_id, a);
    EXPECT_EQ(loop.settings.module, a);
    // Playing returns to the title screen with a fresh main menu and no notice.
    EXPECT_EQ(loop.state.screen, Screen::Title);
    ASSERT_TRUE(loop.menu);
    EXPECT_EQ(loop.menu->screen, MenuScreen::Main);
    EXPECT_FALSE(loop.menu->notice);
    EXPECT_EQ(loop.authentic, 2);
    EXPECT_EQ(saves, 1);

    // A module that cannot be loaded gives the original game with the notice.
    loop.pending.play_module = "0123456789abcdef";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loop.active_module_id, "");
    EXPECT_EQ(loop.settings.module, "");
    EXPECT_EQ(loop.menu->notice, "ROM MODULE COULD NOT BE LOADED");
}

// The table of the game left behind goes with a switch or a module's stop: a score that its
// save could not write is tried again first, into the file of the game it was played in. When
// that fails too (the other run still holds the lock), the score waits with the run and goes
// into its own file once the lock is let go and the run quits.
TEST_F(ModuleRequests, AScoreThatCouldNotBeSavedGoesToItsGamesFileWhenTheGameIsLeft) {
    using namespace std::chrono_literals;
    const auto [a, original_scores, module_scores] = two_games();
    struct Case {
        const char* name;
        std::string played;  // the game left
        std::function<morvi::Result<void>()> leave;
        bool held_at_leave;  // the other run still holds the lock when the game is left
    };
    // Leaving by switching the loop to Alpha.
    const auto switch_to_module = [this, &a] { return main::play_chosen_module(loop, hooks, a); };
    const auto stop_module = [this] {
        // Leaving by stopping the module's game with a reason and the calling place.
        return main::stop_module_game(loop, hooks, {"broken", std::source_location::current()});
    };
    const Case cases[] = {
        {"a switch to a module", "", switch_to_module, false},
        {"the module's game stopped", a, stop_module, false},
        {"a switch to a module, the lock still held", "", switch_to_module, true},
        {"the module's game stopped, the lock still held", a, stop_module, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both score files are removed, so each case shows where its score was written.
        std::filesystem::remove(original_scores);
        std::filesystem::remove(module_scores);
        testing::internal::CaptureStdout();
        // First enters the game that will be left: the original for an empty id, otherwise Alpha.
        ASSERT_TRUE(main::play_chosen_module(loop, hooks, c.played));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(loop.active_module_id, c.played);
        const auto& left_file = c.played.empty() ? original_scores : module_scores;
        const auto& next_file = c.played.empty() ? module_scores : original_scores;

        // The name goes in while another run holds the configuration folder's lock.
        loop.scores_wait = 20ms;
        // Another run's lock on the scores folder, held in an optional so that each case can
        // release it at its own point.
        auto taken = fileio::FolderLock::take(left_file.parent_path(), 1s);
        ASSERT_TRUE(taken) << taken.error();
        std::optional<fileio::FolderLock> other(std::move(*taken));
        loop.pending.name_entry = ScoreEntry{"ANNA", 900, 3};
        testing::internal::CaptureStderr();
        ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
        testing::internal::GetCapturedStderr();
        // The failed save keeps the score in the table's unsaved list.
        ASSERT_EQ(loop.scores.unsaved.size(), 1u);
        if (!c.held_at_leave) other.reset();

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(c.leave());
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(loop.active_module_id, c.played);
        // Whatever happened to the unsaved score, the table of the game left is emptied.
        EXPECT_EQ(loop.scores, ScoreTable{});
        if (c.held_at_leave) {
            // With the lock still held, the retry fails again and names the left game's file. The
            // score then waits in kept_saves until quit_path, which runs after the lock is
            // released.
            EXPECT_NE(err.find("could not save the scores to " + left_file.string()),
                      std::string::npos)
                << err;
            EXPECT_FALSE(std::filesystem::exists(left_file));
            EXPECT_EQ(loop.kept_saves.size(), 1u);
            other.reset();
            loop.state.screen = Screen::Title;
            (void)main::quit_path(loop);
        }
        // Either way the score ends up in the file of the game it was played in, never in the next
        // game's file, and nothing stays kept.
        EXPECT_EQ(scores::load(left_file).entries, (std::vector<ScoreEntry>{{"ANNA", 900, 3}}));
        EXPECT_FALSE(std::filesystem::exists(next_file));
        EXPECT_TRUE(loop.kept_saves.empty());
    }
}

// A quit while another run still holds the folder's lock gives up every score that waits: the
// one kept from the game left at a switch and the one of the game in use each say so on a line
// that names its own file.
TEST_F(ModuleRequests, AQuitWithTheLockHeldNamesEveryScoresFileThatItGivesUp) {
    using namespace std::chrono_literals;
    const auto [a, original_scores, module_scores] = two_games();
    loop.scores_wait = 20ms;
    // The lock is held until the end of the test, so every save attempt in it fails.
    auto taken = fileio::FolderLock::take(original_scores.parent_path(), 1s);
    ASSERT_TRUE(taken) << taken.error();

    // A name on the original game's table, a switch to the module, and a name there.
    const auto name_one = [this](const char* name) {
        loop.pending.name_entry = ScoreEntry{name, 900, 3};
        testing::internal::CaptureStderr();
        ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
        testing::internal::GetCapturedStderr();
    };
    name_one("ANNA");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The switch retries the original's score, fails, and keeps it for later.
    ASSERT_TRUE(main::play_chosen_module(loop, hooks, a));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loop.kept_saves.size(), 1u);
    name_one("BERT");

    loop.state.screen = Screen::Title;
    testing::internal::CaptureStderr();
    (void)main::quit_path(loop);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string why = ": another program kept the folder locked for 20 ms\n";
    // One line per file, original first and then the module, each with the 20 ms wait in its
    // reason. Neither file gets written.
    EXPECT_EQ(err, "morvi-app: could not save the scores to " + original_scores.string() + why +
                       "morvi-app: could not save the scores to " + module_scores.string() + why);
    EXPECT_FALSE(std::filesystem::exists(original_scores));
    EXPECT_FALSE(std::filesystem::exists(module_scores));
}

TEST_F(ModuleRequests, ThePreviewPlaysFromItsStoredDiskAndEachEndIsToldAsItAsks) {
    const std::string id = modules::slv_preview_id();
    const auto disk = folder / (id + ".d64");
    // Three bytes are no disk. The stubbed run_preview never reads them, so only the path handed
    // to it matters.
    ASSERT_TRUE(fileio::write_atomic(disk, Bytes{1, 2, 3}));
    struct Case {
        const char* name;
        SlvOutcome outcome;
        // An empty next means the step itself fails with the outcome's message.
        std::optional<main::DeferredOutcome> next;  // none: the run ends with the error
        std::string line;
        std::optional<std::string> notice;
    };
    const Case cases[] = {
        {"back", slv_outcome::Back{}, main::DeferredOutcome::Next, "", std::nullopt},
        {"quit", slv_outcome::Quit{}, main::DeferredOutcome::Quit, "", std::nullopt},
        {"a part without a port", slv_outcome::Unported{0x4c19}, main::DeferredOutcome::Next,
         "morvi-app: Silvara preview: the part at $4C19 has no native port yet\n",
         "PREVIEW STOPPED - NOT DONE YET"},
        {"the scheduler's stop", slv_outcome::Stopped{"the frame does not end"},
         main::DeferredOutcome::Next,
         "morvi-app: Silvara preview stopped: the frame does not end\n", "PREVIEW STOPPED"},
        {"frames that failed", slv_outcome::Failed{"no texture"}, std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::filesystem::path> ran;
        hooks.run_preview = [&](const std::filesystem::path& path) {
            ran = path;
            // Keys held before the preview starts must be cleared before it runs.
            EXPECT_TRUE(loop.held.empty());
            return c.outcome;
        };
        loop.held.insert(InputId::key(32));
        loop.menu.reset();
        loop.settings.last_played.clear();
        saves = 0;
        // 15 ms owed on the clock before the run. Afterwards it must be 0, so the time spent in
        // the preview is not made up in frames.
        clock.owed = main::Nanos(15'000'000);
        loop.pending.play_module = id;
        testing::internal::CaptureStderr();
        const auto out = main::run_deferred_step(loop, clock, hooks, {});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ran, disk);
        // The play is recorded even when the preview's frames fail.
        EXPECT_TRUE(loop.settings.last_played.contains(id));
        if (!c.next) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error(), "no texture");
            continue;
        }
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(*out, *c.next);
        EXPECT_EQ(err, c.line);
        // A quit leaves nothing more to check on the menu.
        if (*c.next == main::DeferredOutcome::Quit) continue;
        ASSERT_TRUE(loop.menu);
        EXPECT_EQ(loop.menu->screen, MenuScreen::Main);
        // Only an unported part and a scheduler stop leave a notice; back leaves none.
        EXPECT_EQ(loop.menu->notice, c.notice);
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(clock.owed, main::Nanos(0));
    }

    // Without the stored disk the id is a module like any other, and none is installed.
    std::filesystem::remove(disk);
    hooks.run_preview = [](const std::filesystem::path&) -> SlvOutcome {
        ADD_FAILURE() << "the preview ran without its disk";
        return slv_outcome::Back{};
    };
    loop.pending.play_module = id;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(main::run_deferred_step(loop, clock, hooks, {}));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loop.menu->notice, "ROM MODULE COULD NOT BE LOADED");
}

TEST_F(ModulesHome, TheStoredPreviewIsARegularFileUnderItsId) {
    const auto path = folder / (modules::slv_preview_id() + ".d64");
    EXPECT_EQ(modules::slv_preview_id().size(), 16u);
    EXPECT_FALSE(modules::find_slv_preview(folder));
    // A directory at the image's path does not count as the preview.
    std::filesystem::create_directories(path);  // a folder of that name is not the image
    EXPECT_FALSE(modules::find_slv_preview(folder));
    std::filesystem::remove(path);
    // Any regular file at that path is found, even a single byte; its contents are not checked
    // here.
    ASSERT_TRUE(fileio::write_atomic(path, Bytes{0}));
    EXPECT_EQ(modules::find_slv_preview(folder), path);
}

}  // namespace
