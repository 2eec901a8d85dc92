// What a test's player gives the test edition and what it looks for on the screen: the C64
// joystick as the edition reads it (a bit cleared for each direction held) and the sprite frames
// of the edition's objects.
#pragma once

#include <array>
#include <cstdint>

namespace slv_kit::input {

constexpr std::uint8_t released = 0xff;
constexpr std::uint8_t up = 0xfe;
constexpr std::uint8_t down = 0xfd;
constexpr std::uint8_t left = 0xfb;
constexpr std::uint8_t right = 0xf7;
constexpr std::uint8_t fire = 0xef;

constexpr std::uint8_t pickup_frame = 0x4d;
constexpr std::uint8_t platform_frame = 0x4c;
constexpr std::array<std::uint8_t, 4> walker_frames{0x40, 0x41, 0x42, 0x43};

}  // namespace slv_kit::input
