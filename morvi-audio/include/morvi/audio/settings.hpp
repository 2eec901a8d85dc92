// The four user settings that the audio side reads; the shell's settings record holds them
// among its others and hands them over whenever one of them changes.
#pragma once

#include <cstdint>

struct AudioSettings {
    bool muted = false;                // all sound is off
    std::uint8_t volume = 10;          // master level 0 to 10
    std::uint8_t music_volume = 10;    // music level 0 to 10
    std::uint8_t effects_volume = 10;  // sound-effect level 0 to 10
    bool operator==(const AudioSettings&) const = default;
};
