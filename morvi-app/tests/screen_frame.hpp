// The colours that the program's own screens draw with, and the reads of a whole frame that
// the tests of those screens assert on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"

namespace screen_frame {

inline constexpr std::uint32_t black = 0xFF000000, white = 0xFFFFFFFF, cyan = 0xFF75CEC8,
                               blue = 0xFF2E2C9B, yellow = 0xFFEDF171, dark_grey = 0xFF4A4A4A,
                               grey = 0xFF7B7B7B, light_grey = 0xFFB2B2B2, light_blue = 0xFF706DEB;

// The boxes of a setting's level, filled up to the level and empty above it.
inline const std::string filled = "\xE2\x96\xA0";
inline const std::string empty = "\xE2\x96\xA1";

// A frame of paper, as a screen finds it.
inline Framebuffer paper_frame() { return testkit::filled_frame(); }

inline std::uint32_t at(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return testkit::pixel_at(fb.view(), x, y);
}

inline std::string read(const Framebuffer& fb, std::int64_t x, std::int64_t y, std::size_t cells,
                        std::uint32_t colour) {
    return testkit::read_text(fb.view(), x, y, cells, colour);
}

inline std::optional<std::int64_t> find(const Framebuffer& fb, std::int64_t y,
                                        std::string_view text, std::uint32_t colour) {
    return testkit::find_text(fb.view(), y, text, colour);
}

}  // namespace screen_frame
