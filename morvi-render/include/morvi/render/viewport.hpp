// Which part of the picture is shown and where it lands in the window.
#pragma once

#include <cstdint>

// The `scaling` setting: 0 "integer" (whole frame, whole-number scale), 1 "no_border" (the
// play area alone during a game, whole-number scale), 2 "fill" (as 1, scaled to fill).
struct Viewport {
    std::int32_t src_x = 0;  // source rectangle in the picture
    std::int32_t src_y = 0;
    std::uint32_t src_w = 0;
    std::uint32_t src_h = 0;
    std::uint32_t dst_x = 0;  // destination rectangle in the window's output
    std::uint32_t dst_y = 0;
    std::uint32_t dst_w = 0;
    std::uint32_t dst_h = 0;

    bool operator==(const Viewport&) const = default;

    // `output_w` x `output_h` is the renderer's output size; `widescreen` is set when the
    // 480 x 272 wide picture is presented (never on the title picture).
    static Viewport compute(std::uint8_t scaling, bool in_game, std::uint32_t output_w,
                            std::uint32_t output_h, bool widescreen);

    // True for the two cropped play-area views and the whole wide picture: on-screen notices
    // then go inside the 304 x 200 area at (40, 36) of the frame.
    bool is_game_view() const;
};
