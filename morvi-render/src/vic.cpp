// The VIC-II frame renderer: character bands, foreground mask, sprites, and the frames drawn
// between two ticks.
#include "morvi/render/vic.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"

namespace {

using morvi::check;

constexpr std::size_t frame_width = framebuffer::row_stride;
constexpr auto display_x = static_cast<std::size_t>(framebuffer::display_x);
constexpr std::int64_t display_w = static_cast<std::int64_t>(vic::display_width);
constexpr std::int64_t display_h = static_cast<std::int64_t>(vic::display_height);

// Memory beyond a slice reads as 0, as the game's short lists never hold anything there.
std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t index) {
    return index < bytes.size() ? bytes[index] : std::uint8_t{0};
}

std::uint32_t argb(std::uint8_t colour) { return C64_PALETTE[colour & 15u]; }

// One line of one character cell: its pattern byte and its colour (0..15).
struct CellLine {
    std::uint8_t pattern = 0;
    std::uint8_t colour = 0;
};

// Character rows 2..4 come from the latched cloud rows, never from screen memory: the game
// rewrites those screen cells during the frame.
CellLine cell_line(const RenderView& view, std::size_t cell, std::size_t line) {
    const std::uint8_t code =
        (cell >= 80 && cell < 200) ? byte_at(view.clouds, cell - 80) : byte_at(view.screen, cell);
    return {byte_at(view.chars, std::size_t{code} * 8 + line),
            static_cast<std::uint8_t>(byte_at(view.colour, cell) & 15u)};
}

// The 40 cell lines of display row i. Where the view's lists hold the whole row, it is read
// without checking each byte against their ends.
void row_cell_lines(const RenderView& view, std::size_t i, std::array<CellLine, 40>& out) {
    const std::size_t row_cells = (i / 8) * 40;
    const std::size_t line = i % 8;
    const bool clouds = row_cells >= 80 && row_cells < 200;
    const std::span<const std::uint8_t> codes = clouds ? view.clouds : view.screen;
    const std::size_t first_code = clouds ? row_cells - 80 : row_cells;
    if (codes.size() < first_code + 40 || view.colour.size() < row_cells + 40 ||
        view.chars.size() < 256 * 8) {
        for (std::size_t m = 0; m < 40; ++m) out[m] = cell_line(view, row_cells + m, line);
        return;
    }
    for (std::size_t m = 0; m < 40; ++m) {
        out[m] = {view.chars[std::size_t{codes[first_code + m]} * 8 + line],
                  static_cast<std::uint8_t>(view.colour[row_cells + m] & 15u)};
    }
}

// The foreground flags of the eight pixels of every pattern byte: [0] in standard mode (bit
// 7 - p for pixel p), [1] in multicolour (the high bit of the pixel's pair).
constexpr auto pixel_flags = [] {
    std::array<std::array<std::array<std::uint8_t, 8>, 256>, 2> flags{};
    for (std::size_t pattern = 0; pattern < 256; ++pattern) {
        for (std::size_t p = 0; p < 8; ++p) {
            flags[0][pattern][p] = static_cast<std::uint8_t>((pattern >> (7 - p)) & 1);
            flags[1][pattern][p] = static_cast<std::uint8_t>((pattern >> (7 - (p & 6))) & 1);
        }
    }
    return flags;
}();

// The four ARGB pixels of each half (nibble) of a pattern byte, for every way a cell draws with
// one view's background colours: ways 0..15 standard mode in that colour, ways 16..23
// multicolour with that colour for pair 11. Made once per band, so that a cell line is two
// table reads.
struct CellTable {
    static constexpr std::size_t multicolour = 16;  // way of multicolour cells of colour 0
    using Quad = std::array<std::uint32_t, 4>;
    std::array<std::array<Quad, 16>, 24> quads;
    std::uint8_t bg0 = 0;
    std::uint8_t bg1 = 0;
    std::uint8_t bg2 = 0;
};

// The table of a view's background colours, with `colours` the ARGB of each colour number
// (dimmed ones for the dimmed panels).
void fill_cell_table(CellTable& table, const RenderView& view,
                     const std::array<std::uint32_t, 16>& colours) {
    table.bg0 = view.bg0;
    table.bg1 = view.bg1;
    table.bg2 = view.bg2;
    const std::uint32_t bg0 = colours[view.bg0 & 15u];
    for (std::size_t c = 0; c < 16; ++c) {
        for (std::size_t nibble = 0; nibble < 16; ++nibble) {
            for (std::size_t p = 0; p < 4; ++p) {
                table.quads[c][nibble][p] = ((nibble >> (3 - p)) & 1) != 0 ? colours[c] : bg0;
            }
        }
    }
    for (std::size_t c = 0; c < 8; ++c) {
        const std::array<std::uint32_t, 4> pair_colour{bg0, colours[view.bg1 & 15u],
                                                       colours[view.bg2 & 15u], colours[c]};
        for (std::size_t nibble = 0; nibble < 16; ++nibble) {
            for (std::size_t p = 0; p < 4; ++p) {
                table.quads[CellTable::multicolour + c][nibble][p] =
                    pair_colour[(nibble >> (2 - (p & 2))) & 3];
            }
        }
    }
}

// The way (row of a `CellTable`) that each cell colour draws in: colours 0..7 (or all of them
// in a hires band) in standard mode, 8..15 in multicolour.
std::array<std::uint8_t, 16> cell_ways(bool hires) {
    std::array<std::uint8_t, 16> ways{};
    for (std::size_t c = 0; c < ways.size(); ++c) {
        ways[c] = static_cast<std::uint8_t>(c < 8 || hires ? c : CellTable::multicolour + (c & 7));
    }
    return ways;
}

// Decodes one cell line drawn in `way` into eight ARGB pixels and their foreground flags; in
// multicolour the pairs 10 and 11 count as foreground.
void decode_cell(std::uint8_t pattern, std::uint8_t way, const CellTable& table, std::uint32_t* out,
                 std::uint8_t* foreground) {
    std::memcpy(out, table.quads[way][pattern >> 4].data(), sizeof(CellTable::Quad));
    std::memcpy(out + 4, table.quads[way][pattern & 15u].data(), sizeof(CellTable::Quad));
    std::memcpy(foreground, pixel_flags[way / CellTable::multicolour][pattern].data(), 8);
}

// The tables of the three bands, each made once: bands that share their background colours
// share a table.
struct BandTables {
    std::array<CellTable, 3> tables;
    std::array<const CellTable*, 3> of_band{};
    std::array<std::array<std::uint8_t, 16>, 3> ways{};  // way of each cell colour, per band

    BandTables(std::span<const Band, 3> bands, const std::array<std::uint32_t, 16>& colours) {
        std::size_t made = 0;
        for (std::size_t b = 0; b < 3; ++b) {
            ways[b] = cell_ways((bands[b].hires & 1u) != 0);
            const RenderView& view = bands[b].view;
            for (std::size_t t = 0; t < made && of_band[b] == nullptr; ++t) {
                const CellTable& table = tables[t];
                if (table.bg0 == view.bg0 && table.bg1 == view.bg1 && table.bg2 == view.bg2) {
                    of_band[b] = &table;
                }
            }
            if (of_band[b] != nullptr) continue;
            fill_cell_table(tables[made], view, colours);
            of_band[b] = &tables[made++];
        }
    }
    BandTables(const BandTables&) = delete;
    BandTables& operator=(const BandTables&) = delete;
};

// The band (0..2) that draws a display row.
std::size_t band_of_row(const VicLayout& layout, std::size_t row) {
    if (row < layout.band1_row) return 0;
    if (row < layout.band2_row) return 1;
    return 2;
}

// Where sprites are drawn: display columns first..end-1 of each display row r, column d at
// pixel start + r * stride + d - first, with its foreground mask laid out the same way.
struct SpriteTarget {
    std::span<std::uint32_t> pixels;
    std::size_t start = 0;
    std::size_t stride = 0;
    std::span<const std::uint8_t> mask;
    std::size_t mask_start = 0;
    std::size_t mask_stride = 0;
    std::int64_t first = 0;
    std::int64_t end = 0;
    const std::array<std::uint32_t, 16>* colours = nullptr;  // ARGB of each colour number
};

// Draws one sprite's pixels that fall inside the target; pixels behind foreground characters
// are skipped for a `behind` sprite. Sprites never write the mask.
void draw_sprite(const VicSprite& sprite, const SpriteTarget& target) {
    // Wholly below the window (and no overflow below) or wholly beside the target.
    const std::int64_t x0 = sprite.x - 24;  // display column of the sprite's first pixel
    const std::int64_t from = std::max(target.first, x0);
    const std::int64_t to = std::min(target.end, x0 + 24);
    if (sprite.y >= 250 || from >= to) return;
    // A pixel's value is its bit pair in multicolour, twice its bit otherwise; 0 is clear.
    const std::array<std::uint32_t, 16>& colours = *target.colours;
    const std::array<std::uint32_t, 4> value_argb{
        0, colours[sprite.mc[0] & 15u], colours[sprite.colour & 15u], colours[sprite.mc[1] & 15u]};
    const std::uint32_t behind = sprite.behind ? 0xFFFFFFFFu : 0u;
    const std::size_t data = std::size_t{sprite.pointer} * 64;
    for (std::int64_t j = 0; j < 21; ++j) {
        const std::int64_t row = static_cast<std::int64_t>(sprite.y) - 50 + j;
        if (row < 0 || row >= display_h) continue;
        const auto r = static_cast<std::size_t>(row);
        // The line's 24 pixels as the VIC shifts them out, with all ones where a pixel is set;
        // a byte past the memory is clear.
        std::array<std::uint32_t, 24> argb_line{};
        std::array<std::uint32_t, 24> set{};
        for (std::size_t b = 0; b < 3; ++b) {
            const std::size_t index = data + 3 * static_cast<std::size_t>(j) + b;
            if (index >= sprite.sprite_mem.size()) continue;
            const std::uint8_t bits = sprite.sprite_mem[index];
            for (std::size_t p = 0; p < 8; ++p) {
                const std::size_t value = sprite.multicolour ? (bits >> (6 - (p & 6))) & 3u
                                                             : ((bits >> (7 - p)) & 1u) * 2;
                argb_line[8 * b + p] = value_argb[value];
                set[8 * b + p] = value != 0 ? 0xFFFFFFFFu : 0u;
            }
        }
        // Clear pixels and hidden ones keep what lies below, chosen by masks, not branches.
        const std::size_t pixel_row = target.start + r * target.stride;
        const std::size_t mask_row = target.mask_start + r * target.mask_stride;
        for (std::int64_t d = from; d < to; ++d) {
            const auto at = static_cast<std::size_t>(d - x0);
            const auto column = static_cast<std::size_t>(d - target.first);
            const std::uint32_t foreground = target.mask[mask_row + column] != 0 ? 0xFFFFFFFFu : 0u;
            const std::uint32_t drawn = set[at] & ~(behind & foreground);
            std::uint32_t& pixel = target.pixels[pixel_row + column];
            pixel = (pixel & ~drawn) | (argb_line[at] & drawn);
        }
    }
}

// The status line's text groups: runs of non-blank columns over both of its rows, where one
// blank column may lie inside a group. Kept only when they look like the game's status texts.
// The list is refilled in place, so that a frame does not allocate it again.
void collect_hud_groups(std::span<const std::uint8_t> screen,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>>& groups) {
    groups.clear();
    if (screen.size() < 80) return;
    for (std::uint32_t c = 0; c < 40; ++c) {
        // Codes 0 and 32 are both blank.
        if ((screen[c] & 0xdfu) == 0 && (screen[c + 40] & 0xdfu) == 0) continue;
        if (!groups.empty() && c - groups.back().second < 3) {
            groups.back().second = c;
        } else {
            groups.emplace_back(c, c);
        }
    }
    const bool kept =
        groups.size() >= 3 && groups.size() <= 8 && std::ranges::all_of(groups, [](const auto& g) {
            return g.first != 0 && g.second <= 38 && g.second - g.first < 12;
        });
    if (!kept) groups.clear();
}

// The ARGB value of each colour number in the panels: through the dimmed partner when a menu
// is drawn over the game.
std::array<std::uint32_t, 16> panel_colours(bool dim) {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t c = 0; c < colours.size(); ++c) {
        colours[c] = argb(dim ? DIM_COLOURS[c] : static_cast<std::uint8_t>(c));
    }
    return colours;
}

// The character line behind a panel pixel at character column k of display row r: the
// screen's own cells, the cloud rows wrapped round (`wrapped` is k mod 39, 0..38), or the side
// cells of the playfield rows. None where a side cell holds nothing.
std::optional<CellLine> panel_cell_line(const RenderView& view, std::size_t r, std::int64_t k,
                                        std::size_t wrapped) {
    const std::size_t line = r % 8;
    const std::size_t row_cells = (r / 8) * 40;
    if (k >= 0 && k <= 39) return cell_line(view, row_cells + static_cast<std::size_t>(k), line);
    if (r < 40) {
        const std::size_t cell = row_cells + wrapped;
        const std::uint8_t code = byte_at(view.clouds, cell - 80);
        return CellLine{byte_at(view.chars, std::size_t{code} * 8 + line),
                        static_cast<std::uint8_t>(byte_at(view.colour, cell) & 15u)};
    }
    if (view.wide == nullptr || !view.wide->valid) {
        return CellLine{byte_at(view.chars, line), 0};
    }
    const std::size_t field_row = r / 8 - 5;
    std::size_t index = 0;
    if (k >= -7 && k <= -1) {
        index = field_row * wide::side_columns + static_cast<std::size_t>(k + 7);
    } else if (k >= 40 && k <= 46) {
        index = wide::side_columns * wide::field_rows + field_row * wide::side_columns +
                static_cast<std::size_t>(k - 40);
    } else {
        return std::nullopt;
    }
    if (index >= view.wide->cells.size()) return std::nullopt;
    const std::uint16_t cell = view.wide->cells[index];
    if ((cell & 0x8000u) == 0) return std::nullopt;
    const auto code = static_cast<std::uint8_t>(cell & 0xffu);
    return CellLine{byte_at(view.chars, std::size_t{code} * 8 + line),
                    static_cast<std::uint8_t>((cell >> 8) & 15u)};
}

// The wide picture's side panels and the status line's text groups, drawn from the same
// bands, sprites and layout as the frame: the panels continue the character layer and the
// sprites past the visible columns.
void draw_side_panels(WidePanels& panels, std::span<const Band, 3> bands,
                      std::span<const VicSprite> sprites, const VicLayout& layout) {
    constexpr std::size_t w = wide::panel_width;
    constexpr std::size_t cells = 7;  // a panel row's 48 pixels lie within 7 cells
    check(panels.left.size() >= w * wide::panel_height &&
              panels.right.size() >= w * wide::panel_height,
          "side panel smaller than 48 x 200");
    const RenderView& status = bands[0].view;
    collect_hud_groups(status.screen, panels.hud_groups);
    const std::array<std::uint32_t, 16> colours = panel_colours(panels.dim);
    // The status line is laid out again over the panels on this background: behind a menu it
    // dims with the rest of the line, as the frame's own status row does.
    panels.background = colours[status.bg0 & 15u];
    // Every byte is written row by row below.
    std::array<std::uint8_t, 2 * w * wide::panel_height> mask;
    const std::array<std::span<std::uint32_t>, 2> panel{std::span(panels.left),
                                                        std::span(panels.right)};
    const std::array<std::int64_t, 2> first_column{static_cast<std::int64_t>(layout.left) - 48,
                                                   static_cast<std::int64_t>(layout.right)};
    // A cell cut at a panel's edge, before its pixels inside are copied.
    std::array<std::uint32_t, 8> cut_pixels;
    std::array<std::uint8_t, 8> cut_flags;

    const BandTables tables(bands, colours);
    for (std::size_t r = 0; r < vic::display_height; ++r) {
        const std::size_t band_number = band_of_row(layout, r);
        const Band& band = bands[band_number];
        const RenderView& view = band.view;
        for (std::size_t side = 0; side < 2; ++side) {
            const std::span<std::uint32_t> out = panel[side].subspan(r * w, w);
            const std::span<std::uint8_t> out_mask{
                mask.data() + (side * wide::panel_height + r) * w, w};
            if (r < 16) {
                std::ranges::fill(out, colours[view.bg0 & 15u]);
                std::ranges::fill(out_mask, std::uint8_t{0});
                continue;
            }
            // The cells under the panel's columns, each decoded once: cell j covers panel
            // columns 8 j - offset .. 8 j - offset + 7, so that only the first and the last one
            // are cut at the panel's edges.
            const std::int64_t q = first_column[side] - band.xscroll;
            const std::int64_t first_cell = morvi::floor_div(q, std::int64_t{8});
            const std::int64_t offset = q - 8 * first_cell;
            const CellTable& table = *tables.of_band[band_number];
            const std::array<std::uint8_t, 16>& ways = tables.ways[band_number];
            // The cloud rows wrap round by 39 columns; one division a row, not one a cell.
            auto wrapped = static_cast<std::size_t>(((first_cell % 39) + 39) % 39);
            for (std::size_t j = 0; j < cells; ++j) {
                const std::optional<CellLine> cell =
                    panel_cell_line(view, r, first_cell + static_cast<std::int64_t>(j), wrapped);
                wrapped = wrapped == 38 ? 0 : wrapped + 1;
                const std::int64_t at = static_cast<std::int64_t>(8 * j) - offset;
                const bool whole = at >= 0 && at + 8 <= static_cast<std::int64_t>(w);
                std::uint32_t* const to = whole ? out.data() + at : cut_pixels.data();
                std::uint8_t* const to_mask = whole ? out_mask.data() + at : cut_flags.data();
                if (cell) {
                    decode_cell(cell->pattern, ways[cell->colour], table, to, to_mask);
                } else {
                    std::fill_n(to, 8, colours[0]);
                    std::fill_n(to_mask, 8, std::uint8_t{0});
                }
                if (whole) continue;
                for (std::size_t p = 0; p < 8; ++p) {
                    const std::int64_t column = at + static_cast<std::int64_t>(p);
                    if (column < 0 || column >= static_cast<std::int64_t>(w)) continue;
                    out[static_cast<std::size_t>(column)] = cut_pixels[p];
                    out_mask[static_cast<std::size_t>(column)] = cut_flags[p];
                }
            }
        }
    }

    for (std::size_t side = 0; side < 2; ++side) {
        const SpriteTarget target{panel[side],
                                  0,
                                  w,
                                  mask,
                                  side * w * wide::panel_height,
                                  w,
                                  first_column[side],
                                  first_column[side] + static_cast<std::int64_t>(w),
                                  &colours};
        for (auto sprite = sprites.rbegin(); sprite != sprites.rend(); ++sprite) {
            draw_sprite(*sprite, target);
        }
    }
}

// Sprite n's x as the VIC places it; in the wide picture 440..511 stand for -72..-1 so that
// the sprite can enter the left panel.
std::int64_t sprite_x(const RenderView& view, std::size_t n) {
    std::int64_t x = ((view.xy[16] >> n) & 1) * 256 + view.xy[2 * n];
    if (view.wide != nullptr && x >= 440) x -= 512;
    return x;
}

VicSprite view_sprite(const RenderView& view, std::size_t n, std::int64_t x, std::uint64_t y) {
    return {view.sprite_mem,
            x,
            y,
            view.mc,
            view.sprite_ptr[n],
            view.sprite_col[n],
            ((view.mmc >> n) & 1) != 0,
            ((view.mdp >> n) & 1) != 0};
}

bool enabled(const RenderView& view, std::size_t n) { return ((view.me >> n) & 1) != 0; }

// At most eight sprites, without allocating per frame.
struct SpriteList {
    std::array<VicSprite, 8> items{};
    std::size_t count = 0;

    void push(const VicSprite& sprite) { items[count++] = sprite; }
    std::span<const VicSprite> span() const { return {items.data(), count}; }
};

// Round to nearest with halves going down.
std::int64_t round_half_down(double x) { return static_cast<std::int64_t>(std::ceil(x - 0.5)); }

std::int64_t sign(std::int64_t d) { return (d > 0) - (d < 0); }

// How far along a step d of whole pixels a frame at v (0..1) lies: never past either end.
std::int64_t part_of(std::int64_t d, double v) {
    const std::int64_t size = std::abs(d);
    const double along = static_cast<double>(size) * v;
    return std::clamp(round_half_down(along), std::int64_t{0}, size);
}

std::int64_t moved(std::int64_t d, double v) { return sign(d) * part_of(d, v); }

struct ScrolledBand {
    const RenderView* view;
    std::int32_t xscroll;
};

// A fine scroll part of the way from the older to the newer view, measured against the
// screen content of the view that draws it.
ScrolledBand interpolate_scroll(const RenderView& older, std::uint8_t older_scroll,
                                const RenderView& newer, std::uint8_t newer_scroll, double v) {
    const std::int64_t a = older_scroll & 7;
    const std::int64_t b = newer_scroll & 7;
    // The shortest signed distance from the older scroll down to the newer one, -4..3.
    const std::int64_t t = (((a - b + 4) % 8) + 8) % 8 - 4;
    const std::int64_t n = part_of(t, v);
    const std::int64_t on_older = a - sign(t) * n;
    const std::int64_t on_newer = b + t - sign(t) * n;
    const ScrolledBand older_band{&older, static_cast<std::int32_t>(on_older)};
    const ScrolledBand newer_band{&newer, static_cast<std::int32_t>(on_newer)};
    const ScrolledBand preferred = v < 0.5 ? older_band : newer_band;
    const ScrolledBand alternative = v < 0.5 ? newer_band : older_band;
    const auto inside = [](const ScrolledBand& s) { return s.xscroll >= -8 && s.xscroll <= 8; };
    return !inside(preferred) && inside(alternative) ? alternative : preferred;
}

// The classic game's background colour 2 of a stage, from the image's table ($609B + stage);
// stage 0 reads stage 1's entry and stages past the last read the last one.
std::uint8_t stage_bg2(std::uint32_t stage) {
    constexpr auto last_stage = static_cast<std::uint32_t>(state::stage_count);
    static_assert(hud::stage_bg2_table + last_stage < data::game_image_size);
    return data::game_image()[hud::stage_bg2_table +
                              std::clamp<std::uint32_t>(stage, 1, last_stage)];
}

// The character layer of the three bands into the frame, and its foreground mask; every byte
// of the mask is written.
void draw_background(std::span<std::uint32_t> frame, std::span<const Band, 3> bands,
                     const VicLayout& layout, std::span<std::uint8_t, vic::mask_size> mask) {
    using vic::display_height;
    using vic::display_width;
    check(layout.right <= display_width, "VIC layout reaches past the display window");
    check(
        (std::size_t{layout.top} + display_height - 1) * frame_width + display_x + display_width <=
            frame.size(),
        "frame too small for the VIC layout");
    constexpr std::uint32_t black = framebuffer::opaque_black;
    // Above and below the display window the frame is black; its rows are written whole.
    const std::size_t window_start = std::size_t{layout.top} * frame_width;
    const std::size_t window_end =
        std::min(window_start + display_height * frame_width, frame.size());
    std::fill_n(frame.begin(), window_start, black);
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(window_end), frame.end(), black);

    const std::size_t left = std::min<std::size_t>(layout.left, display_width);
    // One display row as the cells lay it out, before the band's scroll moves it, where the
    // frame's row cannot take the cells straight at their scrolled place.
    std::array<std::uint32_t, display_width> pixels;
    std::array<std::uint8_t, display_width> foreground;
    std::array<CellLine, 40> lines;
    const BandTables tables(bands, C64_PALETTE);
    for (std::size_t i = 0; i < display_height; ++i) {
        const std::size_t band_number = band_of_row(layout, i);
        const Band& band = bands[band_number];
        const RenderView& view = band.view;
        const std::int64_t scroll = band.xscroll;
        const std::size_t row_start = window_start + i * frame_width;
        const std::span<std::uint32_t> row =
            frame.subspan(row_start, std::min(frame_width, frame.size() - row_start));
        // Display column E shows pixel E - scroll of the row. Within the side borders' width
        // the cells land in the frame's row directly; the borders are blacked out below.
        const bool direct = row.size() == frame_width &&
                            scroll >= -static_cast<std::int64_t>(display_x) &&
                            scroll <= static_cast<std::int64_t>(display_x);
        std::uint32_t* const cells_out =
            direct ? row.data() + static_cast<std::ptrdiff_t>(display_x) + scroll : pixels.data();
        const CellTable& table = *tables.of_band[band_number];
        const std::array<std::uint8_t, 16>& ways = tables.ways[band_number];
        row_cell_lines(view, i, lines);
        for (std::size_t m = 0; m < 40; ++m) {
            decode_cell(lines[m].pattern, ways[lines[m].colour], table, cells_out + 8 * m,
                        &foreground[8 * m]);
        }

        // Columns that no pixel reaches stay black and outside the mask.
        const auto reached = [&](std::int64_t column) {
            return static_cast<std::size_t>(std::clamp(column, std::int64_t{0}, display_w));
        };
        const std::size_t from = reached(scroll);
        const std::size_t to = reached(display_w + scroll);
        const auto source = [&](std::size_t column) {
            return static_cast<std::ptrdiff_t>(static_cast<std::int64_t>(column) - scroll);
        };
        const std::span<std::uint8_t> mask_row = mask.subspan(i * display_width, display_width);
        std::fill_n(mask_row.begin(), from, std::uint8_t{0});
        std::copy(foreground.begin() + source(from), foreground.begin() + source(to),
                  mask_row.begin() + static_cast<std::ptrdiff_t>(from));
        std::fill(mask_row.begin() + static_cast<std::ptrdiff_t>(to), mask_row.end(),
                  std::uint8_t{0});

        // The side borders hide what the characters drew there; the mask keeps it.
        const std::size_t shown_from = std::max(left, from);
        const std::size_t shown_to = std::max(shown_from, std::min<std::size_t>(layout.right, to));
        if (!direct) {
            std::copy(pixels.begin() + source(shown_from), pixels.begin() + source(shown_to),
                      row.begin() + static_cast<std::ptrdiff_t>(display_x + shown_from));
        }
        std::fill_n(row.begin(), display_x + shown_from, black);
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(display_x + shown_to), row.end(),
                  black);
    }
}

}  // namespace

RenderView RenderView::from_state(const GameState& state) {
    const VicFrame& latched = state.en.vic_frame;
    RenderView view;
    view.sprite_mem = state.sprite_mem;
    view.screen = state.screen_ram;
    view.chars = latched.draw_chars;
    view.clouds = latched.draw_clouds;
    view.colour = state.color_ram;
    view.sprite_ptr = latched.draw_ptr;
    view.sprite_col = latched.draw_col;
    // Only engine B sets the sprite multicolours; the original game keeps 10 and 2.
    view.mc = state.engine_b ? std::array{state.vic_mc.first, state.vic_mc.second}
                             : std::array<std::uint8_t, 2>{10, 2};
    view.bg0 = state.en.vic_bg0;
    view.bg1 = state.en.vic_bg1;
    // Kept: the classic game draws the table's colour even where vic_bg2 holds another.
    view.bg2 =
        state.engine_b || state.ybx || state.title_active ? state.vic_bg2 : stage_bg2(state.stage);
    view.xscroll = latched.draw_xscroll;
    view.sky_xscroll = latched.draw_sky_xscroll;
    view.me = latched.draw_me;
    view.mmc = latched.draw_mmc;
    view.mdp = latched.draw_mdp;
    view.xy = latched.draw_xy;
    return view;
}

RenderView RenderView::from_snapshot(const ViewSnapshot& snapshot) {
    RenderView view;
    view.sprite_mem = snapshot.sprite_mem;
    view.screen = snapshot.screen;
    view.chars = snapshot.chars;
    view.clouds = snapshot.clouds;
    view.colour = snapshot.colour;
    view.sprite_ptr = snapshot.sprite_ptr;
    view.sprite_col = snapshot.sprite_col;
    view.wide = snapshot.wide ? &*snapshot.wide : nullptr;
    view.mc = snapshot.mc;
    view.bg0 = snapshot.bg0;
    view.bg1 = snapshot.bg1;
    view.bg2 = snapshot.bg2;
    view.xscroll = snapshot.xscroll;
    view.sky_xscroll = snapshot.sky_xscroll;
    view.me = snapshot.me;
    view.mmc = snapshot.mmc;
    view.mdp = snapshot.mdp;
    view.xy = snapshot.xy;
    return view;
}

ViewSnapshot ViewSnapshot::from_view(const RenderView& view) {
    const auto copy = [](std::span<const std::uint8_t> bytes) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    ViewSnapshot snapshot{copy(view.sprite_mem), copy(view.screen), copy(view.chars),
                          copy(view.clouds),     copy(view.colour), std::nullopt};
    if (view.wide != nullptr) snapshot.wide = *view.wide;
    snapshot.sprite_ptr = view.sprite_ptr;
    snapshot.sprite_col = view.sprite_col;
    snapshot.mc = view.mc;
    snapshot.bg0 = view.bg0;
    snapshot.bg1 = view.bg1;
    snapshot.bg2 = view.bg2;
    snapshot.xscroll = view.xscroll;
    snapshot.sky_xscroll = view.sky_xscroll;
    snapshot.me = view.me;
    snapshot.mmc = view.mmc;
    snapshot.mdp = view.mdp;
    snapshot.xy = view.xy;
    return snapshot;
}

ViewSnapshot ViewSnapshot::from_state(const GameState& state, const WideCells* wide) {
    RenderView view = RenderView::from_state(state);
    view.wide = wide;
    return from_view(view);
}

namespace vic {

std::vector<std::uint8_t> render_background(std::span<std::uint32_t> frame,
                                            std::span<const Band, 3> bands,
                                            const VicLayout& layout) {
    std::vector<std::uint8_t> mask(mask_size);
    draw_background(frame, bands, layout, std::span<std::uint8_t, mask_size>(mask));
    return mask;
}

void render_frame(std::span<std::uint32_t> frame, WidePanels* panels,
                  std::span<const Band, 3> bands, std::span<const VicSprite> sprites,
                  const VicLayout& layout) {
    // On the stack: a frame allocates nothing.
    std::array<std::uint8_t, mask_size> mask;
    draw_background(frame, bands, layout, mask);
    const auto left = static_cast<std::int64_t>(layout.left);
    const SpriteTarget target{
        frame,       std::size_t{layout.top} * frame_width + display_x + layout.left,
        frame_width, mask,
        layout.left, display_width,
        left,        static_cast<std::int64_t>(layout.right),
        &C64_PALETTE};
    for (auto sprite = sprites.rbegin(); sprite != sprites.rend(); ++sprite) {
        draw_sprite(*sprite, target);
    }
    if (panels != nullptr) draw_side_panels(*panels, bands, sprites, layout);
}

void render_view(std::span<std::uint32_t> frame, WidePanels* panels, const RenderView& view) {
    const std::array<Band, 3> bands{{
        {view, 0, 0},
        {view, view.sky_xscroll & 7, 0},
        {view, view.xscroll & 7, 0},
    }};
    SpriteList sprites;
    for (std::size_t n = 0; n < 8; ++n) {
        if (!enabled(view, n)) continue;
        sprites.push(view_sprite(view, n, sprite_x(view, n), view.xy[2 * n + 1]));
    }
    render_frame(frame, panels, bands, sprites.span(), LAYOUT_GAME);
}

void render_interpolated(std::span<std::uint32_t> frame, WidePanels* panels,
                         const RenderView& older, const RenderView& newer, double alpha) {
    // A fraction that is no number at all counts as the older tick.
    const double v = alpha > 0.0 ? std::min(alpha, 1.0) : 0.0;
    const bool newer_half = v >= 0.5;
    const RenderView& base = newer_half ? newer : older;

    const ScrolledBand sky =
        interpolate_scroll(older, older.sky_xscroll, newer, newer.sky_xscroll, v);
    const ScrolledBand field = interpolate_scroll(older, older.xscroll, newer, newer.xscroll, v);
    const std::array<Band, 3> bands{{
        {base, 0, 0},
        {*sky.view, sky.xscroll, 0},
        {*field.view, field.xscroll, 0},
    }};

    SpriteList sprites;
    for (std::size_t n = 0; n < 8; ++n) {
        const bool in_older = enabled(older, n);
        const bool in_newer = enabled(newer, n);
        if (in_older && in_newer) {
            const std::int64_t older_x = sprite_x(older, n);
            const std::int64_t older_y = older.xy[2 * n + 1];
            const std::int64_t dx = sprite_x(newer, n) - older_x;
            const std::int64_t dy = std::int64_t{newer.xy[2 * n + 1]} - older_y;
            if (dx >= -40 && dx <= 40 && dy >= -40 && dy <= 40) {
                // Between two positions of 0..255, so y stays unsigned.
                const auto y = static_cast<std::uint64_t>(older_y + moved(dy, v));
                sprites.push(view_sprite(base, n, older_x + moved(dx, v), y));
            } else {
                sprites.push(view_sprite(base, n, sprite_x(base, n), base.xy[2 * n + 1]));
            }
        } else if (in_older && !newer_half) {
            sprites.push(view_sprite(older, n, sprite_x(older, n), older.xy[2 * n + 1]));
        } else if (in_newer && newer_half) {
            sprites.push(view_sprite(newer, n, sprite_x(newer, n), newer.xy[2 * n + 1]));
        }
    }
    render_frame(frame, panels, bands, sprites.span(), LAYOUT_GAME);
}

}  // namespace vic

// ---------------------------------------------------------------- single raster lines

namespace {

// Work values of a line before its colours are settled: the background (changes within the
// line apply to it), the two multicolour backgrounds ($D022, $D023, also the extended-colour
// backgrounds 1 and 2) and extended-colour background 3.
constexpr std::uint8_t work_background = 16;
constexpr std::uint8_t work_background1 = 17;
constexpr std::uint8_t work_background2 = 18;

constexpr std::size_t line_width = LineBuffer::width;
constexpr std::size_t window_left = 32;  // first pixel of the 40-column window
constexpr std::size_t columns = 40;
constexpr int first_change_cycle_x = 104;  // a change at cycle c shows from pixel 8c - 104 on

// Where the VIC fetches the idle byte: the last byte of the bank, or $39FF with ECM.
constexpr std::size_t idle_address = 0x3fff;
constexpr std::size_t idle_address_ecm = 0x39ff;

// The colour bus is four bits wide; the masking also keeps colours out of the work values.
std::uint8_t colour4(std::uint8_t c) { return static_cast<std::uint8_t>(c & 15u); }

// Eight pixels from a pattern byte: a set bit gives `set`, a clear one `clear`.
void hires_pixels(std::uint8_t* at, std::uint8_t pattern, std::uint8_t set, std::uint8_t clear) {
    for (int p = 0; p < 8; ++p) at[p] = ((pattern >> (7 - p)) & 1) != 0 ? set : clear;
}

// Eight pixels from a pattern byte in pairs: pair value k (00, 01, 10, 11) gives colours[k]
// twice.
void multicolour_pixels(std::uint8_t* at, std::uint8_t pattern,
                        const std::array<std::uint8_t, 4>& colours) {
    for (int pair = 0; pair < 4; ++pair) {
        const std::uint8_t c = colours[(pattern >> (6 - 2 * pair)) & 3];
        at[2 * pair] = c;
        at[2 * pair + 1] = c;
    }
}

// The background at pixel i: the line's start colour, changed by each write whose position
// lies left of i; the pixel right at a write's position shows light grey.
std::uint8_t background_at(const RasterLineState& line, int i) {
    std::uint8_t colour = colour4(line.background);
    for (const auto& change : line.bg_changes) {
        const int q = change.cycle * 8 - first_change_cycle_x;
        if (q < i) {
            colour = change.colour;
        } else if (q == i) {
            return 15;
        }
    }
    return colour;
}

}  // namespace

namespace vic {

void render_raster_line(const RasterLineState& line,
                        std::span<std::uint8_t, LineBuffer::width> out) {
    std::array<std::uint8_t, line_width> work;
    work.fill(work_background);
    const bool ecm = (line.d011 & 0x40) != 0;
    const bool bmm = (line.d011 & 0x20) != 0;
    const bool mcm = (line.d016 & 0x10) != 0;
    const std::size_t first = window_left + (line.d016 & 7u);
    const auto read = [&](std::size_t address) { return byte_at(line.memory, address); };

    if (!line.in_border) {
        if (!line.display) {
            // Idle state: the idle byte repeats across the window in black and background.
            const std::uint8_t g = read(ecm ? idle_address_ecm : idle_address);
            for (std::size_t x = 0; x < columns; ++x) {
                if (bmm && mcm) {
                    multicolour_pixels(&work[first + 8 * x], g,
                                       {work_background, work_background, 0, 0});
                } else {
                    hires_pixels(&work[first + 8 * x], g, 0, work_background);
                }
            }
        } else if (!bmm) {
            // Text: standard, multicolour (colours 8..15) and extended-colour characters.
            const std::size_t chars = (std::size_t{line.d018} * 1024) & 0x3800;
            for (std::size_t x = 0; x < columns; ++x) {
                const std::uint8_t code = line.matrix[x];
                const std::uint8_t c = colour4(line.colour_row[x]);
                const std::size_t glyph = ecm ? (code & 63u) * 8u : code * 8u;
                const std::uint8_t pattern = read(chars + line.rc + glyph);
                if (mcm && (c & 8) != 0) {
                    multicolour_pixels(&work[first + 8 * x], pattern,
                                       {work_background, work_background1, work_background2,
                                        static_cast<std::uint8_t>(c & 7)});
                } else {
                    const auto clear =
                        static_cast<std::uint8_t>(work_background + (ecm ? code >> 6 : 0));
                    hires_pixels(&work[first + 8 * x], pattern, c, clear);
                }
            }
        } else {
            // Bitmap: colours from the screen codes, and from colour memory for pair 11.
            const std::size_t bitmap = (std::size_t{line.d018} * 1024) & 0x2000;
            for (std::size_t x = 0; x < columns; ++x) {
                const std::size_t cell = (line.vc + x) % 1024;
                const std::uint8_t pattern = read(bitmap + line.rc + cell * 8);
                const std::uint8_t m = line.matrix[x];
                const auto high = static_cast<std::uint8_t>(m >> 4);
                const auto low = static_cast<std::uint8_t>(m & 15);
                if (mcm) {
                    multicolour_pixels(&work[first + 8 * x], pattern,
                                       {work_background, high, low, colour4(line.colour_row[x])});
                } else {
                    hires_pixels(&work[first + 8 * x], pattern, high, low);
                }
            }
        }
    }

    // The border outside the window, background and its changes inside.
    const bool csel = (line.d016 & 0x08) != 0;
    const std::size_t left = csel ? 32 : 39;
    const std::size_t right = csel ? 351 : 344;
    for (std::size_t i = 0; i < line_width; ++i) {
        if (line.in_border || i < left || i > right) {
            out[i] = line.border;
            continue;
        }
        const std::uint8_t v = work[i];
        if (v == work_background) {
            out[i] = background_at(line, static_cast<int>(i));
        } else if (v == work_background1) {
            out[i] = static_cast<std::uint8_t>(line.multicolour1 & 15u);
        } else if (v == work_background2) {
            out[i] = static_cast<std::uint8_t>(line.multicolour2 & 15u);
        } else if (v > work_background2) {
            out[i] = 0;  // the third extended-colour background ($D024) is not carried
        } else {
            out[i] = v;
        }
    }
}

}  // namespace vic
