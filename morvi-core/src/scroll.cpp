// The column copy of a character scroll: screen and colour memory of the play field move one
// cell left and the new right column comes from the stage map, in the game's bands of steps so
// that the raster-interrupt frame can split the copy where the game program did.
#include "morvi/core/scroll.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detail/screen.hpp"
#include "detail/tiles.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace {

constexpr int last_column = screen::columns - 1;
constexpr int field_first_row = 5;  // play-field rows 5..24 are map rows 0..19
constexpr int field_last_row = 24;
constexpr std::size_t map_columns = 256;
constexpr std::uint8_t copy_complete_flag = 0;

// One band of the copy: n rows from row first_row of screen or colour memory, worked column
// by column (39 x n moving steps), then the new cells of column 39 top to bottom (n steps).
struct CopyBand {
    std::uint16_t first_step;
    bool colour;
    int first_row;
    int rows;
};

// The game's order: each row's screen memory moves before its colour memory, and the bands
// follow the raster down the screen.
// clang-format off
constexpr std::array<CopyBand, 8> copy_bands{{
    //  step   colour  row  rows
    {      0,  false,    5,   1},
    {     40,  false,    6,   2},
    {    120,  false,    8,   4},
    {    280,  true,     5,   7},
    {    560,  false,   12,   8},
    {    880,  true,    12,   8},
    {   1200,  false,   20,   5},
    {   1400,  true,    20,   5},
}};
// clang-format on

constexpr bool bands_are_contiguous() {
    int next = 0;
    for (const auto& band : copy_bands) {
        if (band.first_step != next) return false;
        next += screen::columns * band.rows;
    }
    return next == scroll::copy_steps;
}
static_assert(bands_are_contiguous(), "the bands cover the copy's steps without a gap");

std::size_t cell_index(int row, int column) {
    const int index = row * screen::columns + column;
    morvi::check(index >= 0 && index < 1000, "a scroll copy cell lies inside the screen");
    return static_cast<std::size_t>(index);
}

const CopyBand& band_of(std::uint16_t step) {
    morvi::check(step < scroll::copy_steps, "a scroll copy step lies inside the bands");
    std::size_t b = copy_bands.size() - 1;
    while (copy_bands[b].first_step > step) --b;
    return copy_bands[b];
}

// The side-column change waiting for the map cell that now enters the screen, if any.
std::vector<std::array<std::uint8_t, 4>>::iterator right_entry(GameState& s, int row) {
    const auto map_row = static_cast<std::uint8_t>(row - field_first_row);
    return std::find_if(s.wide_right.begin(), s.wide_right.end(), [&](const auto& entry) {
        return entry[0] == s.map_column && entry[1] == map_row;
    });
}

// The cell (row, 0) leaves the screen: keep it for the left side columns; with the bottom row
// the whole column becomes the newest side column.
void keep_leaving_cell(GameState& s, int row) {
    const auto field_row = static_cast<std::size_t>(row - field_first_row);
    s.wide_stage.at(field_row) = s.screen_ram[cell_index(row, 0)];
    s.wide_stage_colour.at(field_row) = s.color_ram[cell_index(row, 0)];
    if (row != field_last_row) return;
    const auto keep = static_cast<std::size_t>(s.wide_k + wide::left_extra_columns);
    s.wide_left.insert(s.wide_left.begin(), s.wide_stage);
    s.wide_left_colour.insert(s.wide_left_colour.begin(), s.wide_stage_colour);
    if (s.wide_left.size() > keep) s.wide_left.resize(keep);
    if (s.wide_left_colour.size() > keep) s.wide_left_colour.resize(keep);
}

// The tile that enters at (row, 39): a pending side-column change, else the stage map.
std::uint8_t entering_tile(GameState& s, int row) {
    if (const auto entry = right_entry(s, row); entry != s.wide_right.end()) return (*entry)[2];
    const std::size_t index =
        static_cast<std::size_t>(row - field_first_row) * map_columns + s.map_column;
    return index < s.current_map.size() ? s.current_map[index] : 0;
}

// The colour that enters at (row, 39): a pending change's colour (the change is then done and
// leaves the list), else the colour of the tile that the screen step put there.
std::uint8_t entering_colour(GameState& s, int row) {
    if (const auto entry = right_entry(s, row); entry != s.wide_right.end()) {
        const std::uint8_t colour = (*entry)[3];
        s.wide_right.erase(entry);
        return colour;
    }
    return detail::tile_colour(s, s.screen_ram[cell_index(row, last_column)]);
}

// One step of the copy: one cell moved left, or one new cell of column 39.
void copy_step(GameState& s, std::uint16_t step) {
    const CopyBand& band = band_of(step);
    const int i = step - band.first_step;
    const int moving_steps = last_column * band.rows;
    if (i < moving_steps) {
        const int column = i / band.rows;
        const int row = band.first_row + i % band.rows;
        if (band.colour) {
            s.color_ram[cell_index(row, column)] = s.color_ram[cell_index(row, column + 1)];
            return;
        }
        if (column == 0 && s.wide_k != 0) keep_leaving_cell(s, row);
        s.screen_ram[cell_index(row, column)] = s.screen_ram[cell_index(row, column + 1)];
        return;
    }
    const int row = band.first_row + i - moving_steps;
    if (band.colour) {
        s.color_ram[cell_index(row, last_column)] = entering_colour(s, row);
    } else {
        s.screen_ram[cell_index(row, last_column)] = entering_tile(s, row);
    }
}

}  // namespace

// Runs the copy on up to `limit` steps; the raster-interrupt frame calls it three times a
// frame with rising limits, so the picture between the calls is half moved as on the C64.
void GameState::scroll_copy(std::uint16_t limit) {
    const auto end = std::min(limit, scroll::copy_steps);
    while (scroll_copy_done < end) {
        copy_step(*this, scroll_copy_done);
        ++scroll_copy_done;
        if (scroll_copy_done == scroll::copy_steps) scroll_wrap_flag = copy_complete_flag;
    }
}
