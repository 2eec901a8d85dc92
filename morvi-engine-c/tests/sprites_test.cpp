// The sprite sequencer: DMA and display line by line, Y expansion, collisions, the wrap of
// the raster, and the routines that place the player's and the objects' sprites.
#include "morvi/engine_c/sprites.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "detail/addr.hpp"
#include "detail/memory_names.hpp"
#include "fresh_machine.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c {

using namespace addr;

namespace {

using morvi::Addr;

// A SpriteUnit with its own RAM and VIC registers. Sprite data is read at 0xc000 + 64 * pointer,
// with pointers taken from 0xcbf8 + n.
struct Scene {
    morvi::Mem64 ram;
    std::array<std::uint8_t, 64> vic{};
    SpriteUnit unit;

    // Sprite n shown at (x, y) with pointer n; its 21 data rows count up from row * 16 + n.
    void show(int n, int x, int y) {
        vic[vic_reg::sprite_enable_d015] =
            static_cast<std::uint8_t>(vic[vic_reg::sprite_enable_d015] | (1 << n));
        // X is split: the low eight bits go in register 2n and bit 8 into bit n of d010, so X 300
        // stores 44 and sets that bit.
        vic[static_cast<std::size_t>(2 * n)] = static_cast<std::uint8_t>(x & 0xff);
        if (x & 0x100)
            vic[vic_reg::sprite_x_high_d010] =
                static_cast<std::uint8_t>(vic[vic_reg::sprite_x_high_d010] | (1 << n));
        vic[static_cast<std::size_t>(2 * n + 1)] = static_cast<std::uint8_t>(y);
        ram.set(static_cast<Addr>(0xcbf8 + n), static_cast<std::uint8_t>(0x10 + n));
        for (int row = 0; row < 21; ++row) {
            for (int b = 0; b < 3; ++b) {
                // Rows from 16 on wrap in eight bits: row 16 of sprite 0 gives 0, like row 0. So
                // the checks compare the byte cast to eight bits.
                ram.set(static_cast<Addr>(0xc000 + 64 * (0x10 + n) + 3 * row + b),
                        static_cast<std::uint8_t>(row * 16 + n));
            }
        }
    }
    // Every data byte of sprite n.
    void fill(int n, std::array<std::uint8_t, 3> bytes) {
        for (int row = 0; row < 21; ++row) {
            for (int b = 0; b < 3; ++b) {
                ram.set(static_cast<Addr>(0xc000 + 64 * (0x10 + n) + 3 * row + b),
                        bytes[static_cast<std::size_t>(b)]);
            }
        }
    }
    void step(int line) { unit.step_line(static_cast<std::uint16_t>(line), vic, ram); }
    std::vector<int> lines_of(int n) const {
        std::vector<int> lines;
        for (const auto& s : unit.spans) {
            if (s.sprite == n) lines.push_back(s.line);
        }
        return lines;
    }
};

std::vector<int> range(int first, int last) {
    std::vector<int> r;
    for (int l = first; l <= last; ++l) r.push_back(l);
    return r;
}

TEST(SpriteUnit, AtY100FetchingStartsOnLine100AndTheSpriteShowsFrom101For21Lines) {
    auto scene = std::make_unique<Scene>();
    scene->show(0, 160, 100);
    scene->step(100);
    EXPECT_EQ(scene->unit.sprite[0].dma, 1);
    EXPECT_TRUE(scene->unit.spans.empty());
    scene->step(200);
    EXPECT_EQ(scene->lines_of(0), range(101, 121));
    for (std::size_t k = 0; k < scene->unit.spans.size(); ++k) {
        const auto& s = scene->unit.spans[k];
        SCOPED_TRACE(s.line);
        EXPECT_EQ(s.data[0], static_cast<std::uint8_t>(k * 16));  // data row k
        EXPECT_EQ(s.x, 160);
    }
    EXPECT_EQ(scene->unit.sprite[0].dma, 0);
}

// Bit 3 of d017 expands sprite 3 over 42 lines, 101 to 142, with row k / 2 on the k-th, so each
// row shows twice.
TEST(SpriteUnit, AYExpandedSpriteShowsEachRowTwiceOn42Lines) {
    auto scene = std::make_unique<Scene>();
    scene->show(3, 300, 100);
    scene->vic[vic_reg::sprite_y_expand_d017] = 0x08;
    scene->step(200);
    EXPECT_EQ(scene->lines_of(3), range(101, 142));
    for (std::size_t k = 0; k < scene->unit.spans.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(scene->unit.spans[k].data[2], static_cast<std::uint8_t>((k / 2) * 16 + 3));
        EXPECT_EQ(scene->unit.spans[k].x, 300);
    }
}

TEST(SpriteUnit, SpansCarryTheSpritesRegisterBits) {
    auto scene = std::make_unique<Scene>();
    scene->show(5, 40, 80);
    // Only the low nibble of 0xf3 reaches the span, and bit 5 of each of the three registers
    // becomes a 1 in sprite 5's span.
    scene->vic[vic_reg::sprite_colour(5)] = 0xf3;  // colour of sprite 5
    scene->vic[vic_reg::sprite_multicolour_d01c] = 0x20;
    scene->vic[vic_reg::sprite_x_expand_d01d] = 0x20;
    scene->vic[vic_reg::sprite_priority_d01b] = 0x20;
    scene->step(90);
    ASSERT_FALSE(scene->unit.spans.empty());
    const auto& s = scene->unit.spans.front();
    EXPECT_EQ(s.sprite, 5);
    EXPECT_EQ(s.colour, 0x03);
    EXPECT_EQ(s.multicolour, 1);
    EXPECT_EQ(s.x_expand, 1);
    EXPECT_EQ(s.priority, 1);
}

TEST(SpriteUnit, SteppingToTheSameLineAgainDoesNothingMore) {
    auto scene = std::make_unique<Scene>();
    scene->show(0, 160, 100);
    scene->step(105);
    const auto spans = scene->unit.spans.size();
    scene->step(105);
    EXPECT_EQ(scene->unit.spans.size(), spans);
    EXPECT_EQ(scene->unit.phase, 3);
}

TEST(SpriteUnit, SteppingBackwardsRunsThroughTheWrap) {
    auto scene = std::make_unique<Scene>();
    scene->show(1, 100, 300 & 0xff);  // Y 44: fetched on lines 44 and 300
    scene->show(2, 100, 5);
    scene->step(250);
    scene->unit.spans.clear();
    scene->step(30);  // 250 to 311, then 0 to 30
    EXPECT_EQ(scene->unit.line, 30);
    std::vector<int> expected = range(301, 311);
    for (int l = 0; l <= 9; ++l) expected.push_back(l);  // sprite 1 runs on over the wrap
    EXPECT_EQ(scene->lines_of(1), expected);
    // Y 5 is also fetched on line 261, whose low byte is 5.
    std::vector<int> both = range(262, 282);
    for (const int l : range(6, 26)) both.push_back(l);
    EXPECT_EQ(scene->lines_of(2), both);
}

// One pair of sprites 2 and 6 at Y 120. The three data bytes repeat on every row, multicolour
// applies to sprite 2 only, and x_expand bit 0 is sprite 2, bit 1 sprite 6.
struct CollisionCase {
    const char* name;
    int x0, x1;
    std::array<std::uint8_t, 3> data0, data1;
    std::uint8_t multicolour, x_expand;
    bool collide;
};

TEST(SpriteUnit, CollisionsNeedSharedPixels) {
    // At 48 apart, two expanded sprites cover 100 to 147 and 148 to 195. At 47 apart, sprite 2's
    // last pixel, doubled to 146 and 147, meets sprite 6's first at 147. Multicolour 0x40 is pair
    // 01 over pixels 0 and 1, so it meets 0x80's pixel 0; hires 0x40 is pixel 1 alone.
    const CollisionCase cases[] = {
        {"overlapping pixels", 100, 104, {0xff, 0, 0}, {0xff, 0, 0}, 0, 0, true},
        {"48 apart never meet", 100, 148, {0xff, 0xff, 0xff}, {0xff, 0xff, 0xff}, 0, 0x03, false},
        {"47 apart, expanded, meet", 100, 147, {0, 0, 0x01}, {0x80, 0, 0}, 0, 0x01, true},
        {"overlapping boxes, apart pixels", 100, 100, {0xf0, 0, 0}, {0x0f, 0, 0}, 0, 0, false},
        {"a multicolour pair covers both pixels",
         100,
         100,
         {0x40, 0, 0},
         {0x80, 0, 0},
         0x01,
         0,
         true},
        {"a hires neighbour does not", 100, 100, {0x40, 0, 0}, {0x80, 0, 0}, 0, 0, false},
        {"X expansion doubles each pixel", 100, 101, {0x80, 0, 0}, {0x80, 0, 0}, 0, 0x01, true},
        {"the ninth bit counts",
         0x100 + 10,
         10,
         {0xff, 0xff, 0xff},
         {0xff, 0xff, 0xff},
         0,
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_unique<Scene>();
        scene->show(2, c.x0, 120);
        scene->show(6, c.x1, 120);
        scene->fill(2, c.data0);
        scene->fill(6, c.data1);
        scene->vic[vic_reg::sprite_multicolour_d01c] =
            static_cast<std::uint8_t>(c.multicolour ? 0x04 : 0);
        scene->vic[vic_reg::sprite_x_expand_d01d] =
            static_cast<std::uint8_t>(c.x_expand & 1 ? 0x04 : 0) |
            static_cast<std::uint8_t>(c.x_expand & 2 ? 0x40 : 0);
        scene->step(150);
        // A hit sets both sprites' bits, 0x04 and 0x40.
        EXPECT_EQ(scene->unit.collisions, c.collide ? 0x44 : 0x00);
    }
}

TEST(SpriteUnit, CollisionBitsStayUntilClearedAndAddUp) {
    auto scene = std::make_unique<Scene>();
    scene->show(0, 100, 80);
    scene->show(1, 100, 80);
    scene->show(7, 200, 120);
    scene->show(4, 210, 120);
    scene->fill(0, {0xff, 0xff, 0xff});
    scene->fill(1, {0xff, 0xff, 0xff});
    scene->fill(7, {0xff, 0xff, 0xff});
    scene->fill(4, {0xff, 0xff, 0xff});
    scene->step(90);
    EXPECT_EQ(scene->unit.collisions, 0x03);
    scene->step(130);
    EXPECT_EQ(scene->unit.collisions, 0x93);
}

using slv_kit::fresh_machine;

// Sprite 2 sits top_gap below sprite 0: 250 + 10 = 260 wraps to 4 with carry. Sprite 1 then takes
// 4 + 3 plus that carry, 8.
TEST(PlacePlayer, StacksTheThreeSpritesWithTheCarryOfTheFirstSum) {
    auto m = fresh_machine();
    m->set_ram(player_y_0079, 250);
    m->set_ram(player_top_gap_3543, 10);
    m->set_ram(player_middle_gap_3548, 3);
    m->set_ram(player_x_0071, 0x44);
    m->set_ram(player_x_high_0072, 0x05);
    m->set_ram(player_frames_0080, 0xc0);
    m->set_ram(0x0081, 0xc2);
    m->set_ram(0x0082, 0xc1);
    m->set_ram(player_colour_00dc, 0x07);
    m->set_ram(player_colour_00dd, 0x02);
    m->vic[vic_reg::sprite_multicolour_d01c] = 0x80;
    sprites::place_player(*m);
    EXPECT_EQ(m->vic[vic_reg::sprite_y(0)], 250);
    EXPECT_EQ(m->vic[vic_reg::sprite_y(2)], 4);
    EXPECT_EQ(m->vic[vic_reg::sprite_y(1)], 4 + 3 + 1);
    // d010 takes player_x_high whole, and all three sprites share X 0x44. Frame bytes 0x0080 to
    // 0x0082 go to pointers 0xcbf8 to 0xcbfa in order, and 0x00dc and 0x00dd colour sprites 0 and
    // 2.
    EXPECT_EQ(m->vic[vic_reg::sprite_x_high_d010], 0x05);
    EXPECT_EQ(m->vic[vic_reg::sprite_x(0)], 0x44);
    EXPECT_EQ(m->vic[vic_reg::sprite_x(1)], 0x44);
    EXPECT_EQ(m->vic[vic_reg::sprite_x(2)], 0x44);
    EXPECT_EQ(m->ram(sprite_pointers_cbf8), 0xc0);
    EXPECT_EQ(m->ram(0xcbf9), 0xc2);
    EXPECT_EQ(m->ram(0xcbfa), 0xc1);
    EXPECT_EQ(m->vic[vic_reg::sprite_colour(0)], 0x07);
    EXPECT_EQ(m->vic[vic_reg::sprite_colour(2)], 0x02);
    EXPECT_EQ(m->vic[vic_reg::sprite_multicolour_d01c], 0x84);  // RAM $001D is 0

    m->set_ram(form_sprite_001d, 1);
    m->set_ram(player_y_0079, 20);
    m->vic[vic_reg::sprite_multicolour_d01c] = 0;
    sprites::place_player(*m);
    // At Y 20 the first sum, 30, has no carry, so sprite 1 is 30 + 3 = 33. With form_sprite_001d
    // set, bit 2 of d01c is not set.
    EXPECT_EQ(m->vic[vic_reg::sprite_y(2)], 30);
    EXPECT_EQ(m->vic[vic_reg::sprite_y(1)], 33);  // no carry this time
    EXPECT_EQ(m->vic[vic_reg::sprite_multicolour_d01c], 0);
}

// Five frame bytes from 0x0083 go to pointers 0xcbfb to 0xcbff. The row flag is entry 2 of the 16
// at 0x345f, the case where only sprite 5 is both in 45 to 65 and shown.
TEST(PlaceObjects, CopiesThePointersAndPicksTheRowFlag) {
    auto m = fresh_machine();
    for (int k = 0; k < 5; ++k)
        m->set_ram(static_cast<Addr>(0x0083 + k), static_cast<std::uint8_t>(0xd0 + k));
    for (int k = 0; k < 16; ++k)
        m->set_ram(static_cast<Addr>(0x345f + k), static_cast<std::uint8_t>(0x40 + k));
    // Sprites 4-7 at Y 44, 45, 65, 66: only 5 and 6 lie in 45-65; sprite 6 is off.
    m->set_ram(object_y_007c, 44);
    m->set_ram(0x007d, 45);
    m->set_ram(0x007e, 65);
    m->set_ram(0x007f, 66);
    m->set_ram(shown_007a, 0xbf);
    sprites::place_objects(*m);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(m->ram(static_cast<Addr>(0xcbfb + k)), 0xd0 + k);
    EXPECT_EQ(m->ram(object_row_flag_30b2), 0x40 + 0x02);
}

}  // namespace

}  // namespace engine_c
