// The VIC-II frame renderer and interpolated frames, checked pixel by pixel on hand-built views.
#include "morvi/render/vic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "morvi/base/internal_error.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"
#include "view_scene.hpp"

namespace {

using namespace scene;

Framebuffer drawn(const RenderView& view) {
    Framebuffer fb;
    vic::render_view(fb.view(), nullptr, view);
    return fb;
}

// Pixel of display column e, display row i in a frame of the given layout.
std::uint32_t at(const Framebuffer& fb, std::int64_t e, std::int64_t i,
                 const VicLayout& layout = LAYOUT_GAME) {
    return fb.pixels[static_cast<std::size_t>((layout.top + i) * 384 + 32 + e)];
}

// `count` display pixels of row i from column e on.
std::vector<std::uint32_t> run(const Framebuffer& fb, std::int64_t e, std::int64_t i,
                               std::size_t count = 8, const VicLayout& layout = LAYOUT_GAME) {
    std::vector<std::uint32_t> out;
    for (std::size_t p = 0; p < count; ++p) {
        out.push_back(at(fb, e + static_cast<std::int64_t>(p), i, layout));
    }
    return out;
}

std::vector<std::uint32_t> colours(std::initializer_list<unsigned> numbers) {
    std::vector<std::uint32_t> out;
    for (const unsigned c : numbers) out.push_back(colour(c));
    return out;
}

constexpr VicLayout full_width{36, 16, 40, 0, 320};

TEST(VicCharacters, StandardAndMulticolourCells) {
    Scene scene;
    scene.cell(5, 6, hires_bars, 0xF3);  // colour 3: standard; the high nibble is not colour
    scene.cell(6, 6, pairs, 13);         // colour 13: multicolour, pair 11 is 13 & 7
    scene.cell(7, 6, pairs, 7);          // colour 7: standard
    const RenderView view = scene.view();
    const Framebuffer fb = drawn(view);

    for (std::int64_t i = 48; i < 56; ++i) {
        SCOPED_TRACE(testing::Message() << "display row " << i);
        EXPECT_EQ(run(fb, 40, i), colours({3, bg0, 3, bg0, bg0, 3, 3, bg0}));
        EXPECT_EQ(run(fb, 48, i), colours({bg0, bg0, bg1, bg1, bg2, bg2, 5, 5}));
        EXPECT_EQ(run(fb, 56, i), colours({bg0, bg0, bg0, 7, 7, bg0, 7, 7}));
    }
    EXPECT_EQ(at(fb, 40, 47), colour(bg0));

    Framebuffer bg;
    const std::array<Band, 3> bands{{{view, 0, 0}, {view, 0, 0}, {view, 0, 0}}};
    const auto mask = vic::render_background(bg.view(), bands, LAYOUT_GAME);
    ASSERT_EQ(mask.size(), 64000u);
    const auto mask_run = [&](std::ptrdiff_t e) {
        return std::vector<std::uint8_t>(mask.begin() + 50 * 320 + e,
                                         mask.begin() + 50 * 320 + e + 8);
    };
    EXPECT_EQ(mask_run(40), (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 1, 1, 0}));
    EXPECT_EQ(mask_run(48), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(bg.pixels, fb.pixels) << "no sprites: the frame is the background";

    // A hires band draws every character in standard mode with its full colour.
    const std::array<Band, 3> hires{{{view, 0, 1}, {view, 0, 1}, {view, 0, 1}}};
    Framebuffer hi;
    vic::render_frame(hi.view(), nullptr, hires, {}, LAYOUT_GAME);
    EXPECT_EQ(run(hi, 48, 50), colours({bg0, bg0, bg0, 13, 13, bg0, 13, 13}));
}

TEST(VicCharacters, EverythingOutsideTheVisiblePlayfieldIsBlack) {
    Scene scene;
    std::ranges::fill(scene.memory.screen, solid);
    std::ranges::fill(scene.memory.clouds, solid);
    std::ranges::fill(scene.memory.colour, 1);
    const Framebuffer fb = drawn(scene.view());
    for (std::size_t y = 0; y < 272; ++y) {
        for (std::size_t x = 0; x < 384; ++x) {
            const bool visible = x >= 40 && x < 344 && y >= 36 && y < 236;
            ASSERT_EQ(fb.pixels[y * 384 + x], visible ? colour(1) : black) << x << "," << y;
        }
    }
}

TEST(VicCharacters, BandsScrollIndependently) {
    Scene scene;
    scene.cell(10, 1, solid, 1);                    // status line: never scrolled
    scene.cell(10, 3, solid, 1);                    // cloud row
    scene.cell(10, 10, solid, 1);                   // playfield
    scene.memory.screen[3 * 40 + 10] = hires_bars;  // screen memory under the clouds is not drawn
    scene.memory.xscroll = 0xFB;                    // only the low three bits: 3
    scene.memory.sky_xscroll = 0x0D;                // 5
    const Framebuffer fb = drawn(scene.view());
    const struct {
        std::int64_t row, first;
    } cases[] = {{8, 80}, {15, 80}, {16, 85}, {24, 85}, {31, 85}, {39, 85}, {80, 83}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "display row " << c.row);
        if (c.row == 16 || c.row == 39) {
            // Rows of the bands without the solid cell: background only.
            EXPECT_EQ(run(fb, c.first, c.row), colours({bg0, bg0, bg0, bg0, bg0, bg0, bg0, bg0}));
            continue;
        }
        EXPECT_EQ(at(fb, c.first - 1, c.row), colour(bg0));
        EXPECT_EQ(run(fb, c.first, c.row), colours({1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(at(fb, c.first + 8, c.row), colour(bg0));
    }
}

TEST(VicCharacters, ScrolledPlayfieldLeavesItsFirstColumnsEmpty) {
    Scene scene;
    std::fill(scene.memory.screen.begin() + 200, scene.memory.screen.end(), solid);
    std::fill(scene.memory.colour.begin() + 200, scene.memory.colour.end(), 1);
    scene.memory.xscroll = 3;
    const RenderView view = scene.view();
    const std::array<Band, 3> bands{{{view, 0, 0}, {view, 0, 0}, {view, 3, 0}}};

    Framebuffer wide_open;
    const auto mask = vic::render_background(wide_open.view(), bands, full_width);
    const std::int64_t row = 100;
    EXPECT_EQ(run(wide_open, 0, row, 4),
              (std::vector<std::uint32_t>{black, black, black, colour(1)}));
    EXPECT_EQ(at(wide_open, 319, row), colour(1));  // cell 39 pixel 4; its last three dropped
    EXPECT_EQ(mask[100 * 320 + 2], 0);
    EXPECT_EQ(mask[100 * 320 + 3], 1);

    // In the game's layout columns 0..7 and 312..319 are black anyway; the mask keeps them.
    Framebuffer game;
    const auto game_mask = vic::render_background(game.view(), bands, LAYOUT_GAME);
    EXPECT_EQ(at(game, 7, row), black);
    EXPECT_EQ(at(game, 8, row), colour(1));
    EXPECT_EQ(at(game, 311, row), colour(1));
    EXPECT_EQ(at(game, 312, row), black);
    EXPECT_EQ(game_mask, mask);

    // Interpolated scrolls reach -4..8: a negative scroll drops the first pixels of cell 0.
    const std::array<Band, 3> back{{{view, 0, 0}, {view, 0, 0}, {view, -3, 0}}};
    Framebuffer neg;
    const auto neg_mask = vic::render_background(neg.view(), back, full_width);
    EXPECT_EQ(at(neg, 0, row), colour(1));
    EXPECT_EQ(at(neg, 316, row), colour(1));  // cell 39 pixel 7
    EXPECT_EQ(run(neg, 317, row, 3), (std::vector<std::uint32_t>{black, black, black}));
    EXPECT_EQ(neg_mask[100 * 320 + 317], 0);
}

TEST(VicCharacters, CloudRowsAlwaysComeFromTheLatchedCopy) {
    Scene scene;
    scene.cell(10, 2, cloud, 1);
    scene.memory.screen[2 * 40 + 10] = solid;
    scene.cell(10, 0, solid, 1);
    const RenderView view = scene.view();
    // Band 2 covers everything from display row 8: the cloud rows still read the copy.
    const VicLayout layout{36, 0, 8, 0, 320};
    const std::array<Band, 3> bands{{{view, 0, 0}, {view, 0, 0}, {view, 0, 0}}};
    Framebuffer fb;
    vic::render_frame(fb.view(), nullptr, bands, {}, layout);
    EXPECT_EQ(run(fb, 80, 16), colours({bg0, bg0, bg0, bg0, 1, 1, 1, 1}));
    EXPECT_EQ(run(fb, 80, 0), colours({1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(VicCharacters, MemoryBeyondShortListsReadsAsZero) {
    Scene scene;
    scene.cell(1, 6, solid, 1);
    scene.memory.screen.resize(240);        // ends inside character row 6
    scene.memory.colour.resize(241);        // colour of cell 240 still there
    scene.memory.clouds.clear();            // cloud rows: character 0
    scene.memory.chars.resize(2 * 8 + 4);   // character 2 has only four lines
    scene.memory.screen[237] = hires_bars;  // column 37 of row 5
    scene.memory.colour[237] = 1;
    scene.memory.chars[0] = 0xFF;             // character 0 line 0: drawn where codes are missing
    scene.solid_sprite(0, 255, 100, 100, 7);  // data at 16320..16382: inside
    scene.memory.sprite_mem.resize(255 * 64 + 30);  // lines 10.. cut off
    const Framebuffer fb = drawn(scene.view());

    EXPECT_EQ(run(fb, 296, 40), colours({1, bg0, 1, bg0, bg0, 1, 1, bg0}));  // character 2
    EXPECT_EQ(run(fb, 296, 44), colours({bg0, bg0, bg0, bg0, bg0, bg0, bg0, bg0}));
    EXPECT_EQ(run(fb, 8, 48), colours({0, 0, 0, 0, 0, 0, 0, 0}));  // code 0, colour 0, line 0
    EXPECT_EQ(run(fb, 8, 49), colours({bg0, bg0, bg0, bg0, bg0, bg0, bg0, bg0}));
    EXPECT_EQ(run(fb, 8, 24), colours({0, 0, 0, 0, 0, 0, 0, 0}));  // cloud row: code 0 line 0
    EXPECT_EQ(at(fb, 76, 50), colour(7));    // sprite line 0 (display row 50, column 76)
    EXPECT_EQ(at(fb, 76, 59), colour(7));    // line 9
    EXPECT_EQ(at(fb, 76, 60), colour(bg0));  // line 10: past the end, transparent
}

TEST(VicSprites, PlacedClippedAndCut) {
    struct Case {
        const char* what;
        std::int64_t x;
        std::uint8_t y;
        std::int64_t first_column;  // display column of the sprite's first pixel
        std::int64_t first_row;     // display row of its first line
    };
    const Case cases[] = {
        {"top left of the window", 24, 50, 0, 0},
        {"ninth x bit", 256 + 10, 60, 242, 10},
        {"rows above the window are skipped", 100, 40, 76, -10},
        {"rows below the window are skipped", 100, 240, 76, 190},
        {"right edge", 324, 80, 300, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.solid_sprite(3, 12, c.x, c.y, 1);
        const Framebuffer fb = drawn(scene.view());
        for (std::int64_t i = -1; i < 201; ++i) {
            for (std::int64_t e = -1; e < 321; ++e) {
                const bool inside_sprite = e >= c.first_column && e < c.first_column + 24 &&
                                           i >= c.first_row && i < c.first_row + 21;
                const bool visible = e >= 8 && e < 312 && i >= 0 && i < 200;
                const std::uint32_t expected = !visible        ? black
                                               : inside_sprite ? colour(1)
                                                               : colour(bg0);
                ASSERT_EQ(at(fb, e, i), expected) << e << "," << i;
            }
        }
    }
}

TEST(VicSprites, LinesAndMulticolourPairs) {
    Scene scene;
    // Line 0 standard marker; sprite 1 multicolour: pairs 00 01 10 11 | 11 00 00 00 | 00.
    scene.sprite(0, 20, 124, 90, 7, {{0x81, 0x00, 0x01}, {}, {0x40, 0, 0}});
    scene.sprite(1, 21, 224, 90, 7, {{0b00'01'10'11, 0b11'00'00'00, 0}});
    scene.memory.mmc = 0b10;
    const Framebuffer fb = drawn(scene.view());
    // Sprite 0 at display column 100, row 40.
    EXPECT_EQ(run(fb, 100, 40, 2), colours({7, bg0}));
    EXPECT_EQ(run(fb, 106, 40, 3), colours({bg0, 7, bg0}));
    EXPECT_EQ(run(fb, 122, 40, 3), colours({bg0, 7, bg0}));
    EXPECT_EQ(run(fb, 100, 41, 24), std::vector<std::uint32_t>(24, colour(bg0)));
    EXPECT_EQ(run(fb, 100, 42, 2), colours({bg0, 7}));
    // Sprite 1 at display column 200: 00 clear, 01 mc 0, 10 the sprite colour, 11 mc 1.
    EXPECT_EQ(run(fb, 200, 40, 12), colours({bg0, bg0, 10, 10, 7, 7, 2, 2, 2, 2, bg0, bg0}));
}

TEST(VicSprites, PriorityByListOrderAndForegroundMask) {
    Scene scene;
    scene.cell(20, 10, solid, 1);   // foreground at display columns 160..167, rows 80..87
    scene.cell(21, 10, pairs, 13);  // multicolour: 00 01 background, 10 11 foreground
    // Sprites 0 and 1 cover columns 150..173 of rows 70..90; sprite 0 is behind.
    scene.solid_sprite(0, 40, 174, 120, 2);
    scene.solid_sprite(1, 41, 174, 120, 7);
    scene.memory.mdp = 0b01;
    const Framebuffer fb = drawn(scene.view());
    EXPECT_EQ(at(fb, 150, 70), colour(2)) << "sprite 0 is on top over background";
    EXPECT_EQ(at(fb, 160, 80), colour(7)) << "sprite 1 shows where sprite 0 is hidden";

    // Only a behind sprite over the multicolour cell: pairs 00 and 01 show it.
    Scene alone;
    alone.cell(21, 10, pairs, 13);
    alone.solid_sprite(0, 40, 174, 120, 2);
    alone.memory.mdp = 0b01;
    const Framebuffer mc = drawn(alone.view());
    EXPECT_EQ(run(mc, 168, 80), colours({2, 2, 2, 2, bg2, bg2, 5, 5}));
}

TEST(VicSprites, DisabledAndFarRightSpritesAreNotDrawn) {
    Scene scene;
    scene.cell(12, 12, pairs, 10);
    const Framebuffer plain = drawn(scene.view());
    scene.solid_sprite(0, 40, 100, 100, 1);
    scene.solid_sprite(1, 41, 500, 100, 1);  // display column 476 without the wide picture
    scene.memory.me = 0b10;
    EXPECT_EQ(drawn(scene.view()).pixels, plain.pixels);
}

TEST(VicLayouts, AuthenticLayoutShiftsTheWindow) {
    Scene scene;
    std::fill(scene.memory.screen.begin() + 200, scene.memory.screen.end(), solid);
    std::fill(scene.memory.colour.begin() + 200, scene.memory.colour.end(), 1);
    scene.cell(0, 1, solid, 1);  // character row 1: rows 8..15
    const RenderView view = scene.view();
    const std::array<Band, 3> bands{{{view, 0, 0}, {view, 2, 0}, {view, 0, 0}}};
    Framebuffer fb;
    vic::render_frame(fb.view(), nullptr, bands, {}, LAYOUT_AUTHENTIC);
    EXPECT_EQ(fb.pixels[35 * 384 + 40], colour(bg0)) << "display row 0 at frame row 35";
    EXPECT_EQ(fb.pixels[34 * 384 + 40], black);
    // Display row 14 is band 0, row 15 already band 1 with its scroll of 2.
    EXPECT_EQ(run(fb, 7, 14, 2, LAYOUT_AUTHENTIC), colours({1, bg0}));
    EXPECT_EQ(run(fb, 7, 15, 4, LAYOUT_AUTHENTIC), colours({1, 1, 1, bg0}));
    EXPECT_EQ(at(fb, 6, 100, LAYOUT_AUTHENTIC), black);
    EXPECT_EQ(at(fb, 7, 100, LAYOUT_AUTHENTIC), colour(1));
    EXPECT_EQ(at(fb, 312, 100, LAYOUT_AUTHENTIC), colour(1));
    EXPECT_EQ(at(fb, 313, 100, LAYOUT_AUTHENTIC), black);
}

TEST(VicLayouts, FrameTooSmallOrLayoutPastTheWindowIsAnInternalError) {
    Scene scene;
    const RenderView view = scene.view();
    const std::array<Band, 3> bands{{{view, 0, 0}, {view, 0, 0}, {view, 0, 0}}};
    std::vector<std::uint32_t> small(384 * 235 + 351);
    EXPECT_THROW(vic::render_background(small, bands, LAYOUT_GAME), morvi::InternalError);
    small.push_back(0);
    EXPECT_NO_THROW(vic::render_background(small, bands, LAYOUT_GAME));
    Framebuffer fb;
    EXPECT_THROW(vic::render_background(fb.view(), bands, VicLayout{36, 16, 40, 8, 321}),
                 morvi::InternalError);
}

TEST(VicViews, SnapshotCopiesWhatTheViewBorrows) {
    Scene scene;
    scene.solid_sprite(2, 30, 77, 88, 5);
    scene.memory.xscroll = 3;
    scene.memory.mdp = 0x44;
    WideCells cells;
    cells.valid = true;
    cells.cells[3] = 0x8123;
    RenderView live = scene.view();
    live.wide = &cells;
    const ViewSnapshot snapshot = ViewSnapshot::from_view(live);
    cells.cells[3] = 0;  // the snapshot keeps its own copy
    EXPECT_EQ(snapshot.sprite_mem, scene.memory.sprite_mem);
    EXPECT_EQ(snapshot.clouds, scene.memory.clouds);
    ASSERT_TRUE(snapshot.wide.has_value());
    EXPECT_EQ(snapshot.wide->cells[3], 0x8123);
    EXPECT_EQ(snapshot.xy, scene.memory.xy);
    EXPECT_EQ(snapshot.mdp, 0x44);
    const RenderView again = RenderView::from_snapshot(snapshot);
    EXPECT_EQ(again.wide, &*snapshot.wide);
    EXPECT_EQ(again.screen.data(), snapshot.screen.data());
    EXPECT_EQ(drawn(again).pixels, drawn(scene.view()).pixels);
    EXPECT_EQ(RenderView::from_snapshot(scene.memory).wide, nullptr);
}

// --- frames between two ticks ---

Framebuffer between(const RenderView& older, const RenderView& newer, double alpha) {
    Framebuffer fb;
    vic::render_interpolated(fb.view(), nullptr, older, newer, alpha);
    return fb;
}

Framebuffer with_bands(const RenderView& status, const RenderView& sky, std::int32_t sky_scroll,
                       const RenderView& field, std::int32_t field_scroll,
                       std::span<const VicSprite> sprites = {}) {
    const std::array<Band, 3> bands{
        {{status, 0, 0}, {sky, sky_scroll, 0}, {field, field_scroll, 0}}};
    Framebuffer fb;
    vic::render_frame(fb.view(), nullptr, bands, sprites, LAYOUT_GAME);
    return fb;
}

// Two ticks whose screens differ everywhere, so that a frame shows which view each band uses.
struct TwoTicks {
    Scene older;
    Scene newer;

    TwoTicks() {
        for (std::size_t l = 0; l < 1000; ++l) {
            const auto code = static_cast<std::uint8_t>(l % 5);
            older.cell(l % 40, l / 40, code, static_cast<std::uint8_t>(1 + l % 15));
            newer.cell(l % 40, l / 40, static_cast<std::uint8_t>((l + 2) % 5),
                       static_cast<std::uint8_t>(15 - l % 15));
        }
        newer.memory.bg0 = 11;
    }
};

TEST(VicInterpolation, EndsDrawTheTicksThemselves) {
    TwoTicks ticks;
    ticks.older.memory.xscroll = 2;
    ticks.older.memory.sky_xscroll = 6;
    ticks.older.solid_sprite(0, 40, 100, 100, 1);
    ticks.older.solid_sprite(4, 41, 200, 150, 2);
    ticks.newer.memory.xscroll = 5;
    ticks.newer.memory.sky_xscroll = 1;
    ticks.newer.solid_sprite(0, 42, 130, 90, 3);
    ticks.newer.solid_sprite(5, 43, 60, 60, 4);
    const RenderView o = ticks.older.view();
    const RenderView n = ticks.newer.view();
    for (const double alpha : {-1.0, 0.0, std::nan("")}) {
        SCOPED_TRACE(alpha);
        EXPECT_EQ(between(o, n, alpha).pixels, drawn(o).pixels);
    }
    for (const double alpha : {1.0, 2.5}) {
        SCOPED_TRACE(alpha);
        EXPECT_EQ(between(o, n, alpha).pixels, drawn(n).pixels);
    }
}

TEST(VicInterpolation, FineScrollsMoveAcrossCharacterSteps) {
    struct Case {
        const char* what;
        std::uint8_t older_scroll, newer_scroll;
        double v;
        bool from_newer;
        std::int32_t scroll;
    };
    const Case cases[] = {
        {"1 to 7, a quarter: still the older view", 1, 7, 0.25, false, 1},
        {"1 to 7, three quarters: the newer view one character on", 1, 7, 0.75, true, 8},
        {"0 to 4, half way: the newer view, two pixels", 0, 4, 0.5, true, 2},
        {"7 to 3 at 0.4: the older view would need 9", 7, 3, 0.4, true, 1},
        {"5 to 3 at 0.6", 5, 3, 0.6, true, 4},
        {"high bits are not scroll", 0xF1, 0x07, 0.25, false, 1},
    };
    TwoTicks ticks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ticks.older.memory.xscroll = c.older_scroll;
        ticks.newer.memory.xscroll = c.newer_scroll;
        ticks.older.memory.sky_xscroll = c.older_scroll;
        ticks.newer.memory.sky_xscroll = c.newer_scroll;
        const RenderView o = ticks.older.view();
        const RenderView n = ticks.newer.view();
        const RenderView& base = c.v < 0.5 ? o : n;
        const RenderView& band = c.from_newer ? n : o;
        EXPECT_EQ(between(o, n, c.v).pixels,
                  with_bands(base, band, c.scroll, band, c.scroll).pixels);
    }
    // Scroll 8 on the newer screen is the older screen at scroll 0 when the playfield moved by
    // one character.
    Scene moved_older;
    Scene moved_newer;
    for (std::size_t l = 200; l < 1000; ++l) {
        const auto code = static_cast<std::uint8_t>(l % 5);
        moved_older.cell(l % 40, l / 40, code, 1);
        if (l % 40 != 0) moved_newer.cell(l % 40 - 1, l / 40, code, 1);
    }
    moved_older.memory.xscroll = 1;
    moved_newer.memory.xscroll = 7;
    EXPECT_EQ(between(moved_older.view(), moved_newer.view(), 0.75).pixels,
              with_bands(moved_older.view(), moved_older.view(), 0, moved_older.view(), 0).pixels);
}

TEST(VicInterpolation, SpritesMovePartOfTheWay) {
    struct Case {
        const char* what;
        std::int64_t older_x, newer_x;
        std::uint8_t older_y, newer_y;
        double v;
        std::int64_t x;
        std::uint8_t y;
    };
    const Case cases[] = {
        {"2.5 pixels round down to 2", 100, 105, 100, 100, 0.5, 102, 100},
        {"1.5 pixels round to 1", 100, 103, 100, 100, 0.5, 101, 100},
        {"0.5 pixels do not move", 100, 101, 100, 100, 0.5, 100, 100},
        {"leftwards", 100, 95, 100, 100, 0.5, 98, 100},
        {"up and across a ninth-bit step", 250, 262, 120, 100, 0.25, 253, 115},
        {"40 pixels still move", 100, 140, 100, 60, 0.75, 130, 70},
        {"41 pixels: the older place below one half", 100, 141, 100, 100, 0.4, 100, 100},
        {"41 pixels: the newer place from one half", 100, 141, 100, 100, 0.5, 141, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene older;
        Scene newer;
        older.solid_sprite(2, 40, c.older_x, c.older_y, 1);
        newer.solid_sprite(2, 41, c.newer_x, c.newer_y, 7);
        std::fill_n(newer.memory.sprite_mem.begin() + 41 * 64, 3, std::uint8_t{0x0F});
        const RenderView o = older.view();
        const RenderView n = newer.view();
        const RenderView& base = c.v < 0.5 ? o : n;
        VicSprite expected{base.sprite_mem,    c.x,   c.y,  base.mc, base.sprite_ptr[2],
                           base.sprite_col[2], false, false};
        const std::array<VicSprite, 1> sprites{expected};
        EXPECT_EQ(between(o, n, c.v).pixels, with_bands(base, base, 0, base, 0, sprites).pixels);
    }
}

TEST(VicInterpolation, SpritesOfOneTickOnlyShowInItsHalf) {
    Scene older;
    Scene newer;
    older.solid_sprite(1, 40, 100, 100, 1);
    newer.solid_sprite(6, 41, 200, 100, 2);
    const RenderView o = older.view();
    const RenderView n = newer.view();
    EXPECT_EQ(at(between(o, n, 0.49), 80, 60), colour(1));
    EXPECT_EQ(at(between(o, n, 0.49), 180, 60), colour(bg0));
    EXPECT_EQ(at(between(o, n, 0.5), 80, 60), colour(bg0));
    EXPECT_EQ(at(between(o, n, 0.5), 180, 60), colour(2));
}

TEST(VicInterpolation, WideViewsCountFarRightSpritesAsLeftOfTheWindow) {
    Scene older;
    Scene newer;
    older.solid_sprite(0, 40, 30, 100, 1);
    newer.solid_sprite(0, 40, 504, 100, 1);  // -8 in the wide picture: 38 pixels left
    const WideCells cells;
    RenderView o = older.view();
    RenderView n = newer.view();
    // Without side cells the sprite jumped 474 pixels: no interpolation, the older place.
    const Framebuffer apart = between(o, n, 0.25);
    EXPECT_EQ(at(apart, 8, 60), colour(1));
    EXPECT_EQ(at(apart, 29, 60), colour(1));
    EXPECT_EQ(at(apart, 30, 60), colour(bg0));
    o.wide = &cells;
    n.wide = &cells;
    // With them it moved 38 pixels left; a quarter of the way is 9 (9.5 rounds down).
    const Framebuffer fb = between(o, n, 0.25);
    EXPECT_EQ(at(fb, 8, 60), colour(1));
    EXPECT_EQ(at(fb, 20, 60), colour(1));
    EXPECT_EQ(at(fb, 21, 60), colour(bg0));
}

// --- views of a running game ---

// The test game's image in the game-data store, with 0x40 + s as stage s's background colour 2
// ($609B + s, s = 1..33; $609B itself holds 0x40).
std::vector<std::uint8_t> install_game(std::size_t image_size = 65536) {
    std::vector<std::uint8_t> image = testkit::TestGame().image();
    for (std::size_t s = 0; s <= 33; ++s) image[0x609B + s] = static_cast<std::uint8_t>(0x40 + s);
    GameData record;
    record.ingame.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image_size));
    record.collision_table.assign(256, 0);
    record.colortable.assign(256, 0);
    record.stage1_map.assign(5120, 0);
    record.stage_palettes.assign(132, 0);
    record.title_koala.assign(10001, 0);
    data::install_game_data(std::move(record));
    return image;
}

// A state as a tick leaves it: the character set latched from the VIC bank and distinct
// latched registers (the registers the game is writing hold other values).
GameState running_state(const std::vector<std::uint8_t>& image) {
    GameState state{morvi::Mem64(image)};
    auto& latched = state.en.vic_frame;
    std::copy_n(state.sprite_mem.begin(), 2048, latched.draw_chars.begin());
    latched.draw_xscroll = 5;
    latched.draw_sky_xscroll = 2;
    latched.draw_me = 0b101;
    latched.draw_mmc = 0b100;
    latched.draw_mdp = 0b001;
    latched.draw_ptr = {0x80, 1, 0x81, 3, 4, 5, 6, 7};
    latched.draw_col = {7, 1, 2, 3, 4, 5, 6, 8};
    latched.draw_xy[0] = 100;
    latched.draw_xy[1] = 150;
    latched.draw_xy[4] = 44;
    latched.draw_xy[5] = 130;
    latched.draw_xy[16] = 0b100;
    latched.me = 0xFF;
    latched.xy.fill(9);
    state.en.vic_bg0 = 6;
    state.en.vic_bg1 = 9;
    state.vic_bg2 = 3;
    state.vic_mc = {4, 5};
    state.stage = 5;
    return state;
}

TEST(VicViews, FromStateBorrowsTheStateAndTakesTheLatchedRegisters) {
    const auto image = install_game();
    GameState state = running_state(image);
    const RenderView view = RenderView::from_state(state);
    EXPECT_EQ(view.sprite_mem.data(), state.sprite_mem.data());
    EXPECT_EQ(view.sprite_mem.size(), 16384u);
    EXPECT_EQ(view.screen.data(), state.screen_ram.data());
    EXPECT_EQ(view.colour.data(), state.color_ram.data());
    EXPECT_EQ(view.chars.data(), state.en.vic_frame.draw_chars.data());
    EXPECT_EQ(view.clouds.data(), state.en.vic_frame.draw_clouds.data());
    EXPECT_EQ(view.clouds.size(), 120u);
    const auto& latched = state.en.vic_frame;
    EXPECT_EQ(view.sprite_ptr, latched.draw_ptr);
    EXPECT_EQ(view.sprite_col, latched.draw_col);
    EXPECT_EQ(view.xy, latched.draw_xy);
    EXPECT_EQ(view.me, 0b101);
    EXPECT_EQ(view.mmc, 0b100);
    EXPECT_EQ(view.mdp, 0b001);
    EXPECT_EQ(view.xscroll, 5);
    EXPECT_EQ(view.sky_xscroll, 2);
    EXPECT_EQ(view.bg0, 6);
    EXPECT_EQ(view.bg1, 9);
    EXPECT_EQ(view.wide, nullptr);
    EXPECT_EQ(view.mc, (std::array<std::uint8_t, 2>{10, 2}));
    EXPECT_EQ(view.bg2, 0x45) << "the stage table, not vic_bg2";
}

TEST(VicViews, BackgroundColour2AndSpriteMulticoloursByGame) {
    const auto image = install_game();
    struct Case {
        const char* what;
        std::uint32_t stage;
        bool title, ybx, engine_b;
        std::uint8_t bg2;
        std::array<std::uint8_t, 2> mc;
    };
    const Case cases[] = {
        {"stage 1", 1, false, false, false, 0x41, {10, 2}},
        {"stage 0 reads stage 1's entry", 0, false, false, false, 0x41, {10, 2}},
        {"stage 33", 33, false, false, false, 0x40 + 33, {10, 2}},
        {"stage 40 reads $60BC", 40, false, false, false, 0x40 + 33, {10, 2}},
        {"title screen: the register", 5, true, false, false, 3, {10, 2}},
        {"ybx: the register, the game's sprite colours", 5, false, true, false, 3, {10, 2}},
        {"engine B: the registers", 5, false, false, true, 3, {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState state = running_state(image);
        state.stage = c.stage;
        state.title_active = c.title;
        if (c.ybx) state.ybx.emplace();
        if (c.engine_b) state.engine_b.emplace();
        const RenderView view = RenderView::from_state(state);
        EXPECT_EQ(view.bg2, c.bg2);
        EXPECT_EQ(view.mc, c.mc);
    }
}

TEST(VicViews, ShortGameImageIsAnInternalError) {
    const auto image = install_game(0x609B + 5);
    GameState state = running_state(image);
    // The view reads the store's image, which is whole or an internal error, whichever stage's
    // colour it looks up.
    for (const int stage : {4, 5}) {
        state.stage = static_cast<std::uint8_t>(stage);
        EXPECT_THROW(RenderView::from_state(state), morvi::InternalError);
    }
    install_game();
}

TEST(VicViews, SnapshotOfAStateStandsAlone) {
    const auto image = install_game();
    GameState state = running_state(image);
    state.wide_k = 3;  // side columns on, but no cells computed for this frame
    state.screen_ram[300] = 7;
    const ViewSnapshot plain = ViewSnapshot::from_state(state);
    EXPECT_FALSE(plain.wide.has_value());
    EXPECT_EQ(RenderView::from_snapshot(plain).wide, nullptr);
    WideCells cells;
    cells.valid = true;
    const ViewSnapshot with_cells = ViewSnapshot::from_state(state, &cells);
    EXPECT_EQ(with_cells.wide, cells);

    const Framebuffer live = drawn(RenderView::from_state(state));
    state.screen_ram.fill(0);
    state.sprite_mem.assign(16384, 0xFF);
    state.en.vic_frame.draw_xy.fill(0);
    state.stage = 9;
    EXPECT_EQ(plain.bg2, 0x45);
    EXPECT_EQ(plain.screen[300], 7);
    EXPECT_EQ(drawn(RenderView::from_snapshot(plain)).pixels, live.pixels);
}

// Yellow pixels of the status line's two rows: the texts and numbers drawn in the game's font.
int status_ink(const Framebuffer& fb) {
    int ink = 0;
    for (std::int64_t i = 0; i < 16; ++i) {
        for (std::int64_t e = 0; e < 320; ++e) ink += at(fb, e, i) == colour(7) ? 1 : 0;
    }
    return ink;
}

// The test game's first stage as a new game shows it when play begins: the status line in the
// game's font, the clouds, the tiles and the player; written for a person to look at.
TEST(VicPicture, WritesTheTestGamesFirstStage) {
    testkit::install_game(testkit::TestGame());
    GameState state = GameState::new_at_stage(1);
    // The player's sprites reach the drawn registers on the third frame.
    for (int n = 0; n < 3; ++n) state.step(FrameInput{});
    ASSERT_TRUE(state.in_normal_play());
    Framebuffer fb;
    vic::render_view(fb.view(), nullptr, RenderView::from_state(state));
    EXPECT_EQ(at(fb, 8, 50), colour(6)) << "sky";
    EXPECT_GT(status_ink(fb), 200);
    EXPECT_EQ(state.en.vic_frame.draw_me & 7, 7) << "the player's three sprites are shown";
    const auto written = testkit::write_png(testkit::picture_folder() / "vic_test_game_stage1.png",
                                            fb.pixels, 384, 272);
    EXPECT_TRUE(written.has_value());
}

// A small scene for a person to look at: status line, clouds, a scrolled playfield, sprites.
TEST(VicPicture, WritesAScene) {
    Scene scene;
    scene.memory.bg0 = 14;
    scene.memory.bg1 = 9;
    scene.memory.bg2 = 5;
    const std::uint8_t brick[8] = {0xFF, 0x55, 0x55, 0xAA, 0xFF, 0x55, 0x55, 0xAA};
    std::ranges::copy(brick, scene.memory.chars.begin() + 6 * 8);
    const std::uint8_t puff[8] = {0x00, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x00, 0x00};
    std::ranges::copy(puff, scene.memory.chars.begin() + 7 * 8);
    for (std::size_t c = 0; c < 40; c += 3) scene.cell(c, 1, hires_bars, 1);
    for (std::size_t c = 2; c < 40; c += 7) scene.cell(c, 3, 7, 1);
    for (std::size_t c = 0; c < 40; ++c) {
        for (std::size_t r = 20; r < 25; ++r) scene.cell(c, r, 6, r == 20 ? 13 : 10);
        if (c % 9 < 3) scene.cell(c, 15, 6, 12);
    }
    scene.memory.xscroll = 3;
    scene.memory.sky_xscroll = 6;
    for (std::size_t n = 0; n < 8; ++n) {
        scene.solid_sprite(
            n, static_cast<std::uint8_t>(200 + n), static_cast<std::int64_t>(40 + 36 * n),
            static_cast<std::uint8_t>(170 - 8 * n), static_cast<std::uint8_t>(n + 1));
    }
    scene.memory.mmc = 0xF0;
    for (std::size_t n = 4; n < 8; ++n) {
        std::fill_n(scene.memory.sprite_mem.begin() + static_cast<std::ptrdiff_t>((200 + n) * 64),
                    63, std::uint8_t{0x1B});
    }
    const Framebuffer fb = drawn(scene.view());
    const auto written =
        testkit::write_png(testkit::picture_folder() / "vic_scene.png", fb.pixels, 384, 272);
    EXPECT_TRUE(written.has_value());
}

// The test game's first stage as the engine leaves it after 200 frames of play (the player
// walks right, jumping now and then, and stops short of the first pit), drawn from the game state
// alone; written for a person to look at.
TEST(VicPicture, WritesStageOneAfter200FramesOfPlay) {
    testkit::install_game(testkit::TestGame());
    GameState state = GameState::new_at_stage(1);
    for (std::uint64_t n = 0; n < 200; ++n) {
        FrameInput in;
        in.right = n < 150 ? 1 : 0;
        in.jump = n % 64 < 12 ? 1 : 0;
        state.step(in);
    }
    ASSERT_TRUE(state.in_normal_play());
    Framebuffer fb;
    vic::render_view(fb.view(), nullptr, RenderView::from_state(state));
    // The status line, the sky, the ground and the player's sprites give several colours.
    std::set<std::uint32_t> seen;
    for (std::int64_t i = 0; i < 200; ++i) {
        for (std::int64_t e = 8; e < 312; ++e) seen.insert(at(fb, e, i));
    }
    EXPECT_GE(seen.size(), 4u);
    EXPECT_GT(status_ink(fb), 200);
    EXPECT_EQ(state.en.vic_frame.draw_me & 7, 7) << "the player's three sprites are shown";
    const auto written = testkit::write_png(
        testkit::picture_folder() / "vic_test_game_stage1_played.png", fb.pixels, 384, 272);
    EXPECT_TRUE(written.has_value());
}

}  // namespace
