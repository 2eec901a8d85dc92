// Writing the test edition's 64 KB images: a little-endian word, its high byte at the next
// address, which wraps at $FFFF as the C64's does.
#pragma once

#include <cstdint>
#include <span>

#include "morvi/base/bytes.hpp"

namespace slv_kit {

inline void put_word(std::span<std::uint8_t> image, morvi::Addr a, std::uint16_t w) {
    image[a] = morvi::lo(w);
    image[static_cast<morvi::Addr>(a + 1)] = morvi::hi(w);
}

}  // namespace slv_kit
