// The main logic frame on the test game: the keyboard checks, the screen flash and colour
// cycle, the sprite registers of the frame, and the effect and music calls in the driver's log.
#include <gtest/gtest.h>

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

}  // namespace
