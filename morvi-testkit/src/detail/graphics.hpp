// The test game's graphics: hand-drawn art turned into C64 glyph and sprite bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "morvi/testkit/game.hpp"

namespace testkit {

class TestGame;

namespace detail {

// A glyph from eight rows of art: eight marks a row for hires ('#' set), four for multicolour
// ('.', '1', '2', '3' the pixel pairs).
std::array<std::uint8_t, 8> glyph_bytes(std::span<const std::string_view, 8> rows);

// A sprite from 21 lines of art: 24 marks a line for hires ('#' set), 12 for multicolour ('.',
// '1', '2', '3' the pixel pairs). Lines past the art's end stay empty.
std::array<std::uint8_t, sprite_bytes> sprite_bytes_of(std::span<const std::string_view> lines);

// The same art facing the other way.
std::array<std::uint8_t, sprite_bytes> mirrored(const std::array<std::uint8_t, sprite_bytes>& s,
                                                bool multicolour);

// The character set, the tile animation's frames and the player's two sprite sets.
void fill_graphics(TestGame& game);

}  // namespace detail

}  // namespace testkit
