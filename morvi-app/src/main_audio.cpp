// The tick's sound hand-off: the game's SID registers go to the audio callback as a live
// snapshot while a game is in play, and the music player's recorded timeline follows the kind
// of screen. Music and effects split over two players is not handed off here yet: all game
// sound goes through the first player.
#include <optional>

#include "morvi/app/main_loop.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/core/driver_pair.hpp"

namespace main {
namespace {

// Logged driver calls feed only the split players; without them the log would only grow.
void stop_sound_logging(LoopState& loop) {
    loop.state.sound.record.reset();
    if (loop.other) loop.other->sound.record.reset();
}

}  // namespace

void hand_off_audio(LoopState& loop, Screen before) {
    const GameState& s = loop.state;
    const bool in_play = s.screen == Screen::InGame && !s.legacy_model;
    loop.sound_phase = !in_play    ? SoundPhase::NotInPlay
                       : loop.menu ? SoundPhase::PausedInPlay
                                   : SoundPhase::InPlay;
    stop_sound_logging(loop);
    if (loop.audio_device) {
        std::optional<SidRegisters> live;
        if (loop.sound_phase == SoundPhase::InPlay) {
            live = driver_pair::sid_registers(shown_game(loop).sound);
        }
        loop.audio_device->with_mixer([&live](AudioMixer& mixer) {
            mixer.set_mix_second(false);
            mixer.music().set_live(live);
        });
    }
    if (s.screen == before) return;
    const bool in_game_kind = s.screen == Screen::InGame || s.screen == Screen::StageClear;
    if (in_game_kind == loop.music_in_game) return;
    // The timeline is recorded before the lock is taken, so the callback never waits for it.
    if (loop.audio_device) {
        loop.audio_device->play_track(in_game_kind ? audio::game_music : audio::menu_music);
    }
    loop.music_in_game = in_game_kind;
}

}  // namespace main
