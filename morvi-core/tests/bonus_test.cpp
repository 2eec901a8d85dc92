// The bonus room, the warp and the stage exit on hand-made states over the test game: the screen
// exchange and its budgets, the choice of the room, the entry, rise and return steps with the
// statue cells, the warp's target and texts, and the time bonus with its pace and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "kit_state.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"

namespace {

constexpr std::size_t field_first = 200;  // screen row 5

std::size_t field_cell(std::size_t row, std::size_t column) {
    return field_first + 40 * row + column;
}

// A play field of recognisable codes, and the first 40 map columns of others.
void fill_field(GameState& s, std::uint8_t screen_base, std::uint8_t map_base) {
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t c = 0; c < 40; ++c) {
            s.screen_ram[field_cell(r, c)] = static_cast<std::uint8_t>(screen_base + (r + c) % 7);
            s.current_map[256 * r + c] = static_cast<std::uint8_t>(map_base + (r * 3 + c) % 5);
        }
    }
}

std::uint64_t cells_done(const GameState& s) { return std::get<0>(s.swap_state); }

BonusPhase bonus_phase_of(const GameState& s) {
    const auto* bonus = std::get_if<main_line::Bonus>(&s.main);
    if (bonus == nullptr) throw std::runtime_error("the main line is not in the bonus room");
    return bonus->phase;
}

std::string screen_text(const GameState& s, std::size_t cell, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t code = s.screen_ram[cell + i];
        out.push_back(code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1)
                                              : static_cast<char>(code));
    }
    return out;
}

// ---------------------------------------------------------------- the screen exchange

TEST(BonusScreen, WithoutATimingTheExchangeTakesThreeCalls) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    fill_field(s, 0x40, 0x80);
    const GameState before = s;

    EXPECT_FALSE(s.swap_bonus_screen(0, false));
    EXPECT_EQ(cells_done(s), 314u);
    EXPECT_EQ(s.chk[2], 19 - 314 / 40);
    EXPECT_FALSE(s.swap_bonus_screen(1, false));
    EXPECT_EQ(cells_done(s), 628u);
    EXPECT_TRUE(s.swap_bonus_screen(2, false));
    EXPECT_EQ(cells_done(s), 800u);
    EXPECT_EQ(s.chk[2], 0xff);  // the row counter ran out
    // Done: a further call changes nothing.
    const GameState done = s;
    EXPECT_TRUE(s.swap_bonus_screen(3, false));
    EXPECT_EQ(s, done);

    // Screen and map columns swapped places; the colours follow the new screen codes.
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t c = 0; c < 40; ++c) {
            const auto t = field_cell(r, c);
            ASSERT_EQ(s.screen_ram[t], before.current_map[256 * r + c]);
            ASSERT_EQ(s.current_map[256 * r + c], before.screen_ram[t]);
            ASSERT_EQ(s.color_ram[t], TILE_COLOURS[s.screen_ram[t]]);
        }
    }
    // Nothing outside the play field or the first 40 columns.
    EXPECT_TRUE(std::equal(s.screen_ram.begin(), s.screen_ram.begin() + field_first,
                           before.screen_ram.begin()));
    EXPECT_EQ(s.current_map[40], before.current_map[40]);
    EXPECT_EQ(s.current_map[256 * 19 + 255], before.current_map[256 * 19 + 255]);

    // The exchange back restores both.
    s.swap_state = {};
    for (std::uint64_t chain = 0; !s.swap_bonus_screen(chain, true); ++chain) {
    }
    EXPECT_EQ(s.screen_ram, before.screen_ram);
    EXPECT_EQ(s.current_map, before.current_map);
}

TEST(BonusScreen, RecordedBudgetsStopInsideACell) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    fill_field(s, 0x40, 0x80);
    const GameState before = s;
    BonusTiming timing;
    timing.swap = {{5, 1}, {5, 2}, {6, 0}};
    s.bonus_timing.push_back(timing);
    // The cells are taken from the right end of each row.
    const auto t5 = field_cell(0, 34);
    const std::size_t q5 = 34;

    EXPECT_FALSE(s.swap_bonus_screen(0, false));
    EXPECT_EQ(s.swap_state, std::make_tuple(std::uint64_t{5}, std::uint8_t{1},
                                            before.current_map[q5], before.screen_ram[t5]));
    EXPECT_EQ(s.current_map[q5], before.screen_ram[t5]);  // the map took the screen's code
    EXPECT_EQ(s.screen_ram[t5], before.screen_ram[t5]);   // the screen not yet
    EXPECT_EQ(s.screen_ram[field_cell(0, 35)], before.current_map[35]);

    EXPECT_FALSE(s.swap_bonus_screen(1, false));
    EXPECT_EQ(std::get<1>(s.swap_state), 2);
    EXPECT_EQ(s.screen_ram[t5], before.current_map[q5]);
    EXPECT_EQ(s.color_ram[t5], before.color_ram[t5]);  // the colour not yet

    EXPECT_FALSE(s.swap_bonus_screen(2, false));
    EXPECT_EQ(s.swap_state,
              std::make_tuple(std::uint64_t{6}, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}));
    EXPECT_EQ(s.color_ram[t5], TILE_COLOURS[before.current_map[q5]]);
    // Past the recorded list the rest is done at once.
    EXPECT_TRUE(s.swap_bonus_screen(3, false));
}

// ---------------------------------------------------------------- entering the room

TEST(BonusEntry, RoomsCycleThroughFiveStagesAndStage32HasItsOwn) {
    testkit::TestGame game;
    struct Case {
        std::uint32_t stage;
        std::uint8_t counter;
        std::uint32_t room;
        std::uint8_t counter_after;
    };
    const Case cases[] = {
        {5, 33, 34, 34},  // a new game's counter
        {5, 0, 34, 34},   {5, 34, 35, 35}, {12, 37, 38, 38}, {7, 38, 34, 34},  // wraps
        {32, 36, 33, 36},  // stage 32's room does not move the cycle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " counter " << int{c.counter});
        GameState s = kit_state::state_for(game);
        s.stage = c.stage;
        s.stage_cycle_counter = c.counter;
        s.map_column = 117;
        s.st_0457 = 0xff;
        s.particle_slots[150] = 9;  // a bounce's mark does not hold the room back
        s.main = main_line::Bonus{bonus_phase::SlotWait{}};
        s.step_bonus(bonus_phase::SlotWait{});
        EXPECT_EQ(s.stage, c.room);
        EXPECT_EQ(s.stage_cycle_counter, c.counter_after);
        EXPECT_EQ(s.current_map, game.stage_map(c.room));
        EXPECT_EQ(s.map_column, 117);  // the stage's view is kept while the room is built
        EXPECT_EQ(s.chk[4], 117);
        EXPECT_EQ(s.st_0457, 0x80);
        EXPECT_EQ(s.flag_0431, 0xff);
        EXPECT_EQ(s.particle_slots[150], 0);
        EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Decomp{4}});
    }
}

TEST(BonusEntry, RoomWaitsForTheTileEffectsOfTheStage) {
    testkit::TestGame game;
    for (const std::size_t busy : {3u, 57u, 80u, 109u}) {
        SCOPED_TRACE(busy);
        GameState s = kit_state::state_for(game);
        s.particle_slots.fill(0);
        s.particle_slots[busy] = 1;
        s.stage = 4;
        s.main = main_line::Bonus{bonus_phase::SlotWait{}};
        const GameState before = s;
        s.step_bonus(bonus_phase::SlotWait{});
        EXPECT_EQ(s, before);
    }
}

TEST(BonusEntry, TheRoomIsDrawnAfterFiveFramesAndExchangedInThree) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    s.stage = 34;
    s.build_stage_map();
    s.scroll_fine = 2;
    for (std::uint64_t n = 4; n > 0; --n) {
        s.step_bonus(bonus_phase::Decomp{n});
        EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Decomp{n - 1}});
    }
    s.step_bonus(bonus_phase::Decomp{0});
    EXPECT_EQ(bonus_phase_of(s), (BonusPhase{bonus_phase::Swap{1, false}}));
    EXPECT_EQ(s.map_column, 39);
    EXPECT_EQ(s.scroll_fine, 7);
    EXPECT_EQ(s.prev_scroll, 7);
    EXPECT_EQ(s.en.vic_bg0, game.byte(0x604d + 34));  // the room's own sky
    EXPECT_EQ(cells_done(s), 314u);
    s.step_bonus(bonus_phase::Swap{1, false});
    EXPECT_EQ(bonus_phase_of(s), (BonusPhase{bonus_phase::Swap{2, false}}));
    EXPECT_EQ(cells_done(s), 628u);
}

TEST(BonusEntry, SyncShowsTheRoomsSpritesAndPlayGoesOn) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    s.en.vic_mdp = 0xff;
    s.en.vic_mmc = 0xfb;
    s.sprite_x_msb = 0x01;
    s.flag_0431 = 0xff;
    s.main = main_line::Bonus{bonus_phase::Sync{}};
    s.step_bonus(bonus_phase::Sync{});
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.flag_0431, 0);
    EXPECT_EQ(s.en.vic_mdp, 7);
    EXPECT_EQ(s.en.vic_mmc, 3);
    EXPECT_EQ(s.sprite_x_msb, 0xe1);
    EXPECT_EQ(s.en.vic_me, 0xe7);
    EXPECT_EQ(s.en.vic_frame.me, 0xe7);
    EXPECT_EQ((std::array<std::uint8_t, 3>{s.en.vic_col[5], s.en.vic_col[6], s.en.vic_col[7]}),
              (std::array<std::uint8_t, 3>{14, 14, 14}));
    EXPECT_EQ((std::array<std::uint8_t, 6>{s.en.spr_xy[4], s.en.spr_xy[5], s.en.spr_xy[6],
                                           s.en.spr_xy[7], s.en.spr_xy[8], s.en.spr_xy[9]}),
              (std::array<std::uint8_t, 6>{14, 233, 38, 233, 62, 233}));
    EXPECT_EQ(s.en.spr_ptr[2], 0xc7);
    EXPECT_EQ(s.en.spr_ptr[4], 0xc9);
}

// ---------------------------------------------------------------- leaving the room

TEST(BonusExit, EntryTestFindsTheRoomsExitOrAPendingRoom) {
    testkit::TestGame game;
    struct Case {
        const char* name;
        std::uint8_t y, x_low, msb;
        bool rises;
    };
    const Case cases[] = {
        {"at the exit", 0xd3, 0x0b, 0x01, true},
        {"further right", 0xd3, 0x40, 0x01, true},
        {"one pixel short", 0xd3, 0x0a, 0x01, false},
        {"left half of the screen", 0xd3, 0x40, 0x00, false},
        {"on the upper floor", 0xcb, 0x40, 0x01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = kit_state::state_for(game);
        s.st_0457 = 0x80;
        s.player_y_c64 = c.y;
        s.player_x_low = c.x_low;
        s.sprite_x_msb = c.msb;
        s.player_momentum = 3;
        s.en.vic_frame.xy[1] = 0;  // the drawn sprite lags: the rise waits
        s.check_bonus_entry();
        if (c.rises) {
            EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Rise{}});
            EXPECT_EQ(s.st_0464, 0xff);
            EXPECT_EQ(s.flag_0431, 0x80);
            EXPECT_EQ(s.player_momentum, 0);
            EXPECT_EQ(s.player_y_c64, c.y);
        } else {
            EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
            EXPECT_EQ(s.st_0464, 0);
        }
    }
    // A rise under way goes on; a checkpoint's request waits for the slots.
    GameState rising = kit_state::state_for(game);
    rising.st_0464 = 0xff;
    rising.player_y_c64 = 100;
    rising.en.vic_frame.xy[1] = 100;
    rising.check_bonus_entry();
    EXPECT_EQ(rising.player_y_c64, 98);
    GameState asked = kit_state::state_for(game);
    asked.st_0457 = 0xff;
    asked.particle_slots[0] = 1;
    asked.check_bonus_entry();
    EXPECT_EQ(bonus_phase_of(asked), BonusPhase{bonus_phase::SlotWait{}});
}

TEST(BonusExit, PlayerRisesTwoLinesWhenTheDrawnSpriteCaughtUp) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    s.main = main_line::Bonus{bonus_phase::Rise{}};
    s.player_y_c64 = 67;
    s.en.spr_xy[5] = 80;
    s.en.vic_frame.xy[1] = 66;  // not yet drawn where the player is
    s.step_bonus_rise();
    EXPECT_EQ(s.player_y_c64, 67);
    EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Rise{}});

    s.en.vic_frame.xy[1] = 67;
    s.step_bonus_rise();
    EXPECT_EQ(s.player_y_c64, 65);
    EXPECT_EQ(s.sprite_head_y, 66);
    EXPECT_EQ(s.sprite_dress_y, 67);
    EXPECT_EQ(s.move_delta, 2);
    EXPECT_EQ(s.en.spr_xy[5], 78);
    EXPECT_EQ(s.en.spr_xy[7], 78);
    EXPECT_EQ(s.en.spr_xy[9], 78);
    EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Rise{}});

    // At the top the sprites go off and the way back begins.
    s.st_0464 = 0xff;
    s.en.vic_me = 0xe7;
    s.scroll_wrap_flag = 0xff;
    s.en.vic_frame.xy[1] = 65;
    s.step_bonus_rise();
    EXPECT_EQ(s.player_y_c64, 63);
    EXPECT_EQ(s.en.vic_me, 0);
    EXPECT_EQ(s.st_0464, 0);
    EXPECT_EQ(s.scroll_wrap_flag, 0);
    EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Prep{}});
}

// A state inside room 34 entered from stage 1 at map column 100, whose screen before the
// room held checkpoint marks at row 22, columns 10..12.
GameState inside_room(const testkit::TestGame& game) {
    GameState s = kit_state::state_for(game);
    s.stage = 1;
    s.build_stage_map();
    fill_field(s, 0x20, 0x20);
    for (std::size_t c = 10; c <= 12; ++c) s.screen_ram[22 * 40 + c] = 0x8f;
    s.stage = 34;
    s.build_stage_map();
    s.swap_state = {};
    for (std::uint64_t chain = 0; !s.swap_bonus_screen(chain, false); ++chain) {
    }
    s.chk = {1, 3, 0, 0, 100, 77, 0, 0, 0};
    const std::uint16_t near = 0xc800 + 21 * 40 + 2;  // the marks are 48 cells on
    s.chk[7] = static_cast<std::uint8_t>(near & 0xff);
    s.chk[8] = static_cast<std::uint8_t>(near >> 8);
    s.saved_sprites = {60, 203, 60, 204, 60, 205, 60, 206, 1, 2, 3, 4, 5, 6, 7, 8, 0x02};
    s.saved_ptrs = {48, 49, 50, 0xc8, 0xc9, 0xca, 0xcb, 0xcc};
    s.saved_vic = {0x10, 0x07, 0x1f};
    s.saved_colours = {0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xfe};
    s.st_0457 = 0x80;
    s.statue_tile_2040 = 0x51;
    s.joystick_enabled = true;
    return s;
}

TEST(BonusExit, ReturnRestoresTheStageAndTurnsTheMarksIntoAStatue) {
    testkit::TestGame game;
    GameState s = inside_room(game);
    s.bonus_timing.push_back(BonusTiming{});
    s.bonus_timing.push_back(BonusTiming{});
    s.step_bonus(bonus_phase::Prep{});
    int steps = 1;
    while (!std::holds_alternative<main_line::Loop>(s.main)) {
        const BonusPhase phase = bonus_phase_of(s);
        if (std::holds_alternative<bonus_phase::FinSync>(phase)) {
            // The return itself, the frame before.
            EXPECT_EQ(s.st_0457, 1);
            EXPECT_EQ(s.map_column, 100);
            EXPECT_EQ(s.stage, 1u);
            EXPECT_EQ(s.scroll_fine, 3);
            EXPECT_EQ(s.current_map, game.stage_map(1));
            EXPECT_EQ(s.screen_ram[22 * 40 + 10], 0x52);
            EXPECT_EQ(s.screen_ram[22 * 40 + 11], 0x53);
            EXPECT_EQ(s.screen_ram[22 * 40 + 12], 0x52);
            EXPECT_EQ(s.color_ram[22 * 40 + 11], 8);
            EXPECT_EQ(s.statue_tile_2040, 0x52);
            EXPECT_EQ(s.player_x_low, 77);
            EXPECT_EQ(s.sprite_dress_x, 77);
            EXPECT_EQ(s.player_y_c64, 0xdb);
            EXPECT_EQ(s.sprite_head_y, 0xdc);
            EXPECT_EQ(s.sprite_dress_y, 0xdd);
            EXPECT_EQ(s.sprite_x_msb, 0x02);
            EXPECT_EQ(s.en.spr_xy[9], 8);
            EXPECT_EQ(s.sprite_2_frame, 50);
            EXPECT_EQ(s.en.spr_ptr[4], 0xcc);
            EXPECT_EQ(s.en.vic_me, 0x1f);
            EXPECT_EQ(s.en.vic_col[7], 0x0e);
        }
        if (std::holds_alternative<bonus_phase::Fin>(phase)) {
            EXPECT_FALSE(s.joystick_enabled);
            EXPECT_EQ(s.sfx_queue, 8);
        }
        s.step_bonus(phase);
        ++steps;
    }
    // Prep, two exchange steps, 14 of DecompBack, FinSync and 24 of Fin.
    EXPECT_EQ(steps, 42);
    EXPECT_TRUE(s.joystick_enabled);
    EXPECT_EQ(s.st_0457, 0);
    EXPECT_EQ(s.bonus_timing.size(), 1u);
    // The stage's screen is back but for the statue.
    EXPECT_EQ(s.screen_ram[field_cell(3, 5)], 0x20 + 8 % 7);
    EXPECT_EQ(s.screen_ram[22 * 40 + 13], 0x20 + (17 + 13) % 7);
}

TEST(BonusExit, WithoutMarksTheVisitEndsAtTheReturn) {
    testkit::TestGame game;
    GameState s = inside_room(game);
    s.screen_ram.fill(0);
    s.bonus_timing.push_back(BonusTiming{});
    s.main = main_line::Bonus{bonus_phase::DecompBack{0}};
    s.step_bonus(bonus_phase::DecompBack{0});
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_TRUE(s.bonus_timing.empty());
    EXPECT_EQ(s.st_0457, 1);
    EXPECT_EQ(s.player_x_low, inside_room(game).player_x_low);  // nobody moved
}

TEST(BonusExit, TimingFlagsOfTheDispatcher) {
    GameState s;
    EXPECT_FALSE(s.bonus_swap_late(bonus_phase::Swap{1, false}));
    BonusTiming late;
    late.swap_late = true;
    s.bonus_timing.push_back(late);
    EXPECT_TRUE(s.bonus_swap_late(bonus_phase::Swap{1, false}));
    EXPECT_FALSE(s.bonus_swap_late(bonus_phase::Swap{1, true}));
    EXPECT_FALSE(s.bonus_swap_late(bonus_phase::Prep{}));
}

// ---------------------------------------------------------------- the warp

TEST(Warp, WaitClearsTheScreenAndTheTileEffects) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    s.screen_ram.fill(0x20);
    s.color_ram.fill(5);
    s.particle_slots[60] = 4;
    s.st_2169 = 0xff;
    s.surrounding_tiles[1] = 0x44;
    s.step_warp(warp_phase::Wait{2});
    EXPECT_EQ(s.main, MainLine{main_line::Warp{warp_phase::Wait{1}}});
    EXPECT_EQ(s.st_2169, 0xff);
    s.step_warp(warp_phase::Wait{0});
    EXPECT_EQ(s.main, MainLine{main_line::Warp{warp_phase::ToBanner{1}}});
    EXPECT_EQ(s.st_2169, 0);
    EXPECT_EQ(s.surrounding_tiles[1], 0);
    EXPECT_EQ(s.flag_0431, 0xff);
    EXPECT_EQ(s.screen_ram[500], 0);
    EXPECT_EQ(s.color_ram[999], 0);
    EXPECT_EQ(s.particle_slots[60], 0);
}

TEST(Warp, TextsNameTheStageThatTheExitLeadsTo) {
    testkit::TestGame game;
    GameState s = kit_state::state_for(game);
    s.stage = 5;
    s.player = 1;
    s.warp_timing.push_back({50, 3, {2, 4}});
    s.step_warp(warp_phase::ToBanner{3});
    EXPECT_EQ(s.main, MainLine{main_line::Warp{warp_phase::ToBanner{2}}});
    s.step_warp(warp_phase::ToBanner{1});
    EXPECT_EQ(s.stage, 7u);
    EXPECT_EQ(screen_text(s, 374, 13), "WARP TO STAGE");
    EXPECT_EQ(screen_text(s, 367, 4), "NOVA");
    EXPECT_EQ(s.warp_stage_id, 0x08);
    EXPECT_EQ(screen_text(s, 388, 2), "08");
    EXPECT_EQ(s.banner_delay, 6);
    EXPECT_EQ(s.main, (MainLine{main_line::Warp{warp_phase::Banner{0, 1}}}));
    // The banner's steps count down; the next step lowers the delay.
    s.step_warp(warp_phase::Banner{0, 0});
    EXPECT_EQ(s.main, (MainLine{main_line::Warp{warp_phase::Banner{1, 3}}}));
    EXPECT_EQ(s.banner_delay, 5);
}

TEST(Warp, RuleVariantsTakeTheStepFromTheImage) {
    testkit::TestGame game;
    game.set_byte(0x8fdf + 9, 3);   // stage 10: three on
    game.set_byte(0x8fdf + 10, 3);  // stage 11: the same byte inverted
    game.set_byte(0x8fbe + 10, 0xe9);
    set_rule_variant(1);
    for (const auto& [from, to] : {std::pair<std::uint32_t, std::uint32_t>{10, 13}, {11, 7}}) {
        SCOPED_TRACE(from);
        GameState s = kit_state::state_for(game);
        s.stage = from;
        s.warp_timing.push_back({50, 1, {5}});
        s.step_warp(warp_phase::ToBanner{1});
        EXPECT_EQ(s.stage, to);
    }
    set_rule_variant(0);
}

// ---------------------------------------------------------------- the stage exit

// A state whose stage exit begins: 5 seconds left, a score of 1990.
GameState exiting(const testkit::TestGame& game, std::uint8_t seconds) {
    GameState s = kit_state::state_for(game);
    s.stage = 33;
    s.timer_seconds_low = seconds;
    s.score_bcd = {0x90, 0x19, 0x00};
    s.main_gap = 1;
    s.main = main_line::StageExit{exit_phase::Cleared{}};
    return s;
}

// Steps the exit until it leaves the time-bonus count; the number of steps.
int count_frames(GameState& s) {
    s.step_stage_exit(exit_phase::Cleared{});
    int frames = 1;
    while (s.main == MainLine{main_line::StageExit{exit_phase::Bonus{}}}) {
        s.step_stage_exit(exit_phase::Bonus{});
        ++frames;
    }
    return frames;
}

TEST(StageExit, TimeBonusCountsAboutASecondAFrame) {
    testkit::TestGame game;
    GameState s = exiting(game, 0x05);
    s.en.vic_me = 7;
    s.step_stage_exit(exit_phase::Cleared{});
    EXPECT_EQ(screen_text(s, 287, 11), "STAGE CLEAR");
    EXPECT_EQ(s.en.vic_me, 0);
    EXPECT_EQ(s.flag_0431, 0xff);
    // One second in the first frame, printed; 128 units kept.
    EXPECT_EQ(s.timer_seconds_low, 0x04);
    EXPECT_EQ(screen_text(s, 368, 2), "04");
    EXPECT_EQ(screen_text(s, 385, 6), "002000");
    EXPECT_EQ(s.exit_acc, 128);
    EXPECT_EQ(s.main, MainLine{main_line::StageExit{exit_phase::Bonus{}}});

    GameState t = exiting(game, 0x05);
    EXPECT_EQ(count_frames(t), 6);  // five seconds, then the frame that finds 0
    EXPECT_EQ(t.timer_seconds_low, 0);
    EXPECT_EQ(t.score_bcd, (std::array<std::uint8_t, 3>{0x40, 0x20, 0x00}));
    EXPECT_EQ(screen_text(t, 385, 6), "002040");
    EXPECT_EQ(t.main, (MainLine{main_line::StageExit{exit_phase::Banner{0, 22}}}));
    EXPECT_EQ(t.banner_delay, 6);

    // Nothing left to count: the banner starts in the first frame.
    GameState none = exiting(game, 0x00);
    EXPECT_EQ(count_frames(none), 1);
    EXPECT_EQ(none.score_bcd[0], 0x90);
}

TEST(StageExit, HeldFireCountsAtTheCheapPaceWithoutPrinting) {
    testkit::TestGame game;
    GameState slow = exiting(game, 0x30);
    EXPECT_EQ(count_frames(slow), 28);
    GameState fast = exiting(game, 0x30);
    fast.main_fire = true;
    EXPECT_EQ(count_frames(fast), 2);
    EXPECT_EQ(fast.timer_seconds_low, 0);
    EXPECT_EQ(fast.score_bcd, slow.score_bcd);
    EXPECT_EQ(fast.score_bcd, (std::array<std::uint8_t, 3>{0x90, 0x22, 0x00}));
    // Without the joystick fire is not read.
    GameState frozen = exiting(game, 0x30);
    frozen.main_fire = true;
    frozen.joystick_enabled = false;
    EXPECT_EQ(count_frames(frozen), 28);
}

TEST(StageExit, RecordedBudgetIsHeldToItsRange) {
    testkit::TestGame game;
    GameState s = exiting(game, 0x99);
    ExitTiming timing;
    timing.bonus_budget = std::numeric_limits<std::int32_t>::max();
    s.exit_timing.push_back(timing);
    s.step_stage_exit(exit_phase::Cleared{});
    EXPECT_EQ(s.timer_seconds_low, 0);  // all 99 seconds in one frame
    s.exit_acc = std::numeric_limits<std::int32_t>::max() - 5;
    s.exit_sub = 0;
    s.timer_seconds_low = 0x02;
    s.step_stage_exit(exit_phase::Bonus{});
    EXPECT_EQ(s.timer_seconds_low, 0);
}

TEST(StageExit, BannerRunsItsStepsThenTheFinalWait) {
    testkit::TestGame game;
    GameState s = exiting(game, 0x00);
    ExitTiming timing;
    timing.banner_steps = {1, 0, 2};
    timing.final_wait = 2;
    s.exit_timing.push_back(timing);
    s.step_stage_exit(exit_phase::Cleared{});
    EXPECT_EQ(s.main, (MainLine{main_line::StageExit{exit_phase::Banner{0, 0}}}));
    s.step_stage_exit(exit_phase::Banner{0, 0});
    // Step 1 has no frames: on to step 2 in the same call.
    EXPECT_EQ(s.main, (MainLine{main_line::StageExit{exit_phase::Banner{2, 1}}}));
    EXPECT_EQ(s.banner_delay, 4);
    s.step_stage_exit(exit_phase::Banner{2, 1});
    s.step_stage_exit(exit_phase::Banner{2, 0});
    EXPECT_EQ(s.main, MainLine{main_line::StageExit{exit_phase::Final{1}}});
    s.step_stage_exit(exit_phase::Final{1});
    EXPECT_EQ(s.main, MainLine{main_line::StageExit{exit_phase::Final{0}}});
    EXPECT_EQ(s.exit_timing.size(), 1u);
    s.step_stage_exit(exit_phase::Final{0});
    EXPECT_TRUE(s.exit_timing.empty());
    EXPECT_TRUE(s.game_over);
}

TEST(StageExit, FinishingTheLastStageMarksThePlayerFinished) {
    testkit::TestGame game;
    // One player: the game is over.
    GameState one = exiting(game, 0);
    one.st_046d = 0xff;
    one.st_2169 = 1;
    one.spawn_variant = 2;
    one.step_stage_exit(exit_phase::Final{0});
    EXPECT_EQ(one.player_save[12], 0xff);
    EXPECT_TRUE(one.game_over);
    EXPECT_EQ(one.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(one.stage, 33u);
    EXPECT_EQ(one.st_046d, 0);
    EXPECT_EQ(one.st_2169, 0);
    EXPECT_EQ(one.spawn_variant, 0);
    // Two players, the other still playing, a high score to enter first.
    GameState two = exiting(game, 0);
    two.player_save[13] = 0;
    two.hold_for_high_score = true;
    two.step_stage_exit(exit_phase::Final{0});
    EXPECT_EQ(two.player_save[12], 0xff);
    EXPECT_FALSE(two.game_over);
    EXPECT_TRUE(two.high_score_due);
    // Fire cuts the banner short.
    GameState cut = exiting(game, 0);
    cut.main_fire = true;
    cut.step_stage_exit(exit_phase::Banner{3, 10});
    EXPECT_TRUE(cut.game_over);
}

TEST(StageExit, EndingAndLateEnd) {
    testkit::TestGame game;
    GameState ending = exiting(game, 0);
    ending.stage = 12;
    ending.ck_ending_pending = true;
    ending.st_046d = 0xff;
    ending.exit_timing.push_back(ExitTiming{});
    ending.step_stage_exit(exit_phase::Final{0});
    EXPECT_FALSE(ending.ck_ending_pending);
    EXPECT_EQ(ending.en.flag_157e, 0xff);
    EXPECT_EQ(ending.st_046d, 0);
    EXPECT_EQ(ending.main, MainLine{main_line::Loop{}});
    EXPECT_TRUE(ending.exit_timing.empty());
    EXPECT_EQ(ending.stage, 12u);

    // Outside the dispatcher a recorded late end waits for it.
    GameState late = exiting(game, 0);
    ExitTiming timing;
    timing.final_pre = false;
    late.exit_timing.push_back(timing);
    late.main_gap = 0;
    late.bonus_ran = true;
    late.step_stage_exit(exit_phase::Final{0});
    EXPECT_EQ(late.main, MainLine{main_line::StageExit{exit_phase::Final{0}}});
    EXPECT_FALSE(late.bonus_ran);
    EXPECT_EQ(late.exit_timing.size(), 1u);
    EXPECT_FALSE(late.game_over);
}

// ---------------------------------------------------------------- scripted runs

constexpr FrameInput idle{};
constexpr FrameInput walk_right{.right = 1};
constexpr FrameInput confirm{.jump = 1};

// A ready-made game of the test game at a stage, past its first (latch-only) frame.
GameState game_at(const testkit::TestGame& game, std::uint32_t stage) {
    testkit::install_game(game);
    GameState s = GameState::new_at_stage(stage);
    s.step(idle);
    return s;
}

// Steps with `input` until `done` holds; the number of frames, or -1 after `limit` frames.
template <class Done>
int run_until(GameState& s, const FrameInput& input, Done done, int limit) {
    for (int frames = 0; frames < limit; ++frames) {
        if (done(s)) return frames;
        s.step(input);
    }
    return done(s) ? limit : -1;
}

bool in_bonus(const GameState& s) { return std::holds_alternative<main_line::Bonus>(s.main); }
bool in_exit(const GameState& s) { return std::holds_alternative<main_line::StageExit>(s.main); }
bool in_restart(const GameState& s) { return std::holds_alternative<main_line::Restart>(s.main); }

// Through the restart's banner (a ready-made game waits for a confirm) into play.
void confirm_restart(GameState& s) {
    const MainLine waiting{main_line::Restart{restart_phase::Banner{0, 0}}};
    ASSERT_GE(run_until(
                  s, idle, [&](const GameState& g) { return g.main == waiting; }, 600),
              0);
    s.step(confirm);
    ASSERT_GE(run_until(
                  s, idle, [](const GameState& g) { return !in_restart(g); }, 600),
              0);
    EXPECT_TRUE(s.in_normal_play());
}

// A BCD score with ten points added for each second left.
std::array<std::uint8_t, 3> with_time_bonus(std::array<std::uint8_t, 3> score, int seconds) {
    int points = seconds * 10;
    bool carry = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const int digits = points % 100;
        points /= 100;
        const auto sum = morvi::bcd_add(
            score[i], static_cast<std::uint8_t>((digits / 10) << 4 | digits % 10), carry);
        score[i] = sum.value;
        carry = sum.carry;
    }
    return score;
}

int count_tiles(const GameState& s, std::uint8_t tile) {
    return static_cast<int>(std::count(s.screen_ram.begin(), s.screen_ram.end(), tile));
}

TEST(ScriptedRun, BonusRoomIsEnteredAndLeft) {
    testkit::TestGame game;
    game.set_checkpoint(1, 6, 3);
    GameState s = game_at(game, 1);
    ASSERT_EQ(count_tiles(s, 0x8f), 3);

    // Walking onto the checkpoint asks for the room.
    ASSERT_GE(run_until(s, walk_right, in_bonus, 200), 0);
    EXPECT_EQ(s.chk[0], 1);
    const auto room_frames = run_until(
        s, idle, [](const GameState& g) { return !in_bonus(g); }, 100);
    ASSERT_GE(room_frames, 0);
    // SlotWait, five frames of Decomp, three of the exchange and the sync.
    EXPECT_LE(room_frames, 12);
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.st_0457, 0x80);
    EXPECT_EQ(s.stage, 34u);
    EXPECT_EQ(s.stage_cycle_counter, 34);
    EXPECT_EQ(s.map_column, 39);
    const auto room = game.stage_map(34);
    for (std::size_t c = 0; c < 40; ++c) {
        ASSERT_EQ(s.screen_ram[22 * 40 + c], room[17 * 256 + c]);
    }
    EXPECT_EQ(s.en.vic_me, 0xe7);

    // The lower floor at the room's right end is its exit: the player rises out of the room.
    ASSERT_GE(run_until(s, walk_right, in_bonus, 400), 0);
    EXPECT_EQ(bonus_phase_of(s), BonusPhase{bonus_phase::Rise{}});
    EXPECT_EQ(s.st_0464, 0xff);
    ASSERT_GE(run_until(
                  s, idle, [](const GameState& g) { return !in_bonus(g); }, 400),
              0);

    // Back on stage 1 where it was left, with a statue in place of the checkpoint.
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.st_0457, 0);
    EXPECT_EQ(s.st_0464, 0);
    EXPECT_TRUE(s.joystick_enabled);
    EXPECT_EQ(s.current_map, game.stage_map(1));
    EXPECT_EQ(count_tiles(s, 0x8f), 0);
    EXPECT_EQ(count_tiles(s, 0x52) + count_tiles(s, 0x53), 3);
    EXPECT_EQ(s.player_x_low, s.chk[5]);
    EXPECT_TRUE(s.in_normal_play());

    // The next room is the next of the cycle.
    s.st_0457 = 0xff;
    ASSERT_GE(run_until(
                  s, idle, [](const GameState& g) { return g.stage != 1; }, 10),
              0);
    EXPECT_EQ(s.stage, 35u);
}

TEST(ScriptedRun, StageExitCountsTheTimeBonusAndStartsTheNextStage) {
    testkit::TestGame game;
    game.set_stage_exit(1, 8);
    GameState s = game_at(game, 1);
    s.timer_seconds_low = 0x20;
    ASSERT_GE(run_until(s, walk_right, in_exit, 200), 0);
    const std::uint8_t seconds = s.timer_seconds_low;
    const int left = (seconds >> 4) * 10 + (seconds & 0x0f);
    ASSERT_GT(left, 5);
    const auto score = s.score_bcd;
    EXPECT_EQ(s.music_track_1527, 7);

    // About a second a frame; then the six banner steps of 23 frames.
    const auto counting = [](const GameState& g) {
        return g.main != MainLine{main_line::StageExit{exit_phase::Bonus{}}} &&
               g.main != MainLine{main_line::StageExit{exit_phase::Cleared{}}};
    };
    const int frames = run_until(s, idle, counting, 200);
    EXPECT_GE(frames, left * 1000 / 1128);
    EXPECT_LE(frames, left + 2);
    EXPECT_EQ(s.timer_seconds_low, 0);
    const auto expected = with_time_bonus(score, left);
    EXPECT_EQ(s.score_bcd, expected);

    const int banner = run_until(
        s, idle, [](const GameState& g) { return !in_exit(g); }, 400);
    EXPECT_GE(banner, 6 * 23);
    EXPECT_LE(banner, 6 * 24 + 2);
    EXPECT_EQ(s.stage, 2u);
    EXPECT_EQ(s.score_bcd, expected);
    confirm_restart(s);
    EXPECT_EQ(s.stage, 2u);
}

// The test game's first stage played from its start to its exit by a player who holds right
// and jumps over the pits, pools, spikes, walkers and pillars at fixed frames; the exit then
// counts the seconds left into the score and the second stage follows.
TEST(ScriptedRun, StageOneIsWalkedFromItsStartToItsExit) {
    struct Jump {
        int first, frames;
    };
    constexpr Jump jumps[] = {{172, 4},  {216, 16}, {252, 4},  {316, 12}, {364, 8}, {612, 4},
                              {664, 12}, {692, 4},  {724, 12}, {812, 4},  {948, 16}};
    const auto input = [&](int frame) {
        FrameInput in{.right = 1};
        for (const auto& j : jumps) {
            if (frame >= j.first && frame < j.first + j.frames) in.jump = 1;
        }
        return in;
    };
    GameState s = game_at(testkit::TestGame(), 1);
    int frame = 0;
    for (; frame < 3000 && !in_exit(s); ++frame) {
        ASSERT_TRUE(s.in_normal_play()) << "frame " << frame;
        s.step(input(frame));
    }
    ASSERT_TRUE(in_exit(s));
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.lives_c64, testkit::default_lives);
    EXPECT_GT(s.diamonds_bcd, 0);
    // The exit lies at the stage's right end, in the last screen of the map.
    EXPECT_EQ(s.map_column, 0);

    const std::uint8_t seconds = s.timer_seconds_low;
    const int left = (seconds >> 4) * 10 + (seconds & 0x0f);
    ASSERT_GT(left, 0);
    const auto expected = with_time_bonus(s.score_bcd, left);
    ASSERT_GE(run_until(
                  s, idle, [](const GameState& g) { return !in_exit(g); }, 1000),
              0);
    EXPECT_EQ(s.score_bcd, expected);
    EXPECT_EQ(s.stage, 2u);
}

TEST(ScriptedRun, WarpWithoutATimingEndsInOneStepAndLeadsPastItsTarget) {
    testkit::TestGame game;
    GameState s = game_at(game, 5);
    s.st_2169 = 0xff;  // as the warp block sets it
    s.step(idle);
    EXPECT_EQ(s.main, MainLine{main_line::Warp{warp_phase::Wait{50}}});
    ASSERT_GE(run_until(
                  s, idle,
                  [](const GameState& g) {
                      return g.main == MainLine{main_line::Warp{warp_phase::ToBanner{1}}};
                  },
                  60),
              0);
    // One step writes the texts and ends the warp: the screen is cleared at once.
    s.step(idle);
    EXPECT_TRUE(in_exit(s));
    EXPECT_EQ(s.stage, 7u);
    EXPECT_EQ(s.warp_stage_id, 0x08);
    ASSERT_GE(run_until(
                  s, idle, [](const GameState& g) { return !in_exit(g); }, 1000),
              0);
    EXPECT_EQ(s.stage, 8u);
    confirm_restart(s);
}

TEST(ScriptedRun, FinishingTheLastStageMarksThePlayerFinished) {
    testkit::TestGame game;
    game.set_stage_exit(33, 8);
    GameState s = game_at(game, 33);
    ASSERT_GE(run_until(s, walk_right, in_exit, 200), 0);
    ASSERT_GE(run_until(
                  s, idle, [](const GameState& g) { return !in_exit(g); }, 1000),
              0);
    EXPECT_EQ(s.player_save[12], 0xff);
    EXPECT_TRUE(s.game_over);
    EXPECT_EQ(s.stage, 33u);
}

}  // namespace
