// The legacy model's picture: status rows, parallax clouds and the stage map's tiles.
#include "morvi/render/parallax.hpp"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <string>

#include "morvi/base/internal_error.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/tiles.hpp"

namespace parallax {
namespace {

// The scene spans frame columns 40..359 (320 pixels), so x = left + 8 i puts text cell i and map
// column m at 40 + 8 i.
constexpr std::uint64_t left = 40;  // column 0 of the scene in the frame
constexpr std::uint64_t header_y = 40;
constexpr std::uint64_t values_y = 48;
constexpr std::uint64_t clouds_y = 56;
constexpr std::uint64_t clouds_height = 24;
constexpr std::uint64_t tiles_y = 80;
constexpr std::int64_t scene_width = 320;
constexpr std::size_t text_cells = 40;
constexpr std::size_t map_rows = 20;
constexpr std::uint64_t map_columns = 256;
// Cloud positions repeat every 160 pixels, so only cloud_scroll_x mod 160 matters.
constexpr std::int64_t cloud_period = 160;

constexpr std::uint8_t yellow = 7;
constexpr std::uint8_t white = 1;
constexpr std::uint8_t red = 2;
constexpr std::uint8_t cyan = 3;
constexpr std::uint8_t dollar_code = 247;

constexpr std::array<std::uint8_t, 4> cloud_top{0xDA, 0xDC, 0xDD, 0xDE};
constexpr std::array<std::uint8_t, 4> cloud_bottom{0xDF, 0xE1, 0xE2, 0xE3};

// Letters map to screen codes 1..26 and digits keep their ASCII value (48..57); any unlisted
// character, the space included, gives code 0, which draw_text_char paints as a plain background
// cell.
std::uint8_t screen_code(char ch) {
    if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint8_t>(ch - 64);
    if (ch >= '0' && ch <= '9') return static_cast<std::uint8_t>(ch);
    switch (ch) {
        case '-':
            return 45;
        case '.':
            return 46;
        case ':':
            return 58;
        default:
            return 0;
    }
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Both lines are drawn only as far as their text reaches, at most 40 cells; the header fills 31
// cells for a two-digit stage, so the cells past the text keep their colour.
void draw_status(std::span<std::uint32_t> frame, std::uint32_t score, std::uint32_t diamonds,
                 std::uint32_t time, std::uint32_t stage, std::uint8_t background) {
    const std::string header = fmt::format("  MORVI     BONUS     STAGE {:02} ", stage);
    const std::string values =
        fmt::format("  {:06}     ${:02}      {:03}    ", score, diamonds, time);
    for (std::size_t i = 0; i < header.size() && i < text_cells; ++i) {
        tiles::draw_text_char(frame, screen_code(header[i]), left + 8 * i, header_y, yellow,
                              background);
    }
    // The '$' becomes character 247 in red, digits are white, and everything else, spaces
    // included, goes through the yellow branch.
    for (std::size_t i = 0; i < values.size() && i < text_cells; ++i) {
        const char ch = values[i];
        const std::uint64_t x = left + 8 * i;
        if (ch == '$') {
            tiles::draw_text_char(frame, dollar_code, x, values_y, red, background);
        } else if (is_digit(ch)) {
            tiles::draw_text_char(frame, screen_code(ch), x, values_y, white, background);
        } else {
            tiles::draw_text_char(frame, screen_code(ch), x, values_y, yellow, background);
        }
    }
}

void draw_clouds(std::span<std::uint32_t> frame, std::uint64_t cloud_scroll_x, std::uint8_t sky,
                 bool dark) {
    // The fill covers all 24 rows (56..79), while the clouds cover only rows 56..71, so rows
    // 72..79 show the plain sky fill.
    framebuffer::fill_rect(frame, static_cast<std::int64_t>(left),
                           static_cast<std::int64_t>(clouds_y), scene_width,
                           static_cast<std::int64_t>(clouds_height),
                           dark ? framebuffer::opaque_black : C64_PALETTE[sky & 0x0f]);
    if (dark) return;
    const auto c = static_cast<std::int64_t>(cloud_scroll_x % cloud_period);
    // m = -1..3 spans one period before and enough after so every cell landing in 0..319 is
    // reached. Example: c = 20, m = 1, q = 0 gives d = 140, so the cell goes to frame x 180.
    for (std::int64_t m = -1; m <= 3; ++m) {
        for (std::size_t q = 0; q < cloud_top.size(); ++q) {
            const std::int64_t d = cloud_period * m + 8 * static_cast<std::int64_t>(q) - c;
            if (d < -8 || d > scene_width - 1) continue;
            const std::uint64_t x = left + static_cast<std::uint64_t>(d);  // wraps for d < 0
            tiles::draw_char(frame, cloud_top[q], x, clouds_y, sky, white, cyan);
            tiles::draw_char(frame, cloud_bottom[q], x, clouds_y + 8, sky, white, cyan);
        }
    }
}

void draw_tiles(std::span<std::uint32_t> frame, std::span<const std::uint8_t> map,
                std::uint64_t scroll_x, std::uint8_t sky, std::uint8_t colour1,
                std::uint8_t colour2) {
    // Example: scroll_x = 1237 gives first_column 154 and fine 5, so map column 154 starts at
    // offset -5 and 41 columns (m = 0..40) cover the 320-pixel width.
    const std::uint64_t first_column = scroll_x / 8;
    const auto fine = static_cast<std::int64_t>(scroll_x % 8);
    for (std::size_t r = 0; r < map_rows; ++r) {
        // The last row always stands on black.
        const std::uint8_t background = r + 1 == map_rows ? 0 : sky;
        for (std::uint64_t m = 0; m <= 40; ++m) {
            const std::uint64_t column = first_column + m;
            // Near the map's right end the row stops early, leaving the rest of its pixels as they
            // were.
            if (column >= map_columns) break;
            const std::int64_t offset = 8 * static_cast<std::int64_t>(m) - fine;
            if (offset >= scene_width) continue;
            const std::size_t at = map_columns * r + column;
            morvi::check(at < map.size(), "the stage map holds 20 rows of 256 codes");
            tiles::draw_char(frame, map[at], left + static_cast<std::uint64_t>(offset),
                             tiles_y + 8 * r, background, colour1, colour2);
        }
    }
}

}  // namespace

void draw_scene(std::span<std::uint32_t> frame, std::span<const std::uint8_t> map,
                std::uint64_t scroll_x, std::uint64_t cloud_scroll_x, std::uint32_t score,
                std::uint32_t diamonds, std::uint32_t time, std::uint32_t stage, std::uint8_t sky,
                std::uint8_t colour1, std::uint8_t colour2, bool dark) {
    // The three parts cover separate frame rows (40..55, 56..79, 80..239). A dark stage only
    // blackens the status background and the cloud band; the tiles still use the sky colour as
    // their background.
    draw_status(frame, score, diamonds, time, stage, dark ? 0 : sky);
    draw_clouds(frame, cloud_scroll_x, sky, dark);
    draw_tiles(frame, map, scroll_x, sky, colour1, colour2);
}

}  // namespace parallax
