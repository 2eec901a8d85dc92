// A busy game view for the renderer benchmarks: multicolour characters on every cell and all
// eight sprites in multicolour, some behind the foreground.
#pragma once

#include <cstdint>

#include "morvi/render/vic.hpp"

// Fills each buffer with a fixed pattern from index arithmetic, so the same arguments always give
// the same view. scroll sets xscroll, scroll + 3 sets sky_xscroll, and sprite_shift adds to each
// sprite's x.
inline ViewSnapshot busy_view(std::uint8_t scroll, std::uint8_t sprite_shift) {
    ViewSnapshot s;
    s.sprite_mem.assign(16384, 0);
    s.screen.assign(1000, 0);
    s.chars.assign(2048, 0);
    s.clouds.assign(120, 0);
    s.colour.assign(1000, 0);
    for (std::size_t i = 0; i < s.chars.size(); ++i) {
        s.chars[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    for (std::size_t l = 0; l < 1000; ++l) {
        s.screen[l] = static_cast<std::uint8_t>(l * 7);
        s.colour[l] = static_cast<std::uint8_t>(8 + l % 8);
    }
    for (std::size_t l = 0; l < 120; ++l) s.clouds[l] = static_cast<std::uint8_t>(l * 3);
    for (std::size_t i = 0; i < 8 * 64; ++i) {
        // The filled 8 × 64 bytes start at 128 × 64 = 8192, the blocks for the sprite pointers 128
        // to 135 set below.
        s.sprite_mem[128 * 64 + i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    s.me = 0xFF;
    s.mmc = 0xFF;
    s.mdp = 0x0F;
    s.mc = {10, 2};
    s.bg0 = 6;
    s.bg1 = 9;
    s.bg2 = 12;
    s.xscroll = scroll;
    s.sky_xscroll = static_cast<std::uint8_t>(scroll + 3);
    for (std::size_t n = 0; n < 8; ++n) {
        s.sprite_ptr[n] = static_cast<std::uint8_t>(128 + n);
        s.sprite_col[n] = static_cast<std::uint8_t>(1 + n);
        // x runs from 30 to 240 plus sprite_shift, 30 apart; y runs from 60 to 172, 16 apart.
        s.xy[2 * n] = static_cast<std::uint8_t>(30 + 30 * n + sprite_shift);
        s.xy[2 * n + 1] = static_cast<std::uint8_t>(60 + 16 * n);
    }
    s.xy[16] = 0x80;
    return s;
}
