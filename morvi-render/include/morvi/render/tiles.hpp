// The game's own characters and sprites drawn straight into the frame, from the graphics memory
// of a freshly booted game kept per game-data generation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tiles {

// The VIC bank from $C000 of a freshly booted game (character set at 0, sprite n at 64 n),
// rebuilt after the game data changes. The reference lives as long as the game data it was made
// from (see data::game_data).
const std::vector<std::uint8_t>& graphics_cache();

// One opaque 8 x 8 cell of character `code`, coloured by the game's colour table: hires in
// colour-table colour k (k < 8), else multicolour (pairs 00 bg, 01 c1, 10 c2, 11 k & 7). Code 0
// is a plain cell of bg. Columns outside 0..383 are clipped (x may be a wrapped negative);
// rows y..y+7 must lie in the frame.
void draw_char(std::span<std::uint32_t> frame, std::uint8_t code, std::uint64_t x, std::uint64_t y,
               std::uint8_t bg, std::uint8_t c1, std::uint8_t c2);

// One opaque hires 8 x 8 cell of character `code` in ink (0..15) on bg; code 0 is a plain cell
// of bg. The whole cell must lie in the frame.
void draw_text_char(std::span<std::uint32_t> frame, std::uint8_t code, std::uint64_t x,
                    std::uint64_t y, std::uint8_t ink, std::uint8_t bg);

// A 24 x 21 multicolour sprite (pairs 01 multicolour0, 10 sprite_colour, 11 multicolour1; 00
// transparent), clipped to the frame; a pair that straddles the left or right edge is dropped.
// A sprite number beyond the graphics draws nothing.
void draw_sprite(std::span<std::uint32_t> frame, std::uint64_t sprite, std::uint64_t x,
                 std::uint64_t y, std::uint8_t sprite_colour, std::uint8_t multicolour0,
                 std::uint8_t multicolour1);

// A 24 x 21 hires sprite with white set bits and transparent clear bits, clipped to the frame.
void draw_sprite_white(std::span<std::uint32_t> frame, std::uint64_t sprite, std::uint64_t x,
                       std::uint64_t y);

}  // namespace tiles
