// The game's multicolour title picture, decoded once per game-data generation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace framebuffer {

// 320 x 200 C64 colour numbers, row-major.
using TitlePicture = std::vector<std::uint8_t>;

// Decodes a Koala picture (10001 bytes, no load address) as the game shows it: picture row 0
// is never shown, every other row one row higher, and a black row 199 below them.
TitlePicture decode_title_picture(std::span<const std::uint8_t> koala);

// The running game's title picture, decoded again after the game data changes. The reference
// stays valid for the rest of the run.
const TitlePicture& title_picture_cache();

// Paints the whole frame black and the title picture into the display area at (32, 36).
void draw_title_picture(std::span<std::uint32_t> frame);

}  // namespace framebuffer
