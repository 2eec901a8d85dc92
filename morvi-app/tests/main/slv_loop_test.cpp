// The Silvara preview's loop under SDL's dummy drivers on time of the test's own, with the test
// edition's disk: the scores file, the ticks a pass may run, the pause menu, the ends of the
// loop and of a frame; and its input: key pairs, the current key, typed characters and the
// setting changes with the mixer's gains.
#include "morvi/app/main/slv_loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edition.hpp"
#include "main/loop_events.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/present.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/engine_c/hiscore.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "silent_audio.hpp"

namespace {

namespace fs = std::filesystem;
using main::Instant;
using main::Nanos;
using main::SlvLoop;

using loop_events::key_event;
using loop_events::quit_event;
using loop_events::tick_time;

// Builds a window event with only its type and subevent set. The last input test sends it twice:
// once with the menu open, where the selection must stay, and once with no menu, where it opens
// one.
SDL_Event focus_lost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

// The main program waits for the next frame at once, every frame.
void idle(engine_c::MainProgram& p, engine_c::EngineCMachine&) { p.wait_kind = 1; }

// An interrupt through a vector without a native port: the default host stops the frame.
void unported_irq(engine_c::MainProgram& p, engine_c::EngineCMachine& m) {
    m.set_ram(0x0001, 0x35);  // the KERNAL out: the CPU takes the vector at $FFFE
    // The vector's target; the Unported outcome reports this same value, 0xabcd, back to the
    // tests.
    m.set_ram_word(0xfffe, 0xabcd);
    m.vic[0x1a] = 1;
    m.vic[0x12] = 100;
    // Waits like idle does, so the only difference from idle is the interrupt set up above.
    p.wait_kind = 1;
}

// The SDL environment with a hidden window and a software renderer, a configuration folder of
// the test's own, and the test edition's disk; the clock moves only when the script says so.
class SlvLoopTest : public testing::Test {
protected:
    using Step = std::function<void(SlvLoop&)>;

    // The kit builds a one-program D64. If the preview's built-in digest refuses it, the whole
    // fixture is skipped, so no test here runs against a different edition.
    void SetUp() override {
        const auto disk = slv_kit::disk_d64({slv_kit::edition_program()});
        if (!engine_c::decrunch::load_slv_program(disk)) {
            GTEST_SKIP() << "the built-in preview digest is not the test edition's";
        }
        // Written atomically into the temporary folder. shell() points the loop at this path;
        // tests that want another image overwrite it or change sh.disk.
        ASSERT_TRUE(fileio::write_atomic(disk_path(), disk));
        // The menu's sound drivers read the running game's data, which a run always has.
        testkit::install_game();
        // Only video and events are started. Tests that need sound install a SilentAudio device
        // instead.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Hidden, under the dummy video driver that env_ set when the fixture was constructed,
        // which is before SetUp runs.
        window_ = SDL_CreateWindow("preview test", 0, 0, 384, 272, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        // A software renderer; the presenter's picture texture is made from it and must belong to
        // it.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        auto picture = present::create_picture_texture(renderer_);
        ASSERT_TRUE(picture.has_value());
        presenter_.emplace(renderer_, std::move(*picture));
        // Drops any events left over from creating the window, so the first pass sees only what
        // the script pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Tears down in reverse order: first the presenter, whose texture belongs to one of the
    // renderers, then each renderer before its window. The subsystems are quit only if a window
    // was made, so a setup skipped before SDL started leaves SDL alone.
    void TearDown() override {
        presenter_.reset();
        if (other_renderer_) SDL_DestroyRenderer(other_renderer_);
        if (other_window_) SDL_DestroyWindow(other_window_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // Both paths lie in the test's own folder. The loop is expected to find the scores file under
    // XDG_CONFIG_HOME, which env_ points at dir_/config.
    fs::path disk_path() const { return dir_ / "preview.d64"; }
    fs::path scores_file() const { return dir_ / "config" / "morvi-native" / "cslv_scores.bin"; }

    // Built fresh for each call from the fixture's fields, which tests change beforehand. now
    // reads now_ through this, so the script moves the clock, and sleep does nothing, so a run
    // never waits in real time.
    main::SlvShell shell() {
        return main::SlvShell{
            .window = window_,
            .renderer = renderer_,
            .presenter = *presenter_,
            .settings = settings_,
            .bindings = bindings_,
            .controller = controller_,
            .refresh_multiple = m_,
            .audio = audio_,
            .disk = disk_path(),
            .started = Instant{},
            .kept_saves = &kept_,
            .now = [this] { return now_; },
            .sleep = [](Nanos) {},
            .main_step = main_step_,
        };
    }

    // Runs the loop: after each pass the next step of the script runs, then the time moves
    // on by `advance_`; a script that runs out closes the window. The frames rendered by each
    // pass are noted.
    SlvOutcome run(std::deque<Step> script) {
        auto sh = shell();
        std::uint64_t rendered = 0;
        // The callback runs after every pass. It records the frames that pass rendered, plays the
        // next script step, then moves the clock, so a step that changes advance_ changes the time
        // the following pass finds gone by.
        return main::run_slv_preview(sh, [&](SlvLoop& loop) {
            // loop.rendered only counts up; the difference from the previous call is this pass's
            // frames, for example 5 and then 1 in the stall test.
            ticks_.push_back(static_cast<int>(loop.rendered - rendered));
            rendered = loop.rendered;
            // An empty script closes the window, which ends the run on the next pass. ticks_
            // therefore holds one entry more than the script has steps: 101 for 100.
            if (script.empty()) {
                push(quit_event());
            } else {
                auto step = std::move(script.front());
                script.pop_front();
                // Null steps do nothing. std::deque<Step>(n) holds n null steps, so it means n
                // idle passes before the quit.
                if (step) step(loop);
            }
            now_ += advance_;
        });
    }

    // An ASSERT inside a void helper returns only from push, but it still marks the test failed if
    // SDL's queue refuses the event.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Copies the event into the step, so it is pushed only after the pass that the step follows.
    static Step push_step(SDL_Event e) {
        return [e](SlvLoop&) { push(e); };
    }

    // Declared before env_, so the folder exists when env_ builds XDG_CONFIG_HOME from it; members
    // initialise in declaration order.
    testkit::TempDir dir_;
    // Holds these variables for the fixture's lifetime. The dummy drivers let SDL run with no
    // display or sound hardware.
    testkit::EnvScope env_{{{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"XDG_CONFIG_HOME", (dir_ / "config").string()}}};
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // Only the presentation-failure test makes these; TearDown destroys them when they are set.
    SDL_Window* other_window_ = nullptr;
    SDL_Renderer* other_renderer_ = nullptr;
    std::optional<Presenter> presenter_;
    Settings settings_;
    Bindings bindings_;
    main::ControllerState controller_;
    // Handed to the shell unchanged; no test here sets it.
    std::uint32_t m_ = 0;
    Instant now_{std::chrono::seconds(100)};
    // Added to the clock after each pass. With tick_time as the default, each pass finds exactly
    // one tick due.
    Nanos advance_ = tick_time;
    // Null unless a test installs a SilentAudio device; the other tests run with no device at all.
    audio::Device* audio_ = nullptr;
    // Tests set this to idle or to a scripted step before run, so that the main program's
    // behaviour is fixed.
    engine_c::EngineCMachine::MainStep main_step_;
    fileio::KeptSaves kept_;  // the run's, which outlive the preview
    std::vector<int> ticks_;  // frames rendered by each pass
};

// A hundred null steps and then the pushed quit. The banner, the outcome and the tick pace are all
// checked from that one run.
TEST_F(SlvLoopTest, TheEditionPlaysFromItsDiskAndClosingTheWindowQuits) {
    testing::internal::CaptureStdout();
    const auto r = run(std::deque<Step>(100));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});
    // The banner names the disk path exactly and ends with a newline.
    EXPECT_NE(out.find("Silvara preview: " + disk_path().string() + "\n"), std::string::npos);
    // A tick_time a pass, at the edition's own pace.
    ASSERT_EQ(ticks_.size(), 101u);
    // Pass 0 is left out because it runs before the clock has moved.
    for (std::size_t i = 1; i < ticks_.size(); ++i) EXPECT_EQ(ticks_[i], 1) << "pass " << i;
}

// The content is a G64 image even though the name ends in .d64. Three idle steps are enough to see
// one tick in the last pass.
TEST_F(SlvLoopTest, AG64ImageStoredUnderTheD64NameStillPlays) {
    ASSERT_TRUE(fileio::write_atomic(disk_path(), slv_kit::disk_g64({slv_kit::edition_program()})));
    testing::internal::CaptureStdout();
    const auto r = run(std::deque<Step>(3));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});
    EXPECT_EQ(ticks_.back(), 1);
}

// Each case swaps only sh.disk and checks nothing but the outcome, so no script is given.
TEST_F(SlvLoopTest, AStartThatFailsStopsWithTheReason) {
    ASSERT_TRUE(
        fileio::write_atomic(dir_ / "other.d64", slv_kit::disk_d64({slv_kit::short_program()})));
    // Far beyond any disk image: refused before it is read.
    ASSERT_TRUE(fileio::write_atomic(dir_ / "huge.d64", std::vector<std::uint8_t>{0}));
    // One byte is written, then the file is grown to one byte past 8 MiB, that is 8388608 + 1; the
    // expected text names 8388608 as the limit.
    fs::resize_file(dir_ / "huge.d64", 8 * 1024 * 1024 + 1);
    struct Case {
        fs::path disk;
        std::string text;
    };
    // The missing file's text is matched only up to the colon, because what follows comes from the
    // system. starts_with lets every reason carry more text.
    const Case cases[] = {
        {dir_ / "missing.d64", "cannot read " + (dir_ / "missing.d64").string() + ": "},
        {dir_ / "other.d64", std::string(engine_c::decrunch::not_the_disk)},
        {dir_ / "huge.d64",
         "cannot read " + (dir_ / "huge.d64").string() + ": the file is larger than 8388608 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk.string());
        auto sh = shell();
        sh.disk = c.disk;
        const auto r = main::run_slv_preview(sh);
        const auto* stopped = std::get_if<slv_outcome::Stopped>(&r);
        ASSERT_NE(stopped, nullptr);
        EXPECT_TRUE(stopped->text.starts_with(c.text)) << stopped->text;
    }
}

// Byte i is i*7 cut to a byte. These values are distinct over all 150 positions because 7 and 256
// share no factor, so a shifted or truncated read could not compare equal.
TEST_F(SlvLoopTest, OnlyAScoresFileOfExactly150BytesIsUsed) {
    main_step_ = idle;
    // One byte short, exact, and one byte long: only 150 gives scores_in a value.
    for (const std::size_t size : {149u, 150u, 151u}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        ASSERT_TRUE(fileio::write_atomic(scores_file(), bytes));
        std::optional<std::vector<std::uint8_t>> taken;
        testing::internal::CaptureStdout();
        // The first step reads what the program was handed at start; the run then quits when the
        // script runs out.
        run({[&taken](SlvLoop& loop) { taken = loop.program.scores_in; }});
        testing::internal::GetCapturedStdout();
        if (size == 150) {
            EXPECT_EQ(taken, bytes);
        } else {
            EXPECT_FALSE(taken);
        }
    }
}

TEST_F(SlvLoopTest, ScoresTheEditionSavesAreWrittenWholeAndAStoppedTickWritesNone) {
    // 150 bytes, the only size the previous test shows being taken.
    const std::vector<std::uint8_t> table(150, 0x42);
    struct Case {
        const char* name;
        bool stop;
    };
    for (const Case c :
         {Case{"a tick_time that ends", false}, Case{"a tick_time that stops", true}}) {
        SCOPED_TRACE(c.name);
        // Removed first, so the stopped case proves that nothing was written instead of finding
        // the file the previous case left.
        fs::remove(scores_file());
        main_step_ = [&table, stop = c.stop](engine_c::MainProgram& p,
                                             engine_c::EngineCMachine& m) {
            p.scores_out = table;
            if (stop) {
                unported_irq(p, m);
            } else {
                idle(p, m);
            }
        };
        testing::internal::CaptureStdout();
        const auto r = run({nullptr});  // the first pass owes no time yet
        testing::internal::GetCapturedStdout();
        // The stop comes from the interrupt at 0xabcd, and the scores that the step set in that
        // same tick are dropped.
        if (c.stop) {
            EXPECT_EQ(r, SlvOutcome{slv_outcome::Unported{0xabcd}});
            EXPECT_FALSE(fs::exists(scores_file()));
        } else {
            EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});
            auto written = morvi::read_file(scores_file());
            ASSERT_TRUE(written);
            EXPECT_EQ(*written, table);
        }
    }
}

// Another run on the same folder saved its score while this one played: the block this run's
// edition saves goes into the file as it is now, keeping both scores, and the edition's tables
// show the merged block.
TEST_F(SlvLoopTest, ABlockSavedAfterAnotherRunsKeepsBothScores) {
    // Five empty entries, 25 bytes apart, as both runs read them at their start.
    const std::vector<std::uint8_t> start(150, 0);
    // Both runs start from this all-zero table.
    ASSERT_TRUE(fileio::write_atomic(scores_file(), start));
    // Writes the six-digit score at the start of the block and the initial at offset 6, filling
    // the first entry only.
    const auto with_entry = [](std::vector<std::uint8_t> block, std::string_view score,
                               char initial) {
        std::copy(score.begin(), score.end(), block.begin());
        block[6] = static_cast<std::uint8_t>(initial);
        return block;
    };
    const auto theirs = with_entry(start, "000900", 'T');
    const auto ours = with_entry(start, "000500", 'O');
    bool saved = false;
    // Every step writes 0, 25, 50, 75 and 100 into the five bytes from 0x52bb, the 25-byte entry
    // spacing described above. Only the first step rewrites the file as another run would, and
    // hands ours back as this run's save.
    main_step_ = [&](engine_c::MainProgram& p, engine_c::EngineCMachine& m) {
        for (int k = 0; k < 5; ++k) {
            m.set_ram(static_cast<morvi::Addr>(0x52bb + k), static_cast<std::uint8_t>(25 * k));
        }
        // std::exchange returns the old flag and sets it, so this branch runs once.
        if (!std::exchange(saved, true)) {
            ASSERT_TRUE(fileio::write_atomic(scores_file(), theirs));
            p.scores_out = ours;
        }
        idle(p, m);
    };
    std::vector<std::uint8_t> shown;
    testing::internal::CaptureStdout();
    // The second step reads the block as the machine's tables show it after the first pass's save
    // was merged.
    const auto r = run(
        {nullptr, [&](SlvLoop& loop) { shown = engine_c::hiscore::saved_block(*loop.machine); }});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});

    // Theirs, 000900, stays first and ours, 000500, moves down one 25-byte entry. Only 21 bytes of
    // ours are copied; the rest of that entry keeps the zeros of start.
    auto both = theirs;
    std::copy_n(ours.begin(), 21, both.begin() + 25);  // ours one place down
    const auto written = morvi::read_file(scores_file());
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, both);
    EXPECT_EQ(shown, both);
}

// A save that another run's lock held off is not lost when the preview ends: the block the
// edition saved goes to the file then, or, with the lock still held, waits with the run's kept
// saves until the lock is let go.
TEST_F(SlvLoopTest, ABlockThatCouldNotBeSavedIsSavedWhenThePreviewEnds) {
    const std::vector<std::uint8_t> table(150, 0x42);
    // The folder must exist before a lock can be taken in it.
    fs::create_directories(scores_file().parent_path());
    for (const bool held_at_end : {false, true}) {
        SCOPED_TRACE(held_at_end ? "the lock still held at the end" : "the lock let go first");
        fs::remove(scores_file());
        // Held in an optional across the run, so the second step can let it go in the middle.
        std::optional<fileio::FolderLock> held;
        {
            // Taken in its own scope, so that only the lock, moved into held, outlives it.
            auto taken =
                fileio::FolderLock::take(scores_file().parent_path(), std::chrono::seconds(1));
            ASSERT_TRUE(taken) << taken.error();
            held.emplace(std::move(*taken));
        }
        bool saved = false;
        main_step_ = [&](engine_c::MainProgram& p, engine_c::EngineCMachine& m) {
            // Only the first step saves; later steps leave scores_out alone.
            if (!std::exchange(saved, true)) p.scores_out = table;
            idle(p, m);
        };
        bool kept = false;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The first step cuts the loop's lock wait to 20 ms, so the blocked save fails quickly.
        // The second step notes that the block is kept unsaved, then in one case lets the lock go
        // before the run ends.
        const auto r = run({[](SlvLoop& loop) { loop.scores_wait = std::chrono::milliseconds(20); },
                            [&](SlvLoop& loop) {
                                kept = loop.unsaved_scores.has_value();
                                if (!held_at_end) held.reset();
                            }});
        const std::string errors = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});
        EXPECT_TRUE(kept);
        // The failed save is reported on stderr in both cases.
        EXPECT_NE(errors.find("could not save the Silvara high scores"), std::string::npos)
            << errors;
        // If the lock was let go before the end, the block is written at the end and nothing is
        // kept; if it is still held, the block passes to kept_.
        EXPECT_EQ(kept_.size(), held_at_end ? 1u : 0u);
        if (held_at_end) {
            EXPECT_FALSE(fs::exists(scores_file()));
            held.reset();
            // Once the lock is gone, kept_ writes its block within a second and empties.
            kept_.write(std::chrono::seconds(1));
            EXPECT_TRUE(kept_.empty());
        }
        // Both cases end with the saved table in the file.
        const auto written = morvi::read_file(scores_file());
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, table);
    }
}

TEST_F(SlvLoopTest, WithoutAConfigurationFolderScoresAreNeitherReadNorWritten) {
    // Clearing all three variables leaves the loop no folder from which to derive a scores path.
    testkit::EnvScope no_config{
        {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}, {"APPDATA", std::nullopt}}};
    main_step_ = [](engine_c::MainProgram& p, engine_c::EngineCMachine& m) {
        p.scores_out = std::vector<std::uint8_t>(150, 1);
        idle(p, m);
    };
    // Starts engaged, so the check below passes only if the step overwrote it with the loop's
    // empty path.
    std::optional<fs::path> scores_path{""};
    testing::internal::CaptureStdout();
    const auto r = run({nullptr, [&](SlvLoop& loop) { scores_path = loop.scores_path; }});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});
    EXPECT_FALSE(scores_path);
    // The run still ticks at its pace without scores.
    EXPECT_EQ(ticks_.back(), 1);
}

TEST_F(SlvLoopTest, AFrameStopsAtCodeWithoutAPortOrWithTheSchedulersText) {
    struct Case {
        const char* name;
        engine_c::EngineCMachine::MainStep step;
        SlvOutcome outcome;
    };
    const Case cases[] = {
        {"an interrupt without a port", unported_irq, slv_outcome::Unported{0xabcd}},
        {"a main program that never waits",
         [](engine_c::MainProgram&, engine_c::EngineCMachine&) {},
         slv_outcome::Stopped{"the main program does not wait"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main_step_ = c.step;
        testing::internal::CaptureStdout();
        const auto r = run({nullptr});
        testing::internal::GetCapturedStdout();
        // The scheduler's text goes on with where the program stood.
        const auto* stopped = std::get_if<slv_outcome::Stopped>(&r);
        const auto* expected = std::get_if<slv_outcome::Stopped>(&c.outcome);
        // Stopped outcomes are compared by prefix; Unported is compared whole, address included.
        if (expected) {
            ASSERT_NE(stopped, nullptr);
            EXPECT_TRUE(stopped->text.starts_with(expected->text)) << stopped->text;
        } else {
            EXPECT_EQ(r, c.outcome);
        }
    }
}

// A damaged scores file whose saved game has both players out: the player continues it, and
// at the first lost life the frame stops with its text; the preview ends, the program goes on.
TEST_F(SlvLoopTest, ADamagedScoresFileStopsOnlyThePreview) {
    ASSERT_TRUE(fileio::write_atomic(scores_file(), slv_kit::scores_with_both_players_out()));
    // The edition's own main program, on the stages that the kit's play image adds.
    main_step_ = [first = true](engine_c::MainProgram& p, engine_c::EngineCMachine& m) mutable {
        if (std::exchange(first, false)) {
            const auto& edition = slv_kit::edition_image();
            const auto& play = slv_kit::play_image();
            for (std::size_t a = 0; a < play.size(); ++a) {
                if (play[a] != edition[a]) m.set_ram(static_cast<morvi::Addr>(a), play[a]);
            }
        }
        p.step(m);
    };
    // Fire (its first key) pressed for a few ticks in every 50, as at the prompts.
    std::deque<Step> script;
    // 4000 passes: the key goes down at pass 10 of every 50 and comes up at pass 13, so it is held
    // for three passes.
    for (int pass = 0; pass < 4000; ++pass) {
        if (pass % 50 == 10) {
            script.push_back(push_step(key_event(SDLK_x)));
        } else if (pass % 50 == 13) {
            script.push_back(push_step(key_event(SDLK_x, false)));
        } else {
            script.push_back(nullptr);
        }
    }
    testing::internal::CaptureStdout();
    const auto r = run(std::move(script));
    testing::internal::GetCapturedStdout();
    const auto* stopped = std::get_if<slv_outcome::Stopped>(&r);
    // Reaching the end of the script would quit instead, and fail here.
    ASSERT_NE(stopped, nullptr) << "the preview ended otherwise";
    EXPECT_TRUE(stopped->text.starts_with("a player switch with both players out"))
        << stopped->text;
}

TEST_F(SlvLoopTest, AStallOfASecondCatchesUpFiveTicksNoMore) {
    main_step_ = idle;
    testing::internal::CaptureStdout();
    // The first step makes the next pass find a whole second gone; the second step puts tick_time
    // back.
    run({[this](SlvLoop&) { advance_ = std::chrono::seconds(1); },
         [this](SlvLoop&) { advance_ = tick_time; }, nullptr});
    testing::internal::GetCapturedStdout();
    // The script's step after a pass sets the time that the next pass finds gone by.
    ASSERT_EQ(ticks_.size(), 4u);
    // A second would hold many ticks, but only five are caught up; the passes after it return to
    // one tick each.
    EXPECT_EQ(ticks_[1], 5);
    EXPECT_EQ(ticks_[2], 1);
    EXPECT_EQ(ticks_[3], 1);
}

TEST_F(SlvLoopTest, NoTicksRunWhileTheMenuIsOpenAndNoneAreCaughtUpAfterIt) {
    main_step_ = idle;
    bool open_during = true;
    testing::internal::CaptureStdout();
    // Escape goes in after pass 0, so pass 1 already has the menu open and runs no tick. Steps 2
    // and 3 each add 200 ms; step 4 checks that the menu is still open and presses Return.
    const auto r = run({push_step(key_event(SDLK_ESCAPE)), nullptr,
                        [this](SlvLoop&) { advance_ = std::chrono::milliseconds(200); }, nullptr,
                        [&](SlvLoop& loop) {
                            open_during = loop.menu.has_value();
                            advance_ = tick_time;
                            // RESUME is the pause menu's first row.
                            push(key_event(SDLK_RETURN));
                        },
                        nullptr, nullptr});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, SlvOutcome{slv_outcome::Quit{}});
    EXPECT_TRUE(open_during);
    ASSERT_EQ(ticks_.size(), 8u);
    // 400 ms went by behind the menu; after RESUME the ticks keep their pace.
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(ticks_[i], 0) << "pass " << i;
    // The pass that handles RESUME runs one tick, not the backlog.
    EXPECT_EQ(ticks_[5], 1);
    EXPECT_EQ(ticks_[6], 1);
    EXPECT_EQ(ticks_[7], 1);
}

TEST_F(SlvLoopTest, ClosingTheWindowInTheMenuQuitsAndQuitToTitleGoesBackSilenced) {
    // A silent device, so the mixer's state can be read after the runs.
    SilentAudio sound;
    audio_ = sound.device();
    main_step_ = idle;
    struct Case {
        const char* name;
        Step in_menu;
        SlvOutcome outcome;
    };
    const Case cases[] = {
        {"the window closed", [](SlvLoop&) { push(quit_event()); }, slv_outcome::Quit{}},
        {"quit to title",
         [this](SlvLoop& loop) {
             // Applies the quit directly, as the menu's dispatcher would, through loop.menu and
             // loop.pending.
             main::apply_edition_menu_action(MenuAction{menu_action::QuitToTitle{}}, loop.menu,
                                             loop.pending, bindings_);
             // The music was on before.
             audio_->with_mixer([](AudioMixer& mixer) {
                 // The live registers are set after the quit is chosen, so the silence checked
                 // below must come from the loop leaving the menu.
                 mixer.music().set_live(SidRegisters{0x11, 0x22});
             });
         },
         slv_outcome::Back{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // F10 goes in after pass 0; the case's step then acts with the menu open.
        const auto r = run({push_step(key_event(SDLK_F10)), c.in_menu});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, c.outcome);
    }
    // What the last run left for the callback: silence on the first source, the second off.
    SidRegisters live{0xff};
    bool second = true;
    audio_->with_mixer([&](AudioMixer& mixer) {
        std::vector<std::int16_t> samples(64);
        mixer.mix(samples);
        live = mixer.music().shadow();
        second = mixer.mix_second();
    });
    EXPECT_EQ(live, SidRegisters{});
    EXPECT_FALSE(second);
}

TEST_F(SlvLoopTest, FramesThatCannotBePresentedEndThePreviewAfter150InARow) {
    main_step_ = idle;
    // Textures made through a second renderer: every frame of the first one fails.
    other_window_ = SDL_CreateWindow("other", 0, 0, 384, 272, SDL_WINDOW_HIDDEN);
    other_renderer_ = SDL_CreateRenderer(other_window_, -1, SDL_RENDERER_SOFTWARE);
    auto picture = present::create_picture_texture(other_renderer_);
    ASSERT_TRUE(picture.has_value());
    // The presenter is rebuilt on the other renderer while the shell still draws through
    // renderer_.
    presenter_.emplace(other_renderer_, std::move(*picture));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // 300 idle steps, far more than the 150 passes the failures allow.
    const auto r = run(std::deque<Step>(300));
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(std::holds_alternative<slv_outcome::Failed>(r));
    EXPECT_EQ(ticks_.size(), 150u);  // 150 failures in a row are tried again, not the 151st
    EXPECT_TRUE(err.starts_with("morvi-app: a frame could not be drawn (")) << err;
    // Searching from position 1 skips the first prefix, so any second message would be found.
    EXPECT_EQ(err.find("morvi-app:", 1), std::string::npos) << "told once: " << err;
}

// The loop's records on their own, for the input side.
class SlvInputTest : public SlvLoopTest {
protected:
    // Reuses the whole loop fixture and stops if it was skipped. The machine is built over 64 KiB
    // of zeros instead of the edition.
    void SetUp() override {
        SlvLoopTest::SetUp();
        // GTEST_SKIP in the base only returns from the base's SetUp; this check keeps the rest
        // from running.
        if (IsSkipped()) return;
        auto built = engine_c::EngineCMachine::build(std::vector<std::uint8_t>(0x10000, 0));
        ASSERT_TRUE(built);
        loop_ = std::make_unique<SlvLoop>();
        loop_->machine = std::make_unique<engine_c::EngineCMachine>(std::move(*built));
    }

    // A fresh shell for each event, so fixture fields a test set earlier, such as controller_, are
    // seen.
    void event(const SDL_Event& e) {
        auto sh = shell();
        main::slv_event(sh, *loop_, e);
    }
    // Marks a key as held directly, without going through an event.
    void hold(SDL_Keycode key) { loop_->held.insert(InputId::key(key)); }

    std::unique_ptr<SlvLoop> loop_;  // made once the game data it needs is in place
};

TEST_F(SlvInputTest, HeldKeysBecomePairsOfTheMatrixAndTheCurrentKey) {
    struct Case {
        const char* name;
        std::vector<SDL_Keycode> keys;
        bool item;
        std::array<std::uint8_t, 8> matrix;
        std::uint8_t key_code;
    };
    constexpr std::uint8_t all = 0xff;
    // Held Item lands on the same matrix bit as space, and that bit is cleared only once however
    // many inputs lead to it. The p case shows p's own bit beside Item's, and 1 with keypad 1 also
    // clear a single bit.
    const Case cases[] = {
        {"nothing", {}, false, {all, all, all, all, all, all, all, all}, 64},
        {"space alone", {SDLK_SPACE}, false, {all, all, all, all, all, all, all, 0xef}, 60},
        {"h and space: h comes first",
         {SDLK_SPACE, SDLK_h},
         false,
         {all, all, all, 0xdf, all, all, all, 0xef},
         63},
        {"item and space: space once",
         {SDLK_SPACE},
         true,
         {all, all, all, all, all, all, all, 0xef},
         60},
        {"1 and keypad 1: one bit",
         {SDLK_1, SDLK_KP_1},
         false,
         {all, all, all, all, all, all, all, 0xfe},
         63},
        {"p and item", {SDLK_p}, true, {all, all, all, all, all, 0xfd, all, 0xef}, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loop_->held.clear();
        for (const auto key : c.keys) hold(key);
        if (c.item) hold(SDLK_c);  // item's default key
        // Checks first that C is Item's binding, so a change of defaults fails here rather than in
        // the matrix.
        ASSERT_EQ(bindings_.is_held(static_cast<std::size_t>(Action::Item), loop_->held), c.item);
        // Turns the held inputs into the machine's matrix and key code; typed is passed in as
        // well.
        main::slv_tick_input(*loop_->machine, loop_->held, bindings_, loop_->typed);
        EXPECT_EQ(loop_->machine->key_matrix, c.matrix);
        EXPECT_EQ(loop_->machine->key_code, c.key_code);
    }
}

TEST_F(SlvInputTest, HeldActionsSetTheJoystickActiveLow) {
    struct Case {
        Action action;
        std::uint8_t joystick;
    };
    // Each action clears one bit of the joystick byte, from bit 0 for Jump to bit 4 for Fire; with
    // nothing held it reads 0xff.
    const Case cases[] = {
        {Action::Jump, 0xfe},  {Action::Duck, 0xfd}, {Action::Left, 0xfb},
        {Action::Right, 0xf7}, {Action::Fire, 0xef},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        loop_->held.clear();
        // The first key of each action's default binding; the ASSERT makes sure one exists.
        const auto key = bindings_.keys[static_cast<std::size_t>(c.action)][0];
        ASSERT_TRUE(key);
        hold(*key);
        main::slv_tick_input(*loop_->machine, loop_->held, bindings_, loop_->typed);
        EXPECT_EQ(loop_->machine->joystick, c.joystick);
    }
    loop_->held.clear();
    main::slv_tick_input(*loop_->machine, loop_->held, bindings_, loop_->typed);
    EXPECT_EQ(loop_->machine->joystick, 0xff);
}

TEST_F(SlvInputTest, KeysTypeTheirCharactersAlsoOnRepeatsWhileHeldOnce) {
    // Each repeat of A types again, Backspace types 20, Return types 13 and keypad 5 types '5'; F5
    // and the comma type nothing.
    event(key_event(SDLK_a));
    event(key_event(SDLK_a, true, true));
    event(key_event(SDLK_a, true, true));
    event(key_event(SDLK_BACKSPACE));
    event(key_event(SDLK_KP_5));
    event(key_event(SDLK_RETURN));
    event(key_event(SDLK_F5));
    event(key_event(SDLK_COMMA));
    EXPECT_EQ(loop_->typed, (std::vector<std::uint8_t>{'A', 'A', 'A', 20, '5', 13}));
    EXPECT_TRUE(loop_->held.contains(InputId::key(SDLK_a)));
    // The key's release removes it from held.
    event(key_event(SDLK_a, false));
    EXPECT_FALSE(loop_->held.contains(InputId::key(SDLK_a)));

    // The tick moves typed, in order, into the machine's byte queue and empties typed.
    main::slv_tick_input(*loop_->machine, loop_->held, bindings_, loop_->typed);
    EXPECT_TRUE(loop_->typed.empty());
    EXPECT_EQ(loop_->machine->byte_queue, (std::deque<std::uint8_t>{'A', 'A', 'A', 20, '5', 13}));
}

TEST_F(SlvInputTest, ControllerButtonsHoldOrOpenTheMenuAndThenDriveIt) {
    const auto button = [this](Uint8 b, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = b;
        event(e);
    };
    // With a pad marked connected, A is held as an input and the last input is marked as the pad.
    controller_.pad_connected = true;
    button(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(loop_->held.contains(InputId::of(0, SDL_CONTROLLER_BUTTON_A)));
    EXPECT_TRUE(controller_.last_input_was_pad);
    button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_TRUE(loop_->held.empty());

    // Both BACK and START open the menu, and opening it drops whatever was held, X here.
    for (const Uint8 opens : {SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START}) {
        SCOPED_TRACE(static_cast<int>(opens));
        loop_->held.insert(InputId::of(0, SDL_CONTROLLER_BUTTON_X));
        button(opens);
        ASSERT_TRUE(loop_->menu);
        EXPECT_TRUE(loop_->held.empty());
        button(SDL_CONTROLLER_BUTTON_B);  // back out of the pause menu: RESUME
        EXPECT_FALSE(loop_->menu);
    }
}

TEST_F(SlvInputTest, TextInputAndDroppedFilesAreIgnored) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = 'x';
    event(text);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/some.d64");  // the loop frees it, as SDL asks
    event(drop);
    EXPECT_TRUE(loop_->typed.empty());
    EXPECT_TRUE(loop_->held.empty());
    EXPECT_FALSE(loop_->menu);
}

TEST_F(SlvInputTest, TheMenuOpensEmptyHandedAndTheFocusLeavesAnOpenMenuAlone) {
    // 1 is held before Escape opens the menu.
    event(key_event(SDLK_1));
    event(key_event(SDLK_ESCAPE));
    ASSERT_TRUE(loop_->menu);
    EXPECT_TRUE(loop_->held.empty());  // "1" must be pressed again to count
    // Down moves the selection, so the focus check compares a value that has moved.
    event(key_event(SDLK_DOWN));
    const auto selected = loop_->menu->selection;
    event(focus_lost());
    ASSERT_TRUE(loop_->menu);
    EXPECT_EQ(loop_->menu->selection, selected);

    // With no menu open, losing focus opens one.
    loop_->menu.reset();
    event(focus_lost());
    EXPECT_TRUE(loop_->menu);
}

TEST_F(SlvInputTest, AltReturnInTheMenuTogglesFullscreenAndSelectsNothing) {
    // F1 opens the menu.
    event(key_event(SDLK_F1));
    ASSERT_TRUE(loop_->menu);
    // Pressed down, not a repeat, with left Alt held.
    event(key_event(SDLK_RETURN, true, false, KMOD_LALT));
    ASSERT_TRUE(loop_->menu);  // RESUME was not chosen
    // Only queued, as one setting change; apply_slv_changes below makes it take effect in
    // settings_ and in the menu's copy.
    ASSERT_EQ(loop_->pending.setting_changes.size(), 1u);
    EXPECT_EQ(loop_->pending.setting_changes[0].first, setting_id::fullscreen);

    auto sh = shell();
    main::apply_slv_changes(sh, *loop_);
    EXPECT_TRUE(settings_.fullscreen);
    EXPECT_TRUE(loop_->menu->settings.fullscreen);
}

TEST_F(SlvInputTest, VolumeChangesSetTheGainsAndAreSaved) {
    SilentAudio sound;
    audio_ = sound.device();
    struct Case {
        const char* name;
        std::uint8_t volume;
        bool muted;
        std::uint8_t id;
        std::uint8_t volume_after;
        std::uint32_t master;
    };
    // Stepping up at 10 stays at 10 and unmutes. Master gain is 256 at 10, 64 at 5, 23 at 3, and 0
    // at volume 0 or when muted. A crt change leaves both volume and mute alone, and a widescreen
    // change is not applied.
    const Case cases[] = {
        {"up at 10 stays and unmutes", 10, true, setting_id::volume_up, 10, 256},
        {"down to 5", 6, false, setting_id::volume_down, 5, 64},
        {"down at 0 stays", 0, false, setting_id::volume_down, 0, 0},
        {"muted by a change of another setting", 7, true, setting_id::crt, 7, 0},
        {"widescreen is no setting here", 3, false, setting_id::widescreen, 3, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings_.volume = c.volume;
        settings_.muted = c.muted;
        // Music and effects are fixed at 9 and 1, so their gains are 207 and 2 in every case.
        settings_.music_volume = 9;
        settings_.effects_volume = 1;
        const Settings before = settings_;
        // The value 1 is queued with each id.
        loop_->pending.setting_changes.emplace_back(c.id, std::uint8_t{1});
        auto sh = shell();
        main::apply_slv_changes(sh, *loop_);
        EXPECT_EQ(settings_.volume, c.volume_after);
        EXPECT_EQ(settings_.widescreen, before.widescreen);
        audio_->with_mixer([&c](AudioMixer& mixer) {
            EXPECT_EQ(mixer.master_gain(), c.master);
            EXPECT_EQ(mixer.music_gain(), 207u);
            EXPECT_EQ(mixer.effects_gain(), 2u);
        });
        // Reads the saved settings back from the configuration folder, to check that volume and
        // mute were written.
        const auto saved = morvi::read_file(dir_ / "config" / "morvi-native" / "settings.conf");
        ASSERT_TRUE(saved);
        const Settings read =
            Settings::parse({reinterpret_cast<const char*>(saved->data()), saved->size()});
        EXPECT_EQ(read.volume, settings_.volume);
        EXPECT_EQ(read.muted, settings_.muted);
    }
}

}  // namespace
