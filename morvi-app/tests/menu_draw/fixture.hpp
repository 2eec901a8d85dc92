// A menu drawn the way the main loop draws it, background and all, with the text and pixel
// reads that the screen tests assert on and the picture they write for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvi/app/bindings.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/png.hpp"
#include "screen_frame.hpp"

namespace menu_test {

using screen_frame::black;
using screen_frame::blue;
using screen_frame::cyan;
using screen_frame::dark_grey;
using screen_frame::grey;
using screen_frame::light_blue;
using screen_frame::light_grey;
using screen_frame::white;
using screen_frame::yellow;

inline const std::string marker = "\xE2\x96\xB6";  // U+25B6
// Box corners and tees.
inline const std::string left_tee = "\xE2\x94\x9C";
inline const std::string right_tee = "\xE2\x94\xA4";
inline const std::string top_left = "\xE2\x94\x8C";
inline const std::string bottom_left = "\xE2\x94\x94";
inline constexpr hints::Area play_area{40, 36, 304, 200};

// The top line of a text cell.
constexpr std::int64_t row_y(std::int64_t row) { return 8 * row + 36; }

struct MenuPicture {
    Bindings bindings;
    ScoreTable scores;
    Framebuffer fb;

    // The menu over a frame of stale pixels, as `draw_menu_frame` finds the rendered game.
    void draw(const MenuState& menu, unsigned blink = 0, hints::Area view = hints::full_frame) {
        fb = testkit::filled_frame();
        const MenuDrawContext context{bindings, scores, std::nullopt, blink, view};
        menu_draw::draw_menu_frame(fb.view(), menu, context);
    }

    std::uint32_t at(std::int64_t x, std::int64_t y) const {
        return testkit::pixel_at(fb.view(), x, y);
    }
    std::string read(std::int64_t x, std::int64_t y, std::size_t cells,
                     std::uint32_t colour) const {
        return testkit::read_text(fb.view(), x, y, cells, colour);
    }
    std::optional<std::int64_t> find(std::int64_t y, std::string_view text,
                                     std::uint32_t colour) const {
        return testkit::find_text(fb.view(), y, text, colour);
    }
    // Whether any pixel of the line y has the colour.
    bool line_has(std::int64_t y, std::uint32_t colour) const {
        for (std::int64_t x = 0; x < 384; ++x) {
            if (at(x, y) == colour) return true;
        }
        return false;
    }
    // The selection bar's first line (one above the selected text), or none: the first line
    // that is yellow from x = 100 to 280, which no yellow text fills.
    std::optional<std::int64_t> bar_top() const {
        for (std::int64_t y = 0; y < 272; ++y) {
            bool full = true;
            for (std::int64_t x = 100; x <= 280 && full; ++x) full = at(x, y) == yellow;
            if (full) return y;
        }
        return std::nullopt;
    }

    // test-pictures/<name>.png
    void save(std::string_view name) const {
        const auto path = testkit::picture_folder() / (std::string(name) + ".png");
        const auto written = testkit::write_png(path, fb.pixels, 384, 272);
        EXPECT_TRUE(written.has_value()) << path;
    }
};

}  // namespace menu_test
