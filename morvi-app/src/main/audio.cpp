// The tick's sound hand-off: the sound phase and split mode of the audio side's own drivers,
// the game's SID registers as live snapshots for the mixer's two players (in split mode through
// a music and an effects driver that replay the game's logged calls), and the music timeline
// that follows the kind of screen. Everything slow runs before the audio lock is taken; under
// the lock only the results change places.
#include <optional>
#include <utility>
#include <vector>

#include "morvi/app/main/loop.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/driver_pair.hpp"

namespace main {
namespace {

SoundPhase phase_of(const LoopState& loop) {
    const GameState& s = loop.state;
    if (s.screen != Screen::InGame || s.legacy_model) return SoundPhase::NotInPlay;
    return loop.menu ? SoundPhase::PausedInPlay : SoundPhase::InPlay;
}

// The menu units follow the phase: the menu music outside play, silence behind PAUSED, and no
// leftover clicks once play goes on.
void enter_phase(SoundDrivers& drivers, SoundPhase phase) {
    switch (phase) {
        case SoundPhase::NotInPlay:
            drivers.reset();
            break;
        case SoundPhase::PausedInPlay:
            drivers.stop_music();
            break;
        case SoundPhase::InPlay:
            drivers.clear_clicks();
            break;
    }
}

// The effects driver of a new split pair: the game's driver on a fresh image, initialised.
Driver fresh_effects_driver() {
    Driver effects(data::game_image());
    effects.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    return effects;
}

// Not in play or behind a menu: the menu sound, or the legacy model's recorded timeline.
void hand_off_menu_sound(LoopState& loop, audio::Device& device) {
    stop_sound_logging(loop.split_drivers, loop.state, loop.other ? &*loop.other : nullptr);
    const GameState& s = loop.state;
    if (s.legacy_model && s.screen == Screen::InGame) {
        device.with_mixer([](AudioMixer& mixer) {
            mixer.set_mix_second(false);
            mixer.music().set_live(std::nullopt);
        });
        return;
    }
    if (!loop.sound_drivers) return;
    SoundDrivers& drivers = *loop.sound_drivers;
    // The audio side's drivers belong to this thread: they are stepped before the lock.
    std::optional<SidRegisters> second;
    if (drivers.split()) second = drivers.step(1);
    const SidRegisters first = drivers.step(0);
    device.with_mixer([&first, &second](AudioMixer& mixer) {
        mixer.music().set_live(first);
        if (second) mixer.effects().set_live(*second);
        mixer.set_mix_second(second.has_value());
    });
}

// In play in split mode: the audible game's calls of this tick replayed on the split pair.
void hand_off_split(LoopState& loop, audio::Device& device) {
    const bool follows_other = loop.other && loop.state.game_over;
    GameState& audible = follows_other ? *loop.other : loop.state;
    GameState* silent = follows_other ? &loop.state : (loop.other ? &*loop.other : nullptr);
    if (silent) silent->sound.record.reset();

    auto& split = loop.split_drivers;
    if (!audible.sound.record || !split || split->follows_other != follows_other) {
        if (audible.split_sound) {
            auto pair = std::move(*audible.split_sound);
            audible.split_sound.reset();
            split = SplitDrivers{std::move(pair.first), std::move(pair.second), follows_other};
        } else {
            Driver music = audible.sound;
            music.record.reset();
            split = SplitDrivers{std::move(music), fresh_effects_driver(), follows_other};
        }
    }
    std::vector<DriverCall> calls;
    if (audible.sound.record) {
        calls = std::exchange(*audible.sound.record, {});
    } else {
        audible.sound.record.emplace();  // logging starts with the next step
    }
    driver_pair::replay_split(calls, split->music, split->effects);

    const SidRegisters music = driver_pair::sid_registers(split->music);
    const SidRegisters effects = driver_pair::sid_registers(split->effects);
    device.with_mixer([&music, &effects](AudioMixer& mixer) {
        mixer.set_mix_second(true);
        mixer.music().set_live(music);
        mixer.effects().set_live(effects);
    });
}

// In play without split mode: the audible game's own driver is the whole sound.
void hand_off_whole(LoopState& loop, audio::Device& device) {
    stop_sound_logging(loop.split_drivers, loop.state, loop.other ? &*loop.other : nullptr);
    loop.state.split_sound.reset();
    const SidRegisters regs = driver_pair::sid_registers(shown_game(loop).sound);
    device.with_mixer([&regs](AudioMixer& mixer) {
        mixer.set_mix_second(false);
        mixer.music().set_live(regs);
    });
}

}  // namespace

void stop_sound_logging(std::optional<SplitDrivers>& split, GameState& state, GameState* other) {
    if (state.split_sound) return;
    split.reset();
    state.sound.record.reset();
    if (other) other->sound.record.reset();
}

void switch_music_timeline(audio::Device& device, bool in_game, const TrackRecorder& record) {
    const audio::TrackLoop& track = in_game ? audio::game_music : audio::menu_music;
    auto timeline = record(track.track, track.frames);
    std::vector<TimelineWrite> replaced;
    device.with_mixer([&](AudioMixer& mixer) {
        replaced = mixer.music().play_timeline(std::move(timeline), track.frames, track.loop);
    });
    // The old timeline is released here, outside the lock.
}

void hand_off_audio(LoopState& loop, Screen before) {
    const SoundPhase phase = phase_of(loop);
    if (phase != loop.sound_phase && loop.sound_drivers) enter_phase(*loop.sound_drivers, phase);
    loop.sound_phase = phase;

    const Settings& settings = loop.settings;
    const bool split = settings.music_volume < 10 || settings.effects_volume < 10;
    if (loop.sound_drivers && split != loop.sound_drivers->split()) {
        loop.sound_drivers->set_mode(split, phase == SoundPhase::NotInPlay);
    }

    if (loop.audio_device) {
        audio::Device& device = *loop.audio_device;
        if (phase != SoundPhase::InPlay) {
            hand_off_menu_sound(loop, device);
        } else if (split) {
            hand_off_split(loop, device);
        } else {
            hand_off_whole(loop, device);
        }
    } else if (GameState& s = loop.state; s.sound.record) {
        // Without a device nothing replays the log: it is emptied so that it never grows.
        s.sound.record->clear();
    }

    const GameState& s = loop.state;
    if (s.screen == before) return;
    const bool in_game_kind = s.screen == Screen::InGame || s.screen == Screen::StageClear;
    if (in_game_kind == loop.music_in_game) return;
    if (loop.audio_device) switch_music_timeline(*loop.audio_device, in_game_kind);
    loop.music_in_game = in_game_kind;
}

}  // namespace main
