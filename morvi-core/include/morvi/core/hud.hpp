// The status line at the top of the screen: texts and BCD number fields placed through the game
// image's tables, characters stored through the per-frame budget of the header drawing, and the
// built-in colour of every tile code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "morvi/base/bytes.hpp"

struct GameState;

// The colour-memory value that goes with each tile code (the C64 uses the low four bits; bit 3
// selects multicolour). Engine B's own `colours` table takes its place while engine B runs.
// clang-format off
inline constexpr std::array<std::uint8_t, 256> TILE_COLOURS{
      1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  // $00
      1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   8,   8,   8,  24,  // $10
     24,  24,  24,  24,  24,  24,  24,  24,  25,  25,  25,  25,  25,  25,  24,  24,  // $20
      1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  24,  24,  24,  24,  24,  24,  // $30
     24,  24,  24,   8,   8,   8,  15,  15,  15,  15,  15,  15,  56,  24,  24,  24,  // $40
     24,  24,  24,  24,  15,  15,   8,   0,   0,   0,  24,  24,  24,   1,  15,  31,  // $50
      8,   8,   1,  15,  15,  24,   8,   1,  15,  31,   8,   8,  13,  13,  29,  24,  // $60
     24,  24,   1,   1,   1,   1,   0,   0,   0,   8,   8,   8,   8,   8,   8,   3,  // $70
      3,   3,   3,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,   6,  // $80
     24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  24,  // $90
      0,   2,   2,   2,   2,   2,   1,   3,   3,   6,   5,  13,   5,   5,   5,   5,  // $A0
      5,   5,  13,  13,  26,  26,  42, 154,  26,  42,  42,  42,  15,  24,   5,  45,  // $B0
      5,   5,   5,   5,  29,   5,  27,   0,   5,   5,   5,   5,   5,   5,  13,  13,  // $C0
      1,   1,   1,   6,  24,  24,  24,   8,   8,   8,   1,   1,   1,   1,   1,   1,  // $D0
      1,   1,   1,   1,   8,   8,   8,  24,  24,  24,  40,  40,   2,   2,   2,   2,  // $E0
      2,   2,  47,   6,   6,   6,   6,   6,   7,   7,   7,   7,   7,   7,   7,   7,  // $F0
};
// clang-format on

namespace hud {

// The image's table of each stage's background colour 2, at $609B + stage; the renderer reads it
// too.
inline constexpr morvi::Addr stage_bg2_table = 0x609b;

// The colour of the status line's text.
inline constexpr std::uint8_t text_colour = 7;

// Offsets from the screen address of status field 0.
inline constexpr std::uint64_t score_position = 42;          // six digits
inline constexpr std::uint64_t diamonds_position = 54;       // two digits
inline constexpr std::uint64_t lives_position = 61;          // two digits
inline constexpr std::uint64_t stage_position = 69;          // two digits
inline constexpr std::uint64_t time_position = 75;           // two digits (the hundreds come apart)
inline constexpr std::uint64_t time_position_engine_b = 74;  // four digits
// The diamond glyph beside the diamond count.
inline constexpr std::uint64_t diamond_glyph_cell = 51;
inline constexpr std::uint8_t diamond_glyph = 0xf7;

// Entries of store_log beyond this many are not kept: a saved game carries the log, and a log
// left on would otherwise grow by every status character of every frame.
inline constexpr std::size_t store_log_limit = 16384;

// One status character: the screen code, then colour 7, each through the store budget.
// Cells of 1000 and more are ignored.
void put_char(GameState& state, std::uint64_t cell, std::uint8_t code);
// Image text `text` (screen codes ended by $FF) from row x 40 + column on.
void print_text(GameState& state, std::uint8_t text, std::uint64_t column, std::uint64_t row);
// The screen codes at image address `at` up to their $FF, at consecutive cells from `cell` on;
// the address wraps at $FFFF. A text with no end byte among its first max_text_codes stops
// there: the game's texts are a line or two, and a changed image's would never end.
inline constexpr std::uint64_t max_text_codes = 256;
void write_image_text(GameState& state, std::uint16_t at, std::uint64_t cell);
// Each byte as two digits ($30 + digit) from `position` past the field's screen address.
void print_bcd_field(GameState& state, std::span<const std::uint8_t> bytes, std::uint64_t field,
                     std::uint64_t position);
// Score, diamonds and time.
void print_status_values(GameState& state);
// The whole status line under the header's store budget.
void draw_status_line(GameState& state);
// Applies the stores that the budget deferred, and a deferred lives byte.
void flush_deferred_stores(GameState& state);

}  // namespace hud
