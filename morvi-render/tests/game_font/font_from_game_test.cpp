// A first start with game data that can be loaded but is not in the store yet: letters come
// from the game's character set from the first character on, and the choice is never undone.
// Its own executable, since the choice is made once per process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvi/render/framebuffer.hpp"

namespace {

std::vector<std::uint8_t> image(0x10000, 0);
int availability_asked = 0;
int loads = 0;
bool data_available = true;

std::span<const std::uint8_t> nothing_in_store() { return {}; }
bool is_available() {
    ++availability_asked;
    return data_available;
}
std::span<const std::uint8_t> load() {
    ++loads;
    return image;
}

}  // namespace

TEST(FontFromGame, SettledByTheFirstCharacterAndNeverChanged) {
    for (std::size_t row = 0; row < 8; ++row) image[0xC000 + 8 * 26 + row] = 0x81;  // Z
    framebuffer::set_game_font_source({nothing_in_store, is_available, load});

    Framebuffer fb;
    // A space has no glyph but still settles the choice.
    framebuffer::draw_text(fb.view(), 0, 0, " ", 0xFFFFFFFF);
    EXPECT_EQ(availability_asked, 1);
    EXPECT_EQ(loads, 0);

    data_available = false;
    framebuffer::draw_text(fb.view(), 0, 0, "z-", 0xFFFFFFFF);
    EXPECT_TRUE(framebuffer::font_from_game());
    EXPECT_EQ(availability_asked, 1);
    EXPECT_EQ(loads, 1);  // the letter, not the symbol, reads the game's glyph
    for (std::size_t y = 0; y < 8; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(fb.pixels[y * 384 + 0], 0xFFFFFFFFu);
        EXPECT_EQ(fb.pixels[y * 384 + 1], 0xFF000000u);
        EXPECT_EQ(fb.pixels[y * 384 + 7], 0xFFFFFFFFu);
    }
    EXPECT_EQ(fb.pixels[3 * 384 + 9], 0xFFFFFFFFu);  // the built-in minus sign, row 3
}
