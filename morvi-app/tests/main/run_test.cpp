// The run's start-up under SDL's dummy drivers, the release order, the window icon and the
// quit path's rules for saving the game in play or recording its scores.
#include "morvi/app/main/run.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "edition.hpp"
#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/events.hpp"
#include "morvi/app/main/quit.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/app/suspend.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/update.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/streams.hpp"
#include "morvi/module/container.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/digests.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/pipe_reader.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "run/red_skies.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;

// The icon is 64 by 64 pixels of four bytes each, red, green, blue and alpha; each row has a
// transparent band of `corner` pixels at both ends, so the corners are rounded by rows rather than
// by a per-pixel curve.
TEST(WindowIcon, CornersAreTransparentRowByRowAndTheRestOpaqueC64Colours) {
    const auto& icon = main::window_icon();
    for (std::size_t y = 0; y < 64; ++y) {
        SCOPED_TRACE(y);
        // Bands narrow towards the middle rows: for example y = 3 falls in the second arm, so x 0
        // to 3 and 60 to 63 must be transparent; from y = 8 to 55 the band is 0 and the whole row
        // must be opaque.
        const std::size_t corner = y < 2 || y > 61   ? 8
                                   : y < 4 || y > 59 ? 4
                                   : y < 8 || y > 55 ? 2
                                                     : 0;
        for (std::size_t x = 0; x < 64; ++x) {
            // Row-major with four bytes per pixel: y = 1, x = 2 starts at (1 * 64 + 2) * 4 = 264.
            const std::uint8_t* px = &icon[(y * 64 + x) * 4];
            if (x < corner || x >= 64 - corner) {
                EXPECT_EQ(px[3], 0) << "x " << x;
                continue;
            }
            // ASSERT rather than EXPECT: once a pixel inside the band is not opaque, the colour
            // check below would only add noise, so the test stops there.
            ASSERT_EQ(px[3], 0xff) << "x " << x;
            // Packs the pixel as 0xAARRGGBB with alpha forced to ff, the form in which C64_PALETTE
            // is searched; any colour outside that table fails.
            const std::uint32_t argb =
                0xff000000u | std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
            EXPECT_NE(std::ranges::find(C64_PALETTE, argb), C64_PALETTE.end()) << "x " << x;
        }
    }
}

// startup_error joins the headline and the detail with ": " and puts the hint after a newline, so
// the hint always stands on its own second line.
TEST(StartupError, HeadlineDetailAndHintOnTwoLines) {
    EXPECT_EQ(main::startup_error("Could not open the window", "no display", main::display_hint),
              "Could not open the window: no display\nIs a display connected, and is a desktop "
              "session (X11 or Wayland) running? Without a display the game cannot start.");
}

// A run's environment: SDL's dummy drivers and an empty home with nothing configured.
class Run : public testing::Test {
protected:
    // Declared before env_ on purpose: members are built in declaration order, and env_'s
    // initialiser reads home_'s path.
    testkit::TempDir home_;
    // A nullopt entry unsets the variable, so every folder the run looks up is derived from HOME
    // alone; that is why later expectations sit under .local/share/morvi-native and
    // .config/morvi-native in the temporary home.
    testkit::EnvScope env_{{{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"HOME", home_.path().string()},
                            {"XDG_CONFIG_HOME", std::nullopt},
                            {"XDG_DATA_HOME", std::nullopt},
                            {"APPDATA", std::nullopt},
                            {"USERPROFILE", std::nullopt}}};

    // The test game's data folder, imported from its disk.
    fs::path game_data() {
        // The test game's disk image is written into the home first, because import_disk_image
        // reads it from a file.
        const fs::path disk = home_ / "game.d64";
        const auto bytes = testkit::game_d64();
        EXPECT_TRUE(fileio::write_atomic(disk, bytes));
        const fs::path folder = home_ / "data";
        // An empty result from import_disk_image means the import went through; anything else
        // fails the calling test without ending it, and the folder is still returned.
        EXPECT_FALSE(firstrun::import_disk_image(disk, folder));
        return folder;
    }

    // Starts the run as the program does, its information lines kept off the test's output.
    static morvi::Result<main::StartOutcome> start_quietly(const main::RunOptions& options,
                                                           main::RunResources& run) {
        // Start-up prints its information lines on standard output; capturing and discarding them
        // keeps the test log readable, and the capture must be taken back before returning.
        testing::internal::CaptureStdout();
        auto started = main::start_up(options, run);
        testing::internal::GetCapturedStdout();
        return started;
    }

    // A run on `data` with neither scores nor a saved game of the original game yet, whose
    // score saves give up after 20 ms of another run's lock; and that lock, taken.
    static void start_without_scores(const fs::path& data, main::RunResources& run,
                                     std::optional<fileio::FolderLock>& other) {
        using namespace std::chrono_literals;
        // Both files are removed before start-up so the run begins with an empty score table and
        // no saved game to offer.
        const auto file = scores::scores_path("");
        const auto saved = suspend::saved_game_path("", 1);
        ASSERT_TRUE(file && saved);
        fs::remove(*file);
        fs::remove(*saved);
        main::RunOptions options;
        options.data_dir = data;
        options.no_update_check = true;
        const auto started = start_quietly(options, run);
        ASSERT_TRUE(started) << started.error();
        // Set only after start-up, so the start itself is not slowed; the 20 ms reappears verbatim
        // in the expected save-failure messages.
        run.loop->scores_wait = 20ms;
        // The folder must exist before it can be locked; the lock is taken with a 1 s wait and
        // moved into `other`, so the caller chooses when it is let go by resetting that optional.
        fs::create_directories(file->parent_path());
        auto taken = fileio::FolderLock::take(file->parent_path(), 1s);
        ASSERT_TRUE(taken) << taken.error();
        other.emplace(std::move(*taken));
    }

    // The window closed during a game in play at stage 2, worth 5000 points.
    static void close_in_play(main::RunResources& r) {
        // A fresh game at stage 2 with no menu up is what the quit path treats as a game in play,
        // so closing the window now saves it.
        r.loop->state = GameState::new_at_stage(2);
        // BCD digits 00 50 00 read as 005000, which the scores file later shows as 5000.
        r.loop->state.score_bcd = {0x00, 0x50, 0x00};
        r.loop->menu.reset();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        // The SDL_QUIT goes into the queue rather than being handled here, so the loop meets it on
        // its next pass over events.
        ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    }
};

// With no data_dir and an empty home there is no game data, so start-up shows the first-start
// screen; a timer closes the window after 500 ms and the outcome is Quit rather than an error.
TEST_F(Run, WithoutGameDataTheFirstStartScreenAsksAndClosingItEndsTheRun) {
    // The player closes the window while the first-start screen waits.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // A captureless lambda converts to the plain function pointer SDL_AddTimer needs; returning 0
    // ends the timer, so it fires once.
    const auto close = [](Uint32, void*) -> Uint32 {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return 0;
    };
    main::RunResources run;
    // SDL_AddTimer returns 0 when the timer could not be made, in which case the screen would wait
    // forever.
    ASSERT_NE(SDL_AddTimer(500, close, nullptr), 0) << SDL_GetError();
    testing::internal::CaptureStdout();
    main::RunOptions options;
    options.no_update_check = true;
    const auto started = main::start_up(options, run);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, main::StartOutcome::Quit);
    // The second line names the folder the import will write to, derived from HOME as the fixture
    // arranged.
    EXPECT_EQ(out,
              "Dreamhop 0.6.1\nNo game data found. Asking for the disk image; the data "
              "will go to " +
                  (home_ / ".local/share/morvi-native/data").string() + "\n");
    // Balances the test's own SDL_InitSubSystem; SDL counts subsystem starts, so this does not
    // undo what the run itself started.
    SDL_QuitSubSystem(SDL_INIT_TIMER | SDL_INIT_EVENTS);
}

// A disk image given with no data folder is imported into the default data folder under the home,
// and start-up then goes on to the title screen in the same call.
TEST_F(Run, ADiskImageGivenWithoutGameDataIsImportedAndTheTitleFollows) {
    // These start-ups check the game data against shipped digests; a build with other digests
    // cannot import the test disk, so the test is skipped there.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const fs::path disk = home_ / "game.d64";
    ASSERT_TRUE(fileio::write_atomic(disk, testkit::game_d64()));
    main::RunOptions options;
    options.disk_image = disk;
    options.no_update_check = true;
    main::RunResources run;
    testing::internal::CaptureStdout();
    const auto started = main::start_up(options, run);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, main::StartOutcome::Ready);
    const fs::path data = home_ / ".local/share/morvi-native/data";
    EXPECT_NE(out.find("Game data: " + data.string() + "\n"), std::string::npos) << out;
    ASSERT_TRUE(run.loop);
    EXPECT_EQ(run.loop->state.screen, Screen::Title);
}

// With data in place start-up ends Ready at the title's main menu, and release() then frees every
// resource in a fixed order that it reports by name.
TEST_F(Run, WithGameDataItReachesTheTitleMenuAndReleasesInOrder) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const fs::path data = game_data();
    main::RunOptions options;
    options.data_dir = data;
    options.no_update_check = true;
    std::vector<std::string> released;
    {
        main::RunResources run;
        testing::internal::CaptureStdout();
        const auto started = main::start_up(options, run);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started) << started.error();
        EXPECT_EQ(*started, main::StartOutcome::Ready);
        // The line order pins start-up's sequence: name and version, then the data folder, then
        // the audio rate.
        EXPECT_EQ(out, "Dreamhop 0.6.1\nGame data: " + data.string() + "\nSound: 44.1 kHz\n");
        ASSERT_TRUE(run.loop);
        EXPECT_EQ(run.loop->state.screen, Screen::Title);
        ASSERT_TRUE(run.loop->menu);
        EXPECT_EQ(run.loop->menu->screen, MenuScreen::Main);
        EXPECT_FALSE(run.loop->menu->notice);
        EXPECT_NE(run.loop->audio_device, nullptr);
        EXPECT_TRUE(run.loop->sound_drivers);
        // Called inside the block so the order is recorded before RunResources is destroyed;
        // `released` outlives `run` because it lives outside the block.
        run.release(&released);
    }
    // Resources that use SDL go first and SDL itself last: the audio device before the audio
    // subsystem, renderer and presenter before the window, and the window before the video
    // subsystem.
    const std::vector<std::string> order{"game records",
                                         "audio device",
                                         "event pump",
                                         "presenter",
                                         "renderer",
                                         "window",
                                         "updater",
                                         "audio subsystem",
                                         "game-controller subsystem",
                                         "video subsystem",
                                         "SDL"};
    EXPECT_EQ(released, order);
}

// Where no display answers, SDL falls back by itself to a video driver that shows nothing; that
// is no start: the run ends with the video system's error and the display hint. The dummy
// driver, asked for as the tests ask for it, starts.
TEST_F(Run, WithoutADisplayOnlyAVideoDriverThatWasAskedForStarts) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    main::RunOptions options;
    options.data_dir = game_data();
    options.no_update_check = true;
    // Two passes: first with SDL_VIDEODRIVER unset so SDL picks a driver itself, then with the
    // dummy driver asked for explicitly.
    for (const char* asked : {static_cast<const char*>(nullptr), "dummy"}) {
        SCOPED_TRACE(asked ? asked : "no driver asked for");
        // This inner scope overrides the fixture's SDL_VIDEODRIVER and removes DISPLAY and
        // WAYLAND_DISPLAY, so no real display can answer.
        const testkit::EnvScope env{
            {{"SDL_VIDEODRIVER", asked ? std::optional<std::string>(asked) : std::nullopt},
             {"DISPLAY", std::nullopt},
             {"WAYLAND_DISPLAY", std::nullopt}}};
        main::RunResources run;
        // The display libraries that SDL tries may say why they found none.
        testing::internal::CaptureStderr();
        const auto started = start_quietly(options, run);
        // What the display libraries wrote is discarded; only the run's own result is checked.
        testing::internal::GetCapturedStderr();
        if (asked) {
            ASSERT_TRUE(started) << started.error();
            EXPECT_EQ(*started, main::StartOutcome::Ready);
            continue;
        }
        ASSERT_FALSE(started);
        // The error is the video system's headline and reason, followed by the same display hint
        // startup_error appends.
        EXPECT_EQ(started.error(), "Could not start the video system: no display was found\n" +
                                       std::string(main::display_hint));
        // After the failed start no window is left behind in the resources.
        EXPECT_FALSE(run.window);
    }
}

// Which drivers count as a display nobody can see, and when SDL_VIDEODRIVER asked for them.
TEST(StartupError, AVideoDriverThatShowsNothingCountsOnlyWhenNobodyAskedForIt) {
    // `asked` is the value of SDL_VIDEODRIVER and `unseen` whether the driver counts as one that
    // shows nothing without being asked for; the cases show the value is a comma list matched by
    // whole name regardless of case, so "x11,OFFSCREEN" asks for offscreen but "offscreen2,x11"
    // does not.
    const struct {
        const char* driver;
        const char* asked;
        bool unseen;
    } cases[] = {
        {"offscreen", nullptr, true},
        {"offscreen", "", true},
        {"dummy", nullptr, true},
        {"evdev", nullptr, true},
        {"offscreen", "x11", true},
        {"offscreen", "offscreen", false},
        {"offscreen", "x11,OFFSCREEN", false},
        {"offscreen", "offscreen2,x11", true},
        {"dummy", "dummy", false},
        {"x11", nullptr, false},
        {"wayland", nullptr, false},
        {"KMSDRM", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " asked " + (c.asked ? c.asked : "(unset)"));
        // x11, wayland and KMSDRM never count as unseen, whatever was asked.
        EXPECT_EQ(main::video_driver_unseen_unasked(c.driver, c.asked), c.unseen);
    }
}

// The stage option puts the run straight into play at that stage with no menu, and an unknown
// module name is only reported on standard error; the start itself still succeeds.
TEST_F(Run, StageOptionStartsInPlayWithoutAMenuAndAnUnknownModuleIsTold) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    main::RunOptions options;
    options.data_dir = game_data();
    options.stage = 5;
    options.no_update_check = true;
    options.module = "abcd";
    main::RunResources run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto started = main::start_up(options, run);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << started.error();
    // The message points the player to --list-modules rather than failing the run.
    EXPECT_EQ(err, "morvi-app: there is no ROM module 'abcd'. See --list-modules.\n");
    EXPECT_FALSE(run.loop->menu);
    EXPECT_EQ(run.loop->state.screen, Screen::InGame);
    EXPECT_EQ(run.loop->state.stage, 5u);
    // started_with_stage is the flag the quit path later checks to decline saving this game.
    EXPECT_TRUE(run.loop->started_with_stage);
}

#ifdef MORVI_SLV_SHIPPED_DIGEST
// Set by the build when the preview also has a shipped digest; without it the stored disk below
// would not be accepted, so the test skips.
constexpr bool slv_shipped_digest = true;
#else
constexpr bool slv_shipped_digest = false;
#endif

// The preview's id given as --module is not a ROM module: start-up keeps the game without a module
// active and queues the preview to play its stored disk, exactly as choosing its row would.
TEST_F(Run, ModuleOptionWithThePreviewsIdPlaysItsStoredDiskAsItsRowsPlayDoes) {
    if (!testkit::shipped_digests || !slv_shipped_digest) {
        GTEST_SKIP() << "built with an owner's digests file";
    }
    const fs::path data = game_data();
    const fs::path modules = home_ / ".config/morvi-native/modules";
    // The id comes from the code itself, so the cases stay valid whatever value it has.
    const std::string id = modules::slv_preview_id();
    const fs::path stored = modules / (id + ".d64");
    struct Case {
        const char* name;
        std::string given;
        bool stored;
        std::string err;  // standard error of the start-up
    };
    // The second case shows a short prefix in capitals is enough to match the id; the third case
    // shows the id alone, without the stored disk, is treated as an unknown module.
    const Case cases[] = {
        {"the whole id", id, true, ""},
        {"its first four digits in capitals", ascii::upper(id.substr(0, 4)), true, ""},
        {"the whole id without the disk image", id, false,
         "morvi-app: there is no ROM module '" + id + "'. See --list-modules.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty modules folder, so a disk stored by an earlier case
        // cannot make a later one pass.
        fs::remove_all(modules);
        if (c.stored) {
            // The stored disk holds two programs built by slv_kit; it only has to exist under the
            // id's name for the run to find it.
            ASSERT_TRUE(fileio::write_atomic(
                stored, slv_kit::disk_d64({slv_kit::short_program(), slv_kit::edition_program()})));
        }
        main::RunOptions options;
        options.data_dir = data;
        options.module = c.given;
        options.no_update_check = true;
        main::RunResources run;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const auto started = main::start_up(options, run);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started) << started.error();
        EXPECT_EQ(err, c.err);
        // The preview is not announced on standard output as a ROM module would be.
        EXPECT_EQ(out.find("ROM module"), std::string::npos) << out;
        main::LoopState& loop = *run.loop;
        EXPECT_EQ(loop.active_module_id, "");  // the original game behind the preview
        ASSERT_TRUE(loop.menu);
        // A menu notice appears only when the disk is missing; with the disk found, the menu opens
        // without one.
        EXPECT_EQ(loop.menu->notice.has_value(), !c.stored);
        if (!c.stored) {
            EXPECT_FALSE(loop.pending.play_module);
            continue;
        }
        // The pending play request holds the full id even when only a prefix was given.
        ASSERT_EQ(loop.pending.play_module, std::optional<std::string>(id));

        // The first iteration's deferred step runs the preview on the stored disk image; the
        // player leaves it for the original game's title menu.
        std::vector<fs::path> played;
        main::LoopHooks hooks;
        // Stands in for running the preview: it records which disk it was handed and reports that
        // the player went back.
        hooks.run_preview = [&played](const fs::path& disk) -> SlvOutcome {
            played.push_back(disk);
            return slv_outcome::Back{};
        };
        testing::internal::CaptureStderr();
        // The deferred step is what the loop's first iteration runs; calling it directly plays the
        // queued preview without entering the loop.
        const auto deferred = main::run_deferred_step(loop, run.clock, hooks, main::Clock::now());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(deferred) << deferred.error();
        EXPECT_EQ(*deferred, main::DeferredOutcome::Next);
        // Exactly one play, on the disk stored for this case.
        EXPECT_EQ(played, std::vector<fs::path>{stored});
        EXPECT_EQ(loop.active_module_id, "");
        ASSERT_TRUE(loop.menu);
        EXPECT_EQ(loop.menu->screen, MenuScreen::Main);
        EXPECT_FALSE(loop.menu->notice);
        // The preview's id is remembered in settings as played, as a menu row would record it.
        EXPECT_TRUE(loop.settings.last_played.contains(id));
    }
}

// Files left beside the program by an earlier update are deleted at start-up, and a newer version
// remembered in settings is reported at once without waiting for the network check.
TEST_F(Run, UpdateLeftoversGoAndARememberedNewerVersionIsOfferedBeforeTheCheckAnswers) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const auto program = update::program_path();
    ASSERT_TRUE(program) << program.error();
    const fs::path config = home_ / ".config/morvi-native";
    fs::create_directories(config);
    // The remembered version carries a leading "v"; the status below shows it without one.
    std::ofstream(config / "settings.conf") << "update_seen = v0.7.0\n";
    const fs::path data = game_data();
    struct Case {
        bool no_update_check;
        UpdateStatus status;
        int checks;
    };
    // With checks on, the remembered version is offered and one check starts; with
    // --no-update-check neither happens.
    const Case cases[] = {
        {false, update_status::NewVersion{"0.7.0"}, 1},
        {true, update_status::None{}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no_update_check);
        // Both leftover files are recreated in each case, because the first start-up deletes them.
        const fs::path leftovers[] = {update::old_program_path(*program),
                                      update::new_program_path(*program)};
        for (const auto& file : leftovers) std::ofstream(file) << "left by an update";
        main::RunOptions options;
        options.data_dir = data;
        options.no_update_check = c.no_update_check;
        main::RunResources run;
        int checks = 0;
        // Counts the checks the run starts and hands back the second end of a new channel; the
        // first end is not kept.
        run.update_hooks.start_check = [&checks] {
            ++checks;
            return morvi::make_channel<update::CheckResult>().second;
        };
        const auto started = start_quietly(options, run);
        ASSERT_TRUE(started) << started.error();
        for (const auto& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
        ASSERT_TRUE(run.updater);
        // Compared by value, so the version text must match exactly.
        EXPECT_EQ(run.updater->status(), c.status);
        EXPECT_EQ(checks, c.checks);
    }
}

// The hook of the run in place of the tests' own for the life of the scope; the tests' hook
// runs first, as the run's previous hook, when no module guard takes the error.
class RunHookScope {
public:
    // Setting the hook returns the one it replaces, so setting null reads the tests' hook, and
    // putting it straight back lets install_internal_error_hook see the tests' hook as the one it
    // chains to.
    RunHookScope() : before_(morvi::set_internal_error_hook(nullptr)) {
        morvi::set_internal_error_hook(before_);
        main::install_internal_error_hook();
    }
    // Puts the tests' hook back when the scope ends, whether or not the test failed.
    ~RunHookScope() { morvi::set_internal_error_hook(before_); }
    RunHookScope(const RunHookScope&) = delete;
    RunHookScope& operator=(const RunHookScope&) = delete;

private:
    morvi::InternalErrorHook before_;
};

// An internal error raised while a module's data is in use stops only that module's game: the run
// returns to the title with a notice, clears the start module, and touches no other file.
TEST_F(Run, AModuleThatBreaksAnEngineRuleEndsItsGameAtTheOriginalTitle) {
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const fs::path module_file = home_ / "red skies.mrom";
    // The module is written in container form to a file whose name has a space, and --module-file
    // installs it.
    ASSERT_TRUE(fileio::write_atomic(module_file, container::write_module(red_skies_module())));
    main::RunOptions options;
    options.data_dir = game_data();
    options.module_file = module_file;  // remembered as the start module
    options.no_update_check = true;
    main::RunResources run;
    const auto started = start_quietly(options, run);
    ASSERT_TRUE(started) << started.error();
    main::LoopState& loop = *run.loop;
    const std::string id = loop.active_module_id;
    // A non-empty id shows the module, not the game without a module, is active.
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(loop.settings.module, id);

    // What the stop must leave as it is: both games' scores, the module's saved game, the
    // installed module, and every setting but the start module.
    const auto module_scores = scores::scores_path(id);
    const auto original_scores = scores::scores_path("");
    const auto saved_game = suspend::saved_game_path(id, 1);
    ASSERT_TRUE(module_scores && original_scores && saved_game);
    // Each file gets known text now so that afterwards it can be compared byte for byte.
    const std::vector<std::pair<fs::path, std::string>> kept{
        {*module_scores, "the module's scores"},
        {*original_scores, "the original's scores"},
        {*saved_game, "the module's saved game"}};
    for (const auto& [path, text] : kept) {
        ASSERT_TRUE(fileio::write_atomic(path, text::as_bytes(text)));
    }
    // The installed copy is read back before the stop, so the test can show the stop leaves it in
    // place.
    const fs::path installed = *loop.modules_folder / (id + ".mrom");
    const std::string module_bytes = test_files::read_or_empty(installed);
    ASSERT_FALSE(module_bytes.empty());
    const auto settings_file = settings::settings_path();
    ASSERT_TRUE(settings_file);
    // Everything in the settings file must survive the stop except the start module, which is
    // cleared.
    Settings expected = settings::load(settings_file);
    expected.module.clear();
    // Forcing play with no menu means the title and menu seen afterwards can only come from the
    // stop.
    loop.state.screen = Screen::InGame;
    loop.menu.reset();

    // From here the run's hook handles internal errors, chaining to the tests' hook, which throws,
    // when no module guard catches the error.
    const RunHookScope hook;
    std::source_location where;
    // The location is recorded right before raising so the expected report can name the exact
    // file, line and column.
    const auto engine_rule = [&where] {
        where = std::source_location::current();
        morvi::internal_error("a rule of the engine", where);
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // on_module_data runs the callable under the module guard; a success result means the run
    // carries on after the stop.
    const auto went_on = main::on_module_data(loop, main::LoopHooks{}, engine_rule);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(went_on) << went_on.error();

    // The place of the error, on its line as in every internal error's report, and in
    // last-error.txt in that report's form.
    const std::string place = std::string(where.file_name()) + ":" + std::to_string(where.line());
    const std::string what = "the ROM module " + id + " stopped the game: a rule of the engine";
    EXPECT_EQ(err, "morvi-app: " + what + " (at " + place + ")\n");
    // last-error.txt adds the column after the place and puts the message on its own line.
    EXPECT_EQ(test_files::read_or_empty(settings_file->parent_path() / "last-error.txt"),
              std::string(morvi::internal_error_prefix) + place + ":" +
                  std::to_string(where.column()) + "\n" + what + "\n");
    EXPECT_EQ(loop.active_module_id, "");
    EXPECT_EQ(loop.state.screen, Screen::Title);
    ASSERT_TRUE(loop.menu);
    EXPECT_EQ(loop.menu->screen, MenuScreen::Main);
    // The notice is in capitals, the form the menu shows.
    EXPECT_EQ(loop.menu->notice, std::optional<std::string>("ROM MODULE STOPPED"));
    EXPECT_EQ(loop.settings.module, "");
    EXPECT_EQ(settings::load(settings_file), expected);
    for (const auto& [path, text] : kept) EXPECT_EQ(test_files::read_or_empty(path), text) << path;
    EXPECT_EQ(test_files::read_or_empty(installed), module_bytes);

    // A direction still held from play repeats into the menu and is let go: the notice stays.
    // The first key pressed after the stop takes it away.
    const auto key = [](SDL_Keycode k, Uint32 type, Uint8 repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    // Clears the queue so events left from earlier in the test cannot reach the menu.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Two repeats of a held Down and its release: the repeats still move the selection, to 2, but
    // none of the three counts as a new press, so the notice must stay.
    key(SDLK_DOWN, SDL_KEYDOWN, 1);
    key(SDLK_DOWN, SDL_KEYDOWN, 1);
    key(SDLK_DOWN, SDL_KEYUP, 0);
    ASSERT_EQ(main::handle_events(run, main::apply_menu_action), main::EventOutcome::Continue);
    ASSERT_TRUE(loop.menu);
    EXPECT_EQ(loop.menu->selection, 2u);
    EXPECT_EQ(loop.menu->notice, std::optional<std::string>("ROM MODULE STOPPED"));
    // A fresh press, repeat 0, is the first real key after the stop and clears the notice.
    key(SDLK_UP, SDL_KEYDOWN, 0);
    ASSERT_EQ(main::handle_events(run, main::apply_menu_action), main::EventOutcome::Continue);
    ASSERT_TRUE(loop.menu);
    EXPECT_EQ(loop.menu->notice, std::nullopt);

    // On the original game the same failure is the program's own internal error, which the
    // tests' hook throws.
    EXPECT_THROW((void)main::on_module_data(loop, main::LoopHooks{}, engine_rule),
                 morvi::InternalError);
}

// A high score whose save failed (another run held the configuration folder's lock past the
// wait) stays in the table alone; every way the player ends the run tries it again, and once
// the other run has let go the file holds it. A retry that fails again is told as the first was.
TEST_F(Run, AScoreThatCouldNotBeSavedIsSavedWhenTheRunEnds) {
    // The new high score is committed on the first frame while another run holds the lock, so its
    // save fails; each way of ending the run then retries it.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    using namespace std::chrono_literals;
    const fs::path data = game_data();
    // Pushing SDL_QUIT is how these cases close the window; the loop handles it on its next frame.
    const auto close_window = [] {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    };
    struct Case {
        const char* name;
        std::function<void(main::LoopState&)> end;
        bool let_go;  // the other run lets go of the lock before the end
        bool game_saved;
    };
    // Each case pairs a way of ending with whether the lock is let go first and whether a game in
    // play gets saved.
    const Case cases[] = {
        {"the window closed at the title", [&](main::LoopState&) { close_window(); }, true, false},
        {"QUIT in the menu",
         [](main::LoopState& loop) {
             // The menu's QUIT action applied directly, as the menu would on a confirmed choice.
             main::apply_menu_action(menu_action::Quit{}, loop.menu, loop.pending, loop.bindings);
         },
         true, false},
        {"the window closed in a game, which is saved",
         [&](main::LoopState& loop) {
             // A fresh game with no menu is in play, so this ending also saves the game.
             loop.state = GameState::new_at_stage(2);
             loop.menu.reset();
             close_window();
         },
         true, true},
        {"the lock still held at the end", [&](main::LoopState&) { close_window(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = scores::scores_path("");
        main::RunResources run;
        // The player names a high score while another run holds the folder's lock.
        std::optional<fileio::FolderLock> other;
        // The helper's ASSERTs only return from the helper; this wrapper stops the test as well
        // when one of them failed.
        ASSERT_NO_FATAL_FAILURE(start_without_scores(data, run, other));
        main::LoopState& loop = *run.loop;
        const ScoreEntry anna{"ANNA", 900, 3};
        // A pending name on the new-high-score screen is committed on the first frame, which is
        // when the save meets the lock.
        loop.menu->screen = MenuScreen::NewHighScore;
        loop.pending.name_entry = anna;
        int frames = 0;
        main::RunHooks hooks;
        // Acts only on the first frame: by then the entry is in the table and in the unsaved list
        // with the failure notice shown; then it may let go of the lock and ends the run, so a
        // second frame would mean the ending did not work.
        hooks.after_frame = [&](main::RunResources& r) {
            if (++frames > 1) return;
            EXPECT_EQ(r.loop->scores.entries, std::vector<ScoreEntry>{anna});
            EXPECT_EQ(r.loop->scores.unsaved, std::vector<ScoreEntry>{anna});
            ASSERT_TRUE(r.loop->menu);
            EXPECT_EQ(r.loop->menu->notice, "COULD NOT SAVE THE SCORES");
            if (c.let_go) other.reset();
            c.end(*r.loop);
        };
        testing::internal::CaptureStderr();
        const auto ended = main::run_loop(run, hooks);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_EQ(frames, 1);

        // The message names the scores file and the 20 ms wait set by start_without_scores.
        const std::string failed = "morvi-app: could not save the scores to " + file->string() +
                                   ": another program kept the folder locked for 20 ms\n";
        // With the lock still held at the end, the retry fails in the same words, so the line
        // appears twice.
        EXPECT_EQ(err, c.let_go ? failed : failed + failed);
        EXPECT_EQ(fs::exists(*file), c.let_go);
        if (c.let_go) {
            // The file's line is the entry's points, then its second number, then its name.
            EXPECT_EQ(test_files::read_or_empty(*file), "900 3 ANNA\n");
        }
        // Only the case that closed the window in play leaves a saved game behind.
        EXPECT_EQ(fs::exists(*suspend::saved_game_path("", 1)), c.game_saved);
    }
}

// A game in play whose saved-game file is a named pipe, with a reader that leaves before it has
// every byte or one that holds the pipe and reads nothing: the save fails with the reason, the
// run lives and ends within the pipe's deadline, and the quit records the game's score beside
// one that an earlier save could not write.
TEST_F(Run, AGameSavedIntoAPipeThatTakesTooLittleEndsTheRunWithItsScores) {
    // The save of the game in play writes into a named pipe, which either breaks after 100 bytes
    // or never drains; the save fails with that reason, yet the quit still writes both score
    // entries.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    using namespace std::chrono_literals;
    const fs::path data = game_data();
    // Each case pairs a reader's behaviour with the reason text the save failure must give.
    const struct {
        const char* name;
        std::optional<std::size_t> leave_after;
        std::string why;
    } cases[] = {
        {"a reader that leaves after 100 bytes", 100, "Broken pipe"},
        {"a reader that never reads", std::nullopt, "no program took the bytes within 3 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = scores::scores_path("");
        const auto saved = suspend::saved_game_path("", 1);
        main::RunResources run;
        // A high score named while another run holds the folder's lock stays unsaved.
        std::optional<fileio::FolderLock> other;
        ASSERT_NO_FATAL_FAILURE(start_without_scores(data, run, other));
        main::LoopState& loop = *run.loop;
        // The saved game's path is served by this reader, and the is_fifo check at the end shows
        // it is still a pipe afterwards.
        const testkit::PipeReader reader(*saved, c.leave_after);
        loop.menu->screen = MenuScreen::NewHighScore;
        loop.pending.name_entry = ScoreEntry{"ANNA", 900, 3};
        // A default time point marks "not yet closed", so the hook below acts once.
        std::chrono::steady_clock::time_point closed;
        main::RunHooks hooks;
        hooks.after_frame = [&](main::RunResources& r) {
            if (closed != std::chrono::steady_clock::time_point{}) return;
            // The lock is let go before the close, so the quit's score write can succeed.
            other.reset();
            close_in_play(r);
            closed = std::chrono::steady_clock::now();
        };
        testing::internal::CaptureStderr();
        const auto ended = main::run_loop(run, hooks);
        // Measured from the close, so it covers the failing save and the end of the run.
        const auto took = std::chrono::steady_clock::now() - closed;
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended) << ended.error();
        // The run must not hang on a pipe nobody drains: it ends within the in-place write
        // deadline, with 5 s of slack.
        EXPECT_LT(took, fileio::in_place_write_deadline + 5s);

        // The scores message comes from naming the score on the first frame and the game message
        // from the quit; the order is fixed.
        EXPECT_EQ(err, "morvi-app: could not save the scores to " + file->string() +
                           ": another program kept the folder locked for 20 ms\n"
                           "morvi-app: could not save the game: " +
                           c.why + "\n");
        // The quit's entry of 5000 sorts above the earlier 900, and both reach the file.
        EXPECT_EQ(test_files::read_or_empty(*file), "5000 2 MORVI\n900 3 ANNA\n");
        // The failed save leaves the pipe in place rather than replacing it with a regular file.
        EXPECT_TRUE(fs::is_fifo(*saved));
    }
}

// The process's standard streams and its handling of SIGPIPE, given back as they were to a test
// that readies them as the program does at its start.
class StreamsKept {
public:
    // Duplicates standard input, output and error so they can be put back, and reads the current
    // SIGPIPE handling without changing it.
    StreamsKept() {
        for (int fd = 0; fd < 3; ++fd) saved_[static_cast<std::size_t>(fd)] = ::dup(fd);
        ::sigaction(SIGPIPE, nullptr, &sigpipe_);
    }
    // A descriptor whose duplicate failed is left as it is; the others are restored with dup2 and
    // their copies closed.
    ~StreamsKept() {
        for (int fd = 0; fd < 3; ++fd) {
            const int saved = saved_[static_cast<std::size_t>(fd)];
            if (saved < 0) continue;
            ::dup2(saved, fd);
            ::close(saved);
        }
        ::sigaction(SIGPIPE, &sigpipe_, nullptr);
    }
    StreamsKept(const StreamsKept&) = delete;
    StreamsKept& operator=(const StreamsKept&) = delete;

private:
    std::array<int, 3> saved_{};
    // Empty-initialised so the destructor has a defined value to restore even if the query failed.
    struct sigaction sigpipe_ {};
};

// Started as the program starts, with standard error a pipe whose reader has gone: a high score
// named while another run holds the folder's lock fails its save with a line that goes nowhere,
// and so does the save of the game in play when the window is closed. The run ends as a success
// and the quit writes both scores, the lock being free by then.
TEST_F(Run, StandardErrorWhoseReaderHasGoneLosesNeitherTheRunNorAScore) {
    // Standard error is a pipe with no reader: every failure line the run writes goes nowhere, yet
    // the run must end as a success and the quit must still write both scores.
    if (!testkit::shipped_digests) GTEST_SKIP() << "built with an owner's digests file";
    const fs::path data = game_data();
    const auto file = scores::scores_path("");
    const auto saved = suspend::saved_game_path("", 1);
    main::RunResources run;
    std::optional<fileio::FolderLock> other;
    ASSERT_NO_FATAL_FAILURE(start_without_scores(data, run, other));
    // No program reads the saved game's named pipe: its save fails at once.
    ASSERT_EQ(::mkfifo(saved->c_str(), 0600), 0);
    main::LoopState& loop = *run.loop;
    loop.menu->screen = MenuScreen::NewHighScore;
    loop.pending.name_entry = ScoreEntry{"ANNA", 900, 3};
    bool closed = false;
    main::RunHooks hooks;
    // std::exchange returns the old value, so only the first frame gets past this line.
    hooks.after_frame = [&](main::RunResources& r) {
        if (std::exchange(closed, true)) return;
        // The named score is still unsaved at this point, because the lock was held when it was
        // committed.
        EXPECT_EQ(r.loop->scores.unsaved, (std::vector<ScoreEntry>{{"ANNA", 900, 3}}));
        other.reset();
        close_in_play(r);
    };
    // Kept in an optional so the result can outlive the block in which standard error is
    // redirected; the assertions run after StreamsKept has put the streams back.
    std::optional<morvi::Result<void>> ended;
    {
        const StreamsKept streams;
        // SIGPIPE at its default, as a shell leaves it for the program.
        ::signal(SIGPIPE, SIG_DFL);
        std::array<int, 2> ends{};
        // With the read end closed at once, every write to the pipe fails.
        ASSERT_EQ(::pipe(ends.data()), 0);
        ::close(ends[0]);
        // Standard error now writes into that pipe; the original write end is closed so descriptor
        // 2 is the only one left.
        ASSERT_EQ(::dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
        ::close(ends[1]);
        // Readies the streams as the program does at its start, before the run writes anything.
        morvi::prepare_standard_streams();
        ended = main::run_loop(run, hooks);
    }
    ASSERT_TRUE(*ended) << ended->error();
    EXPECT_TRUE(closed);
    // Both entries reach the file, even though every message about the failures was lost.
    EXPECT_EQ(test_files::read_or_empty(*file), "5000 2 MORVI\n900 3 ANNA\n");
    EXPECT_TRUE(fs::is_fifo(*saved));
}

// The quit path's rules, on a game in play worth 5000 points.
struct QuitCase {
    const char* name;
    // Changes the fresh game at stage 1 into the situation under test.
    void (*arrange)(main::LoopState&);
    // Whether the save callback succeeds or fails.
    bool save_works;
    // Whether quit_path should report the game as saved.
    bool saved;
    std::vector<std::string> names;  // the entries offered to the score table
};

// Each case starts from the same game in play, with the BCD score set by the test, and adds one
// condition; a saved game offers no entries, and any condition that prevents the save falls back
// to offering the score entries.
const QuitCase quit_cases[] = {
    {"a local game in play is saved", [](main::LoopState&) {}, true, true, {}},
    {"a failed save records the scores instead",
     [](main::LoopState&) {},
     false,
     false,
     {"MORVI", "FENLA"}},
    {"a run started with --stage is never saved",
     [](main::LoopState& l) { l.started_with_stage = true; },
     true,
     false,
     {"MORVI", "FENLA"}},
    {"a game that is over is not saved",
     [](main::LoopState& l) { l.state.game_over = true; },
     true,
     false,
     {"MORVI", "FENLA"}},
    {"the legacy model is not saved",
     [](main::LoopState& l) { l.state.legacy_model = true; },
     true,
     false,
     {"MORVI", "FENLA"}},
    {"a network game keeps only the local player's entry",
     [](main::LoopState& l) {
         // A network session in which this machine plays index 1, so only that player's entry is
         // offered.
         l.session.emplace();
         l.session->player_index = 1;
         l.state.player = 1;
     },
     true,
     false,
     {"FENLA"}},
    {"with a second game nothing is saved",
     [](main::LoopState& l) { l.other = l.state; },
     true,
     false,
     {"MORVI", "FENLA"}},
    {"on the title only the names that wait are recorded",
     [](main::LoopState& l) {
         // On the title only the menu's pending entries are offered, not the game state's own
         // score.
         l.state.screen = Screen::Title;
         l.menu = MenuState::title_menu(std::nullopt);
         l.menu->pending_entries.push_back({"WAITING", 700, 2});
     },
     true,
     false,
     {"WAITING"}},
    {"on the title with nothing waiting nothing is written",
     [](main::LoopState& l) { l.state.screen = Screen::Title; },
     true,
     false,
     {}},
};

// quit_path is given a save callback that counts its calls and succeeds or fails with "disk full",
// so the choice between saving and recording scores can be seen without touching a real saved
// game.
TEST(QuitPath, SavesTheGameInPlayOrRecordsItsScores) {
    // Installs the test game, on which these GameState values rely.
    testkit::install_game();
    for (const auto& c : quit_cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir config;
        // XDG_CONFIG_HOME points the scores file into a fresh folder per case, so nothing is
        // carried between cases.
        const testkit::EnvScope env{{{"XDG_CONFIG_HOME", config.path().string()}}};
        auto loop = std::make_unique<main::LoopState>();
        loop->state = GameState::new_at_stage(1);
        // Digits 00 50 00, the 5000 points every case starts from.
        loop->state.score_bcd = {0x00, 0x50, 0x00};
        c.arrange(*loop);
        int saves = 0;
        testing::internal::CaptureStderr();
        // The callback receives the loop and returns the path it saved to or a failure.
        const auto out = main::quit_path(*loop, [&](main::LoopState&) -> morvi::Result<fs::path> {
            ++saves;
            if (c.save_works) return fs::path("saved");
            return morvi::fail("disk full");
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.saved, c.saved);
        std::vector<std::string> names;
        for (const auto& e : out.entries) names.push_back(e.name);
        EXPECT_EQ(names, c.names);
        // The save is attempted only when nothing rules it out, which is exactly the cases
        // expected saved plus the one whose save fails.
        const bool save_tried = c.saved || !c.save_works;
        EXPECT_EQ(saves, save_tried ? 1 : 0);
        // Only a failed save writes to standard error.
        EXPECT_EQ(err.empty(), c.save_works);
        if (!c.save_works) {
            EXPECT_EQ(err, "morvi-app: could not save the game: disk full\n");
        }
        // Closing a network game sends the goodbye, so the session must be marked closed.
        if (loop->session) {
            EXPECT_TRUE(loop->session->closed);  // the goodbye went out
        }
        // The scores file exists exactly when entries were offered; score-0 entries stay out.
        const fs::path file = config.path() / "morvi-native" / "scores.txt";
        // quit_path writes the scores file itself, under the config folder's morvi-native folder,
        // and only when it offered entries.
        EXPECT_EQ(fs::exists(file), !c.names.empty());
        if (fs::exists(file)) {
            const std::string text = test_files::read_or_empty(file);
            EXPECT_NE(text.find(c.names[0]), std::string::npos);
            // When the second name is offered beside the first, it must not appear in the file, as
            // its entry holds no points.
            if (c.names[0] != "FENLA") {
                EXPECT_EQ(text.find("FENLA"), std::string::npos);
            }
        }
    }
}

}  // namespace

namespace {

// With the default save, a game in play at stage 2 is written where the next start finds it, and
// tidy_saved_games lists it as a single one-player row at that stage.
TEST(QuitPath, AGameInPlayIsSavedAndOfferedAtTheNextStart) {
    testkit::install_game();
    testkit::TempDir config;
    const testkit::EnvScope env{{{"XDG_CONFIG_HOME", config.path().string()}}};
    auto loop = std::make_unique<main::LoopState>();
    loop->state = GameState::new_at_stage(2);
    // The one-argument quit_path uses the run's own save rather than a test callback.
    const auto out = main::quit_path(*loop);
    EXPECT_TRUE(out.saved);
    EXPECT_TRUE(out.entries.empty());
    // The null second argument asks for no further output; the rows come back as the result.
    const auto rows = suspend::tidy_saved_games("", nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].players, 1);
    EXPECT_EQ(rows[0].stage, 2u);
}

// A saved game written by one quit must not be overwritten or removed by a later quit that
// declines to save for any of the six reasons.
TEST(QuitPath, WhatIsNotSavedLeavesAnEarlierSavedGameUntouched) {
    testkit::install_game();
    testkit::TempDir config;
    const testkit::EnvScope env{{{"XDG_CONFIG_HOME", config.path().string()}}};
    {
        auto earlier = std::make_unique<main::LoopState>();
        earlier->state = GameState::new_at_stage(3);
        // This earlier game at stage 3 provides the bytes every later case compares against.
        ASSERT_TRUE(main::quit_path(*earlier).saved);
    }
    const auto file = suspend::saved_game_path("", 1);
    // Reads the saved file afresh on each call, so every case sees the current bytes.
    const auto read = [&file] { return test_files::read_or_empty(*file); };
    const std::string bytes = read();
    ASSERT_FALSE(bytes.empty());
    using Arrange = void (*)(main::LoopState&);
    // Each condition alone is enough to stop the save.
    const std::pair<const char*, Arrange> conditions[] = {
        {"not in game", [](main::LoopState& l) { l.state.screen = Screen::Title; }},
        {"game over", [](main::LoopState& l) { l.state.game_over = true; }},
        {"started with --stage", [](main::LoopState& l) { l.started_with_stage = true; }},
        {"network session", [](main::LoopState& l) { l.session.emplace(); }},
        {"second game", [](main::LoopState& l) { l.other = l.state; }},
        {"legacy model", [](main::LoopState& l) { l.state.legacy_model = true; }},
    };
    for (const auto& [name, arrange] : conditions) {
        SCOPED_TRACE(name);
        auto loop = std::make_unique<main::LoopState>();
        loop->state = GameState::new_at_stage(1);
        arrange(*loop);
        // Not saved, and the earlier file keeps the exact bytes it had.
        EXPECT_FALSE(main::quit_path(*loop).saved);
        EXPECT_EQ(read(), bytes);
    }
}

}  // namespace
