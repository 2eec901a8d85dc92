// The hint bar: item widths, fitting to the area, key caps and glyphs laid out in a row, and
// the strip with its centred row and version label in the full frame and in other areas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvi/app/hints.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "screen_frame.hpp"

namespace {

using namespace screen_frame;
using testkit::paper;

// First and last column of one colour on a row, or (-1, -1).
std::pair<std::int64_t, std::int64_t> run(const Framebuffer& fb, std::int64_t y,
                                          std::uint32_t colour) {
    // Always scans the 384 columns of a row. Columns of other colours in between are skipped, so
    // the pair is the outermost match of the colour, not one contiguous span.
    std::int64_t first = -1, last = -1;
    for (std::int64_t x = 0; x < 384; ++x) {
        if (at(fb, x, y) != colour) continue;
        if (first < 0) first = x;
        last = x;
    }
    return {first, last};
}

// Searches the whole frame and is used to show that something in that colour, such as the version
// label or any key cap, was not drawn at all.
bool any_pixel(const Framebuffer& fb, std::uint32_t colour) {
    return std::find(fb.pixels.begin(), fb.pixels.end(), colour) != fb.pixels.end();
}

HintItem key_item(std::string key, std::string action) {
    return hints::text_hint(std::move(key), action);
}

// These three items are shared by the tests below. At gap 16 they measure 86 + 102 + 70 + 2 × 16 =
// 290 pixels, and the fitting and centring numbers build on that.
const std::vector<HintItem> first_start_items{key_item("UP/DN", "MOVE"),
                                              key_item("ENTER", "SELECT"), key_item("ESC", "QUIT")};

}  // namespace

// The cases give these widths. A key cap is 8 pixels per character plus 8, and a word is 8 per
// character with 6 before it. A glyph and the cap after it are 3 apart. ESC BACK is 32 + 6 + 32 =
// 70. An empty action adds nothing, so the key alone is 32. The two-byte key counts as one
// character, giving 16. Items are joined by the gap: 258 + 2 × 16 = 290, or 274 with gap 8.
TEST(HintBar, ItemWidthsFromCapsGlyphsGapsAndWords) {
    const HintItem glyph_and_key{
        {hints::Glyph{hints::Face{ControllerFamily::Xbox, 0}}, hints::Key{"X"}}, "GO"};
    struct Case {
        const char* name;
        std::vector<HintItem> items;
        std::uint64_t gap;
        std::uint64_t width;
    };
    const Case cases[] = {
        {"key and word", {key_item("ESC", "BACK")}, 16, 70},
        {"glyph, key and word", {glyph_and_key}, 16, 9 + 3 + 16 + 6 + 16},
        {"word alone", {HintItem{{}, "BACK"}}, 16, 38},
        {"key alone", {HintItem{{hints::Key{"ESC"}}, ""}}, 16, 32},
        {"empty key", {HintItem{{hints::Key{""}}, ""}}, 16, 8},
        {"multibyte key", {HintItem{{hints::Key{"\xC3\x84"}}, ""}}, 16, 16},
        {"three with gaps", first_start_items, 16, 290},
        {"three narrow", first_start_items, 8, 274},
        {"none", {}, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hints::measure_hints(c.items, c.gap), c.width);
    }
}

// CTRL+V PASTE measures 56 + 6 + 40 = 102, so the four items take 290 + 16 + 102 = 408. That is
// too wide for the full frame, and only the trailing item goes. The single 368-pixel item still
// fits, and an empty list stays empty.
TEST(HintBar, FittingDropsTrailingItemsButKeepsOne) {
    auto four = first_start_items;
    four.push_back(key_item("CTRL+V", "PASTE"));
    ASSERT_EQ(hints::measure_hints(four, 16), 408u);
    EXPECT_EQ(hints::fit_hints(four, hints::full_frame), first_start_items);

    const std::vector<HintItem> wide{key_item(std::string(45, 'W'), "")};
    ASSERT_EQ(hints::measure_hints(wide, 16), 368u);
    EXPECT_EQ(hints::fit_hints(wide, hints::full_frame), wide);
    EXPECT_EQ(hints::fit_hints({}, hints::full_frame), std::vector<HintItem>{});

    // Any other area: gap 8 and w - 8 pixels; 200 wide keeps 192.
    EXPECT_EQ(hints::fit_hints(first_start_items, {0, 0, 200, 272}),
              std::vector<HintItem>{first_start_items[0]});
    // With 304 - 8 = 296 pixels, the three items at gap 8 (274) all stay. In the 200-wide case
    // above, the first two items alone would already need 86 + 8 + 102 = 196.
    EXPECT_EQ(hints::fit_hints(first_start_items, {40, 36, 304, 200}), first_start_items);
}

// The ESC cap drawn from x 20 spans 32 columns, 20 to 51, and rows 99 to 108, starting one row
// above the given y. Its corners are cut by 3, 2 and 1 pixels on the first rows, and the same cuts
// repeat at the bottom. The cap text starts 4 pixels in, at 24, and the word starts 32 + 6 after
// the cap's left edge, at 58.
TEST(HintBar, KeyCapWithRoundedCornersThenTheWord) {
    auto fb = paper_frame();
    const std::vector<HintItem> items{key_item("ESC", "BACK")};
    hints::draw_hint_items(fb.view(), 20, 100, items, 16);
    EXPECT_EQ(run(fb, 99, light_grey), std::make_pair(std::int64_t{23}, std::int64_t{48}));
    EXPECT_EQ(run(fb, 100, light_grey).first, 22);
    EXPECT_EQ(run(fb, 101, light_grey), std::make_pair(std::int64_t{21}, std::int64_t{50}));
    EXPECT_EQ(run(fb, 102, light_grey), std::make_pair(std::int64_t{20}, std::int64_t{51}));
    EXPECT_EQ(run(fb, 106, light_grey), std::make_pair(std::int64_t{21}, std::int64_t{50}));
    EXPECT_EQ(run(fb, 108, light_grey), std::make_pair(std::int64_t{23}, std::int64_t{48}));
    EXPECT_EQ(run(fb, 109, light_grey).first, -1);
    EXPECT_EQ(testkit::find_text(fb.view(), 100, "ESC", black), 24);
    EXPECT_EQ(testkit::find_text(fb.view(), 100, "BACK", white), 58);
}

// Positions traced from x 20 with gap 10. The d-pad glyph covers 20 to 28, with its centre column
// at 24, and its lit arm starts one row above the caps. The X cap begins 9 + 3 later, at 32, with
// its letter at 36. GO starts at 32 + 16 + 6 = 54, so the first item ends at 70.
TEST(HintBar, PartsThreePixelsApartGlyphsOneRowHigherAndBareWords) {
    auto fb = paper_frame();
    const std::vector<HintItem> items{
        {{hints::Glyph{hints::Dpad{3}}, hints::Key{"X"}}, "GO"},
        {{}, "NEXT"},
        {{hints::Key{""}}, ""},
    };
    hints::draw_hint_items(fb.view(), 20, 100, items, 10);
    EXPECT_EQ(at(fb, 24, 99), framebuffer::c64_colour(1));  // the d-pad's lit top arm
    EXPECT_EQ(at(fb, 24, 98), paper);
    // On a full cap row, the outermost light-grey columns run from the X cap's left edge at 32 to
    // the empty cap's right edge at 135.
    EXPECT_EQ(run(fb, 102, light_grey), std::make_pair(std::int64_t{32}, std::int64_t{135}));
    EXPECT_EQ(testkit::find_text(fb.view(), 100, "X", black), 36);
    EXPECT_EQ(testkit::find_text(fb.view(), 100, "GO", white), 54);
    // The word alone starts 6 pixels into its item: 70 + 10 + 6.
    EXPECT_EQ(testkit::find_text(fb.view(), 100, "NEXT", white), 86);
    // The empty cap after it, at 128: 8 wide, two pixels on its top and bottom rows.
    EXPECT_EQ(run(fb, 99, light_grey), std::make_pair(std::int64_t{35}, std::int64_t{132}));
    // NEXT ends at 86 + 32 = 118, so the empty cap starts at 118 + 10 = 128 and ends at 135. Its
    // bottom row keeps only 131 to 132, the same 3-pixel corner cut as a wider cap.
    EXPECT_EQ(at(fb, 131, 108), light_grey);
    EXPECT_EQ(at(fb, 130, 108), paper);
    EXPECT_EQ(at(fb, 133, 108), paper);
}

// In the full frame the strip fills rows 240 to 257 across all 384 columns: one dark-grey row,
// then black. The 70-wide item is centred at (384 - 70) / 2 = 157, and its cap's first full row,
// 247, is two below the text row, 245. The 48-pixel label ends at 320 + 48 = 368.
TEST(HintBar, FullFrameStripRowAndVersionLabel) {
    auto fb = paper_frame();
    const std::vector<HintItem> one{key_item("ESC", "BACK")};
    hints::draw_hint_bar(fb.view(), hints::full_frame, one, "V0.6.1");
    EXPECT_EQ(run(fb, 240, dark_grey), std::make_pair(std::int64_t{0}, std::int64_t{383}));
    EXPECT_EQ(run(fb, 241, black).first, 0);
    EXPECT_EQ(at(fb, 383, 257), black);
    EXPECT_EQ(at(fb, 0, 258), paper);
    EXPECT_EQ(at(fb, 0, 239), paper);
    EXPECT_EQ(run(fb, 247, light_grey).first, 157);
    EXPECT_EQ(testkit::find_text(fb.view(), 245, "BACK", white), 195);
    EXPECT_EQ(testkit::find_text(fb.view(), 245, "V0.6.1", grey), 320);

    // Three items end at 337, too close to the label, which is left out.
    fb = paper_frame();
    hints::draw_hint_bar(fb.view(), hints::full_frame, first_start_items, "V0.6.1");
    // Centring 290 pixels gives (384 - 290) / 2 = 47, so QUIT begins at 47 + 290 - 32 = 305.
    EXPECT_EQ(run(fb, 247, light_grey).first, 47);
    EXPECT_EQ(testkit::find_text(fb.view(), 245, "QUIT", white), 305);
    EXPECT_FALSE(any_pixel(fb, grey));

    fb = paper_frame();
    // With no items there is nothing to collide with, so the label is drawn and no cap appears.
    hints::draw_hint_bar(fb.view(), hints::full_frame, {}, "V0.6.1");
    EXPECT_EQ(testkit::find_text(fb.view(), 245, "V0.6.1", grey), 320);
    EXPECT_FALSE(any_pixel(fb, light_grey));
}

// Here the strip takes rows 244 to 259, with the text row 4 below its top, at 248. ESC sits 4
// pixels into the centred cap, at 157 + 4. The label ends 4 pixels from the area's right edge: 384
// - 4 - 48 = 332.
TEST(HintBar, OtherAreasUseTheirLastSixteenRows) {
    auto fb = paper_frame();
    const std::vector<HintItem> one{key_item("ESC", "BACK")};
    hints::draw_hint_bar(fb.view(), {0, 0, 384, 260}, one, "V0.6.1");
    EXPECT_EQ(run(fb, 244, dark_grey), std::make_pair(std::int64_t{0}, std::int64_t{383}));
    EXPECT_EQ(at(fb, 10, 259), black);
    EXPECT_EQ(at(fb, 10, 260), paper);
    EXPECT_EQ(testkit::find_text(fb.view(), 248, "ESC", black), 161);
    EXPECT_EQ(testkit::find_text(fb.view(), 248, "V0.6.1", grey), 332);

    // The play-area view: strip 220-235 over x 40-343, the label 4 pixels from its right.
    fb = paper_frame();
    // The area's bottom is 36 + 200 = 236, so the strip spans rows 220 to 235. The label goes at
    // 40 + 304 - 4 - 48 = 292.
    hints::draw_hint_bar(fb.view(), {40, 36, 304, 200}, {}, "V0.6.1");
    EXPECT_EQ(run(fb, 220, dark_grey), std::make_pair(std::int64_t{40}, std::int64_t{343}));
    EXPECT_EQ(run(fb, 235, black), std::make_pair(std::int64_t{40}, std::int64_t{343}));
    EXPECT_EQ(testkit::find_text(fb.view(), 224, "V0.6.1", grey), 292);

    // No strip without width; an over-long row starts at the area's left and is clipped.
    fb = paper_frame();
    // The zero-width area draws no strip but still draws its items. The row starts at x 100, so
    // the cap text lands at 104, on text row 200 - 16 + 4 = 188. std::nullopt leaves the label
    // out.
    hints::draw_hint_bar(fb.view(), {100, 0, 0, 200}, one, std::nullopt);
    EXPECT_FALSE(any_pixel(fb, dark_grey));
    EXPECT_EQ(testkit::find_text(fb.view(), 188, "ESC", black), 104);
}
