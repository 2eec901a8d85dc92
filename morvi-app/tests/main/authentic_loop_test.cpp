// The AUTHENTIC loop under SDL's dummy drivers on time of the test's own: the event table with
// the pause menu, the setting changes and their file, the ticks a pass may run, QUIT TO TITLE,
// STYLE back to modern, and the failed frames that end the run.
#include "morvi/app/main/authentic_loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "main/loop_events.hpp"
#include "morvi/app/present.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

namespace fs = std::filesystem;
using main::AuthenticLoop;
using main::Instant;
using main::Nanos;

using loop_events::key_event;
using loop_events::quit_event;
using loop_events::tick_time;

// Builds a controller button event on a zeroed SDL_Event, so every field but the type and the
// button stays 0. That includes cbutton.which, the 0 that later rows look up with InputId::of(0,
// ...). With down false it is the release.
SDL_Event button_event(Uint8 button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    return e;
}

// Builds a left- or right-stick motion event. The rows below push -30000 to move the selection up
// and 0 to bring the stick back to rest.
SDL_Event axis_event(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

// Carries only the window event code, such as SDL_WINDOWEVENT_FOCUS_LOST; the window id stays 0.
SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// The test game's data folder and a configuration folder of its own, a hidden window with a
// software renderer, and a clock that moves only when a step of the script says so.
class AuthenticLoopTest : public testing::Test {
protected:
    using Step = std::function<void(AuthenticLoop&)>;

    // The data folder receives every testkit file plus the title program and atg.prg. SDL starts
    // video and events under the dummy drivers that env_ set at construction. The window is hidden
    // and the renderer is software, so no display is needed. The final flush drops events left by
    // an earlier test, which the loop would otherwise read on its first pass.
    void SetUp() override {
        testkit::install_game();
        for (const auto& [name, bytes] : testkit::game_data_files()) write(data() / name, bytes);
        write(data() / "f_2.prg", testkit::TestGame::title_program());
        write(data() / "atg.prg", testkit::TestGame::atg());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("authentic test", 0, 0, 384, 272, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        presenter_.emplace(presenter_for(renderer_));
        settings_.presentation = Presentation::Authentic;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The presenter goes first because it holds a texture of a renderer, and renderers go before
    // their windows. The null checks cover a SetUp that stopped at a failed ASSERT before creating
    // everything. SDL_QuitSubSystem balances the SetUp call.
    void TearDown() override {
        presenter_.reset();
        if (other_renderer_) SDL_DestroyRenderer(other_renderer_);
        if (other_window_) SDL_DestroyWindow(other_window_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void.
    static Presenter presenter_for(SDL_Renderer* renderer) {
        auto picture = present::create_picture_texture(renderer);
        EXPECT_TRUE(picture.has_value());
        return Presenter(renderer, std::move(*picture));
    }

    // Textures made through a second renderer: every frame of the first one fails.
    void break_the_presenter() {
        // The old presenter is replaced, but the shell still hands the loop renderer_. Both new
        // handles stay in members so TearDown can destroy them.
        other_window_ = SDL_CreateWindow("other", 0, 0, 384, 272, SDL_WINDOW_HIDDEN);
        other_renderer_ = SDL_CreateRenderer(other_window_, -1, SDL_RENDERER_SOFTWARE);
        presenter_.emplace(presenter_for(other_renderer_));
    }

    // config() is XDG_CONFIG_HOME plus morvi-native; the tests read settings.conf back from there.
    fs::path data() const { return dir_ / "data"; }
    fs::path config() const { return dir_ / "config" / "morvi-native"; }

    // A failed write ends only this helper, not the SetUp that called it, yet the test is still
    // marked failed. The path is printed with the failure.
    static void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
        ASSERT_TRUE(fileio::write_atomic(path, bytes).has_value()) << path;
    }

    // The tests read settings_, m_ and notice_ after a run to see the loop's changes. The clock
    // reads now_, so time moves only in run. sleep records each nap instead of sleeping.
    // first_start always answers false. audio_ stays null unless a test sets it, which means no
    // sound device.
    main::AuthenticShell shell() {
        return main::AuthenticShell{
            .window = window_,
            .renderer = renderer_,
            .presenter = *presenter_,
            .settings = settings_,
            .bindings = bindings_,
            .controller = controller_,
            .refresh_multiple = m_,
            .audio = audio_,
            .data_folder = data(),
            .module_active = false,
            .notice = notice_,
            .started = Instant{},
            .first_start = [](const fs::path&) -> morvi::Result<bool> { return false; },
            .now = [this] { return now_; },
            .sleep = [this](Nanos nap) { naps_.push_back(nap); },
        };
    }

    // Runs the loop: after each pass the next step of the script runs, then the time moves
    // on by `advance_`; a script that runs out closes the window.
    morvi::Result<main::AuthenticOutcome> run(std::deque<Step> script) {
        // The shell is a local here so it outlives run_authentic. With run({nullptr, nullptr}),
        // passes one and two run null steps and pass three finds the script empty and pushes the
        // quit. That gives the 3 passes counted below.
        auto sh = shell();
        return main::run_authentic(sh, [&](AuthenticLoop& loop) {
            ++passes_;
            if (script.empty()) {
                push(quit_event());
            } else {
                auto step = std::move(script.front());
                script.pop_front();
                // An empty step does nothing, but the time still moves for that pass.
                if (step) step(loop);
            }
            // Time moves after the step, so the next pass sees now_ one advance_ later and owes
            // the loop that much time.
            now_ += advance_;
        });
    }

    // SDL_PushEvent returns 1 when the event was queued; 0 means a filter dropped it and a
    // negative value is an error.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // The event is captured by value, so the step can run after the caller's event is gone.
    static Step push_step(SDL_Event e) {
        return [e](AuthenticLoop&) { push(e); };
    }
    // Down and up are pushed in the same pass, so a press is complete within one pass and leaves
    // no key held.
    static Step press(SDL_Keycode key) {
        return [key](AuthenticLoop&) {
            push(key_event(key));
            push(key_event(key, false));
        };
    }

    // dir_ is declared before env_, so the folder exists when env_ points XDG_CONFIG_HOME into it,
    // and both exist before SetUp starts SDL.
    testkit::TempDir dir_;
    testkit::EnvScope env_{{{"SDL_VIDEODRIVER", "dummy"},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"XDG_CONFIG_HOME", (dir_ / "config").string()}}};
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Window* other_window_ = nullptr;
    SDL_Renderer* other_renderer_ = nullptr;
    std::optional<Presenter> presenter_;
    Settings settings_;
    Bindings bindings_;
    main::ControllerState controller_;
    // The shell's refresh_multiple. ChangeTable sets it to 7 and expects the fullscreen change to
    // clear it.
    std::uint32_t m_ = 0;
    std::string notice_;
    // The shell's started time is Instant{}, so the clock begins 100 seconds after it.
    Instant now_{std::chrono::seconds(100)};
    // Each pass moves the clock by one tick_time by default, so the loop owes one tick per pass.
    Nanos advance_ = tick_time;
    audio::Device* audio_ = nullptr;
    std::vector<Nanos> naps_;
    int passes_ = 0;
};

// True while the game's phase variant holds the title phase.
bool in_phase_title(const AuthenticLoop& loop) {
    return std::holds_alternative<authentic::Title>(loop.game->phase);
}

TEST_F(AuthenticLoopTest, ClosingTheWindowEndsTheRunAndSaysItStarted) {
    testing::internal::CaptureStdout();
    // Two empty steps, then the empty script pushes the quit: 3 passes in all.
    const auto r = run({nullptr, nullptr});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->quit);
    EXPECT_EQ(passes_, 3);
    EXPECT_NE(out.find("AUTHENTIC presentation: the original program runs from its title "
                       "program\n"),
              std::string::npos)
        << out;
}

// Every row's act runs in one pass and its expect runs in the next, after the loop has handled the
// pushed events.
TEST_F(AuthenticLoopTest, MenuKeysButtonsAndFocus) {
    // Each row: what happens, then what the next pass finds.
    struct Row {
        const char* what;
        Step act;
        std::function<void(const AuthenticLoop&)> expect;
    };
    // Checks only whether a menu is open.
    const auto menu_open = [](bool open) {
        return [open](const AuthenticLoop& loop) { EXPECT_EQ(loop.menu.has_value(), open); };
    };
    // Checks whether the loop counts the key as held.
    const auto held = [](SDL_Keycode key, bool is) {
        return [key, is](const AuthenticLoop& loop) {
            EXPECT_EQ(loop.held.contains(InputId::key(key)), is);
        };
    };
    const std::vector<Row> rows{
        {"a key is held while the menu is closed", push_step(key_event(SDLK_a)),
         held(SDLK_a, true)},
        {"and let go", push_step(key_event(SDLK_a, false)), held(SDLK_a, false)},
        {"a repeat of F10 opens nothing", push_step(key_event(SDLK_F10, true, true)),
         menu_open(false)},
        {"F10 opens PAUSED over the game and lets go of held keys",
         [](AuthenticLoop&) {
             // d goes in before F10, so it is held when the menu opens; the expectation shows the
             // menu let go of it.
             push(key_event(SDLK_d));
             push(key_event(SDLK_F10));
         },
         [](const AuthenticLoop& loop) {
             // The menu opens on its main screen over the game. Restarting the stage is not
             // offered, and with audio_ null the menu knows there is no sound device.
             ASSERT_TRUE(loop.menu.has_value());
             EXPECT_EQ(loop.menu->screen, MenuScreen::Main);
             EXPECT_TRUE(loop.menu->in_game);
             EXPECT_FALSE(loop.menu->sound_device) << "without a sound device the menu says so";
             EXPECT_FALSE(loop.menu->restart_stage_allowed);
             EXPECT_FALSE(loop.held.contains(InputId::key(SDLK_d)));
         }},
        {"keys in the menu are menu inputs, not held", press(SDLK_DOWN),
         [](const AuthenticLoop& loop) {
             // DOWN moved the selection from 0 to 1, and the menu used the key instead of holding
             // it.
             EXPECT_EQ(loop.menu->selection, 1u);
             EXPECT_FALSE(loop.held.contains(InputId::key(SDLK_DOWN)));
         }},
        {"the controller's Back is no menu input",
         push_step(button_event(SDL_CONTROLLER_BUTTON_BACK)),
         [](const AuthenticLoop& loop) {
             // The selection is still the 1 that DOWN left, so Back moved nothing.
             ASSERT_TRUE(loop.menu.has_value());
             EXPECT_EQ(loop.menu->selection, 1u);
         }},
        {"the left stick moves the selection",
         push_step(axis_event(SDL_CONTROLLER_AXIS_LEFTY, -30000)),
         [](const AuthenticLoop& loop) { EXPECT_EQ(loop.menu->selection, 0u); }},
        {"Back closes PAUSED", push_step(key_event(SDLK_ESCAPE)), menu_open(false)},
        {"the controller's Back opens it",
         [](AuthenticLoop&) {
             // Returns the stick, left at -30000 by an earlier row, to rest before Back opens the
             // menu.
             push(axis_event(SDL_CONTROLLER_AXIS_LEFTY, 0));
             push(button_event(SDL_CONTROLLER_BUTTON_BACK));
         },
         menu_open(true)},
        {"RESUME", press(SDLK_RETURN), menu_open(false)},
        {"another button is held", push_step(button_event(SDL_CONTROLLER_BUTTON_A)),
         [](const AuthenticLoop& loop) {
             // The zeroed event's controller id 0 is the one looked up here.
             EXPECT_TRUE(loop.held.contains(InputId::of(0, SDL_CONTROLLER_BUTTON_A)));
         }},
        {"losing the focus lets go and opens the menu",
         push_step(window_event(SDL_WINDOWEVENT_FOCUS_LOST)),
         [](const AuthenticLoop& loop) {
             // Losing focus does both: it opens the menu and releases button A.
             EXPECT_TRUE(loop.menu.has_value());
             EXPECT_FALSE(loop.held.contains(InputId::of(0, SDL_CONTROLLER_BUTTON_A)));
         }},
        {"RESUME again", press(SDLK_RETURN), menu_open(false)},
        {"F1 on the title opens the menu", press(SDLK_F1), menu_open(true)},
        {"RESUME, and the high-score program waits for a key",
         [](AuthenticLoop& loop) {
             // Three ticks of key wait make the game wait for a key, which the next row relies on.
             push(key_event(SDLK_RETURN));
             loop.game->key_wait_ticks = 3;
         },
         menu_open(false)},
        {"then F1 is a C64 key",
         [](AuthenticLoop& loop) {
             // Set again just before F1, so the wait is in force when the loop handles the key.
             loop.game->key_wait_ticks = 3;
             push(key_event(SDLK_F1));
         },
         [](const AuthenticLoop& loop) {
             // During a key wait F1 reaches the game as a held key and opens no menu.
             EXPECT_FALSE(loop.menu.has_value());
             EXPECT_TRUE(loop.held.contains(InputId::key(SDLK_F1)));
         }},
    };
    // seen is set by any step that runs; the final check proves the script was reached at all.
    std::deque<Step> script;
    const AuthenticLoop* seen = nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Step i checks row i-1 and then acts on row i. rows and seen are captured by reference
        // and outlive the run, which ends in this scope.
        script.push_back([&rows, i, &seen](AuthenticLoop& loop) {
            seen = &loop;
            if (i > 0) {
                SCOPED_TRACE(rows[i - 1].what);
                rows[i - 1].expect(loop);
            }
            rows[i].act(loop);
        });
    }
    // One extra step checks the last row's expectation. After it the script is empty and the
    // window closes.
    script.push_back([&rows](AuthenticLoop& loop) {
        SCOPED_TRACE(rows.back().what);
        rows.back().expect(loop);
    });
    // The rows reference the fixture only through the loop and push, so moving the script into run
    // is enough.
    const auto r = run(std::move(script));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->quit);
    EXPECT_NE(seen, nullptr);
}

// Trace: F11 turns fullscreen on; a repeat of F11 leaves it on; Alt+Return turns it off. The
// settings file ends with the last state.
TEST_F(AuthenticLoopTest, FullscreenKeysToggleOnceAndOpenNoMenu) {
    settings_.fullscreen = false;
    bool after_f11 = false;
    bool after_repeat = false;
    bool after_alt_return = false;
    const auto r = run({
        push_step(key_event(SDLK_F11)),
        [&](AuthenticLoop& loop) {
            // Read in the pass after F11, once the loop has handled it.
            after_f11 = settings_.fullscreen;
            EXPECT_FALSE(loop.menu.has_value());
            // The third argument marks the event as a key repeat.
            push(key_event(SDLK_F11, true, true));
        },
        [&](AuthenticLoop&) {
            after_repeat = settings_.fullscreen;
            // Return with left Alt held is the fullscreen key; the next step checks it was not
            // held as game input.
            push(key_event(SDLK_RETURN, true, false, KMOD_LALT));
        },
        [&](AuthenticLoop& loop) {
            after_alt_return = settings_.fullscreen;
            EXPECT_FALSE(loop.menu.has_value());
            EXPECT_FALSE(loop.held.contains(InputId::key(SDLK_RETURN)));
        },
    });
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(after_f11);
    EXPECT_TRUE(after_repeat) << "a repeat changes nothing";
    EXPECT_FALSE(after_alt_return);
    // The file is read after the run, so it holds the state from the last save.
    const auto file = morvi::read_file(config() / "settings.conf");
    ASSERT_TRUE(file.has_value());
    EXPECT_NE(std::string(file->begin(), file->end()).find("fullscreen = false"),
              std::string::npos);
}

// One row per setting change: the change id and argument, the settings before, and what must
// follow.
struct LoopChangeCase {
    std::uint8_t id;
    std::uint8_t arg;
    std::function<void(Settings&)> before;
    std::function<void(const Settings&)> expect;
};

// Calls apply_authentic_change directly, with no loop. Each row starts from default Settings. The
// numbers show the ends hold: id 8 with music at 0 keeps 0 and id 11 with effects at 10 keeps 10.
// Id 9 raises music from 9 to 10 and id 10 lowers effects from 5 to 4. Ids 1 and 2 both clear
// muted, keeping volume at 0 and at 10.
TEST_F(AuthenticLoopTest, ChangeTable) {
    const std::vector<LoopChangeCase> cases{
        {1, 0, [](Settings& s) { s.muted = true, s.volume = 0; },
         [](const Settings& s) {
             EXPECT_FALSE(s.muted);
             EXPECT_EQ(s.volume, 0);
         }},
        {2, 0, [](Settings& s) { s.muted = true, s.volume = 10; },
         [](const Settings& s) {
             EXPECT_FALSE(s.muted);
             EXPECT_EQ(s.volume, 10);
         }},
        {3, 1, [](Settings& s) { s.scaling = ScalingMode::Fill; },
         [](const Settings& s) { EXPECT_EQ(s.scaling, ScalingMode::Integer); }},
        {3, 0, [](Settings& s) { s.scaling = ScalingMode::Integer; },
         [](const Settings& s) { EXPECT_EQ(s.scaling, ScalingMode::Fill); }},
        {4, 0, [](Settings& s) { s.widescreen = Widescreen::Off; },
         [](const Settings& s) { EXPECT_EQ(s.widescreen, Widescreen::On); }},
        {5, 0, [](Settings& s) { s.crt = Crt::On; },
         [](const Settings& s) { EXPECT_EQ(s.crt, Crt::Off); }},
        {6, 0, [](Settings& s) { s.winner = WinnerRule::Score; },
         [](const Settings& s) { EXPECT_EQ(s.winner, WinnerRule::Furthest); }},
        {7, 0, [](Settings& s) { s.display_50hz = Display50Hz::Auto; },
         [](const Settings& s) { EXPECT_EQ(s.display_50hz, Display50Hz::Off); }},
        {8, 0, [](Settings& s) { s.music_volume = 0; },
         [](const Settings& s) { EXPECT_EQ(s.music_volume, 0); }},
        {9, 0, [](Settings& s) { s.music_volume = 9; },
         [](const Settings& s) { EXPECT_EQ(s.music_volume, 10); }},
        {10, 0, [](Settings& s) { s.effects_volume = 5; },
         [](const Settings& s) { EXPECT_EQ(s.effects_volume, 4); }},
        {11, 0, [](Settings& s) { s.effects_volume = 10; },
         [](const Settings& s) { EXPECT_EQ(s.effects_volume, 10); }},
        {12, 0, [](Settings& s) { s.menu_sounds = MenuSounds::Off; },
         [](const Settings& s) { EXPECT_EQ(s.menu_sounds, MenuSounds::Classic); }},
        {12, 1, [](Settings& s) { s.menu_sounds = MenuSounds::Classic; },
         [](const Settings& s) { EXPECT_EQ(s.menu_sounds, MenuSounds::Off); }},
        {13, 0, [](Settings& s) { s.mode = PlayMode::Original, s.smooth_motion = false; },
         [](const Settings& s) {
             // From Original, id 13 gives Enhanced with smooth motion. The next row shows a second
             // id 13 turning smooth motion off and keeping Enhanced.
             EXPECT_EQ(s.mode, PlayMode::Enhanced);
             EXPECT_TRUE(s.smooth_motion);
         }},
        {13, 0, [](Settings& s) { s.mode = PlayMode::Enhanced, s.smooth_motion = true; },
         [](const Settings& s) {
             EXPECT_EQ(s.mode, PlayMode::Enhanced);
             EXPECT_FALSE(s.smooth_motion);
         }},
        {14, 0, [](Settings& s) { s.presentation = Presentation::Authentic; },
         [](const Settings& s) { EXPECT_EQ(s.presentation, Presentation::Modern); }},
        {15, 0, [](Settings& s) { s.update_check = UpdateCheck::Auto; },
         [](const Settings& s) { EXPECT_EQ(s.update_check, UpdateCheck::Off); }},
    };
    // Made once; reassigning settings_ per row is seen through the shell.
    auto sh = shell();
    for (const auto& c : cases) {
        // Puts the row's id and arg on any failure inside the row.
        SCOPED_TRACE(testing::Message() << "id " << int{c.id} << " arg " << int{c.arg});
        settings_ = Settings{};
        c.before(settings_);
        main::apply_authentic_change(sh, c.id, c.arg);
        c.expect(settings_);
    }
    // Fullscreen under the dummy driver: the window follows, never an exclusive mode.
    settings_ = Settings{};
    // 7 makes the fullscreen change's reset of refresh_multiple visible.
    m_ = 7;
    // Id 0 toggles fullscreen: the first call turns it on, the second off.
    main::apply_authentic_change(sh, 0, 0);
    EXPECT_TRUE(settings_.fullscreen);
    EXPECT_EQ(m_, 0u);
    main::apply_authentic_change(sh, 0, 0);
    EXPECT_FALSE(settings_.fullscreen);
}

// After F10 the selection starts on RESUME. DOWN DOWN RETURN enters OPTIONS, DOWN DOWN RETURN
// enters GENERAL, and DOWN lands on STYLE, selection 1. RIGHT in pass 9's step switches to modern.
// passes_ of 9 means the loop returned in the pass that handled RIGHT, before running the callback
// again.
TEST_F(AuthenticLoopTest, StyleModernInTheMenuEndsTheLoopAfterTheChangeIsSaved) {
    notice_ = "EARLIER";
    // PAUSED: RESUME, CONTROLS, OPTIONS; OPTIONS: VIDEO, SOUND, GENERAL; GENERAL: WINNER, STYLE.
    std::deque<Step> script{press(SDLK_F10)};
    // One press per pass, so each key is handled with the menu screen the previous key left.
    for (const SDL_Keycode key :
         {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN}) {
        script.push_back(press(key));
    }
    script.push_back([](AuthenticLoop& loop) {
        ASSERT_TRUE(loop.menu.has_value());
        EXPECT_EQ(loop.menu->screen, MenuScreen::General);
        EXPECT_EQ(loop.menu->selection, 1u);
        push(key_event(SDLK_RIGHT));
    });
    const auto r = run(std::move(script));
    ASSERT_TRUE(r.has_value()) << r.error();
    // The run does not end as a quit: the loop leaves so the main loop can take over.
    EXPECT_FALSE(r->quit) << "the main loop takes over";
    EXPECT_EQ(passes_, 9);
    EXPECT_EQ(settings_.presentation, Presentation::Modern);
    // The loop left the shell's notice untouched.
    EXPECT_EQ(notice_, "EARLIER");
    const auto file = morvi::read_file(config() / "settings.conf");
    ASSERT_TRUE(file.has_value());
    // The change was saved before the loop returned.
    EXPECT_NE(std::string(file->begin(), file->end()).find("presentation = modern"),
              std::string::npos);
}

TEST_F(AuthenticLoopTest, SettingsThatCannotBeSavedAreToldInTheMenu) {
    // A folder in the file's place makes the save fail.
    fs::create_directories(config() / "settings.conf");  // a folder where the file would go
    testing::internal::CaptureStderr();
    std::optional<std::string> notice;
    // F10 opens the menu; F11 changes a setting whose save fails; the third step reads the menu's
    // notice.
    const auto r = run({
        press(SDLK_F10),
        push_step(key_event(SDLK_F11)),
        [&](AuthenticLoop& loop) {
            ASSERT_TRUE(loop.menu.has_value());
            notice = loop.menu->notice;
        },
    });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(notice, "COULD NOT SAVE THE SETTINGS");
    EXPECT_NE(err.find("morvi-app: could not save the settings to "), std::string::npos) << err;
}

// Each count reads the Pause phase's tick counter and starts a fresh Pause, so each value is the
// ticks run in the pass just before it. Trace: 1, 1, then 5 after the one-second stall rather than
// all the ticks in a second, then 1. F10 gives 0 twice, including after another second. After
// ESCAPE the value is 1, not 5, because the menu's second was never owed.
TEST_F(AuthenticLoopTest, AtMostFiveTicksAPassAndNoneWhileTheMenuIsOpen) {
    std::vector<std::uint32_t> pause_ticks;
    const auto count = [&pause_ticks](AuthenticLoop& loop) {
        pause_ticks.push_back(std::get<authentic::Pause>(loop.game->phase).pause_ticks);
        loop.game->phase = authentic::Pause{};
    };
    std::deque<Step> script{
        [](AuthenticLoop& loop) { loop.game->phase = authentic::Pause{}; },
        count,  // one period: one tick
        [&](AuthenticLoop& loop) {
            count(loop);
            advance_ = std::chrono::seconds(1);
        },
        [&](AuthenticLoop& loop) {
            count(loop);  // after a one-second stall: five
            advance_ = tick_time;
        },
        [&](AuthenticLoop& loop) {
            count(loop);
            push(key_event(SDLK_F10));
        },
        [&](AuthenticLoop& loop) {
            count(loop);
            advance_ = std::chrono::seconds(1);
        },
        [&](AuthenticLoop& loop) {
            count(loop);
            EXPECT_EQ(loop.clock.owed, Nanos(0)) << "the menu owes no time";
            push(key_event(SDLK_ESCAPE));
            advance_ = tick_time;
        },
        count,
    };
    const auto r = run(std::move(script));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(pause_ticks, (std::vector<std::uint32_t>{1, 1, 5, 1, 0, 0, 1}));
}

// With advance_ at 0 the clock never moves, so no tick is owed and every pass naps. Every nap must
// be positive and at most one millisecond.
TEST_F(AuthenticLoopTest, AnIdlePassNapsAtMostAMillisecond) {
    advance_ = Nanos(0);
    const auto r = run({nullptr, nullptr});
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_FALSE(naps_.empty());
    for (const Nanos nap : naps_) {
        EXPECT_GT(nap, Nanos(0));
        EXPECT_LE(nap, Nanos(1'000'000));
    }
}

// SDL hands the dropped text to the receiver, which must free it even when it ignores the drop;
// the leak check at the end of a sanitizer run sees a text left behind.
TEST_F(AuthenticLoopTest, DroppedFilesAndTextsAreIgnoredAndFreed) {
    // The file text is made with SDL_strdup so the receiver can free it with SDL_free. Each drop
    // sends one file and one text.
    const auto drop = [](AuthenticLoop&) {
        for (const Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT}) {
            SDL_Event e{};
            e.type = type;
            e.drop.file = SDL_strdup("/somewhere/disk.g64");
            push(e);
        }
    };
    // A drop must neither open nor close the menu nor leave the title phase.
    const auto unchanged = [](bool menu_open) {
        return [menu_open](AuthenticLoop& loop) {
            EXPECT_EQ(loop.menu.has_value(), menu_open);
            EXPECT_TRUE(in_phase_title(loop));
        };
    };
    // Drops are tried once with the menu closed and once with it open after F10.
    const auto r = run({drop, unchanged(false), press(SDLK_F10), drop, unchanged(true)});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->quit);
}

// Trace: the game is put in Pause, leaving the title. F10, then UP wraps from RESUME to QUIT TO
// TITLE and RETURN asks to confirm. LEFT moves from NO to YES and RETURN confirms. The game is
// back in its title phase with no menu and no key wait.
TEST_F(AuthenticLoopTest, QuitToTitleStartsThePresentationAgain) {
    const auto r = run({
        [](AuthenticLoop& loop) { loop.game->phase = authentic::Pause{}; },
        press(SDLK_F10),
        [](AuthenticLoop& loop) {
            EXPECT_FALSE(in_phase_title(loop));
            push(key_event(SDLK_UP));  // RESUME wraps to QUIT TO TITLE
            push(key_event(SDLK_RETURN));
        },
        [](AuthenticLoop& loop) {
            ASSERT_TRUE(loop.menu.has_value());
            EXPECT_EQ(loop.menu->screen, MenuScreen::QuitConfirm);
            push(key_event(SDLK_LEFT));  // from NO to YES
            push(key_event(SDLK_RETURN));
        },
        [](AuthenticLoop& loop) {
            EXPECT_TRUE(in_phase_title(loop));
            EXPECT_FALSE(loop.menu.has_value());
            EXPECT_EQ(loop.game->key_wait_ticks, authentic::no_key_wait);
        },
    });
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->quit);
}

TEST_F(AuthenticLoopTest, ThePhaseSoundGoesToTheMusicPlayerAloneAndTheMenuSilencesIt) {
    // Audio is started only here, under the dummy driver from env_.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // Volumes below 10 would split the sound in the main loop; here it never is.
    settings_.music_volume = 3;
    settings_.volume = 5;
    // The device is opened with the fixture's settings, so its master gain starts from volume 5.
    auto opened = audio::open_device(main::audio_settings(settings_));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    audio::Device& device = **opened;
    struct Seen {
        bool mix_second = true;
        bool live = false;
        std::size_t queued = 0;
        std::uint32_t master = 0;
    };
    // Reads the mixer under the device's with_mixer, the way the other tests do.
    const auto look = [&device] {
        Seen seen;
        device.with_mixer([&seen](AudioMixer& mixer) {
            seen.mix_second = mixer.mix_second();
            seen.live = mixer.music().live();
            seen.queued = mixer.music().queued();
            seen.master = mixer.master_gain();
        });
        return seen;
    };
    std::vector<Seen> seen;
    // The shell copies audio_ when run builds it, so this must come before run.
    audio_ = &device;
    // The title's music starts with its picture; here at once, and a dozen ticks later it
    // plays.
    std::deque<Step> script{[](AuthenticLoop& loop) {
        // Starts the title music at once instead of waiting for its picture.
        std::get<authentic::Title>(loop.game->phase).machine->music_on = true;
    }};
    // Pads with empty steps to twelve, giving the music eleven more passes before the first look.
    script.resize(12);
    script.insert(script.end(),
                  {
                      [&](AuthenticLoop&) { seen.push_back(look()); },
                      [&](AuthenticLoop& loop) { loop.pending.setting_changes.emplace_back(2, 0); },
                      [&](AuthenticLoop&) {
                          seen.push_back(look());
                          push(key_event(SDLK_F10));
                      },
                      [&](AuthenticLoop&) { seen.push_back(look()); },
                  });
    const auto r = run(std::move(script));
    // The device is closed before audio is shut down; the loop that used it has already returned.
    opened->reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(seen.size(), 3u);
    // In all three looks, before and after the volume change and with the menu opened, only the
    // music player is live.
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.mix_second);
        EXPECT_TRUE(s.live);
    }
    EXPECT_GT(seen[0].queued, 0u) << "the title's writes wait before the live registers";
    EXPECT_EQ(seen[0].master, audio::level_gain(5));
    // Change (2, 0) raised the volume from 5 to 6, and the mixer's master gain followed.
    EXPECT_EQ(seen[1].master, audio::level_gain(6)) << "a volume change reaches the mixer";
    EXPECT_EQ(settings_.volume, 6);
}

TEST_F(AuthenticLoopTest, The151stFailedFrameInARowEndsTheRunWithItsError) {
    // From here every frame fails.
    break_the_presenter();
    testing::internal::CaptureStderr();
    // Nothing closes the window: only the failures end the run.
    const auto r = run(std::deque<Step>(200));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
    // passes_ of 150 with 151 failed frames means the 151st failure ended the run before its
    // callback ran.
    EXPECT_EQ(passes_, 150) << "150 failures in a row go on";
    EXPECT_EQ(presenter_->failed_frames, 151u);
    EXPECT_NE(err.find("morvi-app: a frame could not be drawn ("), std::string::npos) << err;
}

}  // namespace
