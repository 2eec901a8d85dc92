// Controller glyphs pixel for pixel in the style of each family, their widths, and the tiny
// 3 x 5 font of their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morvi/app/hints.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "screen_frame.hpp"

namespace {

using screen_frame::paper_frame;
using testkit::paper;

// The pixels of a rectangle, one character per pixel: the C64 colour number as a hexadecimal
// digit, "." for untouched paper.
std::vector<std::string> picture(const Framebuffer& fb, std::int64_t x, std::int64_t y,
                                 std::int64_t w, std::int64_t h) {
    // Reads the buffer directly with rows 384 pixels long and no bounds check, so every rectangle
    // asked for must lie inside the frame. Each call in this file does.
    std::vector<std::string> rows;
    for (std::int64_t row = y; row < y + h; ++row) {
        std::string line;
        for (std::int64_t col = x; col < x + w; ++col) {
            const auto pixel = fb.pixels[static_cast<std::size_t>(row * 384 + col)];
            char c = '?';
            if (pixel == paper) c = '.';
            // A pixel that is neither paper nor a palette colour stays '?', so any stray colour
            // shows up as a mismatch in the compared rows.
            for (std::size_t i = 0; i < 16; ++i) {
                if (C64_PALETTE[i] == pixel) c = "0123456789abcdef"[i];
            }
            line += c;
        }
        rows.push_back(line);
    }
    return rows;
}

using hints::Back;
using hints::Dpad;
using hints::Face;
using hints::Guide;
using hints::Shoulder;
using hints::Start;
using hints::Stick;
using hints::Text;
using hints::Trigger;
using F = ControllerFamily;

}  // namespace

// A text glyph is 6 pixels plus 4 per character, less the gap after the last character. PAD is 6 +
// 12 - 1 = 17 and ABCDEFGH is 6 + 32 - 1 = 37, while an empty text is just 6. Shoulder, start and
// back widths also depend on the family: a Switch shoulder is 9 but an Xbox one is 13.
TEST(GlyphWidths, ByVariantAndFamily) {
    struct Case {
        ButtonLabel label;
        std::uint64_t width;
    };
    const Case cases[] = {
        {Face{F::Xbox, 0}, 9},
        {Dpad{15}, 9},
        {Guide{}, 9},
        {Stick{1, 0}, 13},
        {Shoulder{0, F::Xbox}, 13},
        {Shoulder{1, F::Switch}, 9},
        {Shoulder{0, F::PlayStation}, 13},
        {Trigger{0, F::Switch}, 13},
        {Start{F::PlayStation}, 17},
        {Start{F::Xbox}, 11},
        {Back{F::PlayStation}, 17},
        {Back{F::Generic}, 11},
        {Text{""}, 6},
        {Text{"ABCDEFGH"}, 37},
        {Text{"PAD"}, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(hints::glyph_width(c.label), c.width);
    }
}

// Each picture has 9 rows, and the length of its first row is the glyph's width. Digits are C64
// colour numbers. In the d-pad rows the lit arms are colour 1 against the unlit b, so mask 5
// lights the up and left arms.
TEST(Glyphs, DrawnPixelForPixel) {
    struct Case {
        const char* name;
        ButtonLabel label;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"xbox south",
         Face{F::Xbox, 0},
         {"..ddddd..", ".ddddddd.", "dddd0dddd", "ddd0d0ddd", "ddd000ddd", "ddd0d0ddd", "ddd0d0ddd",
          ".ddddddd.", "..ddddd.."}},
        {"playstation cross",
         Face{F::PlayStation, 0},
         {"..fffff..", ".fffffff.", "ff6fff6ff", "fff6f6fff", "ffff6ffff", "fff6f6fff", "ff6fff6ff",
          ".fffffff.", "..fffff.."}},
        {"playstation circle",
         Face{F::PlayStation, 1},
         {"..fffff..", ".fffffff.", "fff222fff", "ff2fff2ff", "ff2fff2ff", "ff2fff2ff", "fff222fff",
          ".fffffff.", "..fffff.."}},
        {"playstation square",
         Face{F::PlayStation, 2},
         {"..fffff..", ".fffffff.", "ff44444ff", "ff4fff4ff", "ff4fff4ff", "ff4fff4ff", "ff44444ff",
          ".fffffff.", "..fffff.."}},
        {"playstation triangle",
         Face{F::PlayStation, 3},
         {"..fffff..", ".fffffff.", "ffff5ffff", "fff5f5fff", "fff5f5fff", "ff5fff5ff", "ff55555ff",
          ".fffffff.", "..fffff.."}},
        {"switch east",
         Face{F::Switch, 1},
         {"..fffff..", ".fffffff.", "fff00ffff", "fff0f0fff", "fff00ffff", "fff0f0fff", "fff00ffff",
          ".fffffff.", "..fffff.."}},
        {"generic north",
         Face{F::Generic, 3},
         {"..b777b..", ".bb777bb.", "bbb777bbb", "bbbbbbbbb", "bcbbbbbcb", "bbbbbbbbb", "bbbbbbbbb",
          ".bbbcbbb.", "..bbbbb.."}},
        {"plain d-pad",
         Dpad{0},
         {"...bbb...", "...bbb...", "...bbb...", "bbbbbbbbb", "bbbbbbbbb", "bbbbbbbbb", "...bbb...",
          "...bbb...", "...bbb..."}},
        {"d-pad up and left",
         Dpad{5},
         {"...111...", "...111...", "...111...", "111bbbbbb", "111bbbbbb", "111bbbbbb", "...bbb...",
          "...bbb...", "...bbb..."}},
        {"right stick left and right",
         Stick{1, 12},
         {"......fffff..", ".....bbbbbbb.", "ff..fbbbbbbbf", "f.f.fbb1b1bbf", "ff..fb11b11bf",
          "f.f.fbb1b1bbf", "f.f.fbbbbbbbf", ".....bbbbbbb.", "......fffff.."}},
        {"left stick pressed",
         Stick{0, 0},
         {"......fffff..", ".....bbbbbbb.", "f...fbbbbbbbf", "f...fbb111bbf", "f...fbb111bbf",
          "f...fbb111bbf", "fff.fbbbbbbbf", ".....bbbbbbb.", "......fffff.."}},
        {"xbox left trigger",
         Trigger{0, F::Xbox},
         {"..ccccccccc..", ".ccccccccccc.", "ccc1ccc111ccc", "ccc1cccc1cccc", "ccc1cccc1cccc",
          "ccc1cccc1cccc", "ccc111cc1cccc", ".ccbbbbbbbcc.", "..ccccccccc.."}},
        {"switch right shoulder",
         Shoulder{1, F::Switch},
         {"..fffff..", ".fffffff.", "fff00ffff", "fff0f0fff", "fff00ffff", "fff0f0fff", "fff0f0fff",
          ".fffffff.", "..fffff.."}},
        {"switch start",
         Start{F::Switch},
         {"...fffff...", "..fffffff..", ".ffff0ffff.", ".ffff0ffff.", ".ff00000ff.", ".ffff0ffff.",
          ".ffff0ffff.", "..fffffff..", "...fffff..."}},
        {"switch back",
         Back{F::Switch},
         {"...fffff...", "..fffffff..", ".fffffffff.", ".fffffffff.", ".ff00000ff.", ".fffffffff.",
          ".fffffffff.", "..fffffff..", "...fffff..."}},
        {"xbox start",
         Start{F::Xbox},
         {"..fffffff..", ".fffffffff.", "fff00000fff", "fffffffffff", "fff00000fff", "fffffffffff",
          "fff00000fff", ".fffffffff.", "..fffffff.."}},
        {"generic start",
         Start{F::Generic},
         {"..fffffff..", ".fffffffff.", "ffff0ffffff", "ffff00fffff", "ffff000ffff", "ffff00fffff",
          "ffff0ffffff", ".fffffffff.", "..fffffff.."}},
        {"xbox back",
         Back{F::Xbox},
         {"..fffffff..", ".fffffffff.", "fff0000ffff", "fff0f0000ff", "fff0f00f0ff", "fff0000f0ff",
          "fffff0000ff", ".fffffffff.", "..fffffff.."}},
        {"guide",
         Guide{},
         {"..fffff..", ".fffffff.", "fffffffff", "fff000fff", "fff000fff", "fff000fff", "fffffffff",
          ".fffffff.", "..fffff.."}},
        {"empty text",
         Text{""},
         {"..ff..", ".ffff.", "ffffff", "ffffff", "ffffff", "ffffff", "ffffff", ".ffff.",
          "..ff.."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checking the width against glyph_width first keeps the layout arithmetic in hints
        // consistent with what is actually drawn at (20, 30).
        const auto width = static_cast<std::int64_t>(c.rows[0].size());
        ASSERT_EQ(hints::glyph_width(c.label), static_cast<std::uint64_t>(width));
        auto fb = paper_frame();
        hints::draw_button_glyph(c.label, fb.view(), 20, 30);
        EXPECT_EQ(picture(fb, 20, 30, width, 9), c.rows);
        // Nothing outside the glyph's own rectangle.
        EXPECT_EQ(picture(fb, 19, 29, width + 2, 1)[0],
                  std::string(static_cast<std::size_t>(width) + 2, '.'));
        EXPECT_EQ(picture(fb, 19, 39, width + 2, 1)[0],
                  std::string(static_cast<std::size_t>(width) + 2, '.'));
        // The one-pixel ring around the glyph must stay paper: rows 29 and 39, column 19 and
        // column 20 + width. So the drawing never spills past its reported width or its 9 rows.
        EXPECT_EQ(picture(fb, 19, 30, 1, 9), std::vector<std::string>(9, "."));
        EXPECT_EQ(picture(fb, 20 + width, 30, 1, 9), std::vector<std::string>(9, "."));
    }
}

// Clipping is per pixel, not per glyph. The d-pad drawn from y -1 loses only its top row, so frame
// row 0 shows its second row, with all four arms lit by mask 15.
TEST(Glyphs, ClippedPixelByPixelAtTheFrameEdges) {
    auto fb = paper_frame();
    hints::draw_button_glyph(Dpad{15}, fb.view(), 100, -1);
    EXPECT_EQ(picture(fb, 100, 0, 9, 8),
              (std::vector<std::string>{"...111...", "...111...", "111bbb111", "111bbb111",
                                        "111bbb111", "...111...", "...111...", "...111..."}));
    // At (378, 268), only 6 columns and 4 rows of the 17 × 9 PAD glyph remain inside the frame.
    hints::draw_button_glyph(Text{"PAD"}, fb.view(), 378, 268);
    EXPECT_EQ(picture(fb, 378, 268, 6, 4),
              (std::vector<std::string>{"..ffff", ".fffff", "fff00f", "fff0f0"}));
    // From x -6 the stick's first six columns fall off the frame. Frame row 101 is the glyph's
    // second row, whose columns 6 to 12 read "bbbbbb.".
    hints::draw_button_glyph(Stick{0, 3}, fb.view(), -6, 100);
    EXPECT_EQ(picture(fb, 0, 101, 7, 1)[0], "bbbbbb.");
}

// Each mask gives a glyph's 15 pixels row by row, three to a row, with X for ink. After drawing in
// colour 7 at (50, 60), the test compares that 3 × 5 block. It then counts colour-7 pixels in the
// 11 × 13 box from (46, 56); equal counts mean nothing was drawn outside the block.
TEST(TinyFont, GlyphMasksLetterCaseAndGaps) {
    // The 38 glyphs, 3 x 5 each.
    const std::pair<char, const char*> font[] = {
        {'A', ".X.X.XXXXX.XX.X"}, {'B', "XX.X.XXX.X.XXX."}, {'C', ".XXX..X..X...XX"},
        {'D', "XX.X.XX.XX.XXX."}, {'E', "XXXX..XX.X..XXX"}, {'F', "XXXX..XX.X..X.."},
        {'G', ".XXX..X.XX.X.XX"}, {'H', "X.XX.XXXXX.XX.X"}, {'I', "XXX.X..X..X.XXX"},
        {'J', "..X..X..XX.X.X."}, {'K', "X.XX.XXX.X.XX.X"}, {'L', "X..X..X..X..XXX"},
        {'M', "X.XXXXXXXX.XX.X"}, {'N', "XX.X.XX.XX.XX.X"}, {'O', ".X.X.XX.XX.X.X."},
        {'P', "XX.X.XXX.X..X.."}, {'Q', ".X.X.XX.XXX..XX"}, {'R', "XX.X.XXX.X.XX.X"},
        {'S', ".XXX...X...XXX."}, {'T', "XXX.X..X..X..X."}, {'U', "X.XX.XX.XX.XXXX"},
        {'V', "X.XX.XX.XX.X.X."}, {'W', "X.XX.XXXXXXXX.X"}, {'X', "X.XX.X.X.X.XX.X"},
        {'Y', "X.XX.X.X..X..X."}, {'Z', "XXX..X.X.X..XXX"}, {'0', "XXXX.XX.XX.XXXX"},
        {'1', ".X.XX..X..X.XXX"}, {'2', "XX...X.X.X..XXX"}, {'3', "XX...X.X...XXX."},
        {'4', "X.XX.XXXX..X..X"}, {'5', "XXXX..XX...XXX."}, {'6', ".XXX..XXXX.XXXX"},
        {'7', "XXX..X.X..X..X."}, {'8', "XXXX.XXXXX.XXXX"}, {'9', "XXXX.XXXX..XXX."},
        {'+', "....X.XXX.X...."}, {'-', "......XXX......"},
    };
    for (const auto& [c, mask] : font) {
        SCOPED_TRACE(c);
        auto fb = paper_frame();
        hints::draw_tiny_text(fb.view(), 50, 60, std::string(1, c), 7);
        std::string drawn;
        for (const auto& row : picture(fb, 50, 60, 3, 5)) drawn += row;
        for (auto& p : drawn) p = p == '7' ? 'X' : p;
        EXPECT_EQ(drawn, mask);
        std::size_t around = 0;
        for (const auto& row : picture(fb, 46, 56, 11, 13)) {
            around += static_cast<std::size_t>(std::count(row.begin(), row.end(), '7'));
        }
        EXPECT_EQ(around, static_cast<std::size_t>(std::count(drawn.begin(), drawn.end(), 'X')));
    }
    // Lower case draws the capitals; characters without a glyph keep their 4 pixels.
    auto lower = paper_frame();
    auto upper = paper_frame();
    // Every character advances 4 pixels. Lower-case p draws as P. The two-byte character and '/'
    // draw nothing but each still takes one position, so the result matches P, two spaces and 1.
    hints::draw_tiny_text(lower.view(), 10, 10, "p\xC3\x84/1", 1);
    hints::draw_tiny_text(upper.view(), 10, 10, "P  1", 1);
    EXPECT_EQ(picture(lower, 8, 8, 20, 9), picture(upper, 8, 8, 20, 9));
}
