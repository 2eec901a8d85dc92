// The running game's 64 KB image as the engine reads it: a fixed-size view, so that every
// 16-bit address is a read inside it.
#pragma once

#include <cstdint>
#include <span>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"

namespace detail {

using GameImage = std::span<const std::uint8_t, 0x10000>;

// The image of the game-data store; the store checks its size on load.
inline GameImage game_image() {
    const auto& bytes = data::game_data().ingame;
    morvi::check(bytes.size() == 0x10000, "ingame.bin is 64K (checked on load)");
    return GameImage(bytes.data(), 0x10000);
}

// The byte at `base` + `offset`, the address taken modulo 65536.
inline std::uint8_t image_byte(GameImage image, std::uint64_t base, std::uint64_t offset = 0) {
    return image[static_cast<std::uint16_t>((base + offset) & 0xffff)];
}

}  // namespace detail
