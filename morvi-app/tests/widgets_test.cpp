// The menu widgets pixel for pixel: bars, labels and markers where the text grid puts them,
// frames and shadows clipped at the frame's edge, and the dimming of a picture.
#include "morvi/app/widgets.hpp"

#include <gtest/gtest.h>

#include <string>

#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/png.hpp"
#include "screen_frame.hpp"

namespace {

using namespace screen_frame;
using testkit::paper;

const std::string right_arrow = "\xE2\x96\xB6";
const std::string left_arrow = "\xE2\x97\x80";

// The bounding box of the pixels of one colour.
struct Extent {
    // Starting past the frame (left 384, top 272, right and bottom -1) lets the first matching
    // pixel replace every field. A colour that never appears leaves the defaults, so it compares
    // equal to Extent{}.
    std::int64_t left = 384, top = 272, right = -1, bottom = -1;
    bool operator==(const Extent&) const = default;
};
// Scans the whole 384 x 272 frame, so widgets that spill over the edge would still be measured.
Extent extent(const Framebuffer& fb, std::uint32_t colour) {
    Extent e;
    for (std::int64_t y = 0; y < 272; ++y) {
        for (std::int64_t x = 0; x < 384; ++x) {
            if (at(fb, x, y) != colour) continue;
            e = {std::min(e.left, x), std::min(e.top, y), std::max(e.right, x),
                 std::max(e.bottom, y)};
        }
    }
    return e;
}

}  // namespace

// The text grid maps cell x to 8x + 32, so a row from cell 1 that is 38 cells wide spans x 40 to
// 343. The bar sits one cell in on each side, at 48 to 335, and runs from one pixel above the text
// row to two below it. The 14-letter label is 112 pixels wide and is centred: 40 + (304 - 112) / 2
// = 136.
TEST(Button, SelectedRowHasTheBarTheStepMarkerAndABlackLabel) {
    for (unsigned blink : {0u, 1u}) {
        SCOPED_TRACE(blink);
        auto fb = paper_frame();
        widgets::draw_button(1, 38, fb.view(), 92, "CHOOSE FILE...", true, blink);
        EXPECT_EQ(extent(fb, yellow), (Extent{48, 91, 335, 100}));
        EXPECT_EQ(testkit::find_text(fb.view(), 92, "CHOOSE FILE...", black), 136);
        // blink shifts the step marker right by one pixel, from 56 to 57.
        EXPECT_EQ(read(fb, 56 + blink, 92, 1, black), right_arrow);
    }
    auto fb = paper_frame();
    widgets::draw_button(1, 38, fb.view(), 92, "CHOOSE FILE...", false, 1);
    EXPECT_EQ(extent(fb, yellow), Extent{});
    EXPECT_EQ(testkit::find_text(fb.view(), 92, "CHOOSE FILE...", white), 136);
    // A label longer than its row starts left of the row.
    widgets::draw_button(10, 2, fb.view(), 140, "QUIT", false, 0);
    EXPECT_EQ(testkit::find_text(fb.view(), 140, "QUIT", white), 104);
}

// The box {1, 0, 38, 25} covers x 40 to 343 and y 36 to 235. Its black shadow lies 4 pixels right
// and below, which is why x 43 and x 348 on row 239 stay paper.
TEST(TitleBox, ShadowFillFrameAndTitleBand) {
    auto fb = paper_frame();
    widgets::draw_title_box(fb.view(), {1, 0, 38, 25}, true, "FIRST START");
    EXPECT_EQ(extent(fb, blue), (Extent{40, 36, 343, 235}));
    EXPECT_EQ(at(fb, 347, 239), black);  // the shadow's far corner
    EXPECT_EQ(at(fb, 348, 239), paper);
    EXPECT_EQ(at(fb, 43, 239), paper);
    EXPECT_EQ(read(fb, 40, 36, 3, light_blue), "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80");
    EXPECT_EQ(read(fb, 336, 228, 1, light_blue), "\xE2\x94\x98");
    EXPECT_EQ(read(fb, 40, 132, 1, light_blue), "\xE2\x94\x82");
    // The band spans the second text row inside the side glyphs, the title centred on it.
    EXPECT_EQ(at(fb, 48, 44), light_blue);
    EXPECT_EQ(at(fb, 335, 51), light_blue);
    EXPECT_NE(at(fb, 47, 48), light_blue);
    EXPECT_EQ(testkit::find_text(fb.view(), 44, "FIRST START", black), 148);
}

// Both boxes start at cell (2, 2), which is x 48 and y 52.
TEST(TitleBox, NarrowAndLowBoxesDrawOnlyTheirGlyphs) {
    // One cell wide: the left corners alone, and the title without a band.
    auto fb = paper_frame();
    widgets::draw_title_box(fb.view(), {2, 2, 1, 2}, true, "X");
    EXPECT_EQ(read(fb, 48, 52, 2, light_blue), "\xE2\x94\x8C ");
    EXPECT_EQ(read(fb, 48, 60, 1, black), "X");  // over the bottom corner
    EXPECT_EQ(read(fb, 56, 60, 1, light_blue), " ");

    fb = paper_frame();
    widgets::draw_title_box(fb.view(), {2, 2, 4, 2}, false, "TITLE");
    EXPECT_EQ(read(fb, 48, 52, 4, light_blue), "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90");
    EXPECT_EQ(read(fb, 48, 60, 4, light_blue), "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98");
    // The black extent is only the shadow: the box covers 48 to 79 by 52 to 67, and the shadow
    // lies 4 pixels right and down. With the third argument false, no title is drawn.
    EXPECT_EQ(extent(fb, black), (Extent{52, 56, 83, 71}));  // the title was not drawn
}

// Column 43 starts at x 376, so three cells would reach 399. The fill and the shadow are clipped
// at 383 instead of wrapping, and the shadow's bottom row is 99 + 4 = 103.
TEST(TitleBox, ShadowAndFillAreCutAtTheRightEdge) {
    auto fb = paper_frame();
    widgets::draw_title_box(fb.view(), {43, 5, 3, 3}, true, "T");
    EXPECT_EQ(extent(fb, blue), (Extent{376, 76, 383, 99}));
    EXPECT_EQ(extent(fb, black).right, 383);
    EXPECT_EQ(at(fb, 383, 103), black);
}

TEST(Slider, FillsLevelSquaresBetweenTheArrows) {
    struct Case {
        std::uint32_t level;
        std::string squares;
    };
    // read returns only glyphs in the asked colour, so unfilled squares come back as spaces. Level
    // 3 therefore reads as three filled squares and seven blanks.
    std::string three = filled + filled + filled;
    for (int i = 0; i < 7; ++i) three += " ";
    std::string ten_filled, ten_empty;
    for (int i = 0; i < 10; ++i) {
        ten_filled += filled;
        ten_empty += empty;
    }
    const Case cases[] = {{0, "          "}, {3, three}, {10, ten_filled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        auto fb = paper_frame();
        widgets::draw_slider(1, 38, fb.view(), 100, "VOLUME", c.level, false, 1);
        // R = 8 + 304 = 312: squares from 224, arrows at 200 and 320.
        EXPECT_EQ(read(fb, 224, 100, 10, yellow), c.squares);
        EXPECT_EQ(testkit::find_text(fb.view(), 100, "VOLUME", white), 72);
        EXPECT_EQ(read(fb, 200, 100, 1, light_blue), left_arrow);
        EXPECT_EQ(read(fb, 320, 100, 1, light_blue), right_arrow);
        // At level 0 the ten squares are all drawn as the empty glyph in grey, not left as paper.
        if (c.level == 0) {
            EXPECT_EQ(read(fb, 224, 100, 10, grey), ten_empty);
        }
    }
    // When selected, the squares turn black, the arrows move one pixel outward, and the yellow bar
    // starts at 48 as the button's does.
    auto fb = paper_frame();
    widgets::draw_slider(1, 38, fb.view(), 100, "VOLUME", 10, true, 1);
    EXPECT_EQ(read(fb, 224, 100, 10, black), ten_filled);
    EXPECT_EQ(read(fb, 199, 100, 1, black), left_arrow);
    EXPECT_EQ(read(fb, 321, 100, 1, black), right_arrow);
    EXPECT_EQ(extent(fb, yellow).left, 48);
}

TEST(Choice, ValueCentredInItsFieldOrFromItsFirstCell) {
    auto fb = paper_frame();
    // Field of 8 cells ending 3 cells before the row's end: cells 28-35, x 256-319.
    widgets::draw_choice(1, 38, fb.view(), 60, "STYLE", "ON", 8, widgets::ChoiceState::Normal, 0);
    EXPECT_EQ(testkit::find_text(fb.view(), 60, "STYLE", white), 72);
    // The two-letter value is centred in the 64-pixel field: 256 + (64 - 16) / 2 = 280. The arrows
    // sit one cell outside the field, at 248 and 320.
    EXPECT_EQ(testkit::find_text(fb.view(), 60, "ON", cyan), 280);
    EXPECT_EQ(read(fb, 248, 60, 1, light_blue), left_arrow);
    EXPECT_EQ(read(fb, 320, 60, 1, light_blue), right_arrow);

    widgets::draw_choice(1, 38, fb.view(), 80, "SIZE", "NO BORDER", 8, widgets::ChoiceState::Dimmed,
                         1);
    // Its last letter shares a cell with the right arrow.
    EXPECT_EQ(testkit::find_text(fb.view(), 80, "NO BORDE", grey), 256);
    EXPECT_EQ(read(fb, 248, 80, 1, grey), left_arrow);

    widgets::draw_choice(1, 38, fb.view(), 100, "MODE", "ON", 8, widgets::ChoiceState::Selected, 1);
    // Selected moves both arrows one pixel outward. It also draws the row's step marker at 56 +
    // blink = 57.
    EXPECT_EQ(read(fb, 247, 100, 1, black), left_arrow);
    EXPECT_EQ(read(fb, 321, 100, 1, black), right_arrow);
    EXPECT_EQ(read(fb, 57, 100, 1, black), right_arrow);
    EXPECT_EQ(testkit::find_text(fb.view(), 100, "ON", black), 280);
}

TEST(TextField, BorderInsideTextAndCursorClippedAtTheRight) {
    auto fb = paper_frame();
    widgets::draw_text_field(1, fb.view(), 132, 2, 34, "D:/GAMES", true);
    // The text starts at 8 x (1 + 2) + 32 = 56 and runs 34 cells, to 327. The light blue border
    // lies three pixels outside it on every side, and a black fill lies inside the border.
    EXPECT_EQ(extent(fb, light_blue), (Extent{53, 129, 330, 142}));
    EXPECT_EQ(extent(fb, black), (Extent{54, 130, 329, 141}));
    EXPECT_EQ(read(fb, 56, 132, 9, yellow), "D:/GAMES_");

    fb = paper_frame();
    // Cell 40 starts at x 352, so the border is clipped at 383. With the last argument false, no
    // underscore follows the text.
    widgets::draw_text_field(40, fb.view(), 20, 0, 10, "X", false);
    EXPECT_EQ(extent(fb, light_blue).right, 383);
    EXPECT_EQ(read(fb, 352, 20, 2, yellow), "X ");
}

TEST(Rule, DividerBelowTheListAndCaptionUnderIt) {
    struct Case {
        std::uint64_t items;
        bool compact;
        std::int64_t row;  // of the divider, below box row 2
    };
    const Case cases[] = {{3, false, 11}, {4, true, 12}, {0, false, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        auto fb = paper_frame();
        widgets::draw_rule({1, 2, 4, 20}, fb.view(), c.items, c.compact, "NOTE");
        // The divider's row maps to pixels as 8 x row + 36, so row 11 is at y 124. The caption is
        // read one text row lower, from x 56, two cells into the box.
        const std::int64_t y = 8 * c.row + 36;
        EXPECT_EQ(read(fb, 40, y, 4, light_blue),
                  "\xE2\x94\x9C\xE2\x94\x80\xE2\x94\x80\xE2\x94\xA4");
        EXPECT_EQ(testkit::find_text(fb.view(), y + 8, "NOTE", grey), 56);
    }
    auto fb = paper_frame();
    // A one-cell box gets only its left junction glyph. With no caption, nothing is drawn below
    // it.
    widgets::draw_rule({1, 2, 1, 20}, fb.view(), 1, false, std::nullopt);
    EXPECT_EQ(read(fb, 40, 92, 2, light_blue), "\xE2\x94\x9C ");
}

TEST(Panel, OutlineWithCutCornersHeldInsideItsSpan) {
    auto fb = paper_frame();
    // The panel is the text plus one cell on each side: 8 x 5 + 16 = 56 pixels. It is centred on
    // 192, so it starts at 164, and it is 12 pixels tall. The last argument true draws the text in
    // yellow; false draws it in white.
    menu_draw::draw_panel(fb.view(), 40, 304, 192, 100, "SAVED", true);
    // 8 x 5 + 16 = 56 wide from 164.
    EXPECT_EQ(extent(fb, light_blue), (Extent{164, 100, 219, 111}));
    EXPECT_EQ(at(fb, 164, 100), paper);  // cut corner
    EXPECT_EQ(at(fb, 165, 100), light_blue);
    EXPECT_EQ(at(fb, 165, 101), light_blue);  // the outline beside the blue's cut corner
    EXPECT_EQ(at(fb, 166, 101), blue);
    EXPECT_EQ(extent(fb, blue), (Extent{165, 101, 218, 110}));
    EXPECT_EQ(testkit::find_text(fb.view(), 102, "SAVED", yellow), 172);

    // Wider than its span: exactly the span, from the span's left edge.
    fb = paper_frame();
    // The 13-letter text needs 120 pixels but the span is 64. The panel is cut to 40 to 103, and
    // only the letters that fit are read.
    menu_draw::draw_panel(fb.view(), 40, 64, 300, 20, "A LONG NOTICE", false);
    EXPECT_EQ(extent(fb, light_blue), (Extent{40, 20, 103, 31}));
    EXPECT_EQ(read(fb, 48, 22, 3, white), "A L");
}

TEST(Panel, CentredPanelSitsInTheMiddleOfItsSpan) {
    auto fb = paper_frame();
    // 18 letters make 8 x 18 + 16 = 160 pixels, so it starts at 40 + 72 = 112 and ends at 271. In
    // the full 384-pixel span, "X" is 24 pixels wide and starts at 180.
    menu_draw::draw_centered_panel(fb.view(), 40, 304, 222, "PRESS JUMP OR FIRE", true);
    // 160 wide in 304: 72 on each side.
    EXPECT_EQ(extent(fb, light_blue), (Extent{112, 222, 271, 233}));
    fb = paper_frame();
    menu_draw::draw_centered_panel(fb.view(), 0, 384, 224, "X", false);
    EXPECT_EQ(extent(fb, light_blue), (Extent{180, 224, 203, 235}));
}

// Each row's own fill counts as background, so the striped frame alone finds nothing. The second
// argument bounds the rows searched, and the search starts at row 36.
TEST(PictureSpan, MiddleOfWhatDiffersFromEachRowsBackground) {
    Framebuffer fb;
    for (std::int64_t y = 0; y < 272; ++y) {
        framebuffer::fill_rect(fb.view(), 0, y, 384, 1, y % 2 ? blue : cyan);
    }
    EXPECT_FALSE(menu_draw::find_picture_span(fb.view(), 272).found);
    framebuffer::fill_rect(fb.view(), 40, 100, 10, 1, white);
    framebuffer::fill_rect(fb.view(), 300, 200, 4, 1, white);
    framebuffer::fill_rect(fb.view(), 0, 20, 384, 1, white);  // above row 36: never looked at
    framebuffer::fill_rect(fb.view(), 5, 30, 1, 1, white);
    const auto span = menu_draw::find_picture_span(fb.view(), 272);
    EXPECT_TRUE(span.found);
    // With 150 as the bound, row 200 is left out. Only the run 40 to 49 counts, and (40 + 49) / 2
    // rounded up gives 45.
    EXPECT_EQ(span.centre, 172);  // (40 + 303) / 2 rounded up
    EXPECT_EQ(menu_draw::find_picture_span(fb.view(), 150).centre, 45);
}

TEST(Dim, EveryPaletteColourTakesItsPartnerAndOthersStay) {
    // Holds the palette index each palette index is replaced with, indexed by the colour being
    // dimmed.
    const int partner[16] = {0, 11, 0, 6, 0, 11, 0, 8, 9, 0, 2, 0, 11, 5, 6, 12};
    Framebuffer fb;
    for (unsigned i = 0; i < 16; ++i) fb.pixels[i] = C64_PALETTE[i];
    // Two colours outside the palette, one of them equal to a palette entry except for alpha,
    // check that only exact palette matches are replaced.
    fb.pixels[16] = 0xFF123456;
    fb.pixels[17] = 0x00FFFFFF;  // white without alpha is not white
    menu_draw::dim_picture(fb.view());
    for (unsigned i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fb.pixels[i], C64_PALETTE[static_cast<std::size_t>(partner[i])]);
    }
    EXPECT_EQ(fb.pixels[16], 0xFF123456u);
    EXPECT_EQ(fb.pixels[17], 0x00FFFFFFu);
    // Index 1's partner is 11, which must equal the tests' dark_grey.
    EXPECT_EQ(fb.pixels[1], dark_grey);
}

// Writes test-pictures/widgets.png for a person to look at: every widget in its states.
TEST(Widgets, PictureOfEveryWidgetForAPerson) {
    // Starts from a default framebuffer and lays the widgets down at 16-pixel steps from y 60,
    // inside the title box's cells. A failed write reports its error.
    Framebuffer fb;
    widgets::draw_title_box(fb.view(), {1, 0, 38, 25}, true, "WIDGETS");
    widgets::draw_button(1, 38, fb.view(), 60, "SELECTED BUTTON", true, 0);
    widgets::draw_button(1, 38, fb.view(), 76, "BUTTON", false, 0);
    widgets::draw_slider(1, 38, fb.view(), 92, "VOLUME", 7, false, 0);
    widgets::draw_slider(1, 38, fb.view(), 108, "MUSIC", 3, true, 1);
    widgets::draw_choice(1, 38, fb.view(), 124, "SIZE", "INTEGER", 9, widgets::ChoiceState::Normal,
                         0);
    widgets::draw_choice(1, 38, fb.view(), 140, "FILTER", "ON", 9, widgets::ChoiceState::Selected,
                         1);
    widgets::draw_choice(1, 38, fb.view(), 156, "50 HZ", "OFF", 9, widgets::ChoiceState::Dimmed, 0);
    widgets::draw_text_field(1, fb.view(), 176, 2, 34, "~/DOWNLOADS/GAME.D64", true);
    widgets::draw_rule({1, 0, 38, 25}, fb.view(), 10, false, "A CAPTION");
    menu_draw::draw_centered_panel(fb.view(), 0, 384, 224, "A NOTICE PANEL", true);
    const auto written =
        testkit::write_png(testkit::picture_folder() / "widgets.png", fb.pixels, 384, 272);
    ASSERT_TRUE(written) << written.error();
}
