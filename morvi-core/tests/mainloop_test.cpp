// The main loop on the test game: the main logic frame (the keyboard checks, the screen flash
// and colour cycle, the sprite registers of the frame, the effect and music calls in the
// driver's log) and the main-line machine (normal-play checks, passes, death end, sprite swap).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "morvi/base/mem64.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using driver_call::Call;

// Twenty sprite colours of the sprite swap, with junk in the high nibbles.
constexpr std::array<std::uint8_t, 20> cycle_colours{0x11, 0x02, 0xf3, 0x04, 0x05, 0x06, 0x07,
                                                     0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
                                                     0x0f, 0x21, 0x02, 0x03, 0x04, 0x55};

// The test game in the game-data store, with the colours of the sprite swap.
testkit::TestGame install() {
    testkit::TestGame game;
    game.set_colour_cycle(cycle_colours);
    testkit::install_game(game);
    return game;
}

// A game in play with no objects on screen; the object chain does not run (flag_0431 is not
// 0), the driver is initialised and logs its calls from now on.
GameState game_in_play() {
    const auto game = install();
    GameState s(morvi::Mem64(game.image()));
    s.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    s.sound.record.emplace();
    s.flag_0431 = 0xff;
    return s;
}

const Call play_call{sound_driver::play_entry, 0, 0, 0, false};

Call effect_call(std::uint8_t effect) { return {sound_driver::effect_entry, effect, 0, 0, false}; }

TEST(MainLogic, PendingEffectIsPlayedBeforeTheMusicTick) {
    auto s = game_in_play();
    s.sfx_queue = 13;
    s.run_main_logic();
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{effect_call(13), play_call}));
    EXPECT_EQ(s.sfx_queue, 255);
    EXPECT_EQ(s.sound_ticks, 1u);

    // Bit 7 set is no effect: it is never played and stays.
    s.sound.record->clear();
    s.sfx_queue = 200;
    s.run_main_logic();
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{play_call}));
    EXPECT_EQ(s.sfx_queue, 200);
}

TEST(MainLogic, LostTicksSkipTheMusicOneFrameEach) {
    auto s = game_in_play();
    s.lost_ticks = 2;
    s.sfx_queue = 4;
    s.run_main_logic();
    EXPECT_EQ(s.lost_ticks, 1);
    EXPECT_EQ(s.sound_ticks, 0u);
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{effect_call(4)}));
    s.run_main_logic();
    s.run_main_logic();
    EXPECT_EQ(s.lost_ticks, 0);
    EXPECT_EQ(s.sound_ticks, 1u);
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{effect_call(4), play_call}));
}

TEST(MainLogic, PauseKeyStopsTheMusicUntilAnotherKeyState) {
    auto s = game_in_play();
    s.en.sid_volume = 15;
    s.en.kbd[1] = 0x7f;  // the pause key
    s.run_main_logic();
    EXPECT_EQ(s.en.pause_157d, 255);
    EXPECT_EQ(s.en.sid_volume, 0);
    EXPECT_EQ(s.en.cia_pra, 0xfd);
    EXPECT_EQ(s.sound_ticks, 0u);
    EXPECT_TRUE(s.sound.record->empty());

    // Still held: the pause stays, and neither the music nor the character animation steps.
    const auto counters = s.anim_060d;
    s.run_main_logic();
    EXPECT_EQ(s.sound_ticks, 0u);
    EXPECT_EQ(s.anim_060d, counters);

    // Released: the item check sees no item key and ends the pause; the music goes on.
    s.en.kbd[1] = 0xff;
    s.run_main_logic();
    EXPECT_EQ(s.en.pause_157d, 0);
    EXPECT_EQ(s.en.cia_pra, 0x7f);
    EXPECT_EQ(s.sound_ticks, 1u);
}

TEST(MainLogic, MusicPlaysWhilePausedDuringACharacterScroll) {
    auto s = game_in_play();
    s.en.pause_157d = 0xff;
    s.scroll_wrap_flag = 0xff;
    s.zp_1d = 1;  // the colour cycle runs instead of the key checks
    s.sfx_queue = 3;
    s.run_main_logic();
    // No effect while the field moves by a character; the music tick does run.
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{play_call}));
    EXPECT_EQ(s.sfx_queue, 3);
    EXPECT_EQ(s.sound_ticks, 1u);
}

TEST(MainLogic, StageSkipKeysEndTheStage) {
    auto s = game_in_play();
    // Rows 1, 2 and 4 together read $69.
    s.en.kbd[1] = 0x6f;
    s.en.kbd[2] = 0xf9;
    s.en.kbd[4] = 0xff;
    s.run_main_logic();
    EXPECT_EQ(s.st_046d, 255);
    EXPECT_EQ(s.en.cia_pra, 0xe9);
}

TEST(MainLogic, ColourCycleOfTheSpriteSwapWalksTwentyColours) {
    auto s = game_in_play();
    s.zp_1d = 1;
    s.land_flag = 255;
    s.en.kbd[1] = 0x7f;  // ignored: no key checks while the cycle runs
    s.en.d[91] = 17;
    std::vector<int> seen;
    for (int frame = 0; frame < 4; ++frame) {
        s.run_main_logic();
        seen.push_back(s.en.vic_col[0]);
    }
    // Entries 18, 19, then back to 0 and 1, low nibbles only.
    EXPECT_EQ(seen, (std::vector<int>{0x04, 0x05, 0x01, 0x02}));
    EXPECT_EQ(s.en.d[91], 1);
    EXPECT_EQ(s.land_flag, 0);
    EXPECT_EQ(s.en.pause_157d, 0);
}

TEST(MainLogic, SpriteRegistersOfTheFrame) {
    auto s = game_in_play();
    s.player_x_low = 10;
    s.player_y_c64 = 20;
    s.sprite_head_x = 11;
    s.sprite_head_y = 21;
    s.sprite_dress_x = 12;
    s.sprite_dress_y = 22;
    s.en.spr_xy = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    s.sprite_x_msb = 0x81;
    s.sprite_0_frame = 78;
    s.sprite_1_frame = 79;
    s.sprite_2_frame = 80;
    s.en.spr_ptr = {0xf7, 0xc0, 0xc1, 0xc2, 0xc3};
    s.en.vic_me = 0x07;
    s.en.vic_mmc = 0x06;
    s.sprite_mem[5] = 0xaa;
    s.run_main_logic();
    const auto& f = s.en.vic_frame;
    EXPECT_EQ(f.xy, (std::array<std::uint8_t, 17>{10, 20, 11, 21, 12, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                  10, 0x81}));
    EXPECT_EQ(f.ptr, (std::array<std::uint8_t, 8>{78, 79, 80, 0xf7, 0xc0, 0xc1, 0xc2, 0xc3}));
    EXPECT_EQ(f.me, 0x07);
    EXPECT_EQ(f.mmc, 0x06);
    EXPECT_EQ(f.draw_chars[5], 0xaa);

    // During a character scroll the pointers keep last frame's values.
    s.scroll_wrap_flag = 0xff;
    s.sprite_0_frame = 48;
    s.run_main_logic();
    EXPECT_EQ(f.ptr[0], 78);
}

TEST(MainLogic, FlashItemDefeatsOneSlotAFrameWithItsEffect) {
    auto s = game_in_play();
    s.flag_0431 = 0;
    s.st_0457 = 1;  // no object step
    s.anim_counter = 6;
    s.en.vic_bg0 = 0x06;
    s.en.kbd[7] = 0xef;  // the item key
    s.run_main_logic();
    EXPECT_EQ(s.anim_counter, 4);
    EXPECT_EQ(s.en.v[73], 4);
    EXPECT_EQ(s.en.d[52], 0xf6);
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{effect_call(14), play_call}));

    s.en.kbd[7] = 0xff;
    s.en.d[53] = 0x3b;
    s.en.d[54] = 0x2c;
    s.en.d[55] = 0x1d;
    std::vector<int> backgrounds;
    for (int frame = 0; frame < 5; ++frame) {
        s.sound.record->clear();
        s.run_main_logic();
        backgrounds.push_back(s.en.vic_bg0);
        if (frame < 4) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(s.sound.record->front(), DriverCall(effect_call(13)));
        }
    }
    // Counts 3, 2, 1, 0 pick the colours 52 + count; then the flash is over.
    EXPECT_EQ(backgrounds, (std::vector<int>{0x0d, 0x0c, 0x0b, 0x06, 0x06}));
    EXPECT_EQ(s.en.v[73], 0);
}

TEST(MainLogic, FreezeItemStartsTheFreeze) {
    auto s = game_in_play();
    s.anim_counter = 5;
    s.en.kbd[7] = 0xef;
    s.en.v[71] = 9;
    s.run_main_logic();
    EXPECT_EQ(s.anim_counter, 4);
    EXPECT_EQ(s.en.v[70], 4);
    EXPECT_EQ(s.en.v[71], 0);
}

// ---------------------------------------------------------------- the main-line machine

// A booted game in play on stage 1 whose driver logs its calls from now on.
GameState playing() {
    testkit::install_game();
    auto s = GameState::new_at_stage(1);
    s.confirm_banner = false;
    s.first_in_game_tick = false;
    s.sound.record.emplace();
    return s;
}

const Call music_call(std::uint8_t track) {
    return {sound_driver::music_entry, track, 0, 0, false};
}

bool screen_clear(const GameState& s) {
    return std::ranges::all_of(s.screen_ram, [](std::uint8_t b) { return b == 0; }) &&
           std::ranges::all_of(s.color_ram, [](std::uint8_t b) { return b == 0; });
}

TEST(MainLine, StageExitFlagClearsTheScreenWithMusicSevenOnce) {
    auto s = playing();
    s.st_046d = 1;
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::StageExit{exit_phase::Cleared{}}});
    EXPECT_TRUE(s.bonus_ran);
    EXPECT_TRUE(screen_clear(s));
    EXPECT_EQ(s.music_track_1527, 7);
    EXPECT_EQ(s.sound_requests.back(), (MusicRequest{7, s.sound_ticks}));
    EXPECT_EQ(*s.sound.record, (std::vector<DriverCall>{music_call(7)}));
    // Music 7 already playing is not started again.
    const auto requests = s.sound_requests.size();
    s.play_music_7();
    EXPECT_EQ(s.sound.record->size(), 1u);
    EXPECT_EQ(s.sound_requests.size(), requests);
}

TEST(MainLine, WarpFlagPlaysMusicSixWithoutTakingItAsTheTrack) {
    struct Case {
        bool queued;
        std::uint64_t wait;
    };
    for (const auto c : {Case{false, 50}, Case{true, 12}}) {
        SCOPED_TRACE(c.queued);
        auto s = playing();
        if (c.queued) s.warp_timing.push_back(WarpTiming{12, 3, {}});
        s.st_2169 = 1;
        s.warp_pass_late = true;
        const auto requests = s.sound_requests;
        s.main_gap = 1;
        s.dispatch_main_line();
        EXPECT_EQ(s.main, MainLine{main_line::Warp{warp_phase::Wait{c.wait}}});
        EXPECT_FALSE(s.warp_pass_late);
        EXPECT_EQ(s.sound.record->back(), DriverCall(music_call(6)));
        EXPECT_EQ(s.music_track_1527, 1);  // stage 1's track as far as the game knows
        EXPECT_EQ(s.sound_requests, requests);
        EXPECT_EQ(s.warp_timing.size(), c.queued ? 1u : 0u);  // the warp itself takes it
        // So the stage exit's music 7 always plays.
        s.play_music_7();
        EXPECT_EQ(s.sound.record->back(), DriverCall(music_call(7)));
    }
}

TEST(MainLine, EndingFlagEndsThePlayersGame) {
    struct Case {
        const char* name;
        bool engine_b;
        bool two_players;
        std::uint8_t other_out;
        bool hold;
        bool game_over;
        bool high_score_due;
        bool restarted;
    };
    const Case cases[] = {
        {"engine B", true, false, 1, false, true, false, false},
        {"two players, the other plays on", false, true, 0, false, false, false, true},
        {"two players, the other is out", false, true, 1, false, true, false, false},
        {"two players, a high score to enter first", false, true, 0, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = playing();
        if (c.engine_b) s.engine_b.emplace();
        s.two_players = c.two_players;
        s.player_save[13] = c.other_out;
        s.hold_for_high_score = c.hold;
        s.en.flag_157e = 1;
        s.st_046d = 1;
        s.main_gap = 1;
        s.dispatch_main_line();
        EXPECT_EQ(s.en.flag_157e, 0);
        EXPECT_EQ(s.game_over, c.game_over);
        EXPECT_EQ(s.high_score_due, c.high_score_due);
        EXPECT_EQ(s.player_save[12], c.engine_b ? 0 : 255);
        EXPECT_EQ(s.st_046d, c.engine_b ? 1 : 0);
        EXPECT_EQ(s.main, c.restarted ? MainLine{main_line::Restart{restart_phase::PostFire{8}}}
                                      : MainLine{main_line::Loop{}});
        if (c.restarted) {
            // The restart's stage variables hand the game to the other player.
            s.step(FrameInput{});
            EXPECT_EQ(s.player, 1);
        }
    }
}

TEST(MainLine, EndOfADeath) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint8_t lives;
        bool two_players;
        bool hold;
        MainLine main;
        std::uint8_t out_mark;
        bool game_over;
        bool high_score_due;
    };
    const MainLine loop = main_line::Loop{};
    const MainLine restart = main_line::Restart{restart_phase::PostFire{8}};
    const Case cases[] = {
        {"time ran out", 2, 2, false, false, main_line::Timeout{std::nullopt}, 0, false, false},
        {"lives left", 1, 0, false, false, restart, 0, false, false},
        {"the last life, one player", 1, 0xff, false, false, loop, 1, true, false},
        {"the last life, two players", 1, 0xff, true, false, restart, 1, false, false},
        {"the last life, high score first", 1, 0xff, true, true, loop, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = playing();
        s.death_kind_157f = c.kind;
        s.lives_c64 = c.lives;
        s.two_players = c.two_players;
        if (c.two_players) s.player_save[13] = 0;
        s.hold_for_high_score = c.hold;
        s.finish_death();
        EXPECT_EQ(s.main, c.main);
        EXPECT_EQ(s.player_save[12], c.out_mark);
        EXPECT_EQ(s.game_over, c.game_over);
        EXPECT_EQ(s.high_score_due, c.high_score_due);
    }
}

TEST(MainLine, DeathEndWaitsForTheSecondCallWhenTheRecordSaysSo) {
    auto s = playing();
    StageTiming record = built_in_restart_timing();
    record.end_after_copy = 1;
    record.post_fire = 4;
    s.restart_timing.push_back(record);
    s.lives_c64 = 2;
    s.main = main_line::DeathEnd{};
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::DeathEnd{}});
    s.main_gap = 2;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{3}}});
    EXPECT_TRUE(s.restart_timing.empty());
}

MainLine timeout_at(std::uint64_t step, std::uint64_t left) {
    return main_line::Timeout{std::make_pair(step, left)};
}

TEST(MainLine, TimeOutEndsInTheDispatcherOnItsLastStep) {
    auto s = playing();
    s.lives_c64 = 2;
    // A wait still running is the pass's; the last step with nothing left the dispatcher's.
    s.main = timeout_at(2, 0);
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, timeout_at(2, 0));
    s.run_main_line_pass(true);
    EXPECT_EQ(s.main, timeout_at(3, 22));
    s.main = timeout_at(3, 0);
    s.bonus_ran = false;
    s.run_main_line_pass(true);
    EXPECT_EQ(s.main, timeout_at(3, 0));
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{8}}});
}

TEST(MainLine, StageExitRestartsOnTheNextStageWithTheDiamondsKept) {
    const testkit::TestGame game;
    auto s = playing();
    s.diamonds_bcd = 0x07;
    s.timer_seconds_low = 0x03;  // a short time bonus
    s.st_046d = 1;
    int frames = 0;
    while (!std::holds_alternative<main_line::Restart>(s.main) && frames < 1000) {
        s.step(FrameInput{});
        ++frames;
    }
    ASSERT_TRUE(std::holds_alternative<main_line::Restart>(s.main));
    EXPECT_EQ(s.stage, 2u);
    EXPECT_TRUE(s.exit_1579);
    frames = 0;
    while (s.main != MainLine{main_line::Loop{}} && frames < 100) {
        s.step(FrameInput{});
        ++frames;
    }
    // PostFire(8) to (0), PostFire(0) with the play-field start, Setup(1), then Setup(0) in
    // the dispatcher and Sync at the end of that frame.
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(s.stage, 2u);
    EXPECT_EQ(s.player, 0);
    EXPECT_EQ(s.diamonds_bcd, 0x07);
    EXPECT_FALSE(s.exit_1579 || s.exit_1579_seen);
    EXPECT_EQ(s.music_track_1527, 2);  // stage 2's track
    EXPECT_EQ(s.current_map, game.stage_map(2));
    EXPECT_TRUE(s.in_normal_play());
}

TEST(MainLine, HitInsideTheBonusRoomStartsNoDeath) {
    auto s = playing();
    const std::uint8_t lives = s.lives_c64;
    s.st_0457 = 1;  // back from the room, the bonus state not yet cleared
    s.hazard_hit = 1;
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.lives_c64, lives);
    EXPECT_EQ(s.hazard_hit, 1);
}

TEST(MainLine, BonusRiseIsOfferedToBothDispatcherCalls) {
    auto s = playing();
    s.main = main_line::Bonus{bonus_phase::Rise{}};
    s.player_y_c64 = 200;
    s.en.vic_frame.xy[1] = 200;
    s.bonus_ran = true;
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_EQ(s.player_y_c64, 198);
    // The drawn sprite has not caught up yet: no move.
    s.main_gap = 2;
    s.dispatch_main_line();
    EXPECT_EQ(s.player_y_c64, 198);
    s.en.vic_frame.xy[1] = 198;
    s.dispatch_main_line();
    EXPECT_EQ(s.player_y_c64, 196);
    EXPECT_TRUE(s.bonus_ran);
}

TEST(MainLine, RestartStepsRunInThePassTheirFlagsName) {
    namespace rp = restart_phase;
    enum class Pass { Before, After, Neither };
    struct Case {
        const char* name;
        RestartPhase phase;
        bool tail_pre;
        bool end_pre;
        Pass pass;
    };
    const Case cases[] = {
        {"a step, tail_pre set", rp::PostFire{3}, true, false, Pass::Before},
        {"a step, tail_pre clear", rp::PostFire{3}, false, true, Pass::After},
        {"a banner step before the last", rp::Banner{0, 0}, true, false, Pass::Before},
        {"the last banner step", rp::Banner{1, 0}, true, false, Pass::After},
        {"a banner past its steps", rp::Banner{2, 3}, true, false, Pass::After},
        {"a banner step with frames left", rp::Banner{1, 1}, false, true, Pass::After},
        {"Setup(0) is the dispatcher's", rp::Setup{0}, true, true, Pass::Neither},
        {"Sync is the step's", rp::Sync{}, true, true, Pass::Neither},
    };
    auto base = playing();
    base.timing.banner_steps = {1, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base.timing.tail_pre = c.tail_pre;
        base.timing.end_pre = c.end_pre;
        base.main = main_line::Restart{c.phase};
        for (const bool pre : {true, false}) {
            auto s = base;
            s.run_main_line_pass(pre);
            const bool runs = c.pass == (pre ? Pass::Before : Pass::After);
            EXPECT_EQ(s.main != base.main, runs) << (pre ? "before" : "after");
            EXPECT_EQ(s.bonus_ran, runs);
            // One main-line step a frame.
            s = base;
            s.bonus_ran = true;
            s.run_main_line_pass(pre);
            EXPECT_EQ(s.main, base.main);
        }
    }
    // Setup(0) runs in the dispatcher's first call that finds no step run yet.
    base.main = main_line::Restart{rp::Setup{0}};
    base.main_gap = 1;
    auto s = base;
    s.bonus_ran = true;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, base.main);
    s.bonus_ran = false;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::Restart{rp::Sync{}}});
}

TEST(MainLine, SpriteSwapByTheDefaultPlan) {
    auto s = playing();
    s.sprite_mem[3075] = 0;  // the set that a swap with no item held brings in
    const auto before = s;
    s.redraw_pending = 1;
    s.step(FrameInput{});
    ASSERT_TRUE(std::holds_alternative<main_line::SpriteSwap>(s.main));
    EXPECT_EQ(s.redraw_pending, 0);
    EXPECT_EQ(s.zp_1d, 255);
    EXPECT_EQ(s.flag_0431, 255);
    EXPECT_EQ(s.sprite_0_frame, 0x5d);
    // Twenty steps that exchange nothing, then 882 half-steps a frame.
    for (int f = 0; f < 20; ++f) s.step(FrameInput{});
    EXPECT_EQ(std::get<main_line::SpriteSwap>(s.main).n, 20u);
    EXPECT_EQ(s.swap_iters, 0u);
    s.step(FrameInput{});
    EXPECT_EQ(s.swap_iters, 882u);
    for (int f = 0; f < 4; ++f) s.step(FrameInput{});
    EXPECT_EQ(s.swap_iters, 4410u);
    EXPECT_EQ(std::get<main_line::SpriteSwap>(s.main).n, 25u);
    // The last step is the end-of-frame check's.
    s.step(FrameInput{});
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.swap_iters, 0u);
    EXPECT_EQ(s.zp_1d, 0);
    EXPECT_EQ(s.flag_0431, 0);
    EXPECT_TRUE(
        std::equal(s.sprite_swap.begin(), s.sprite_swap.end(), before.sprite_mem.begin() + 3072));
    EXPECT_EQ(s.en.vic_col, before.en.vic_col);  // the player's own colours again
}

TEST(MainLine, SpriteSwapPlanWritesItsScoreAndEndsInOneStep) {
    auto s = playing();
    s.sprite_mem[3075] = 3;
    s.anim_counter = 2;  // an item held: the swap needs the marker 3 and plays effect 4
    s.swap_timing.push_back(SpriteSwapTiming{{0}, 0x42});
    s.redraw_pending = 1;
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_TRUE(s.swap_timing.empty());
    EXPECT_EQ(s.sfx_queue, 4);
    EXPECT_EQ(s.screen_ram[46], 0x34);
    EXPECT_EQ(s.screen_ram[47], 0x32);
    EXPECT_FALSE(s.bonus_ran);
    s.step_sprite_swap();
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.swap_iters, 0u);
    EXPECT_EQ(s.sprite_swap[3], 3);  // the marker went to the other set
}

TEST(MainLine, SpriteSwapThatCannotStartFreesTheObjects) {
    auto s = playing();
    s.sprite_mem[3075] = 3;  // no item held wants any marker but 3
    s.redraw_pending = 1;
    s.flag_0431 = 0x80;
    s.main_gap = 1;
    s.dispatch_main_line();
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.redraw_pending, 0);
    EXPECT_EQ(s.flag_0431, 0);
}

}  // namespace
