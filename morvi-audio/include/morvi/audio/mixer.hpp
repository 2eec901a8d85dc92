// The audio callback's state: the music and effects players mixed with the gains of the
// user's volume settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "morvi/audio/settings.hpp"
#include "morvi/audio/sid_player.hpp"

namespace audio {

// A gain of 256 is unity.
inline constexpr std::uint32_t unity_gain = 256;

// The gain of a volume level: (min(v, 10)^2 x 335552) >> 17, 0 to 256 on a square curve.
constexpr std::uint32_t level_gain(std::uint32_t level) {
    const std::uint32_t v = level < 10 ? level : 10;
    return (v * v * 335552u) >> 17;
}

// A music track recorded for the music player's timeline, with its frame count (the end
// frame) and the frame to which the timeline loops.
struct TrackLoop {
    std::uint8_t track = 0;
    std::uint16_t frames = 0;
    std::uint16_t loop = 0;
};
// Outside the game screens: the menu music.
inline constexpr TrackLoop menu_music{3, 3748, 100};
// In the game screens while the menu is open.
inline constexpr TrackLoop game_music{1, 4500, 0};

}  // namespace audio

// Shared with the SDL audio thread: the main thread changes it only while it holds the audio
// device lock, and the callback never waits on anything else.
class AudioMixer {
public:
    AudioMixer(SidPlayer music, SidPlayer effects, const AudioSettings& settings);

    // Built as the device opens: the first chip of the setup goes to the effects player (live,
    // all registers 0), the second to the music player, which plays the menu music's
    // timeline until a live snapshot comes.
    static std::unique_ptr<AudioMixer> build(const AudioSettings& settings);

    // The callback's work on a raw output buffer of `len` bytes: len / 2 samples.
    void callback(std::uint8_t* stream, int len);
    // Fills the output: the music player at unity, or mixed with the effects player at their
    // gains, then the master gain.
    void mix(std::span<std::int16_t> out);

    // Master gain 0 when muted, else from `volume`; the music and effects gains from theirs.
    void set_volumes(const AudioSettings& settings);

    // Player 1: all sound when the sources are not split, the music when they are.
    SidPlayer& music() { return music_; }
    // Player 2: the effects, rendered only while `mix_second` is on.
    SidPlayer& effects() { return effects_; }
    void set_mix_second(bool on) { mix_second_ = on; }
    bool mix_second() const { return mix_second_; }

    std::uint32_t music_gain() const { return music_gain_; }
    std::uint32_t effects_gain() const { return effects_gain_; }
    std::uint32_t master_gain() const { return master_gain_; }

private:
    SidPlayer music_;
    SidPlayer effects_;
    std::vector<std::int16_t> scratch_;  // the effects' samples; grows once, then reused
    std::uint32_t music_gain_ = audio::unity_gain;
    std::uint32_t effects_gain_ = audio::unity_gain;
    std::uint32_t master_gain_ = audio::unity_gain;
    bool mix_second_ = false;
};
