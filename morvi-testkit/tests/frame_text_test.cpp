// Reading text back from a frame: what draw_text wrote comes back by colour and position.
#include "morvi/testkit/frame_text.hpp"

#include <gtest/gtest.h>

#include "morvi/render/framebuffer.hpp"

namespace {

constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t yellow = 0xFFEDF171;

}  // namespace

TEST(FrameText, ReadsLettersDigitsSymbolsAndSpacesOfOneColour) {
    Framebuffer fb;
    framebuffer::draw_text(fb.view(), 40, 60, "Hello 42 \xE2\x96\xB6-", white);
    framebuffer::draw_text(fb.view(), 40, 60, "       ", yellow);
    EXPECT_EQ(testkit::read_text(fb.view(), 40, 60, 11, white), "HELLO 42 \xE2\x96\xB6-");
    // Another colour sees nothing there; a cell off the glyph grid matches no glyph.
    EXPECT_EQ(testkit::read_text(fb.view(), 40, 60, 2, yellow), "  ");
    EXPECT_EQ(testkit::read_text(fb.view(), 43, 60, 1, white), "\xEF\xBF\xBD");
}

TEST(FrameText, FindsTheLeftmostPlaceOfATextOnARow) {
    Framebuffer fb;
    framebuffer::draw_text(fb.view(), 157, 245, "BACK", white);
    framebuffer::draw_text(fb.view(), 300, 245, "BACK", white);
    EXPECT_EQ(testkit::find_text(fb.view(), 245, "back", white), 157);
    EXPECT_EQ(testkit::find_text(fb.view(), 244, "BACK", white), std::nullopt);
    EXPECT_EQ(testkit::find_text(fb.view(), 245, "BACK", yellow), std::nullopt);
}

TEST(FrameText, CellsAtTheFrameEdgeReadTheirVisiblePart) {
    Framebuffer fb;
    framebuffer::draw_text(fb.view(), 376, 0, "AB", white);
    EXPECT_EQ(testkit::read_text(fb.view(), 376, 0, 2, white), "A ");
}
