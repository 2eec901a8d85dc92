// The game image's table of shown numbers: the BCD byte that the status line, the banners and
// the death arc show for a count or a stage number.
#pragma once

#include <cstdint>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/core/state.hpp"

namespace detail {

// The table's base: the ybx hack and engine B each keep their own, and a game that carries
// both reads the ybx one.
inline morvi::Addr display_numbers_base(const GameState& s) {
    if (s.ybx) return addr::display_numbers_ybx;
    if (s.engine_b) return addr::display_numbers_engine_b;
    return addr::display_numbers;
}

// The byte shown for the number n, its address taken modulo 65536.
inline std::uint8_t display_number(const GameState& s, std::uint64_t n) {
    return game_image().wrapped(display_numbers_base(s), n);
}

}  // namespace detail
