// The scroll step and the block slots: the coarse-scroll request answered once and cleared the
// frame after, the map column that wraps, falling bricks that land, crumble their floor or fall
// together, the break frames, full slot families, the frames' carried codes and the backdrop.
#include "morvi/engine_c/scroll.hpp"

#include <gtest/gtest.h>

#include "detail/memory_names.hpp"
#include "detail/play_addr.hpp"
#include "play_rig.hpp"

namespace engine_c {

using namespace play_addr;

namespace {

using slv_kit::PlayRig;

// Three pixels a frame take fine_scroll from 1 to 6 (1 - 3 wrapped mod 8), so one coarse scroll is
// due. coarse_0014 becomes 0x7f, map_column goes from 9 to 10 and main_held is set.
TEST(ScrollStep, ACoarseScrollIsAnsweredOnceAndClearedTheFrameAfter) {
    PlayRig r;
    r.set(sprite_y_0078, 60);
    r.set(timer_high_00cb, 0x09);
    r.set(auto_scroll_3705, 1);  // three pixels a frame
    r.set(fine_scroll_0067, 1);
    r.set(map_column_0021, 9);
    r.set(stage_map_0400 + 256 * 2 + 10, 0x21);  // map row 2, column 10
    r.set(char_colours_bf00 + 0x21, 0xf6);
    r.set_cell(7, 1, 0x44);
    r.m->colour_ram[40 * 7 + 1] = 3;
    r.set_word(bump_low_8d88, 0x0000);  // bump slot 0's address moves with the screen
    r.set(last_prize_00da, 0x10);

    scroll::scroll_handler(*r.m);
    EXPECT_EQ(r.get(fine_scroll_0067), 6);
    EXPECT_EQ(r.get(coarse_0014), 0x7f);
    EXPECT_EQ(r.get(map_column_0021), 10);
    EXPECT_TRUE(r.m->main_held);
    // The screen moved one cell left, so (7, 1) now shows at (7, 0). Column 39 gets map row 2,
    // column 10, in colour 6, the low nibble of 0xf6. Map row r lands on screen row r + 5.
    EXPECT_EQ(r.cell(7, 0), 0x44);
    EXPECT_EQ(r.colour(7, 0), 3);
    EXPECT_EQ(r.cell(7, 39), 0x21);
    EXPECT_EQ(r.colour(7, 39), 6);
    // Slot 0's address 0x0000 drops by one to 0xffff, the same one-cell shift as the screen.
    EXPECT_EQ(r.get(bump_low_8d88), 0xff);
    EXPECT_EQ(r.get(bump_high_8d90), 0xff);
    // last_prize drops from 0x10 to 0x0f, and latched_rows has bits 2 to 24 set.
    EXPECT_EQ(r.get(last_prize_00da), 0x0f);
    EXPECT_EQ(r.m->latched_rows, 0x1fffffcu);

    // The next step clears the request, runs the slots and lets the main program go on.
    r.set(prize_state_8dd4 + 2, 1);
    r.set_word(prize_low_8dd8, 0);
    // fine_scroll goes from 6 to 3 with no wrap, so map_column stays 10 while prize slot 2's state
    // moves from 1 to 2.
    scroll::scroll_handler(*r.m);
    EXPECT_EQ(r.get(coarse_0014), 0);
    EXPECT_FALSE(r.m->main_held);
    EXPECT_EQ(r.get(0x8dd6), 2);
    EXPECT_EQ(r.get(map_column_0021), 10);
}

// With a 0x7f request pending, the step clears it either way. A nonzero stack_moved_00ff holds the
// prize slot at 1.
TEST(ScrollStep, AMovedStackKeepsTheSlotsStillInTheFrameAfterACoarseScroll) {
    for (const int moved : {0, 1}) {
        SCOPED_TRACE(moved);
        PlayRig r;
        r.set(inactive_0020, 1);
        r.set(coarse_0014, 0x7f);
        r.set(stack_moved_00ff, static_cast<std::uint8_t>(moved));
        r.set(0x8dd6, 1);  // a prize slot that the step would advance
        r.set_word(prize_low_8dd8, 0);
        scroll::scroll_handler(*r.m);
        EXPECT_EQ(r.get(0x8dd6), moved != 0 ? 1 : 2);
        EXPECT_EQ(r.get(coarse_0014), 0);
    }
}

TEST(ScrollStep, TheMapColumnWrapsTo0) {
    PlayRig r;
    r.set(sprite_y_0078, 60);
    r.set(timer_high_00cb, 0x09);
    r.set(auto_scroll_3705, 1);
    // map_column 255 wraps to 0, so column 39 is read from map row 0, column 0, and lands on
    // screen row 5.
    r.set(map_column_0021, 255);
    r.set(stage_map_0400, 0x17);
    scroll::scroll_handler(*r.m);
    EXPECT_EQ(r.get(map_column_0021), 0);
    EXPECT_EQ(r.cell(5, 39), 0x17);
}

// Codes 0x01, 0x53, 0x2e and 0x2f count as solid, and frame k's top code is 0x60 + 8k.
struct Bricks : PlayRig {
    static constexpr int row = 10;
    static constexpr int column = 8;
    Bricks() {
        set_attribute(0x01, cell_bit::solid);
        set_attribute(0x53, cell_bit::solid);
        set_attribute(0x2e, cell_bit::solid);
        set_attribute(0x2f, cell_bit::solid);
        for (int k = 0; k < 6; ++k) {
            set(static_cast<morvi::Addr>(frame_top_8e87 + k),
                static_cast<std::uint8_t>(0x60 + 8 * k));
        }
    }
    // A brick is 2 rows by 3 columns of codes 0x28 to 0x2d, left to right, then down.
    void brick(int r0, int c0) {
        for (int k = 0; k < 6; ++k)
            set_cell(r0 + k / 3, c0 + k % 3, static_cast<std::uint8_t>(0x28 + k));
    }
    // Bump slot 7 on the brick at (row, column) in state 6.
    void falling(int r0, int c0) {
        brick(r0, c0);
        set(0x8d87, 6);
        set_word(bump_low_8d88 + 7, 0);
        set(bump_low_8d88 + 7, static_cast<std::uint8_t>(PlayRig::screen(r0, c0) & 0xff));
        set(bump_high_8d90 + 7, static_cast<std::uint8_t>(PlayRig::screen(r0, c0) >> 8));
        set(bump_index_cbed, 0);  // the next step takes slot 7
    }
    // Joins slot 7's address from its low byte at 0x8d8f and its high byte at 0x8d97.
    std::uint16_t slot7() const {
        return static_cast<std::uint16_t>(get(0x8d8f) | get(0x8d97) << 8);
    }
};

TEST(ScrollBump, ABlockAtRow23OrBelowIsFreed) {
    Bricks b;
    b.falling(23, 0);
    // Slot 7's address is written directly to a row-23 cell; one step sets its state to 0.
    b.set(0x8d8f, 0x98);
    b.set(0x8d97, 0xcb);
    scroll::step_bump_slot(*b.m);
    EXPECT_EQ(b.get(0x8d87), 0);
}

TEST(ScrollBump, ALandingBrickCrumblesItsFloorOneStepPerVisitThenFalls) {
    Bricks b;
    b.falling(Bricks::row, Bricks::column);
    // With 0x53 under all three columns, each visit takes the left floor cell one step: 0x53,
    // 0x2e, 0x2f, 0x00. The slot stays at state 6 and nothing lands.
    for (int k = 0; k < 3; ++k) b.set_cell(Bricks::row + 2, Bricks::column + k, 0x53);
    const std::uint8_t steps[] = {0x2e, 0x2f, 0x00};
    for (const std::uint8_t expected : steps) {
        // Reset on every visit so each call takes slot 7 again.
        b.set(bump_index_cbed, 0);
        scroll::step_bump_slot(*b.m);
        EXPECT_EQ(b.cell(Bricks::row + 2, Bricks::column), expected);
        EXPECT_EQ(b.get(0x8d87), 6);
        EXPECT_EQ(b.get(landed_0013), 0);
    }
    // The floor is gone: the brick falls one row.
    b.set(bump_index_cbed, 0);
    scroll::step_bump_slot(*b.m);
    // After three visits the floor is gone and the whole brick moves down a row. The old top row
    // clears, slot 7 points at row + 1 and the new bottom row is coloured 8.
    EXPECT_EQ(b.cell(Bricks::row, Bricks::column), 0);
    EXPECT_EQ(b.cell(Bricks::row + 1, Bricks::column), 0x28);
    EXPECT_EQ(b.cell(Bricks::row + 2, Bricks::column + 2), 0x2d);
    EXPECT_EQ(b.slot7(), PlayRig::screen(Bricks::row + 1, Bricks::column));
    EXPECT_EQ(b.colour(Bricks::row + 2, Bricks::column), 8);
}

TEST(ScrollBump, FirmGroundStopsTheBrickWithTheLandingSound) {
    Bricks b;
    b.falling(Bricks::row, Bricks::column);
    for (int k = 0; k < 3; ++k) b.set_cell(Bricks::row + 2, Bricks::column + k, 0x01);
    // Solid 0x01 below: state goes from 6 to 7, landed_0013 becomes 80 and the effect request 12.
    // The next visit frees the slot.
    scroll::step_bump_slot(*b.m);
    EXPECT_EQ(b.get(0x8d87), 7);
    EXPECT_EQ(b.get(landed_0013), 80);
    EXPECT_EQ(b.get(effect_request_00d5), 12);
    b.set(bump_index_cbed, 0);
    scroll::step_bump_slot(*b.m);
    EXPECT_EQ(b.get(0x8d87), 0);
}

TEST(ScrollBump, ABrickRestingAboveFallsAlong) {
    Bricks b;
    b.falling(Bricks::row, Bricks::column);
    // The second brick fills row - 2 and row - 1, resting right on the falling one.
    b.brick(Bricks::row - 2, Bricks::column);
    scroll::step_bump_slot(*b.m);
    // Both moved one row: the lower one at row + 1, the upper one at row - 1.
    EXPECT_EQ(b.cell(Bricks::row + 1, Bricks::column), 0x28);
    EXPECT_EQ(b.cell(Bricks::row + 2, Bricks::column + 1), 0x2c);
    EXPECT_EQ(b.cell(Bricks::row - 1, Bricks::column), 0x28);
    EXPECT_EQ(b.cell(Bricks::row, Bricks::column + 2), 0x2d);
    EXPECT_EQ(b.cell(Bricks::row - 2, Bricks::column), 0);
    // stack_moved_00ff is the byte that holds the slots still after a coarse scroll. fall_dir 1
    // marks this straight drop.
    EXPECT_EQ(b.get(stack_moved_00ff), 1);
    EXPECT_EQ(b.get(fall_dir_0012), 1);
}

TEST(ScrollBump, DiagonalFallsFollowTheFreeSide) {
    struct Case {
        bool left, middle, right;
        int column_shift;
        std::uint8_t direction;
    };
    // With one solid cell the brick moves toward the free side. Left solid gives column + 1 and
    // fall_dir 0; middle or right solid gives column - 1 and fall_dir 2.
    constexpr Case cases[] = {
        {true, false, false, 1, 0}, {false, true, false, -1, 2}, {false, false, true, -1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << c.middle << c.right);
        Bricks b;
        b.falling(Bricks::row, Bricks::column);
        const bool solid[] = {c.left, c.middle, c.right};
        for (int k = 0; k < 3; ++k) {
            if (solid[k]) b.set_cell(Bricks::row + 2, Bricks::column + k, 0x01);
        }
        scroll::step_bump_slot(*b.m);
        EXPECT_EQ(b.get(fall_dir_0012), c.direction);
        EXPECT_EQ(b.slot7(), PlayRig::screen(Bricks::row + 1, Bricks::column + c.column_shift));
        EXPECT_EQ(b.cell(Bricks::row + 1, Bricks::column + c.column_shift), 0x28);
    }
}

TEST(ScrollBreak, FramesRunFromTheTablesAndFrame6TakesTheFirstBottomCode) {
    Bricks b;
    // Frame k's top code is read at 0x8e87 + k, so frame 6 reads 0x8e8d, the first bottom code,
    // and draws 0x90 at (4, 4).
    b.set(0x8dd3, 6);
    b.set_word(break_low_8dc8, 0);
    b.set(break_low_8dc8 + 3, static_cast<std::uint8_t>(PlayRig::screen(4, 4) & 0xff));
    b.set(break_high_8dcc + 3, static_cast<std::uint8_t>(PlayRig::screen(4, 4) >> 8));
    b.set(frame_bottom_8e8d, 0x90);
    scroll::step_break_slot(*b.m);
    EXPECT_EQ(b.cell(4, 4), 0x90);
    EXPECT_EQ(b.get(0x8dd3), 7);
    b.set(breaks_running_002e, 1);
    b.set(break_index_cbee, 0);
    // Frame 7 ends the break: the slot and breaks_running are cleared and the whole block, (4, 4)
    // to (5, 6), is blanked.
    scroll::step_break_slot(*b.m);
    EXPECT_EQ(b.get(0x8dd3), 0);
    EXPECT_EQ(b.get(breaks_running_002e), 0);
    EXPECT_EQ(b.cell(4, 4), 0);
    EXPECT_EQ(b.cell(5, 6), 0);
}

TEST(ScrollFrames, CodesCarryFromCellToCellAcrossTheRows) {
    Bricks b;
    b.set_word(block_000e, PlayRig::screen(3, 3));
    b.set(frame_top_8e87 + 2, 0xfe);
    b.set(frame_bottom_8e8d + 2, 0x10);
    // The top row counts up from 0xfe and wraps to 0x00. That wrap's carry is still set for the
    // bottom row's second cell, so it is 0x10 + 1 + 1 = 0x12, then 0x13.
    scroll::draw_block_frame(*b.m, 2);
    const std::uint8_t expected[] = {0xfe, 0xff, 0x00, 0x10, 0x12, 0x13};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(b.cell(3 + k / 3, 3 + k % 3), expected[k]) << k;
}

// All eight bump states are nonzero, so there is no free slot and the request changes nothing, not
// even slot 7's address.
TEST(ScrollSlots, AFullBumpFamilyDropsTheRequest) {
    Bricks b;
    for (int d = 0; d < 8; ++d) b.set(static_cast<morvi::Addr>(bump_state_8d80 + d), 2);
    b.set(bump_state_00d9, 6);
    b.set_word(block_000e, 0x1234);
    scroll::add_bump_slot(*b.m);
    for (int d = 0; d < 8; ++d) EXPECT_EQ(b.get(static_cast<morvi::Addr>(bump_state_8d80 + d)), 2);
    EXPECT_EQ(b.get(0x8d8f), 0);
}

TEST(ScrollSlots, ReleasingFindsABrickAboveAndOtherwiseEndsPastTheLastCell) {
    Bricks b;
    const auto base = PlayRig::screen(10, 10);
    // base - 80 is two rows up on a 40-column screen. With no brick there, block_000e stops at
    // base - 79 for 2 and at base - 78 for 3.
    b.set_word(block_000e, base);
    b.set(bump_state_00d9, 3);
    scroll::release_block_above(*b.m, 2);
    EXPECT_EQ(b.word(block_000e), base - 79);
    b.set_word(block_000e, base);
    scroll::release_block_above(*b.m, 3);
    EXPECT_EQ(b.word(block_000e), base - 78);
    // A brick whose top-left is base - 80 is found: block_000e points at it and slot 7 takes
    // bump_state_00d9's 3.
    b.brick(8, 10);  // top-left at base - 80
    b.set_word(block_000e, base);
    scroll::release_block_above(*b.m, 2);
    EXPECT_EQ(b.word(block_000e), base - 80);
    EXPECT_EQ(b.get(0x8d87), 3);
}

TEST(ScrollPrize, FlashesColoursAndEndsWithTheUsedBlock) {
    Bricks b;
    const auto a = PlayRig::screen(6, 6);
    b.set(0x8dd6, 1);
    b.set(prize_low_8dd8 + 2, static_cast<std::uint8_t>(a & 0xff));
    b.set(prize_high_8ddb + 2, static_cast<std::uint8_t>(a >> 8));
    b.set(prizes_running_001e, 1);
    for (int c = 0; c < 8; ++c)
        b.set(static_cast<morvi::Addr>(prize_colours_8e1c + c), static_cast<std::uint8_t>(c + 2));
    // (7, 8) is the bottom-right cell of the block at (6, 6). On visits 1 to 5 it takes
    // prize_colours[visit], which is visit + 2. After nine visits the block shows 0x4c and 0x51 in
    // colour 8, and the slot, running count and gate are reset.
    for (int visit = 1; visit <= 9; ++visit) {
        b.set(prize_index_cbec, 0);
        scroll::step_prize_slot(*b.m);
        if (visit <= 5) {
            EXPECT_EQ(b.colour(7, 8), visit + 2) << visit;
        }
    }
    EXPECT_EQ(b.cell(6, 6), 0x4c);
    EXPECT_EQ(b.cell(7, 8), 0x51);
    EXPECT_EQ(b.colour(7, 8), 8);
    EXPECT_EQ(b.get(0x8dd6), 0);
    EXPECT_EQ(b.get(prizes_running_001e), 0);
    EXPECT_EQ(b.get(prize_gate_0201), 0xff);
}

TEST(ScrollCrumble, CellsCrumbleInThreeStepsAndTheSlotFrees) {
    Bricks b;
    const auto a = PlayRig::screen(12, 12);
    b.set(a, 0x52);
    b.set(crumble_state_8d98 + 15, 1);
    b.set(crumble_low_8da8 + 15, static_cast<std::uint8_t>(a & 0xff));
    b.set(crumble_high_8db8 + 15, static_cast<std::uint8_t>(a >> 8));
    b.set(crumbles_running_006b, 1);
    // 0x52 crumbles through 0x2e, 0x2f and 0x00, the path 0x53 takes under a brick. The fourth
    // visit finds the cell empty and frees slot 15.
    const std::uint8_t codes[] = {0x2e, 0x2f, 0x00, 0x00};
    for (const std::uint8_t code : codes) {
        b.set(crumble_index_cbef, 0);
        scroll::step_crumble_slot(*b.m);
        EXPECT_EQ(b.get(a), code);
    }
    EXPECT_EQ(b.get(crumble_state_8d98 + 15), 0);
    EXPECT_EQ(b.get(crumbles_running_006b), 0);
}

TEST(ScrollBackdrop, PiecesMoveLeftAndWrapFromColumn0To39) {
    PlayRig r;
    r.set(backdrop_columns_00e1, 0);
    r.set(0x00e2, 20);
    r.set(0x00e3, 0x90);  // any value with bit 7 counts as column 0
    for (int k = 0; k < 5; ++k) {
        r.set(static_cast<morvi::Addr>(backdrop_top_897a + k), static_cast<std::uint8_t>(0x70 + k));
        r.set(static_cast<morvi::Addr>(backdrop_bottom_897f + k),
              static_cast<std::uint8_t>(0x78 + k));
    }
    scroll::shift_backdrop(*r.m);
    // Each column drops by one and column 0 wraps to 39, so 0 and 0x90 both become 39 and 20
    // becomes 19.
    EXPECT_EQ(r.get(backdrop_columns_00e1), 39);
    EXPECT_EQ(r.get(0x00e2), 19);
    EXPECT_EQ(r.get(0x00e3), 39);
    EXPECT_EQ(r.cell(4, 19), 0xe1);
    EXPECT_EQ(r.cell(3, 16), 0xda);
    // Piece 3 was drawn last over piece 1: its rightmost column is entry 4.
    EXPECT_EQ(r.cell(2, 39), 0x74);
    // A piece at column 39 ends there, so bottom entry 0 lands four columns left, at 35.
    EXPECT_EQ(r.cell(3, 35), 0x78);
}

// The frame list sits at 0x6000. Restarting at frame 2 reads the word at 0x6000 + 2 * 2 = 0x6004,
// and the 24 bytes from 0x7000 go to 0xc680 to 0xc697.
TEST(ScrollCharset, PhaseZeroCopiesTheFrameAndTheHoldStopsIt) {
    PlayRig r;
    r.set(charset_phase_8e24, 1);
    r.set(charset_restart_372c, 6);
    r.set(charset_low_8e2c, 0x00);  // phase 0's frame list at $6000
    r.set(charset_high_8e33, 0x60);
    r.set(charset_frames_02f9, 0);
    r.set(charset_restarts_8e25, 2);  // restarts at frame 2
    r.set_word(0x6004, 0x7000);
    for (int k = 0; k < 24; ++k)
        r.set(static_cast<morvi::Addr>(0x7000 + k), static_cast<std::uint8_t>(k + 1));
    scroll::animate_charset(*r.m);
    EXPECT_EQ(r.get(charset_phase_8e24), 0);
    EXPECT_EQ(r.get(charset_frames_02f9), 2);
    EXPECT_EQ(r.get(charset_c680), 1);
    EXPECT_EQ(r.get(0xc697), 24);
    EXPECT_EQ(r.word(charset_frame_00a2), 0x7000);

    // Phase 0 went negative: it restarts from $372C.
    scroll::animate_charset(*r.m);
    EXPECT_EQ(r.get(charset_phase_8e24), 6);

    PlayRig held;
    held.set(charset_phase_8e24, 1);
    held.set(charset_hold_cf7f, 1);
    held.set(charset_frames_02f9, 5);
    // A nonzero hold leaves frames_02f9 at 5.
    scroll::animate_charset(*held.m);
    EXPECT_EQ(held.get(charset_frames_02f9), 5);
}

}  // namespace

}  // namespace engine_c
