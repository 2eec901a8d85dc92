// The test game's sound driver (asm/sound_driver.asm, assembled by acme at build time): a
// small real two-voice player with effects at the game driver's entries and code ranges.
// Its labels are in "morvi/testkit/sound_driver_labels.hpp" (namespace
// testkit::sound_driver_labels).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"

namespace testkit {

// The assembled bytes: they load at `address` ($41C0: the jump table, the driver's state and
// tables, its code, then its track data).
struct SoundDriverCode {
    morvi::Addr address = 0;
    std::span<const std::uint8_t> bytes;
};
SoundDriverCode sound_driver_code();

// Copies the driver into an image.
void place_sound_driver(morvi::Mem64& image);
// A 64 KB image that holds the driver and zeros elsewhere.
morvi::Mem64 sound_driver_image();

}  // namespace testkit
