// Characters and sprites of the game's graphics memory, pixel by pixel, and the cache that
// follows the game data.
#include "morvi/render/tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/store.hpp"
#include "scene_game.hpp"

namespace {

using scene_test::Frame;
using scene_test::pal;
using scene_test::untouched;

// Two's-complement negation in 64 bits: minus(2) is 2^64 − 2, which the draw functions take as the
// position −2. This lets a test place a cell or sprite partly past the left or top edge.
constexpr std::uint64_t minus(std::uint64_t v) { return ~v + 1; }  // a wrapped negative

// put_charset puts each glyph's own code in every row, so code $B2 draws 1011 0010 in all eight
// rows. Set bits take colour 1 and clear bits the background.
constexpr std::uint8_t striped = 0xB2;      // glyph 10110010
// With colour byte 1 (bit 3 clear) this code draws as hires, giving 6 6 6 1 1 6 1 1 in the test
// below.
constexpr std::uint8_t four_pairs = 0x1B;   // glyph 00 01 10 11
// Colour byte 9 has bit 3 set, so the cell is multicolour. Pair 00 gives background 6, 01 gives
// colour 1 = 2, and 11 gives the byte's low three bits = 1, so the row reads 6 6 2 2 1 1 6 6.
constexpr std::uint8_t multi_pairs = 0x1C;  // glyph 00 01 11 00, colour byte 9
// Sprite 40 starts 2560 bytes into the bank, past the 2048-byte character set, so writing it
// leaves every glyph as put_charset made it. Each of its 21 rows is $6C $FF $41.
constexpr std::size_t pairs_sprite = 40;    // 01 10 11 00 | 11 11 11 11 | 01 00 00 01
// Rows of $80 $00 $01 set only the first and last of the 24 pixels, so a drawn row changes at most
// two frame pixels.
constexpr std::size_t white_sprite = 41;    // 1 at bits 0 and 23 of each row

// Every code except multi_pairs gets colour byte 1, so other cells draw hires in colour 1.
testkit::TestGame graphics_game() {
    testkit::TestGame game;
    scene_test::put_charset(game);
    std::array<std::uint8_t, 256> colours{};
    colours.fill(1);
    colours[multi_pairs] = 9;
    game.set_colour_table(colours);
    std::array<std::array<std::uint8_t, 3>, 21> pairs{};
    pairs.fill({0x6C, 0xFF, 0x41});
    scene_test::put_sprite(game, pairs_sprite, pairs);
    std::array<std::array<std::uint8_t, 3>, 21> white_rows{};
    white_rows.fill({0x80, 0x00, 0x01});
    scene_test::put_sprite(game, white_sprite, white_rows);
    return game;
}

// Each test installs a fresh copy of the graphics game, so every test starts from the same
// graphics even after one installs other data.
class Tiles : public ::testing::Test {
protected:
    void SetUp() override { testkit::install_game(graphics_game()); }
};

TEST_F(Tiles, CharactersAreColouredByTheColourTable) {
    struct Case {
        const char* name;
        std::uint8_t code;
        std::array<unsigned, 8> row;  // colour numbers of the cell's pixels
    };
    // Background 6, colour 1 = 2, colour 2 = 5; the colour byte 9 gives pair 11 colour 1.
    const Case cases[] = {
        {"code 0 is plain background although glyph 0 is full", 0, {6, 6, 6, 6, 6, 6, 6, 6}},
        {"colour byte 1: hires white", four_pairs, {6, 6, 6, 1, 1, 6, 1, 1}},
        {"colour byte 9: multicolour", multi_pairs, {6, 6, 2, 2, 1, 1, 6, 6}},
        {"hires set and clear bits", striped, {1, 6, 1, 1, 6, 6, 1, 6}},
    };
    // The code 0 case shows that draw_char does not read glyph 0 for code 0; its full glyph would
    // otherwise paint colour 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        // The arguments after the position are background, colour 1 and colour 2. Only their low
        // nibbles count, so $F6, $F2 and $F5 act as 6, 2 and 5.
        tiles::draw_char(f.fb.view(), c.code, 100, 100, 0xF6, 0xF2, 0xF5);  // high nibbles masked
        for (std::uint64_t y = 100; y < 108; ++y) {
            for (std::uint64_t i = 0; i < 8; ++i) ASSERT_EQ(f.at(100 + i, y), pal(c.row[i])) << i;
        }
        // The cell covers exactly x 100..107 and y 100..107, so the pixels just left, right and
        // below it stay untouched.
        EXPECT_EQ(f.at(99, 100), untouched);
        EXPECT_EQ(f.at(108, 100), untouched);
        EXPECT_EQ(f.at(100, 108), untouched);
    }
}

TEST_F(Tiles, CharacterColumnsAreClippedOneByOne) {
    const std::array<unsigned, 8> glyph = {1, 6, 1, 1, 6, 6, 1, 6};
    {
        // At x = 380 only 4 of the 8 columns fit in the 384-wide frame. Row 7 counting 4 changes
        // shows that all eight rows are drawn and the cut columns do not spill into the next row.
        SCOPED_TRACE("x = 380 draws columns 380..383");
        Frame f;
        tiles::draw_char(f.fb.view(), striped, 380, 0, 6, 0, 0);
        for (std::uint64_t i = 0; i < 4; ++i) EXPECT_EQ(f.at(380 + i, 0), pal(glyph[i]));
        EXPECT_EQ(f.at(0, 1), untouched);  // nothing wraps into the next row
        EXPECT_EQ(f.changed_in_row(7), 4u);
    }
    {
        SCOPED_TRACE("x = -2 draws glyph columns 2..7 at 0..5");
        Frame f;
        // Wrapped x = −2 skips glyph columns 0 and 1. y = 264 is the lowest row where a whole cell
        // fits (264 + 8 = 272).
        tiles::draw_char(f.fb.view(), striped, minus(2), 264, 6, 0, 0);
        for (std::uint64_t i = 0; i < 6; ++i) EXPECT_EQ(f.at(i, 271), pal(glyph[i + 2]));
        EXPECT_EQ(f.changed_in_row(264), 6u);
        // Pixel 383 of row 263 stays untouched, so the negative x does not reach back into the
        // previous row.
        EXPECT_EQ(f.at(383, 263), untouched);
    }
    {
        SCOPED_TRACE("code 0 clips the same way");
        Frame f;
        // x = −3 leaves 8 − 3 = 5 columns of the plain code-0 cell.
        tiles::draw_char(f.fb.view(), 0, minus(3), 10, 6, 0, 0);
        EXPECT_EQ(f.changed_in_row(10), 5u);
    }
}

TEST_F(Tiles, TextCharactersUseTheirInk) {
    Frame f;
    // draw_text_char takes an ink and a background. (376, 264) is the bottom-right cell of the
    // 384×272 frame, and background $12 counts as 2.
    tiles::draw_text_char(f.fb.view(), striped, 376, 264, 7, 0x12);  // background masked to 2
    const std::array<unsigned, 8> row = {7, 2, 7, 7, 2, 2, 7, 2};
    for (std::uint64_t y = 264; y < 272; ++y) {
        for (std::uint64_t i = 0; i < 8; ++i) ASSERT_EQ(f.at(376 + i, y), pal(row[i]));
    }
    // Code 0 fills the cell with its background, as draw_char does.
    tiles::draw_text_char(f.fb.view(), 0, 0, 0, 7, 3);
    EXPECT_EQ(f.at(0, 0), pal(3));
    EXPECT_EQ(f.at(7, 7), pal(3));
}

TEST_F(Tiles, CallersThatLeaveTheLimitsAreFaults) {
    Frame f;
    // Unlike x, a cell's y must lie in 0..264: both 265 and wrapped −1 throw.
    EXPECT_THROW(tiles::draw_char(f.fb.view(), striped, 0, 265, 0, 0, 0), morvi::InternalError);
    EXPECT_THROW(tiles::draw_char(f.fb.view(), 0, 0, minus(1), 0, 0, 0), morvi::InternalError);
    // draw_text_char does not clip: x = 377 overruns the right edge by one pixel and throws. Its
    // ink, and the sprite colour below, are checked rather than masked, so 16 throws.
    EXPECT_THROW(tiles::draw_text_char(f.fb.view(), striped, 377, 0, 1, 0), morvi::InternalError);
    EXPECT_THROW(tiles::draw_text_char(f.fb.view(), striped, 0, 0, 16, 0), morvi::InternalError);
    EXPECT_THROW(tiles::draw_sprite(f.fb.view(), pairs_sprite, 0, 0, 16, 0, 0),
                 morvi::InternalError);
}

// Colour numbers of the pairs of every row of the pairs sprite with sprite colour 2,
// multicolour0 5 and multicolour1 7; 99 leaves the frame as it is.
constexpr std::array<unsigned, 12> sprite_pairs = {5, 2, 7, 99, 7, 7, 7, 7, 5, 99, 99, 5};

// Checks pairs first..last of one row of a sprite drawn at x0, testing both pixels of each pair.
// An entry of 99 expects the pixels untouched.
void expect_pairs(const Frame& f, std::uint64_t y, std::uint64_t x0, std::uint64_t first,
                  std::uint64_t last) {
    for (std::uint64_t k = first; k <= last; ++k) {
        const auto expected = sprite_pairs[k] == 99 ? untouched : pal(sprite_pairs[k]);
        EXPECT_EQ(f.at(x0 + 2 * k, y), expected) << "pair " << k;
        EXPECT_EQ(f.at(x0 + 2 * k + 1, y), expected) << "pair " << k;
    }
}

// Multicolour sprites clip by whole pairs: a pair partly outside the frame is dropped.
TEST_F(Tiles, MulticolourSpritesDrawWholePairs) {
    {
        SCOPED_TRACE("inside the frame");
        Frame f;
        tiles::draw_sprite(f.fb.view(), pairs_sprite, 100, 50, 2, 5, 7);
        for (std::uint64_t y = 50; y < 71; ++y) expect_pairs(f, y, 100, 0, 11);
        EXPECT_EQ(f.changed_in_row(49), 0u);
        EXPECT_EQ(f.changed_in_row(71), 0u);
    }
    {
        // Pair 0 would cover columns −1 and 0, so it is dropped and column 0 stays untouched. Pair
        // 1 (bits 10, sprite colour 2) fills columns 1 and 2.
        SCOPED_TRACE("x = -1 drops pair 0 and starts with pair 1 at columns 1 and 2");
        Frame f;
        tiles::draw_sprite(f.fb.view(), pairs_sprite, minus(1), 50, 2, 5, 7);
        EXPECT_EQ(f.at(0, 50), untouched);
        EXPECT_EQ(f.at(1, 50), pal(2));
        EXPECT_EQ(f.at(2, 50), pal(2));
        EXPECT_EQ(f.at(383, 49), untouched);
    }
    {
        SCOPED_TRACE("x = 370 draws pairs 0..6");
        Frame f;
        // Pairs 0..6 cover 370..383 exactly. Pair 3 is 00 and leaves its two pixels alone, so the
        // row shows 12 changes.
        tiles::draw_sprite(f.fb.view(), pairs_sprite, 370, 50, 2, 5, 7);
        expect_pairs(f, 50, 370, 0, 6);
        EXPECT_EQ(f.at(0, 51), untouched);
        EXPECT_EQ(f.changed_in_row(50), 12u);
    }
    {
        SCOPED_TRACE("x = 361: pair 11 would straddle the right edge");
        Frame f;
        // Pair 11 would cover 383 and 384, so it is dropped whole. Pixel 383 stays untouched even
        // though pair 11 (01) would show colour 5.
        tiles::draw_sprite(f.fb.view(), pairs_sprite, 361, 50, 2, 5, 7);
        expect_pairs(f, 50, 361, 0, 10);
        EXPECT_EQ(f.at(383, 50), untouched);
    }
}

// Rows clip one at a time at the top and bottom for both kinds of sprite. A drawn row changes 18
// pixels (9 non-zero pairs × 2), or 2 for the white sprite.
TEST_F(Tiles, SpriteRowsAreClipped) {
    struct Case {
        std::uint64_t y;
        std::uint64_t first_frame_row;
        std::uint64_t rows;
    };
    // y = 260 keeps rows 260..271 (12 rows). y = −5 puts sprite rows 5..20 at frame rows 0..15 (16
    // rows). y = −30 and y = 272 lie wholly outside and draw nothing without throwing.
    const Case cases[] = {{260, 260, 12}, {minus(5), 0, 16}, {minus(30), 0, 0}, {272, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        Frame f;
        tiles::draw_sprite(f.fb.view(), pairs_sprite, 10, c.y, 2, 5, 7);
        for (std::uint64_t y = 0; y < 272; ++y) {
            const bool drawn = y >= c.first_frame_row && y < c.first_frame_row + c.rows;
            ASSERT_EQ(f.changed_in_row(y), drawn ? 18u : 0u) << y;
        }
        Frame w;
        tiles::draw_sprite_white(w.fb.view(), white_sprite, 10, c.y);
        for (std::uint64_t y = 0; y < 272; ++y) {
            const bool drawn = y >= c.first_frame_row && y < c.first_frame_row + c.rows;
            ASSERT_EQ(w.changed_in_row(y), drawn ? 2u : 0u) << y;
        }
    }
}

// White sprites write 0xFFFFFFFF for each set bit and clip pixel by pixel. At −3 only bit 23
// lands, at column 20. At 361 only bit 0 lands, since bit 23 would fall at 384; the pair rule
// above would behave differently.
TEST_F(Tiles, WhiteSpritesSetOnlyTheirBits) {
    Frame f;
    tiles::draw_sprite_white(f.fb.view(), white_sprite, 100, 0);
    EXPECT_EQ(f.at(100, 0), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(123, 20), 0xFFFFFFFFu);
    EXPECT_EQ(f.changed_in_row(20), 2u);
    Frame left;
    tiles::draw_sprite_white(left.fb.view(), white_sprite, minus(3), 0);
    EXPECT_EQ(left.at(20, 0), 0xFFFFFFFFu);
    EXPECT_EQ(left.changed_in_row(0), 1u);
    Frame right;
    tiles::draw_sprite_white(right.fb.view(), white_sprite, 361, 0);
    EXPECT_EQ(right.at(361, 0), 0xFFFFFFFFu);
    EXPECT_EQ(right.changed_in_row(0), 1u);
}

TEST_F(Tiles, SpritesBeyondTheGraphicsDrawNothing) {
    // 16384 bytes hold 256 sprites of 64 bytes, so sprite 256 and the wrapped −1 start past the
    // end. Both draw forms then draw nothing and do not throw.
    ASSERT_EQ(tiles::graphics_cache().size(), 16384u);
    Frame f;
    tiles::draw_sprite(f.fb.view(), 256, 10, 10, 2, 5, 7);
    tiles::draw_sprite_white(f.fb.view(), 256, 10, 10);
    tiles::draw_sprite(f.fb.view(), minus(1), 10, 10, 2, 5, 7);
    EXPECT_TRUE(std::ranges::all_of(f.fb.pixels, [](std::uint32_t p) { return p == untouched; }));
}

TEST_F(Tiles, NewGameDataBringsNewGraphics) {
    // Holding the handle keeps the current data alive across the install below, and with it the
    // cache bytes that `before` refers to.
    const data::GameDataHandle old_data = data::hold_game_data();
    const auto& before = tiles::graphics_cache();
    EXPECT_EQ(&tiles::graphics_cache(), &before);  // the same generation keeps its bytes
    auto game = graphics_game();
    const std::array<std::uint8_t, 8> glyph{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    // Glyph $B2 now reads $0F in every row, so the new graphics show four background pixels, then
    // four colour-1 pixels.
    game.set_bytes(static_cast<morvi::Addr>(scene_test::vic_bank + 8 * striped), glyph);
    testkit::install_game(game);

    Frame f;
    tiles::draw_char(f.fb.view(), striped, 0, 0, 6, 0, 0);
    EXPECT_EQ(f.at(3, 0), pal(6));
    EXPECT_EQ(f.at(4, 0), pal(1));
    // The bytes handed out before the switch stay as they were while their data is held.
    EXPECT_EQ(before[8 * striped], striped);
    EXPECT_NE(&tiles::graphics_cache(), &before);
}

}  // namespace
