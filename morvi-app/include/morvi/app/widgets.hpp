// The pieces that menus, the first-start screen and the notices over the game are drawn from:
// box glyphs, the title box, buttons, level bars, choices, text fields, rules and panels, and
// the two whole-picture routines that place panels over a picture and dim it behind a menu.
// Everything is drawn into the 384 x 272 frame on the text grid (cell (column, row) at
// x = 8 column + 32, y = 8 row + 36) in C64 colours and clipped to the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace widgets {

using Frame = std::span<std::uint32_t>;

// A rectangle of text cells.
struct Box {
    std::int64_t column = 0;
    std::int64_t row = 0;
    std::int64_t width = 0;   // cells
    std::int64_t height = 0;  // cells
};

// Box-drawing codes: the glyph U+2500 + code.
namespace frame_code {
inline constexpr std::uint32_t horizontal = 0x00;
inline constexpr std::uint32_t vertical = 0x02;
inline constexpr std::uint32_t top_left = 0x0C;
inline constexpr std::uint32_t top_right = 0x10;
inline constexpr std::uint32_t bottom_left = 0x14;
inline constexpr std::uint32_t bottom_right = 0x18;
inline constexpr std::uint32_t left_tee = 0x1C;
inline constexpr std::uint32_t right_tee = 0x24;
}  // namespace frame_code

// The box-drawing glyph U+2500 + code (0 to 63) in light blue in the cell.
void draw_frame_glyph(Frame frame, std::int64_t column, std::int64_t row, std::uint32_t code);

// A blue window with a drop shadow and a light-blue frame; with the title bar set and a title
// given, a light-blue band under the top edge carries the title in black.
void draw_title_box(Frame frame, const Box& box, bool title_bar,
                    std::optional<std::string_view> title);

// One menu row with its label centred in `width` cells from `column`; selected rows sit on the
// yellow selection bar with the marker stepping with the blink phase.
void draw_button(std::int64_t column, std::int64_t width, Frame frame, std::int64_t y,
                 std::string_view label, bool selected, unsigned blink);

// A label and a bar of ten squares between two arrows; `level` squares (0 to 10) are filled.
void draw_slider(std::int64_t column, std::int64_t width, Frame frame, std::int64_t y,
                 std::string_view label, std::uint32_t level, bool selected, unsigned blink);

enum class ChoiceState : std::uint8_t { Normal = 0, Selected = 1, Dimmed = 2 };

// A label and a value centred in a field of `value_width` cells that ends three cells before
// the row's right end, between two arrows.
void draw_choice(std::int64_t column, std::int64_t width, Frame frame, std::int64_t y,
                 std::string_view label, std::string_view value, std::int64_t value_width,
                 ChoiceState state, unsigned blink);

// A black field with a light-blue border and yellow text from column + offset; focused fields
// show the cursor "_" after the text. The text is not cut here.
void draw_text_field(std::int64_t column, Frame frame, std::int64_t y, std::int64_t offset,
                     std::int64_t width, std::string_view text, bool focused);

// A divider across the box below a list of `item_count` rows (12 pixels apart when compact,
// else 16), with an optional grey caption under it.
void draw_rule(const Box& box, Frame frame, std::uint64_t item_count, bool compact,
               std::optional<std::string_view> caption);

}  // namespace widgets

namespace menu_draw {

// A one-line blue panel with a light-blue outline and cut corners around `centre`, kept
// inside the span; its text is yellow when highlighted, else white.
void draw_panel(widgets::Frame frame, std::int64_t span_left, std::int64_t span_width,
                std::int64_t centre, std::int64_t y, std::string_view text, bool highlighted);

// A light-grey key cap with rounded ends, 8 n + 8 pixels wide for n characters, on the lines
// y - 1 to y + 8, with its text in black from x + 4: the keys of the hint bar and the controls.
void draw_key_cap(widgets::Frame frame, std::int64_t x, std::int64_t y, std::string_view text);

// The panel of `draw_panel` centred in the span [span_left, span_left + span_width).
void draw_centered_panel(widgets::Frame frame, std::int64_t span_left, std::int64_t span_width,
                         std::int64_t top, std::string_view text, bool highlighted);

struct PictureSpan {
    bool found = false;
    std::int64_t centre = 0;  // meaningless when nothing was found
};

// The middle of what is drawn on rows 36 to end_row - 1 (37 to 272): a pixel counts when its
// colour differs from its row's pixel at x 0.
PictureSpan find_picture_span(std::span<const std::uint32_t> frame, std::int64_t end_row);

// Recolours every pixel that is exactly a C64 colour to that colour's dim partner.
void dim_picture(widgets::Frame frame);

}  // namespace menu_draw
