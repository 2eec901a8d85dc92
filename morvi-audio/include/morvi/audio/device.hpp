// The SDL audio device: 44100 Hz mono signed 16-bit playback whose callback runs the mixer,
// and the main thread's locked access to that mixer.
#pragma once

#include <cstdint>
#include <memory>

#include "morvi/audio/mixer.hpp"
#include "morvi/audio/settings.hpp"
#include "morvi/base/result.hpp"

namespace audio {

// Samples per callback buffer: about 11.6 ms of sound.
inline constexpr std::uint16_t buffer_samples = 512;

class Device;

// Opens the default output device, paused, and builds its mixer from the settings (this
// records the menu music: the game data must be loaded). Needs SDL's audio subsystem; the
// error is SDL's own text.
morvi::Result<std::unique_ptr<Device>> open_device(const AudioSettings& settings);

// Opens and starts the device and says so on standard output; without a device it says
// "no sound" on standard error and returns nothing, and the run goes on silent.
std::unique_ptr<Device> start_sound(const AudioSettings& settings);

// The open device with its mixer. Closing it (the destructor) waits for a running callback
// before the mixer goes.
class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The device opens paused; this starts the callback.
    void start();

    // Runs `change` on the mixer with the device locked, so that no callback runs meanwhile.
    // The callback waits for the whole of it: record timelines and do all other slow work
    // before.
    template <typename Change>
    void with_mixer(Change&& change) {
        const Lock lock(*this);
        change(*mixer_);
    }

    // The music player's timeline restarts with `music`, recorded before the lock is taken.
    void play_track(const TrackLoop& music);

    std::uint32_t id() const { return id_; }

private:
    friend morvi::Result<std::unique_ptr<Device>> open_device(const AudioSettings& settings);
    friend struct DeviceAccess;

    class Lock {
    public:
        explicit Lock(Device& device);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::uint32_t id_;
    };

    Device() = default;

    std::uint32_t id_ = 0;
    // Filled once the device is open; until then the callback plays silence.
    std::unique_ptr<AudioMixer> mixer_;
};

}  // namespace audio
