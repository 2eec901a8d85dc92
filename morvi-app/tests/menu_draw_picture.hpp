// A menu screen drawn into a frame, with the read-backs that the screen tests ask of it: text
// of one colour at exact pixels, single pixels, and the picture written for a person to see.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvi/app/menu.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/png.hpp"

struct MenuPicture {
    Framebuffer fb;

    std::string read(std::int64_t x, std::int64_t y, std::size_t cells,
                     std::uint32_t colour) const {
        return testkit::read_text(fb.view(), x, y, cells, colour);
    }
    std::optional<std::int64_t> find(std::int64_t y, std::string_view text,
                                     std::uint32_t colour) const {
        return testkit::find_text(fb.view(), y, text, colour);
    }
    std::uint32_t at(std::int64_t x, std::int64_t y) const {
        return testkit::pixel_at(fb.view(), x, y);
    }
    void save(const std::string& name) const {
        ASSERT_TRUE(testkit::write_png(testkit::picture_folder() / name, fb.pixels, 384, 272));
    }
};

// The menu on a screen with a row (and on the bindings screens a slot) selected.
inline MenuState on_screen(MenuScreen screen, std::uint64_t selection = 0, std::uint64_t slot = 0) {
    MenuState menu;
    menu.screen = screen;
    menu.selection = selection;
    menu.binding_slot = slot;
    return menu;
}
