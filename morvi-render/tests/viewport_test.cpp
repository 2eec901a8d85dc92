// Source rectangles by scaling mode, whole-number and fitted destinations, and centring.
#include "morvi/render/viewport.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ViewportCase {
    std::uint8_t scaling;
    bool in_game;
    bool wide;
    std::uint32_t out_w, out_h;
    Viewport expected;
};

}  // namespace

TEST(Viewport, SourceAndDestinationByModeGameAndWidescreen) {
    const std::vector<ViewportCase> cases = {
        {0, false, false, 1152, 816, {0, 0, 384, 272, 0, 0, 1152, 816}},
        {1, false, false, 1920, 1080, {0, 8, 384, 256, 192, 28, 1536, 1024}},
        {1, true, false, 1920, 1080, {40, 36, 304, 200, 200, 40, 1520, 1000}},
        {2, true, false, 1920, 1080, {40, 36, 304, 200, 139, 0, 1642, 1080}},
        {0, false, false, 300, 200, {0, 0, 384, 272, 9, 0, 282, 200}},
        {1, true, true, 1920, 1080, {64, 36, 352, 200, 80, 40, 1760, 1000}},
        {0, true, true, 1920, 1080, {0, 0, 480, 272, 240, 132, 1440, 816}},
        {2, true, true, 1920, 1080, {64, 36, 352, 200, 9, 0, 1901, 1080}},
        // Fill outside a game: the frame without its top and bottom 8 rows, fitted.
        {2, false, false, 1000, 700, {0, 8, 384, 256, 0, 16, 1000, 667}},
        // Widescreen outside a game uses the 384-wide frame.
        {0, false, true, 1152, 816, {0, 0, 384, 272, 0, 0, 1152, 816}},
        {1, false, true, 1920, 1080, {0, 8, 384, 256, 192, 28, 1536, 1024}},
        // Integer scale picks the smaller whole factor and centres the rest.
        {0, false, false, 1280, 720, {0, 0, 384, 272, 256, 88, 768, 544}},
        // Nothing to show into: a 1 x 1 destination at the origin.
        {0, false, false, 0, 0, {0, 0, 384, 272, 0, 0, 1, 1}},
        {2, true, false, 0, 0, {40, 36, 304, 200, 0, 0, 1, 1}},
        // Narrower than the source in one direction only.
        {1, true, false, 200, 1000, {40, 36, 304, 200, 0, 434, 200, 132}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.scaling} << " game " << c.in_game
                                        << " wide " << c.wide << " " << c.out_w << "x" << c.out_h);
        const auto v = Viewport::compute(c.scaling, c.in_game, c.out_w, c.out_h, c.wide);
        EXPECT_EQ(v.src_x, c.expected.src_x);
        EXPECT_EQ(v.src_y, c.expected.src_y);
        EXPECT_EQ(v.src_w, c.expected.src_w);
        EXPECT_EQ(v.src_h, c.expected.src_h);
        EXPECT_EQ(v.dst_x, c.expected.dst_x);
        EXPECT_EQ(v.dst_y, c.expected.dst_y);
        EXPECT_EQ(v.dst_w, c.expected.dst_w);
        EXPECT_EQ(v.dst_h, c.expected.dst_h);
    }
}

TEST(Viewport, GameViewIsThePlayAreaCropOrTheWholeWidePicture) {
    struct View {
        Viewport v;
        bool game_view;
    };
    const std::vector<View> views = {
        {{40, 36, 304, 200, 0, 0, 1, 1}, true}, {{64, 36, 352, 200, 0, 0, 1, 1}, true},
        {{0, 0, 480, 272, 0, 0, 1, 1}, true},   {{0, 8, 384, 256, 0, 0, 1, 1}, false},
        {{0, 0, 384, 272, 0, 0, 1, 1}, false},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << view.v.src_x << "," << view.v.src_y << " "
                                        << view.v.src_w << "x" << view.v.src_h);
        EXPECT_EQ(view.v.is_game_view(), view.game_view);
    }
    EXPECT_TRUE(Viewport::compute(0, true, 1920, 1080, true).is_game_view());
    EXPECT_FALSE(Viewport::compute(1, false, 1920, 1080, false).is_game_view());
}
