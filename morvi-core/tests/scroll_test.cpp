// The column copy of a character scroll: its bands of steps, the new right column from the map
// or from pending side-column changes, and the left side columns that keep what leaves.
#include "morvi/core/scroll.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "kit_state.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"

namespace {

using kit_state::cell;

// Screen and colour memory with a distinct value in every cell, and a map whose tile names its
// row and column.
GameState marked_state() {
    GameState s;
    for (std::size_t i = 0; i < 1000; ++i) {
        s.screen_ram[i] = static_cast<std::uint8_t>(i);
        s.color_ram[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t m = 0; m < 256; ++m) {
            s.current_map[r * 256 + m] = static_cast<std::uint8_t>(r * 11 + m);
        }
    }
    s.map_column = 40;
    s.scroll_copy_done = 0;
    s.scroll_wrap_flag = 254;
    return s;
}

std::uint8_t map_tile(const GameState& s, int row) {
    return s.current_map[static_cast<std::size_t>(row - 5) * 256 + s.map_column];
}

bool screen_moved(const GameState& before, const GameState& after, int row, int column) {
    return after.screen_ram[cell(row, column)] == before.screen_ram[cell(row, column + 1)];
}
bool colour_moved(const GameState& before, const GameState& after, int row, int column) {
    return after.color_ram[cell(row, column)] == before.color_ram[cell(row, column + 1)];
}

TEST(ScrollCopy, DoesNothingWithLimitZeroOrWhenComplete) {
    GameState s = marked_state();
    const GameState before = s;
    s.scroll_copy(0);
    EXPECT_EQ(s, before);
    s.scroll_copy_done = scroll::copy_steps;
    GameState done = s;
    done.scroll_copy(scroll::copy_steps);
    EXPECT_EQ(done, s);
}

TEST(ScrollCopy, FirstBandMovesOnlyRowFiveAndFetchesItsMapTile) {
    GameState s = marked_state();
    const GameState before = s;
    s.scroll_copy(40);
    EXPECT_EQ(s.scroll_copy_done, 40);
    for (int c = 0; c < 39; ++c) EXPECT_TRUE(screen_moved(before, s, 5, c)) << c;
    EXPECT_EQ(s.screen_ram[cell(5, 39)], map_tile(s, 5));
    // Nothing else yet: the other rows, the status rows and all of colour memory.
    for (int r = 0; r < 25; ++r) {
        if (r == 5) continue;
        for (int c = 0; c < 40; ++c)
            EXPECT_EQ(s.screen_ram[cell(r, c)], before.screen_ram[cell(r, c)]);
    }
    EXPECT_EQ(s.color_ram, before.color_ram);
    EXPECT_EQ(s.scroll_wrap_flag, 254);
}

TEST(ScrollCopy, BandsWorkColumnByColumnThenFillColumn39) {
    // Steps 120..279 move rows 8..11 four cells a column: after steps 120..159 (i = 0..39)
    // columns 0..9 of all four rows have moved and column 10 has not.
    GameState s = marked_state();
    const GameState before = s;
    s.scroll_copy(160);
    for (int r = 8; r <= 11; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(screen_moved(before, s, r, 9));
        EXPECT_EQ(s.screen_ram[cell(r, 10)], before.screen_ram[cell(r, 10)]);
    }
    // The last four steps of the band (276..279) fill column 39 top to bottom.
    s.scroll_copy(279);
    EXPECT_EQ(s.screen_ram[cell(10, 39)], map_tile(s, 10));
    EXPECT_EQ(s.screen_ram[cell(11, 39)], before.screen_ram[cell(11, 39)]);
    s.scroll_copy(280);
    EXPECT_EQ(s.screen_ram[cell(11, 39)], map_tile(s, 11));
}

TEST(ScrollCopy, ColourOfRowFiveMovesEverySeventhStepFrom280) {
    GameState s = marked_state();
    const GameState before = s;
    struct Case {
        std::uint16_t limit;
        int column;     // the last colour cell of row 5 that has moved, -1 for none
        bool new_cell;  // (5, 39) holds the new colour
    };
    constexpr Case cases[] = {
        {280, -1, false}, {281, 0, false},  {287, 0, false},  {288, 1, false},
        {546, 37, false}, {547, 38, false}, {553, 38, false}, {554, 38, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        s.scroll_copy(c.limit);
        if (c.column >= 0) {
            EXPECT_TRUE(colour_moved(before, s, 5, c.column));
        }
        if (c.column < 38) {
            EXPECT_EQ(s.color_ram[cell(5, c.column + 1)], before.color_ram[cell(5, c.column + 1)]);
        }
        const std::uint8_t expected =
            c.new_cell ? TILE_COLOURS[s.screen_ram[cell(5, 39)]] : before.color_ram[cell(5, 39)];
        EXPECT_EQ(s.color_ram[cell(5, 39)], expected);
    }
}

TEST(ScrollCopy, CompleteCopyShiftsPlayFieldAndEndsTheScroll) {
    GameState s = marked_state();
    const GameState before = s;
    s.scroll_copy(1599);
    EXPECT_EQ(s.scroll_wrap_flag, 254);
    s.scroll_copy(60000);
    EXPECT_EQ(s.scroll_copy_done, 1600);
    EXPECT_EQ(s.scroll_wrap_flag, 0);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 40; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << ", " << c);
            if (r < 5) {
                EXPECT_EQ(s.screen_ram[cell(r, c)], before.screen_ram[cell(r, c)]);
                EXPECT_EQ(s.color_ram[cell(r, c)], before.color_ram[cell(r, c)]);
            } else if (c < 39) {
                EXPECT_TRUE(screen_moved(before, s, r, c));
                EXPECT_TRUE(colour_moved(before, s, r, c));
            } else {
                EXPECT_EQ(s.screen_ram[cell(r, c)], map_tile(s, r));
                EXPECT_EQ(s.color_ram[cell(r, c)], TILE_COLOURS[map_tile(s, r)]);
            }
        }
    }
}

TEST(ScrollCopy, TileWrittenBetweenCallsMovesWithItsCell) {
    // The frame writes tiles between its copy calls; a cell not yet moved carries the write.
    GameState s = marked_state();
    s.scroll_copy(1200);
    s.screen_ram[cell(20, 10)] = 0xEE;
    s.screen_ram[cell(5, 10)] = 0xDD;  // row 5 is done: this write stays
    s.scroll_copy(1600);
    EXPECT_EQ(s.screen_ram[cell(20, 9)], 0xEE);
    EXPECT_EQ(s.screen_ram[cell(5, 10)], 0xDD);
}

TEST(ScrollCopy, PendingRightSideChangeEntersWithItsColourAndLeavesTheList) {
    GameState s = marked_state();
    s.wide_k = 6;
    s.wide_right = {{40, 7, 0x99, 0x0C}, {41, 7, 0x98, 0x0D}};
    s.scroll_copy(1000);  // screen row 12 (map row 7) has its new cell
    EXPECT_EQ(s.screen_ram[cell(12, 39)], 0x99);
    EXPECT_EQ(s.wide_right.size(), 2U);
    s.scroll_copy(1600);
    EXPECT_EQ(s.color_ram[cell(12, 39)], 0x0C);
    ASSERT_EQ(s.wide_right.size(), 1U);
    EXPECT_EQ(s.wide_right[0][0], 41);  // the next column's change waits for its turn
    // Rows without an entry take the map and its tile colour.
    EXPECT_EQ(s.screen_ram[cell(13, 39)], map_tile(s, 13));
}

TEST(ScrollCopy, LeftSideColumnsKeepWhatLeavesNewestFirstUpToWideKPlusEight) {
    GameState s = marked_state();
    s.wide_k = 2;
    std::array<std::uint8_t, 20> first_leaving{};
    std::array<std::uint8_t, 20> first_leaving_colour{};
    for (int r = 0; r < 20; ++r) {
        first_leaving[static_cast<std::size_t>(r)] = s.screen_ram[cell(r + 5, 0)];
        first_leaving_colour[static_cast<std::size_t>(r)] = s.color_ram[cell(r + 5, 0)];
    }
    s.scroll_copy(1204);  // the leaving cell of row 24 is step 1204
    EXPECT_TRUE(s.wide_left.empty());
    s.scroll_copy(1205);
    ASSERT_EQ(s.wide_left.size(), 1U);
    EXPECT_EQ(s.wide_left[0], first_leaving);
    EXPECT_EQ(s.wide_left_colour[0], first_leaving_colour);
    for (int k = 0; k < 12; ++k) {
        s.scroll_copy_done = 0;
        s.scroll_copy(1600);
    }
    EXPECT_EQ(s.wide_left.size(), 10U);
    EXPECT_EQ(s.wide_left_colour.size(), 10U);
    // The newest column is the screen's column 0 of the copy before the last one.
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(s.wide_left[0][static_cast<std::size_t>(r)],
                  s.wide_stage[static_cast<std::size_t>(r)]);
    }
}

TEST(ScrollCopy, NoSideColumnsWithoutWidescreen) {
    GameState s = marked_state();
    s.scroll_copy(1600);
    EXPECT_TRUE(s.wide_left.empty());
    EXPECT_EQ(s.wide_stage, (std::array<std::uint8_t, 20>{}));
}

TEST(ScrollCopy, LastMapColumnReadsInsideTheMap) {
    GameState s = marked_state();
    s.map_column = 255;
    s.scroll_copy(1600);
    EXPECT_EQ(s.screen_ram[cell(24, 39)], s.current_map[19 * 256 + 255]);
    s.map_column = 0;
    s.scroll_copy_done = 0;
    s.scroll_copy(1600);
    EXPECT_EQ(s.screen_ram[cell(5, 39)], s.current_map[0]);
}

}  // namespace
