// The audio mixer: two players, the square volume curve, and the integer mixing loops.
#include "morvi/audio/mixer.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "morvi/core/sound_driver.hpp"

// The device delivers signed 16-bit little-endian samples, which are the host's own here.
static_assert(std::endian::native == std::endian::little);

AudioMixer::AudioMixer(SidPlayer music, SidPlayer effects, const AudioSettings& settings)
    : music_(std::move(music)), effects_(std::move(effects)) {
    set_volumes(settings);
}

std::unique_ptr<AudioMixer> AudioMixer::build(const AudioSettings& settings) {
    const SidSetup setup = chip::sid_setup();
    SidPlayer effects(chip::create_chip(setup));
    effects.set_live(SidRegisters{});
    SidPlayer music(chip::create_chip(setup));
    const auto& track = audio::menu_music;
    music.play_timeline(Driver::record_track(track.track, track.frames), track.frames, track.loop);
    return std::make_unique<AudioMixer>(std::move(music), std::move(effects), settings);
}

void AudioMixer::set_volumes(const AudioSettings& settings) {
    master_gain_ = settings.muted ? 0 : audio::level_gain(settings.volume);
    music_gain_ = audio::level_gain(settings.music_volume);
    effects_gain_ = audio::level_gain(settings.effects_volume);
}

void AudioMixer::callback(std::uint8_t* stream, int len) {
    if (len <= 0) return;
    // SDL's buffers are aligned for any sample type.
    mix({reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 2});
}

void AudioMixer::mix(std::span<std::int16_t> out) {
    if (out.empty()) return;
    music_.render(out);
    const std::size_t n = out.size();
    if (mix_second_) {
        scratch_.resize(n);
        effects_.render(scratch_);
        // Plain loops over 32-bit products with arithmetic shifts, which the compiler turns
        // into vector code: the same results as sample by sample.
        const auto music_gain = static_cast<std::int32_t>(music_gain_);
        const auto effects_gain = static_cast<std::int32_t>(effects_gain_);
        std::int16_t* o = out.data();
        const std::int16_t* e = scratch_.data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t sum = ((o[i] * music_gain) >> 8) + ((e[i] * effects_gain) >> 8);
            o[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
        }
    }
    if (master_gain_ != audio::unity_gain) {
        const auto master_gain = static_cast<std::int32_t>(master_gain_);
        std::int16_t* o = out.data();
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = static_cast<std::int16_t>((o[i] * master_gain) >> 8);
        }
    }
}
