// Text read back from a frame: the cells of one colour matched against the built-in 8 x 8 font
// and symbols, so that screen tests can assert what a player would read; and the frames and
// pixel lookups that such tests draw on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morvi/render/framebuffer.hpp"

namespace testkit {

// A frame of one colour; a colour that no C64 colour equals shows every pixel a drawing sets.
inline constexpr std::uint32_t paper = 0xFF102030;
Framebuffer filled_frame(std::uint32_t colour = paper);
// The pixel (x, y) of a 384 x 272 frame.
std::uint32_t pixel_at(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y);

// The `cells` characters drawn in `colour` from the cell whose top-left pixel is (x, y), as
// UTF-8. Only pixels of exactly that colour count; pixels outside the frame count as unset. A
// cell with no such pixel reads as a space, one that matches no glyph as U+FFFD. Letters read
// in upper case, as the font draws them.
std::string read_text(std::span<const std::uint32_t> frame, std::int64_t x, std::int64_t y,
                      std::size_t cells, std::uint32_t colour);

// The leftmost x at which `text` reads back in `colour` with its top row at y, or none. The
// text's letters may be given in either case.
std::optional<std::int64_t> find_text(std::span<const std::uint32_t> frame, std::int64_t y,
                                      std::string_view text, std::uint32_t colour);

}  // namespace testkit
