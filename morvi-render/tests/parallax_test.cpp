// The legacy scene: status rows, cloud band and stage tiles, pixel by pixel, and a picture of
// the test game's first stage.
#include "morvi/render/parallax.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/tiles.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"
#include "scene_game.hpp"

namespace {

using scene_test::Frame;
using scene_test::pal;
using scene_test::untouched;

// Palette number of the scene's background, passed to draw_scene and used as `bg` when reading
// cells.
constexpr std::uint8_t sky = 6;
constexpr std::uint8_t hires_white = 1;

// What a drawn cell shows: the code its glyph stands for (each glyph row is its own code) and
// the one ink colour of its set bits, on the background `bg`.
struct Cell {
    // The glyph row's bit pattern, with bit 7 the leftmost pixel; a cell with no set pixel reads
    // as code 0 with ink 0, which equals Cell{}.
    std::uint8_t code = 0;
    std::uint32_t ink = 0;
    bool operator==(const Cell&) const = default;
};

// For each of the 8 rows, pixel i that differs from `bg` sets bit 0x80 >> i. For example, pixels
// 4, 5 and 7 give 0x08 | 0x04 | 0x01 = 13, the code the test charset gives M. Rows that differ, or
// two inks in one cell, are reported as failures but the first row's code is still returned.
Cell read_cell(const Frame& f, std::uint64_t x, std::uint64_t y, std::uint32_t bg) {
    Cell cell;
    for (std::uint64_t r = 0; r < 8; ++r) {
        std::uint8_t code = 0;
        for (std::uint64_t i = 0; i < 8; ++i) {
            const auto p = f.at(x + i, y + r);
            if (p == bg) continue;
            EXPECT_TRUE(cell.ink == 0 || cell.ink == p) << "one ink per cell at " << x + i;
            cell.ink = p;
            code = static_cast<std::uint8_t>(code | (0x80 >> i));
        }
        if (r == 0) cell.code = code;
        EXPECT_EQ(code, cell.code) << "every row of the cell alike at " << x << "," << y + r;
    }
    return cell;
}

// Takes a palette number for the ink and turns it into the pixel colour through `pal`.
Cell ink_cell(std::uint8_t code, unsigned ink) { return {code, pal(ink)}; }

class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::TestGame game;
        // The test charset makes each glyph row spell its own code, which read_cell depends on.
        scene_test::put_charset(game);
        std::array<std::uint8_t, 256> colours{};
        colours.fill(hires_white);  // hires white, so that every cell shows its code
        game.set_colour_table(colours);
        testkit::install_game(game);
    }

    // 20 rows of 256 columns (5120 bytes), all code 0 unless a test fills them; entry 256 * r + c
    // is row r, column c.
    std::vector<std::uint8_t> map = std::vector<std::uint8_t>(5120, 0);

    // Each call draws into a new Frame, so pixels the scene does not touch keep the value
    // `untouched`.
    Frame draw(std::uint64_t scroll_x, std::uint64_t cloud_scroll_x, std::uint32_t score,
               std::uint32_t diamonds, std::uint32_t time, std::uint32_t stage, bool dark) {
        Frame f;
        parallax::draw_scene(f.fb.view(), map, scroll_x, cloud_scroll_x, score, diamonds, time,
                             stage, sky, 2, 5, dark);
        return f;
    }
};

TEST_F(Scene, StatusRows) {
    // Header row at y = 40, value row at y = 48, cell i at x = 40 + 8 i. Letters use their screen
    // codes (M 13, I 9, S 19); digits use their character codes.
    const Frame f = draw(0, 0, 1234, 7, 99, 5, false);
    const auto header = [&](std::size_t i) { return read_cell(f, 40 + 8 * i, 40, pal(sky)); };
    const auto values = [&](std::size_t i) { return read_cell(f, 40 + 8 * i, 48, pal(sky)); };

    // "  MORVI     BONUS     STAGE 05 ": 31 characters, letters and digits in yellow.
    EXPECT_EQ(header(0), Cell{});
    EXPECT_EQ(header(2), ink_cell(13, 7));   // M
    EXPECT_EQ(header(6), ink_cell(9, 7));    // I
    EXPECT_EQ(header(22), ink_cell(19, 7));  // S
    EXPECT_EQ(header(28), ink_cell('0', 7));
    EXPECT_EQ(header(29), ink_cell('5', 7));
    // The trailing space is drawn as background and nothing lies past it: the row is exactly as
    // wide as its text.
    EXPECT_EQ(header(30), Cell{});
    EXPECT_EQ(f.at(40 + 8 * 31, 40), untouched);

    // "  001234     $07      099    ": 29 characters, digits white, the dollar sign red.
    const std::string digits = "001234";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        EXPECT_EQ(values(2 + i), ink_cell(static_cast<std::uint8_t>(digits[i]), 1)) << i;
    }
    EXPECT_EQ(values(8), Cell{});
    // Code 247 in palette red (2) is the dollar sign.
    EXPECT_EQ(values(13), ink_cell(247, 2));
    EXPECT_EQ(values(14), ink_cell('0', 1));
    EXPECT_EQ(values(15), ink_cell('7', 1));
    EXPECT_EQ(values(22), ink_cell('0', 1));
    EXPECT_EQ(values(23), ink_cell('9', 1));
    EXPECT_EQ(values(24), ink_cell('9', 1));
    EXPECT_EQ(values(28), Cell{});
    EXPECT_EQ(f.at(40 + 8 * 29, 48), untouched);
}

TEST_F(Scene, LongNumbersWidenTheRowsUpTo40Characters) {
    {
        SCOPED_TRACE("stage 100 and a score of a million");
        // Stage 100 fills header cells 28..30, so the row grows to 32 cells. The seven-digit score
        // fills value cells 2..8, pushing the dollar sign from cell 13 to 14.
        const Frame f = draw(0, 0, 1000000, 100, 1000, 100, false);
        EXPECT_EQ(read_cell(f, 40 + 8 * 28, 40, pal(sky)), ink_cell('1', 7));
        EXPECT_EQ(read_cell(f, 40 + 8 * 30, 40, pal(sky)), ink_cell('0', 7));
        EXPECT_EQ(read_cell(f, 40 + 8 * 31, 40, pal(sky)), Cell{});
        EXPECT_EQ(f.at(40 + 8 * 32, 40), untouched);
        EXPECT_EQ(read_cell(f, 40 + 8 * 8, 48, pal(sky)), ink_cell('0', 1));
        EXPECT_EQ(read_cell(f, 40 + 8 * 14, 48, pal(sky)), ink_cell(247, 2));
    }
    {
        SCOPED_TRACE("rows of 48 characters stop at 40");
        const Frame f = draw(0, 0, 4294967295U, 4294967295U, 4294967295U, 4294967295U, false);
        // Each 10-digit maximum value lengthens the row; x = 360 = 40 + 8 * 40 is the first pixel
        // beyond the 40-cell cap.
        EXPECT_EQ(read_cell(f, 40 + 8 * 39, 48, pal(sky)),
                  ink_cell('6', 1));  // 4294967295, 6th digit
        EXPECT_EQ(f.at(360, 40), untouched);
        EXPECT_EQ(f.at(360, 48), untouched);
    }
}

TEST_F(Scene, CloudsRepeatEvery160Pixels) {
    constexpr std::array<std::uint8_t, 4> top{0xDA, 0xDC, 0xDD, 0xDE};
    constexpr std::array<std::uint8_t, 4> bottom{0xDF, 0xE1, 0xE2, 0xE3};
    struct Case {
        std::uint64_t cloud_scroll_x;
        std::vector<std::uint64_t> starts;  // frame x of each visible cloud's first cell
        std::uint64_t last_drawn_x;         // rightmost pixel of any cloud cell
    };
    // The band spans x = 40..359 and a cloud is four cells, repeating every 160 pixels. Scroll 5
    // moves the clouds to 35, 195 and 355. The cell starting at 35 is drawn whole, reaching left
    // of 40. The cell at 355 is drawn whole, ending at 362. The next cell, at 363, is skipped.
    // Scroll 165 is 5 modulo 160 and gives the same picture.
    const Case cases[] = {
        {0, {40, 200}, 359},
        {5, {35, 195, 355}, 362},
        {165, {35, 195, 355}, 362},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cloud_scroll_x);
        const Frame f = draw(0, c.cloud_scroll_x, 0, 0, 0, 1, false);
        for (const auto x0 : c.starts) {
            for (std::uint64_t q = 0; q < 4; ++q) {
                if (x0 + 8 * q > 359) break;  // a cell starting beyond the band is skipped
                EXPECT_EQ(read_cell(f, x0 + 8 * q, 56, pal(sky)), ink_cell(top[q], hires_white));
                EXPECT_EQ(read_cell(f, x0 + 8 * q, 64, pal(sky)), ink_cell(bottom[q], hires_white));
            }
        }
        EXPECT_NE(f.at(c.last_drawn_x, 56), untouched);
        EXPECT_EQ(f.at(c.last_drawn_x + 1, 56), untouched);
        // Left of a cloud that starts inside the band lies the band's sky; left of one starting at
        // or before 40 nothing was drawn.
        EXPECT_EQ(f.at(c.starts.front() - 1, 56), c.starts.front() > 40 ? pal(sky) : untouched);
        // Row 72 lies below both cloud rows and is plain sky across the band.
        for (std::uint64_t x = 40; x < 360; ++x) ASSERT_EQ(f.at(x, 72), pal(sky)) << x;
    }
    // With no scroll the cloud before the view (x = 40 - 160 + 8 q) leaves no trace.
    const Frame f = draw(0, 0, 0, 0, 0, 1, false);
    EXPECT_EQ(f.at(39, 56), untouched);
    EXPECT_EQ(f.at(360, 56), untouched);
}

TEST_F(Scene, TilesFollowTheScroll) {
    // Each of the first 18 map rows holds 0x80 | column, so with all-white colours a cell's code
    // tells which map column it came from.
    for (std::size_t r = 0; r < 18; ++r) {
        for (std::size_t c = 0; c < 256; ++c)
            map[256 * r + c] = static_cast<std::uint8_t>(0x80 | c);
    }
    {
        SCOPED_TRACE("scroll_x = 3: the first column reaches to x = 37");
        // Scrolling 3 pixels moves column 0 to x = 37. Column 40 lands at 37 + 320 = 357 on row 17
        // (y = 216) and ends at 364, so 365 is untouched.
        const Frame f = draw(3, 0, 0, 0, 0, 1, false);
        EXPECT_EQ(f.at(36, 80), untouched);
        EXPECT_EQ(read_cell(f, 37, 80, pal(sky)), ink_cell(0x80, hires_white));
        EXPECT_EQ(read_cell(f, 37 + 8 * 40, 216, pal(sky)), ink_cell(0x80 | 40, hires_white));
        EXPECT_EQ(f.at(365, 80), untouched);
    }
    {
        SCOPED_TRACE("scroll_x = 0: the 41st column is beyond the view");
        const Frame f = draw(0, 0, 0, 0, 0, 1, false);
        EXPECT_EQ(read_cell(f, 40 + 8 * 39, 136, pal(sky)), ink_cell(0x80 | 39, hires_white));
        EXPECT_EQ(f.at(360, 136), untouched);
    }
    {
        SCOPED_TRACE("scroll_x = 2000: columns 250..255, then nothing");
        // Scroll 2000 = 8 * 250 puts column 250 at x = 40; columns 250..255 cover x = 40..87. The
        // map has 256 columns and does not wrap, so everything from 88 on stays untouched.
        const Frame f = draw(8 * 250, 0, 0, 0, 0, 1, false);
        for (std::uint64_t m = 0; m < 6; ++m) {
            EXPECT_EQ(read_cell(f, 40 + 8 * m, 80, pal(sky)),
                      ink_cell(static_cast<std::uint8_t>(0x80 | (250 + m)), hires_white));
        }
        for (std::uint64_t y = 80; y < 240; ++y) {
            for (std::uint64_t x = 88; x < 384; ++x)
                ASSERT_EQ(f.at(x, y), untouched) << x << "," << y;
        }
    }
}

TEST_F(Scene, TheLastMapRowStandsOnBlack) {
    const Frame f = draw(0, 0, 0, 0, 0, 1, false);
    for (std::uint64_t x = 40; x < 360; ++x) {
        // Y = 80 + 8 * 18 + 7 = 231 is the last line of map row 18 and still sky. From 80 + 8 * 19
        // = 232 down to 239 the scene is black, and it ends before 240.
        ASSERT_EQ(f.at(x, 80 + 8 * 18 + 7), pal(sky)) << x;
        ASSERT_EQ(f.at(x, 80 + 8 * 19), pal(0)) << x;
        ASSERT_EQ(f.at(x, 239), pal(0)) << x;
    }
    EXPECT_EQ(f.at(40, 240), untouched);
}

TEST_F(Scene, ADarkStageIsBlackAboveTheTiles) {
    // A dark stage reads the status rows against black; letters stay yellow and digits white.
    const Frame f = draw(0, 0, 0, 0, 0, 8, true);
    EXPECT_EQ(read_cell(f, 40, 40, pal(0)), Cell{});
    EXPECT_EQ(read_cell(f, 40 + 8 * 22, 40, pal(0)), ink_cell(19, 7));
    EXPECT_EQ(read_cell(f, 40 + 8 * 2, 48, pal(0)), ink_cell('0', 1));
    // The cloud band and the gap under it, y = 56..79, are pure opaque black.
    for (std::uint64_t y = 56; y < 80; ++y) {
        for (std::uint64_t x = 40; x < 360; ++x)
            ASSERT_EQ(f.at(x, y), 0xFF000000u) << x << "," << y;
    }
    // The tile area, from y = 80 through (359, 231), keeps the sky colour.
    EXPECT_EQ(f.at(40, 80), pal(sky));
    EXPECT_EQ(f.at(359, 231), pal(sky));
}

TEST_F(Scene, AShortMapIsAFault) {
    // 256 * 19 + 10 bytes is fewer than draw_scene reads, and the shortfall must throw rather than
    // read past the vector.
    map.resize(256 * 19 + 10);
    Frame f;
    EXPECT_THROW(parallax::draw_scene(f.fb.view(), map, 0, 0, 0, 0, 0, 1, sky, 2, 5, false),
                 morvi::InternalError);
}

// The test game's first stage as the legacy model shows it, in the game's own font and tiles,
// with the player standing on the ground, for a person to look at.
TEST(ScenePicture, TestGameStageOneAsPng) {
    testkit::TestGame game;
    testkit::install_game(game);

    const GameData& gd = data::game_data();
    // The first four palette bytes belong to stage 1. A nonzero fourth byte marks the stage as
    // dark, and the low four bits of the first give the sky.
    const auto palette = std::span(gd.stage_palettes).first(4);  // stage 1
    const bool dark = palette[3] != 0;
    GameState state;
    state.current_map = gd.stage1_map;

    Framebuffer fb;
    std::ranges::fill(fb.pixels, dark ? pal(0) : pal(palette[0] & 0x0f));
    parallax::draw_scene(fb.view(), state.current_map, state.scroll_x, state.cloud_scroll_x,
                         state.score, state.diamonds, state.time, state.stage, palette[0],
                         palette[1], palette[2], dark);
    // Her standing frames: the body and the head in their colours over the sprite multicolours
    // light red and red, the dress in white, each one line lower.
    const std::uint64_t x = 40 + 16, top = 80 + 8 * 17 - 23;
    tiles::draw_sprite(fb.view(), 78, x, top, 0, 10, 2);
    tiles::draw_sprite(fb.view(), 79, x, top + 1, 8, 10, 2);
    tiles::draw_sprite_white(fb.view(), 80, x, top + 2);
    // Rows outside the scene band, y = 40..239, are painted black over the sky fill, so only the
    // scene shows.
    for (std::size_t y = 0; y < 272; ++y) {
        if (y >= 40 && y < 240) continue;
        std::fill_n(fb.pixels.begin() + static_cast<std::ptrdiff_t>(y * 384), 384, pal(0));
    }
    const auto path = testkit::picture_folder() / "legacy_scene_stage1.png";
    const auto written = testkit::write_png(path, fb.pixels, 384, 272);
    ASSERT_TRUE(written) << written.error();
}

}  // namespace
