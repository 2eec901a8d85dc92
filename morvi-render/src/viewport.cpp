// The viewport: source rectangle by scaling mode, destination by whole-number or fitted scale.
#include "morvi/render/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace {

// A rectangle of the frame in pixels: x and y of its top-left corner, and w and h for its size.
struct Rect {
    std::int32_t x, y;
    std::uint32_t w, h;
};

constexpr Rect wide_play_area{64, 36, 352, 200};
constexpr Rect wide_picture{0, 0, 480, 272};
constexpr Rect play_area{40, 36, 304, 200};
constexpr Rect frame_without_border_rows{0, 8, 384, 256};
constexpr Rect whole_frame{0, 0, 384, 272};

// Any mode value other than these two crops inside a game, as fill does, but still uses a
// whole-number scale when one fits.
constexpr std::uint8_t scaling_integer = 0;
constexpr std::uint8_t scaling_fill = 2;

Rect source_rect(std::uint8_t scaling, bool in_game, bool widescreen) {
    // Only a non-integer mode inside a game crops to the play area, so the integer mode keeps the
    // border.
    const bool cropped = scaling != scaling_integer && in_game;
    // Widescreen outside a game shows the ordinary 384-wide frame.
    if (widescreen && in_game) return cropped ? wide_play_area : wide_picture;
    if (cropped) return play_area;
    // Outside a game the integer mode shows all 272 rows, and the other modes drop 8 rows at the
    // top and 8 at the bottom, keeping rows 8..263.
    return scaling == scaling_integer ? whole_frame : frame_without_border_rows;
}

// The source side scaled by the fitted ratio, rounded, kept within 1..output.
std::uint32_t fitted(std::uint32_t source, double ratio, std::uint32_t output) {
    auto size = static_cast<std::uint32_t>(std::round(source * ratio));
    if (size == 0) size = 1;
    // max(output, 1) keeps the limit at 1 or more, so a zero output side still gives a side of 1.
    return std::min(size, std::max(output, 1u));
}

}  // namespace

Viewport Viewport::compute(std::uint8_t scaling, bool in_game, std::uint32_t output_w,
                           std::uint32_t output_h, bool widescreen) {
    const Rect src = source_rect(scaling, in_game, widescreen);
    Viewport v;
    v.src_x = src.x;
    v.src_y = src.y;
    v.src_w = src.w;
    v.src_h = src.h;

    // This is the largest whole-number scale that fits both axes. For the 304 x 200 play area on
    // 1920 x 1080, 1920/304 = 6 and 1080/200 = 5, so k = 5 and the destination is 1520 x 1000.
    const std::uint32_t k = std::min(output_w / src.w, output_h / src.h);
    // Fill mode takes the fitted branch, and so does an output smaller than the source (k == 0).
    if (scaling != scaling_fill && k >= 1) {
        v.dst_w = src.w * k;
        v.dst_h = src.h * k;
    } else {
        // Taking the smaller ratio keeps the aspect. Fill on 1920 x 1080 with a 304 x 200 source
        // gives r = 5.4 and a 1642 x 1080 destination.
        const double r =
            std::min(static_cast<double>(output_w) / src.w, static_cast<double>(output_h) / src.h);
        v.dst_w = fitted(src.w, r, output_w);
        v.dst_h = fitted(src.h, r, output_h);
    }
    // The leftover space is split evenly to centre the picture, and an odd pixel goes to the right
    // or bottom. The k = 5 case above gives dst_x = 200 and dst_y = 40.
    v.dst_x = output_w > v.dst_w ? (output_w - v.dst_w) / 2 : 0;
    v.dst_y = output_h > v.dst_h ? (output_h - v.dst_h) / 2 : 0;
    return v;
}

// The view is recognised by its source rectangle alone: the play areas and the wide picture count,
// but whole_frame does not, even in a game with integer scaling.
bool Viewport::is_game_view() const {
    const auto is = [this](const Rect& r) {
        return src_x == r.x && src_y == r.y && src_w == r.w && src_h == r.h;
    };
    return is(play_area) || is(wide_play_area) || is(wide_picture);
}
