// Widescreen side columns: the two cell-address forms and their one rule, the offset rule of
// the widescreen form, the side-column store with its reads and writes, the cells under a
// sprite in a side column, and the refill from the stage map.
#include "morvi/core/wide.hpp"

#include <gtest/gtest.h>

#include "kit_state.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/hud.hpp"

namespace {

using morvi::Addr;
using wide::Cell;
using wide::CellKind;

class Wide : public testing::Test {
protected:
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);

    // A left side column whose row r holds first + r, in colour first + r + 100.
    static std::array<std::uint8_t, 20> column(int first) {
        std::array<std::uint8_t, 20> c{};
        for (std::size_t r = 0; r < c.size(); ++r) {
            c[r] = static_cast<std::uint8_t>(first + static_cast<int>(r));
        }
        return c;
    }
    void add_left_column(int first) {
        s.wide_left.push_back(column(first));
        s.wide_left_colour.push_back(column(first + 100));
    }
};

struct OffsetCase {
    int offset;
    int wide_step;  // what the offset adds to a widescreen base
};
constexpr OffsetCase offset_cases[] = {
    {0, 0},       {1, 1},      {40, 128},   {41, 129},     // one row is 128 wide
    {82, 258},    {39, 127},   {-1, -1},    {120, 384},    // 39: one row down, one column left
    {20, 108},    {19, 19},    {-80, -256}, {-160, -512},  // 20..39 of a row count as left
    {-122, -386}, {-41, -129},
};

TEST(WideAddresses, OffsetsKeepTheirRowsInTheWidescreenForm) {
    const Addr wide_base = wide::wide_address(10, 6);
    const Addr normal_base = 0xc800 + 10 * 40 + 6;
    for (const auto& c : offset_cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        EXPECT_EQ(wide::add_offset(wide_base, c.offset), wide_base + c.wide_step);
        EXPECT_EQ(wide::add_offset(normal_base, c.offset), normal_base + c.offset);
    }
    // 39 from a widescreen base lands on the cell one row down and one column left.
    EXPECT_EQ(wide::add_offset(wide::wide_address(10, 6), 39), wide::wide_address(11, 5));
}

struct ResolveCase {
    Addr address;
    wide::CellTarget target;
};

wide::CellTarget visible(int cell, bool colour = false) {
    return {CellKind::Visible, colour, static_cast<std::uint16_t>(cell), 0, 0, 0};
}
wide::CellTarget side(int row, int column, bool colour = false) {
    return {CellKind::Side, colour, 0, row, column, 0};
}
wide::CellTarget outside(Addr a) { return {CellKind::Outside, false, 0, 0, 0, a}; }

const ResolveCase resolve_cases[] = {
    {0xc800, visible(0)},         {0xcbe7, visible(999)},
    {0xcbe8, outside(0xcbe8)},  // below the screen: not screen memory
    {0xc7ff, outside(0xc7ff)},    {0xd800, visible(0, true)},
    {0xdbe7, visible(999, true)}, {0xdbe8, outside(0xdbe8)},
    {0x3fff, outside(0x3fff)},    {0x6000, outside(0x6000)},
    {0x422c, visible(0)},         // R 4, C 44: row 0, column 0
    {0x4e53, visible(999)},       // R 28, C 83: row 24, column 39
    {0x522c, visible(0, true)},   // the same in the colour form
    {0x452b, side(6, -1)},        // R 10, C 43
    {0x4554, side(6, 40)},        // R 10, C 84
    {0x5554, side(6, 40, true)},  // its colour
    {0x4000, outside(0xc734)},    // R below 4 is above the screen whatever the column:
    {0x410a, outside(0xc78e)},    // the normal form decides
    {0x41d4, visible(0)},         // R 3, C 84: row -1, column 40 reads on into row 0
    {0x4eb2, outside(0xcbee)},    // R 29, C 50: below the screen
    {0x4e8a, side(25, -34)},      // R 29, C 10: a side cell below the play field
};

TEST(WideAddresses, BothFormsResolveThroughOneRule) {
    for (const auto& c : resolve_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "address $" << c.address);
        EXPECT_EQ(wide::resolve(c.address), c.target);
    }
}

TEST(WideAddresses, WidescreenAddressesConvertToTheNormalForm) {
    EXPECT_EQ(wide::normal_form(wide::wide_address(10, 6)), 0xc800 + 406);
    EXPECT_EQ(wide::normal_form(wide::wide_address(10, 6) + 0x1000), 0xd800 + 406);
    EXPECT_EQ(wide::normal_form(wide::wide_address(5, -1)), 0xc800 + 199);
    EXPECT_EQ(wide::normal_form(0xc9a0), 0xc9a0);
    EXPECT_EQ(wide::wide_address(-4, -44), 0x4000);
    EXPECT_EQ(wide::wide_address(27, 83), 0x4fff);
    EXPECT_THROW(wide::wide_address(28, 0), morvi::InternalError);
    EXPECT_THROW(wide::wide_address(0, 84), morvi::InternalError);
}

TEST_F(Wide, StoresGoToScreenColourOrSideCellsAndNowhereElse) {
    add_left_column(10);
    wide::store(s, 0xc800 + 405, 0x41);
    wide::store(s, 0xd800 + 405, 5);
    wide::store(s, wide::wide_address(10, -1), 0x42);        // side screen code
    wide::store(s, wide::wide_address(11, -1) + 0x1000, 6);  // side colour
    EXPECT_EQ(s.screen_ram[405], 0x41);
    EXPECT_EQ(s.color_ram[405], 5);
    EXPECT_EQ(s.wide_left[0][5], 0x42);
    EXPECT_EQ(s.wide_left_colour[0][5], 115);  // untouched
    EXPECT_EQ(s.wide_left[0][6], 16);          // untouched
    EXPECT_EQ(s.wide_left_colour[0][6], 6);
    EXPECT_EQ(wide::load(s, wide::wide_address(10, -1)), 0x42);
    EXPECT_EQ(wide::load(s, 0xd800 + 405), 5);
    EXPECT_EQ(wide::load(s, 0xcbe8), std::nullopt);

    // Addresses outside screen and colour memory in both forms are never written.
    const GameState before = s;
    for (const Addr a : {Addr{0xcbe8}, Addr{0xcbff}, Addr{0xc7ff}, Addr{0xdbe8}, Addr{0x0400},
                         Addr{0x410a}, Addr{0x4eb2}, Addr{0xffff}}) {
        wide::store(s, a, 0x99);
    }
    EXPECT_EQ(s, before);
}

TEST_F(Wide, RightSideWritesAreKeptPerMapCellUntilTheyScrollIn) {
    s.map_column = 100;
    s.current_map[5 * 256 + 106] = 0x50;
    // Column 45 of row 10 is map column 106, map row 5; the colour not written is the tile's.
    wide::write_cell(s, 10, 45, true, 0x77, false, 0);
    ASSERT_EQ(s.wide_right.size(), 1u);
    EXPECT_EQ(s.wide_right[0], (std::array<std::uint8_t, 4>{106, 5, 0x77, TILE_COLOURS[0x50]}));
    EXPECT_EQ(wide::read_cell(s, 10, 45), (Cell{0x77, TILE_COLOURS[0x50]}));
    // A second write updates the entry in place.
    wide::write_cell(s, 10, 45, false, 0, true, 3);
    ASSERT_EQ(s.wide_right.size(), 1u);
    EXPECT_EQ(s.wide_right[0], (std::array<std::uint8_t, 4>{106, 5, 0x77, 3}));
    // With a column scroll pending the same screen column is one map column earlier.
    s.column_scroll_pending = true;
    wide::write_cell(s, 10, 45, true, 0x78, true, 4);
    ASSERT_EQ(s.wide_right.size(), 2u);
    EXPECT_EQ(s.wide_right[1], (std::array<std::uint8_t, 4>{105, 5, 0x78, 4}));
    // Five scrolls later the entry is in the next column to enter the screen.
    s.column_scroll_pending = false;
    s.map_column = 105;
    EXPECT_EQ(wide::read_cell(s, 10, 40), (Cell{0x77, 3}));
    // Unwritten cells show the map; the map column wraps at 256.
    s.map_column = 250;
    s.current_map[19 * 256 + 8] = 0x44;
    EXPECT_EQ(wide::read_cell(s, 24, 53), (Cell{0x44, TILE_COLOURS[0x44]}));
    EXPECT_EQ(s.wide_stats.lost_writes, 0u);
}

TEST_F(Wide, WritesThatCannotBeKeptAreCounted) {
    struct Case {
        int row, column;
        std::uint32_t lost;
    };
    const Case cases[] = {
        {10, -1, 1},               // no stored column yet
        {10, 54, 1},               // beyond the kept right columns
        {4, -1, 1},                // side cells hold play-field rows only
        {25, 45, 1}, {25, 10, 0},  // a screen column below the screen: nothing, not counted
        {-1, 10, 0},               // nor above it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const GameState before = s;
        wide::write_cell(s, c.row, c.column, true, 0x55, true, 5);
        EXPECT_EQ(s.wide_stats.lost_writes, before.wide_stats.lost_writes + c.lost);
        s.wide_stats = before.wide_stats;
        EXPECT_EQ(s, before);
    }
    // With one stored column the write to column -1 lands in it.
    add_left_column(10);
    wide::write_cell(s, 10, -1, true, 0x55, true, 5);
    EXPECT_EQ(s.wide_left[0][5], 0x55);
    EXPECT_EQ(s.wide_left_colour[0][5], 5);
    EXPECT_EQ(s.wide_stats.lost_writes, 0u);
    // A colour list shorter than the tile list keeps the tile and drops the colour quietly.
    add_left_column(40);
    s.wide_left_colour.pop_back();
    wide::write_cell(s, 10, -2, true, 0x56, true, 6);
    EXPECT_EQ(s.wide_left[1][5], 0x56);
    EXPECT_EQ(s.wide_stats.lost_writes, 0u);
}

TEST_F(Wide, LeftReadsClampToTheOldestColumnOrFallBackToTheScreenEdge) {
    s.screen_ram[10 * 40] = 0x31;
    s.color_ram[10 * 40] = 2;
    // No stored column: the screen's column 0.
    EXPECT_EQ(wide::read_cell(s, 10, -3), (Cell{0x31, 2}));
    add_left_column(10);
    add_left_column(40);
    add_left_column(70);
    EXPECT_EQ(wide::read_cell(s, 10, -1), (Cell{15, 115}));
    EXPECT_EQ(wide::read_cell(s, 10, -2), (Cell{45, 145}));
    // Column -20 lies beyond the three stored columns: the third (oldest) one.
    EXPECT_EQ(wide::read_cell(s, 10, -20), (Cell{75, 175}));
    // Without its colour column a cell takes its tile's colour.
    s.wide_left_colour.pop_back();
    EXPECT_EQ(wide::read_cell(s, 24, -3), (Cell{89, TILE_COLOURS[89]}));
    // Below the screen nothing.
    EXPECT_EQ(wide::read_cell(s, 25, -1), (Cell{0, 0}));
    EXPECT_EQ(wide::read_cell(s, 25, 5), (Cell{0, 0}));
}

TEST_F(Wide, StatusRowsFoldSideColumnsModulo39) {
    for (int i = 0; i < 200; ++i) {
        s.screen_ram[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        s.color_ram[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 40);
    }
    struct Case {
        int row, column, cell;
    };
    const Case cases[] = {
        {2, 41, 82},    // 41 mod 39 = 2
        {2, 40, 81},    // 1
        {0, -1, 38},    // a non-negative remainder
        {1, -40, 78},   // -40 mod 39 = 38
        {4, 78, 160},   // 0
        {4, 39, 199},   // 39 is on the screen: not folded
        {3, -39, 120},  // 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const auto cell = static_cast<std::uint8_t>(c.cell);
        EXPECT_EQ(wide::read_cell(s, c.row, c.column),
                  (Cell{cell, static_cast<std::uint8_t>(c.row)}));
    }
}

TEST_F(Wide, RightReadsBeyondTheMapGiveTileZero) {
    s.current_map.resize(100);
    EXPECT_EQ(wide::read_cell(s, 10, 45), (Cell{0, TILE_COLOURS[0]}));
}

TEST_F(Wide, PrefillTakesTheMapColumnsLeftOfTheScreenClampedAtZero) {
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t m = 0; m < 256; ++m) {
            s.current_map[r * 256 + m] = static_cast<std::uint8_t>(m + 16 * r);
        }
    }
    s.wide_right.push_back({1, 2, 3, 4});
    s.wide_k = 6;
    s.map_column = 45;
    wide::prefill(s);
    // Map columns 5, 4, ..., 0, then eight times column 0.
    const std::array<int, 14> expected{5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(s.wide_left.size(), 14u);
    ASSERT_EQ(s.wide_left_colour.size(), 14u);
    for (std::size_t j = 0; j < expected.size(); ++j) {
        SCOPED_TRACE(testing::Message() << "column " << j);
        for (std::size_t r = 0; r < 20; ++r) {
            const auto tile = static_cast<std::uint8_t>(expected[j] + 16 * static_cast<int>(r));
            EXPECT_EQ(s.wide_left[j][r], tile);
            EXPECT_EQ(s.wide_left_colour[j][r], TILE_COLOURS[tile]);
        }
    }
    EXPECT_TRUE(s.wide_right.empty());
    // A pending column counts as not yet entered.
    s.column_scroll_pending = true;
    s.map_column = 100;
    wide::prefill(s);
    EXPECT_EQ(s.wide_left[0][0], 59);
    EXPECT_EQ(s.wide_left[13][0], 46);
    // Widescreen off: only emptied.
    s.wide_k = 0;
    wide::prefill(s);
    EXPECT_TRUE(s.wide_left.empty());
    EXPECT_TRUE(s.wide_left_colour.empty());
}

TEST_F(Wide, SpritesInASideColumnSeeTheCellsAroundThem) {
    s.wide_k = 6;
    s.scroll_fine = 7;
    add_left_column(10);
    for (std::size_t i = 0; i < 1000; ++i) s.screen_ram[i] = static_cast<std::uint8_t>(i % 251);
    // Sprite 4 at X 20: column floor((20 - 7 - 21) / 8) = -1. Row table entry 10 is 400:
    // row 10, column offset 0.
    s.en.spr_xy[2] = 20;
    auto cells = wide::cells_at_sprite(s, 4, 10);
    EXPECT_TRUE(cells.found);
    EXPECT_EQ(cells.codes, (std::array<std::uint8_t, 5>{15, 401 % 251, 16, 440 % 251, 441 % 251}));
    // Far right (9-bit X 470) counts as X -42: column -9, beyond the stored column.
    s.en.spr_xy[2] = 214;
    s.sprite_x_msb = 0x10;
    cells = wide::cells_at_sprite(s, 4, 10);
    EXPECT_TRUE(cells.found);
    EXPECT_EQ(cells.codes, (std::array<std::uint8_t, 5>{15, 15, 16, 16, 16}));
    // Columns 0..37 are the screen's own: not found; 38 is (sprite 0 at 9-bit X 324 and 332).
    s.sprite_x_msb = 0x01;
    s.player_x_low = 324 - 256;
    EXPECT_FALSE(wide::cells_at_sprite(s, 0, 10).found);
    s.player_x_low = 332 - 256;
    cells = wide::cells_at_sprite(s, 0, 10);
    EXPECT_TRUE(cells.found);
    EXPECT_EQ(cells.codes[0], 438 % 251);
    // Off without widescreen and on the last stage.
    s.wide_k = 0;
    EXPECT_FALSE(wide::cells_at_sprite(s, 0, 10).found);
    s.wide_k = 6;
    s.stage = 34;
    EXPECT_FALSE(wide::cells_at_sprite(s, 0, 10).found);
    EXPECT_THROW(wide::cells_at_sprite(s, 8, 10), morvi::InternalError);
}

TEST_F(Wide, TheLastStageDependsOnTheEngine) {
    s.stage = 33;
    EXPECT_FALSE(wide::last_stage(s));
    s.stage = 34;
    EXPECT_TRUE(wide::last_stage(s));
    s.ybx = YbxState{};
    EXPECT_FALSE(wide::last_stage(s));
    s.stage = 66;
    EXPECT_TRUE(wide::last_stage(s));
    s.ybx.reset();
    s.engine_b = EngineB{};
    s.engine_b->current.number = 99;
    EXPECT_FALSE(wide::last_stage(s));
    s.engine_b->current.number = 100;
    EXPECT_TRUE(wide::last_stage(s));
    s.engine_b->ruvo = engine_b::RuvoMemory{};
    s.engine_b->ruvo->first_room = 20;
    s.engine_b->current.number = 19;
    EXPECT_FALSE(wide::last_stage(s));
    s.engine_b->current.number = 20;
    EXPECT_TRUE(wide::last_stage(s));
    s.wide_k = 6;
    EXPECT_FALSE(wide::side_columns_active(s));
}

}  // namespace
