// The player of the in-game program: the cell operations at the game's cell pointers zp_0e
// (screen) and zp_10 (colour) that the block hits and the block animations share.
#include "detail/tiles.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace {

// The used block that a bonus block turns into: six tiles from 76 in the order of the block's
// cells, all in colour 8.
constexpr std::uint8_t used_block_first_tile = 76;
constexpr std::uint8_t used_block_colour = 8;

}  // namespace

// The tile at zp_0e + offset.
std::uint8_t GameState::cell_at(std::uint16_t offset) const {
    return detail::cell_tile(*this, wide::add_offset(zp_0e, offset));
}

// Tile 0 at zp_0e + offset and in the cell right of it.
void GameState::clear_cell_pair(std::uint16_t offset) {
    const auto first = wide::add_offset(zp_0e, offset);
    wide::store(*this, first, 0);
    wide::store(*this, wide::add_offset(first, 1), 0);
}

// The used block into the 3 x 2 block at zp_0e, tiles and colours.
void GameState::draw_used_block() {
    for (std::size_t i = 0; i < detail::block_cells.size(); ++i) {
        const auto cell = wide::add_offset(zp_0e, detail::block_cells[i]);
        wide::store(*this, cell, static_cast<std::uint8_t>(used_block_first_tile + i));
        wide::store(*this, morvi::wrap16(cell + wide::colour_offset), used_block_colour);
    }
}

// One colour into the six colour cells of the 3 x 2 block at zp_10.
void GameState::colour_block(std::uint8_t colour) {
    for (const int offset : detail::block_cells) {
        wide::store(*this, wide::add_offset(zp_10, offset), colour);
    }
}
