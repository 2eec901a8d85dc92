// Reading text back from a frame by the built-in font's glyphs.
#include "morvi/testkit/frame_text.hpp"

#include "morvi/base/utf8.hpp"
#include "morvi/render/framebuffer.hpp"

namespace testkit {
namespace {

void append_utf8(std::string& out, char32_t c) {
    const auto byte = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    const auto value = static_cast<unsigned>(c);
    if (value < 0x80) {
        byte(value);
    } else if (value < 0x800) {
        byte(0xC0 | (value >> 6));
        byte(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        byte(0xE0 | (value >> 12));
        byte(0x80 | ((value >> 6) & 0x3F));
        byte(0x80 | (value & 0x3F));
    } else {
        byte(0xF0 | (value >> 18));
        byte(0x80 | ((value >> 12) & 0x3F));
        byte(0x80 | ((value >> 6) & 0x3F));
        byte(0x80 | (value & 0x3F));
    }
}

// The cell's pixels of the colour as glyph rows (bit 7 leftmost).
Glyph cell_rows(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y,
                std::uint32_t colour) {
    Glyph rows{};
    for (std::int64_t row = 0; row < 8; ++row) {
        const std::int64_t py = y + row;
        if (py < 0 || py >= framebuffer::height) continue;
        unsigned bits = 0;
        for (std::int64_t column = 0; column < 8; ++column) {
            const std::int64_t px = x + column;
            if (px < 0 || px >= framebuffer::width) continue;
            if (frame[static_cast<std::size_t>(py * framebuffer::width + px)] == colour) {
                bits |= 0x80u >> column;
            }
        }
        rows[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(bits);
    }
    return rows;
}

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

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::string read_text(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y,
                      std::size_t cells, std::uint32_t colour) {
    std::string out;
    for (std::size_t i = 0; i < cells; ++i) {
        append_utf8(out, match(cell_rows(frame, x + 8 * static_cast<std::int64_t>(i), y, colour)));
    }
    return out;
}

std::optional<std::int64_t> find_text(std::span<const std::uint32_t> frame, std::int64_t y,
                                      std::string_view text, std::uint32_t colour) {
    const std::string wanted = upper_ascii(text);
    std::size_t cells = 0;
    for (std::size_t pos = 0; pos < wanted.size(); ++cells) pos += utf8::decode(wanted, pos).length;
    for (std::int64_t x = 0; x < framebuffer::width; ++x) {
        if (read_text(frame, x, y, cells, colour) == wanted) return x;
    }
    return std::nullopt;
}

}  // namespace testkit
