// Widescreen side columns, game side: the six columns shown left and right of the C64 screen,
// the two forms of the game program's cell addresses, and the one rule that turns a cell
// address into a screen, colour or side cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "morvi/base/bytes.hpp"

struct GameState;

namespace wide {

using morvi::Addr;

// The normal form: C64 screen memory at $C800 + row x 40 + column, colour memory $1000 higher.
inline constexpr Addr screen_base = 0xc800;
inline constexpr Addr colour_base = 0xd800;
inline constexpr Addr colour_offset = 0x1000;  // from a screen cell to its colour cell
// The widescreen form: $4000 / $5000 + R x 128 + C, screen row R - 4 and column C - 44, so
// that the visible screen is R = 4..28, C = 44..83.
inline constexpr Addr wide_screen_base = 0x4000;
inline constexpr Addr wide_colour_base = 0x5000;
inline constexpr Addr wide_end = 0x6000;
inline constexpr int wide_row_bias = 4;
inline constexpr int wide_column_bias = 44;
inline constexpr int wide_row_bytes = 128;  // a row of the widescreen form
// Side columns stored on the left beyond the wide_k shown, for a scroll back to the right.
inline constexpr int left_extra_columns = 8;
// The side columns' width with widescreen on, in characters.
inline constexpr std::uint8_t widescreen_width = 6;

// Whether the stage counts as the last one, on which the side columns play no part.
bool last_stage(const GameState& s);
// Side columns in use: widescreen on and not the last stage. Cell addresses are then made in
// the widescreen form.
bool side_columns_active(const GameState& s);

// Whether a cell address is in the widescreen form.
constexpr bool is_wide(Addr a) { return a >= wide_screen_base && a < wide_end; }
// The widescreen-form screen address of screen cell (row, column); the cell must lie in the
// form's 32 x 128 cells.
Addr wide_address(int row, int column);
// Adds an offset written for 40 columns (row x 40 + column) to a cell address: as it is to a
// normal-form base, as o + ((o + 20) div 40) x 88 to a widescreen base, so that a row is 128.
Addr add_offset(Addr base, int offset);
// A widescreen address in the normal form ($C800 / $D800 + row x 40 + column); a normal-form
// address as it is.
Addr normal_form(Addr a);

// What a cell address names after the cell-address rule.
enum class CellKind : std::uint8_t {
    Visible,  // a cell of screen_ram / color_ram
    Side,     // a side cell: wide::read_cell / wide::write_cell at (row, column)
    Outside,  // a normal-form address outside screen and colour memory
};
struct CellTarget {
    CellKind kind = CellKind::Outside;
    bool colour = false;     // colour memory, or the colour of a side cell
    std::uint16_t cell = 0;  // Visible: index into screen_ram / color_ram (0..999)
    int row = 0;             // Side: screen row and column
    int column = 0;
    Addr address = 0;  // Outside: the address in the normal form
    bool operator==(const CellTarget&) const = default;
};
// The cell-address rule: every tile and colour write of the engine, and every cell read,
// resolves its address here.
CellTarget resolve(Addr a);
// Writes a screen code or a colour (as the address says) at a cell address; an address outside
// screen and colour memory is not written.
void store(GameState& s, Addr a, std::uint8_t value);
// Reads the screen code or colour at a cell address; none outside screen and colour memory,
// where each caller says what is read instead.
std::optional<std::uint8_t> load(const GameState& s, Addr a);

// A cell's screen code and colour.
struct Cell {
    std::uint8_t code = 0;
    std::uint8_t colour = 0;
    bool operator==(const Cell&) const = default;
};

// Writes a cell given in screen coordinates (columns below 0 or above 39 are side cells).
void write_cell(GameState& s, std::int32_t row, std::int32_t column, bool write_code,
                std::uint8_t code, bool write_colour, std::uint8_t colour);
// Reads a cell given in screen coordinates.
Cell read_cell(const GameState& s, std::int32_t row, std::int32_t column);
// The current stage map's tile at (field row, map column) with the colour the engine draws it
// in; tile 0 past the end of the map.
Cell map_cell(const GameState& s, std::int32_t field_row, std::int32_t map_column);

// The five screen codes under an object sprite that stands in a side column: the cell at the
// sprite, the one two to its right, and the three cells below them.
struct SpriteCells {
    bool found = false;
    std::array<std::uint8_t, 5> codes{};
    bool operator==(const SpriteCells&) const = default;
};
SpriteCells cells_at_sprite(const GameState& s, int sprite, std::uint64_t row_index);

// Resets the side columns and fills the left ones from the stage map.
void prefill(GameState& s);
// Gives a game side columns `width` characters wide (0 = none), filled afresh for the game as
// it stands.
void set_width(GameState& s, std::uint8_t width);

}  // namespace wide
