// The game's multicolour title picture, decoded once per game-data generation, and the title
// machine's line callback.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "morvi/render/vic.hpp"

namespace framebuffer {

// 320 x 200 C64 colour numbers, row-major.
using TitlePicture = std::vector<std::uint8_t>;

// Decodes a Koala picture (10001 bytes, no load address) as the game shows it: picture row 0
// is never shown, every other row one row higher, and a black row 199 below them.
TitlePicture decode_title_picture(std::span<const std::uint8_t> koala);

// The running game's title picture, decoded again after the game data changes. The reference
// lives as long as the game data it was made from (see data::game_data).
const TitlePicture& title_picture_cache();

// Paints the whole frame black and the title picture into the display area at (32, 36).
void draw_title_picture(std::span<std::uint32_t> frame);

}  // namespace framebuffer

namespace title {

// The title machine's line callback: holds a share of the machine's line buffer and renders
// each raster line it is handed into that line of the buffer.
LineCallback render_line(std::shared_ptr<LineBuffer> buffer);
// The same for a callback invoked once: its share of the buffer ends with that call, and a
// second call is an internal error.
LineCallback render_line_once(std::shared_ptr<LineBuffer> buffer);

}  // namespace title
