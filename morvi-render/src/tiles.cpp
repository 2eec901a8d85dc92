// Characters and sprites from the booted game's graphics memory; its process-wide cache.
#include "morvi/render/tiles.hpp"

#include <utility>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/generation_cache.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"

namespace tiles {
namespace {

// Pixel rows are row_stride apart, so pixel (x, y) sits at index y * frame_width + x in every
// drawing routine here.
constexpr std::uint64_t frame_width = framebuffer::row_stride;
constexpr auto frame_height = static_cast<std::uint64_t>(framebuffer::height);
// 256 codes of 8 bytes each; glyph requires at least this much, so any code's glyph lies inside
// the graphics.
constexpr std::size_t charset_size = 2048;
// Each sprite takes 64 bytes, of which its 21 rows of 3 bytes use the first 63.
constexpr std::size_t sprite_stride = 64;
constexpr std::uint64_t sprite_rows = 21;
constexpr std::uint32_t white = 0xFFFFFFFF;

// A freshly booted game at stage 1: its `sprite_mem` (with the character animation and the
// sprite set as the power-on frames and the stage start leave them) is the graphics memory we
// draw from. The game is built from the running game data.
GameState fresh_game() { return GameState::new_at_stage(1); }

void check_frame(std::span<const std::uint32_t> frame) {
    morvi::check(frame.size() == framebuffer::pixel_count, "a frame has 384 x 272 pixels");
}

// Code c's glyph is bytes 8c..8c+7, one byte per row with the leftmost pixel in bit 7; code 255
// ends at byte 2047.
std::span<const std::uint8_t> glyph(const std::vector<std::uint8_t>& graphics, std::uint8_t code) {
    morvi::check(graphics.size() >= charset_size, "graphics hold the 2048-byte character set");
    return std::span<const std::uint8_t>(graphics).subspan(8 * std::size_t{code}, 8);
}

// Rows of a cell are never clipped: a caller that leaves the frame is at fault.
std::uint32_t* cell_row(std::span<std::uint32_t> frame, std::uint64_t y, std::uint64_t row) {
    // With y at most frame_height - 8, rows 0..7 reach at most frame_height - 1; columns are not
    // checked here, and each caller clips or checks them.
    morvi::check(y <= frame_height - 8, "a character cell lies inside the frame's rows");
    return frame.data() + (y + row) * frame_width;
}

void fill_cell(std::span<std::uint32_t> frame, std::uint64_t x, std::uint64_t y,
               std::uint32_t colour) {
    for (std::uint64_t r = 0; r < 8; ++r) {
        auto* line = cell_row(frame, y, r);
        for (std::uint64_t i = 0; i < 8; ++i) {
            // Columns past the right edge are dropped; x is unsigned, so there is no left edge to
            // clip.
            if (x + i < frame_width) line[x + i] = colour;
        }
    }
}

}  // namespace

const std::vector<std::uint8_t>& graphics_cache() {
    // Allocated once and never deleted, so the cache is never destroyed at program exit.
    static auto* cache = new data::GenerationCache<std::vector<std::uint8_t>>;
    // Each build boots a fresh stage-1 game and moves its sprite_mem out; the GameData argument is
    // not read.
    return cache->get([](const GameData&) { return std::move(fresh_game().sprite_mem); });
}

void draw_char(std::span<std::uint32_t> frame, std::uint8_t code, std::uint64_t x, std::uint64_t y,
               std::uint8_t bg, std::uint8_t c1, std::uint8_t c2) {
    check_frame(frame);
    const std::uint32_t background = C64_PALETTE[bg & 0x0f];
    // Code 0 is drawn as a plain background cell without reading the graphics or the colour table.
    if (code == 0) {
        fill_cell(frame, x, y, background);
        return;
    }
    const auto g = glyph(graphics_cache(), code);
    const auto& colortable = data::game_data().colortable;
    morvi::check(code < colortable.size(), "the colour table has an entry for every code");
    const std::uint8_t k = colortable[code];
    // Colour-table entries 8..15 draw the glyph as four double-width pixels per row: pair 00 is
    // the background, 01 is c1, 10 is c2 and 11 is the entry's low three bits, so entry 13 gives
    // palette colour 5.
    if (k >= 8) {
        const std::uint32_t pair_colour[4] = {background, C64_PALETTE[c1 & 0x0f],
                                              C64_PALETTE[c2 & 0x0f], C64_PALETTE[k & 7]};
        for (std::uint64_t r = 0; r < 8; ++r) {
            auto* line = cell_row(frame, y, r);
            for (std::uint64_t i = 0; i < 8; ++i) {
                if (x + i >= frame_width) continue;
                // Pixels 0 and 1 read bits 7..6, pixels 2 and 3 read bits 5..4, and so on down to
                // pixels 6 and 7 at bits 1..0.
                const auto shift = 6 - 2 * (i / 2);
                line[x + i] = pair_colour[(g[r] >> shift) & 3];
            }
        }
        return;
    }
    // Entries 0..7 draw one pixel per bit in that palette colour over the background.
    const std::uint32_t ink = C64_PALETTE[k];
    for (std::uint64_t r = 0; r < 8; ++r) {
        auto* line = cell_row(frame, y, r);
        for (std::uint64_t i = 0; i < 8; ++i) {
            if (x + i >= frame_width) continue;
            line[x + i] = (g[r] >> (7 - i)) & 1 ? ink : background;
        }
    }
}

void draw_text_char(std::span<std::uint32_t> frame, std::uint8_t code, std::uint64_t x,
                    std::uint64_t y, std::uint8_t ink, std::uint8_t bg) {
    check_frame(frame);
    // Unlike draw_char, the whole cell must fit the columns, so the loop below writes all eight
    // pixels without clipping.
    morvi::check(x <= frame_width - 8, "a text cell lies inside the frame's columns");
    const std::uint32_t background = C64_PALETTE[bg & 0x0f];
    if (code == 0) {
        fill_cell(frame, x, y, background);
        return;
    }
    const std::uint32_t ink_colour = framebuffer::c64_colour(ink);
    const auto g = glyph(graphics_cache(), code);
    for (std::uint64_t r = 0; r < 8; ++r) {
        auto* line = cell_row(frame, y, r) + x;
        for (std::uint64_t i = 0; i < 8; ++i)
            line[i] = (g[r] >> (7 - i)) & 1 ? ink_colour : background;
    }
}

namespace {

// Calls `draw(line, bits)` for each of the sprite's 21 rows that lies inside the frame, with
// the frame row and the row's 24 bits, first pixel highest. Sprites past the graphics draw
// nothing.
template <class Draw>
void each_sprite_row(std::span<std::uint32_t> frame, std::uint64_t sprite, std::uint64_t y,
                     Draw draw) {
    check_frame(frame);
    const auto& graphics = graphics_cache();
    // Only whole sprites are drawn: with 4096 bytes of graphics, sprites 0..63 draw and sprite 64
    // returns at once.
    if (sprite >= graphics.size() / sprite_stride) return;  // 64 n + 63 would not be below the size
    const auto* data = graphics.data() + sprite * sprite_stride;
    for (std::uint64_t r = 0; r < sprite_rows; ++r) {
        // Rows at or below frame_height are skipped one by one, so a sprite that starts near the
        // bottom draws only its upper rows.
        if (y + r >= frame_height) continue;
        // Three bytes per row, first byte highest, so the first pixel is bit 23 of bits.
        const std::uint32_t bits = (std::uint32_t{data[3 * r]} << 16) |
                                   (std::uint32_t{data[3 * r + 1]} << 8) | data[3 * r + 2];
        draw(frame.data() + (y + r) * frame_width, bits);
    }
}

}  // namespace

void draw_sprite(std::span<std::uint32_t> frame, std::uint64_t sprite, std::uint64_t x,
                 std::uint64_t y, std::uint8_t sprite_colour, std::uint8_t multicolour0,
                 std::uint8_t multicolour1) {
    // Indexed by the bit pair: 01 is multicolour0, 10 the sprite colour and 11 multicolour1; entry
    // 0 is never written, since pair 00 is skipped and the frame shows through.
    const std::uint32_t pair_colour[4] = {0, framebuffer::c64_colour(multicolour0),
                                          framebuffer::c64_colour(sprite_colour),
                                          framebuffer::c64_colour(multicolour1)};
    each_sprite_row(frame, sprite, y, [&](std::uint32_t* line, std::uint32_t bits) {
        for (std::uint64_t k = 0; k < 12; ++k) {
            // k = 0 takes bits 23..22 and k = 11 takes bits 1..0, each pair two frame pixels wide.
            const auto pair = (bits >> (22 - 2 * k)) & 3;
            const std::uint64_t px = x + 2 * k;
            // A pair is drawn whole or not at all: px must be at most frame_width - 2 so that px +
            // 1 stays in the row.
            if (pair == 0 || px > frame_width - 2) continue;
            line[px] = pair_colour[pair];
            line[px + 1] = pair_colour[pair];
        }
    });
}

void draw_sprite_white(std::span<std::uint32_t> frame, std::uint64_t sprite, std::uint64_t x,
                       std::uint64_t y) {
    each_sprite_row(frame, sprite, y, [&](std::uint32_t* line, std::uint32_t bits) {
        for (std::uint64_t i = 0; i < 24; ++i) {
            // Only set bits are written, always in white whatever the sprite's colours; clear bits
            // keep what the frame held.
            if ((bits >> (23 - i)) & 1 && x + i < frame_width) line[x + i] = white;
        }
    });
}

}  // namespace tiles
