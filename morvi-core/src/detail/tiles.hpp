// Range-checked reads of screen cells and of the per-tile tables: collision flags and tile
// colours, engine B's own tables while engine B is active.
#pragma once

#include <array>
#include <cstdint>

#include "detail/game_image.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace detail {

// The collision flags of a tile (bit 0 solid, bit 1 water, bits 5 and 6 hazard, bit 7 diamond).
inline std::uint8_t tile_flags(const GameState& s, std::uint8_t tile) {
    if (s.engine_b) return s.engine_b->classes[tile];
    const auto& table = data::game_data().collision_table;
    morvi::check(table.size() == 256, "the collision table has 256 entries");
    return table[tile];
}

// The colour that goes with a tile when the engine draws it.
inline std::uint8_t tile_colour(const GameState& s, std::uint8_t tile) {
    return s.engine_b ? s.engine_b->colours[tile] : TILE_COLOURS[tile];
}

// The cell of the player's head as the surroundings left it.
inline morvi::Addr head_cell(const GameState& s) {
    return morvi::word(s.head_tile_ptr_low, s.head_tile_ptr_high);
}

// From a cell to the cell four rows further down, in the cell's own form: 40 bytes a row in
// the 40-column form, 128 in the widescreen form.
inline int rows_of_four(morvi::Addr cell) {
    return wide::is_wide(cell) ? 4 * wide::wide_row_bytes : 4 * 40;
}

// The tile at a cell address: visible and side cells from the screen and the side columns,
// anything else from the game image at the address (in the normal form).
inline std::uint8_t cell_tile(const GameState& s, morvi::Addr cell) {
    if (const auto value = wide::load(s, cell)) return *value;
    return game_image().wrapped(wide::resolve(cell).address);
}

// The six cells of a 3 x 2 block of tiles, as offsets in the 40-column form: the top row left
// to right, then the bottom row.
inline constexpr std::array<int, 6> block_cells{0, 1, 2, 40, 41, 42};

}  // namespace detail
