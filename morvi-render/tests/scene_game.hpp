// The test game with graphics to draw from, put into the game-data store, and a frame to draw
// into.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/game.hpp"

namespace scene_test {

inline constexpr morvi::Addr vic_bank = 0xC000;

// Every glyph c has the byte c in each of its rows, so a drawn cell tells its code; glyph 0 is
// full, so that a plain cell for code 0 shows that the glyph was not read. The tile animation
// is stilled (no slot has a destination), so that the boot's frames leave the glyphs alone.
inline void put_charset(testkit::TestGame& game) {
    std::vector<std::uint8_t> charset(2048);
    for (std::size_t i = 0; i < charset.size(); ++i) charset[i] = static_cast<std::uint8_t>(i / 8);
    for (std::size_t i = 0; i < 8; ++i) charset[i] = 0xFF;
    game.set_bytes(vic_bank, charset);
    game.set_anim_table(std::array<std::uint8_t, testkit::anim_table_size>{});
}

// Sprite n at $C000 + 64 n, 21 rows of 3 bytes.
inline void put_sprite(testkit::TestGame& game, std::size_t n,
                       const std::array<std::array<std::uint8_t, 3>, 21>& rows) {
    std::vector<std::uint8_t> bytes(64, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t b = 0; b < 3; ++b) bytes[3 * r + b] = rows[r][b];
    }
    game.set_bytes(static_cast<morvi::Addr>(vic_bank + 64 * n), bytes);
}

// What a frame holds where nothing was drawn.
inline constexpr std::uint32_t untouched = 0x12345678;

inline std::uint32_t pal(unsigned c) { return C64_PALETTE[c]; }

// A frame filled with `untouched`, so that a test sees every pixel drawn.
struct Frame {
    Framebuffer fb;
    Frame() { std::ranges::fill(fb.pixels, untouched); }
    std::uint32_t at(std::uint64_t x, std::uint64_t y) const {
        return fb.pixels[y * framebuffer::row_stride + x];
    }
    std::uint64_t changed_in_row(std::uint64_t y) const {
        const auto row =
            std::span(fb.pixels).subspan(y * framebuffer::row_stride, framebuffer::row_stride);
        return static_cast<std::uint64_t>(
            std::ranges::count_if(row, [](std::uint32_t p) { return p != untouched; }));
    }
};

}  // namespace scene_test
