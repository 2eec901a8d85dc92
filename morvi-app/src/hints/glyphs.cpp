// Controller button glyphs in the style of each controller family: letter discs, the four
// shapes, the d-pad cross, sticks, shoulders, triggers and the small system buttons.
#include <variant>

#include "hints/tables.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/overload.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/render/framebuffer.hpp"

namespace hints {
namespace {

// Palette indices that Pen::dot turns into pixels through framebuffer::c64_colour; only the ones
// these glyphs use are named.
constexpr unsigned black = 0, white = 1, red = 2, purple = 4, green = 5, blue = 6, yellow = 7,
                   light_red = 10, dark_grey = 11, grey = 12, light_green = 13, light_blue = 14,
                   light_grey = 15;

// Writes one pixel of a glyph at (x + column, y + row) when it lies inside the frame.
struct Pen {
    // The target pixels, addressed row by row as py * framebuffer::width + px.
    Frame frame;
    // The glyph's left edge on the frame. It may be negative or past the right edge, because dot
    // clips each pixel on its own.
    std::int64_t x;
    std::int64_t y;

    // Offsets by the origin and drops any pixel outside the frame, so a glyph partly off screen
    // draws only its visible part. For example, x = -2 and column 1 give px = -1, which is
    // skipped.
    void dot(std::int64_t column, std::int64_t row, unsigned colour) const {
        const std::int64_t px = x + column;
        const std::int64_t py = y + row;
        if (px < 0 || px >= framebuffer::width || py < 0 || py >= framebuffer::height) return;
        frame[static_cast<std::size_t>(py * framebuffer::width + px)] =
            framebuffer::c64_colour(colour);
    }
    // Columns first..last of a row.
    void span(std::int64_t row, std::int64_t first, std::int64_t last, unsigned colour) const {
        // Inclusive at both ends; first > last draws nothing.
        for (std::int64_t column = first; column <= last; ++column) dot(column, row, colour);
    }
    // Rows first..last of a column.
    void column(std::int64_t col, std::int64_t first, std::int64_t last, unsigned colour) const {
        for (std::int64_t row = first; row <= last; ++row) dot(col, row, colour);
    }
    // Fills size x size pixels from (left, top); a size of 0 or less draws nothing.
    void square(std::int64_t left, std::int64_t top, std::int64_t size, unsigned colour) const {
        for (std::int64_t row = top; row < top + size; ++row) {
            span(row, left, left + size - 1, colour);
        }
    }
    // Draws the four edges of a size x size box. Corners are drawn twice and the inside is left
    // untouched.
    void outline(std::int64_t left, std::int64_t top, std::int64_t size, unsigned colour) const {
        span(top, left, left + size - 1, colour);
        span(top + size - 1, left, left + size - 1, colour);
        column(left, top, top + size - 1, colour);
        column(left + size - 1, top, top + size - 1, colour);
    }
    // A disc is a pill of width 9, so it covers columns left..left+8 and rows 0..8.
    void disc(std::int64_t left, unsigned colour) const { pill(left, 9, colour); }
    // Always 9 rows tall, with the ends rounded. Rows 0 and 8 lose two pixels per side and rows 1
    // and 7 lose one. For width 11: rows 0/8 cover columns 2..8, rows 1/7 cover 1..9, and rows
    // 2..6 cover 0..10.
    void pill(std::int64_t left, std::int64_t width, unsigned colour) const {
        for (std::int64_t row : {0, 8}) span(row, left + 2, left + width - 3, colour);
        for (std::int64_t row : {1, 7}) span(row, left + 1, left + width - 2, colour);
        for (std::int64_t row = 2; row <= 6; ++row) span(row, left, left + width - 1, colour);
    }
    // A name in the tiny font, by default at column 3, row 2 of the glyph.
    void name(std::string_view text, unsigned colour, std::int64_t col = 3,
              std::int64_t row = 2) const {
        // Hands off to draw_tiny_text at the pen's origin plus (col, row).
        draw_tiny_text(frame, x + col, y + row, text, colour);
    }
};

// Pill width for a name: 4 columns per character, as counted by text::char_count, plus 5. For "LB"
// that is 4*2+5 = 13. The text starts at column 3 and its last 3-column character ends at column
// 9, which leaves columns 10..12 as the right margin.
std::int64_t tiny_width(std::string_view text) {
    return 4 * static_cast<std::int64_t>(text::char_count(text)) + 5;
}

// Indexed by the face button number after masking with 3.
constexpr std::string_view face_letters[] = {"A", "B", "X", "Y"};

// Side 0 is the left button and any other value is the right one. The default covers Xbox and
// Generic.
std::string_view shoulder_name(std::uint8_t side, ControllerFamily family) {
    switch (family) {
        case ControllerFamily::PlayStation:
            return side == 0 ? "L1" : "R1";
        case ControllerFamily::Switch:
            return side == 0 ? "L" : "R";
        default:
            return side == 0 ? "LB" : "RB";
    }
}

// Same side rule as shoulder_name; the default covers Xbox and Generic.
std::string_view trigger_name(std::uint8_t side, ControllerFamily family) {
    switch (family) {
        case ControllerFamily::PlayStation:
            return side == 0 ? "L2" : "R2";
        case ControllerFamily::Switch:
            return side == 0 ? "ZL" : "ZR";
        default:
            return side == 0 ? "LT" : "RT";
    }
}

// Every face glyph fills the 9 x 9 disc at column 0. For the Generic family the disc only shows
// where the button sits.
void draw_face(const Pen& pen, const Face& face) {
    // Masking keeps the index within 0..3, so colours, face_letters and places are always indexed
    // in range.
    const auto button = face.button & 3u;
    switch (face.family) {
        case ControllerFamily::Xbox: {
            // South, east, west, north.
            constexpr unsigned colours[] = {light_green, light_red, light_blue, yellow};
            pen.disc(0, colours[button]);
            pen.name(face_letters[button], black);
            return;
        }
        case ControllerFamily::PlayStation:
            pen.disc(0, light_grey);
            switch (button) {
                // Runs from (2,2) to (6,6) and from (6,2) to (2,6); the centre pixel (4,4) is
                // drawn by both.
                case 0:  // the cross: both diagonals of the 5 x 5 square
                    for (std::int64_t i = 0; i < 5; ++i) {
                        pen.dot(2 + i, 2 + i, blue);
                        pen.dot(6 - i, 2 + i, blue);
                    }
                    return;
                case 1:  // the circle
                    // The top and bottom rows cover columns 3..5 and the sides stand at columns 2
                    // and 6 on rows 3..5. The four corners stay empty, which rounds the shape.
                    pen.span(2, 3, 5, red);
                    for (std::int64_t row = 3; row <= 5; ++row) {
                        pen.dot(2, row, red);
                        pen.dot(6, row, red);
                    }
                    pen.span(6, 3, 5, red);
                    return;
                case 2:  // the square
                    // A 5 x 5 box from (2,2) to (6,6).
                    pen.outline(2, 2, 5, purple);
                    return;
                default:  // the triangle
                    // Apex at (4,2). The shape widens by one column on each side every two rows,
                    // down to the base on row 6, columns 2..6.
                    pen.dot(4, 2, green);
                    for (std::int64_t row : {3, 4}) {
                        pen.dot(3, row, green);
                        pen.dot(5, row, green);
                    }
                    pen.dot(2, 5, green);
                    pen.dot(6, 5, green);
                    pen.span(6, 2, 6, green);
                    return;
            }
        case ControllerFamily::Switch:
            // The same letters as Xbox, but on a plain disc with no colour per button.
            pen.disc(0, light_grey);
            pen.name(face_letters[button], black);
            return;
        case ControllerFamily::Generic: {
            // The four places south, east, west, north: a grey dot each, the button's own
            // place a yellow 3 x 3 square.
            struct Place {
                std::int64_t dot_x, dot_y, left, top;
            };
            // For each place, a single-dot position and the top-left corner of the 3 x 3 square.
            // South, for example, has its dot at (4,7) and a square covering columns 3..5, rows
            // 6..8.
            constexpr Place places[] = {{4, 7, 3, 6}, {7, 4, 6, 3}, {1, 4, 0, 3}, {4, 1, 3, 0}};
            pen.disc(0, dark_grey);
            for (unsigned i = 0; i < 4; ++i) {
                if (i == button) {
                    pen.square(places[i].left, places[i].top, 3, yellow);
                } else {
                    pen.dot(places[i].dot_x, places[i].dot_y, grey);
                }
            }
            return;
        }
    }
}

// A 9 x 9 plus shape: the vertical arm covers columns 3..5 and the horizontal arm covers rows
// 3..5. Each set mask bit whitens the 3 x 3 end of its arm. A merged mask such as dir_up |
// dir_down lights both ends.
void draw_dpad(const Pen& pen, std::uint8_t mask) {
    for (std::int64_t row = 0; row <= 8; ++row) pen.span(row, 3, 5, dark_grey);
    for (std::int64_t row = 3; row <= 5; ++row) pen.span(row, 0, 8, dark_grey);
    if (mask & dir_up) pen.square(3, 0, 3, white);
    if (mask & dir_down) pen.square(3, 6, 3, white);
    if (mask & dir_left) pen.square(0, 3, 3, white);
    if (mask & dir_right) pen.square(6, 3, 3, white);
}

// The glyph is 13 wide. The stick letter sits in columns 0..2, the disc in columns 4..12 and a
// dark 7 x 7 square in columns 5..11, rows 1..7, centred on (8,4). Each direction bit draws its
// own mark, so combined bits show several marks at once.
void draw_stick(const Pen& pen, const Stick& stick) {
    pen.name(stick.stick == 0 ? "L" : "R", light_grey, 0, 2);
    pen.disc(4, light_grey);
    pen.square(5, 1, 7, dark_grey);
    const auto d = stick.direction;
    // Direction 0 stands for the pressed stick and fills the centre 3 x 3 in white.
    if (d == 0) pen.square(7, 3, 3, white);
    if (d & dir_up) {
        pen.dot(8, 2, white);
        pen.span(3, 7, 9, white);
    }
    if (d & dir_down) {
        pen.span(5, 7, 9, white);
        pen.dot(8, 6, white);
    }
    if (d & dir_left) {
        pen.dot(6, 4, white);
        pen.column(7, 3, 5, white);
    }
    if (d & dir_right) {
        pen.column(9, 3, 5, white);
        pen.dot(10, 4, white);
    }
}

// Widths must match glyph_width's Start case: 17 for PlayStation and 11 for the others. The Switch
// disc at column 1 spans columns 1..9 inside those 11.
void draw_start(const Pen& pen, ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Xbox:
            pen.pill(0, 11, light_grey);
            // Three horizontal black bars on rows 2, 4 and 6.
            for (std::int64_t row : {2, 4, 6}) pen.span(row, 3, 7, black);
            return;
        case ControllerFamily::PlayStation:
            pen.pill(0, 17, light_grey);
            pen.name("OPT", black);
            return;
        case ControllerFamily::Switch:
            pen.disc(1, light_grey);
            // A plus sign centred on (5,4).
            pen.span(4, 3, 7, black);
            pen.column(5, 2, 6, black);
            return;
        case ControllerFamily::Generic:
            pen.pill(0, 11, light_grey);
            // Columns of height 5, 3 and 1 form a triangle pointing right.
            pen.column(4, 2, 6, black);
            pen.column(5, 3, 5, black);
            pen.dot(6, 4, black);
            return;
    }
}

// Widths must match glyph_width's Back case. The default covers Xbox and Generic.
void draw_back(const Pen& pen, ControllerFamily family) {
    switch (family) {
        case ControllerFamily::PlayStation:
            pen.pill(0, 17, light_grey);
            pen.name("SEL", black);
            return;
        case ControllerFamily::Switch:
            pen.disc(1, light_grey);
            // A minus sign, the Start plus without its vertical stroke.
            pen.span(4, 3, 7, black);
            return;
        default:
            pen.pill(0, 11, light_grey);
            // Two overlapping 4 x 4 boxes, the second shifted by (2,1).
            pen.outline(3, 2, 4, black);
            pen.outline(5, 3, 4, black);
            return;
    }
}

}  // namespace

// Must agree with the widths draw_button_glyph actually draws, since callers lay glyphs out by
// this value and the Text case sizes its pill with it.
std::uint64_t glyph_width(const ButtonLabel& label) {
    const auto width = std::visit(
        morvi::Overload{
            [](const Face&) -> std::int64_t { return 9; },
            [](const Dpad&) -> std::int64_t { return 9; },
            [](const Guide&) -> std::int64_t { return 9; },
            [](const Stick&) -> std::int64_t { return 13; },
            [](const Shoulder& s) { return tiny_width(shoulder_name(s.side, s.family)); },
            [](const Trigger& t) { return tiny_width(trigger_name(t.side, t.family)); },
            [](const Start& s) -> std::int64_t {
                return s.family == ControllerFamily::PlayStation ? 17 : 11;
            },
            [](const Back& b) -> std::int64_t {
                return b.family == ControllerFamily::PlayStation ? 17 : 11;
            },
            [](const Text& t) -> std::int64_t { return t.text.empty() ? 6 : tiny_width(t.text); },
        },
        label);
    // Every branch yields a positive width, so the cast keeps the value.
    return static_cast<std::uint64_t>(width);
}

// Draws with (x, y) as the top-left corner. Each glyph is 9 rows tall and as wide as glyph_width
// reports for the same label.
void draw_button_glyph(const ButtonLabel& label, Frame frame, std::int64_t x, std::int64_t y) {
    const Pen pen{frame, x, y};
    std::visit(morvi::Overload{
                   [&](const Face& face) { draw_face(pen, face); },
                   [&](const Dpad& pad) { draw_dpad(pen, pad.mask); },
                   [&](const Stick& stick) { draw_stick(pen, stick); },
                   [&](const Shoulder& s) {
                       const auto name = shoulder_name(s.side, s.family);
                       // Sized to its name: "L1" gives 13 columns.
                       pen.pill(0, tiny_width(name), light_grey);
                       pen.name(name, black);
                   },
                   [&](const Trigger& t) {
                       const auto name = trigger_name(t.side, t.family);
                       const auto width = tiny_width(name);
                       pen.pill(0, width, grey);
                       pen.name(name, white);
                       // An underline on row 7, just below the text (rows 2..6), from column 3 to
                       // width-4. For "ZL" (width 13) that is columns 3..9.
                       pen.span(7, 3, width - 4, dark_grey);
                   },
                   [&](const Start& s) { draw_start(pen, s.family); },
                   [&](const Back& b) { draw_back(pen, b.family); },
                   [&](const Guide&) {
                       pen.disc(0, light_grey);
                       // A black 3 x 3 centre covering columns and rows 3..5.
                       pen.square(3, 3, 3, black);
                   },
                   [&](const Text& t) {
                       // Goes through glyph_width so that an empty text still draws its 6-wide
                       // pill.
                       pen.pill(0, static_cast<std::int64_t>(glyph_width(label)), light_grey);
                       pen.name(t.text, black);
                   },
               },
               label);
}

void draw_disc(Frame frame, std::int64_t x, std::int64_t y, unsigned colour) {
    Pen{frame, x, y}.disc(0, colour);
}

void draw_pill(Frame frame, std::int64_t x, std::int64_t y, std::uint64_t width, unsigned colour) {
    // Draws one pill at (x, y); the width is cast to signed for Pen.
    Pen{frame, x, y}.pill(0, static_cast<std::int64_t>(width), colour);
}

// Each code point advances 4 columns, even when TINY_FONT has no matching glyph, so unknown
// characters leave a blank gap. Glyphs are 3 columns by 5 rows.
void draw_tiny_text(Frame frame, std::int64_t x, std::int64_t y, std::string_view text,
                    unsigned colour) {
    const Pen pen{frame, x, y};
    std::int64_t left = 0;
    for (std::size_t pos = 0; pos < text.size(); left += 4) {
        const auto decoded = utf8::decode(text, pos);
        // Advances by the byte length of the decoded sequence, so multi-byte characters take one
        // cell each.
        pos += decoded.length;
        char32_t c = decoded.code_point;
        // Only ASCII a..z are folded to upper case; other code points are looked up as they are.
        if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
        // A linear search where the first entry with a matching character wins.
        for (const auto& glyph : TINY_FONT) {
            if (glyph.character != c) continue;
            for (std::int64_t row = 0; row < 5; ++row) {
                const unsigned bits = glyph.rows[static_cast<std::size_t>(row)];
                for (std::int64_t col = 0; col < 3; ++col) {
                    // The value 4 marks the leftmost column: col 0 tests 4, col 1 tests 2 and col
                    // 2 tests 1.
                    if (bits & (4u >> col)) pen.dot(left + col, row, colour);
                }
            }
            break;
        }
    }
}

}  // namespace hints
