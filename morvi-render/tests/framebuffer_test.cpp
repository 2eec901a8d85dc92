// The frame, the palette lookup, text with its UTF-8 and clipping rules, and rectangles.
#include "morvi/render/framebuffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/testkit/fresh_store.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

// The ink colour for every primitive here; because it differs from `paper`, counting it counts
// exactly what was drawn.
constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t paper = 0xFF123456;  // a background no primitive draws here

// Reads the pixel at column x of row y in the row-major 384-wide buffer; callers pass only
// coordinates inside the frame.
std::uint32_t at(const Framebuffer& fb, std::int64_t x, std::int64_t y) {
    return fb.pixels[static_cast<std::size_t>(y * framebuffer::width + x)];
}

// Every pixel starts as `paper`, so any pixel that is not paper afterwards was written by the call
// under test. A default frame would not do this, since its black could equal an ink.
Framebuffer paper_frame() {
    Framebuffer fb;
    std::fill(fb.pixels.begin(), fb.pixels.end(), paper);
    return fb;
}

// The w x h pixels from (x, y) as text: '#' where `ink` is, '.' elsewhere.
std::vector<std::string> picture(const Framebuffer& fb, std::int64_t x, std::int64_t y,
                                 std::int64_t w, std::int64_t h, std::uint32_t ink) {
    // Rows go top to bottom and columns left to right; any colour other than `ink`, including a
    // different ink, shows as '.'.
    std::vector<std::string> rows;
    for (std::int64_t row = 0; row < h; ++row) {
        std::string line;
        for (std::int64_t column = 0; column < w; ++column) {
            line += at(fb, x + column, y + row) == ink ? '#' : '.';
        }
        rows.push_back(line);
    }
    return rows;
}

// Counts over the whole frame rather than one cell, so a test can prove nothing was drawn outside
// the cell it inspects.
std::size_t count(const Framebuffer& fb, std::uint32_t colour) {
    return static_cast<std::size_t>(std::count(fb.pixels.begin(), fb.pixels.end(), colour));
}

// clang-format off
const std::vector<std::string> builtin_a = {
    "..####..",
    ".##..##.",
    ".##..##.",
    ".######.",
    ".##..##.",
    ".##..##.",
    ".##..##.",
    "........",
};
// clang-format on

// No candidate data folder exists for these tests (the default one lies below an empty HOME),
// so letters come from the built-in font whatever this machine has installed.
class NoGameData : public testing::Environment {
public:
    // Registered as a global environment, this runs once before any test, so every font lookup in
    // this program sees the empty HOME.
    void SetUp() override {
        home_.emplace();
        ::unsetenv("APPDATA");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", home_->path().c_str(), 1);
    }
    void TearDown() override { home_.reset(); }

private:
    // Held in an optional so the temporary folder is made in SetUp and removed in TearDown, after
    // all tests have run.
    std::optional<testkit::TempDir> home_;
};
// The registration runs during static initialisation, before the test runner starts; the constant
// exists only to trigger it.
const auto* const no_game_data = testing::AddGlobalTestEnvironment(new NoGameData);
// And no test finds the game that another test of this program installed.
const auto* const fresh_store = testkit::empty_store_before_each_test();

}  // namespace

TEST(Framebuffer, NewFrameIsOpaqueBlackEverywhere) {
    const Framebuffer fb;
    // 104448 = 384 x 272, the frame's full width and height.
    ASSERT_EQ(fb.pixels.size(), 104448u);
    EXPECT_EQ(count(fb, 0xFF000000), 104448u);
}

// Palette numbers run 0..15; 16 is the first out of range and must throw rather than read past the
// table.
TEST(Palette, OwnColourNumbersAreCheckedAndLookedUp) {
    EXPECT_EQ(framebuffer::c64_colour(0), 0xFF000000u);
    EXPECT_EQ(framebuffer::c64_colour(7), 0xFFEDF171u);
    EXPECT_EQ(framebuffer::c64_colour(15), 0xFFB2B2B2u);
    EXPECT_THROW(framebuffer::c64_colour(16), morvi::InternalError);
}

// The glyph's top-left pixel lands on (x, y) = (32, 36).
TEST(DrawText, DrawsOnlyInkPixelsOfTheGlyph) {
    auto fb = paper_frame();
    framebuffer::draw_text(fb.view(), 32, 36, "A", white);
    EXPECT_EQ(picture(fb, 32, 36, 8, 8, white), builtin_a);
    // The empty bits keep the paper: 8 x 8 minus the 30 ink pixels of A.
    EXPECT_EQ(count(fb, white), 30u);
    // Row 0, column 0 of the A is '.', so the pixel at the drawing origin keeps the paper.
    EXPECT_EQ(at(fb, 32, 36), paper);
}

TEST(DrawText, LowerAndUpperCaseDrawTheSamePixels) {
    for (const auto& [lower, upper] : std::vector<std::pair<std::string, std::string>>{
             {"hello world", "HELLO WORLD"},
             {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
             {"level 7!", "LEVEL 7!"}}) {
        SCOPED_TRACE(lower);
        Framebuffer a;
        Framebuffer b;
        framebuffer::draw_text(a.view(), 40, 60, lower, white);
        framebuffer::draw_text(b.view(), 40, 60, upper, white);
        EXPECT_EQ(a.pixels, b.pixels);
        // Without this a text that drew nothing in both frames would also pass.
        EXPECT_GT(count(a, white), 0u);
    }
}

TEST(DrawText, EveryCodePointTakesOneCellWhateverItsLength) {
    struct Case {
        const char* name;
        std::string text;  // ends with "A"
        std::int64_t cell_of_a;
    };
    // `cell_of_a` is the number of cells before the A. Valid sequences of 2, 3 or 4 bytes take one
    // cell each; a stray continuation byte, the truncated euro sign and an invalid byte also take
    // one. The overlong slash takes two, so A lands in cell 2, at x = 48.
    const std::vector<Case> cases = {
        {"accented letter, 2 bytes",
         "\xC3\x89"
         "A",
         1},
        {"euro sign, 3 bytes",
         "\xE2\x82\xAC"
         "A",
         1},
        {"emoji, 4 bytes",
         "\xF0\x9F\x98\x80"
         "A",
         1},
        {"space, tilde, backslash", " ~\\A", 3},
        {"mixed",
         "\xC3\x89\xE2\x82\xAC \xF0\x9F\x98\x80"
         "A",
         4},
        {"stray continuation byte",
         "\x80"
         "A",
         1},
        {"truncated euro sign",
         "\xE2\x82"
         "A",
         1},
        {"overlong slash",
         "\xC0\xAF"
         "A",
         2},
        {"invalid byte",
         "\xFF"
         "A",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fb = paper_frame();
        framebuffer::draw_text(fb.view(), 32, 36, c.text, white);
        EXPECT_EQ(picture(fb, 32 + 8 * c.cell_of_a, 36, 8, 8, white), builtin_a);
        // Nothing but the A was drawn: the cells before it were left as they were.
        EXPECT_EQ(count(fb, white), 30u);
    }
}

// The filled 8 x 8 square sits at x = 40, exactly the second cell where the space falls; A is at
// 32 and B starts at 48, so all 64 filled pixels must survive.
TEST(DrawText, SpaceLeavesThePictureUnderItAlone) {
    auto fb = paper_frame();
    framebuffer::fill_rect(fb.view(), 40, 36, 8, 8, 0xFF813338);
    framebuffer::draw_text(fb.view(), 32, 36, "A B", white);
    EXPECT_EQ(count(fb, 0xFF813338), 64u);
}

TEST(DrawText, ClipsPixelByPixelAtEveryEdge) {
    struct Case {
        const char* name;
        std::int64_t x, y;
        std::string text;
        std::int64_t ink_x0, ink_y0, ink_w, ink_h;  // the block of ink that must appear
    };
    // U+2588 is a full 8 x 8 block, so the visible part is exactly the clipped cells.
    const std::string block = "\xE2\x96\x88";
    // Expected blocks traced: at (-6, -5) only columns 6..7 and rows 5..7 of the glyph show, 2 x 3
    // pixels; four blocks from -20 span -20..11, leaving 0..11, 12 wide. The extreme positions
    // check that stepping 8 pixels per cell from INT64_MAX - 3 or INT64_MIN draws nothing.
    const std::vector<Case> cases = {
        {"left edge", -4, 100, block, 0, 100, 4, 8},
        {"bottom edge", 100, 268, block, 100, 268, 8, 4},
        {"top-left corner", -6, -5, block, 0, 0, 2, 3},
        {"runs off the right edge", 376, 0, block + block + block, 376, 0, 8, 8},
        {"starts far left", -20, 10, block + block + block + block, 0, 10, 12, 8},
        {"right of the frame", 384, 0, block, 0, 0, 0, 0},
        {"below the frame", 0, 272, block, 0, 0, 0, 0},
        {"above the frame", 0, -8, block, 0, 0, 0, 0},
        {"far away", std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int64_t>::max(), block + block, 0, 0, 0, 0},
        {"far right", std::numeric_limits<std::int64_t>::max() - 3, 0, block + block, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fb = paper_frame();
        framebuffer::draw_text(fb.view(), c.x, c.y, c.text, white);
        // The total equals the expected block's size, so together with the loop below no pixel
        // outside the block can be ink.
        EXPECT_EQ(count(fb, white), static_cast<std::size_t>(c.ink_w * c.ink_h));
        for (std::int64_t y = c.ink_y0; y < c.ink_y0 + c.ink_h; ++y) {
            for (std::int64_t x = c.ink_x0; x < c.ink_x0 + c.ink_w; ++x) {
                ASSERT_EQ(at(fb, x, y), white) << x << "," << y;
            }
        }
    }
}

TEST(DrawText, HalfGlyphAtTheLeftEdgeIsTheGlyphsRightHalf) {
    auto fb = paper_frame();
    // At x = -4 only glyph columns 4..7 are visible; row 3, ".######.", gives "###.". The ink in
    // those columns over all rows sums to 15.
    framebuffer::draw_text(fb.view(), -4, 36, "A", white);
    EXPECT_EQ(
        picture(fb, 0, 36, 4, 8, white),
        (std::vector<std::string>{"##..", ".##.", ".##.", "###.", ".##.", ".##.", ".##.", "...."}));
    EXPECT_EQ(count(fb, white), 15u);
}

TEST(DrawText, WritesBeyondAShortPixelVectorAreInternalErrors) {
    std::vector<std::uint32_t> short_frame(384 * 10, paper);
    // A plain vector is taken as a frame 384 pixels wide; this one has only 10 rows.
    framebuffer::draw_text(short_frame, 0, 0, "A", white);  // rows 0..7 fit
    // At y = 8 the glyph needs rows 8..15: inside the 272-row frame, so not clipped, but rows
    // 10..15 are past the vector's end.
    EXPECT_THROW(framebuffer::draw_text(short_frame, 0, 8, "A", white), morvi::InternalError);
}

TEST(FillRect, FillsOnlyTheVisiblePartOfTheRectangle) {
    struct Case {
        const char* name;
        std::int64_t x, y, w, h;
        std::int64_t in_x0, in_y0, in_w, in_h;  // the filled block
    };
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    // Non-positive width or height fills nothing. "huge from the right edge" clips to 384 - 380 =
    // 4 columns and 272 - 100 = 172 rows. For "huge from far left", INT64_MIN + INT64_MAX = -1, so
    // the rectangle ends before pixel 0 and nothing is filled.
    const std::vector<Case> cases = {
        {"inside", 10, 20, 30, 5, 10, 20, 30, 5},
        {"zero width", 10, 20, 0, 5, 0, 0, 0, 0},
        {"negative height", 10, 20, 5, -3, 0, 0, 0, 0},
        {"over the top-left corner", -10, -10, 20, 20, 0, 0, 10, 10},
        {"over the bottom-right corner", 380, 270, 10, 10, 380, 270, 4, 2},
        {"whole frame and more", -5, -5, 400, 300, 0, 0, 384, 272},
        {"huge from the right edge", 380, 100, big, big, 380, 100, 4, 172},
        {"huge from far left", small, small, big, big, 0, 0, 0, 0},
        {"right of the frame", 384, 0, 10, 10, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fb = paper_frame();
        framebuffer::fill_rect(fb.view(), c.x, c.y, c.w, c.h, white);
        EXPECT_EQ(count(fb, white), static_cast<std::size_t>(c.in_w * c.in_h));
        // Corners are checked only when something is filled; the first and last pixels pin down
        // the block's position, and the count pins down its size.
        if (c.in_w > 0) {
            EXPECT_EQ(at(fb, c.in_x0, c.in_y0), white);
            EXPECT_EQ(at(fb, c.in_x0 + c.in_w - 1, c.in_y0 + c.in_h - 1), white);
        }
    }
}

TEST(FillRect, WritesBeyondAShortPixelVectorAreInternalErrors) {
    std::vector<std::uint32_t> short_frame(384 * 10, paper);
    // Asking for the whole 384 x 272 frame needs rows the 10-row vector does not have.
    EXPECT_THROW(framebuffer::fill_rect(short_frame, 0, 0, 384, 272, white), morvi::InternalError);
}

// Writes test-pictures/framebuffer_text.png for a person to look at: every glyph in every
// colour over the C64 blues, clipped texts at the edges and a box of line glyphs.
TEST(Framebuffer, PictureOfTextAndRectanglesForAPerson) {
    Framebuffer fb;
    // Outer border colour, then the 320 x 200 area from (32, 36), then a black band for the symbol
    // rows.
    framebuffer::fill_rect(fb.view(), 0, 0, 384, 272, framebuffer::c64_colour(14));
    framebuffer::fill_rect(fb.view(), 32, 36, 320, 200, framebuffer::c64_colour(6));
    framebuffer::fill_rect(fb.view(), 32, 172, 320, 40, framebuffer::c64_colour(0));
    framebuffer::draw_text(fb.view(), 32, 36,
                           "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80 MORVI \xE2\x94\x80\xE2\x94\x80"
                           "\xE2\x94\x90",
                           framebuffer::c64_colour(1));
    // Colours 1..15 each get their own row, 8 pixels apart, starting at y = 52.
    for (unsigned colour = 1; colour < 16; ++colour) {
        framebuffer::draw_text(
            fb.view(), 32, 44 + 8 * colour,
            "the quick brown fox 0123456789 \xE2\x96\xB6\xE2\x97\x80\xE2\x98\x85",
            framebuffer::c64_colour(colour));
    }
    framebuffer::draw_text(fb.view(), 32, 180, "!#'()*+,-./:;<=>?[]_ \xC3\x89\xE2\x82\xAC",
                           framebuffer::c64_colour(7));
    framebuffer::draw_text(fb.view(), 32, 196,
                           "\xE2\x94\x82\xE2\x96\x88\xE2\x96\xA0\xE2\x96\xA1\xE2\x94\x94\xE2\x94"
                           "\x98\xE2\x94\x9C\xE2\x94\xA4",
                           framebuffer::c64_colour(13));
    // At (-4, 268) the text is clipped on the left and, with only 4 rows left in the frame, at the
    // bottom.
    framebuffer::draw_text(fb.view(), -4, 268, "CLIPPED AT THE EDGES", framebuffer::c64_colour(3));
    // Eight cells from x = 340 would reach x = 404, past the right edge at 384.
    framebuffer::draw_text(fb.view(), 340, 228, "RUNS OFF", framebuffer::c64_colour(10));

    const auto path = testkit::picture_folder() / "framebuffer_text.png";
    const auto written = testkit::write_png(path, fb.pixels, 384, 272);
    ASSERT_TRUE(written) << written.error();
    // The content is for a person to judge; the size only guards against an empty or trivially
    // small file.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}
