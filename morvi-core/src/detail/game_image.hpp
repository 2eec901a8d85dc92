// The running game's 64 KB image as the engine reads it: a fixed-size view with two reads, an
// address that wraps at $FFFF as the CPU's does and a table entry that must lie inside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"

namespace detail {

class GameImage {
public:
    static constexpr std::size_t size = data::game_image_size;

    explicit GameImage(std::span<const std::uint8_t, size> bytes) : bytes_(bytes) {}

    // The byte at `base` + `offset`, the address taken modulo 65536 as an indexed read of the
    // game program takes it.
    std::uint8_t wrapped(morvi::Addr base, std::size_t offset = 0) const {
        return bytes_[(base + offset) & 0xffff];
    }

    // Entry `index` of the table at `base`: the engine only indexes its tables inside the image,
    // so an entry past $FFFF is an internal error, not a wrap.
    std::uint8_t entry(morvi::Addr base, std::size_t index) const {
        morvi::check(index < size - base, "read of the game image lies inside the image");
        return bytes_[base + index];
    }

    // The whole image, for copies and for readers that take memory as a span.
    std::span<const std::uint8_t, size> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t, size> bytes_;
};

// The image of the game-data store.
inline GameImage game_image() { return GameImage(data::game_image()); }

}  // namespace detail
