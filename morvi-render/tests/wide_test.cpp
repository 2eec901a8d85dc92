// The wide picture pixel by pixel: side cells from the game's columns, the map and the
// scrolled-out history; side panels and status-line groups drawn by the VIC renderer; and the
// 480 x 272 composition.
#include "morvi/render/wide.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "morvi/base/internal_error.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/framebuffer_tables.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"
#include "view_scene.hpp"

namespace {

using namespace scene;

constexpr std::uint8_t left_half = 5;  // 1111 0000 on every line

// ---------------------------------------------------------------- composition

// Every frame pixel distinct, so a misplaced copy shows.
std::vector<std::uint32_t> pattern_frame() {
    std::vector<std::uint32_t> frame(384 * 272);
    for (std::size_t y = 0; y < 272; ++y) {
        for (std::size_t x = 0; x < 384; ++x) {
            frame[y * 384 + x] = 0xFF000000u | static_cast<std::uint32_t>(y << 12 | x);
        }
    }
    return frame;
}

WidePanels pattern_panels() {
    WidePanels panels;
    for (std::size_t i = 0; i < panels.left.size(); ++i) {
        panels.left[i] = 0xFE000000u | static_cast<std::uint32_t>(i);
        panels.right[i] = 0xFD000000u | static_cast<std::uint32_t>(i);
    }
    return panels;
}

std::uint32_t wide_at(const WidePicture& picture, std::size_t x, std::size_t y) {
    return picture.pixels[y * 480 + x];
}

TEST(WideCompose, PiecesOfEveryRow) {
    const auto frame = pattern_frame();
    const WidePanels panels = pattern_panels();
    WidePicture picture;
    wide::compose_picture(picture, frame, panels);
    ASSERT_EQ(picture.pixels.size(), 480u * 272u);
    for (const std::size_t y : {0u, 35u, 236u, 271u}) {
        SCOPED_TRACE(y);
        for (std::size_t x = 0; x < 48; ++x) {
            EXPECT_EQ(wide_at(picture, x, y), black);
            EXPECT_EQ(wide_at(picture, 432 + x, y), black);
        }
        for (std::size_t x = 0; x < 384; ++x)
            EXPECT_EQ(wide_at(picture, 48 + x, y), frame[y * 384 + x]);
    }
    // Without groups the status rows are composed like the playfield rows.
    for (const std::size_t y : {36u, 51u, 52u, 235u}) {
        SCOPED_TRACE(y);
        const std::size_t p = y - 36;
        for (std::size_t x = 0; x < 40; ++x) EXPECT_EQ(wide_at(picture, x, y), frame[y * 384 + x]);
        for (std::size_t x = 0; x < 48; ++x) {
            EXPECT_EQ(wide_at(picture, 40 + x, y), panels.left[p * 48 + x]);
            EXPECT_EQ(wide_at(picture, 392 + x, y), panels.right[p * 48 + x]);
        }
        for (std::size_t x = 40; x < 344; ++x) {
            EXPECT_EQ(wide_at(picture, x + 48, y), frame[y * 384 + x]);
        }
        for (std::size_t x = 344; x < 384; ++x) {
            EXPECT_EQ(wide_at(picture, x + 96, y), frame[y * 384 + x]);
        }
    }
}

TEST(WideCompose, StatusGroupsSpreadOverTheWiderLine) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;
        bool narrow;
        std::vector<std::size_t> starts;  // wide x of each group
    };
    // Widths 48, 64 and 32 pixels.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> three{{1, 6}, {8, 15}, {20, 23}};
    const Case cases[] = {
        {"three groups", three, false, {48, 216, 400}},
        {"three groups, narrow", three, true, {72, 216, 376}},
        {"one group is not centred", {{10, 12}}, false, {48}},
        {"one group, narrow", {{10, 12}}, true, {72}},
        {"wider than the span: packed", {{1, 20}, {10, 38}}, true, {72, 232}},
    };
    const auto frame = pattern_frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidePanels panels = pattern_panels();
        panels.hud_groups = c.groups;
        panels.narrow = c.narrow;
        panels.background = 0xFF123456;
        WidePicture picture;
        wide::compose_picture(picture, frame, panels);
        std::vector<bool> covered(480, false);
        for (std::size_t g = 0; g < c.groups.size(); ++g) {
            const auto [first, last] = c.groups[g];
            const std::size_t w = 8 * (last - first + 1);
            for (std::size_t y = 36; y < 52; ++y) {
                for (std::size_t i = 0; i < w; ++i) {
                    // The frame's status line as the first composition placed it.
                    const std::size_t frame_x = 32 + 8 * first + i;
                    ASSERT_EQ(wide_at(picture, c.starts[g] + i, y), frame[y * 384 + frame_x])
                        << "group " << g << " pixel " << i << " row " << y;
                }
            }
            for (std::size_t i = 0; i < w; ++i) covered[c.starts[g] + i] = true;
        }
        for (std::size_t y = 36; y < 52; ++y) {
            for (std::size_t x = 40; x < 440; ++x) {
                if (!covered[x]) {
                    ASSERT_EQ(wide_at(picture, x, y), 0xFF123456u) << x << "," << y;
                }
            }
            EXPECT_EQ(wide_at(picture, 39, y), frame[y * 384 + 39]);
            if (!covered[440]) {
                EXPECT_EQ(wide_at(picture, 440, y), frame[y * 384 + 344]);
            }
        }
        // The playfield below is untouched.
        EXPECT_EQ(wide_at(picture, 40, 52), panels.left[16 * 48]);
    }
}

TEST(WideCompose, ShortFrameOrPanelIsAnInternalError) {
    WidePicture picture;
    const auto frame = pattern_frame();
    WidePanels panels;
    EXPECT_THROW(wide::compose_picture(picture, std::span(frame).first(384 * 272 - 1), panels),
                 morvi::InternalError);
    panels.right.resize(48 * 199);
    EXPECT_THROW(wide::compose_picture(picture, frame, panels), morvi::InternalError);
}

// ---------------------------------------------------------------- side panels

// The renderer's test scene with one more character, whose left half is set.
struct Scene : scene::Scene {
    Scene() { character(left_half, 0xF0); }
};

// Side cell of playfield row r: left c = 0..6 (6 next to the screen), right 7..13 for c = 0..6.
void side(WideCells& cells, std::size_t r, std::size_t c, std::uint8_t code, std::uint8_t col) {
    const std::size_t index = c < 7 ? r * 7 + c : 140 + r * 7 + (c - 7);
    cells.cells[index] = static_cast<std::uint16_t>(0x8000 | col << 8 | code);
}

WidePanels panels_of(const RenderView& view, bool dim = false) {
    Framebuffer fb;
    WidePanels panels;
    panels.dim = dim;
    vic::render_view(fb.view(), &panels, view);
    return panels;
}

std::uint32_t left_at(const WidePanels& p, std::size_t x, std::size_t r) {
    return p.left[r * 48 + x];
}
std::uint32_t right_at(const WidePanels& p, std::size_t x, std::size_t r) {
    return p.right[r * 48 + x];
}

TEST(WidePanels, StatusLineGroups) {
    using Groups = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> row0, row1;  // non-blank columns of status rows 0 and 1
        Groups groups;
    };
    const Case cases[] = {
        {"three groups",
         {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 25},
         {},
         {{1, 5}, {8, 12}, {20, 25}}},
        {"the second row counts, one blank column joins",
         {1, 3},
         {8, 10, 30},
         {{1, 3}, {8, 10}, {30, 30}}},
        {"two blank columns part", {1, 4, 7, 10}, {}, {{1, 1}, {4, 4}, {7, 7}, {10, 10}}},
        {"a text reaching column 39", {1, 8, 20, 39}, {}, {}},
        {"a text at column 0", {0, 8, 20}, {}, {}},
        {"a group 12 columns long", {1, 8, 20, 22, 24, 26, 28, 30, 32}, {}, {}},
        {"a group 11 columns long",
         {1, 8, 20, 22, 24, 26, 28, 30, 31},
         {},
         {{1, 1}, {8, 8}, {20, 31}}},
        {"two groups", {1, 8}, {}, {}},
        {"nine groups", {1, 4, 7, 10, 13, 16, 19, 22, 25}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        // Code 32 is blank as 0 is.
        for (std::size_t col = 0; col < 80; ++col) scene.memory.screen[col] = 32;
        for (const auto col : c.row0) scene.memory.screen[col] = 0x41;
        for (const auto col : c.row1) scene.memory.screen[40 + col] = 0x01;
        scene.memory.bg0 = 2;
        WidePanels panels;
        panels.hud_groups = {{5, 6}};
        Framebuffer fb;
        vic::render_view(fb.view(), &panels, RenderView::from_snapshot(scene.memory));
        EXPECT_EQ(panels.hud_groups, c.groups);
        EXPECT_EQ(panels.background, colour(2));
    }
    // A screen too short for the status line gives no groups.
    Scene scene;
    scene.memory.screen.assign(79, 0x41);
    EXPECT_TRUE(panels_of(RenderView::from_snapshot(scene.memory)).hud_groups.empty());
}

TEST(WidePanels, CharactersBesideTheScreen) {
    Scene scene;
    scene.memory.xscroll = 0;
    scene.memory.sky_xscroll = 3;
    // Status rows: background only. Cloud rows wrap round: columns k mod 39.
    scene.cell(34, 2, solid, 5);       // left panel, k = -5 -> column 34
    scene.cell(1, 3, solid, 4);        // right panel at scroll 3: k = 40 -> column 1
    scene.cell(0, 10, left_half, 1);   // screen column 0 continues into the left panel
    scene.cell(39, 10, left_half, 2);  // screen column 39 into the right one
    WideCells cells;
    cells.valid = true;
    side(cells, 5, 6, solid, 3);  // row 10, next to column 0
    side(cells, 5, 2, solid, 4);  // row 10, the farthest left cell the panel shows
    side(cells, 5, 7, left_half, 7);
    side(cells, 5, 11, solid, 8);     // multicolour: pairs 11 in colour 0
    cells.cells[6 * 7 + 6] = 0x0101;  // row 11: no bit 15 gives colour 0 without decoding
    RenderView view = RenderView::from_snapshot(scene.memory);
    view.wide = &cells;
    const WidePanels p = panels_of(view);

    for (std::size_t x = 0; x < 48; ++x) {
        EXPECT_EQ(left_at(p, x, 0), colour(bg0));
        EXPECT_EQ(right_at(p, x, 15), colour(bg0));
    }
    // Left panel: display column -40 + x, less the band's scroll 3, gives k.
    // Row 16 (cloud row 2), x = 3..10: q = -40..-33, k = -5 -> column 34.
    for (std::size_t x = 3; x < 11; ++x) EXPECT_EQ(left_at(p, x, 16), colour(5)) << x;
    EXPECT_EQ(left_at(p, 11, 16), colour(bg0));
    // Row 24 (cloud row 3), right panel: q = 312 + x - 3, k = 40 -> column 1 for x = 11..18.
    for (std::size_t x = 11; x < 19; ++x) EXPECT_EQ(right_at(p, x, 24), colour(4)) << x;
    EXPECT_EQ(right_at(p, 10, 24), colour(bg0));

    // Playfield row 10 at scroll 0: left panel x = 8 m + p shows side column 2 + m ...
    const std::size_t r = 80;
    for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(left_at(p, x, r), colour(4));
    // Side cells that hold nothing are colour 0, not the background.
    for (std::size_t x = 8; x < 32; ++x) EXPECT_EQ(left_at(p, x, r), colour(0)) << x;
    for (std::size_t x = 32; x < 40; ++x) EXPECT_EQ(left_at(p, x, r), colour(3));
    // ... and the last eight pixels screen column 0 itself, which the frame hides.
    for (std::size_t x = 40; x < 44; ++x) EXPECT_EQ(left_at(p, x, r), colour(1));
    for (std::size_t x = 44; x < 48; ++x) EXPECT_EQ(left_at(p, x, r), colour(bg0));
    // Right panel: screen column 39 at x = 0..7, then side columns 0..4.
    for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(right_at(p, x, r), colour(2));
    for (std::size_t x = 8; x < 12; ++x) EXPECT_EQ(right_at(p, x, r), colour(7));
    for (std::size_t x = 12; x < 16; ++x) EXPECT_EQ(right_at(p, x, r), colour(bg0));
    for (std::size_t x = 40; x < 48; ++x) EXPECT_EQ(right_at(p, x, r), colour(0)) << x;
    // Row 11: a solid white character without bit 15 is not drawn.
    for (std::size_t x = 32; x < 40; ++x) EXPECT_EQ(left_at(p, x, 88), colour(0));

    // Invalid cells: character 0 in colour 0 on the background beside the playfield.
    scene.memory.chars[3] = 0x0F;  // line 3 of character 0
    cells.valid = false;
    RenderView invalid = RenderView::from_snapshot(scene.memory);
    invalid.wide = &cells;
    const WidePanels q = panels_of(invalid);
    EXPECT_EQ(left_at(q, 0, 83), colour(bg0));
    EXPECT_EQ(left_at(q, 4, 83), colour(0));
    EXPECT_EQ(left_at(q, 4, 82), colour(bg0));
    EXPECT_EQ(right_at(q, 12, 83), colour(0));
}

TEST(WidePanels, ScrollsUseSideColumnsOneToSixAndZeroToFour) {
    WideCells cells;
    cells.valid = true;
    // Colours 1..7 on each side, so that every cell draws in standard mode.
    for (std::size_t c = 0; c < 14; ++c)
        side(cells, 0, c, solid, static_cast<std::uint8_t>(c % 7 + 1));
    for (const std::uint8_t s : {std::uint8_t{0}, std::uint8_t{7}}) {
        SCOPED_TRACE(int{s});
        Scene scene;
        scene.memory.xscroll = s;
        RenderView view = RenderView::from_snapshot(scene.memory);
        view.wide = &cells;
        const WidePanels p = panels_of(view);
        // Left: the first pixel shows side column 2 at scroll 0 and 1 at scroll 7.
        EXPECT_EQ(left_at(p, 0, 40), colour(s == 0 ? 3 : 2));
        // Right: the last pixel shows side column 4 at both ends of the scroll.
        EXPECT_EQ(right_at(p, 47, 40), colour(5));
        EXPECT_EQ(right_at(p, 8 + s, 40), colour(1));
    }
}

TEST(WidePanels, SpritesReachThePanels) {
    Scene scene;
    scene.cell(0, 12, solid, 1);                   // under the left panel's last eight columns
    scene.solid_sprite(0, 200, 500, 100, 7);       // x -12: display columns -36..-13
    scene.solid_sprite(1, 201, 24 + 300, 130, 5);  // display 300..323: the right panel's 0..11
    scene.solid_sprite(2, 202, 20, 146, 4);        // behind, over the foreground of column 0
    scene.memory.mdp = 0b100;
    WideCells cells;
    cells.valid = true;
    RenderView view = RenderView::from_snapshot(scene.memory);
    view.wide = &cells;
    const WidePanels p = panels_of(view);
    for (std::size_t x = 0; x < 48; ++x) {
        const bool in = x >= 4 && x <= 27;
        // Beside it empty side cells, and screen column 0 (empty) on the background.
        const std::uint32_t beside = x < 40 ? colour(0) : colour(bg0);
        EXPECT_EQ(left_at(p, x, 50), in ? colour(7) : beside) << x;
        EXPECT_EQ(left_at(p, x, 70), in ? colour(7) : beside) << x;
    }
    EXPECT_NE(left_at(p, 10, 71), colour(7));
    for (std::size_t x = 0; x < 12; ++x) EXPECT_EQ(right_at(p, x, 80), colour(5)) << x;
    EXPECT_NE(right_at(p, 12, 80), colour(5));
    // Sprite 2 (behind) spans display columns -4..19 on rows 96..116: screen column 0's
    // foreground on rows 96..103 hides it in the panel too, and it shows beside and below.
    EXPECT_EQ(left_at(p, 36, 100), colour(4));
    EXPECT_EQ(left_at(p, 40, 100), colour(1));
    EXPECT_EQ(left_at(p, 47, 100), colour(1));
    EXPECT_EQ(left_at(p, 40, 110), colour(4));
    // Without side cells the sprite at x 500 lies far right and reaches no panel.
    RenderView plain = RenderView::from_snapshot(scene.memory);
    const WidePanels q = panels_of(plain);
    EXPECT_NE(left_at(q, 10, 50), colour(7));
}

TEST(WidePanels, BehindSpriteIsHiddenByForegroundPanelPixels) {
    Scene scene;
    WideCells cells;
    cells.valid = true;
    side(cells, 5, 4, left_half, 1);  // row 10, display columns -24..-17: -24..-21 foreground
    scene.solid_sprite(0, 200, 496, 50 + 80, 7);  // x -16: display -40..-17
    scene.memory.mdp = 1;
    RenderView view = RenderView::from_snapshot(scene.memory);
    view.wide = &cells;
    const WidePanels p = panels_of(view);
    EXPECT_EQ(left_at(p, 15, 80), colour(7));
    for (std::size_t x = 16; x < 20; ++x) EXPECT_EQ(left_at(p, x, 80), colour(1)) << x;
    for (std::size_t x = 20; x < 24; ++x) EXPECT_EQ(left_at(p, x, 80), colour(7)) << x;
}

TEST(WidePanels, DimmedColours) {
    Scene scene;
    WideCells cells;
    cells.valid = true;
    side(cells, 0, 6, solid, 1);
    scene.solid_sprite(0, 200, 24 - 30 + 512, 50 + 100, 13);  // display -30..-7
    RenderView view = RenderView::from_snapshot(scene.memory);
    view.wide = &cells;
    const WidePanels p = panels_of(view, true);
    EXPECT_EQ(left_at(p, 35, 40), colour(11)) << "white drawn dark grey";
    EXPECT_EQ(left_at(p, 0, 20), colour(DIM_COLOURS[bg0]));
    EXPECT_EQ(left_at(p, 0, 0), colour(DIM_COLOURS[bg0]));
    EXPECT_EQ(left_at(p, 20, 100), colour(DIM_COLOURS[13]));
    // The status line laid out over the panels dims as the frame's own status row does.
    EXPECT_EQ(p.background, colour(DIM_COLOURS[bg0]));
    EXPECT_EQ(panels_of(view).background, colour(bg0));
    EXPECT_EQ(DIM_COLOURS,
              (std::array<std::uint8_t, 16>{0, 11, 0, 6, 0, 11, 0, 8, 9, 0, 2, 0, 11, 5, 6, 12}));
}

TEST(WidePanels, ShortPanelIsAnInternalError) {
    Scene scene;
    Framebuffer fb;
    WidePanels panels;
    panels.left.resize(9599);
    EXPECT_THROW(vic::render_view(fb.view(), &panels, RenderView::from_snapshot(scene.memory)),
                 morvi::InternalError);
}

// ---------------------------------------------------------------- side cells

// A map whose columns all differ, so that it matches the playfield at one base only.
std::uint8_t map_byte(std::size_t r, std::size_t n) {
    return static_cast<std::uint8_t>(1 + (n * 7 + r * 3) % 200);
}

// A state showing map columns b - 39 .. b at screen columns 0..39, as the game left it.
GameState state_at(int b) {
    GameState s;
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t n = 0; n < 256; ++n) s.current_map[r * 256 + n] = map_byte(r, n);
    }
    s.map_column = static_cast<std::uint8_t>(b & 255);
    s.column_scroll_pending = false;
    s.stage = 3;
    s.wide_k = 6;
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t k = 0; k < 40; ++k) {
            const std::size_t n = static_cast<std::size_t>(b - 39 + static_cast<int>(k)) & 255;
            s.screen_ram[200 + r * 40 + k] = map_byte(r, n);
            s.color_ram[200 + r * 40 + k] = TILE_COLOURS[map_byte(r, n)];
        }
    }
    return s;
}

std::uint16_t map_cell(std::size_t r, std::size_t n) {
    return static_cast<std::uint16_t>(0x8000 | (TILE_COLOURS[map_byte(r, n)] & 15) << 8 |
                                      map_byte(r, n));
}

std::uint16_t left_cell(const WideCells& w, std::size_t r, std::size_t c) {
    return w.cells[r * 7 + c];
}
std::uint16_t right_cell(const WideCells& w, std::size_t r, std::size_t c) {
    return w.cells[140 + r * 7 + c];
}

TEST(WideSideCells, SixtyPercentMatchesAreEnough) {
    for (const auto& [wrong, valid] : {std::pair{320, true}, std::pair{328, false}}) {
        SCOPED_TRACE(wrong);
        GameState s = state_at(100);
        s.wide_k = 0;  // history path
        for (int k = 0; k < wrong; ++k) s.screen_ram[200 + static_cast<std::size_t>(k)] = 250;
        const WideCells w = wide::side_cells(s, ColumnHistory{});
        EXPECT_EQ(w.valid, valid);
        if (valid) {
            EXPECT_EQ(right_cell(w, 0, 0), map_cell(0, 101));
        } else {
            EXPECT_EQ(w, WideCells{});
        }
    }
    GameState s = state_at(100);
    s.current_map.resize(5119);
    EXPECT_FALSE(wide::side_cells(s, ColumnHistory{}).valid);
    // Nothing compared at all: a blank screen on a blank map.
    GameState blank;
    blank.wide_k = 6;
    EXPECT_FALSE(wide::side_cells(blank, ColumnHistory{}).valid);
}

TEST(WideSideCells, GamePathTakesTheGamesColumns) {
    GameState s = state_at(100);
    s.wide_left = {{}, {}, {}};
    s.wide_left_colour = {{}, {}};
    for (std::size_t e = 0; e < 3; ++e) {
        s.wide_left[e].fill(static_cast<std::uint8_t>(0x60 + e));
        if (e < 2) s.wide_left_colour[e].fill(static_cast<std::uint8_t>(0x10 + e));
    }
    s.wide_right = {{103, 4, 0x77, 0x2A}, {103, 4, 0x78, 0x05}};
    const WideCells w = wide::side_cells(s, ColumnHistory{});
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(left_cell(w, 0, 6), 0x8060);  // entry 0 next to the screen, colour & 15
    EXPECT_EQ(left_cell(w, 0, 5), 0x8161);
    // Entry 2 has no colour column: the tile colour; it repeats outwards.
    const std::uint16_t oldest =
        static_cast<std::uint16_t>(0x8000 | (TILE_COLOURS[0x62] & 15) << 8 | 0x62);
    EXPECT_EQ(left_cell(w, 0, 4), oldest);
    EXPECT_EQ(left_cell(w, 19, 0), oldest);
    // Right: the map from column 101 on, with the first pending change.
    EXPECT_EQ(right_cell(w, 0, 0), map_cell(0, 101));
    EXPECT_EQ(right_cell(w, 4, 2), 0x8A77);
    EXPECT_EQ(right_cell(w, 5, 2), map_cell(5, 103));
    EXPECT_EQ(right_cell(w, 19, 6), map_cell(19, 107));

    // No stored columns: every left cell repeats screen column 0.
    s.wide_left.clear();
    s.color_ram[200 + 40 * 3] = 0xF5;
    const WideCells edge = wide::side_cells(s, ColumnHistory{});
    EXPECT_EQ(left_cell(edge, 3, 0), 0x8500 | map_byte(3, 61));

    // A pending column scroll moves the base one back: the screen then matches u itself.
    GameState pending = state_at(100);
    pending.map_column = 101;
    pending.column_scroll_pending = true;
    pending.wide_left = {{}};
    pending.wide_left[0].fill(0x33);
    EXPECT_EQ(left_cell(wide::side_cells(pending, ColumnHistory{}), 0, 6) & 0xFF, 0x33);
}

TEST(WideSideCells, HistoryPathWhereTheGameCannotBeTrusted) {
    struct Case {
        const char* what;
        void (*change)(GameState&);
        int base;
    };
    const Case cases[] = {
        {"the playfield matches u - 1 better than u, even with side columns on",
         [](GameState& s) { s.map_column = 101; }, 100},
        {"the playfield matches u + 1", [](GameState& s) { s.map_column = 99; }, 100},
        {"the bonus room's saved column",
         [](GameState& s) {
             s.map_column = 20;
             s.chk[4] = 100;
         },
         100},
        {"side columns off", [](GameState& s) { s.wide_k = 0; }, 100},
        {"the last stage", [](GameState& s) { s.stage = 34; }, 100},
        {"the last stage of ybx",
         [](GameState& s) {
             s.stage = 66;
             s.ybx.emplace();
         },
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = state_at(100);
        s.wide_left = {{}};
        s.wide_left[0].fill(0x33);
        c.change(s);
        const WideCells w = wide::side_cells(s, ColumnHistory{});
        ASSERT_TRUE(w.valid);
        // Map columns b - 46 .. b - 40 on the left, b + 1 .. b + 7 on the right.
        for (std::size_t col = 0; col < 7; ++col) {
            EXPECT_EQ(left_cell(w, 7, col),
                      map_cell(7, static_cast<std::size_t>(c.base) - 46 + col));
            EXPECT_EQ(right_cell(w, 7, col),
                      map_cell(7, static_cast<std::size_t>(c.base) + 1 + col));
        }
    }
    // Not the last stage on ybx at 34: the game's columns.
    GameState s = state_at(100);
    s.stage = 34;
    s.ybx.emplace();
    s.wide_left = {{}};
    s.wide_left[0].fill(0x33);
    EXPECT_EQ(left_cell(wide::side_cells(s, ColumnHistory{}), 0, 6) & 0xFF, 0x33);
    // The map's left edge clamps at column 0; the right side wraps round the map.
    GameState low = state_at(41);
    low.wide_k = 0;
    const WideCells w = wide::side_cells(low, ColumnHistory{});
    EXPECT_EQ(left_cell(w, 0, 0), map_cell(0, 0));
    EXPECT_EQ(left_cell(w, 0, 6), map_cell(0, 1));
    GameState high = state_at(255);
    high.wide_k = 0;
    EXPECT_EQ(right_cell(wide::side_cells(high, ColumnHistory{}), 2, 3), map_cell(2, 3));
}

// The screen one character further right through the map, as the game scrolls it.
void scroll_to(GameState& s, int b) {
    const GameState moved = state_at(b);
    s.screen_ram = moved.screen_ram;
    s.color_ram = moved.color_ram;
    s.map_column = moved.map_column;
}

TEST(WideHistory, RingsFollowTheScroll) {
    GameState s = state_at(100);
    s.wide_k = 0;
    ColumnHistory h;
    wide::update_history(h, s);
    EXPECT_TRUE(h.has_prev);
    EXPECT_TRUE(h.left_ring.empty());
    // A column that the map does not hold, to see where it comes from.
    s.screen_ram[200 + 40 * 2] = 0xEE;
    wide::update_history(h, s);  // not moved: stored, rings stay
    scroll_to(s, 101);
    wide::update_history(h, s);
    ASSERT_EQ(h.left_ring.size(), 1u);
    EXPECT_EQ(h.left_ring[0][2], (TILE_COLOURS[map_byte(2, 61)] & 15) << 8 | 0xEE);
    EXPECT_EQ(h.left_ring[0][3], (TILE_COLOURS[map_byte(3, 61)] & 15) << 8 | map_byte(3, 61));
    const WideCells w = wide::side_cells(s, h);
    EXPECT_EQ(left_cell(w, 2, 6), 0x8000 | h.left_ring[0][2]);
    EXPECT_EQ(left_cell(w, 2, 5), map_cell(2, 101 - 46 + 5));

    for (int b = 102; b <= 108; ++b) {
        scroll_to(s, b);
        wide::update_history(h, s);
    }
    EXPECT_EQ(h.left_ring.size(), 7u) << "eight moves keep seven columns";
    EXPECT_EQ(h.left_ring[0][0], map_cell(0, 68) & 0x7FFF);
    EXPECT_EQ(h.left_ring[6][0], map_cell(0, 62) & 0x7FFF);

    // Back one: the old column 39 goes to the right ring, the newest left column is dropped.
    scroll_to(s, 107);
    wide::update_history(h, s);
    EXPECT_EQ(h.left_ring.size(), 6u);
    ASSERT_EQ(h.right_ring.size(), 1u);
    EXPECT_EQ(h.right_ring[0][0], map_cell(0, 108) & 0x7FFF);
    EXPECT_EQ(right_cell(wide::side_cells(s, h), 0, 0), map_cell(0, 108));

    // A jump of two empties both rings; so does a change of stage.
    scroll_to(s, 109);
    wide::update_history(h, s);
    EXPECT_TRUE(h.left_ring.empty());
    EXPECT_TRUE(h.right_ring.empty());
    scroll_to(s, 110);
    wide::update_history(h, s);
    EXPECT_EQ(h.left_ring.size(), 1u);
    s.stage = 4;
    scroll_to(s, 111);
    wide::update_history(h, s);
    EXPECT_TRUE(h.left_ring.empty());
    EXPECT_EQ(h.prev_stage, 4u);
    EXPECT_EQ(h.prev_position, 111u);

    // Position wraps round the map: 255 to 0 is one step right.
    GameState wrap = state_at(255);
    ColumnHistory hw;
    wide::update_history(hw, wrap);
    scroll_to(wrap, 256);
    wide::update_history(hw, wrap);
    EXPECT_EQ(hw.left_ring.size(), 1u);
}

TEST(WideHistory, CaptureColumnNeedsTheWholePlayfield) {
    std::vector<std::uint16_t> cells(800);
    for (std::size_t k = 0; k < 800; ++k) cells[k] = static_cast<std::uint16_t>(k);
    const auto column = wide::capture_column(cells, 39);
    EXPECT_EQ(column[0], 39);
    EXPECT_EQ(column[19], 799);
    EXPECT_THROW(wide::capture_column(std::span(cells).first(799), 39), morvi::InternalError);
}

// ---------------------------------------------------------------- a picture to look at

// The test game's image in the game-data store, for the stage colours of a live view.
std::vector<std::uint8_t> install_test_image() {
    std::vector<std::uint8_t> image = testkit::TestGame().image();
    testkit::install_image(image);
    return image;
}

// Stage 1 of the test game in the wide picture: the screen shows map columns 21..60, the game's
// left columns hold 20 down to 7 as a stage start leaves them, a platform runs on into the
// right panel and a sprite stands in the left one. The state is filled by hand; written for a
// person to look at.
TEST(WidePicture, WritesTheTestGamesFirstStage) {
    const auto image = install_test_image();
    const testkit::TestGame game;
    GameState state{morvi::Mem64(image)};
    state.stage = 1;
    state.wide_k = 6;
    state.map_column = 60;
    state.column_scroll_pending = false;
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t n = 0; n < 256; ++n) state.current_map[r * 256 + n] = game.map_cell(r, n);
    }
    state.screen_ram.fill(0);
    state.color_ram.fill(0);
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t k = 0; k < 40; ++k) {
            const std::uint8_t code = game.map_cell(r, 21 + k);
            state.screen_ram[(5 + r) * 40 + k] = code;
            state.color_ram[(5 + r) * 40 + k] = TILE_COLOURS[code];
        }
    }
    state.wide_left.clear();
    state.wide_left_colour.clear();
    for (std::size_t j = 0; j < 14; ++j) {
        std::array<std::uint8_t, 20> column{};
        std::array<std::uint8_t, 20> colours{};
        for (std::size_t r = 0; r < 20; ++r) {
            column[r] = game.map_cell(r, 20 - j);
            colours[r] = TILE_COLOURS[column[r]];
        }
        state.wide_left.push_back(column);
        state.wide_left_colour.push_back(colours);
    }

    // The game's own character set, as the main logic latches it from the VIC bank.
    auto& chars = state.en.vic_frame.draw_chars;
    std::copy_n(state.sprite_mem.begin(), chars.size(), chars.begin());
    const auto text = [&](std::size_t cell, const char* letters) {
        for (; *letters != 0; ++letters, ++cell) {
            const char c = *letters;
            state.screen_ram[cell] = static_cast<std::uint8_t>(c == ' '   ? 0x20
                                                               : c <= '9' ? 0x30 + (c - '0')
                                                                          : 1 + (c - 'A'));
            state.color_ram[cell] = 7;
        }
    };
    text(1, "SCORE");
    text(41, "000150");
    text(10, "LIVES");
    text(51, "03");
    text(20, "STAGE");
    text(60, "01");
    text(30, "TIME");
    text(70, "399");
    std::copy_n(state.screen_ram.begin() + 80, 120, state.en.vic_frame.draw_clouds.begin());

    // The player standing in the left panel: her three sprites, one line apart.
    auto& latched = state.en.vic_frame;
    latched.draw_ptr[0] = 0x4E;
    latched.draw_ptr[1] = 0x4F;
    latched.draw_ptr[2] = 0x50;
    latched.draw_col[0] = 0;
    latched.draw_col[1] = 8;
    latched.draw_col[2] = 7;
    latched.draw_mmc = 3;
    latched.draw_me = 7;
    for (std::size_t n = 0; n < 3; ++n) {
        latched.draw_xy[2 * n] = 500 - 256;  // x -12 in the wide picture: the left panel
        latched.draw_xy[2 * n + 1] = static_cast<std::uint8_t>(50 + 8 * 22 - 23 + n);
    }
    latched.draw_xy[16] = 7;
    latched.draw_xscroll = 0;
    latched.draw_sky_xscroll = 0;
    state.set_stage_colours();

    ColumnHistory history;
    wide::update_history(history, state);
    const WideCells cells = wide::side_cells(state, history);
    ASSERT_TRUE(cells.valid);
    RenderView view = RenderView::from_state(state);
    view.wide = &cells;
    Framebuffer fb;
    WidePanels panels;
    vic::render_view(fb.view(), &panels, view);
    EXPECT_EQ(panels.hud_groups.size(), 4u);
    WidePicture picture;
    wide::compose_picture(picture, fb.pixels, panels);
    // The platform at map columns 60..67 (row 13, screen row 18) runs on past screen column
    // 39 (map column 60) into the right panel.
    const std::size_t platform_line = 36 + 8 * 18;
    const std::uint32_t edge = picture.pixels[platform_line * 480 + 392];
    EXPECT_NE(edge, colour(state.en.vic_bg0 & 15));
    for (std::size_t x = 0; x < 48; ++x) {
        EXPECT_EQ(picture.pixels[platform_line * 480 + 392 + x], edge) << x;
    }
    const auto written = testkit::write_png(testkit::picture_folder() / "wide_test_game_stage1.png",
                                            picture.pixels, 480, 272);
    EXPECT_TRUE(written.has_value());
}

}  // namespace
