// Tile animation: the counter scan of the character animation, items rising, falling, sliding
// and hopping, sparkles, and the bounce of a bonus block with its flying diamond and restore.
#include "morvi/core/tileanim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "kit_state.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/wide.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using morvi::Addr;

constexpr Addr screen_cell(int row, int column) {
    return static_cast<Addr>(0xc800 + row * 40 + column);
}
using kit_state::cell;

// ---------------------------------------------------------------- character animation

// Two slots of a hand-made table. Slot 0: period 3, three frames (index 2..0), four bytes to
// character 1 ($C008), frame table $9E00 -> frames $9E20, $9E24, $9E28. Slot 1: period 4, two
// frames, eight bytes to $BFFC (only the half from $C000 up is character memory), frame table
// $9E10 -> frames $9E30, $9E38. The frames' bytes are 0x01.. and 0x31.. in order.
testkit::TestGame counter_game() {
    testkit::TestGame game;
    std::array<std::uint8_t, testkit::anim_table_size> d{};
    d[0] = 2;
    // Slot 0 at bytes 1..3 and 7..8, slot 1 at 9..11 and 15..16.
    for (const auto& [i, v] : {std::pair<std::size_t, std::uint8_t>{1, 3},
                               {2, 2},
                               {3, 3},
                               {7, 0x00},
                               {8, 0x9e},
                               {9, 4},
                               {10, 1},
                               {11, 7},
                               {15, 0x10},
                               {16, 0x9e},
                               {57, 0x08},
                               {64, 0xc0},
                               {58, 0xfc},
                               {65, 0xbf}}) {
        d[i] = v;
    }
    game.set_anim_table(d);
    const std::array<std::uint8_t, 6> pointers{0x20, 0x9e, 0x24, 0x9e, 0x28, 0x9e};
    game.set_bytes(0x9e00, pointers);
    const std::array<std::uint8_t, 4> pointers1{0x30, 0x9e, 0x38, 0x9e};
    game.set_bytes(0x9e10, pointers1);
    std::array<std::uint8_t, 12> frames0{};
    std::array<std::uint8_t, 16> frames1{};
    for (std::size_t i = 0; i < frames0.size(); ++i) frames0[i] = static_cast<std::uint8_t>(1 + i);
    for (std::size_t i = 0; i < frames1.size(); ++i)
        frames1[i] = static_cast<std::uint8_t>(0x31 + i);
    game.set_bytes(0x9e20, frames0);
    game.set_bytes(0x9e30, frames1);
    return game;
}

class CounterScan : public testing::Test {
protected:
    testkit::TestGame game = counter_game();
    GameState s = kit_state::state_for(game);
    void SetUp() override {
        // Character 71, copied to character 242 after each frame.
        for (std::size_t i = 0; i < 8; ++i)
            s.sprite_mem[0x238 + i] = static_cast<std::uint8_t>(0xe0 + i);
    }
};

TEST_F(CounterScan, NothingExpiredResetsTheScanAndCopiesNothing) {
    s.anim_060d[0] = 2;
    s.anim_060d[8] = 1;
    const auto before = s;
    tileanim::step_counters(s);
    EXPECT_EQ(s.anim_9d[0], 7);
    EXPECT_EQ(s.anim_060d[0], 1);
    EXPECT_EQ(s.anim_060d[8], 0);
    EXPECT_EQ(s.sprite_mem, before.sprite_mem);  // not even character 71 to 242
    EXPECT_EQ(s.zp_0e, before.zp_0e);
}

TEST_F(CounterScan, AnExpiredSlotCopiesItsNextFrameAndTheScanGoesOnBelowIt) {
    // The state starts slot 0's countdown at its period (3); slot 1's at 0 expires at once.
    ASSERT_EQ(s.anim_060d[0], 3);
    tileanim::step_counters(s);
    EXPECT_EQ(s.anim_9d[0], 1);
    EXPECT_EQ(s.anim_060d[8], 4);  // reloaded with the period
    EXPECT_EQ(s.anim_060d[9], 1);  // frame index 0 - 1 wraps to the frame count
    EXPECT_EQ(s.zp_0e, 0xbffc);
    EXPECT_EQ(s.zp_10, 0x9e10);
    EXPECT_EQ(s.zp_12, 0x9e38);
    // $BFFC..$BFFF lie below the bank: only $C000..$C003 get bytes 4..7 of the frame.
    EXPECT_EQ(std::vector<std::uint8_t>(s.sprite_mem.begin(), s.sprite_mem.begin() + 5),
              (std::vector<std::uint8_t>{0x3d, 0x3e, 0x3f, 0x40, 0x00}));
    EXPECT_EQ(s.sprite_mem[0x790], 0xe0);
    EXPECT_EQ(s.sprite_mem[0x797], 0xe7);

    // Next: slot 0 counts 3 -> 2 and the scan ends below slot 0.
    tileanim::step_counters(s);
    EXPECT_EQ(s.anim_9d[0], 7);
    EXPECT_EQ(s.anim_060d[0], 2);

    // Slot 0 expiring steps its frames 2, 1, 0, 2, ...
    const std::array<std::uint8_t, 4> first_bytes{0x09, 0x05, 0x01, 0x09};
    for (const auto expected : first_bytes) {
        s.anim_9d[0] = 1;
        s.anim_060d[0] = 0;
        tileanim::step_counters(s);
        EXPECT_EQ(s.anim_060d[0], 3);
        EXPECT_EQ(s.zp_0e, 0xc008);
        EXPECT_EQ(s.sprite_mem[8], expected);
        EXPECT_EQ(s.sprite_mem[11], expected + 3);
        EXPECT_EQ(s.sprite_mem[12], game.byte(0xc00c));  // past the copy: the font's own
    }
}

TEST_F(CounterScan, CountdownsExpireWhenTheyTurnNegative) {
    // 129 - 1 = 128 counts as negative: expired, as the game's branch on the sign has it.
    s.anim_9d[0] = 1;
    s.anim_060d[0] = 129;
    tileanim::step_counters(s);
    EXPECT_EQ(s.anim_9d[0], 0);
    EXPECT_EQ(s.anim_060d[0], 3);
}

TEST_F(CounterScan, SlotsPastTheEighthReadTheBytesAfterTheTable) {
    // Slot 19 (offset 152): its countdown lies past the state's 64 bytes and reads 0, so it
    // expires; its frame table's address is image bytes 159 and 160 after the table.
    s.anim_9d[0] = 20;
    const auto before = s.anim_060d;
    EXPECT_NO_THROW(tileanim::step_counters(s));
    EXPECT_EQ(s.anim_9d[0], 19);
    EXPECT_EQ(s.anim_060d, before);
    const auto image_byte = [&](int i) {
        return game.byte(static_cast<morvi::Addr>(testkit::anim_table_address + i));
    };
    EXPECT_EQ(s.zp_10, morvi::word(image_byte(159), image_byte(160)));
    EXPECT_EQ(s.zp_0e, morvi::word(s.anim_9d[57 + 19], image_byte(64 + 19)));
}

TEST_F(CounterScan, FrameTablesReadOnPastTheTopOfMemory) {
    // Slot 0's frame table at $FFFF: frame 2's address is the word at $0003 (zero in the kit's
    // image), and the frame's bytes are read from $0000 on.
    s.anim_9d[7] = 0xff;
    s.anim_9d[8] = 0xff;
    s.anim_9d[0] = 1;
    s.anim_060d[0] = 0;
    s.anim_060d[1] = 0;
    EXPECT_NO_THROW(tileanim::step_counters(s));
    EXPECT_EQ(s.zp_10, 0xffff);
    EXPECT_EQ(s.zp_12, 0x0000);
    EXPECT_EQ(s.sprite_mem[8], 0);
}

TEST_F(CounterScan, AnEmptyTableStopsTheProgram) {
    s.anim_9d.clear();
    EXPECT_THROW(tileanim::step_counters(s), morvi::InternalError);
}

// ---------------------------------------------------------------- items and sparkles

class Slots : public testing::Test {
protected:
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);

    void set_item(std::size_t i, std::uint8_t state, Addr a) {
        s.particle_slots[i] = state;
        s.particle_slots[8 + i] = morvi::lo(a);
        s.particle_slots[16 + i] = morvi::hi(a);
    }
    Addr item_address(std::size_t i) const {
        return morvi::word(s.particle_slots[8 + i], s.particle_slots[16 + i]);
    }
    // Steps item slot 7 (the step moves on from slot 0).
    void step_slot_7() {
        s.en.v[2] = 0;
        tileanim::tile_anim_step(s);
        ASSERT_EQ(s.en.v[2], 7);
    }
    // The six screen codes of the 3 x 2 block at (row, column).
    std::array<std::uint8_t, 6> block(int row, int column) const {
        return {s.screen_ram[cell(row, column)],         s.screen_ram[cell(row, column + 1)],
                s.screen_ram[cell(row, column + 2)],     s.screen_ram[cell(row + 1, column)],
                s.screen_ram[cell(row + 1, column + 1)], s.screen_ram[cell(row + 1, column + 2)]};
    }
    void draw_block(int row, int column, std::uint8_t first) {
        for (int k = 0; k < 6; ++k) {
            s.screen_ram[cell(row + k / 3, column + k % 3)] = static_cast<std::uint8_t>(first + k);
        }
    }
};

using Six = std::array<std::uint8_t, 6>;
constexpr Six item_tiles{40, 41, 42, 43, 44, 45};
constexpr std::uint8_t solid = 0x40;  // the kit's ground: collision flag 1

TEST_F(Slots, TwoStepsInAFrameWorkTwoDifferentItemSlots) {
    set_item(7, 1, screen_cell(10, 5));
    set_item(6, 1, screen_cell(10, 20));
    tileanim::tile_anim_step(s);
    tileanim::tile_anim_step(s);
    EXPECT_EQ(s.en.v[2], 6);
    EXPECT_EQ(s.particle_slots[7], 2);
    EXPECT_EQ(s.particle_slots[6], 2);
    EXPECT_EQ(block(10, 5), (Six{28, 29, 30, 31, 32, 33}));
    EXPECT_EQ(block(10, 20), (Six{28, 29, 30, 31, 32, 33}));
}

TEST_F(Slots, ARisingItemShowsTwoFramesThenItselfInColour9) {
    set_item(7, 1, screen_cell(10, 5));
    const std::array<Six, 5> frames{Six{28, 29, 30, 31, 32, 33}, Six{34, 35, 36, 37, 38, 39},
                                    item_tiles, item_tiles, item_tiles};
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "state " << k + 1);
        step_slot_7();
        EXPECT_EQ(s.particle_slots[7], static_cast<std::uint8_t>(k + 2));
        EXPECT_EQ(block(10, 5), frames[k]);
        EXPECT_EQ(s.color_ram[cell(11, 7)], 9);
        EXPECT_EQ(item_address(7), screen_cell(10, 5));
    }
}

TEST_F(Slots, AFallingItemDropsARowAtATimeThroughEmptyCells) {
    draw_block(10, 5, 40);
    set_item(7, 6, screen_cell(10, 5));
    step_slot_7();
    EXPECT_EQ(s.en.v[3], 0);
    EXPECT_EQ(item_address(7), screen_cell(11, 5));
    EXPECT_EQ(block(10, 5), (Six{0, 0, 0, 40, 41, 42}));
    EXPECT_EQ(block(12, 5), (Six{43, 44, 45, 0, 0, 0}));
    EXPECT_EQ(s.color_ram[cell(12, 7)], 9);
    EXPECT_EQ(s.color_ram[cell(10, 5)], 0);  // the top row's colour is left
    EXPECT_EQ(s.particle_slots[7], 6);
}

TEST_F(Slots, AnItemOnOneSolidCellSlidesOffToTheFreeSide) {
    struct Case {
        int solid_column;  // of row 12, under the item at columns 5..7
        int new_column;
    };
    for (const Case c : {Case{5, 6}, Case{6, 4}, Case{7, 4}}) {
        SCOPED_TRACE(testing::Message() << "solid at column " << c.solid_column);
        s = kit_state::state_for(game);
        draw_block(10, 5, 40);
        s.screen_ram[cell(12, c.solid_column)] = solid;
        set_item(7, 6, screen_cell(10, 5));
        step_slot_7();
        EXPECT_EQ(s.en.v[3], 1);
        EXPECT_EQ(item_address(7), screen_cell(11, c.new_column));
        EXPECT_EQ(block(11, c.new_column), item_tiles);
        // The old cells outside the new block are cleared; the solid cell stays.
        for (int column = 5; column <= 7; ++column) {
            EXPECT_EQ(s.screen_ram[cell(10, column)], 0);
        }
        const int left_behind = c.new_column > 5 ? 5 : 7;
        EXPECT_EQ(s.screen_ram[cell(11, left_behind)], 0);
        // The solid cell stays unless the item's bottom row now covers it.
        const bool covered = c.solid_column >= c.new_column && c.solid_column <= c.new_column + 2;
        EXPECT_EQ(s.screen_ram[cell(12, c.solid_column)],
                  covered ? item_tiles[static_cast<std::size_t>(3 + c.solid_column - c.new_column)]
                          : solid);
    }
}

TEST_F(Slots, AnItemOnTwoSolidCellsRestsAndIsFreedOnItsNextVisit) {
    draw_block(10, 5, 40);
    s.screen_ram[cell(12, 5)] = solid;
    s.screen_ram[cell(12, 7)] = solid;
    set_item(7, 6, screen_cell(10, 5));
    step_slot_7();
    EXPECT_EQ(s.en.v[3], 2);
    EXPECT_EQ(s.particle_slots[7], 7);
    EXPECT_EQ(block(10, 5), item_tiles);
    step_slot_7();
    EXPECT_EQ(s.particle_slots[7], 0);
    EXPECT_EQ(block(10, 5), item_tiles);  // it stays on the screen as tiles
}

TEST_F(Slots, AFallingItemLetsTheItemAboveItComeDown) {
    // Falling item at rows 12-13, a resting one at rows 10-11 two columns across.
    draw_block(12, 5, 40);
    draw_block(10, 5, 40);
    set_item(7, 6, screen_cell(12, 5));
    step_slot_7();
    EXPECT_EQ(item_address(7), screen_cell(13, 5));
    EXPECT_EQ(block(13, 5), item_tiles);
    // The one above came down by one row into the cells left free.
    EXPECT_EQ(block(11, 5), item_tiles);
    EXPECT_EQ(block(9, 5), (Six{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.zp_0e, screen_cell(11, 5));

    // The corner may stand up to four columns across: the item at columns 7..9 comes down too.
    s = kit_state::state_for(game);
    draw_block(12, 5, 40);
    draw_block(10, 7, 40);
    set_item(7, 6, screen_cell(12, 5));
    step_slot_7();
    EXPECT_EQ(block(11, 7), item_tiles);
    EXPECT_EQ(s.screen_ram[cell(10, 8)], 0);
    // Not onto something solid.
    s = kit_state::state_for(game);
    draw_block(12, 5, 40);
    draw_block(10, 7, 40);
    s.screen_ram[cell(12, 9)] = solid;
    set_item(7, 6, screen_cell(12, 5));
    step_slot_7();
    EXPECT_EQ(block(10, 7), item_tiles);
    EXPECT_EQ(s.screen_ram[cell(12, 9)], solid);
}

TEST_F(Slots, ItemsFallAndSlideInTheWidescreenForm) {
    s.wide_left.emplace_back();
    s.wide_left_colour.emplace_back();
    draw_block(10, 0, 40);
    s.screen_ram[cell(12, 2)] = solid;  // the flag under the left cell is clear: slide left
    set_item(7, 6, wide::wide_address(10, 0));
    step_slot_7();
    // One row down and one column left: the widescreen address + 127.
    EXPECT_EQ(item_address(7), wide::wide_address(11, -1));
    EXPECT_EQ(item_address(7), wide::wide_address(10, 0) + 127);
    EXPECT_EQ(s.wide_left[0][6], 40);
    EXPECT_EQ(s.screen_ram[cell(11, 0)], 41);
    EXPECT_EQ(s.screen_ram[cell(11, 1)], 42);
    EXPECT_EQ(s.wide_left[0][7], 43);
    EXPECT_EQ(s.screen_ram[cell(12, 0)], 44);
    EXPECT_EQ(s.screen_ram[cell(12, 1)], 45);
    EXPECT_EQ(s.wide_left_colour[0][6], 9);
    EXPECT_EQ(s.wide_left_colour[0][7], 9);
    EXPECT_EQ(s.color_ram[cell(12, 1)], 9);
    // Free fall: a row is 128.
    s.screen_ram[cell(12, 2)] = 0;
    s.screen_ram[cell(13, 0)] = 0;
    step_slot_7();
    EXPECT_EQ(item_address(7), wide::wide_address(12, -1));
}

TEST_F(Slots, SparklesPlaySixFramesAndVanish) {
    s.en.v[2] = 3;
    s.particle_slots[54 + 3] = 1;
    s.particle_slots[62 + 3] = morvi::lo(screen_cell(10, 5));
    s.particle_slots[70 + 3] = morvi::hi(screen_cell(10, 5));
    s.color_ram[cell(10, 5)] = 4;
    for (std::uint8_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << int{f});
        tileanim::sparkle_step(s);
        EXPECT_EQ(s.particle_slots[57], f + 2);
        // Cell k shows frame f of table k.
        const auto t = [&](int k) {
            return game.byte(static_cast<morvi::Addr>(0x9dc5 + 6 * k + f));
        };
        EXPECT_EQ(block(10, 5), (Six{t(0), t(1), t(2), t(3), t(4), t(5)}));
    }
    tileanim::sparkle_step(s);
    EXPECT_EQ(s.particle_slots[57], 0);
    EXPECT_EQ(block(10, 5), (Six{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.color_ram[cell(10, 5)], 4);  // screen memory only
    EXPECT_EQ(s.en.v[2], 3);
}

// ---------------------------------------------------------------- block bounces

class Bounce : public Slots {
protected:
    // Bounce slot n for the block at (row, column); its address lies four rows above.
    void start(std::size_t n, Addr block, std::uint8_t mark = 0) {
        const Addr above = wide::add_offset(block, -160);
        s.particle_slots[102 + n] = 1;
        s.particle_slots[110 + n] = morvi::lo(above);
        s.particle_slots[118 + n] = morvi::hi(above);
        s.particle_slots[150 + n] = mark;
    }
    // The interrupt frame's restore of the covered cell, before the slots are stepped.
    void restore(std::size_t n) {
        if (s.particle_slots[142 + n] == 0) return;
        const Addr a = morvi::word(s.particle_slots[110 + n], s.particle_slots[118 + n]);
        const int offset = s.particle_slots[134 + n];
        const std::uint8_t saved = s.particle_slots[126 + n];
        wide::store(s, wide::add_offset(a, offset), saved);
        const auto colour = static_cast<Addr>(a + wide::colour_offset);
        wide::store(s, wide::add_offset(colour, offset), TILE_COLOURS[saved]);
        s.particle_slots[142 + n] = 0;
    }
    void step(std::size_t n) {
        restore(n);
        s.en.v[0] = static_cast<std::uint8_t>(n);
        tileanim::bounce_step(s, static_cast<int>(n));
    }
};

TEST_F(Bounce, RunsNineStatesWithTheDiamondFlyingAndTheCoveredCellsRestored) {
    // Rows 5..9 hold distinct tiles so that a saved tile shows which cell it came from.
    for (std::size_t i = 200; i < 400; ++i) s.screen_ram[i] = static_cast<std::uint8_t>(i % 200);
    const auto background = s.screen_ram;
    start(2, screen_cell(10, 5));  // address: row 6, column 5 (cell 245)
    struct Expect {
        int block_colour;  // of all six colour cells; -1: the used block
        int glyph_cell;    // 245 + the kit's offset for the state
    };
    const Expect states[] = {
        {1, 245 + 121}, {7, 245 + 81}, {15, 245 + 41}, {12, 245 + 1},
        {8, 245 + 2},   {8, 245 + 43}, {-1, 245 + 81}, {-1, 245 + 125},
    };
    for (std::size_t k = 0; k < std::size(states); ++k) {
        SCOPED_TRACE(testing::Message() << "state " << k + 1);
        step(2);
        const auto& e = states[k];
        EXPECT_EQ(s.particle_slots[104], static_cast<std::uint8_t>(k + 2));
        for (const std::size_t c : {405u, 406u, 407u, 445u, 446u, 447u}) {
            EXPECT_EQ(s.color_ram[c], e.block_colour < 0 ? 8 : e.block_colour);
        }
        const auto glyph = static_cast<std::size_t>(e.glyph_cell);
        EXPECT_EQ(s.screen_ram[glyph], 0xf7);
        EXPECT_EQ(s.color_ram[glyph], 1);
        EXPECT_EQ(s.particle_slots[134 + 2], e.glyph_cell - 245);
        EXPECT_EQ(s.particle_slots[126 + 2], background[glyph]);
        EXPECT_EQ(s.particle_slots[142 + 2], 1);
        // Only the current glyph stands: the earlier ones were restored with their colours.
        const auto glyphs = std::count(s.screen_ram.begin(), s.screen_ram.end(), 0xf7);
        EXPECT_EQ(glyphs, 1);
    }
    EXPECT_EQ(block(10, 5), (Six{76, 77, 78, 79, 80, 81}));
    EXPECT_EQ(s.color_ram[245 + 121], TILE_COLOURS[background[245 + 121]]);
    // State 9 ends the bounce; the block stays used.
    step(2);
    EXPECT_EQ(s.particle_slots[104], 0);
    EXPECT_EQ(std::count(s.screen_ram.begin(), s.screen_ram.end(), 0xf7), 0);
    step(2);  // a free slot does nothing
    EXPECT_EQ(s.particle_slots[104], 0);
}

TEST_F(Bounce, AMarkedBlockIsNotUsedUpButStartsItsTransformation) {
    for (auto& c : s.screen_ram) c = 0x20;
    start(1, screen_cell(10, 5), 255);
    s.particle_slots[103] = 7;
    step(1);
    EXPECT_EQ(block(10, 5), (Six{0x20, 0x20, 0x20, 0x20, 0x20, 0x20}));
    EXPECT_EQ(s.color_ram[cell(11, 7)], 8);
    EXPECT_EQ(s.particle_slots[103], 8);
    step(1);
    // State 9 with the transformation timer at 0: it restarts and the block is used up.
    s.transform_timer = 0;
    step(1);
    EXPECT_EQ(s.particle_slots[103], 0);
    EXPECT_EQ(s.transform_timer, 255);
    EXPECT_EQ(block(10, 5), (Six{76, 77, 78, 79, 80, 81}));
    // With the timer running, state 9 only ends the bounce.
    for (auto& c : s.screen_ram) c = 0x20;
    start(1, screen_cell(10, 5), 255);
    s.particle_slots[103] = 9;
    s.transform_timer = 3;
    step(1);
    EXPECT_EQ(s.particle_slots[103], 0);
    EXPECT_EQ(s.transform_timer, 3);
    EXPECT_EQ(block(10, 5), (Six{0x20, 0x20, 0x20, 0x20, 0x20, 0x20}));
}

TEST_F(Bounce, NoDiamondInTheStatusRows) {
    // The first cell that gets one is $C8C9: row 5, column 1.
    struct Case {
        std::uint8_t offset;
        bool drawn;
    };
    for (const Case c : {Case{120, false}, Case{121, true}}) {
        SCOPED_TRACE(testing::Message() << "offset " << int{c.offset});
        s = kit_state::state_for(game);
        game.set_glyph_offsets(std::array<std::uint8_t, 8>{c.offset, 0, 0, 0, 0, 0, 0, 0});
        testkit::install_game(game);
        start(0, screen_cell(6, 0));  // address: row 2, column 0 (cell 80)
        s.particle_slots[142] = 1;    // left over: cleared when no glyph is drawn
        const auto before = s.screen_ram;
        s.en.v[0] = 0;
        tileanim::bounce_step(s, 0);
        EXPECT_EQ(s.particle_slots[142], c.drawn ? 1 : 0);
        EXPECT_EQ(s.screen_ram[80 + c.offset], c.drawn ? 0xf7 : before[80 + c.offset]);
        EXPECT_EQ(s.particle_slots[134], c.offset);
        EXPECT_EQ(s.particle_slots[102], 2);
    }
}

TEST_F(Bounce, WorksInTheWidescreenFormAcrossTheLeftSide) {
    for (int k = 0; k < 4; ++k) {
        s.wide_left.emplace_back();
        s.wide_left_colour.emplace_back();
    }
    s.wide_left[3][7 - 5] = 0x33;
    // The glyph of state 1 one row down and one column left of the address (offset 39).
    game.set_glyph_offsets(std::array<std::uint8_t, 8>{39, 81, 41, 1, 2, 43, 84, 125});
    testkit::install_game(game);
    start(2, wide::wide_address(10, -3));  // address: four rows up is 512 in this form
    EXPECT_EQ(morvi::word(s.particle_slots[112], s.particle_slots[120]), wide::wide_address(6, -3));
    step(2);
    // The block's colour cells: side columns 2, 1, 0 of play-field rows 5 and 6.
    EXPECT_EQ(s.wide_left_colour[2][5], 1);
    EXPECT_EQ(s.wide_left_colour[0][5], 1);
    EXPECT_EQ(s.wide_left_colour[1][6], 1);
    // Offset 39 from (6, -3) is (7, -4): side column 3, play-field row 2.
    EXPECT_EQ(s.wide_left[3][2], 0xf7);
    EXPECT_EQ(s.wide_left_colour[3][2], 1);
    EXPECT_EQ(s.particle_slots[126 + 2], 0x33);
    EXPECT_EQ(s.particle_slots[142 + 2], 1);
    step(2);
    EXPECT_EQ(s.wide_left[3][2], 0x33);  // restored
    EXPECT_EQ(s.wide_left_colour[3][2], TILE_COLOURS[0x33]);
    EXPECT_EQ(s.wide_stats.lost_writes, 0u);
}

}  // namespace
