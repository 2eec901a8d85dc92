// The test game's own music as the program hands it to a sound chip, one PAL frame of 19656
// cycles at a time: the title music as the title machine schedules it (a raster interrupt
// and the sample's timer interrupts, every write stamped with its cycle), and the first
// stage's track as the carried-over sound driver plays it in game (the registers that changed
// since the last frame, written at the frame's start as the live feed writes them).
#pragma once

#include <cstdint>
#include <vector>

#include "morvi/core/sid_write.hpp"

namespace testkit {

// Chip cycles of one PAL frame.
inline constexpr std::uint32_t music_frame_cycles = 19656;

// Each frame's writes, sorted by cycle, for `frames` frames (3000 frames: 60 s).
std::vector<std::vector<SidWrite>> title_music_frames(int frames);
std::vector<std::vector<SidWrite>> ingame_music_frames(int frames);

}  // namespace testkit
