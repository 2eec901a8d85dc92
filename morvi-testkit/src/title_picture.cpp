// The test game's title picture, drawn in multicolour pixels, and its packer and unpacker.
#include "morvi/testkit/title_picture.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "morvi/base/internal_error.hpp"

namespace testkit {
namespace {

// 160 pixels are 40 cells of four pixels each.
constexpr int width = 160;  // multicolour pixels, two screen pixels each
// 200 lines are 25 cell rows of eight lines each.
constexpr int height = 200;
constexpr int cell_columns = 40;
constexpr int cell_rows = 25;
// Koala layout: the 8000 bitmap bytes come first, then 1000 screen bytes at 8000, then 1000 colour
// bytes at 9000, then one background byte at 10000.
constexpr std::size_t bitmap_size = 8000;
constexpr std::size_t screen_offset = 8000;
constexpr std::size_t colour_offset = 9000;
constexpr std::size_t background_offset = 10000;

// C64 colour numbers.
enum Colour : std::uint8_t {
    black = 0,
    white = 1,
    red = 2,
    cyan = 3,
    purple = 4,
    green = 5,
    blue = 6,
    yellow = 7,
    orange = 8,
    brown = 9,
    light_red = 10,
    dark_grey = 11,
    grey = 12,
    light_green = 13,
    light_blue = 14,
    light_grey = 15,
};

// Bit pairs of a multicolour pixel: background, screen high nibble, screen low nibble, colour
// memory.
constexpr std::uint8_t bg = 0, c1 = 1, c2 = 2, c3 = 3;

// Holds one bit pair (0 to 3) per pixel, plus the screen and colour bytes of each cell; encode
// packs all three into the Koala layout.
struct Canvas {
    std::array<std::uint8_t, width * height> pixels{};
    std::array<std::uint8_t, cell_columns * cell_rows> screen{};
    std::array<std::uint8_t, cell_columns * cell_rows> colour{};

    // Writes outside the 160 x 200 frame are dropped.
    void set(int x, int y, std::uint8_t value) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            pixels[static_cast<std::size_t>(y * width + x)] = value;
        }
    }
    // at does no bounds check, so callers keep x in 0..159 and y in 0..199.
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // The three colours of every cell in cell rows [first, last].
    void cell_colours(int first, int last, std::uint8_t hi, std::uint8_t lo, std::uint8_t ram) {
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < cell_columns; ++c) {
                const auto i = static_cast<std::size_t>(r * cell_columns + c);
                // The high colour goes in the upper nibble: orange (8) and dark grey (11) give
                // $8B.
                screen[i] = static_cast<std::uint8_t>((hi << 4) | lo);
                colour[i] = ram;
            }
        }
    }
};

// Cell rows 0-5: horizontal stripes of two lines, three colours per cell row.
void draw_stripes(Canvas& canvas) {
    struct Band {
        std::uint8_t hi, lo, ram;
    };
    // Each band gives one cell row its c1, c2 and c3 colours.
    constexpr std::array<Band, 6> bands{{{red, orange, yellow},
                                         {yellow, light_green, green},
                                         {green, cyan, light_blue},
                                         {light_blue, blue, purple},
                                         {purple, light_red, red},
                                         {brown, orange, yellow}}};
    for (int r = 0; r < 6; ++r) {
        const auto& b = bands[static_cast<std::size_t>(r)];
        canvas.cell_colours(r, r, b.hi, b.lo, b.ram);
    }
    for (int y = 0; y < 48; ++y) {
        // The value steps 1, 2, 3 every two lines: y = 0 and 1 give 1, y = 4 and 5 give 3, and y =
        // 6 gives 1 again.
        const auto value = static_cast<std::uint8_t>((y / 2) % 3 + 1);
        for (int x = 0; x < width; ++x) canvas.set(x, y, value);
    }
}

// Cell rows 7-12: the game's name in 5 x 7 block letters, each font pixel 3 x 6 pixels, lit
// in colour memory's yellow at the top and orange at the bottom, with a dark grey shadow.
void draw_title(Canvas& canvas) {
    using Glyph = std::array<const char*, 7>;
    constexpr std::array<Glyph, 8> letters{{
        {"11110", "10001", "10001", "10001", "10001", "10001", "11110"},  // D
        {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},  // R
        {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
        {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},  // A
        {"10001", "11011", "10101", "10101", "10001", "10001", "10001"},  // M
        {"10001", "10001", "10001", "11111", "10001", "10001", "10001"},  // H
        {"01110", "10001", "10001", "10001", "10001", "10001", "01110"},  // O
        {"11110", "10001", "10001", "11110", "10000", "10000", "10000"},  // P
    }};
    constexpr int dot_w = 3, dot_h = 6, gap = 4, top = 59;
    constexpr int letter_w = 5 * dot_w;
    // (160 - (8 * 15 + 7 * 4)) / 2 = 6, which centres the eight letters and seven gaps.
    constexpr int left = (width - (8 * letter_w + 7 * gap)) / 2;
    canvas.cell_colours(7, 12, orange, dark_grey, yellow);
    const auto lit = [&](int x, int y) {
        // Letters repeat every 19 pixels: x = 25 gives letter 1 at lx 0. The x < left test below
        // is needed because x = 5 gives letter 0 and lx -1, since the division truncates toward
        // zero.
        const int letter = (x - left) / (letter_w + gap);
        const int lx = (x - left) % (letter_w + gap);
        if (x < left || letter >= 8 || lx >= letter_w || y < top || y >= top + 7 * dot_h) {
            return false;
        }
        const auto& glyph = letters[static_cast<std::size_t>(letter)];
        // The font row is (y - top) / 6 and the font column is lx / 3.
        return glyph[static_cast<std::size_t>((y - top) / dot_h)][lx / dot_w] == '1';
    };
    for (int y = 56; y < 104; ++y) {
        for (int x = 0; x < width; ++x) {
            if (lit(x, y)) {
                // The upper four font rows (y < 83) use c3, which is colour memory's yellow; the
                // lower rows use c1, the high nibble's orange.
                canvas.set(x, y, y < top + 4 * dot_h ? c3 : c1);
            } else if (lit(x - 1, y - 2)) {
                canvas.set(x, y, c2);
            }
        }
    }
}

// Cell rows 13-14: a checker band of 4 x 4 blocks.
void draw_checker(Canvas& canvas) {
    canvas.cell_colours(13, 14, grey, dark_grey, white);
    for (int y = 104; y < 120; ++y) {
        for (int x = 0; x < width; ++x) {
            // The parity of x / 4 + y / 4 alternates c1 and c2 in 4 x 4 blocks.
            canvas.set(x, y, ((x / 4 + y / 4) % 2) != 0 ? c1 : c2);
        }
    }
}

// Cell rows 15-24: far mountains and near hills with striped earth and a grass edge.
void draw_hills(Canvas& canvas) {
    canvas.cell_colours(15, 24, brown, blue, green);
    for (int x = 0; x < width; ++x) {
        // (x * 3) % 96 - 48 runs from -48 to 47, so the halved absolute value is 0..24; this makes
        // peaks every 32 pixels.
        const int mountain = 128 + std::abs((x * 3) % 96 - 48) / 2;  // triangles, 128..152
        // (x + 20) % 80 - 40 runs from -40 to 39, and dividing its absolute value by 3 gives
        // 0..13.
        const int hill = 168 + std::abs((x + 20) % 80 - 40) / 3;     // gentler, 168..181
        for (int y = 120; y < height; ++y) {
            if (y >= hill) {
                // The first three lines of a hill are grass (c3); below them, earth alternates c1
                // and background with the parity of (x + y) / 3, which makes diagonal stripes.
                canvas.set(x, y, y < hill + 3 ? c3 : (((x + y) / 3) % 2 != 0 ? c1 : bg));
            } else if (y >= mountain) {
                // Between the mountain line and the hill line the pixels are c2; lines above the
                // mountain keep the zero of a fresh Canvas, which is background.
                canvas.set(x, y, c2);
            }
        }
    }
}

// Koala layout: cell by cell, eight bytes of four pixels each, leftmost pixel in bits 7-6.
std::vector<std::uint8_t> encode(const Canvas& canvas, std::uint8_t background) {
    // The output is zero-filled, so any byte not written below stays 0.
    std::vector<std::uint8_t> out(koala_size, 0);
    for (int r = 0; r < cell_rows; ++r) {
        for (int c = 0; c < cell_columns; ++c) {
            for (int line = 0; line < 8; ++line) {
                int byte = 0;
                // Pixels are shifted in leftmost first, so pixel 0 ends in bits 7-6: pixels 1, 2,
                // 3, 0 give 0b01101100.
                for (int p = 0; p < 4; ++p) byte = (byte << 2) | canvas.at(c * 4 + p, r * 8 + line);
                // Each cell's eight line bytes are stored next to each other, and cells follow in
                // row order.
                out[static_cast<std::size_t>((r * cell_columns + c) * 8 + line)] =
                    static_cast<std::uint8_t>(byte);
            }
        }
    }
    std::copy(canvas.screen.begin(), canvas.screen.end(), out.begin() + screen_offset);
    std::copy(canvas.colour.begin(), canvas.colour.end(), out.begin() + colour_offset);
    out[background_offset] = background;
    return out;
}

// Stream tokens: a byte 1..$7F is a literal count followed by that many bytes; $80 | (len - 2) is
// a match of 2..129 bytes followed by a little-endian distance of up to 4096; a 0 byte ends the
// stream.
constexpr std::size_t max_literals = 0x7F;
// Matches shorter than three bytes are sent as literals instead.
constexpr std::size_t min_match = 3;  // a match token costs three bytes
constexpr std::size_t max_match = 0x7F + 2;
constexpr std::size_t window = 4096;

}  // namespace

std::vector<std::uint8_t> expected_title_koala() {
    Canvas canvas;
    draw_stripes(canvas);
    draw_title(canvas);
    draw_checker(canvas);
    draw_hills(canvas);
    static_assert(bitmap_size == cell_columns * cell_rows * 8);
    return encode(canvas, black);
}

std::vector<std::uint8_t> title_unpacked(std::span<const std::uint8_t> koala,
                                         std::span<const std::uint8_t> music) {
    // music_at is the music's offset within the unpacked block, which starts at
    // title_picture_address.
    const std::size_t music_at = title_music_address - title_music_offset - title_picture_address;
    // The picture must end at or before music_at, and the music must end by $FFFF.
    morvi::check(
        koala.size() <= music_at && music_at + music.size() <= 0x10000 - title_picture_address,
        "the title program's picture and music overlap or pass $FFFF");
    // Bytes between the end of the picture and music_at stay zero.
    std::vector<std::uint8_t> out(music_at + music.size());
    std::copy(koala.begin(), koala.end(), out.begin());
    std::copy(music.begin(), music.end(), out.begin() + static_cast<std::ptrdiff_t>(music_at));
    return out;
}

std::vector<std::uint8_t> pack_title_picture(std::span<const std::uint8_t> picture) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> literals;
    // A flush writes a count byte and then the literals; the count is never 0 and stays below $80,
    // so it cannot be read as an end token or a match token.
    const auto flush = [&] {
        if (literals.empty()) return;
        out.push_back(static_cast<std::uint8_t>(literals.size()));
        out.insert(out.end(), literals.begin(), literals.end());
        literals.clear();
    };
    std::size_t i = 0;
    while (i < picture.size()) {
        std::size_t best_len = 0;
        std::size_t best_distance = 0;
        // Every distance back to 4096 is tried; the strict > keeps the smallest distance among
        // equal lengths.
        for (std::size_t d = 1; d <= std::min(i, window); ++d) {
            std::size_t len = 0;
            // A match may overlap the bytes it copies: with 1000 bytes of $55, i = 1 and d = 1
            // give len 129.
            while (len < max_match && i + len < picture.size() &&
                   picture[i + len] == picture[i + len - d]) {
                ++len;
            }
            if (len > best_len) {
                best_len = len;
                best_distance = d;
            }
        }
        if (best_len >= min_match) {
            flush();
            // A length of 129 is stored as $80 | $7F = $FF.
            out.push_back(static_cast<std::uint8_t>(0x80 | (best_len - 2)));
            out.push_back(morvi::lo(static_cast<std::uint16_t>(best_distance)));
            out.push_back(morvi::hi(static_cast<std::uint16_t>(best_distance)));
            i += best_len;
        } else {
            literals.push_back(picture[i++]);
            // Flushing at 127 keeps the count byte below $80.
            if (literals.size() == max_literals) flush();
        }
    }
    flush();
    // The end token; an empty input packs to the single byte 0.
    out.push_back(0);
    return out;
}

morvi::Result<std::vector<std::uint8_t>> unpack_title_picture(
    std::span<const std::uint8_t> packed) {
    constexpr std::size_t max_output = 0x10000;
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    const auto cut_short = [] { return morvi::fail("packed picture is cut short"); };
    while (true) {
        // Input that runs out before an end token is refused, including empty input.
        if (at >= packed.size()) return cut_short();
        const std::uint8_t token = packed[at++];
        if (token == 0) return out;
        if (token < 0x80) {
            // at never exceeds the size, so this subtraction cannot wrap around.
            if (packed.size() - at < token) return cut_short();
            out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                       packed.begin() + static_cast<std::ptrdiff_t>(at + token));
            at += token;
        } else {
            if (packed.size() - at < 2) return cut_short();
            const std::size_t distance = morvi::word(packed[at], packed[at + 1]);
            at += 2;
            // A distance of 0, or one reaching before the first output byte, is refused.
            if (distance == 0 || distance > out.size()) {
                return morvi::fail("packed picture refers before its start");
            }
            const std::size_t len = (token & 0x7Fu) + 2;
            // Copying byte by byte lets an overlapping match repeat bytes it has just written,
            // matching what the packer assumed.
            for (std::size_t k = 0; k < len; ++k) out.push_back(out[out.size() - distance]);
        }
        // The limit is checked after each token, so it is only caught once a token has taken the
        // output past 64K.
        if (out.size() > max_output) return morvi::fail("packed picture grows past 64K");
    }
}

}  // namespace testkit
