// SDL audio playback: the device, its callback and its lock.
#include "morvi/audio/device.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstring>
#include <utility>
#include <vector>

#include "morvi/base/streams.hpp"
#include "morvi/core/sound_driver.hpp"

namespace audio {

struct DeviceAccess {
    static AudioMixer* mixer(Device& device) { return device.mixer_.get(); }
};

namespace {

// Runs on SDL's audio thread. A device whose mixer is not built yet plays silence.
void sdl_callback(void* userdata, Uint8* stream, int len) {
    AudioMixer* mixer = DeviceAccess::mixer(*static_cast<Device*>(userdata));
    if (mixer == nullptr) {
        if (len > 0) std::memset(stream, 0, static_cast<std::size_t>(len));
        return;
    }
    mixer->callback(stream, len);
}

}  // namespace

morvi::Result<std::unique_ptr<Device>> open_device(const AudioSettings& settings) {
    std::unique_ptr<Device> device(new Device());
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = buffer_samples;
    want.callback = sdl_callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the hardware wants to this format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) return morvi::fail(SDL_GetError());
    device->id_ = id;
    // The device is paused, so no callback runs yet; the lock keeps it so regardless.
    auto mixer = AudioMixer::build(settings);
    {
        const Device::Lock lock(*device);
        device->mixer_ = std::move(mixer);
    }
    return device;
}

std::unique_ptr<Device> start_sound(const AudioSettings& settings) {
    auto device = open_device(settings);
    if (!device) {
        morvi::write_stream(morvi::StandardStream::Error,
                            fmt::format("morvi-app: no sound: {}\n", device.error()));
        return nullptr;
    }
    (*device)->start();
    morvi::write_stream(morvi::StandardStream::Output, "Sound: 44.1 kHz\n");
    return std::move(*device);
}

Device::~Device() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
}

void Device::start() { SDL_PauseAudioDevice(id_, 0); }

void Device::play_track(const TrackLoop& music) {
    auto timeline = Driver::record_track(music.track, music.frames);
    std::vector<TimelineWrite> replaced;
    with_mixer([&](AudioMixer& mixer) {
        replaced = mixer.music().play_timeline(std::move(timeline), music.frames, music.loop);
    });
    // The old timeline is released here, outside the lock.
}

Device::Lock::Lock(Device& device) : id_(device.id_) { SDL_LockAudioDevice(id_); }

Device::Lock::~Lock() { SDL_UnlockAudioDevice(id_); }

}  // namespace audio
