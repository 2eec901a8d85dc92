// The cell operations at the game's cell pointers: reads of visible, side and other cells, the
// cleared pair, the used block and the block colours, in both cell-address forms.
#include <gtest/gtest.h>

#include "kit_state.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"

namespace {

using morvi::Addr;

constexpr Addr screen_cell(int row, int column) {
    return static_cast<Addr>(0xc800 + row * 40 + column);
}

class CellOps : public testing::Test {
protected:
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);

    void add_left_columns(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            s.wide_left.emplace_back();
            s.wide_left_colour.emplace_back();
        }
    }
};

TEST_F(CellOps, UsedBlockFillsTheThreeByTwoBlockWithTilesAndColour) {
    s.zp_0e = screen_cell(10, 5);
    const GameState before = s;
    s.draw_used_block();
    EXPECT_EQ(s.screen_ram[405], 76);
    EXPECT_EQ(s.screen_ram[406], 77);
    EXPECT_EQ(s.screen_ram[407], 78);
    EXPECT_EQ(s.screen_ram[445], 79);
    EXPECT_EQ(s.screen_ram[446], 80);
    EXPECT_EQ(s.screen_ram[447], 81);
    for (const std::size_t cell : {405u, 406u, 407u, 445u, 446u, 447u}) {
        EXPECT_EQ(s.color_ram[cell], 8);
        s.screen_ram[cell] = before.screen_ram[cell];
        s.color_ram[cell] = before.color_ram[cell];
    }
    EXPECT_EQ(s, before);  // nothing else
}

TEST_F(CellOps, UsedBlockAcrossTheLeftEdgeInTheWidescreenForm) {
    add_left_columns(3);
    s.zp_0e = wide::wide_address(10, -2);
    s.draw_used_block();
    // Columns -2 and -1 are side columns 1 and 0, play-field rows 5 and 6; column 0 is the
    // screen's.
    EXPECT_EQ(s.wide_left[1][5], 76);
    EXPECT_EQ(s.wide_left[0][5], 77);
    EXPECT_EQ(s.screen_ram[400], 78);
    EXPECT_EQ(s.wide_left[1][6], 79);
    EXPECT_EQ(s.wide_left[0][6], 80);
    EXPECT_EQ(s.screen_ram[440], 81);
    EXPECT_EQ(s.wide_left_colour[1][5], 8);
    EXPECT_EQ(s.wide_left_colour[0][6], 8);
    EXPECT_EQ(s.color_ram[440], 8);
    EXPECT_EQ(s.wide_left[2][5], 0);
    EXPECT_EQ(s.wide_stats.lost_writes, 0u);
}

TEST_F(CellOps, BlockColourAcrossTheRightEdgeIsKeptForTheMapCells) {
    s.map_column = 100;
    s.current_map[5 * 256 + 101] = 0x90;
    s.zp_10 = static_cast<Addr>(wide::wide_address(10, 38) + wide::colour_offset);
    s.colour_block(3);
    EXPECT_EQ(s.color_ram[438], 3);
    EXPECT_EQ(s.color_ram[439], 3);
    EXPECT_EQ(s.color_ram[478], 3);
    EXPECT_EQ(s.color_ram[479], 3);
    // Column 40 is map column 101: its tiles stay, their colours change.
    ASSERT_EQ(s.wide_right.size(), 2u);
    EXPECT_EQ(s.wide_right[0], (std::array<std::uint8_t, 4>{101, 5, 0x90, 3}));
    EXPECT_EQ(s.wide_right[1], (std::array<std::uint8_t, 4>{101, 6, 0x00, 3}));
    EXPECT_EQ(s.screen_ram[438], 0);
}

TEST_F(CellOps, ReadsTakeScreenSideCellsOrTheGameImage) {
    s.screen_ram[406] = 0x33;
    s.zp_0e = screen_cell(10, 5);
    EXPECT_EQ(s.cell_at(1), 0x33);
    // Past the screen's end the game image is read: the sparkle tables at $9DC5.
    s.zp_0e = 0x9dc0;
    EXPECT_EQ(s.cell_at(5), 0xa0);
    EXPECT_EQ(s.cell_at(11), 0xa6);
    // A side cell through the side columns; a widescreen address above the screen through the
    // normal form ($410A is $C78E), which is the image again.
    add_left_columns(1);
    s.wide_left[0][5] = 0x44;
    s.zp_0e = wide::wide_address(10, -1);
    EXPECT_EQ(s.cell_at(0), 0x44);
    EXPECT_EQ(s.cell_at(1), s.screen_ram[400]);
    game.set_byte(0xc78e, 0x5a);
    kit_data::install(game);
    s.zp_0e = 0x410a;
    EXPECT_EQ(s.cell_at(0), 0x5a);
}

TEST_F(CellOps, ClearedPairIsTheCellAndItsRightNeighbour) {
    for (auto& c : s.screen_ram) c = 0x20;
    s.zp_0e = screen_cell(10, 5);
    s.clear_cell_pair(81);  // row 12, columns 6 and 7
    EXPECT_EQ(s.screen_ram[486], 0);
    EXPECT_EQ(s.screen_ram[487], 0);
    EXPECT_EQ(s.screen_ram[485], 0x20);
    EXPECT_EQ(s.screen_ram[488], 0x20);
    // In the widescreen form the neighbour of offset 19 is the next cell on the same row, not
    // where offset 20 would lead (a row down, 20 columns left).
    s.zp_0e = wide::wide_address(10, 0);
    s.clear_cell_pair(19);
    EXPECT_EQ(s.screen_ram[419], 0);
    EXPECT_EQ(s.screen_ram[420], 0);
    EXPECT_EQ(s.screen_ram[421], 0x20);
    EXPECT_EQ(s.wide_stats.lost_writes, 0u);
}

}  // namespace
