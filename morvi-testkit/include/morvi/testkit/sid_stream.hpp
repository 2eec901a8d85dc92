// A busy three-voice, filtered register stream for timing SID emulations: a saw bass, a
// pulse lead with vibrato and a pulse-width sweep, a noise-and-triangle drum, and a cutoff
// sweep with the filter switching between low- and band-pass, written once per PAL frame; and
// the set-up with everything on at once.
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

// Everything on at once: combined waveforms, ring modulation and hard sync, noise, and all
// three voices through a resonant filter. A player then sweeps the cutoff at every frame's
// start: register 22 = everything_on_sweep(frame).
std::vector<SidFrameWrite> everything_on_writes();
std::uint8_t everything_on_sweep(int frame);

}  // namespace testkit
