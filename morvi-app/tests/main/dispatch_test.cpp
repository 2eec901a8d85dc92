// The menu's requests as the loops take them: the main loop's dispatcher over every action,
// the AUTHENTIC and edition loops' dispatchers, saving the controls, each setting change with
// its save and the mixer's volumes, and the deferred step's order.
#include "morvi/app/main/dispatch.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/quit.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/suspend.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "silent_audio.hpp"
#include "two_players.hpp"

namespace {

namespace fs = std::filesystem;
namespace act = menu_action;
using main::PendingActions;

// What one action leaves: the pending requests as expected, and whether the menu is still open.
struct ActionCase {
    const char* name;
    MenuAction action;
    std::function<void(PendingActions&)> expect;  // applied to a fresh record
    // Whether the dispatcher left the menu open after the action.
    bool menu_open;
};

// One entry shared by the NameEntered case and its expectation, so the two compare equal.
const ScoreEntry named{"ANNA", 1200, 3};

// One case for each action; the main dispatcher closes the menu only for NewGame, Resume,
// RestartStage and RestartGame, and records nothing for None, Resume and SaveControls.
std::vector<ActionCase> action_cases() {
    return {
        {"None", act::None{}, [](PendingActions&) {}, true},
        {"NewGame two", act::NewGame{1}, [](PendingActions& p) { p.new_game = 1; }, false},
        {"NewGame one", act::NewGame{0}, [](PendingActions& p) { p.new_game = 0; }, false},
        {"Continue", act::Continue{2},
         [](PendingActions& p) {
             p.continue_requested = true;
             p.continue_players = 2;
         },
         true},
        {"Resume", act::Resume{}, [](PendingActions&) {}, false},
        {"RestartStage", act::RestartStage{}, [](PendingActions& p) { p.restart_stage = true; },
         false},
        {"RestartGame", act::RestartGame{}, [](PendingActions& p) { p.restart_game = true; },
         false},
        {"QuitToTitle", act::QuitToTitle{}, [](PendingActions& p) { p.quit_to_title = true; },
         true},
        {"Quit", act::Quit{}, [](PendingActions& p) { p.quit = true; }, true},
        {"SaveControls", act::SaveControls{}, [](PendingActions&) {}, true},
        {"CheckForUpdates", act::CheckForUpdates{},
         [](PendingActions& p) { p.check_for_updates = true; }, true},
        {"Host same time", act::Host{1}, [](PendingActions& p) { p.host_same_time = 1; }, true},
        {"Host take turns", act::Host{0}, [](PendingActions& p) { p.host_same_time = 0; }, true},
        {"StartSearch", act::StartSearch{}, [](PendingActions& p) { p.start_search = true; }, true},
        {"Join", act::Join{"10.0.0.2:47064"},
         [](PendingActions& p) { p.join_address = "10.0.0.2:47064"; }, true},
        {"StopNetwork", act::StopNetwork{}, [](PendingActions& p) { p.stop_network = true; }, true},
        {"CancelConnect", act::CancelConnect{}, [](PendingActions& p) { p.cancel_connect = true; },
         true},
        {"ChangeSetting", act::ChangeSetting{3, 1},
         [](PendingActions& p) {
             p.setting_changes = {{3, 1}};
         },
         true},
        {"NameEntered", act::NameEntered{named}, [](PendingActions& p) { p.name_entry = named; },
         true},
        {"InstallUpdate", act::InstallUpdate{}, [](PendingActions& p) { p.install_update = true; },
         true},
        {"AddModule", act::AddModule{}, [](PendingActions& p) { p.add_module = true; }, true},
        {"AddPreview", act::AddPreview{}, [](PendingActions& p) { p.add_preview = true; }, true},
        {"GiveDiskForAuthentic", act::GiveDiskForAuthentic{},
         [](PendingActions& p) { p.give_disk = true; }, true},
        {"PlayModule", act::PlayModule{"00112233aabbccdd"},
         [](PendingActions& p) { p.play_module = "00112233aabbccdd"; }, true},
        {"RemoveModule", act::RemoveModule{"00112233aabbccdd"},
         [](PendingActions& p) { p.remove_module = "00112233aabbccdd"; }, true},
        {"ToggleFavorite", act::ToggleFavorite{"00112233aabbccdd"},
         [](PendingActions& p) { p.favorite_toggles = {"00112233aabbccdd"}; }, true},
        {"CycleSort", act::CycleSort{}, [](PendingActions& p) { p.cycle_sort = true; }, true},
    };
}

// Compares the fields the cases set, one by one; a field added to PendingActions must be added
// here too, or no test notices when a dispatcher sets it.
bool same(const PendingActions& a, const PendingActions& b) {
    return a.setting_changes == b.setting_changes && a.favorite_toggles == b.favorite_toggles &&
           a.join_address == b.join_address && a.name_entry == b.name_entry &&
           a.play_module == b.play_module && a.remove_module == b.remove_module &&
           a.continue_requested == b.continue_requested &&
           a.continue_players == b.continue_players && a.start_search == b.start_search &&
           a.cancel_connect == b.cancel_connect && a.install_update == b.install_update &&
           a.stop_network == b.stop_network && a.quit_to_title == b.quit_to_title &&
           a.check_for_updates == b.check_for_updates && a.restart_stage == b.restart_stage &&
           a.restart_game == b.restart_game && a.quit == b.quit && a.add_module == b.add_module &&
           a.add_preview == b.add_preview && a.cycle_sort == b.cycle_sort &&
           a.give_disk == b.give_disk && a.new_game == b.new_game &&
           a.host_same_time == b.host_same_time;
}

// A menu that shows where it stands: a screen away from the main menu, with a notice.
MenuState open_menu() {
    // The Options screen and the EARLIER notice differ from a fresh menu, so a dispatcher that
    // resets or rewrites the menu is caught.
    MenuState menu = MenuState::paused_menu();
    menu.screen = MenuScreen::Options;
    menu.notice = "EARLIER";
    return menu;
}

class Dispatch : public testing::Test {
protected:
    testkit::TempDir config_;
    // Configuration files go to the temporary folder; config_ is declared first so it exists when
    // env_ is built.
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", config_.path().string()}}};
    Bindings bindings_;

    // The file Bindings::load reads back in the save test.
    fs::path controls() const { return config_.path() / "morvi-native" / "controls.conf"; }
};

TEST_F(Dispatch, MainLoopRecordsEveryActionAndClosesTheMenuForPlay) {
    for (const ActionCase& c : action_cases()) {
        SCOPED_TRACE(c.name);
        PendingActions pending;
        std::optional<MenuState> menu = open_menu();
        // The menu is passed as an optional by reference so a dispatcher can close it by emptying
        // it, or replace it.
        main::apply_menu_action(c.action, menu, pending, bindings_);
        PendingActions expected;
        c.expect(expected);
        EXPECT_TRUE(same(pending, expected));
        EXPECT_EQ(menu.has_value(), c.menu_open);
        // QuitToTitle is the one action whose menu is replaced rather than kept or closed.
        if (std::holds_alternative<act::QuitToTitle>(c.action)) {
            // The title menu at once, without the notice.
            ASSERT_TRUE(menu);
            EXPECT_EQ(*menu, MenuState::title_menu(std::nullopt));
        } else if (menu) {
            // Every other action that keeps the menu leaves it exactly as it was, screen and
            // notice included.
            EXPECT_EQ(*menu, open_menu());
        }
    }
}

TEST_F(Dispatch, LaterRequestsReplaceOrQueueBehindEarlierOnes) {
    PendingActions pending;
    std::optional<MenuState> menu = open_menu();
    for (const MenuAction& a : std::vector<MenuAction>{
             act::ChangeSetting{2, 0}, act::ChangeSetting{2, 0}, act::Join{"1.2.3.4"},
             act::Join{"5.6.7.8"}, act::ToggleFavorite{"a"}, act::ToggleFavorite{"a"}}) {
        // Each call adds to the same record, as several actions in one frame would.
        main::apply_menu_action(a, menu, pending, bindings_);
    }
    // Setting changes and favorite toggles queue even when repeated, so each is applied in turn,
    // while a second Join overwrites the first address.
    EXPECT_EQ(pending.setting_changes,
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{2, 0}, {2, 0}}));
    EXPECT_EQ(pending.join_address, "5.6.7.8");
    EXPECT_EQ(pending.favorite_toggles, (std::vector<std::string>{"a", "a"}));
}

TEST_F(Dispatch, SideLoopsTakeOnlyTheirFewActions) {
    using Dispatcher =
        void (*)(MenuAction, std::optional<MenuState>&, PendingActions&, const Bindings&);
    // Both side dispatchers share the main one's signature and are driven through the same table
    // of cases.
    const std::pair<const char*, Dispatcher> loops[] = {
        {"authentic", main::apply_authentic_menu_action},
        {"edition", main::apply_edition_menu_action}};
    for (const auto& [name, dispatch] : loops) {
        SCOPED_TRACE(name);
        const bool authentic = std::string(name) == "authentic";
        for (const ActionCase& c : action_cases()) {
            SCOPED_TRACE(c.name);
            PendingActions pending;
            std::optional<MenuState> menu = open_menu();
            dispatch(c.action, menu, pending, bindings_);
            PendingActions expected;
            // Side loops record only QuitToTitle, ChangeSetting and, in the AUTHENTIC loop alone,
            // GiveDiskForAuthentic; Resume and QuitToTitle close the menu, and every other action
            // leaves it open with nothing recorded.
            bool open = true;
            if (std::holds_alternative<act::Resume>(c.action)) open = false;
            if (std::holds_alternative<act::QuitToTitle>(c.action)) {
                expected.quit_to_title = true;
                open = false;
            }
            if (std::holds_alternative<act::ChangeSetting>(c.action)) {
                expected.setting_changes = {{3, 1}};
            }
            if (std::holds_alternative<act::GiveDiskForAuthentic>(c.action)) {
                expected.give_disk = authentic;
            }
            EXPECT_TRUE(same(pending, expected));
            EXPECT_EQ(menu.has_value(), open);
        }
    }
}

TEST_F(Dispatch, SaveControlsWritesTheFileOrTellsWhyAndKeepsTheMenu) {
    // A changed binding, so the saved file differs from the defaults.
    bindings_.keys[0][0] = SDLK_q;
    std::optional<MenuState> menu = open_menu();
    PendingActions pending;
    main::apply_menu_action(act::SaveControls{}, menu, pending, bindings_);
    // Success writes a file that loads back equal and leaves the notice alone.
    EXPECT_EQ(Bindings::load(controls()), bindings_);
    EXPECT_EQ(menu->notice, "EARLIER");

    // A folder in the file's place: the write fails, the notice says so in the main loop only.
    fs::remove(controls());
    // A folder with an entry inside at the file's path makes the write fail.
    fs::create_directories(controls() / "x");
    for (const bool main_loop : {true, false}) {
        SCOPED_TRACE(main_loop);
        menu = open_menu();
        testing::internal::CaptureStderr();
        if (main_loop) {
            main::apply_menu_action(act::SaveControls{}, menu, pending, bindings_);
        } else {
            main::apply_authentic_menu_action(act::SaveControls{}, menu, pending, bindings_);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind from position 0 returns 0 only when the capture starts with the message, so this
        // checks a prefix; the reason after the colon is not compared.
        EXPECT_EQ(
            err.rfind("morvi-app: could not save the controls to " + controls().string() + ": ", 0),
            0u)
            << err;
        ASSERT_TRUE(menu);
        // Both loops print the failure, but only the main loop puts it into the menu's notice.
        EXPECT_EQ(menu->notice, main_loop ? "COULD NOT SAVE THE CONTROLS" : "EARLIER");
    }
}

// --- setting changes ---

struct Gains {
    std::uint32_t master, music, effects;
    bool operator==(const Gains&) const = default;
};

// The gains a settings record should give: muting zeroes only the master gain, and each volume
// level goes through level_gain.
Gains gains_of(const Settings& s) {
    return {s.muted ? 0 : audio::level_gain(s.volume), audio::level_gain(s.music_volume),
            audio::level_gain(s.effects_volume)};
}

class SettingChanges : public testing::Test {
protected:
    // Builds a loop with a game at stage 1, a silent audio device and a paused menu; the hooks
    // record fullscreen calls and saves instead of touching a window or the disk.
    void SetUp() override {
        testkit::install_game();
        audio_.emplace();  // its mixer records the game's menu music
        loop_ = std::make_unique<main::LoopState>();
        loop_->state = GameState::new_at_stage(1);
        loop_->audio_device = audio_->device();
        loop_->sound_drivers.emplace();
        loop_->menu = MenuState::paused_menu();
        // The display hook returns 2 and the refresh hook 100, values the tests expect in the
        // clock's m and refresh_hz after a display change.
        hooks_.apply_fullscreen = [this](bool fullscreen, Display50Hz d) {
            fullscreen_calls_.emplace_back(fullscreen, d);
            return std::uint32_t{2};
        };
        hooks_.read_refresh = [] { return std::int32_t{100}; };
        hooks_.save = [this](const Settings& s, MenuState*) { saved_.push_back(s); };
    }

    // Reads the gains the mixer holds now, through the device's with_mixer callback.
    Gains mixer_gains() {
        Gains g{};
        loop_->audio_device->with_mixer([&g](AudioMixer& m) {
            g = {m.master_gain(), m.music_gain(), m.effects_gain()};
        });
        return g;
    }

    testkit::TempDir config_;
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", config_.path().string()}}};
    std::optional<SilentAudio> audio_;
    std::unique_ptr<main::LoopState> loop_;
    main::TickClock clock_;
    main::LoopHooks hooks_;
    std::vector<std::pair<bool, Display50Hz>> fullscreen_calls_;
    std::vector<Settings> saved_;
    Bindings bindings_;
};

// One change: the record before (from the defaults), the id and argument, the record after.
struct ChangeCase {
    const char* name;
    std::uint8_t id;
    std::uint8_t arg;
    void (*before)(Settings&);
    void (*after)(Settings&);
    // Whether the change must call apply_fullscreen and update the clock.
    bool applies_display;
};

// Ids as the cases use them: 0 fullscreen, 1 and 2 volume down and up, 3 picture size with arg 0
// backward and 1 forward, 4 widescreen, 5 screen filter, 6 winner, 7 50 Hz display, 8 and 9 music
// down and up, 10 and 11 effects down and up, 12 menu sounds, 13 smooth motion, 14 presentation,
// 15 update check.
const ChangeCase change_cases[] = {
    {"fullscreen on", 0, 0, [](Settings&) {}, [](Settings& s) { s.fullscreen = true; }, true},
    {"volume down unmutes", 1, 0, [](Settings& s) { s.muted = true; },
     [](Settings& s) { s.volume = 6; }, false},
    {"volume down stops at 0", 1, 0, [](Settings& s) { s.volume = 0; }, [](Settings&) {}, false},
    {"volume up at 10 stays but unmutes", 2, 0,
     [](Settings& s) {
         s.volume = 10;
         s.muted = true;
     },
     [](Settings&) {}, false},
    {"volume up", 2, 0, [](Settings& s) { s.volume = 4; }, [](Settings& s) { s.volume = 5; },
     false},
    {"picture size backward from integer is fill", 3, 0,
     [](Settings& s) { s.scaling = ScalingMode::Integer; },
     [](Settings& s) { s.scaling = ScalingMode::Fill; }, false},
    {"picture size forward from fill is integer", 3, 1,
     [](Settings& s) { s.scaling = ScalingMode::Fill; },
     [](Settings& s) { s.scaling = ScalingMode::Integer; }, false},
    {"widescreen on", 4, 0, [](Settings&) {}, [](Settings& s) { s.widescreen = Widescreen::On; },
     false},
    {"screen filter on", 5, 0, [](Settings&) {}, [](Settings& s) { s.crt = Crt::On; }, false},
    {"winner furthest", 6, 0, [](Settings&) {},
     [](Settings& s) { s.winner = WinnerRule::Furthest; }, false},
    {"50 Hz display off in a window", 7, 0, [](Settings&) {},
     [](Settings& s) { s.display_50hz = Display50Hz::Off; }, false},
    {"50 Hz display on in fullscreen", 7, 0,
     [](Settings& s) {
         s.fullscreen = true;
         s.display_50hz = Display50Hz::Off;
     },
     [](Settings& s) { s.display_50hz = Display50Hz::Auto; }, true},
    {"music down", 8, 0, [](Settings&) {}, [](Settings& s) { s.music_volume = 9; }, false},
    {"music up stops at 10", 9, 0, [](Settings&) {}, [](Settings&) {}, false},
    {"effects down stops at 0", 10, 0, [](Settings& s) { s.effects_volume = 0; }, [](Settings&) {},
     false},
    {"effects up", 11, 0, [](Settings& s) { s.effects_volume = 3; },
     [](Settings& s) { s.effects_volume = 4; }, false},
    {"menu sounds backward from off is classic", 12, 0,
     [](Settings& s) { s.menu_sounds = MenuSounds::Off; },
     [](Settings& s) { s.menu_sounds = MenuSounds::Classic; }, false},
    {"menu sounds forward", 12, 1, [](Settings&) {},
     [](Settings& s) { s.menu_sounds = MenuSounds::Classic; }, false},
    {"smooth motion from original mode", 13, 0, [](Settings& s) { s.smooth_motion = false; },
     [](Settings& s) {
         s.mode = PlayMode::Enhanced;
         s.smooth_motion = true;
     },
     false},
    {"smooth motion off in enhanced mode", 13, 0, [](Settings& s) { s.mode = PlayMode::Enhanced; },
     [](Settings& s) { s.smooth_motion = false; }, false},
    {"style authentic", 14, 0, [](Settings&) {},
     [](Settings& s) { s.presentation = Presentation::Authentic; }, false},
    {"update check off", 15, 0, [](Settings&) {},
     [](Settings& s) { s.update_check = UpdateCheck::Off; }, false},
};

TEST_F(SettingChanges, EachIdChangesTheRecordThenTheMixerTheMenuAndTheFileOnce) {
    for (const ChangeCase& c : change_cases) {
        SCOPED_TRACE(c.name);
        Settings before;
        before.volume = 7;  // the master gain tells each change apart from the last
        c.before(before);
        Settings expected = before;
        c.after(expected);
        // Volume ids 1 and 2 always clear the mute, even when the level is at its limit and stays,
        // as 10 going up does.
        if (c.id == 1 || c.id == 2) expected.muted = false;
        loop_->settings = before;
        // The mixer starts at the before record, so any gain the change alters shows against it;
        // volume down from 7 while muted gives volume 6 and a master gain no longer zero.
        loop_->audio_device->with_mixer(
            [&before](AudioMixer& m) { m.set_volumes(main::audio_settings(before)); });
        saved_.clear();
        fullscreen_calls_.clear();
        // A fresh clock, so m and refresh_hz show only what this change set.
        clock_ = main::TickClock{};

        ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, c.id, c.arg));

        EXPECT_EQ(loop_->settings, expected);
        ASSERT_EQ(saved_.size(), 1u);
        EXPECT_EQ(saved_[0], expected);
        // The change reaches the loop's settings, the one save and the copy the menu shows.
        EXPECT_EQ(loop_->menu->settings, expected);
        if (loop_->audio_device) {
            EXPECT_EQ(mixer_gains(), gains_of(expected));
        }
        if (c.applies_display) {
            ASSERT_EQ(fullscreen_calls_.size(), 1u);
            EXPECT_EQ(fullscreen_calls_[0],
                      std::make_pair(expected.fullscreen, expected.display_50hz));
            // m takes the display hook's 2 and refresh_hz the refresh hook's 100; a change with no
            // display call leaves m at 0.
            EXPECT_EQ(clock_.m, 2u);
            EXPECT_EQ(clock_.refresh_hz, 100);
        } else {
            EXPECT_TRUE(fullscreen_calls_.empty());
            EXPECT_EQ(clock_.m, 0u);
        }
    }
}

TEST_F(SettingChanges, AChangeIsWrittenToSettingsConf) {
    // The real save hook this time, so the change goes to settings.conf under the temporary
    // configuration folder.
    hooks_.save = main::save_settings;
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::crt, 0));
    const auto path = settings::settings_path();
    ASSERT_TRUE(path);
    // From the default, setting_id::crt with arg 0 turns the filter on, and a fresh load of the
    // file shows it.
    EXPECT_EQ(settings::load(path).crt, Crt::On);
}

TEST_F(SettingChanges, WidescreenReachesTheRunningGamesOnlyOutsideANetworkSession) {
    // A second running game, so the test sees whether both are changed.
    loop_->other = loop_->state;
    // Widescreen on sets wide_k to 6 on both games; the next toggle sets it back to 0.
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::widescreen, 0));
    EXPECT_EQ(loop_->state.wide_k, 6);
    EXPECT_EQ(loop_->other->wide_k, 6);
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::widescreen, 0));
    EXPECT_EQ(loop_->state.wide_k, 0);

    // With a session the setting still toggles and is saved, but the running games keep wide_k 0.
    loop_->session.emplace();
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::widescreen, 0));
    EXPECT_EQ(loop_->settings.widescreen, Widescreen::On);
    EXPECT_EQ(loop_->state.wide_k, 0);
    EXPECT_EQ(loop_->other->wide_k, 0);
}

// A hosted game answers the next player with the settings as they are now; the running games
// of a session keep theirs.
TEST_F(SettingChanges, WidescreenAndWinnerReachTheHostedGame) {
    loop_->host.emplace();
    // The host starts from the loop's settings; each change reaches it at once, and toggling both
    // again restores the starting values.
    loop_->host->configure(loop_->settings, "", std::nullopt);
    EXPECT_EQ(loop_->host->wide_byte, 0x00);
    EXPECT_EQ(loop_->host->winner_rule, 0);
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::widescreen, 0));
    EXPECT_EQ(loop_->host->wide_byte, 0xE0);
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::winner, 0));
    EXPECT_EQ(loop_->host->winner_rule, 1);
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::widescreen, 0));
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::winner, 0));
    EXPECT_EQ(loop_->host->wide_byte, 0x00);
    EXPECT_EQ(loop_->host->winner_rule, 0);
}

TEST_F(SettingChanges, MenuSoundsReachBothSoundUnits) {
    // Arg 1 moves forward to Classic; the drivers and each of their two units take the new mode.
    ASSERT_TRUE(main::apply_setting_change(*loop_, clock_, hooks_, setting_id::menu_sounds, 1));
    EXPECT_EQ(loop_->sound_drivers->menu_sounds(), MenuSounds::Classic);
    for (std::size_t u = 0; u < 2; ++u) {
        EXPECT_EQ(loop_->sound_drivers->unit(u).menu_sounds, MenuSounds::Classic);
        EXPECT_EQ(loop_->sound_drivers->unit(u).blip, 255);
    }
}

TEST_F(SettingChanges, QueuedChangesRunInOrderWithASaveEach) {
    loop_->settings.volume = 5;
    loop_->settings.muted = true;
    // Two volume ups and one picture size change: volume 5 becomes 6 then 7, the mute goes with
    // the first, and each change is saved on its own, so the first save holds 6.
    loop_->pending.setting_changes = {{2, 0}, {2, 0}, {3, 0}};
    const main::Instant start = main::Instant{} + main::Nanos(123);
    const auto out = main::run_deferred_step(*loop_, clock_, hooks_, start);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, main::DeferredOutcome::Continue);
    EXPECT_EQ(loop_->settings.volume, 7);
    EXPECT_FALSE(loop_->settings.muted);
    EXPECT_EQ(loop_->settings.scaling, ScalingMode::Integer);
    ASSERT_EQ(saved_.size(), 3u);
    EXPECT_EQ(saved_[0].volume, 6);
    // The queue is emptied and, with no other loop run, the clock's last instant moves to the
    // step's start.
    EXPECT_TRUE(loop_->pending.setting_changes.empty());
    EXPECT_EQ(clock_.last_instant, start);
}

TEST_F(SettingChanges, TheAuthenticPresentationRunsOnceWhenTheLastWordAsksForIt) {
    struct Case {
        const char* name;
        bool give_disk;
        Presentation from;  // the style change toggles this
        bool style_change;
        int runs;
    };
    // When a give-disk request and a style change are both queued, the style change decides: from
    // Authentic it turns the style to Modern and the presentation does not run; it never runs
    // twice in one step.
    const Case cases[] = {
        {"style to authentic with give disk", true, Presentation::Modern, true, 1},
        {"give disk, then style to modern", true, Presentation::Authentic, true, 0},
        {"give disk alone", true, Presentation::Modern, false, 1},
        {"style to authentic alone", false, Presentation::Modern, true, 1},
        {"nothing", false, Presentation::Modern, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        hooks_.run_authentic = [&runs]() -> morvi::Result<main::DeferredOutcome> {
            ++runs;
            return main::DeferredOutcome::Continue;
        };
        loop_->settings.presentation = c.from;
        loop_->pending.give_disk = c.give_disk;
        // A single style change toggles the presentation away from c.from.
        if (c.style_change) loop_->pending.setting_changes = {{setting_id::presentation, 0}};
        // Cleared so the check below sees whether this step set it.
        clock_.last_instant = {};
        const auto start = main::Instant{} + main::Nanos(5);
        ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, start));
        EXPECT_EQ(runs, c.runs);
        // The give-disk request is consumed whether or not the presentation ran.
        EXPECT_FALSE(loop_->pending.give_disk);
        // The clock moves on only when no other loop ran.
        EXPECT_EQ(clock_.last_instant == start, c.runs == 0);
    }
    // A quit or an error inside the presentation ends the main loop's iteration at once.
    hooks_.run_authentic = []() -> morvi::Result<main::DeferredOutcome> {
        return morvi::fail("boom");
    };
    // Quit is queued too, yet the error comes back instead of a Quit outcome, so the presentation
    // runs before the quit is handled.
    loop_->pending.give_disk = true;
    loop_->pending.quit = true;
    const auto out = main::run_deferred_step(*loop_, clock_, hooks_, {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "boom");
}

TEST_F(SettingChanges, EnteredNamesGoIntoTheTableAndTheMenuMovesOn) {
    // Two players wait for names: ANNA is entered now while FENLA's entry still pends.
    loop_->menu = MenuState::title_menu(std::nullopt);
    loop_->menu->screen = MenuScreen::NewHighScore;
    loop_->menu->pending_entries = {{"FENLA", 500, 2}};
    loop_->pending.name_entry = ScoreEntry{"ANNA", 900, 3};
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    // The second player still waits for a name.
    EXPECT_EQ(loop_->menu->screen, MenuScreen::NewHighScore);
    // Highlight 0 is ANNA's row, the first in the table.
    EXPECT_EQ(loop_->menu->highlight, 0u);
    loop_->menu->pending_entries.clear();
    loop_->menu->typed_name = "FEN";
    loop_->pending.name_entry = ScoreEntry{"FENLA", 500, 2};
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    EXPECT_EQ(loop_->menu->screen, MenuScreen::HighScores);
    // With the last name in, the menu shows HIGH SCORES with FENLA's 500 at index 1 below ANNA's
    // 900, and the file holds the same two entries.
    EXPECT_EQ(loop_->menu->highlight, 1u);
    ASSERT_EQ(loop_->scores.entries.size(), 2u);
    const auto file = scores::scores_path("");
    ASSERT_TRUE(file);
    EXPECT_EQ(scores::load(*file).entries, loop_->scores.entries);

    // A score that makes no place highlights nothing and leaves the screen.
    loop_->menu->screen = MenuScreen::Main;
    // A score of 0 finds no place: the highlight is cleared and the screen set just before stays
    // as it is.
    loop_->pending.name_entry = ScoreEntry{"ZERO", 0, 1};
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    EXPECT_EQ(loop_->menu->screen, MenuScreen::Main);
    EXPECT_FALSE(loop_->menu->highlight);
}

// Another run on the same folder filled the table while this one waited for a name: the entry
// goes into the file as it is now, where it finds no place, and HIGH SCORES shows the others.
TEST_F(SettingChanges, ANameWhosePlaceAnotherRunTookShowsTheTableWithoutIt) {
    const auto file = scores::scores_path("");
    ASSERT_TRUE(file);
    loop_->scores = scores::load(*file);
    std::string other_run;
    // Ten rows of 1000 written behind the loop's back leave no place for 900.
    for (int i = 0; i < 10; ++i) other_run += "1000 5 OTHER\n";
    ASSERT_TRUE(fileio::write_atomic(
        *file,
        std::span(reinterpret_cast<const std::uint8_t*>(other_run.data()), other_run.size())));

    loop_->menu = MenuState::title_menu(std::nullopt);
    loop_->menu->screen = MenuScreen::NewHighScore;
    loop_->pending.name_entry = ScoreEntry{"ANNA", 900, 3};
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    EXPECT_EQ(loop_->menu->screen, MenuScreen::HighScores);
    EXPECT_FALSE(loop_->menu->highlight);
    // The loop takes the table from the file rather than keeping its own older copy.
    EXPECT_EQ(loop_->scores, scores::load(*file));
    EXPECT_EQ(loop_->scores.entries.size(), 10u);
}

// --- CONTINUE ---

// A game in play some way into stage 2, saved for its player count.
GameState saved_game(bool two_players) {
    // 150 frames holding right move the game on from a fresh stage 2 before it is saved, so a
    // restored game is told apart from a new one.
    GameState game = GameState::new_at_stage(2);
    game.two_players = two_players;
    FrameInput right;
    right.right = 1;
    for (int n = 0; n < 150; ++n) game.step(right);
    EXPECT_TRUE(suspend::save_game("", suspend::game_identity(""), game));
    return game;
}

GameState title_game() {
    // A game on its title screen, as the loop has before CONTINUE.
    GameState title = GameState::new_game();
    title.screen = Screen::Title;
    return title;
}

TEST_F(SettingChanges, ContinueResumesBehindPausedOnlyForARowOfItsPlayerCount) {
    const GameState game = saved_game(true);
    loop_->state = title_game();
    loop_->menu = MenuState::title_menu(std::nullopt);
    // Housekeeping finds the one saved file and makes its row.
    loop_->saved_games = suspend::tidy_saved_games("", nullptr);
    // A held right key that CONTINUE must drop.
    loop_->held.insert(InputId::key(SDLK_RIGHT));
    ASSERT_EQ(loop_->saved_games.size(), 1u);
    const auto file = suspend::saved_game_path("", 2);

    // One player: no row of that count, nothing happens.
    loop_->pending.continue_requested = true;
    loop_->pending.continue_players = 1;
    // The row is for two players, so a request for one leaves the title and keeps the file for a
    // later try.
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    EXPECT_EQ(loop_->state.screen, Screen::Title);
    EXPECT_EQ(loop_->saved_games.size(), 1u);
    EXPECT_TRUE(fs::exists(*file));

    // In a network session CONTINUE does nothing either.
    loop_->session.emplace();
    loop_->pending.continue_requested = true;
    loop_->pending.continue_players = 2;
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    EXPECT_EQ(loop_->state.screen, Screen::Title);
    // The session is dropped so the last part runs outside one.
    loop_->session.reset();

    // Split sound drivers are present so the test can see CONTINUE clear them.
    loop_->split_drivers.emplace();
    loop_->pending.continue_requested = true;
    loop_->pending.continue_players = 2;
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    EXPECT_FALSE(loop_->pending.continue_requested);
    GameState expected = game;
    // The loaded game carries no sound record, so it is cleared from the saved one before
    // comparing.
    expected.sound.record.reset();
    EXPECT_TRUE(loop_->state == expected);
    // The row's player count of 2 sets two-player mode, and the menu becomes the in-game main
    // screen with the current settings.
    EXPECT_EQ(loop_->game_mode, main::GameMode::TwoPlayers);
    EXPECT_FALSE(loop_->split_drivers);
    ASSERT_TRUE(loop_->menu);
    EXPECT_TRUE(loop_->menu->in_game);
    EXPECT_EQ(loop_->menu->screen, MenuScreen::Main);
    EXPECT_EQ(loop_->menu->settings, loop_->settings);
    // A continued game is used up: its row and its file are gone.
    EXPECT_TRUE(loop_->saved_games.empty());
    EXPECT_FALSE(fs::exists(*file));
    // The held keys went, so the game does not run off when it resumes.
    main::gather_frame_input(*loop_);
    EXPECT_EQ(loop_->frame_input.right, 0);
}

TEST_F(SettingChanges, ADamagedSavedGameIsToldRemovedAndItsRowGoes) {
    saved_game(false);
    loop_->state = title_game();
    loop_->menu = MenuState::title_menu("OLD NOTICE");
    loop_->saved_games = suspend::tidy_saved_games("", nullptr);
    ASSERT_EQ(loop_->saved_games.size(), 1u);
    const auto file = suspend::saved_game_path("", 1);
    // Damaged after the start-up read its header: the last byte of the trailer flipped.
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(*file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Flipping every bit of the last byte damages the file after its row was built from the
    // header, so the damage is found only when CONTINUE reads it.
    bytes.back() = static_cast<std::uint8_t>(bytes.back() ^ 0xff);
    ASSERT_TRUE(fileio::write_atomic(*file, bytes));

    loop_->pending.continue_requested = true;
    loop_->pending.continue_players = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(main::run_deferred_step(*loop_, clock_, hooks_, {}));
    // The reason goes to stderr and into the notice, the damaged file and row are removed, and the
    // title game stays.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "morvi-app: could not continue the saved game: SAVED GAME REMOVED: DAMAGED\n");
    EXPECT_EQ(loop_->menu->notice, "SAVED GAME REMOVED: DAMAGED");
    EXPECT_FALSE(loop_->menu->in_game);
    EXPECT_EQ(loop_->state.screen, Screen::Title);
    EXPECT_TRUE(loop_->saved_games.empty());
    EXPECT_FALSE(fs::exists(*file));
}

TEST_F(SettingChanges, DeferredStepRunsNameThenSettingsThenContinueThenQuit) {
    const GameState game = saved_game(false);
    loop_->state = title_game();
    loop_->menu = MenuState::title_menu(std::nullopt);
    loop_->menu->screen = MenuScreen::NewHighScore;
    loop_->saved_games = suspend::tidy_saved_games("", nullptr);
    // All in one iteration, queued in the reverse of the order in which they run.
    std::optional<MenuState>& menu = loop_->menu;
    // Queued as Quit, Continue, ChangeSetting, NameEntered, yet they run name, settings, continue,
    // quit, so the order of the requests does not decide.
    for (const MenuAction& a : std::vector<MenuAction>{
             act::Quit{}, act::Continue{1}, act::ChangeSetting{setting_id::widescreen, 0},
             act::NameEntered{{"ANNA", 900, 3}}}) {
        main::apply_menu_action(a, menu, loop_->pending, bindings_);
    }
    const auto out = main::run_deferred_step(*loop_, clock_, hooks_, {});
    ASSERT_TRUE(out);
    // Quit is the outcome and its flag is cleared, after the other three ran.
    EXPECT_EQ(*out, main::DeferredOutcome::Quit);
    EXPECT_FALSE(loop_->pending.quit);
    // The name went in before CONTINUE replaced the menu with PAUSED...
    ASSERT_EQ(loop_->scores.entries.size(), 1u);
    ASSERT_TRUE(loop_->menu);
    EXPECT_TRUE(loop_->menu->in_game);
    EXPECT_EQ(loop_->menu->screen, MenuScreen::Main);
    // ...and widescreen changed the title game, not the continued one.
    EXPECT_EQ(loop_->settings.widescreen, Widescreen::On);
    // The continued game keeps the wide_k it was saved with, since widescreen changed only the
    // title game that CONTINUE then replaced.
    EXPECT_EQ(loop_->state.wide_k, game.wide_k);
    EXPECT_EQ(loop_->state.stage, 2u);
}

TEST_F(SettingChanges, AGameSavedOnQuitIsOfferedAndContinuedAtTheNextStart) {
    // A two-player game with the second player in play, in split-mode sound.
    GameState& game = loop_->state;
    // The second player is put in play, the menu closed, and split-mode drivers installed whose
    // music driver is a changed copy of the game's sound.
    second_player_in_play(game);
    loop_->menu.reset();
    Driver music = game.sound;
    music.a = 1;
    loop_->split_drivers = main::SplitDrivers{music, game.sound, false};
    GameState expected = game;
    // The save is expected to carry both split drivers and an empty record log, and the reload to
    // give them back as they were.
    expected.split_sound.emplace(music, game.sound);
    expected.sound.record.emplace();  // the continue step's empty log in split mode
    // Quitting with a game in play saves it.
    ASSERT_TRUE(main::quit_path(*loop_).saved);

    // The next start: housekeeping offers the row, CONTINUE reads the game back.
    auto next = std::make_unique<main::LoopState>();
    next->state = title_game();
    next->menu = MenuState::title_menu(std::nullopt);
    // A fresh loop state as at the next start; passing the menu lets housekeeping report to it.
    next->saved_games = suspend::tidy_saved_games("", &*next->menu);
    ASSERT_EQ(next->saved_games.size(), 1u);
    EXPECT_EQ(next->saved_games[0], (SavedGameRow{expected.stage, 1250, 123456, 2, 1}));
    main::sync_menu(*next);
    // After sync_menu the first main item is CONTINUE for two players.
    EXPECT_EQ(next->menu->main_items()[0], (MenuItem{MenuItemKind::Continue, 2}));
    main::apply_menu_action(act::Continue{2}, next->menu, next->pending, bindings_);
    ASSERT_TRUE(main::run_deferred_step(*next, clock_, hooks_, {}));
    // The continued game equals the one quit, split sound included, and its file is removed.
    EXPECT_TRUE(next->state == expected);
    EXPECT_EQ(next->game_mode, main::GameMode::TwoPlayers);
    EXPECT_FALSE(fs::exists(*suspend::saved_game_path("", 2)));
}

}  // namespace
