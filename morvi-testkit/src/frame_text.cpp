// Reading text back from a frame by the built-in font's glyphs.
#include "morvi/testkit/frame_text.hpp"

#include <algorithm>

#include "morvi/base/ascii.hpp"
#include "morvi/base/utf8.hpp"

namespace testkit {
namespace {

// The cell's pixels of the colour as glyph rows (bit 7 leftmost).
Glyph cell_rows(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y,
                std::uint32_t colour) {
    // Starts all zero, so any row or column that falls off the frame reads as pixels not in the
    // colour, and a cell straddling an edge can still be read.
    Glyph rows{};
    for (std::int64_t row = 0; row < 8; ++row) {
        const std::int64_t py = y + row;
        if (py < 0 || py >= framebuffer::height) continue;
        unsigned bits = 0;
        for (std::int64_t column = 0; column < 8; ++column) {
            const std::int64_t px = x + column;
            if (px < 0 || px >= framebuffer::width) continue;
            if (frame[static_cast<std::size_t>(py * framebuffer::width + px)] == colour) {
                // Column 0 sets bit 7, so for example a matching pixel in column 2 gives 0x80 >> 2
                // = 0x20, the layout the font's glyph rows use.
                bits |= 0x80u >> column;
            }
        }
        rows[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(bits);
    }
    return rows;
}

// A cell with no pixel of the colour reads as a space; font index 0 to 25 gives A to Z and later
// indexes digits from '0', for example index 27 gives '1'; then the symbol table is tried, and
// anything else gives the replacement character.
char32_t match(const Glyph& rows) {
    if (rows == Glyph{}) return U' ';
    for (std::size_t i = 0; i < BUILTIN_FONT.size(); ++i) {
        if (BUILTIN_FONT[i] != rows) continue;
        return i < 26 ? static_cast<char32_t>(U'A' + i) : static_cast<char32_t>(U'0' + (i - 26));
    }
    for (const auto& symbol : BUILTIN_SYMBOLS) {
        if (symbol.rows == rows) return symbol.code_point;
    }
    return utf8::replacement;
}

}  // namespace

Framebuffer filled_frame(std::uint32_t colour) {
    Framebuffer fb;
    std::fill(fb.pixels.begin(), fb.pixels.end(), colour);
    return fb;
}

// Nothing checks x and y, so the caller must pass a point inside the frame.
std::uint32_t pixel_at(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y) {
    return frame[static_cast<std::size_t>(y * framebuffer::width + x)];
}

std::string read_text(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y,
                      std::size_t cells, std::uint32_t colour) {
    std::string out;
    for (std::size_t i = 0; i < cells; ++i) {
        // Cells sit 8 pixels apart along the one row y.
        utf8::append(out, match(cell_rows(frame, x + 8 * static_cast<std::int64_t>(i), y, colour)));
    }
    return out;
}

std::optional<std::int64_t> find_text(std::span<const std::uint32_t> frame, std::int64_t y,
                                      std::string_view text, std::uint32_t colour) {
    // Letters only ever read back as capitals, so the wanted text is upper-cased before comparing.
    const std::string wanted = ascii::upper(text);
    std::size_t cells = 0;
    // Counts decoded code points rather than bytes, since each code point fills one cell; "TIME
    // UP" gives 7 cells.
    for (std::size_t pos = 0; pos < wanted.size(); ++cells) pos += utf8::decode(wanted, pos).length;
    // Returns the leftmost x that reads back exactly; cells past the right edge read as spaces, so
    // trailing spaces can still match there.
    for (std::int64_t x = 0; x < framebuffer::width; ++x) {
        if (read_text(frame, x, y, cells, colour) == wanted) return x;
    }
    return std::nullopt;
}

}  // namespace testkit
