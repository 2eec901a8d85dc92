// The player on the test game's first stage: walking, braking, jumping, falling and landing
// against the map's tiles, the scroll under a walking player, a diamond and bonus-block hits;
// and the cell operations at the game's cell pointers in both cell-address forms.
#include "morvi/core/player_move.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "detail/addr.hpp"
#include "kit_state.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/scroll.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/wide.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using morvi::Addr;

constexpr Addr screen_cell(int row, int column) {
    return static_cast<Addr>(addr::screen_ram + row * 40 + column);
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
    s.zp_0e = addr::sparkle_tiles - 5;
    EXPECT_EQ(s.cell_at(5), testkit::tile::sparkle);
    EXPECT_EQ(s.cell_at(14), testkit::tile::sparkle + 3);
    // A side cell through the side columns; a widescreen address above the screen through the
    // normal form ($410A is $C78E), which is the image again.
    add_left_columns(1);
    s.wide_left[0][5] = 0x44;
    s.zp_0e = wide::wide_address(10, -1);
    EXPECT_EQ(s.cell_at(0), 0x44);
    EXPECT_EQ(s.cell_at(1), s.screen_ram[400]);
    game.set_byte(0xc78e, 0x5a);
    testkit::install_game(game);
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

namespace {

namespace tile = testkit::tile;

constexpr std::uint8_t joy_up = 0x01;
constexpr std::uint8_t joy_down = 0x02;
constexpr std::uint8_t joy_left = 0x04;
constexpr std::uint8_t joy_right = 0x08;

using kit_state::cell;

// Stage 1 in play: map columns 0..39 on the play field with their tile colours, the player
// standing on the ground at X `x` with the contact rules on.
GameState stage_one(const testkit::TestGame& game, std::uint8_t x) {
    GameState s(morvi::Mem64(game.image()));
    for (std::size_t r = 0; r < testkit::map_rows; ++r) {
        for (std::size_t m = 0; m < testkit::map_columns; ++m) {
            s.current_map[r * 256 + m] = game.map_cell(r, m);
        }
        for (int c = 0; c < 40; ++c) {
            const std::uint8_t code = game.map_cell(r, static_cast<std::size_t>(c));
            s.screen_ram[cell(static_cast<int>(r) + 5, c)] = code;
            s.color_ram[cell(static_cast<int>(r) + 5, c)] = TILE_COLOURS[code];
        }
    }
    s.screen = Screen::InGame;
    s.flag_0431 = 0;
    s.player_x_low = x;
    s.sprite_head_x = x;
    s.sprite_dress_x = x;
    s.player_y_c64 = 203;  // feet on the ground row (map row 17, screen row 22)
    s.sprite_head_y = 204;
    s.sprite_dress_y = 205;
    return s;
}

// The parts of the raster-interrupt frame that move the player, in the frame's order: the
// pending column copy, the scroll delta, the surroundings and their contacts (diamonds and
// block hits when they changed), the joystick, the player, the end-of-frame copy and wrap.
void frame(GameState& s, std::uint8_t joystick) {
    if (s.column_scroll_pending) {
        s.column_scroll_pending = false;
        s.scroll_copy_done = 0;
        s.scroll_copy(std::min(s.scroll_split_tiles, s.scroll_split));
    }
    s.scroll_copy(s.scroll_split);
    s.scroll_subpixel = static_cast<std::uint8_t>((s.scroll_subpixel + 1) % 4);
    s.transform_step = static_cast<std::uint8_t>((s.prev_scroll - s.scroll_fine) & 7);
    s.prev_scroll = static_cast<std::uint8_t>(s.scroll_fine & 7);
    s.read_surroundings();
    if (s.surrounding_tiles != s.prev_tiles) {
        s.prev_tiles = s.surrounding_tiles;
        s.collect_diamond();
    }
    s.joystick_directions =
        (joystick & joy_up) != 0
            ? static_cast<std::uint8_t>((joystick & 0x8F) | (s.joystick_directions & 0x80))
            : static_cast<std::uint8_t>(joystick & 0x0E);
    player_move::move_player(s);
    s.scroll_copy(scroll::copy_steps);
    if (s.scroll_wrap_flag == 255) {
        s.scroll_wrap_flag = 254;
        s.map_column = static_cast<std::uint8_t>(s.map_column + 1);
        s.column_scroll_pending = true;
    }
}

class StageOne : public testing::Test {
protected:
    void SetUp() override { testkit::install_game(game); }
    testkit::TestGame game;
};

// Holding right from a stand at X 100: the momentum climbs one a frame and each frame steps
// by WALK_STEPS[momentum] (the step group restarts while the momentum changes); at 32 the
// steps are 2, 2, 2, 2. At frame 18 the player's middle row reaches the big diamond at map
// columns 12..13 and takes it. From X 160 the field scrolls two pixels a frame instead.
TEST_F(StageOne, WalkRightRampsTakesTheDiamondAndScrollsAtTheEdge) {
    GameState s = stage_one(game, 100);
    // X after frames 1..47: steps 0,0,0 | 1,0,0,0 | 1,0,1,0 | 1,1,1,0 | 1,1,1,1 | 2,1,1,1 |
    // 2,1,2,1 | 2,2,2,1 | 2 (momentum 32 at frame 32), then 2 a frame.
    constexpr std::array<int, 47> x_after{
        100, 100, 100, 101, 101, 101, 101, 102, 102, 103, 103, 104, 105, 106, 106, 107,
        108, 109, 110, 112, 113, 114, 115, 117, 118, 120, 121, 123, 125, 127, 128, 130,
        132, 134, 136, 138, 140, 142, 144, 146, 148, 150, 152, 154, 156, 158, 160};
    for (std::size_t f = 0; f < x_after.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f + 1);
        frame(s, joy_right);
        EXPECT_EQ(s.player_x_low, x_after[f]);
        EXPECT_EQ(s.player_momentum, std::min<std::size_t>(f + 1, 32));
        EXPECT_EQ(s.move_state, player_move::walking_right);
        EXPECT_EQ(s.sprite_head_x, s.player_x_low);
        EXPECT_EQ(s.sprite_dress_x, s.player_x_low);
        EXPECT_EQ(s.player_y_c64, 203);
        EXPECT_EQ(s.scroll_fine, 7);
        if (f + 1 == 17) {
            EXPECT_EQ(s.diamonds_bcd, 0);
        }
        if (f + 1 == 18) {
            // Read at X 108: column 10, so t[5] is the diamond's lower left tile $A7.
            EXPECT_EQ(s.diamonds_bcd, 1);
            EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x25, 0x00, 0x00}));
            EXPECT_EQ(s.sfx_queue, 2);
            for (const auto at : {cell(20, 12), cell(20, 13), cell(21, 12), cell(21, 13)}) {
                EXPECT_EQ(s.screen_ram[at], 0);
            }
        }
    }
    EXPECT_EQ(s.move_edge_flag, 0);
    // At X 160 the field scrolls: 2 pixels a frame, a character every fourth frame.
    struct Scrolled {
        int scroll_fine;
        int map_column;
    };
    constexpr std::array<Scrolled, 6> scrolled{
        {{5, 39}, {3, 39}, {1, 39}, {7, 40}, {5, 40}, {3, 40}}};
    const std::uint8_t tile_entering = s.current_map[0 * 256 + 40];
    for (std::size_t f = 0; f < scrolled.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "scroll frame " << f + 1);
        frame(s, joy_right);
        EXPECT_EQ(s.player_x_low, 160);
        EXPECT_EQ(s.move_edge_flag, 255);
        EXPECT_EQ(s.scroll_fine, scrolled[f].scroll_fine);
        EXPECT_EQ(s.map_column, scrolled[f].map_column);
        EXPECT_EQ(s.time_warning, 0);
    }
    // The column copy of the wrap ran at the start of the next frame.
    EXPECT_EQ(s.scroll_copy_done, 1600);
    EXPECT_EQ(s.screen_ram[cell(5, 39)], tile_entering);
    EXPECT_EQ(s.screen_ram[cell(22, 0)], tile::ground_top);
    EXPECT_EQ(s.diamonds_bcd, 1);
}

// A jump with up held: it starts on the press (the jump sound, the mark in bit 7), rises
// 60 pixels in 27 frames along the jump table, rises 4 more at the apex and sinks them again,
// then falls back along the rise steps and lands on the ground it left.
TEST_F(StageOne, FullJumpRisesSixtyPixelsInTwentySevenFrames) {
    GameState s = stage_one(game, 100);
    frame(s, joy_up);
    EXPECT_EQ(s.jump_state, player_move::rising);
    EXPECT_EQ(s.player_y_c64, 203);
    EXPECT_EQ(s.sfx_queue, 0);
    EXPECT_EQ(s.joystick_directions, 0x81);
    constexpr std::array<int, 27> rise{199, 195, 192, 189, 187, 184, 181, 179, 176,
                                       174, 171, 169, 167, 165, 163, 161, 159, 157,
                                       155, 153, 151, 150, 148, 147, 145, 144, 143};
    for (std::size_t f = 0; f < rise.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "rise frame " << f + 1);
        frame(s, joy_up);
        EXPECT_EQ(s.player_y_c64, rise[f]);
        EXPECT_EQ(s.sprite_head_y, rise[f] + 1);
        EXPECT_EQ(s.sprite_dress_y, rise[f] + 2);
        EXPECT_EQ(s.jump_ascent_idx, f + 1);
    }
    EXPECT_EQ(203 - s.player_y_c64, 60);
    // The apex: one still frame, seven frames up by 1, 0, 1, 0, 1, 0, 1, one still frame,
    // seven frames down the same way.
    constexpr std::array<int, 16> apex{143, 142, 142, 141, 141, 140, 140, 139,
                                       139, 140, 140, 141, 141, 142, 142, 143};
    for (std::size_t f = 0; f < apex.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "apex frame " << f + 1);
        frame(s, joy_up);
        EXPECT_EQ(s.player_y_c64, apex[f]);
    }
    EXPECT_EQ(s.jump_phase, player_move::falling);
    // The fall: the rise steps in reverse, 27 frames back to the ground.
    for (std::size_t f = 0; f < rise.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "fall frame " << f + 1);
        frame(s, joy_up);
        EXPECT_EQ(s.jump_phase, 0);
        EXPECT_EQ(s.jump_state, player_move::falling);
        const int expected = f + 1 < rise.size() ? rise[rise.size() - 2 - f] : 203;
        EXPECT_EQ(s.player_y_c64, expected);
    }
    // The landing: the feet are on the ground row again; holding up starts no new jump.
    frame(s, joy_up);
    EXPECT_EQ(s.jump_state, player_move::on_ground);
    EXPECT_EQ(s.player_y_c64, 203);
    frame(s, joy_up);
    EXPECT_EQ(s.jump_state, player_move::on_ground);
    // Up released and pressed again: a new jump.
    frame(s, 0);
    frame(s, joy_up);
    EXPECT_EQ(s.jump_state, player_move::rising);
}

TEST_F(StageOne, ReleasingUpCutsTheRiseShort) {
    GameState s = stage_one(game, 100);
    frame(s, joy_up);
    for (int f = 0; f < 5; ++f) frame(s, joy_up);
    EXPECT_EQ(s.player_y_c64, 203 - 16);  // 4 + 4 + 3 + 3 + 2
    EXPECT_EQ(s.jump_ascent_idx, 5);
    frame(s, 0);  // up released: the apex begins at once, without a step
    EXPECT_EQ(s.jump_phase, player_move::rising);
    EXPECT_EQ(s.player_y_c64, 187);
    for (int f = 0; f < 15; ++f) frame(s, 0);
    EXPECT_EQ(s.player_y_c64, 187);  // four up and four down again
    // The fall takes entries 4..0 of the table: 2, 3, 3, 4, 4.
    constexpr std::array<int, 5> fall{189, 192, 195, 199, 203};
    for (const int y : fall) {
        frame(s, 0);
        EXPECT_EQ(s.player_y_c64, y);
    }
    frame(s, 0);
    EXPECT_EQ(s.jump_state, player_move::on_ground);
}

// A jump under the lower bonus block (map rows 10..11, columns 14..16): at frame 8 the
// player's top row reaches the block's bottom row, the block bounces, turns colour 1 and gives
// a diamond worth 25 points; at frame 10 the head stops the rise and the player falls back.
TEST_F(StageOne, BlockHitFromBelowGivesADiamondAndStopsTheRise) {
    GameState s = stage_one(game, 144);  // column 14: t[1] is the block's middle column
    frame(s, joy_up);
    constexpr std::array<int, 17> y_after{199, 195, 192, 189, 187, 184, 181, 179, 181,
                                          184, 187, 189, 192, 195, 199, 203, 203};
    for (std::size_t f = 0; f < y_after.size(); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f + 2);
        frame(s, joy_up);
        EXPECT_EQ(s.player_y_c64, y_after[f]);
        if (f + 2 == 7) {
            EXPECT_EQ(s.diamonds_bcd, 0);
        }
        if (f + 2 == 8) {
            EXPECT_EQ(s.diamonds_bcd, 1);
            EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x25, 0x00, 0x00}));
            EXPECT_EQ(s.sfx_queue, 2);
            EXPECT_EQ(s.jump_state, player_move::rising);
        }
        if (f + 2 == 9) {
            EXPECT_EQ(s.jump_state, player_move::rising);
        }
        if (f + 2 == 10) {
            EXPECT_EQ(s.jump_state, player_move::falling);
        }
    }
    EXPECT_EQ(s.jump_state, player_move::on_ground);
    // The block: colour 1 in its six cells, its tiles unchanged.
    for (int r = 15; r <= 16; ++r) {
        for (int c = 14; c <= 16; ++c) {
            EXPECT_EQ(s.color_ram[cell(r, c)], 1);
            EXPECT_EQ(s.screen_ram[cell(r, c)],
                      game.map_cell(static_cast<std::size_t>(r - 5), static_cast<std::size_t>(c)));
        }
    }
    // Bounce slot 2: started, mark 0, the address four rows above the block's top left.
    EXPECT_EQ(s.particle_slots[104], 1);
    EXPECT_EQ(s.particle_slots[152], 0);
    const int above = addr::screen_ram + 15 * 40 + 14 - 160;
    EXPECT_EQ(s.particle_slots[112], above & 0xff);
    EXPECT_EQ(s.particle_slots[120], above >> 8);
    // A second jump: the block is spent (colour 1), so nothing more is given.
    frame(s, 0);
    for (int f = 0; f < 12; ++f) frame(s, joy_up);
    EXPECT_EQ(s.diamonds_bcd, 1);
}

TEST_F(StageOne, PressingBackBrakesTwoMomentumAFrameThenStops) {
    GameState s = stage_one(game, 100);
    for (int f = 0; f < 19; ++f) frame(s, joy_right);
    ASSERT_EQ(s.player_momentum, 19);
    ASSERT_EQ(s.player_x_low, 110);
    // Still walking right, by WALK_STEPS[17], [15], ..., [1]: 1, 0, 1, 0, 0, 0, 0, 0, 0.
    constexpr std::array<int, 9> momentum{17, 15, 13, 11, 9, 7, 5, 3, 1};
    constexpr std::array<int, 9> x_after{111, 111, 112, 112, 112, 112, 112, 112, 112};
    for (std::size_t f = 0; f < momentum.size(); ++f) {
        SCOPED_TRACE(f);
        frame(s, joy_left);
        EXPECT_EQ(s.brake_flag, 255);
        EXPECT_EQ(s.move_state, player_move::walking_right);
        EXPECT_EQ(s.player_momentum, momentum[f]);
        EXPECT_EQ(s.player_x_low, x_after[f]);
        EXPECT_FALSE(s.facing_right);
    }
    frame(s, joy_left);  // 1 - 2 is below 0: the player stands
    EXPECT_EQ(s.player_momentum, 0);
    EXPECT_EQ(s.move_state, player_move::standing);
    EXPECT_EQ(s.brake_flag, 0);
    EXPECT_EQ(s.player_x_low, 112);
    frame(s, joy_left);  // now the walk turns
    EXPECT_EQ(s.move_state, player_move::walking_left);
    EXPECT_EQ(s.player_momentum, 1);
}

TEST_F(StageOne, LettingGoRunsTheMomentumOut) {
    GameState s = stage_one(game, 100);
    for (int f = 0; f < 4; ++f) frame(s, joy_right);
    ASSERT_EQ(s.player_momentum, 4);
    for (int expected = 3; expected >= 0; --expected) {
        frame(s, 0);
        EXPECT_EQ(s.player_momentum, expected);
        EXPECT_EQ(s.move_state, player_move::walking_right);
    }
    frame(s, 0);
    EXPECT_EQ(s.player_momentum, 0);
    EXPECT_EQ(s.move_state, player_move::standing);
}

TEST_F(StageOne, WallBesideThePlayerStopsTheWalk) {
    GameState s = stage_one(game, 100);
    // A solid tile in the player's middle row, two columns right of it.
    s.screen_ram[cell(21, 11)] = tile::brick;
    frame(s, joy_right);
    EXPECT_EQ(s.move_state, player_move::walking_right);
    s.player_momentum = 10;
    s.prev_tiles = {};
    s.player_x_low = 100;
    s.screen_ram[cell(21, 11)] = tile::brick;
    frame(s, joy_right);
    // The wall stopped the walk before this frame's step; the momentum starts again at 1.
    EXPECT_EQ(s.player_momentum, 1);
    EXPECT_EQ(s.player_x_low, 100);
}

TEST_F(StageOne, WalkingOffAnEdgeFallsFourPixelsAFrame) {
    GameState s = stage_one(game, 100);
    // Take the ground away under the player (screen rows 22 and 23, columns 9..11).
    for (int r = 22; r <= 23; ++r) {
        for (int c = 9; c <= 11; ++c) s.screen_ram[cell(r, c)] = tile::sky;
    }
    frame(s, 0);
    EXPECT_EQ(s.player_y_c64, 207);
    EXPECT_EQ(s.airborne_flag, 255);
    EXPECT_EQ(s.land_flag, 255);
    EXPECT_EQ(s.move_delta, 4);
    EXPECT_EQ(s.jump_state, player_move::on_ground);
    frame(s, 0);  // between rows: on without a look at the tiles
    EXPECT_EQ(s.player_y_c64, 211);
    frame(s, 0);  // row 23 under the feet: on
    EXPECT_EQ(s.player_y_c64, 215);
    frame(s, 0);
    EXPECT_EQ(s.player_y_c64, 219);
    frame(s, 0);  // row 24 under the feet is ground: it stands
    EXPECT_EQ(s.player_y_c64, 219);
}

// The sky rows move one cell left; the last cell takes the moved first cell.
TEST(PlayerMove, SkyRowShiftDoublesTheSecondCell) {
    GameState s;
    for (std::size_t i = 0; i < 1000; ++i) s.screen_ram[i] = static_cast<std::uint8_t>(i);
    const GameState before = s;
    player_move::shift_sky_rows(s);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 40; ++c) {
            const bool sky = r >= 2 && r <= 4;
            const std::size_t from = !sky ? cell(r, c) : c < 39 ? cell(r, c + 1) : cell(r, 1);
            EXPECT_EQ(s.screen_ram[cell(r, c)], before.screen_ram[from]) << r << ", " << c;
        }
    }
    EXPECT_EQ(s.color_ram, before.color_ram);
}

// apply_step at the screen's sides: where the walk stops, and the room that widescreen adds.
TEST_F(StageOne, WalkStopsAtTheScreenSidesAndWidescreenAddsRoom) {
    struct Case {
        const char* what;
        std::uint8_t x;
        std::uint8_t msb;
        std::uint8_t move_state;
        std::uint8_t wide_k;
        std::uint32_t stage;
        std::uint8_t x_after;
        std::uint8_t msb_after;
    };
    // Momentum 32 and subpixel 0: a step of 2; scroll_fine 7; map_column 0 (no scrolling).
    constexpr Case cases[] = {
        {"left: 34 - 2 - 7 = 25 moves", 34, 0, 128, 0, 1, 32, 0},
        {"left: 33 - 2 - 7 = 24 stops", 33, 0, 128, 0, 1, 33, 0},
        {"left, widescreen: 24 may go down to 1", 10, 0, 128, 6, 1, 8, 0},
        {"left, widescreen: 0 stops", 9, 0, 128, 6, 1, 9, 0},
        {"left, widescreen off on the last stage", 10, 0, 128, 6, 34, 10, 0},
        // Kept: off the left edge the compare's byte wraps and lets the player through.
        {"left: x below the step wraps the compare", 1, 0, 128, 0, 1, 255, 0},
        {"left across 256 clears the high bits", 1, 7, 128, 0, 1, 255, 0},
        {"right below 256 moves", 200, 0, 255, 0, 1, 202, 0},
        {"right across 256 sets the high bits", 255, 0, 255, 0, 1, 1, 7},
        {"right: 52 + 2 + 7 = 61 moves", 52, 7, 255, 0, 1, 54, 7},
        {"right: 54 + 2 + 7 = 63 stops", 54, 7, 255, 0, 1, 54, 7},
        {"right, widescreen: up to 63 + 24", 76, 7, 255, 6, 1, 78, 7},
        {"right, widescreen: 78 + 2 + 7 = 87 stops", 78, 7, 255, 6, 1, 78, 7},
        {"right, widescreen of one column: 63 + 8", 60, 7, 255, 1, 1, 62, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = stage_one(game, c.x);
        s.sprite_x_msb = c.msb;
        s.move_state = c.move_state;
        s.wide_k = c.wide_k;
        s.stage = c.stage;
        s.map_column = 0;
        s.player_momentum = 32;
        s.scroll_subpixel = 0;
        player_move::apply_step(s);
        EXPECT_EQ(s.player_x_low, c.x_after);
        EXPECT_EQ(s.sprite_x_msb, c.msb_after);
        EXPECT_EQ(s.time_warning, 255);  // the map's end is reached
    }
}

TEST_F(StageOne, AtTheMapsEndThePlayerWalksOnPastTheScrollEdge) {
    GameState s = stage_one(game, 170);
    s.map_column = 0;
    s.player_momentum = 31;
    frame(s, joy_right);
    EXPECT_EQ(s.move_edge_flag, 255);
    EXPECT_EQ(s.player_x_low, 172);
    EXPECT_EQ(s.scroll_fine, 7);
    EXPECT_EQ(s.time_warning, 255);
}

// In the bonus room (st_0457 set) nothing scrolls and the time warning is left alone.
TEST_F(StageOne, BonusRoomNeverScrolls) {
    GameState s = stage_one(game, 170);
    s.st_0457 = 255;
    s.time_warning = 7;
    s.player_momentum = 31;
    frame(s, joy_right);
    EXPECT_EQ(s.player_x_low, 172);
    EXPECT_EQ(s.scroll_fine, 7);
    EXPECT_EQ(s.time_warning, 7);
}

// Engine B's water holds the momentum at 255; 255 + 1 wraps to 0 as a byte, so the walk that
// follows takes step 0 of the table instead of running off its end.
TEST_F(StageOne, EngineBWaterMomentumWrapsToZero) {
    GameState s = stage_one(game, 100);
    s.engine_b.emplace();
    s.engine_b->water.in_water = 1;
    s.engine_b->water.ladder = 1;  // keeps the player in water whatever the tiles
    s.flag_0431 = 255;
    frame(s, 0);
    EXPECT_EQ(s.player_momentum, 255);
    EXPECT_EQ(s.move_state, player_move::standing);
    frame(s, joy_left);
    EXPECT_EQ(s.player_momentum, 0);
    EXPECT_EQ(s.move_state, player_move::walking_left);
    EXPECT_EQ(s.move_delta, 0);
    // Out of the water with the momentum still at 255: letting go stands the player.
    s.player_momentum = 255;
    s.joystick_directions = 0;
    s.engine_b->water.ladder = 0;
    s.engine_b->water.in_water = 0;
    player_move::walk(s);
    EXPECT_EQ(s.player_momentum, 255);
    EXPECT_EQ(s.move_state, player_move::standing);
}

TEST(PlayerMove, WalkTableIndexPastItsEndIsAnInternalError) {
    GameState s;
    s.player_momentum = 65;
    s.scroll_subpixel = 3;
    EXPECT_THROW(player_move::apply_step(s), morvi::InternalError);
}

// The power-on frames scroll the field three pixels a frame and the sky two, with no jump and
// no walk.
TEST_F(StageOne, PowerOnFramesScrollOnTheirOwn) {
    GameState s = stage_one(game, 100);
    s.music_paused = 255;
    s.scroll_fine = 7;
    s.sky_scroll_fine = 1;
    const std::uint8_t sky_cell = s.screen_ram[cell(2, 1)];
    player_move::move_player(s);
    EXPECT_EQ(s.scroll_fine, 4);
    EXPECT_EQ(s.sky_scroll_fine, 7);
    EXPECT_EQ(s.screen_ram[cell(2, 0)], sky_cell);
    EXPECT_EQ(s.scroll_wrap_flag, 0);
    s.joystick_directions = joy_up | joy_right;
    player_move::move_player(s);
    player_move::move_player(s);
    EXPECT_EQ(s.scroll_fine, 6);  // 4 - 3 - 3 = -2
    EXPECT_EQ(s.scroll_wrap_flag, 255);
    EXPECT_EQ(s.jump_state, player_move::on_ground);
    EXPECT_EQ(s.player_x_low, 100);
}

// --- the tiles around the player ---

TEST_F(StageOne, SurroundingsAreThreeRowsOfThreeWithTheirFlags) {
    GameState s = stage_one(game, 100);  // row 19, column 9
    s.screen_ram[cell(19, 10)] = tile::gem;
    s.screen_ram[cell(21, 11)] = tile::brick;
    s.read_surroundings();
    EXPECT_EQ(s.surrounding_tiles,
              (std::array<std::uint8_t, 9>{tile::sky, tile::gem, tile::sky, tile::sky, tile::sky,
                                           tile::brick, tile::ground_top, tile::ground_top,
                                           tile::ground_top}));
    EXPECT_EQ(s.surrounding_tile_flags,
              (std::array<std::uint8_t, 9>{0, 0x80, 0, 0, 0, 1, 1, 1, 1}));
    const int a = addr::screen_ram + 19 * 40 + 9;
    EXPECT_EQ(s.head_tile_ptr_high * 256 + s.head_tile_ptr_low, a - 40);
    EXPECT_EQ(s.zp_0e, a + 120);
}

TEST_F(StageOne, SurroundingsOutsideTheRowsClearOnlyTheFlags) {
    for (const std::uint8_t y : {std::uint8_t{65}, std::uint8_t{225}}) {
        SCOPED_TRACE(int{y});
        GameState s = stage_one(game, 100);
        s.read_surroundings();
        const auto tiles = s.surrounding_tiles;
        const auto head = s.head_tile_ptr_low;
        const auto zp = s.zp_0e;
        s.player_y_c64 = y;
        s.read_surroundings();
        EXPECT_EQ(s.surrounding_tile_flags, (std::array<std::uint8_t, 9>{}));
        EXPECT_EQ(s.surrounding_tiles, tiles);
        EXPECT_EQ(s.head_tile_ptr_low, head);
        EXPECT_EQ(s.zp_0e, zp);
    }
}

TEST_F(StageOne, SurroundingsReadOnPastTheScreenAsTheGameDid) {
    // Column 39: the cells right of it are the next row's first cells.
    GameState s = stage_one(game, 84);
    s.sprite_x_msb = 7;  // X 340: column (340 - 7 - 21) / 8 = 39
    s.screen_ram[cell(20, 0)] = 0x77;
    s.read_surroundings();
    EXPECT_EQ(s.surrounding_tiles[1], 0x77);
    // Far right and low: the bottom row runs past screen memory into the VIC bank.
    s.player_x_low = 255;  // X 511: column 60
    s.player_y_c64 = 224;  // row 21
    s.sprite_mem[0x800 + 21 * 40 + 60 + 122] = 0x66;
    s.read_surroundings();
    EXPECT_EQ(s.surrounding_tiles[8], 0x66);
    // Left of the screen the column wraps to 63, on the same row's right.
    s.player_x_low = 20;
    s.sprite_x_msb = 0;
    s.player_y_c64 = 203;
    s.screen_ram[cell(19, 63)] = 0x55;  // screen row 20, column 23
    s.read_surroundings();
    EXPECT_EQ(s.surrounding_tiles[0], 0x55);
}

TEST_F(StageOne, WidescreenSurroundingsReadTheSideColumns) {
    GameState s = stage_one(game, 20);  // column -1
    s.wide_k = 6;
    std::array<std::uint8_t, 20> side{};
    for (std::size_t r = 0; r < side.size(); ++r) side[r] = static_cast<std::uint8_t>(0xB0 + r);
    s.wide_left = {side};
    s.wide_left_colour = {side};
    s.read_surroundings();
    EXPECT_EQ(s.surrounding_tiles[0], 0xB0 + 14);  // row 19 is play-field row 14
    EXPECT_EQ(s.surrounding_tiles[1], s.screen_ram[cell(19, 0)]);
    EXPECT_EQ(s.surrounding_tiles[6], 0xB0 + 17);
    EXPECT_EQ(s.head_tile_ptr_high * 256 + s.head_tile_ptr_low, 0x4000 + (18 + 4) * 128 + 43);
    EXPECT_EQ(s.zp_0e, 0x4000 + (22 + 4) * 128 + 43);
    // On the last stage the side columns play no part.
    s.stage = 34;
    s.read_surroundings();
    EXPECT_EQ(s.zp_0e, addr::screen_ram + 19 * 40 + 63 + 120);
}

TEST_F(StageOne, EngineBTakesTheFlagsFromItsClassTable) {
    GameState s = stage_one(game, 100);
    s.engine_b.emplace();
    s.engine_b->classes[tile::ground_top] = 0x42;
    s.read_surroundings();
    EXPECT_EQ(s.surrounding_tile_flags[7], 0x42);
    EXPECT_EQ(s.surrounding_tile_flags[0], 0);
}

// --- diamonds and bonus blocks ---

// The player at X 100 on row 19 (column 9): t[0] is cell (19, 9), t[3] is (21, 9).
TEST_F(StageOne, DiamondTouchedAtAnyOfItsTilesIsClearedWhole) {
    struct Case {
        const char* what;
        int row, column;  // the diamond's top-left tile
    };
    constexpr Case cases[] = {
        {"166 at t[3]: rows of t[3] and t[6], columns of t[3] and t[4]", 21, 9},
        {"167 at t[0]", 18, 9},
        {"168 at t[0]", 19, 8},
        {"169 at t[0]", 18, 8},
        {"166 at t[2]", 19, 11},
        {"167 at t[5]", 20, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = stage_one(game, 100);
        for (int k = 0; k < 4; ++k) {
            s.screen_ram[cell(c.row + k % 2, c.column + k / 2)] =
                static_cast<std::uint8_t>(tile::gem + k);
        }
        s.read_surroundings();
        s.collect_diamond();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(s.screen_ram[cell(c.row + k % 2, c.column + k / 2)], 0);
        EXPECT_EQ(s.diamonds_bcd, 1);
        EXPECT_EQ(s.sfx_queue, 2);
        EXPECT_EQ(s.score_bcd[0], 0x25);
    }
}

TEST_F(StageOne, OtherTilesWithTheDiamondFlagAreNotTaken) {
    GameState s = stage_one(game, 100);
    s.screen_ram[cell(19, 9)] = tile::bonus;  // flag bit 7, but not a big diamond's tile
    s.read_surroundings();
    s.collect_diamond();
    EXPECT_EQ(s.screen_ram[cell(19, 9)], tile::bonus);
    EXPECT_EQ(s.diamonds_bcd, 0);
}

// A rising player at X 100 whose t[1] is the middle of an upper block's bottom row: the top
// row above it names what the hit gives.
TEST_F(StageOne, UpperBonusBlockHitByItsTopRowSum) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 3> top;
        std::uint8_t anim_counter;
        int bounce_state;   // slot 2
        int item_state;     // slot 7
        int sparkle_state;  // slot 61
        std::uint8_t score;
        std::uint8_t diamonds;
        std::uint8_t sfx;
    };
    const Case cases[] = {
        {"115: a bounce and a diamond", tile::bounce_block_top, 5, 1, 0, 0, 0x25, 1, 2},
        {"204: an item", tile::upper_block_bottom, 5, 0, 1, 0, 0x50, 0, 255},
        {"116: a sparkle", tile::sparkle_block_top, 5, 0, 0, 1, 0x50, 0, 6},
        {"115 through the lost carry: 240 + 32 + 98 + 1",
         {0xF0, 0x20, 0x62},
         5,
         1,
         0,
         0,
         0x25,
         1,
         2},
        {"any other sum", {0x25, 0x25, 0x25}, 5, 0, 0, 0, 0, 0, 255},
        {"no held item: not this kind of block", tile::bounce_block_top, 0, 0, 0, 0, 0, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = stage_one(game, 100);
        for (int k = 0; k < 3; ++k) {
            s.screen_ram[cell(18, 9 + k)] = c.top[static_cast<std::size_t>(k)];
            s.screen_ram[cell(19, 9 + k)] = tile::upper_block_bottom[static_cast<std::size_t>(k)];
        }
        s.color_ram[cell(18, 9)] = 0x08;  // a block in its bonus colour
        s.jump_state = player_move::rising;
        s.anim_counter = c.anim_counter;
        s.read_surroundings();
        s.collect_diamond();
        EXPECT_EQ(s.particle_slots[104], c.bounce_state);
        EXPECT_EQ(s.particle_slots[7], c.item_state);
        EXPECT_EQ(s.particle_slots[61], c.sparkle_state);
        EXPECT_EQ(s.score_bcd[0], c.score);
        EXPECT_EQ(s.diamonds_bcd, c.diamonds);
        EXPECT_EQ(s.sfx_queue, c.sfx);
        const int top_left = addr::screen_ram + 18 * 40 + 9;
        if (c.item_state != 0) {
            EXPECT_EQ(s.particle_slots[15], top_left & 0xff);
            EXPECT_EQ(s.particle_slots[23], top_left >> 8);
        }
        if (c.sparkle_state != 0) {
            EXPECT_EQ(s.particle_slots[69], top_left & 0xff);
            EXPECT_EQ(s.particle_slots[77], top_left >> 8);
        }
        if (c.bounce_state != 0) {
            EXPECT_EQ(s.particle_slots[152], 255);  // the upper kind's mark
            EXPECT_EQ(s.transform_timer, 3);
        }
    }
}

TEST_F(StageOne, BlockHitsNeedARisingPlayerAndAFreeSlot) {
    GameState s = stage_one(game, 100);
    for (int k = 0; k < 3; ++k) {
        s.screen_ram[cell(18, 9 + k)] = tile::upper_block_bottom[static_cast<std::size_t>(k)];
        s.screen_ram[cell(19, 9 + k)] = tile::upper_block_bottom[static_cast<std::size_t>(k)];
    }
    s.anim_counter = 5;
    s.read_surroundings();
    s.collect_diamond();  // standing: nothing
    EXPECT_EQ(s.score_bcd[0], 0);
    s.jump_state = player_move::rising;
    for (std::size_t j = 0; j < 8; ++j) s.particle_slots[j] = 1;
    s.collect_diamond();  // every item slot busy: nothing
    EXPECT_EQ(s.score_bcd[0], 0);
    s.particle_slots[3] = 0;
    s.collect_diamond();  // the free slot with the highest index
    EXPECT_EQ(s.particle_slots[3], 1);
    EXPECT_EQ(s.score_bcd[0], 0x50);
}

TEST_F(StageOne, SpentLowerBlockBecomesAUsedBlock) {
    GameState s = stage_one(game, 100);
    for (int k = 0; k < 3; ++k) {
        s.screen_ram[cell(18, 8 + k)] = tile::sky;  // no longer the full block's top row
        s.screen_ram[cell(19, 8 + k)] = tile::lower_block_bottom[static_cast<std::size_t>(k)];
    }
    s.jump_state = player_move::rising;
    s.read_surroundings();  // t[1] is $4B, the right end: the block starts one column left
    s.collect_diamond();
    EXPECT_EQ(s.en.v[30], 255);
    for (int k = 0; k < 6; ++k) {
        const std::size_t at = cell(18 + k / 3, 8 + k % 3);
        EXPECT_EQ(s.screen_ram[at], 76 + k);
        EXPECT_EQ(s.color_ram[at], 8);
    }
    EXPECT_EQ(s.diamonds_bcd, 0);
}

TEST_F(StageOne, BounceTakesSlotsTwoOneZeroAndOnlyBlocksInBonusColours) {
    GameState s = stage_one(game, 100);
    s.zp_0e = addr::screen_ram + 200;
    for (const int slot : {2, 1, 0}) {
        SCOPED_TRACE(slot);
        s.color_ram[200] = 0x0F;
        s.bump_block(static_cast<std::uint8_t>(0x10 + slot));
        EXPECT_EQ(s.particle_slots[static_cast<std::size_t>(102 + slot)], 1);
        EXPECT_EQ(s.particle_slots[static_cast<std::size_t>(150 + slot)], 0x10 + slot);
        EXPECT_EQ(s.particle_slots[static_cast<std::size_t>(110 + slot)], 40);  // 200 - 160
        EXPECT_EQ(s.color_ram[200], 1);
    }
    EXPECT_EQ(s.diamonds_bcd, 3);
    // No slot free: nothing at all.
    s.sfx_queue = 255;
    s.color_ram[200] = 0x0F;
    s.bump_block(0);
    EXPECT_EQ(s.sfx_queue, 255);
    EXPECT_EQ(s.diamonds_bcd, 3);
    // A free slot but a block of another colour: the sound and the mark, no bounce.
    s.particle_slots[104] = 0;
    s.color_ram[200] = 0x01;
    s.bump_block(0x33);
    EXPECT_EQ(s.sfx_queue, 2);
    EXPECT_EQ(s.particle_slots[152], 0x33);
    EXPECT_EQ(s.particle_slots[104], 0);
    EXPECT_EQ(s.diamonds_bcd, 3);
    // A pending restore keeps a slot busy too.
    s.particle_slots[144] = 1;
    s.particle_slots[152] = 0;
    s.bump_block(0x44);
    EXPECT_EQ(s.particle_slots[152], 0);
}

TEST_F(StageOne, WarpBumpDrawsTheUsedBlock) {
    GameState s = stage_one(game, 100);
    s.st_2169 = 255;
    s.zp_0e = addr::screen_ram + 200;
    s.bump_block(0);
    EXPECT_EQ(s.screen_ram[200], 76);
    EXPECT_EQ(s.screen_ram[242], 81);
    // Drawn in colour 8 before the colour test, so it bounces and turns colour 1.
    EXPECT_EQ(s.color_ram[200], 1);
    EXPECT_EQ(s.color_ram[242], 1);
    EXPECT_EQ(s.particle_slots[104], 1);
}

TEST_F(StageOne, ScoreAddsInBcdAndLosesTheTopCarry) {
    GameState s = stage_one(game, 100);
    s.zp_0e = addr::screen_ram + 200;
    s.score_bcd = {0x80, 0x99, 0x99};
    s.diamonds_bcd = 0x09;
    s.add_diamond();
    EXPECT_EQ(s.diamonds_bcd, 0x10);
    EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x05, 0x00, 0x00}));
}

// The hundredth diamond: the count wraps to 00, a life is added and its display byte printed
// at the lives field (status field 0 is screen row 0 in the test game); with no store budget
// left the lives byte and the print wait for the flush.
TEST_F(StageOne, HundredthDiamondGivesALifeAndPrintsIt) {
    GameState s = stage_one(game, 100);
    s.diamonds_bcd = 0x99;
    s.lives_c64 = 3;
    s.add_diamond();
    EXPECT_EQ(s.diamonds_bcd, 0);
    EXPECT_EQ(s.lives_c64, 4);
    EXPECT_EQ(s.sfx_queue, 8);
    EXPECT_EQ(s.stage_text_157b, 0x04);
    EXPECT_EQ(s.screen_ram[61], 0x30);
    EXPECT_EQ(s.screen_ram[62], 0x34);
    EXPECT_EQ(s.color_ram[62], 7);
    EXPECT_EQ(s.score_bcd[0], 0x25);

    GameState late = stage_one(game, 100);
    late.diamonds_bcd = 0x99;
    late.lives_c64 = 9;
    late.store_budget = 0;
    late.add_diamond();
    EXPECT_EQ(late.lives_deferred, std::optional<std::uint8_t>{0x10});
    EXPECT_EQ(late.stage_text_157b, 0);
    EXPECT_EQ(late.store_deferred.size(), 4U);
    EXPECT_EQ(late.screen_ram[61], 0);
}

// A rising player whose head reaches a solid corner cell: the corner stops the rise only when
// the wall below it leaves the side free (a flag sum of 2 means both are solid).
TEST_F(StageOne, HeadHitAtACornerNeedsAFreeSideBelowIt) {
    struct Case {
        const char* what;
        std::uint8_t f0, f1, f3;
        std::uint8_t jump_state_after;
    };
    constexpr Case cases[] = {
        {"middle cell above", 0, 1, 0, 255},
        {"corner above, free below", 1, 0, 0, 255},
        {"corner above a wall: the wall holds it", 1, 0, 1, 128},
        {"nothing above", 0, 0, 1, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = stage_one(game, 100);
        s.player_y_c64 = 179;  // row-aligned
        s.jump_state = player_move::rising;
        s.jump_ascent_idx = 8;
        s.surrounding_tile_flags = {c.f0, c.f1, 0, c.f3, 0, 0, 0, 0, 0};
        s.joystick_directions = 0x81;
        player_move::move_player(s);
        EXPECT_EQ(s.jump_state, c.jump_state_after);
    }
}

// Engine B's platforms: a scroll request moves the field by the platform's step (the slots'
// speed table, bit 7 a flag), and at the module's jump indexes the player snaps up onto the
// row above.
TEST_F(StageOne, EngineBPlatformsScrollTheFieldAndLiftThePlayer) {
    GameState s = stage_one(game, 100);
    s.engine_b.emplace();
    s.flag_0431 = 255;
    s.engine_b->plat.f8 = 1;
    s.engine_b->plat.f9 = 0x0A;                  // step table entry 2
    s.engine_b->sprites.m[0x74 + 2] = 0x80 | 3;  // step 3, following the player
    s.scroll_fine = 1;
    s.player_y_c64 = 200;   // (200 + 5) AND 7 = 5 pixels below the row
    s.jump_ascent_idx = 6;  // one of the test game's indexes (3, 6, ..., 27)
    player_move::move_player(s);
    EXPECT_EQ(s.engine_b->plat.f8, 0);
    EXPECT_EQ(s.scroll_fine, 6);
    EXPECT_EQ(s.scroll_wrap_flag, 255);
    EXPECT_EQ(s.player_y_c64, 195);
    EXPECT_EQ(s.sprite_head_y, 196);
    // Not at an index of the list, or with the fall flag of the frame before: no lift.
    for (const bool fell : {false, true}) {
        SCOPED_TRACE(fell);
        GameState t = stage_one(game, 100);
        t.engine_b.emplace();
        t.flag_0431 = 255;
        t.player_y_c64 = 200;
        t.jump_ascent_idx = fell ? 6 : 7;
        t.engine_b->plat.fb = fell ? 255 : 0;
        player_move::move_player(t);
        EXPECT_EQ(t.player_y_c64, 200);
        EXPECT_EQ(t.engine_b->plat.fb, 0);  // cleared every frame
    }
}

// Engine B's water (here a ladder, which counts as water): up swims from jump index 4, down
// sinks from index 14, near the top the swim ends.
TEST_F(StageOne, EngineBWaterSwimsAndSinks) {
    struct Case {
        const char* what;
        std::uint8_t y;
        std::uint8_t jump_state;
        std::uint8_t joystick;
        std::uint8_t jump_state_after;
        std::uint8_t y_after;
    };
    constexpr Case cases[] = {
        // Swimming: index 4, then the jump's step 2 up (index 5).
        {"up while rising swims", 100, 128, 0x81, 128, 99},
        {"up near the top stops the swim", 70, 128, 0x81, 0, 71},
        // Sinking: index 14, then the fall's step JUMP_STEPS[13] = 2 down.
        {"down sinks", 100, 0, 0x02, 255, 103},
        {"nothing held floats", 100, 255, 0, 0, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameState s = stage_one(game, 100);
        s.engine_b.emplace();
        s.engine_b->water.ladder = 1;
        s.flag_0431 = 255;
        s.player_y_c64 = c.y;
        s.jump_state = c.jump_state;
        s.joystick_directions = c.joystick;
        player_move::move_player(s);
        EXPECT_EQ(s.engine_b->water.in_water, 1);
        EXPECT_EQ(s.jump_state, c.jump_state_after);
        EXPECT_EQ(s.player_y_c64, c.y_after);
    }
}

}  // namespace
