// The 480 x 272 wide picture: the frame opened by 48 pixels on each side, with the side panels
// that the game renderer draws and the status line's text groups spread over the wider line.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "morvi/render/framebuffer.hpp"

namespace wide {

inline constexpr std::size_t panel_width = 48;
inline constexpr std::size_t panel_height = 200;
inline constexpr std::size_t picture_width = 480;
inline constexpr std::size_t picture_height = 272;
inline constexpr std::size_t picture_pixels = picture_width * picture_height;

}  // namespace wide

// What the game renderer leaves for the wide picture beside the frame.
struct WidePanels {
    // 48 x 200 ARGB each, 48 a row; row 0 lies beside frame row 36.
    std::vector<std::uint32_t> left = std::vector<std::uint32_t>(
        wide::panel_width * wide::panel_height, framebuffer::opaque_black);
    std::vector<std::uint32_t> right = std::vector<std::uint32_t>(
        wide::panel_width * wide::panel_height, framebuffer::opaque_black);
    // The status line's text groups: (first column, last column) of the C64 screen.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hud_groups;
    std::uint32_t background = framebuffer::opaque_black;  // the status line's background
    bool dim = false;     // a menu is drawn over the game: panel colours are dimmed
    bool narrow = false;  // the scaling setting is not "integer"
};

// The cells beside the playfield rows (screen character rows 5..24) that the wide picture shows
// but screen memory cannot hold: 7 on each side of each of the 20 rows.
struct WideCells {
    // Left cells of row r at r * 7 + c (c = 0 farthest out, 6 next to screen column 0); right
    // cells at 140 + r * 7 + c (c = 0 next to screen column 39, 6 farthest out). A cell is
    // 0x8000 | colour << 8 | character; 0 holds nothing.
    std::vector<std::uint16_t> cells = std::vector<std::uint16_t>(280, 0);
    bool valid = false;  // false: every cell is 0 and the panels show no side cells

    bool operator==(const WideCells&) const = default;
};

// 480 x 272 ARGB, 480 a row; empty until the first wide frame is composed.
struct WidePicture {
    std::vector<std::uint32_t> pixels;
};

namespace wide {

// Fills all 272 rows of `picture` (growing it to 480 x 272 the first time) from the frame
// (at least 384 x 272) and the panels.
void compose_picture(WidePicture& picture, std::span<const std::uint32_t> frame,
                     const WidePanels& panels);

}  // namespace wide
