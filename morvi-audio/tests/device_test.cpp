// The SDL audio device: a run without sound when it cannot open, hand-overs while the callback
// plays, and the test game's menu music captured through SDL's disk driver.
#include "morvi/audio/device.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/testkit/signal.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/store.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

// SDL's audio subsystem on one of its drivers, for the length of a test.
class SdlAudio {
public:
    explicit SdlAudio(const char* driver) {
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
        ok_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        EXPECT_TRUE(ok_) << SDL_GetError();
    }
    ~SdlAudio() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

private:
    bool ok_ = false;
};

// The frequency of note n of the test game's driver (note 1 is C-3).
double note_hz(int n) { return 130.81 * std::pow(2.0, (n - 1) / 12.0); }

}  // namespace

TEST(AudioDevice, WithoutADeviceTheRunGoesOnSilent) {
    // No audio subsystem: the open fails with SDL's own text.
    testing::internal::CaptureStderr();
    const auto device = audio::start_sound({});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(said, "morvi-app: no sound: " + std::string(SDL_GetError()) + "\n");
    EXPECT_NE(said, "morvi-app: no sound: \n");
}

TEST(AudioDevice, OpensPausedAndTakesHandOversWhilePlaying) {
    testkit::install_sound_driver();
    const SdlAudio sdl("dummy");
    auto opened = audio::open_device({});
    ASSERT_TRUE(opened) << opened.error();
    auto& device = **opened;
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device.id()), SDL_AUDIO_PAUSED);
    device.with_mixer([](AudioMixer& mixer) {
        EXPECT_FALSE(mixer.music().live());  // the menu music's timeline plays
        EXPECT_TRUE(mixer.effects().live());
        EXPECT_FALSE(mixer.mix_second());
    });
    device.start();
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device.id()), SDL_AUDIO_PLAYING);
    for (int tick = 0; tick < 10; ++tick) {
        SidRegisters regs{};
        regs[24] = static_cast<std::uint8_t>(tick);
        device.with_mixer([&](AudioMixer& mixer) {
            mixer.set_mix_second(tick % 2 == 1);
            mixer.music().set_live(regs);
            mixer.effects().set_live(regs);
            mixer.set_volumes({false, 10, 8, 3});
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Paused again, so no callback can play the new track's first registers before the check.
    SDL_PauseAudioDevice(device.id(), 1);
    device.play_track(audio::game_music);
    device.with_mixer([](AudioMixer& mixer) {
        EXPECT_EQ(mixer.music().shadow(), SidRegisters{});
        EXPECT_EQ(mixer.music_gain(), audio::level_gain(8));
    });
}

TEST(AudioDevice, MenuMusicThroughTheDiskDriverPlaysItsNotes) {
    testkit::install_sound_driver();
    const testkit::TempDir dir;
    const auto file = dir / "out.raw";
    SDL_setenv("SDL_DISKAUDIOFILE", file.string().c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "1", 1);  // a buffer every millisecond
    const SdlAudio sdl("disk");

    // The first 121 frames (frame 0 holds the start) and some time for the resampler.
    constexpr double frame_samples = 19656.0 * 44100.0 / 985248.0;
    const auto wanted = static_cast<std::size_t>(122 * frame_samples + 1000);
    testing::internal::CaptureStdout();
    auto device = audio::start_sound({});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sound: 44.1 kHz\n");
    ASSERT_NE(device, nullptr);
    // The paused device wrote silence before it started.
    std::error_code error;
    const std::uintmax_t paused = std::filesystem::file_size(file, error);
    for (int waited = 0; waited < 60'000; waited += 5) {
        if (std::filesystem::file_size(file, error) >= paused + 2 * wanted) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device.reset();  // waits for the callback
    const auto bytes = morvi::read_file(file);
    ASSERT_TRUE(bytes);
    std::vector<std::int16_t> all(bytes->size() / 2);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::int16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8));
    }
    // The music begins with the first sound: frame 0 sets the volume, which the chip's
    // output shows at once.
    const auto first = std::find_if(all.begin(), all.end(), [](std::int16_t v) { return v != 0; });
    const auto samples = std::span(all).subspan(static_cast<std::size_t>(first - all.begin()));
    ASSERT_GE(samples.size(), wanted);

    // Each note, away from its start and its release, stands out of its voice's other notes.
    struct Note {
        int first_frame, frames, note;
    };
    const Note lead[] = {{1, 12, 13},  {13, 12, 17}, {25, 12, 20}, {37, 24, 25},
                         {61, 12, 24}, {73, 12, 20}, {85, 24, 22}};
    const Note bass[] = {{1, 24, 1}, {25, 24, 6}, {49, 24, 8}, {73, 24, 1}};
    const auto check = [&](const Note& n, std::initializer_list<int> candidates) {
        SCOPED_TRACE(testing::Message() << "note " << n.note << " at frame " << n.first_frame);
        const auto from = static_cast<std::size_t>((n.first_frame + 3) * frame_samples);
        const auto to = static_cast<std::size_t>((n.first_frame + n.frames - 3) * frame_samples);
        const auto window = samples.subspan(from, to - from);
        const double level = testkit::tone_level_db(window, 44100.0, note_hz(n.note));
        EXPECT_GT(level, -40.0);
        for (const int other : candidates) {
            // The lead's narrow pulse has a strong second harmonic an octave up.
            if (other == n.note || other == n.note + 12) continue;
            EXPECT_LT(testkit::tone_level_db(window, 44100.0, note_hz(other)), level - 6.0)
                << "note " << other;
        }
    };
    for (const auto& n : lead) check(n, {13, 17, 20, 22, 24, 25});
    for (const auto& n : bass) check(n, {1, 6, 8});
}
