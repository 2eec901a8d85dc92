// The window icon: a blue tile with a light-blue rim and the game's yellow diamond, drawn in
// the C64's colours into a 64 x 64 table with rounded, fully transparent corners.
#include <cstdlib>

#include "morvi/app/main/run.hpp"
#include "morvi/render/framebuffer.hpp"

namespace main {
namespace {

constexpr unsigned blue = 6;
constexpr unsigned light_blue = 14;
constexpr unsigned yellow = 7;
constexpr unsigned orange = 8;
constexpr unsigned white = 1;
constexpr unsigned black = 0;

// The colour number of an opaque pixel.
unsigned icon_colour(int x, int y) {
    // A rim two pixels wide that follows the rounded corners.
    const auto inside = [](int px, int py, int inset) {
        const int row = py < 32 ? py - inset : 63 - py - inset;
        if (row < 0) return false;
        const auto corner = static_cast<int>(icon_corner_width(static_cast<std::size_t>(row)));
        return px >= corner + inset && px <= 63 - corner - inset;
    };
    if (!inside(x, y, 2)) return light_blue;
    // The diamond, a black outline around a yellow body with an orange lower half and a
    // white glint.
    const int d = std::abs(x - 32) + std::abs(y - 32);
    if (d <= 20) {
        if (d >= 19) return black;
        if (x >= 24 && x <= 27 && y >= 22 && y <= 25) return white;
        return y > 32 ? orange : yellow;
    }
    return blue;
}

WindowIcon build_icon() {
    WindowIcon icon{};
    for (std::size_t y = 0; y < icon_size; ++y) {
        const std::size_t corner = icon_corner_width(y);
        for (std::size_t x = 0; x < icon_size; ++x) {
            std::uint8_t* px = &icon[(y * icon_size + x) * 4];
            if (x < corner || x >= icon_size - corner) continue;  // transparent: all zero
            const std::uint32_t argb =
                C64_PALETTE[icon_colour(static_cast<int>(x), static_cast<int>(y))];
            px[0] = static_cast<std::uint8_t>(argb >> 16);
            px[1] = static_cast<std::uint8_t>(argb >> 8);
            px[2] = static_cast<std::uint8_t>(argb);
            px[3] = 0xff;
        }
    }
    return icon;
}

}  // namespace

std::size_t icon_corner_width(std::size_t row) {
    const std::size_t edge = row < icon_size / 2 ? row : icon_size - 1 - row;
    if (edge < 2) return 8;
    if (edge < 4) return 4;
    if (edge < 8) return 2;
    return 0;
}

const WindowIcon& window_icon() {
    static const WindowIcon icon = build_icon();
    return icon;
}

}  // namespace main
