// Widescreen side columns, game side: the cell-address rule, the side-column store with its
// reads and writes, the cells under an object sprite in a side column, and the refill of the
// store at a stage start.
#include "morvi/core/wide.hpp"

#include <algorithm>

#include "detail/addr.hpp"
#include "detail/screen.hpp"
#include "detail/tiles.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"

namespace wide {
namespace {

using morvi::floor_div;
using morvi::wrap16;

constexpr int screen_cells = 1000;
constexpr int status_rows = 5;  // rows 0..4: the status line and the sky
constexpr int wide_rows = 32;   // R = 0..31
constexpr int wide_row_step = wide_row_bytes - screen::columns;  // what a row adds in the wide form
constexpr int right_side_last = 53;  // the last column whose writes are kept on the right
constexpr int sprite_wrap_x = 440;   // sprites this far right count as left of the screen
constexpr int map_columns = 256;
constexpr int field_first_row = 5;  // side columns hold the play-field rows, screen rows 5..24
constexpr int field_rows = 20;

// The stage number from which engine B's stages count as the last one without a ruvo layout.
constexpr int engine_b_last_stage = 100;
constexpr std::uint32_t last_stage_plain = 34;
constexpr std::uint32_t last_stage_ybx = 66;

// The map column that a column right of the screen will show when it scrolls in.
int right_map_column(const GameState& s, int column) {
    const int m = column - (screen::columns - 1) + s.map_column - (s.column_scroll_pending ? 1 : 0);
    return ((m % map_columns) + map_columns) % map_columns;
}

// The change kept for a map cell right of the screen, if any.
const std::array<std::uint8_t, 4>* right_entry(const GameState& s, int m, int r) {
    const auto it =
        std::ranges::find_if(s.wide_right, [&](const auto& e) { return e[0] == m && e[1] == r; });
    return it == s.wide_right.end() ? nullptr : &*it;
}

// The screen cell (row, column) when it lies inside the 1000 cells.
Cell screen_cell(const GameState& s, int row, int column) {
    const int index = row * screen::columns + column;
    if (index < 0 || index >= screen_cells) return {};
    const auto i = static_cast<std::size_t>(index);
    return {s.screen_ram[i], s.color_ram[i]};
}

}  // namespace

Cell map_cell(const GameState& s, std::int32_t field_row, std::int32_t map_column) {
    const auto index = static_cast<std::size_t>(field_row * map_columns + map_column);
    const std::uint8_t tile = index < s.current_map.size() ? s.current_map[index] : 0;
    return {tile, detail::tile_colour(s, tile)};
}

bool last_stage(const GameState& s) {
    if (s.engine_b) {
        const auto number = s.engine_b->current.number;
        if (s.engine_b->ruvo) return number >= s.engine_b->ruvo->first_room;
        return number >= engine_b_last_stage;
    }
    return s.stage >= (s.ybx ? last_stage_ybx : last_stage_plain);
}

bool side_columns_active(const GameState& s) { return s.wide_k != 0 && !last_stage(s); }

Addr wide_address(int row, int column) {
    const int r = row + wide_row_bias;
    const int c = column + wide_column_bias;
    morvi::check(r >= 0 && r < wide_rows && c >= 0 && c < wide_row_bytes,
                 "a widescreen cell address lies inside its 32 x 128 cells");
    return static_cast<Addr>(wide_screen_base + r * wide_row_bytes + c);
}

Addr add_offset(Addr base, int offset) {
    if (!is_wide(base)) return wrap16(base + offset);
    // The row part of the offset, rounded to the nearest row: 39 is one row down and one
    // column left, -1 one column left.
    return wrap16(base + offset + floor_div(offset + 20, screen::columns) * wide_row_step);
}

Addr normal_form(Addr a) {
    if (!is_wide(a)) return a;
    const bool colour = a >= wide_colour_base;
    const int r = (a & 0xfff) / wide_row_bytes;
    const int c = a & (wide_row_bytes - 1);
    return wrap16((colour ? colour_base : screen_base) + (r - wide_row_bias) * screen::columns +
                  (c - wide_column_bias));
}

CellTarget resolve(Addr a) {
    if (is_wide(a)) {
        const bool colour = a >= wide_colour_base;
        const int r = (a & 0xfff) / wide_row_bytes;
        const int c = a & (wide_row_bytes - 1);
        const bool visible_column = c >= wide_column_bias && c < wide_column_bias + screen::columns;
        if (r >= wide_row_bias && !visible_column) {
            CellTarget side;
            side.kind = CellKind::Side;
            side.colour = colour;
            side.row = r - wide_row_bias;
            side.column = c - wide_column_bias;
            return side;
        }
        // Above the screen's top, or a visible column: the normal form names it.
        a = normal_form(a);
    }
    CellTarget t;
    if (a >= screen_base && a < screen_base + screen_cells) {
        t.kind = CellKind::Visible;
        t.cell = static_cast<std::uint16_t>(a - screen_base);
    } else if (a >= colour_base && a < colour_base + screen_cells) {
        t.kind = CellKind::Visible;
        t.colour = true;
        t.cell = static_cast<std::uint16_t>(a - colour_base);
    } else {
        t.address = a;
    }
    return t;
}

void store(GameState& s, Addr a, std::uint8_t value) {
    const auto t = resolve(a);
    switch (t.kind) {
        case CellKind::Visible:
            (t.colour ? s.color_ram : s.screen_ram)[t.cell] = value;
            return;
        case CellKind::Side:
            write_cell(s, t.row, t.column, !t.colour, value, t.colour, value);
            return;
        case CellKind::Outside:
            return;
    }
}

std::optional<std::uint8_t> load(const GameState& s, Addr a) {
    const auto t = resolve(a);
    switch (t.kind) {
        case CellKind::Visible:
            return (t.colour ? s.color_ram : s.screen_ram)[t.cell];
        case CellKind::Side: {
            const auto cell = read_cell(s, t.row, t.column);
            return t.colour ? cell.colour : cell.code;
        }
        case CellKind::Outside:
            break;
    }
    return std::nullopt;
}

void write_cell(GameState& s, std::int32_t row, std::int32_t column, bool write_code,
                std::uint8_t code, bool write_colour, std::uint8_t colour) {
    // A screen column: screen and colour memory, inside the 1000 cells only.
    if (column >= 0 && column < screen::columns) {
        const int index = row * screen::columns + column;
        if (index < 0 || index >= screen_cells) return;
        const auto i = static_cast<std::size_t>(index);
        if (write_code) s.screen_ram[i] = code;
        if (write_colour) s.color_ram[i] = colour;
        return;
    }
    // Side columns hold the play-field rows only.
    const int r = row - field_first_row;
    if (r < 0 || r >= field_rows) {
        ++s.wide_stats.lost_writes;
        return;
    }
    const auto ri = static_cast<std::size_t>(r);
    if (column < 0) {
        // Left: the stored column k, when it is kept.
        const auto k = static_cast<std::size_t>(-column - 1);
        if (k >= s.wide_left.size()) {
            ++s.wide_stats.lost_writes;
            return;
        }
        if (write_code) s.wide_left[k][ri] = code;
        if (write_colour && k < s.wide_left_colour.size()) s.wide_left_colour[k][ri] = colour;
        return;
    }
    if (column > right_side_last) {
        ++s.wide_stats.lost_writes;
        return;
    }
    // Right: a change of the map cell that will scroll in there, kept until it does.
    const int m = right_map_column(s, column);
    Cell old = map_cell(s, r, m);
    if (const auto* entry = right_entry(s, m, r)) old = {(*entry)[2], (*entry)[3]};
    const std::array<std::uint8_t, 4> fresh{
        static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(r), write_code ? code : old.code,
        write_colour ? colour : old.colour};
    const auto it = std::ranges::find_if(
        s.wide_right, [&](const auto& e) { return e[0] == fresh[0] && e[1] == fresh[1]; });
    if (it != s.wide_right.end()) {
        *it = fresh;
    } else {
        s.wide_right.push_back(fresh);
    }
}

Cell read_cell(const GameState& s, std::int32_t row, std::int32_t column) {
    const bool screen_column = column >= 0 && column < screen::columns;
    const bool status_row = row >= 0 && row < status_rows;
    if (status_row || screen_column) {
        // Kept: the status rows fold any column back onto the screen modulo 39, so their
        // side cells repeat the screen's own cells there.
        if (!screen_column) column = ((column % 39) + 39) % 39;
        return screen_cell(s, row, column);
    }
    const int r = row - field_first_row;
    if (r < 0 || r >= field_rows) return {};
    const auto ri = static_cast<std::size_t>(r);
    if (column >= screen::columns) {
        const int m = right_map_column(s, column);
        if (const auto* entry = right_entry(s, m, r)) return {(*entry)[2], (*entry)[3]};
        return map_cell(s, r, m);
    }
    // Left: the stored column, or the oldest one kept when it lies further out.
    if (s.wide_left.empty()) return screen_cell(s, row, 0);
    const auto k = std::min(static_cast<std::size_t>(-column - 1), s.wide_left.size() - 1);
    const std::uint8_t code = s.wide_left[k][ri];
    if (k < s.wide_left_colour.size()) return {code, s.wide_left_colour[k][ri]};
    return {code, detail::tile_colour(s, code)};
}

SpriteCells cells_at_sprite(const GameState& s, int sprite, std::uint64_t row_index) {
    morvi::check(sprite >= 0 && sprite < 8, "sprite number is 0..7");
    if (!side_columns_active(s)) return {};
    // The sprite's 9-bit X; far right counts as left of the screen.
    std::uint8_t x = 0;
    switch (sprite) {
        case 0:
            x = s.player_x_low;
            break;
        case 1:
            x = s.sprite_head_x;
            break;
        case 2:
            x = s.sprite_dress_x;
            break;
        default:
            x = s.en.spr_xy[static_cast<std::size_t>(2 * (sprite - 3))];
            break;
    }
    int x9 = morvi::sprite_x9(x, s.sprite_x_msb, sprite);
    if (x9 >= sprite_wrap_x) x9 -= 512;
    const int c = floor_div(x9 - s.scroll_fine - 21, 8);
    if (c >= 0 && c <= 37) return {};
    // The row's screen offset from the game's row table.
    const auto image = detail::game_image();
    morvi::check(row_index < 0x10000, "row table index lies inside the image");
    const int b = image.entry(addr::row_table_low, row_index) +
                  256 * image.entry(addr::row_table_high, row_index);
    const int row = b / screen::columns;
    const int column = c + b % screen::columns;
    SpriteCells out;
    out.found = true;
    out.codes = {read_cell(s, row, column).code, read_cell(s, row, column + 2).code,
                 read_cell(s, row + 1, column).code, read_cell(s, row + 1, column + 1).code,
                 read_cell(s, row + 1, column + 2).code};
    return out;
}

void set_width(GameState& s, std::uint8_t width) {
    s.wide_k = width;
    prefill(s);
}

void prefill(GameState& s) {
    s.wide_left.clear();
    s.wide_left_colour.clear();
    s.wide_right.clear();
    if (s.wide_k == 0 || s.current_map.size() < state::map_size) return;
    const int columns = s.wide_k + left_extra_columns;
    for (int j = 0; j < columns; ++j) {
        // The map columns just left of the screen, clamped at the map's first column.
        const int m =
            std::max(s.map_column - (s.column_scroll_pending ? 1 : 0) - screen::columns - j, 0);
        std::array<std::uint8_t, field_rows> tiles{};
        std::array<std::uint8_t, field_rows> colours{};
        for (int r = 0; r < field_rows; ++r) {
            const auto ri = static_cast<std::size_t>(r);
            tiles[ri] = s.current_map[static_cast<std::size_t>(r * map_columns + m)];
            colours[ri] = detail::tile_colour(s, tiles[ri]);
        }
        s.wide_left.push_back(tiles);
        s.wide_left_colour.push_back(colours);
    }
}

}  // namespace wide
