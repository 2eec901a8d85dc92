// The tick's sound hand-off: the menu units through the sound phases, split mode, the routing
// of a game's logged driver calls onto the split pair, the pair's life across menus and saved
// games, and the music timeline recorded without holding the audio lock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "morvi/app/main/loop.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/driver_pair.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "silent_audio.hpp"

namespace {

using driver_call::Call;
using driver_call::Resume;
using main::SoundPhase;

// A driver of the game's image that logs every call made on it.
Driver recording_driver() {
    Driver d(data::game_data().ingame);
    d.record.emplace();
    return d;
}

class HandOff : public testing::Test {
protected:
    void SetUp() override {
        testkit::install_game();
        loop_ = std::make_unique<main::LoopState>();
        loop_->state = GameState::new_at_stage(1);
        loop_->sound_drivers.emplace();
    }

    void with_device() {
        audio_.emplace();
        loop_->audio_device = audio_->device();
        ASSERT_NE(loop_->audio_device, nullptr);
    }

    struct MixerView {
        bool mix_second, music_live, effects_live;
    };
    MixerView mixer() {
        MixerView v{};
        loop_->audio_device->with_mixer([&v](AudioMixer& m) {
            v = {m.mix_second(), m.music().live(), m.effects().live()};
        });
        return v;
    }

    void hand_off() { main::hand_off_audio(*loop_, loop_->state.screen); }

    testkit::TempDir config_;
    testkit::EnvScope env_{{{"XDG_CONFIG_HOME", config_.path().string()}}};
    std::optional<SilentAudio> audio_;
    std::unique_ptr<main::LoopState> loop_;
};

TEST_F(HandOff, MenuUnitsFollowTheSoundPhase) {
    SoundDrivers& drivers = *loop_->sound_drivers;
    const auto started = [&drivers](std::size_t u) { return drivers.unit(u).music_started; };

    // Out of play: the menu music starts on the unit that plays music.
    loop_->state.screen = Screen::Title;
    loop_->sound_phase = SoundPhase::InPlay;
    hand_off();
    EXPECT_EQ(loop_->sound_phase, SoundPhase::NotInPlay);
    EXPECT_TRUE(started(0));
    EXPECT_FALSE(started(1));  // effects only

    // A menu over play: both units reloaded silent.
    loop_->state.screen = Screen::InGame;
    loop_->menu = MenuState::paused_menu();
    hand_off();
    EXPECT_EQ(loop_->sound_phase, SoundPhase::PausedInPlay);
    EXPECT_FALSE(started(0));

    // Play goes on: the clicks of the closing menu are dropped.
    drivers.set_menu_sounds(MenuSounds::Classic);
    drivers.queue_click(Click::Select);
    loop_->menu.reset();
    hand_off();
    EXPECT_EQ(loop_->sound_phase, SoundPhase::InPlay);
    EXPECT_TRUE(drivers.unit(0).pending_clicks.empty());

    // The legacy model is not play for the sound.
    loop_->state.legacy_model = true;
    hand_off();
    EXPECT_EQ(loop_->sound_phase, SoundPhase::NotInPlay);
    EXPECT_TRUE(started(0));
}

TEST_F(HandOff, SplitModeFollowsTheMusicAndEffectsVolumes) {
    loop_->settings.music_volume = 9;
    hand_off();
    EXPECT_TRUE(loop_->sound_drivers->split());
    loop_->settings.music_volume = 10;
    hand_off();
    EXPECT_FALSE(loop_->sound_drivers->split());
}

TEST_F(HandOff, SplitReplayRoutesEffectsAwayFromMusicAndMusicStartsAwayFromEffects) {
    with_device();
    loop_->settings.music_volume = 9;  // effects at 10: still split
    const std::vector<DriverCall> tick = {
        Call{sound_driver::effect_entry, 1, 0, 0, false},
        Call{sound_driver::music_entry, 1, 0, 0, false},
        Call{sound_driver::play_entry, 0, 0, 0, false},
        Resume{},
    };
    loop_->state.sound.record = tick;
    loop_->split_drivers = main::SplitDrivers{recording_driver(), recording_driver(), false};
    hand_off();

    ASSERT_TRUE(loop_->split_drivers);
    EXPECT_EQ(*loop_->split_drivers->music.record,
              (std::vector<DriverCall>{tick[1], tick[2], tick[3]}));
    EXPECT_EQ(*loop_->split_drivers->effects.record,
              (std::vector<DriverCall>{tick[0], tick[2], tick[3]}));
    // Logging goes on with an empty log.
    ASSERT_TRUE(loop_->state.sound.record);
    EXPECT_TRUE(loop_->state.sound.record->empty());
    const auto m = mixer();
    EXPECT_TRUE(m.mix_second);
    EXPECT_TRUE(m.music_live);
    EXPECT_TRUE(m.effects_live);
}

TEST_F(HandOff, AMenuDropsTheSplitPairAndPlayRebuildsItFromTheGame) {
    with_device();
    loop_->settings.effects_volume = 4;
    hand_off();  // the first split tick builds the pair and starts the log
    ASSERT_TRUE(loop_->split_drivers);
    ASSERT_TRUE(loop_->state.sound.record);

    loop_->menu = MenuState::paused_menu();
    hand_off();
    EXPECT_FALSE(loop_->split_drivers);
    EXPECT_FALSE(loop_->state.sound.record);

    loop_->menu.reset();
    loop_->state.sound.a = 0x42;
    hand_off();
    ASSERT_TRUE(loop_->split_drivers);
    EXPECT_EQ(loop_->split_drivers->music.a, 0x42);  // a copy of the game's driver
    EXPECT_FALSE(loop_->split_drivers->music.record);
    EXPECT_TRUE(loop_->state.sound.record);
}

TEST_F(HandOff, ASavedGamesSplitPairIsTakenOverAndSurvivesAMenu) {
    with_device();
    loop_->settings.music_volume = 5;
    Driver music = recording_driver();
    Driver effects = recording_driver();
    music.a = 1;
    effects.a = 2;
    loop_->state.split_sound.emplace(music, effects);
    loop_->state.sound.record.emplace();  // as the continue step leaves it

    // Behind PAUSED the saved pair stays with the game.
    loop_->menu = MenuState::paused_menu();
    hand_off();
    EXPECT_TRUE(loop_->state.split_sound);
    EXPECT_TRUE(loop_->state.sound.record);

    loop_->menu.reset();
    hand_off();
    EXPECT_FALSE(loop_->state.split_sound);
    ASSERT_TRUE(loop_->split_drivers);
    EXPECT_EQ(loop_->split_drivers->music.a, 1);
    EXPECT_EQ(loop_->split_drivers->effects.a, 2);
}

TEST_F(HandOff, WithoutSplitTheGamesDriverIsTheWholeSound) {
    with_device();
    loop_->state.split_sound.emplace(recording_driver(), recording_driver());
    hand_off();
    EXPECT_FALSE(loop_->state.split_sound);
    EXPECT_FALSE(loop_->split_drivers);
    const auto m = mixer();
    EXPECT_FALSE(m.mix_second);
    EXPECT_TRUE(m.music_live);
}

TEST_F(HandOff, TheLegacyModelPlaysItsTimelineAndNoSecondPlayer) {
    with_device();
    loop_->state.legacy_model = true;
    hand_off();
    const auto m = mixer();
    EXPECT_FALSE(m.mix_second);
    EXPECT_FALSE(m.music_live);
}

TEST_F(HandOff, WithoutADeviceTheLogNeverGrows) {
    loop_->settings.music_volume = 5;
    loop_->state.sound.record = std::vector<DriverCall>{Resume{}};
    hand_off();
    ASSERT_TRUE(loop_->state.sound.record);
    EXPECT_TRUE(loop_->state.sound.record->empty());
}

TEST_F(HandOff, TheMusicTimelineFollowsTheKindOfScreen) {
    struct Step {
        Screen before, after;
        bool in_game;
    };
    const Step steps[] = {
        {Screen::Title, Screen::InGame, true},
        {Screen::InGame, Screen::StageClear, true},
        {Screen::StageClear, Screen::GameOver, false},
        {Screen::GameOver, Screen::Title, false},
    };
    for (const bool device : {false, true}) {
        SCOPED_TRACE(device);
        if (device) with_device();
        loop_->music_in_game = false;
        for (const Step& s : steps) {
            loop_->state.screen = s.after;
            main::hand_off_audio(*loop_, s.before);
            EXPECT_EQ(loop_->music_in_game, s.in_game);
        }
    }
}

TEST_F(HandOff, TheTimelineIsRecordedWithoutHoldingTheAudioLock) {
    with_device();
    audio::Device& device = *loop_->audio_device;
    device.start();
    std::vector<std::pair<std::uint8_t, std::uint16_t>> recorded;
    const main::TrackRecorder record = [&](std::uint8_t track, std::uint16_t frames) {
        recorded.emplace_back(track, frames);
        // The audio thread's side: it must get the lock while the recording runs. Detached,
        // so that a held lock fails the test instead of hanging it.
        auto got_lock = std::make_shared<std::promise<void>>();
        auto future = got_lock->get_future();
        std::thread([id = device.id(), got_lock] {
            SDL_LockAudioDevice(id);
            SDL_UnlockAudioDevice(id);
            got_lock->set_value();
        }).detach();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return Driver::record_track(track, frames);
    };
    main::switch_music_timeline(device, true, record);
    main::switch_music_timeline(device, false, record);
    EXPECT_EQ(recorded,
              (std::vector<std::pair<std::uint8_t, std::uint16_t>>{{1, 4500}, {3, 3748}}));
}

}  // namespace
