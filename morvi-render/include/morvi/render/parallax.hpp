// The legacy model's picture: the two status rows, the cloud band and the stage tiles.
#pragma once

#include <cstdint>
#include <span>

namespace parallax {

// Draws the status rows (frame rows 40..55), the cloud band (56..79) and the stage tiles
// (80..239) over the frame; pixels it does not reach keep their colour. `map` is the stage map,
// 20 rows of 256 character codes; sky, colour1 and colour2 are the stage's palette entry, and
// a dark stage shows black behind the status rows and in the cloud band.
void draw_scene(std::span<std::uint32_t> frame, std::span<const std::uint8_t> map,
                std::uint64_t scroll_x, std::uint64_t cloud_scroll_x, std::uint32_t score,
                std::uint32_t diamonds, std::uint32_t time, std::uint32_t stage, std::uint8_t sky,
                std::uint8_t colour1, std::uint8_t colour2, bool dark);

}  // namespace parallax
