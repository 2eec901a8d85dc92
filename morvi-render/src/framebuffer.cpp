// Text and rectangles in the frame, the palette lookup and the choice between the built-in
// font and the game's own character set.
#include "morvi/render/framebuffer.hpp"

#include <algorithm>
#include <mutex>

#include "morvi/base/internal_error.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/data.hpp"

namespace framebuffer {
namespace {

using morvi::check;

// The game's character set lies at $C000, 8 bytes a screen code.
constexpr std::size_t charset_addr = 0xC000;

std::once_flag font_flag_once;
bool font_flag = false;

Glyph game_glyph(data::GameImageBytes image, unsigned screen_code) {
    const std::size_t at = charset_addr + 8 * std::size_t{screen_code};
    Glyph glyph{};
    for (std::size_t row = 0; row < glyph.size(); ++row) glyph[row] = image[at + row];
    return glyph;
}

// The glyph of one code point, or nothing. The store is looked at once per character; an
// empty store settles the font flag, whatever the character.
bool choose_glyph(char32_t code_point, Glyph& glyph) {
    if (code_point >= U'a' && code_point <= U'z') code_point -= U'a' - U'A';
    const bool from_game = data::holds_game_data() || font_from_game();

    unsigned screen_code = 0;
    std::size_t font_entry = 0;
    if (code_point >= U'A' && code_point <= U'Z') {
        screen_code = static_cast<unsigned>(code_point) - 64;  // screen codes 1..26
        font_entry = code_point - U'A';
    } else if (code_point >= U'0' && code_point <= U'9') {
        screen_code = static_cast<unsigned>(code_point);  // screen codes 48..57
        font_entry = 26 + (code_point - U'0');
    } else {
        for (const auto& symbol : BUILTIN_SYMBOLS) {
            if (symbol.code_point == code_point) {
                glyph = symbol.rows;
                return true;
            }
        }
        return false;
    }
    // With the flag set and the store still empty, this loads the data into the store; the
    // flag is only set when the data can be loaded.
    glyph = from_game ? game_glyph(data::game_image(), screen_code) : BUILTIN_FONT[font_entry];
    return true;
}

void put_pixel(std::span<std::uint32_t> frame, std::int64_t x, std::int64_t y,
               std::uint32_t colour) {
    const auto index = static_cast<std::size_t>(y * width + x);
    check(index < frame.size(), "pixel write beyond the frame's pixels");
    frame[index] = colour;
}

void draw_glyph(std::span<std::uint32_t> frame, std::int64_t cell_x, std::int64_t cell_y,
                const Glyph& glyph, std::uint32_t colour) {
    for (std::int64_t row = 0; row < 8; ++row) {
        const std::int64_t y = cell_y + row;
        if (y < 0 || y >= height) continue;
        const unsigned bits = glyph[static_cast<std::size_t>(row)];
        if (bits == 0) continue;
        for (std::int64_t column = 0; column < 8; ++column) {
            if ((bits & (0x80u >> column)) == 0) continue;
            const std::int64_t x = cell_x + column;
            if (x < 0 || x >= width) continue;
            put_pixel(frame, x, y, colour);
        }
    }
}

}  // namespace

std::uint32_t c64_colour(unsigned colour) {
    check(colour < C64_PALETTE.size(), "C64 colour number above 15");
    return C64_PALETTE[colour];
}

bool font_from_game() {
    std::call_once(font_flag_once, [] { font_flag = data::is_available(); });
    return font_flag;
}

void draw_text(std::span<std::uint32_t> frame, std::int64_t x, std::int64_t y,
               std::string_view text, std::uint32_t colour) {
    const bool rows_visible = y > -8 && y < height;
    std::int64_t cell_x = x;
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const auto decoded = utf8::decode(text, pos);
        pos += decoded.length;
        // The first character is always looked at, since it may settle the font flag.
        const bool visible = rows_visible && cell_x > -8 && cell_x < width;
        Glyph glyph{};
        if ((visible || first) && choose_glyph(decoded.code_point, glyph) && visible) {
            draw_glyph(frame, cell_x, y, glyph, colour);
        }
        first = false;
        // Every later cell lies right of the frame, or on rows outside it.
        if (!rows_visible || cell_x >= width - 8) break;
        cell_x += 8;
    }
}

void fill_rect(std::span<std::uint32_t> frame, std::int64_t x, std::int64_t y,
               std::int64_t rect_width, std::int64_t rect_height, std::uint32_t colour) {
    if (rect_width <= 0 || rect_height <= 0) return;
    // Clip without forming x + width where it could overflow.
    const std::int64_t x0 = x < 0 ? 0 : x;
    const std::int64_t y0 = y < 0 ? 0 : y;
    const std::int64_t x1 = x >= width - rect_width ? width : x + rect_width;
    const std::int64_t y1 = y >= height - rect_height ? height : y + rect_height;
    if (x0 >= x1) return;
    for (std::int64_t row = y0; row < y1; ++row) {
        // One check covers the row: its last pixel is its highest index.
        const auto first = static_cast<std::size_t>(row * width + x0);
        const auto end = static_cast<std::size_t>(row * width + x1);
        check(end <= frame.size(), "pixel write beyond the frame's pixels");
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(first),
                  frame.begin() + static_cast<std::ptrdiff_t>(end), colour);
    }
}

}  // namespace framebuffer
