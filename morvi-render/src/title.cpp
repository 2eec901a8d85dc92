// The title picture: Koala decoding and its process-wide cache; the title machine's line callback.
#include "morvi/render/title.hpp"

#include <algorithm>
#include <utility>

#include "detail/line_callback.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/generation_cache.hpp"
#include "morvi/render/framebuffer.hpp"

namespace framebuffer {
namespace {

// The decoded picture is 320 x 200 colour numbers; in the Koala data the bitmap fills bytes
// 0..7999, screen codes 8000..8999, colour memory 9000..9999, and byte 10000 holds the background.
constexpr std::size_t picture_width = 320;
constexpr std::size_t picture_height = 200;
constexpr std::size_t bitmap_size = 8000;
constexpr std::size_t screen_at = 8000;
constexpr std::size_t colour_at = 9000;
constexpr std::size_t background_at = 10000;

}  // namespace

TitlePicture decode_title_picture(std::span<const std::uint8_t> koala) {
    morvi::check(koala.size() > background_at, "the title picture has its 10001 bytes");
    const auto bitmap = koala.first(bitmap_size);
    const auto screen = koala.subspan(screen_at, 1000);
    const auto colour = koala.subspan(colour_at, 1000);
    const std::uint8_t background = koala[background_at] & 0x0f;

    TitlePicture out(picture_width * picture_height, 0);
    // Row 199 stays black: the shown picture starts at its row 1.
    for (std::size_t r = 0; r + 1 < picture_height; ++r) {
        const std::size_t p = r + 1;
        for (std::size_t x = 0; x < picture_width; ++x) {
            // Cells are 8 x 8 and 40 to a row, with each cell's 8 bitmap bytes consecutive: p = 9,
            // x = 17 gives cell 42 and bitmap byte 337.
            const std::size_t cell = 40 * (p / 8) + x / 8;
            const std::uint8_t b = bitmap[8 * cell + p % 8];
            // x % 8 of 0 or 1 reads bits 7..6, so each bit pair colours two adjacent pixels.
            const int shift = 6 - 2 * static_cast<int>((x % 8) / 2);
            std::uint8_t c = background;
            // Pair 00 shows the background, 01 the screen byte's high nibble, 10 its low nibble,
            // and 11 the colour byte's low nibble.
            switch ((b >> shift) & 3) {
                case 1:
                    c = static_cast<std::uint8_t>(screen[cell] >> 4);
                    break;
                case 2:
                    c = screen[cell] & 0x0f;
                    break;
                case 3:
                    c = colour[cell] & 0x0f;
                    break;
                default:
                    break;
            }
            // The output holds palette numbers 0..15, not ARGB; draw_title_picture converts them.
            out[picture_width * r + x] = c;
        }
    }
    return out;
}

const TitlePicture& title_picture_cache() {
    static auto* cache = new data::GenerationCache<TitlePicture>;
    // The lambda decodes the game data's title_koala; the cache object is never deleted, so it is
    // never destroyed at exit.
    return cache->get([](const GameData& game) { return decode_title_picture(game.title_koala); });
}

void draw_title_picture(std::span<std::uint32_t> frame) {
    morvi::check(frame.size() == pixel_count, "a frame has 384 x 272 pixels");
    // The whole frame is cleared first, so everything outside the 320 x 200 picture, borders
    // included, is opaque black.
    std::ranges::fill(frame, opaque_black);
    const auto& picture = title_picture_cache();
    constexpr auto frame_width = static_cast<std::size_t>(width);
    constexpr auto origin_x = static_cast<std::size_t>(display_x);
    constexpr auto origin_y = static_cast<std::size_t>(display_y);
    for (std::size_t y = 0; y < picture_height; ++y) {
        // Picture row y starts at frame pixel (display_x, display_y + y); frame rows are width
        // pixels apart.
        auto* row = frame.data() + (origin_y + y) * frame_width + origin_x;
        const auto* src = picture.data() + y * picture_width;
        for (std::size_t x = 0; x < picture_width; ++x) row[x] = c64_colour(src[x] & 0x0f);
    }
}

}  // namespace framebuffer

namespace title {

// The buffer is moved into the helper rather than copied, so no extra reference count is taken
// here.
LineCallback render_line(std::shared_ptr<LineBuffer> buffer) {
    return line_callbacks::line_callback(std::move(buffer));
}

LineCallback render_line_once(std::shared_ptr<LineBuffer> buffer) {
    return line_callbacks::line_callback_once(std::move(buffer));
}

}  // namespace title
