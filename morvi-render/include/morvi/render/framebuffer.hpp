// The 384 x 272 ARGB frame that the game, the menus and every other screen draw into, with
// the two primitives that the user interface draws with: text and filled rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "morvi/render/framebuffer_tables.hpp"

namespace framebuffer {

inline constexpr std::int64_t width = 384;
inline constexpr std::int64_t height = 272;
inline constexpr std::size_t pixel_count = 104448;
static_assert(pixel_count == width * height);
// Pixels from one row of a frame to the next, for index arithmetic.
inline constexpr std::size_t row_stride = static_cast<std::size_t>(width);

// The C64 display area (320 x 200, 40 x 25 cells) and the menus' text grid start here:
// cell (column, row) is at x = 8 column + display_x, y = 8 row + display_y.
inline constexpr std::int64_t display_x = 32;
inline constexpr std::int64_t display_y = 36;

inline constexpr std::uint32_t opaque_black = 0xFF000000;

}  // namespace framebuffer

// Row-major, 384 pixels a row, no gaps: pixel (x, y) is pixels[y * 384 + x].
struct Framebuffer {
    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(framebuffer::pixel_count, framebuffer::opaque_black);

    std::span<std::uint32_t> view() { return pixels; }
    std::span<const std::uint32_t> view() const { return pixels; }
};

namespace framebuffer {

// The ARGB value of a C64 colour number that our own code chose; a number above 15 is a fault
// of the caller (colours read from game or module data are masked with & 15 before this).
std::uint32_t c64_colour(unsigned colour);

// Whether letters and digits come from the game's character set while the game-data store is
// still empty. Computed once per process, the first time text meets an empty store (or this is
// asked), from what data::is_available answers then; it never changes afterwards. Once the
// store holds a record, letters and digits always come from the game.
bool font_from_game();

// Draws UTF-8 text from the cell whose top-left pixel is (x, y), 8 pixels a character, only
// the ink pixels. a..z draw as A..Z; characters without a glyph (the space, accented letters,
// anything outside the font and the symbols) leave their cell as it is and still take 8
// pixels. Clipped to the frame pixel by pixel.
void draw_text(std::span<std::uint32_t> frame, std::int64_t x, std::int64_t y,
               std::string_view text, std::uint32_t colour);

// Sets every pixel of the rectangle that lies inside the frame; nothing for a width or height
// of 0 or less.
void fill_rect(std::span<std::uint32_t> frame, std::int64_t x, std::int64_t y,
               std::int64_t rect_width, std::int64_t rect_height, std::uint32_t colour);

}  // namespace framebuffer
