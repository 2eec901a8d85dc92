// The small drawing steps every menu picture is made of: the text grid, C64 colours by palette
// index, texts and filled rectangles clipped to the frame, and the selection bar of a row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/render/framebuffer.hpp"

namespace draw {

using Frame = std::span<std::uint32_t>;

// Palette indexes of the menu colours.
inline constexpr unsigned black = 0, white = 1, cyan = 3, blue = 6, yellow = 7, dark_grey = 11,
                          grey = 12, light_blue = 14, light_grey = 15;

inline constexpr std::string_view arrow_right = "\xE2\x96\xB6";    // U+25B6, also the marker
inline constexpr std::string_view arrow_left = "\xE2\x97\x80";     // U+25C0
inline constexpr std::string_view square_filled = "\xE2\x96\xA0";  // U+25A0
inline constexpr std::string_view square_empty = "\xE2\x96\xA1";   // U+25A1

// Top-left pixel of a text cell.
inline std::int64_t cell_x(std::int64_t column) { return 8 * column + framebuffer::display_x; }
inline std::int64_t cell_y(std::int64_t row) { return 8 * row + framebuffer::display_y; }

// UTF-8 characters of a text: the cells it takes.
inline std::int64_t chars(std::string_view text) {
    return static_cast<std::int64_t>(text::char_count(text));
}

inline void text_at(Frame frame, std::int64_t x, std::int64_t y, std::string_view text,
                    unsigned colour) {
    framebuffer::draw_text(frame, x, y, text, framebuffer::c64_colour(colour));
}

inline void fill(Frame frame, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                 unsigned colour) {
    framebuffer::fill_rect(frame, x, y, w, h, framebuffer::c64_colour(colour));
}

// The x at which a text starts when centred in the pixel span [left, left + width); a text
// wider than the span starts left of it, the half rounded toward minus infinity.
inline std::int64_t centred_x(std::int64_t left, std::int64_t width, std::string_view text) {
    return left + morvi::floor_div(width - 8 * chars(text), std::int64_t{2});
}

// Pixel spans that texts are centred on: the inside of a box of columns 1 to 38 (the play
// area's width), and that of a box of columns 5 to 34.
inline constexpr std::int64_t wide_inside_x = 40, wide_inside_w = 304;
inline constexpr std::int64_t narrow_inside_x = 72, narrow_inside_w = 240;

// A text centred in the pixel span [left, left + width) on the line y.
inline void centred_text(Frame frame, std::int64_t left, std::int64_t width, std::int64_t y,
                         std::string_view text, unsigned colour) {
    text_at(frame, centred_x(left, width, text), y, text, colour);
}

// A divider across a box on `row`: the left tee at `column`, the line on the columns between
// and the right tee at the box's last column, joining the box's sides. A box one cell wide gets
// the left tee alone.
inline void divider(Frame frame, std::int64_t column, std::int64_t width, std::int64_t row) {
    if (width < 1) return;
    widgets::draw_frame_glyph(frame, column, row, widgets::frame_code::left_tee);
    for (std::int64_t c = column + 1; c <= column + width - 2; ++c) {
        widgets::draw_frame_glyph(frame, c, row, widgets::frame_code::horizontal);
    }
    if (width >= 2) {
        widgets::draw_frame_glyph(frame, column + width - 1, row, widgets::frame_code::right_tee);
    }
}

// The yellow bar of a selected row, from the line above its text to the line below, and the
// marker at `marker_x`, one pixel further right on odd blink phases.
inline void selection_bar(Frame frame, std::int64_t bar_left, std::int64_t bar_width,
                          std::int64_t marker_x, std::int64_t y, unsigned blink) {
    fill(frame, bar_left, y - 1, bar_width, 10, yellow);
    text_at(frame, marker_x + (blink % 2), y, arrow_right, black);
}

// A selectable row: on the selected row the yellow bar runs from the line above the text to the
// line below it, the marker stands at `marker_x` (one pixel further right on odd blink phases)
// and the text is black; other rows are white text alone.
inline void menu_row(Frame frame, std::int64_t bar_left, std::int64_t bar_width,
                     std::int64_t marker_x, std::int64_t text_x, std::int64_t y,
                     std::string_view text, bool selected, unsigned blink) {
    if (selected) selection_bar(frame, bar_left, bar_width, marker_x, y, blink);
    text_at(frame, text_x, y, text, selected ? black : white);
}

// A selectable row inside a box: the bar spans the box's inner cells, the marker stands two cells
// in and the text four cells in.
inline void box_row(Frame frame, std::int64_t box_column, std::int64_t box_width, std::int64_t y,
                    std::string_view text, bool selected, unsigned blink) {
    menu_row(frame, cell_x(box_column + 1), 8 * box_width - 16, cell_x(box_column + 2),
             cell_x(box_column + 4), y, text, selected, blink);
}

// Boxes in a view other than the full frame: the widest box the view holds, in cells, its
// column centred on the display, and the row that centres a box `height` cells tall above the
// view's 16-line hint bar (halves rounded down).
inline std::int64_t box_width_in_view(std::int64_t view_w) { return view_w / 8 - 2; }
inline std::int64_t centred_column(std::int64_t box_width) {
    return morvi::floor_div(40 - box_width, std::int64_t{2});
}
inline std::int64_t row_above_bar(std::int64_t view_h, std::int64_t height) {
    return std::max<std::int64_t>(0, morvi::floor_div(view_h - 16, std::int64_t{8}) - height) / 2;
}

// A selectable row inside a box of columns 1 to 38: the bar from x = 48, 288 pixels wide, the
// marker at x = 56 and the text at x = 72.
inline void wide_row(Frame frame, std::int64_t y, std::string_view text, bool selected,
                     unsigned blink) {
    box_row(frame, 1, 38, y, text, selected, blink);
}

}  // namespace draw
