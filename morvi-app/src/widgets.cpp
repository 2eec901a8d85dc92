// The menu widgets and panels, pixel for pixel on the text grid.
#include "morvi/app/widgets.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "detail/draw_basics.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/render/framebuffer.hpp"

namespace {

using namespace draw;
using widgets::Frame;

// The bar of a selected widget row spans the row's width less a cell at each end; its marker
// stands two cells in.
void widget_bar(Frame frame, std::int64_t column, std::int64_t width, std::int64_t y,
                unsigned blink) {
    // With column 4 and width 20 the bar starts at x 72, is 144 pixels wide, and its marker sits
    // at x 80.
    draw::selection_bar(frame, 8 * column + 40, 8 * width - 16, 8 * column + 48, y, blink);
}

}  // namespace

namespace widgets {

// Draws one light box-drawing glyph; code is the offset from U+2500.
void draw_frame_glyph(Frame frame, std::int64_t column, std::int64_t row, std::uint32_t code) {
    // Limiting code to 0..63 keeps the third byte within 0x80..0xBF, the range a UTF-8
    // continuation byte allows.
    morvi::check(code < 64, "box-drawing code beyond U+253F");
    // U+2500 + code in UTF-8: E2 94 80 + code.
    const std::array<char, 3> glyph{'\xE2', '\x94', static_cast<char>(0x80 + code)};
    text_at(frame, cell_x(column), cell_y(row), std::string_view(glyph.data(), glyph.size()),
            light_blue);
}

// A box is a filled black shadow offset from a blue body, then the frame glyphs drawn over the
// body's edge cells.
void draw_title_box(Frame frame, const Box& box, bool title_bar,
                    std::optional<std::string_view> title) {
    const auto [c, r, w, h] = box;
    if (w >= 1 && h >= 1) {
        // The shadow is the same size as the body but shifted; the body is drawn second so it
        // covers most of the shadow.
        fill(frame, 8 * c + 36, 8 * r + 40, 8 * w, 8 * h, black);
        fill(frame, cell_x(c), cell_y(r), 8 * w, 8 * h, blue);
    }
    // Corners and edges are guarded separately so narrow or short boxes draw only the glyphs that
    // fit; with h 1 the top and bottom glyphs land in the same row.
    if (w >= 1) {
        draw_frame_glyph(frame, c, r, frame_code::top_left);
        draw_frame_glyph(frame, c, r + h - 1, frame_code::bottom_left);
    }
    if (w >= 2) {
        for (std::int64_t col = c + 1; col <= c + w - 2; ++col) {
            draw_frame_glyph(frame, col, r, frame_code::horizontal);
            draw_frame_glyph(frame, col, r + h - 1, frame_code::horizontal);
        }
        draw_frame_glyph(frame, c + w - 1, r, frame_code::top_right);
        draw_frame_glyph(frame, c + w - 1, r + h - 1, frame_code::bottom_right);
    }
    // Side edges need a row between top and bottom, hence at least 3 rows.
    if (h >= 3) {
        for (std::int64_t row = r + 1; row <= r + h - 2; ++row) {
            draw_frame_glyph(frame, c, row, frame_code::vertical);
            draw_frame_glyph(frame, c + w - 1, row, frame_code::vertical);
        }
    }
    // The title and its band are drawn only when both a title is given and title_bar is set.
    if (!title || !title_bar) return;
    if (w >= 3) {
        // Two 4-pixel light blue bands behind the title; each is drawn only when its top is at
        // most y 270.
        const std::int64_t band_y = 8 * r + 44;
        if (band_y <= 270) fill(frame, 8 * c + 40, band_y, 8 * w - 16, 4, light_blue);
        if (band_y + 4 <= 270) fill(frame, 8 * c + 40, band_y + 4, 8 * w - 16, 4, light_blue);
    }
    // A title wider than the box starts left of it, by whole halves rounded down.
    const std::int64_t x =
        8 * c + 32 + morvi::floor_div(8 * w - 8 * chars(*title), std::int64_t{2});
    text_at(frame, x, 8 * r + 44, *title, black);
}

void draw_button(std::int64_t column, std::int64_t width, Frame frame, std::int64_t y,
                 std::string_view label, bool selected, unsigned blink) {
    if (selected) widget_bar(frame, column, width, y, blink);
    // Centres the label across width cells: column 5, width 20 and a 6-character label give x = 40
    // + 32 + 4 * 14 = 128.
    text_at(frame, 8 * column + 32 + 4 * (width - chars(label)), y, label,
            selected ? black : white);
}

void draw_slider(std::int64_t column, std::int64_t width, Frame frame, std::int64_t y,
                 std::string_view label, std::uint32_t level, bool selected, unsigned blink) {
    if (selected) widget_bar(frame, column, width, y, blink);
    const unsigned ink = selected ? black : white;
    const unsigned filled = selected ? black : yellow;
    const unsigned empty = selected ? dark_grey : grey;
    const unsigned arrows = selected ? black : light_blue;
    text_at(frame, 8 * column + 64, y, label, ink);
    const std::int64_t right = 8 * column + 8 * width;
    // Ten squares at 8-pixel steps ending 16 pixels before right; square k is filled when level is
    // at least k + 1, so level 3 fills the first three and any level above 10 fills all.
    for (std::uint32_t k = 0; k < 10; ++k) {
        const bool on = level >= k + 1;
        text_at(frame, right - 88 + 8 * std::int64_t{k}, y, on ? square_filled : square_empty,
                on ? filled : empty);
    }
    // When selected, odd blink values push both arrows one pixel outward, making them pulse.
    const std::int64_t step = selected ? blink % 2 : 0;
    text_at(frame, right - 112 - step, y, arrow_left, arrows);
    text_at(frame, right + 8 + step, y, arrow_right, arrows);
}

void draw_choice(std::int64_t column, std::int64_t width, Frame frame, std::int64_t y,
                 std::string_view label, std::string_view value, std::int64_t value_width,
                 ChoiceState state, unsigned blink) {
    if (state == ChoiceState::Selected) widget_bar(frame, column, width, y, blink);
    const unsigned ink = state == ChoiceState::Selected ? black
                         : state == ChoiceState::Dimmed ? grey
                                                        : white;
    // Value and arrows keep their own colours only in Normal; Selected and Dimmed draw them in the
    // label's ink.
    const unsigned value_ink = state == ChoiceState::Normal ? cyan : ink;
    const unsigned arrows = state == ChoiceState::Normal ? light_blue : ink;
    text_at(frame, 8 * column + 64, y, label, ink);
    const std::int64_t n = chars(value);
    // Centres the value in value_width cells when it fits, otherwise starts it at the left edge;
    // value_width 8 and "ON" give m = 3.
    const std::int64_t m = n <= value_width ? (value_width - n) / 2 : 0;
    text_at(frame, 8 * (column + width - value_width - 3 + m) + 32, y, value, value_ink);
    const std::int64_t step = state == ChoiceState::Selected ? blink % 2 : 0;
    text_at(frame, 8 * (column + width - value_width) - step, y, arrow_left, arrows);
    text_at(frame, 8 * (column + width) + 8 + step, y, arrow_right, arrows);
}

void draw_text_field(std::int64_t column, Frame frame, std::int64_t y, std::int64_t offset,
                     std::int64_t width, std::string_view text, bool focused) {
    const std::int64_t x = 8 * (column + offset);
    // A light blue rectangle with a black one 1 pixel inside it, leaving a 1-pixel border around a
    // text area of width cells.
    fill(frame, x + 29, y - 3, 8 * width + 6, 14, light_blue);
    fill(frame, x + 30, y - 2, 8 * width + 4, 12, black);
    if (focused) {
        // The focused field shows an underscore after the text as its cursor.
        text_at(frame, x + 32, y, std::string(text) + "_", yellow);
    } else {
        text_at(frame, x + 32, y, text, yellow);
    }
}

void draw_rule(const Box& box, Frame frame, std::uint64_t item_count, bool compact,
               std::optional<std::string_view> caption) {
    const std::int64_t pitch = compact ? 12 : 16;
    // Height of a list of item_count rows at the given pitch, counting the last row as 8 pixels: 3
    // items at pitch 16 give 16 * 2 + 8 = 40, rounded up to 5 cells, so the divider lands at row
    // box.row + 9. No items give 0.
    const std::int64_t list_height =
        item_count == 0 ? 0 : pitch * (static_cast<std::int64_t>(item_count) - 1) + 8;
    const std::int64_t rows = (list_height + 7) / 8;
    const std::int64_t row = box.row + rows + 4;
    draw::divider(frame, box.column, box.width, row);
    if (caption && !caption->empty()) {
        // The caption sits under the divider, indented from the box's left edge; an empty caption
        // draws nothing.
        text_at(frame, 8 * box.column + 48, 8 * (box.row + rows) + 76, *caption, grey);
    }
}

}  // namespace widgets

namespace menu_draw {

void draw_panel(Frame frame, std::int64_t span_left, std::int64_t span_width, std::int64_t centre,
                std::int64_t y, std::string_view text, bool highlighted) {
    // The panel is the text plus 8 pixels on each side, but never wider than the span.
    const std::int64_t width = std::min(8 * chars(text) + 16, span_width);
    // Held inside the span; a span narrower than the panel cannot happen after the min above.
    const std::int64_t left =
        std::clamp(centre - width / 2, span_left, span_left + span_width - width);
    // Light blue outline with cut corners, then a blue fill one pixel inside it, also with cut
    // corners; the order matters because each fill overwrites the last.
    fill(frame, left + 1, y, width - 2, 1, light_blue);
    fill(frame, left + 1, y + 11, width - 2, 1, light_blue);
    fill(frame, left, y + 1, width, 10, light_blue);
    fill(frame, left + 2, y + 1, width - 4, 1, blue);
    fill(frame, left + 2, y + 10, width - 4, 1, blue);
    fill(frame, left + 1, y + 2, width - 2, 8, blue);
    text_at(frame, left + 8, y + 2, text, highlighted ? yellow : white);
}

void draw_key_cap(Frame frame, std::int64_t x, std::int64_t y, std::string_view text) {
    // Four pixels of padding on each side of the text; the cap spans 10 lines from y - 1.
    const std::int64_t width = 8 * chars(text) + 8;
    // Inset of each of the 10 lines from both ends: the rounded corners.
    constexpr std::array<std::int64_t, 10> inset{3, 2, 1, 0, 0, 0, 0, 1, 2, 3};
    for (std::int64_t line = 0; line < 10; ++line) {
        const auto in = inset[static_cast<std::size_t>(line)];
        fill(frame, x + in, y - 1 + line, width - 2 * in, 1, light_grey);
    }
    text_at(frame, x + 4, y, text, black);
}

void draw_centered_panel(Frame frame, std::int64_t span_left, std::int64_t span_width,
                         std::int64_t top, std::string_view text, bool highlighted) {
    const std::int64_t width = std::min(8 * chars(text) + 16, span_width);
    // Centre of a panel placed in the middle of the span, with the same width draw_panel will
    // compute: span 0..100 and a 40-pixel panel give 20 + 30 = 50, so the panel covers 30..70.
    const std::int64_t centre = span_left + width / 2 + (span_width - width) / 2;
    draw_panel(frame, span_left, span_width, centre, top, text, highlighted);
}

PictureSpan find_picture_span(std::span<const std::uint32_t> frame, std::int64_t end_row) {
    morvi::check(end_row >= 37 && end_row <= framebuffer::height, "picture span rows out of range");
    morvi::check(frame.size() == framebuffer::pixel_count, "frame of the wrong size");
    std::int64_t least = framebuffer::width;
    std::int64_t most = -1;
    // A pixel counts as picture when it differs from the first pixel of its own row, so each row
    // may have its own background colour.
    for (std::int64_t y = framebuffer::display_y; y < end_row; ++y) {
        const auto row = frame.subspan(static_cast<std::size_t>(y) * framebuffer::row_stride,
                                       framebuffer::row_stride);
        const std::uint32_t background = row[0];
        for (std::int64_t x = 0; x < framebuffer::width; ++x) {
            if (row[static_cast<std::size_t>(x)] == background) continue;
            least = std::min(least, x);
            most = std::max(most, x);
        }
    }
    // No differing pixel in any scanned row gives the default span.
    if (most < 0) return {};
    // The midpoint of the leftmost and rightmost picture columns: least 10 and most 19 give (10 +
    // 19 + 1) / 2 = 15.
    return {true, (least + most + 1) / 2};
}

void dim_picture(Frame frame) {
    // Palette index to its dim partner.
    static constexpr std::array<unsigned, 16> dim_of{0, 11, 0, 6, 0,  11, 0, 8,
                                                     9, 0,  2, 0, 11, 5,  6, 12};
    // Each pixel is matched against the palette in order and replaced by its entry's partner; the
    // first match wins and colours outside the palette stay unchanged.
    for (auto& pixel : frame) {
        for (std::size_t i = 0; i < C64_PALETTE.size(); ++i) {
            if (pixel != C64_PALETTE[i]) continue;
            pixel = C64_PALETTE[dim_of[i]];
            break;
        }
    }
}

}  // namespace menu_draw
