// A busy three-voice, filtered register stream for timing SID emulations: a saw bass, a
// pulse lead with vibrato and a pulse-width sweep, a noise-and-triangle drum, and a cutoff
// sweep with the filter switching between low- and band-pass, written once per PAL frame.
#pragma once

#include <cstdint>
#include <vector>

namespace testkit {

struct SidFrameWrite {
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

// Cycles of one PAL frame of the stream, and the cycle within it at which its writes come.
inline constexpr std::uint32_t sid_stream_frame_cycles = 19705;
inline constexpr std::uint32_t sid_stream_write_cycle = 100;

// The writes of each frame for `frames` frames (3000 frames: 60 s).
std::vector<std::vector<SidFrameWrite>> busy_sid_stream(int frames);

}  // namespace testkit
