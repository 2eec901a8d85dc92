// The 480 x 272 wide picture: the frame opened by 48 pixels on each side, with the side panels
// that the game renderer draws and the status line's text groups spread over the wider line.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "morvi/render/framebuffer.hpp"

struct GameState;

namespace wide {

inline constexpr std::size_t panel_width = 48;
inline constexpr std::size_t panel_height = 200;
inline constexpr std::size_t picture_width = 480;
inline constexpr std::size_t picture_height = 272;
inline constexpr std::size_t picture_pixels = picture_width * picture_height;
inline constexpr std::size_t side_columns = 7;  // side cells per row on each side
inline constexpr std::size_t field_rows = 20;   // playfield rows: screen character rows 5..24
inline constexpr std::size_t field_cells = 40 * field_rows;

}  // namespace wide

// The dimmed partner of each C64 colour, indexed by colour number.
inline constexpr std::array<std::uint8_t, 16> DIM_COLOURS{0, 11, 0, 6, 0,  11, 0, 8,
                                                          9, 0,  2, 0, 11, 5,  6, 12};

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

// What the main loop keeps from frame to frame to fill the side cells from columns that
// scrolled off the screen a moment ago.
struct ColumnHistory {
    using Column = std::array<std::uint16_t, wide::field_rows>;  // rows 5..24, top down

    // The previous frame's playfield: cell k is colour * 256 + character of screen row
    // 5 + k / 40, column k mod 40.
    std::vector<std::uint16_t> prev_cells;
    std::deque<Column> left_ring;   // up to 7 columns that scrolled out at the left, newest first
    std::deque<Column> right_ring;  // the same at the right
    bool has_prev = false;          // the prev_ fields hold the previous frame
    std::uint32_t prev_stage = 0;
    std::uint32_t prev_position = 0;  // scroll position, 0..255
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

// Reads one status-line group's pixels out of a composed wide picture: rows 36..51 one after
// the other, each the 8 x (last - first + 1) pixels from wide x 80 + 8 x first.
struct HudGroupPixels {
    std::uint32_t first = 0;  // the group's first and last column of the C64 screen
    std::uint32_t last = 0;
    std::size_t taken = 0;  // pixels read so far
};
// The group's next pixel, none once all 16 rows are read.
std::optional<std::uint32_t> hud_group_pixels_next(HudGroupPixels& group,
                                                   std::span<const std::uint32_t> picture);

// Column `column` (0..39) of a 40-column playfield: its 20 cells, top down.
ColumnHistory::Column capture_column(std::span<const std::uint16_t> cells, std::size_t column);

// Brings the history up to the shown state: keeps, shifts or empties the rings by how far the
// screen moved through the map since the previous frame.
void update_history(ColumnHistory& history, const GameState& state);

// The frame's side cells: from the game's side columns when the playfield sits where the game
// says, otherwise from the history and the stage map; invalid when the playfield does not
// match the map.
WideCells side_cells(const GameState& state, const ColumnHistory& history);

}  // namespace wide
