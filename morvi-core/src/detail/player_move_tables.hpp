// The built-in tables of the player's movement: steps per frame of the walk, the sky rows and
// the jump, and the screen offsets of the rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>

namespace player_move {

// The player's step in pixels per frame, by scroll_subpixel + player_momentum: groups of four
// entries, so that a steady walk cycles through one group.
// clang-format off
inline constexpr std::array<std::uint8_t, 68> WALK_STEPS{
    0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 1, 0,  1, 1, 1, 0,  1, 1, 1, 1,  2, 1, 1, 1,
    2, 1, 2, 1,  2, 2, 2, 1,  2, 2, 2, 2,  3, 2, 2, 2,  3, 2, 3, 2,  3, 3, 3, 2,
    3, 3, 3, 3,  4, 3, 3, 3,  4, 3, 4, 3,  4, 4, 4, 3,  4, 4, 4, 4,
};
// The sky rows' step for the same index: the clouds scroll at about half the speed.
inline constexpr std::array<std::uint8_t, 68> SKY_STEPS{
    0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 1, 0,  1, 0, 1, 0,  1, 1, 1, 0,
    1, 1, 1, 0,  1, 1, 1, 1,  1, 1, 1, 1,  2, 1, 1, 1,  2, 1, 1, 1,  2, 1, 2, 1,
    2, 1, 2, 1,  2, 2, 2, 1,  2, 2, 2, 1,  2, 2, 2, 2,  2, 2, 2, 2,
};
// Pixels per frame of a jump: entries 0..26 the rise (60 pixels in 27 frames), 27..35 the
// apex (four pixels over seven frames; the last two entries are never reached).
inline constexpr std::array<std::uint8_t, 36> JUMP_STEPS{
    4, 4, 3, 3, 2, 3, 3, 2, 3, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 1, 1,
    1, 0, 1, 0, 1, 0, 1, 0, 255,
};
static_assert(std::accumulate(JUMP_STEPS.begin(), JUMP_STEPS.begin() + 27, 0) == 60,
              "the rise of a full jump is 60 pixels");

// The screen offset row x 40 of rows 0..24: the high bytes, then the low bytes, then two
// zero bytes, as the game program keeps them.
inline constexpr std::array<std::uint8_t, 52> ROW_OFFSETS = [] {
    std::array<std::uint8_t, 52> table{};
    for (int row = 0; row < 25; ++row) {
        table[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>((row * 40) >> 8);
        table[static_cast<std::size_t>(25 + row)] = static_cast<std::uint8_t>((row * 40) & 0xff);
    }
    return table;
}();
// clang-format on

}  // namespace player_move
