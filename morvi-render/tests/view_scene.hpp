// A hand-built view for renderer tests: its memory owned by the test, a small character set
// and helpers that place cells and sprites the way the game program does.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "morvi/render/framebuffer.hpp"
#include "morvi/render/vic.hpp"

namespace scene {

constexpr std::uint8_t bg0 = 6;   // blue
constexpr std::uint8_t bg1 = 9;   // brown
constexpr std::uint8_t bg2 = 12;  // grey
constexpr std::uint32_t black = 0xFF000000;

// Character codes of the test character set.
constexpr std::uint8_t solid = 1;       // every pixel set
constexpr std::uint8_t hires_bars = 2;  // 1010 0110 on every line
constexpr std::uint8_t pairs = 3;       // bit pairs 00 01 10 11 on every line
constexpr std::uint8_t cloud = 4;       // 0000 1111 on every line

inline std::uint32_t colour(unsigned c) { return C64_PALETTE[c]; }

// A view's memory owned by the test: full-size lists, a blue background, sprites off.
struct Scene {
    ViewSnapshot memory;

    Scene() {
        memory.sprite_mem.assign(16384, 0);
        memory.screen.assign(1000, 0);
        memory.chars.assign(2048, 0);
        memory.clouds.assign(120, 0);
        memory.colour.assign(1000, 0);
        memory.mc = {10, 2};
        memory.bg0 = bg0;
        memory.bg1 = bg1;
        memory.bg2 = bg2;
        character(solid, 0xFF);
        character(hires_bars, 0b1010'0110);
        character(pairs, 0b00'01'10'11);
        character(cloud, 0b0000'1111);
    }

    void character(std::uint8_t code, std::uint8_t every_line) {
        std::fill_n(memory.chars.begin() + code * 8, 8, every_line);
    }
    // Screen cell (column, row); rows 2..4 go to the cloud rows, which are drawn from there.
    void cell(std::size_t column, std::size_t row, std::uint8_t code, std::uint8_t colour) {
        const std::size_t l = row * 40 + column;
        if (l >= 80 && l < 200) {
            memory.clouds[l - 80] = code;
        } else {
            memory.screen[l] = code;
        }
        memory.colour[l] = colour;
    }
    // Sprite n on: data at pointer, 21 lines of three bytes from `lines` (missing lines empty).
    void sprite(std::size_t n, std::uint8_t pointer, std::int64_t x, std::uint8_t y,
                std::uint8_t sprite_colour,
                std::initializer_list<std::array<std::uint8_t, 3>> lines = {}) {
        memory.me = static_cast<std::uint8_t>(memory.me | 1u << n);
        memory.sprite_ptr[n] = pointer;
        memory.sprite_col[n] = sprite_colour;
        memory.xy[2 * n] = static_cast<std::uint8_t>(x & 0xFF);
        memory.xy[2 * n + 1] = y;
        memory.xy[16] =
            static_cast<std::uint8_t>((memory.xy[16] & ~(1u << n)) | ((x >> 8) & 1) << n);
        std::size_t at = std::size_t{pointer} * 64;
        for (const auto& line : lines) {
            std::ranges::copy(line, memory.sprite_mem.begin() + static_cast<std::ptrdiff_t>(at));
            at += 3;
        }
    }
    // A solid 24 x 21 sprite.
    void solid_sprite(std::size_t n, std::uint8_t pointer, std::int64_t x, std::uint8_t y,
                      std::uint8_t sprite_colour) {
        sprite(n, pointer, x, y, sprite_colour);
        std::fill_n(memory.sprite_mem.begin() + pointer * 64, 63, std::uint8_t{0xFF});
    }
    RenderView view() const { return RenderView::from_snapshot(memory); }
};

}  // namespace scene
