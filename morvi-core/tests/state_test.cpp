// The game state record: the saved form's field names and order, the values a new game starts
// from, the stage timings, copies, the music start with a budget, and the module slots.
#include "morvi/core/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/legacy.hpp"
#include "morvi/core/make.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using morvi::Addr;

// The names of the saved form, in its order.
const std::vector<std::string> saved_form_names = {
    "screen",
    "score",
    "diamonds",
    "time",
    "stage",
    "lives",
    "player_x",
    "player_y",
    "is_jumping",
    "jump_frame",
    "is_falling",
    "fall_speed",
    "facing_right",
    "anim_tick",
    "walk_frame",
    "has_breaker",
    "has_shot",
    "shoot_cooldown",
    "invulnerable_timer",
    "is_dying",
    "death_vel_y",
    "infinite_lives",
    "god_mode",
    "title_active",
    "banner_fire_skips",
    "two_players",
    "scroll_x",
    "cloud_scroll_x",
    "ground_y",
    "timer_ticks",
    "current_map",
    "enemies",
    "enemy_spawns",
    "particles",
    "items",
    "projectiles",
    "scroll_wrap_flag",
    "move_state",
    "move_edge_flag",
    "jump_state",
    "jump_phase",
    "anim_walking",
    "brake_flag",
    "airborne_flag",
    "land_flag",
    "map_column",
    "move_delta",
    "jump_ascent_idx",
    "jump_descent_idx",
    "anim_step_timer",
    "side_tile_flags",
    "var_040b",
    "music_paused",
    "sprite_head_x",
    "sprite_head_y",
    "sprite_dress_x",
    "sprite_dress_y",
    "joystick_enabled",
    "particle_slots",
    "color_ram",
    "vars_save_pending",
    "death_step_sprites",
    "death_step_only",
    "death_hold",
    "death_go",
    "store_budget",
    "store_deferred",
    "lives_deferred",
    "sprites_after_copy",
    "music_deferred",
    "chain_cut",
    "music_resume",
    "store_log",
    "banner_steps_done",
    "scroll_copy_done",
    "scroll_split",
    "scroll_split_tiles",
    "column_scroll_pending",
    "spawn_variant",
    "var_042f",
    "lost_ticks",
    "anim_9d",
    "anim_060d",
    "sound_ticks",
    "sound_requests",
    "sound",
    "split_sound",
    "anim_counter",
    "scroll_fine",
    "sky_scroll_fine",
    "player_move_dir",
    "jump_subtimer",
    "scroll_subpixel",
    "player_vel_fraction",
    "player_momentum",
    "jump_table_idx",
    "dec",
    "ground_hit_flag",
    "flag_0431",
    "lives_c64",
    "warp_stage_id",
    "timer_subsecond",
    "ck_hundreds",
    "ck_ending_pending",
    "timer_seconds_low",
    "timer_seconds_high",
    "time_warning",
    "stage_cycle_counter",
    "hazard_hit",
    "death_arc_idx",
    "transform_timer",
    "vic_border",
    "vic_irq_enable",
    "vic_bg2",
    "vic_mc",
    "transform_step",
    "prev_scroll",
    "redraw_pending",
    "first_in_game_tick",
    "anim_subtimer",
    "momentum_friction",
    "joystick_directions",
    "joystick_fire",
    "player_x_low",
    "player_y_c64",
    "sprite_x_msb",
    "sprite_0_frame",
    "sprite_1_frame",
    "sprite_2_frame",
    "sfx_queue",
    "active_player",
    "banner_delay",
    "head_tile_ptr_low",
    "head_tile_ptr_high",
    "surrounding_tiles",
    "surrounding_tile_flags",
    "screen_ram",
    "en",
    "sprite_mem",
    "sprite_swap",
    "score_bcd",
    "zp_1d",
    "zp_1e",
    "st_0457",
    "st_046d",
    "stage_text_157b",
    "main",
    "zp_0e",
    "zp_10",
    "zp_12",
    "prev_tiles",
    "st_2169",
    "warp_pass_late",
    "diamonds_bcd",
    "chk",
    "saved_sprites",
    "saved_vic",
    "saved_colours",
    "saved_ptrs",
    "st_0464",
    "death_kind_157f",
    "music_track_1527",
    "legacy_model",
    "skip_subpixel_inc",
    "restart_timing",
    "bonus_timing",
    "swap_timing",
    "swap_iters",
    "swap_held",
    "timeout_timing",
    "warp_timing",
    "exit_timing",
    "exit_acc",
    "exit_sub",
    "bonus_ran",
    "main_between_handlers",
    "swap_state",
    "statue_tile_2040",
    "hold_for_high_score",
    "high_score_due",
    "default_restart_timing",
    "game_over",
    "exit_1579_seen",
    "tile_half",
    "sprites_done",
    "exit_1579",
    "main_fire",
    "main_gap",
    "irq_off_left",
    "skip_h4",
    "death_late_pre",
    "timing",
    "confirm_banner",
    "confirm_down",
    "confirm_armed",
    "player",
    "player_save",
    "engine_b",
    "ybx",
    "wide_k",
    "wide_left",
    "wide_left_colour",
    "wide_stage",
    "wide_stage_colour",
    "wide_right",
    "wide_stats",
};

// Walks a default-built record with for_each_field and keeps only the names, so this checks the
// saved form's layout and not any value. Adding, dropping, renaming or moving a field in GameState
// fails here until saved_form_names is changed to match.
TEST(GameStateRecord, FieldsKeepTheSavedFormsNamesAndOrder) {
    std::vector<std::string> names;
    const GameState state;
    GameState::for_each_field(state,
                              [&](const char* name, const auto&) { names.emplace_back(name); });
    // The count is compared first, so a missing or extra field shows up as a plain size mismatch
    // as well as in the longer list difference below.
    EXPECT_EQ(names.size(), state::field_count);
    EXPECT_EQ(names, saved_form_names);
}

// An image whose every byte differs from its neighbours, so that a table read from a wrong
// address shows.
morvi::Mem64 distinct_image() {
    // Every one of the 65,536 addresses is set, so each read the constructor makes lands on a
    // known byte.
    morvi::Mem64 image;
    for (int a = 0; a < 0x10000; ++a) {
        // Before wrap8, neighbouring addresses get values 7 apart inside a page and 10 apart where
        // a page ends (7 plus the 3 added per page). For example, address 0 gives 1, address 1
        // gives 8 and address 0x100 gives 1,796.
        image.set(static_cast<Addr>(a), morvi::wrap8(a * 7 + (a >> 8) * 3 + 1));
    }
    // This is written after the loop so that it overrides the pattern. NewGameValuesFromTheImage
    // expects both lives and lives_c64 to come out as this 5.
    image.set(0x098f, 5);  // lives
    return image;
}

// Copies the count bytes from start into a vector, so gtest can compare a table field against the
// image and print both sides on a mismatch.
std::vector<std::uint8_t> image_range(const morvi::Mem64& image, Addr start, std::size_t count) {
    const auto bytes = *image.range(start, count);
    return {bytes.begin(), bytes.end()};
}

// True for a zero number, a false flag, an absent option, and containers of such values.
template <class T>
bool is_zero(const T& value) {
    // The branches are tried in order. Numbers and bools come first, then anything with has_value
    // (an option counts as zero only when empty). Next is anything iterable, checked element by
    // element, so an empty container is zero. Tuple-likes are checked part by part. A std::array
    // is caught by the iterable branch before it reaches the tuple branch. Anything else, such as
    // an enum or a struct, must equal its value-initialised T{}.
    if constexpr (std::is_arithmetic_v<T>) {
        return value == 0;
    } else if constexpr (requires { value.has_value(); }) {
        return !value.has_value();
    } else if constexpr (requires { value.begin(); }) {
        for (const auto& element : value) {
            if (!is_zero(element)) return false;
        }
        return true;
    } else if constexpr (requires { std::tuple_size<T>::value; }) {
        // The fold over an empty tuple yields true, just like an empty container.
        return std::apply([](const auto&... part) { return (is_zero(part) && ...); }, value);
    } else {
        return value == T{};
    }
}

// Builds the record from distinct_image and checks it in three layers: fields read from the image,
// fields with a fixed non-zero start value, and then every remaining field as zero through
// for_each_field. A new field with a non-zero start value therefore fails until it is added to the
// checked set.
TEST(GameStateRecord, NewGameValuesFromTheImage) {
    const auto image = distinct_image();
    const GameState s(image);

    // Read from the image.
    EXPECT_EQ(s.lives, 5u);
    EXPECT_EQ(s.lives_c64, 5);
    // Each image byte differs from its neighbours, so reading the 78-byte table from an address
    // one off would fail this comparison.
    EXPECT_EQ(s.anim_9d, image_range(image, 0x9d32, 78));
    // The first entry of anim_060d is the second byte of anim_9d's range (0x9d33 is 0x9d32 + 1).
    EXPECT_EQ(s.anim_060d[0], image.byte(0x9d33));
    // en.d is turned into a vector so that it compares against the 96 bytes from 0x3200.
    EXPECT_EQ(std::vector<std::uint8_t>(s.en.d.begin(), s.en.d.end()),
              image_range(image, 0x3200, 96));
    // sprite_mem is the whole 16,384-byte block from 0xc000. sprite_swap is the 2,560 bytes from
    // 0xa080, which the stage-start tests below exchange with part of sprite_mem.
    EXPECT_EQ(s.sprite_mem, image_range(image, 0xc000, 16384));
    EXPECT_EQ(s.sprite_swap, image_range(image, 0xa080, 2560));
    EXPECT_EQ(s.statue_tile_2040, image.byte(0x2040));
    // The sound driver holds a memory equal to the whole image. No call has run yet (ret is empty)
    // and no recording is on (record is empty).
    EXPECT_EQ(s.sound.mem, image);
    EXPECT_TRUE(s.sound.ret.empty());
    EXPECT_FALSE(s.sound.record.has_value());

    // Values other than zero, false, empty or none.
    EXPECT_EQ(s.screen, Screen::Title);
    EXPECT_EQ(s.time, 401u);
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.player_x, 20);
    EXPECT_EQ(s.player_y, 115);
    EXPECT_TRUE(s.facing_right);
    EXPECT_EQ(s.ground_y, 115);
    // The map starts as 5,120 zero bytes: 20 rows of 256 cells, the layout that shows_map reads as
    // map[r * 256 + column].
    EXPECT_EQ(s.current_map, std::vector<std::uint8_t>(5120));
    EXPECT_EQ(s.map_column, 39);
    EXPECT_TRUE(s.joystick_enabled);
    EXPECT_EQ(s.particle_slots, state::initial_particle_slots);
    EXPECT_EQ(s.scroll_copy_done, 1600);
    EXPECT_EQ(s.scroll_split, 1600);
    EXPECT_EQ(s.scroll_split_tiles, 1600);
    EXPECT_EQ(s.scroll_fine, 7);
    EXPECT_EQ(s.flag_0431, 255);
    EXPECT_EQ(s.warp_stage_id, 1);
    EXPECT_EQ(s.timer_subsecond, 29);
    EXPECT_EQ(s.ck_hundreds, 48);
    EXPECT_EQ(s.timer_seconds_low, 1);
    EXPECT_EQ(s.timer_seconds_high, 4);
    EXPECT_EQ(s.stage_cycle_counter, 33);
    EXPECT_EQ(s.death_arc_idx, 1);
    EXPECT_EQ(s.transform_timer, 255);
    EXPECT_EQ(s.vic_irq_enable, 1);
    EXPECT_EQ(s.prev_scroll, 7);
    EXPECT_TRUE(s.first_in_game_tick);
    EXPECT_EQ(s.player_x_low, 33);
    EXPECT_EQ(s.player_y_c64, 203);
    EXPECT_EQ(s.sprite_0_frame, 48);
    EXPECT_EQ(s.sprite_1_frame, 49);
    EXPECT_EQ(s.sprite_2_frame, 50);
    EXPECT_EQ(s.sfx_queue, 255);
    EXPECT_EQ(s.active_player, 1);
    EXPECT_EQ(s.banner_delay, 4);
    EXPECT_TRUE(std::holds_alternative<main_line::Loop>(s.main));
    EXPECT_TRUE(s.legacy_model);
    // This is the default StageTiming, whose individual values the StageTimings tests check.
    EXPECT_EQ(s.timing, StageTiming{});
    // Bytes 8 and 9 hold 1, and bytes 10 and 11 hold 3. The player-switch tests below read bytes 8
    // and 9 as the two players' stages. They clear byte 13, set here, to let player two play.
    EXPECT_EQ(s.player_save,
              (std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 3, 3, 0, 1, 0, 0}));
    // All eight keyboard bytes and cia_pra start with every bit set.
    EXPECT_EQ(s.en.kbd, (std::array<std::uint8_t, 8>{255, 255, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(s.en.cia_pra, 255);
    EXPECT_EQ(s.en.vic_frame.draw_xscroll, 7);
    // There are 120 cloud bytes, the same count the stage start later copies from screen_ram cells
    // 80 to 199, and 2,048 character bytes.
    EXPECT_EQ(s.en.vic_frame.draw_clouds.size(), 120u);
    EXPECT_EQ(s.en.vic_frame.draw_chars.size(), 2048u);
    // is_zero is used here because these fields are containers whose sizes are not spelled out in
    // this file.
    EXPECT_TRUE(is_zero(s.en.col) && is_zero(s.en.v) && is_zero(s.en.vic_col));
    EXPECT_EQ(s.wide_stats, WideStats{});

    // Every other field starts at zero, false, empty or none.
    const std::set<std::string> checked = {"screen",
                                           "time",
                                           "stage",
                                           "lives",
                                           "player_x",
                                           "player_y",
                                           "facing_right",
                                           "ground_y",
                                           "map_column",
                                           "joystick_enabled",
                                           "particle_slots",
                                           "anim_9d",
                                           "anim_060d",
                                           "sound",
                                           "scroll_copy_done",
                                           "scroll_split",
                                           "scroll_split_tiles",
                                           "scroll_fine",
                                           "flag_0431",
                                           "lives_c64",
                                           "warp_stage_id",
                                           "timer_subsecond",
                                           "ck_hundreds",
                                           "timer_seconds_low",
                                           "timer_seconds_high",
                                           "stage_cycle_counter",
                                           "death_arc_idx",
                                           "transform_timer",
                                           "vic_irq_enable",
                                           "prev_scroll",
                                           "first_in_game_tick",
                                           "player_x_low",
                                           "player_y_c64",
                                           "sprite_0_frame",
                                           "sprite_1_frame",
                                           "sprite_2_frame",
                                           "sfx_queue",
                                           "active_player",
                                           "banner_delay",
                                           "en",
                                           "sprite_mem",
                                           "sprite_swap",
                                           "main",
                                           "statue_tile_2040",
                                           "legacy_model",
                                           "timing",
                                           "player_save",
                                           "wide_stats",
                                           "screen_ram",
                                           "current_map"};
    // Skips the fields checked above and requires every other field to pass is_zero. The field
    // name goes into the failure message, so each failing field is named.
    GameState::for_each_field(s, [&](const char* name, const auto& value) {
        if (checked.contains(name)) return;
        EXPECT_TRUE(is_zero(value)) << name;
    });
    // screen_ram is in the checked set, yet it must still start all zero, so it is tested on its
    // own.
    EXPECT_TRUE(is_zero(s.screen_ram));
}

// A copy must carry its own map, frame, timing queue, engine colours and driver state, yet point
// to the same Features object as the original.
TEST(GameStateRecord, CopiesAreIndependentButShareModuleFiles) {
    auto image = testkit::sound_driver_image();
    GameState original(image);
    // Decoding the kit driver into sound.code lets the copy run a real driver call below.
    original.sound.code = sound_driver::decode(image);
    original.engine_b.emplace();
    original.engine_b->features = std::make_shared<Features>();
    original.restart_timing.push_back(StageTiming{});
    // The snapshot is taken before copying, so the final comparison shows that no change to the
    // copy reached the original.
    const GameState before = original;

    GameState copy = original;
    // Running the driver's init entry changes the copy's driver state. The inequality check below
    // needs that state to differ from the original's.
    copy.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    copy.current_map[100] = 7;
    copy.en.vic_frame.draw_chars[5] = 1;
    // Edits a vector nested inside a queued timing record, and on the next line an array inside
    // the optional engine_b. Shallow sharing of either would then show in the original.
    copy.restart_timing.front().banner_steps.push_back(3);
    copy.engine_b->colours[0] = 9;
    // Equality with the snapshot means none of the five edits to the copy reached the original.
    EXPECT_EQ(original, before);
    EXPECT_NE(copy.sound, original.sound);
    // The features pointers compare equal, so both records point to one Features object rather
    // than each owning a copy.
    EXPECT_EQ(copy.engine_b->features, original.engine_b->features);
}

// ---------------------------------------------------------------- timings

TEST(StageTimings, NewGameAndBuiltInRestartDifferOnlyInSwapWait) {
    // This is a value-initialised StageTiming: the numbers a new game's timing field starts with.
    const StageTiming fresh;
    EXPECT_EQ(fresh.post_fire, 9u);
    EXPECT_EQ(fresh.swap_wait, 28u);
    EXPECT_EQ(fresh.setup_wait, 2u);
    EXPECT_EQ(fresh.death_wait, 28u);
    EXPECT_EQ(fresh.vars_after, 1u);
    EXPECT_EQ(fresh.banner_cut, 243u);
    EXPECT_TRUE(fresh.end_pre);
    EXPECT_EQ(fresh.banner_lost, 1);
    EXPECT_TRUE(fresh.tail_pre);
    EXPECT_FALSE(fresh.death_late || fresh.header_cut || fresh.text_cut || fresh.clear_cut ||
                 fresh.text_music_cut);
    EXPECT_TRUE(fresh.banner_steps.empty() && fresh.tile_progress.empty());
    // The five counts are checked together as one sum of zero.
    EXPECT_EQ(fresh.clear_after + fresh.irq_off_frames + fresh.banner_gap + fresh.restart_swap +
                  fresh.text_after,
              0u);
    EXPECT_EQ(fresh.sound_extra, 0);

    // The built-in restart record is the new-game record with swap_wait set to 0. Putting 28 back
    // must make the two equal in every other field.
    auto restart = built_in_restart_timing();
    EXPECT_EQ(restart.swap_wait, 0u);
    restart.swap_wait = 28;
    EXPECT_EQ(restart, fresh);
}

TEST(StageTimings, DefaultsOfTheOtherSequences) {
    // These are the defaults of the bonus, timeout, warp and exit records. The bonus and exit
    // defaults are also what current_bonus_timing and current_exit_timing return when nothing is
    // queued.
    const BonusTiming bonus;
    EXPECT_EQ(std::tuple(bonus.decomp, bonus.ret_decomp, bonus.fin_wait), std::tuple(5u, 14u, 24u));
    EXPECT_TRUE(bonus.swap.empty() && bonus.ret_swap.empty());
    EXPECT_FALSE(bonus.ret_late || bonus.fin_early || bonus.swap_early || bonus.ret_swap_early ||
                 bonus.ret_early || bonus.swap_late);
    // A default timeout plan has four steps.
    EXPECT_EQ(TimeoutTiming{}.steps, (std::vector<std::uint64_t>{23, 23, 24, 23}));
    const WarpTiming warp;
    EXPECT_EQ(std::tuple(warp.wait, warp.to_banner, warp.steps.size()), std::tuple(50u, 1u, 0u));
    const ExitTiming exit;
    // By default an exit has six banner steps of 23 each.
    EXPECT_EQ(exit.banner_steps, std::vector<std::uint64_t>(6, 23));
    EXPECT_EQ(std::tuple(exit.count_wait, exit.final_wait), std::tuple(0u, 0u));
    // bonus_budget and bonus_carry are compared as plain ints.
    EXPECT_EQ(std::tuple(exit.bonus_budget, exit.bonus_carry), std::tuple(1128, 0));
    EXPECT_TRUE(exit.final_pre);
    EXPECT_FALSE(exit.final_late || exit.clear_late);
}

// The current bonus and exit timings come from the front of their queues when one is queued, and
// from a default-built record otherwise.
TEST(StageTimings, CurrentTimingIsTheFirstQueuedOrTheDefault) {
    GameState s;
    EXPECT_EQ(s.current_bonus_timing(), BonusTiming{});
    EXPECT_EQ(s.current_exit_timing(), ExitTiming{});
    BonusTiming bonus;
    bonus.decomp = 7;
    ExitTiming exit;
    exit.final_wait = 3;
    s.bonus_timing = {bonus, BonusTiming{}};
    s.exit_timing = {exit, ExitTiming{}};
    EXPECT_EQ(s.current_bonus_timing().decomp, 7u);
    EXPECT_EQ(s.current_exit_timing().final_wait, 3u);
    // Both queues still hold their two entries after the reads.
    EXPECT_EQ(s.bonus_timing.size(), 2u);  // reading does not take the entry
    EXPECT_EQ(s.exit_timing.size(), 2u);
}

// ---------------------------------------------------------------- music start with a budget

GameState state_with_kit_driver() {
    // Builds a record around the kit's sound driver, runs its init entry, and only then turns
    // recording on. A test's record therefore sees only the calls made after this set-up.
    const auto image = testkit::sound_driver_image();
    GameState s(image);
    s.sound.code = sound_driver::decode(image);
    s.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    // emplace leaves an empty call list, which the tests read through record->.
    s.sound.record.emplace();
    return s;
}

// start_music(6, 10) sets the track byte and records one Limited driver call at music_entry
// carrying the track and the budget 10. It also notes a MusicRequest holding the track and the
// sound_ticks value at that moment, here 17.
TEST(StartMusic, StartsTheTrackWithItsBudgetAndNotesTheRequest) {
    auto s = state_with_kit_driver();
    s.sound_ticks = 17;
    s.start_music(6, 10);
    EXPECT_EQ(s.music_track_1527, 6);
    // With a budget of 10 the driver is left paused.
    EXPECT_TRUE(s.sound.paused);
    ASSERT_EQ(s.sound.record->size(), 1u);
    EXPECT_EQ(s.sound.record->front(),
              DriverCall(driver_call::Limited{sound_driver::music_entry, 6, 0, 0, false, 10}));
    EXPECT_EQ(s.sound_requests, (std::vector<MusicRequest>{{6, 17}}));

    // A different track with budget 0 runs the driver without the pause flag and adds a second
    // request.
    s.start_music(7, 0);  // no budget: runs to its end
    EXPECT_FALSE(s.sound.paused);
    EXPECT_EQ(s.sound_requests.size(), 2u);
}

// When the asked track equals music_track_1527, start_music leaves the whole record equal to
// before: no driver call, no request and no pause.
TEST(StartMusic, TheTrackAlreadyPlayingChangesNothing) {
    auto s = state_with_kit_driver();
    s.music_track_1527 = 7;
    const auto before = s;
    s.start_music(7, 10);
    EXPECT_EQ(s, before);
    EXPECT_TRUE(s.sound.record->empty());
}

// ---------------------------------------------------------------- queries and stand-ins

TEST(GameStateRecord, NormalPlayNeedsTheGameScreenAndNoSequence) {
    // in_normal_play needs Screen::InGame and no blocking state. Each blocked case starts from a
    // fresh in-game record and changes exactly one field, so each case shows that this field alone
    // is enough to block normal play.
    GameState s;
    EXPECT_FALSE(s.in_normal_play());  // a new record is on the title screen
    s.screen = Screen::InGame;
    EXPECT_TRUE(s.in_normal_play());
    // Applies one change to an otherwise normal in-game record and returns true when that change
    // takes the record out of normal play.
    const auto blocked = [](auto change) {
        GameState t;
        t.screen = Screen::InGame;
        change(t);
        return !t.in_normal_play();
    };
    EXPECT_TRUE(blocked([](GameState& t) { t.game_over = true; }));
    // A main-line state other than Loop, here DeathEnd, is one of the blockers.
    EXPECT_TRUE(blocked([](GameState& t) { t.main = main_line::DeathEnd{}; }));
    EXPECT_TRUE(blocked([](GameState& t) { t.hazard_hit = 1; }));
    EXPECT_TRUE(blocked([](GameState& t) { t.st_0457 = 1; }));
    EXPECT_TRUE(blocked([](GameState& t) { t.st_0464 = 1; }));
    EXPECT_TRUE(blocked([](GameState& t) { t.st_046d = 1; }));
    EXPECT_TRUE(blocked([](GameState& t) { t.st_2169 = 1; }));
}

// ---------------------------------------------------------------- module services

TEST(ModuleServices, RuvoLayoutNeedsAllItsSignatureBytes) {
    // is_ruvo_image needs all 26 listed bytes and a size of exactly 0x10000. The test builds an
    // image that is zero everywhere except at those bytes.
    const std::pair<Addr, std::uint8_t> signature[] = {
        {0x9936, 0xa9}, {0x993a, 0x20}, {0x993b, 0x2c}, {0x993c, 0x9a}, {0x9952, 0xa5},
        {0x9956, 0xb9}, {0x9a2c, 0xa5}, {0x9a2e, 0xc9}, {0x9a4c, 0x4c}, {0x312b, 0xa5},
        {0x312d, 0xc9}, {0x312f, 0xb0}, {0x3131, 0xc9}, {0x3135, 0xcd}, {0x313a, 0x8d},
        {0x313e, 0x69}, {0x3140, 0x8d}, {0x3143, 0x20}, {0x3147, 0xa0}, {0x788e, 0xb9},
        {0x0adb, 0xbd}, {0x0ae1, 0xbd}, {0x0b37, 0xb9}, {0x0b89, 0x7d}, {0x0d30, 0xb9},
        {0x1426, 0xb9}};
    std::vector<std::uint8_t> image(0x10000);
    for (const auto& [address, value] : signature) image[address] = value;
    // The listed bytes alone are enough, since every other address is zero.
    EXPECT_TRUE(make::is_ruvo_image(image));
    for (const auto& [address, value] : signature) {
        SCOPED_TRACE(address);
        auto changed = image;
        // XOR with 1 changes the value at one address at a time, so each byte is shown to be
        // needed on its own.
        changed[address] = static_cast<std::uint8_t>(value ^ 1);
        EXPECT_FALSE(make::is_ruvo_image(changed));
    }
    // One byte short and one byte over both fail, so the size must be exactly 0x10000.
    for (const std::size_t size : {0x0ffffu, 0x10001u}) {
        auto resized = image;
        resized.resize(size);
        EXPECT_FALSE(make::is_ruvo_image(resized));
    }
}

// Both module slots start empty, hand back the pointer set into them, and are empty again once set
// to null. rule_variant starts at 0 and is set back to 0 at the end, so later tests see the
// starting value.
TEST(ModuleServices, SlotsAndRuleVariant) {
    EXPECT_EQ(features::active_features(), nullptr);
    EXPECT_EQ(features::ybx::active_ybx(), nullptr);
    // Makes a Features holding one file named x with the bytes 1 and 2. The same shared pointer
    // goes into both slots.
    auto files = std::make_shared<const Features>(Features{{{"x", {1, 2}}}});
    features::set_active_features(files);
    features::ybx::set_active_ybx(files);
    EXPECT_EQ(features::active_features(), files);
    EXPECT_EQ(features::ybx::active_ybx(), files);
    features::set_active_features(nullptr);
    features::ybx::set_active_ybx(nullptr);
    EXPECT_EQ(features::active_features(), nullptr);

    EXPECT_EQ(rule_variant(), 0);
    // Module numbers 0 and 1 map to variants 1 and 2, while 2 and 255 both map to 0.
    EXPECT_EQ(rule_variant_of_module(0), 1);
    EXPECT_EQ(rule_variant_of_module(1), 2);
    EXPECT_EQ(rule_variant_of_module(2), 0);
    EXPECT_EQ(rule_variant_of_module(255), 0);
    set_rule_variant(2);
    EXPECT_EQ(rule_variant(), 2);
    set_rule_variant(0);
}

// ---------------------------------------------------------------- building a game

// Empties the module slots at the end of a test.
struct ModuleSlots {
    ModuleSlots() = default;
    ModuleSlots(const ModuleSlots&) = delete;
    ModuleSlots& operator=(const ModuleSlots&) = delete;
    // Clearing both slots here means a test that sets them leaves them empty, even when an ASSERT
    // returns from it early. Copies are deleted, so exactly one guard does the clearing.
    ~ModuleSlots() {
        features::set_active_features(nullptr);
        features::ybx::set_active_ybx(nullptr);
    }
};

// With both module slots empty, create reads lives from the installed store and starts the driver.
// It builds neither engine_b nor ybx.
TEST(BuildingAGame, NewGameFromTheStoreRunsTheDriverAndTakesTheLives) {
    testkit::TestGame game;
    game.set_byte(testkit::lives_address, 5);
    testkit::install_game(game);
    const auto s = GameState::create();

    EXPECT_EQ(s.lives, 5u);
    EXPECT_EQ(s.lives_c64, 5);
    // The driver had exactly its init call and the start of music 3, and logged nothing.
    Driver expected(game.image());
    // The expected driver is built from the same image and given only the init call (y 0xf0) and
    // music 3. Equality shows that create made no other driver call.
    expected.call(sound_driver::init_entry, 0, 0, 0xf0, false);
    expected.call(sound_driver::music_entry, 3, 0, 0, false);
    EXPECT_EQ(s.sound, expected);
    // The SID register copy is no longer all zero after the two calls.
    EXPECT_NE(s.sound.sid, (std::array<std::uint8_t, 32>{}));
    EXPECT_EQ(s.sound_requests, (std::vector<MusicRequest>{{3, 0}}));
    // The track byte stays 0 even though music 3 was requested.
    EXPECT_EQ(s.music_track_1527, 0);
    EXPECT_FALSE(s.engine_b.has_value());
    EXPECT_FALSE(s.ybx.has_value());

    // Everything else is the record made from the image.
    GameState from_image{morvi::Mem64(game.image())};
    // The record built straight from the image takes over only the two sound fields and then
    // equals create's result, so create changes nothing else.
    from_image.sound = s.sound;
    from_image.sound_requests = s.sound_requests;
    EXPECT_TRUE(s == from_image);
}

// With the features slot set, create builds engine_b. It reads lives, stage cycle and statue tile
// from addresses other than the base game's (0x098f for lives, 0x2040 for the statue).
TEST(BuildingAGame, EngineBTakesItsOwnValuesFromTheImage) {
    const ModuleSlots slots;
    const auto files = std::make_shared<const Features>();
    features::set_active_features(files);
    struct Case {
        std::uint8_t first_sprite_byte;
        bool inverted;
    };
    // One case starts the sprite block with 0xff and expects the first 512 bytes inverted. The
    // other starts it with 0x00 and expects them untouched.
    for (const auto c : {Case{0xff, true}, Case{0x00, false}}) {
        SCOPED_TRACE(int{c.first_sprite_byte});
        testkit::TestGame game;
        game.set_byte(0x0a19, 7);     // lives
        game.set_byte(0x0937, 12);    // stage cycle
        game.set_byte(0x203e, 0x55);  // statue tile
        game.set_byte(0xc000, c.first_sprite_byte);
        // Bytes 511 and 512 sit on either side of the 512-byte edge of the inverted range.
        game.set_byte(0xc000 + 511, 0x0f);
        game.set_byte(0xc000 + 512, 0x33);
        // Object types: type 0 at $7000, type 1 absent, type 54 the last 21 bytes of memory.
        const std::uint8_t words[] = {0x00, 0x70, 0xec, 0xff};
        // The table holds little-endian words from 0x21d8: type 0 at 0x7000 and type 1 at 0xffec.
        // A type record is 21 bytes, so type 0 covers 0x7000 to 0x7014. Type 1 would run from
        // 0xffec to 0x10000, one byte past memory, which is why it is absent.
        game.set_bytes(0x21d8, words);
        const std::uint8_t last_type[] = {0xeb, 0xff};
        // Type 54's word sits 108 bytes after the table start, at 0x2244. Its record, 0xffeb to
        // 0xffff, ends on the last byte of memory and so is present.
        game.set_bytes(0x21d8 + 2 * 54, last_type);
        // Marks type 0's first and last bytes and type 54's last byte, so a record start or length
        // off by one shows.
        game.set_byte(0x7000, 0x21);
        game.set_byte(0x7014, 0x22);
        game.set_byte(0xffff, 0x23);
        testkit::install_game(game);
        const auto s = GameState::create();
        const auto image = game.image();

        ASSERT_TRUE(s.engine_b.has_value());
        const auto& b = *s.engine_b;
        EXPECT_EQ(b.features, files);
        EXPECT_FALSE(b.ruvo.has_value());
        // The colour and class tables are copied from 0xab00 and 0x9c20 of the image.
        EXPECT_TRUE(std::equal(b.colours.begin(), b.colours.end(), image.begin() + 0xab00));
        EXPECT_TRUE(std::equal(b.classes.begin(), b.classes.end(), image.begin() + 0x9c20));
        // Types 0 to 54 each get one slot.
        ASSERT_EQ(b.types.size(), 55u);
        ASSERT_TRUE(b.types[0].has_value());
        EXPECT_EQ((*b.types[0])[0], 0x21);
        EXPECT_EQ((*b.types[0])[20], 0x22);
        EXPECT_FALSE(b.types[1].has_value());
        ASSERT_TRUE(b.types[54].has_value());
        EXPECT_EQ((*b.types[54])[20], 0x23);

        EXPECT_EQ(s.lives, 7u);
        EXPECT_EQ(s.lives_c64, 7);
        // The new lives value is also stored in both player save slots, bytes 10 and 11.
        EXPECT_EQ(s.player_save[10], 7);
        EXPECT_EQ(s.player_save[11], 7);
        EXPECT_EQ(s.stage_cycle_counter, 12);
        EXPECT_EQ(s.statue_tile_2040, 0x55);
        EXPECT_EQ(s.flag_0431, 255);
        EXPECT_EQ(s.sfx_queue, 255);
        // The first 512 sprite bytes are inverted when the first is not 0; the rest never.
        EXPECT_EQ(s.sprite_mem[0], 0x00);
        EXPECT_EQ(s.sprite_mem[1], c.inverted ? 0xff : 0x00);
        EXPECT_EQ(s.sprite_mem[511], c.inverted ? 0xf0 : 0x0f);
        EXPECT_EQ(s.sprite_mem[512], 0x33);
    }
}

// With engine_b built and the 26 layout bytes present, the ruvo part is filled from words in the
// image, each made of a low and a high byte.
TEST(BuildingAGame, EngineImageGivesTheLayoutValues) {
    const ModuleSlots slots;
    features::set_active_features(std::make_shared<const Features>());
    testkit::TestGame game;
    const std::pair<Addr, std::uint8_t> signature[] = {
        {0x9936, 0xa9}, {0x993a, 0x20}, {0x993b, 0x2c}, {0x993c, 0x9a}, {0x9952, 0xa5},
        {0x9956, 0xb9}, {0x9a2c, 0xa5}, {0x9a2e, 0xc9}, {0x9a4c, 0x4c}, {0x312b, 0xa5},
        {0x312d, 0xc9}, {0x312f, 0xb0}, {0x3131, 0xc9}, {0x3135, 0xcd}, {0x313a, 0x8d},
        {0x313e, 0x69}, {0x3140, 0x8d}, {0x3143, 0x20}, {0x3147, 0xa0}, {0x788e, 0xb9},
        {0x0adb, 0xbd}, {0x0ae1, 0xbd}, {0x0b37, 0xb9}, {0x0b89, 0x7d}, {0x0d30, 0xb9},
        {0x1426, 0xb9}};
    for (const auto& [address, value] : signature) game.set_byte(address, value);
    // The name template has length 9 at 0x3177 and address 0x1234, taken from 0x3179 (low byte)
    // and 0x317b (high byte).
    game.set_byte(0x3177, 9);  // name 1: length, then low and high byte of its address
    game.set_byte(0x3179, 0x34);
    game.set_byte(0x317b, 0x12);
    game.set_byte(0x3180, 0xcd);  // load address, low and high byte
    game.set_byte(0x3182, 0xab);
    // The stage records word 0x5678 and the start y word 0x0d0c are each read low byte first.
    game.set_byte(0x9957, 0x78);  // stage records word
    game.set_byte(0x9958, 0x56);
    game.set_byte(0x1439, 0x0c);  // start y word
    game.set_byte(0x143a, 0x0d);
    testkit::install_game(game);
    const auto s = GameState::create();
    ASSERT_TRUE(s.engine_b.has_value() && s.engine_b->ruvo.has_value());
    const auto& r = *s.engine_b->ruvo;
    // The ruvo part keeps a copy equal to the whole game image and has loaded nothing yet.
    EXPECT_EQ(r.mem, game.image());
    EXPECT_EQ(r.name1, (engine_b::NameTemplate{0x1234, 9}));
    EXPECT_EQ(r.load_at, 0xabcd);
    EXPECT_EQ(r.records, 0x5678);
    EXPECT_EQ(r.start_y, 0x0d0c);
    EXPECT_FALSE(r.loaded.has_value());
}

// With only the ybx slot set, create builds ybx with an 8,192-byte zero memory and the held menu
// flag. The game starts with 3 lives, overriding the 5 in the store.
TEST(BuildingAGame, YbxGameStartsWithThreeLivesAndAnEmptyStageFile) {
    const ModuleSlots slots;
    const auto files = std::make_shared<const Features>(Features{{{"stage", {1, 2, 3}}}});
    features::ybx::set_active_ybx(files);
    testkit::TestGame game;
    game.set_byte(testkit::lives_address, 5);
    testkit::install_game(game);
    const auto s = GameState::create();
    ASSERT_TRUE(s.ybx.has_value());
    EXPECT_EQ(s.ybx->features, files);
    EXPECT_EQ(s.ybx->mem, std::vector<std::uint8_t>(8192));
    EXPECT_TRUE(s.ybx->menu_held);
    EXPECT_FALSE(s.ybx->menu.has_value() || s.ybx->backup.has_value());
    EXPECT_EQ(s.lives, 3u);
    EXPECT_EQ(s.lives_c64, 3);
    EXPECT_FALSE(s.engine_b.has_value());
}

// The default plan waits through 21 zero-progress entries, then rises by 882 per step up to 4,410
// and ends at 5,120. That is the full count of a sprite swap: 2,560 bytes at two half-steps each.
TEST(BuildingAGame, DefaultSwapPlanEndsInSixSteps) {
    const auto plan = default_queue_entry();
    std::vector<std::uint64_t> expected(21, 0);
    expected.insert(expected.end(), {882, 1764, 2646, 3528, 4410, 5120});
    EXPECT_EQ(plan.progress, expected);
    EXPECT_FALSE(plan.score_clobber.has_value());
}

// ---------------------------------------------------------------- stage maps

// Blocks of the hand-made map records, at numbers the kit's stages do not use.
constexpr std::uint8_t wide_block = 20;  // 4 x 1: 1, 2, 3, 4
constexpr std::uint8_t tall_block = 21;  // 1 x 2: 5, 6
constexpr std::uint8_t one_block = 22;   // 1 x 1: 7
constexpr std::uint8_t huge_block = 23;  // 1 x 130: 8, then 9s
constexpr std::uint8_t long_block = 24;  // 32 x 1: $40..$5F

void add_test_blocks(testkit::TestGame& game) {
    // set_block takes a block number, the address of its data and {width, height, cells}. The five
    // blocks sit at addresses from 0x8400 up to 0x84c0.
    game.set_block(wide_block, 0x8400, {4, 1, {1, 2, 3, 4}});
    game.set_block(tall_block, 0x8410, {1, 2, {5, 6}});
    game.set_block(one_block, 0x8420, {1, 1, {7}});
    // 130 cells: a single 8 on top and 9s below.
    std::vector<std::uint8_t> huge(130, 9);
    huge[0] = 8;
    game.set_block(huge_block, 0x8430, {1, 130, huge});
    std::vector<std::uint8_t> row(32);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(0x40 + i);
    game.set_block(long_block, 0x84c0, {32, 1, row});
}

// Holds one stage's map records and the build's expected results: the written cells, the eight dec
// bytes, and whether the build fits. The fit decides vic_bg0 and whether map_column is reset.
struct MapCase {
    const char* name;
    std::vector<testkit::MapRecord> records;
    // Cells written (from a first cell on); every other cell stays 0.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> written;
    std::array<std::uint8_t, 8> dec;
    bool fits;
};

// Returns count bytes rising by one from first; for example, bytes_from(0x50, 16) gives 0x50 to
// 0x5f.
std::vector<std::uint8_t> bytes_from(std::uint8_t first, std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// The second case's comment puts row 20 at 0xc000, which places the map at 0xac00 (20 × 256 =
// 0x1400). In the wrap case, row 83 is 0xac00 + 0x5300 = 0xff00, and column 0xf0 makes it 0xfff0.
// Repetition k starts 256 × k higher, modulo 0x10000. So k = 172 starts at 0xabf0, whose last 16
// cells are map cells 0 to 15, and k = 173 covers map cells 240 to 271.
const std::vector<MapCase>& map_cases() {
    // The cases use records as {block, column, row, horizontal count, vertical count}. In the
    // budget case, row 84 is 0xac00 + 0x5400 = 0x10000, so its rows start at 0x0000 and stay below
    // the map. Each record makes 256 × 100 = 25,600 placements, and 40 records make 1,024,000.
    // That leaves 24,576 placements, which is 96 rows of 256, for the 41st record.
    static const std::vector<MapCase> cases = {
        // The second placement runs into row 1; the third goes on there at column 2.
        {"placements carry into the next row",
         {{wide_block, 250, 0, 3, 1}},
         {{250, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}}},
         {3, 3, 0, 1, 3, 3, 0, 0},
         true},
        // Row 19 is written, the block's second row would be at $C000: the build stops.
        {"a block below row 19 stops the build",
         {{tall_block, 10, 19, 1, 1}, {one_block, 0, 0, 1, 1}},
         {{19 * 256 + 10, {5}}},
         {1, 1, 1, 1, 0, 0, 0, 1},
         false},
        // 256 placements from column 5: the rest of row 0 and five cells of row 1.
        {"hrep 0 places 256 times",
         {{one_block, 5, 0, 0, 1}},
         {{5, std::vector<std::uint8_t>(256, 7)}},
         {0, 0, 0, 1, 0, 0, 0, 0},
         true},
        {"an empty list", {}, {}, {0, 0, 0, 0, 0, 0, 0, 0}, true},
        // h1 = 129 reads as negative: one block row per repetition.
        {"a block of 130 rows places one row per repetition",
         {{huge_block, 0, 0, 1, 3}},
         {{0, {8}}, {256, {8}}, {512, {8}}},
         {1, 1, 0, 3, 0, 0, 129, 129},
         true},
        // Row 83 is the address $FFF0: its last cell wraps to $000F and passes the test. The
        // repetitions climb through $00xx to $ABxx, whose last 16 cells are the map's first,
        // and $ACxx, which carries into row 1.
        {"a row past the map wraps through memory",
         {{long_block, 0xf0, 83, 1, 174}},
         {{0, bytes_from(0x50, 16)}, {240, bytes_from(0x40, 32)}},
         {1, 1, 0, 174, 31, 31, 0, 0},
         true},
        // Rows from $00xx on fit but lie outside the map; 40 records of 25,600 placements and
        // 96 rows of the 41st use up the 1,048,576 placements a build may make.
        {"a list that never ends is cut after its placement budget",
         std::vector<testkit::MapRecord>(64, {one_block, 0, 84, 0, 100}),
         {},
         {0, 0, 4, 100, 0, 0, 0, 0},
         false},
    };
    return cases;
}

// Stores each case's records as the list for stage i + 1. It then builds that stage on a fresh
// record whose map is filled with 0xee and whose map_column is 7. Afterwards only the listed cells
// may be non-zero. A build that stops leaves vic_bg0 at 1 and map_column at 7. In the hrep 0 case,
// the 256 sevens from cell 5 fill 251 cells of row 0 and five of row 1.
TEST(StageMaps, GameInterpreterOnHandMadeRecords) {
    // Pins the placement budget at 1,048,576, the figure the last case's arithmetic rests on.
    static_assert(state::max_map_placements == 1u << 20);
    testkit::TestGame game;
    add_test_blocks(game);
    const auto& cases = map_cases();
    Addr at = 0x8200;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        game.set_map_records(i + 1, at, cases[i].records);
        // Each list takes 5 bytes per record plus one more byte. The lists of 1, 2, 1, 0, 1, 1 and
        // 64 records take 357 bytes in all and end before 0x8365, below the blocks at 0x8400.
        at = static_cast<Addr>(at + 5 * cases[i].records.size() + 1);
    }
    testkit::install_game(game);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        auto s = GameState::create();
        s.stage = static_cast<std::uint32_t>(i + 1);
        s.map_column = 7;
        // The map is filled with 0xee so that any cell the build fails to clear shows up against
        // the zero-filled expectation.
        s.current_map.assign(5120, 0xee);  // the old map is dropped
        s.build_stage_map();
        std::vector<std::uint8_t> expected(5120);
        for (const auto& [first, bytes] : c.written) {
            std::copy(bytes.begin(), bytes.end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(first));
        }
        EXPECT_EQ(s.current_map, expected);
        EXPECT_EQ(s.dec, c.dec);
        // The background byte is 0 when the whole list was built and 1 when the build stopped.
        EXPECT_EQ(s.en.vic_bg0, c.fits ? 0 : 1);
        EXPECT_EQ(s.map_column, c.fits ? 39 : 7);
    }
}

// For each stage the built map equals the kit's own map, map_column is reset to 39 and the
// background is 0. Stage 1 also equals the game data's stage1_map. Each stage differs from the one
// before, which shows that the stage number selects the records.
TEST(StageMaps, KitRecordsBuildEveryStageAndStageOneIsTheMapAtAC00) {
    const testkit::TestGame game;
    testkit::install_game(game);
    for (std::uint32_t n = 1; n <= state::stage_count; ++n) {
        SCOPED_TRACE(n);
        auto s = GameState::create();
        s.stage = n;
        s.build_stage_map();
        EXPECT_EQ(s.current_map, game.stage_map(n));
        EXPECT_EQ(s.map_column, 39);
        EXPECT_EQ(s.en.vic_bg0, 0);
        if (n == 1) {
            EXPECT_EQ(s.current_map, data::game_data().stage1_map);
        } else {
            EXPECT_NE(s.current_map, game.stage_map(n - 1));
        }
    }
}

// stage_map_cache holds all 33 stages of 5,120 bytes back to back, with stage n at (n - 1) ×
// 5,120. It is built once per set of game data and rebuilt when new data is installed.
TEST(StageMaps, CacheRebuildsOnlyForNewGameData) {
    testkit::TestGame game;
    testkit::install_game(game);
    // Holding the first data keeps the first cache's storage alive after the reinstall below,
    // which the read-back at the end relies on.
    const data::GameDataHandle first_data = data::hold_game_data();
    const auto first = state::stage_map_cache();
    ASSERT_EQ(first.size(), 33u * 5120);
    // A second call returns the same storage, because there is no new data to rebuild from.
    EXPECT_EQ(state::stage_map_cache().data(), first.data());
    for (std::size_t n = 1; n <= 33; ++n) {
        const auto expected = game.stage_map(n);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                               first.begin() + static_cast<std::ptrdiff_t>((n - 1) * 5120)))
            << n;
    }
    const std::vector<std::uint8_t> before(first.begin(), first.end());

    // A single crumble block at column 3, row 4, placed once, becomes stage 2's whole list.
    const testkit::MapRecord one_stone[] = {{testkit::block::crumble, 3, 4, 1, 1}};
    game.set_map_records(2, 0x8200, one_stone);
    testkit::install_game(game);
    const auto second = state::stage_map_cache();
    // The reinstall gives the cache new storage.
    EXPECT_NE(second.data(), first.data());
    // Still readable while its data is held.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), before.begin()));
    std::vector<std::uint8_t> stage2(5120);
    // Stage 2 is zero apart from cell 4 × 256 + 3 = 1,027.
    stage2[4 * 256 + 3] = testkit::tile::crumble;
    EXPECT_TRUE(std::equal(stage2.begin(), stage2.end(), second.begin() + 5120));
    // Stage 1, the first 5,120 bytes, is the same in both caches.
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 5120, before.begin()));
}

// ---------------------------------------------------------------- stage start and restart

// The test game's values that a stage start reads: the first start point (x 28 plus the
// sprite offset of 5, y 203), the colours of player one, the sprite multicolours, the tracks.
constexpr std::uint8_t start_sprite_x = 33;
// 203 is the start point's y; the sprite y checked below is 3 more than this.
constexpr std::uint8_t start_y = 203;
// Each player's triple is expected in the first three vic_col entries.
constexpr std::array<std::uint8_t, 3> player_one_colours{0, 8, 7};
constexpr std::array<std::uint8_t, 3> player_two_colours{6, 14, 1};

// Gives the screen code of a single character.
std::uint8_t code_of(char c) { return testkit::screen_codes(std::string(1, c))[0]; }

// Whether the screen shows `text` from cell `at` on.
bool shows(const GameState& s, std::size_t at, const std::string& text) {
    // Compares the codes of text against screen_ram cell by cell, starting at at; the callers
    // count 40 cells to a row.
    const auto codes = testkit::screen_codes(text);
    return std::equal(codes.begin(), codes.end(), s.screen_ram.begin() + static_cast<long>(at));
}

// Whether the play field (screen rows 5..24) shows map columns first..first + 39 of `map`.
bool shows_map(const GameState& s, const std::vector<std::uint8_t>& map, std::size_t first) {
    // Screen cell (5 + r) × 40 + c must hold map[r × 256 + (first + c) % 256], and color_ram must
    // hold that tile's TILE_COLOURS entry. The modulo wraps past map column 255 back to column 0.
    for (std::size_t r = 0; r < 20; ++r) {
        for (std::size_t c = 0; c < 40; ++c) {
            const std::uint8_t tile = map[r * 256 + (first + c) % 256];
            const std::size_t at = (5 + r) * 40 + c;
            if (s.screen_ram[at] != tile || s.color_ram[at] != TILE_COLOURS[tile]) return false;
        }
    }
    return true;
}

// new_game takes a fresh game through its start to stage 1 in the main Loop, while the screen
// field still reads Title and the legacy model is on.
TEST(StageStart, NewGameReachesPlayOnStageOne) {
    const testkit::TestGame game;
    testkit::install_game(game);
    const auto image = game.image();
    const auto s = GameState::new_game();

    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.screen, Screen::Title);
    EXPECT_TRUE(s.legacy_model);
    EXPECT_EQ(s.flag_0431, 0);
    EXPECT_EQ(s.en.vic_me, 7);
    EXPECT_EQ(s.en.spr_ptr[4], 0);
    EXPECT_FALSE(s.exit_1579 || s.exit_1579_seen);
    // Timer 401 (no second has passed: the player was frozen), no diamonds, number 01.
    EXPECT_EQ(s.timer_seconds_high, 0x04);
    EXPECT_EQ(s.timer_seconds_low, 0x01);
    EXPECT_EQ(s.diamonds_bcd, 0);
    EXPECT_EQ(s.death_arc_idx, 0x01);
    // Title music, the stage text's music 6, then stage 1's track.
    ASSERT_EQ(s.sound_requests.size(), 3u);
    // The requests come in the order music 3, then 6, then 1.
    EXPECT_EQ(s.sound_requests[0].first, 3);
    EXPECT_EQ(s.sound_requests[1].first, 6);
    EXPECT_EQ(s.sound_requests[2].first, 1);
    EXPECT_EQ(s.music_track_1527, 1);
    // 243 equals the default StageTiming's banner_cut.
    EXPECT_EQ(s.banner_steps_done, 243u);
    // The play field from map column 0 and the status line with player one's name.
    EXPECT_EQ(s.map_column, 39);
    EXPECT_EQ(s.current_map, game.stage_map(1));
    EXPECT_TRUE(shows_map(s, game.stage_map(1), 0));
    EXPECT_TRUE(shows(s, 1, "LUNA"));
    // The player at the stage's first start point in player one's colours.
    EXPECT_EQ(s.player_x_low, start_sprite_x);
    EXPECT_EQ(s.sprite_head_x, start_sprite_x);
    EXPECT_EQ(s.sprite_dress_x, start_sprite_x);
    EXPECT_EQ(s.sprite_x_msb, 0);
    // Sprite x is 33 = 28 + 5, and sprite y is 206 = 203 + 3.
    EXPECT_EQ(s.en.spr_xy[0], start_sprite_x);
    EXPECT_EQ(s.en.spr_xy[1], start_y + 3);
    EXPECT_TRUE(
        std::equal(player_one_colours.begin(), player_one_colours.end(), s.en.vic_col.begin()));
    EXPECT_EQ(s.vic_mc, (std::pair<std::uint8_t, std::uint8_t>{10, 0}));
    EXPECT_EQ(s.en.vic_mmc & 3, 3);
    // The marker byte $CC03 is 3: the plain set is in place for a player without power, so the
    // stage start leaves both sets where they are.
    ASSERT_EQ(image[0xcc03], 3);
    EXPECT_TRUE(std::equal(s.sprite_swap.begin(), s.sprite_swap.end(), image.begin() + 0xa080));
    // Offset 3,072 is 0xcc00 - 0xc000, and 5,632 = 3,072 + 2,560, sprite_swap's size. So the
    // swapped window still holds the image's bytes.
    EXPECT_TRUE(std::equal(s.sprite_mem.begin() + 3072, s.sprite_mem.begin() + 5632,
                           image.begin() + 0xcc00));
    // No swap half-step has run.
    EXPECT_EQ(s.swap_iters, 0u);
    EXPECT_EQ(s.zp_1d, 0);
    // The legacy model's stage load.
    EXPECT_EQ(s.time, 401u);
    EXPECT_EQ(s.enemy_spawns, legacy::stage_spawns(1));
    // The cloud frame equals screen cells 80 to 199, which is 120 cells.
    EXPECT_TRUE(s.en.vic_frame.draw_clouds ==
                std::vector<std::uint8_t>(s.screen_ram.begin() + 80, s.screen_ram.begin() + 200));
}

// new_at_stage starts straight in play on the given stage, with the non-legacy model, player 0 and
// the confirm banner on. Stage 2 brings track 2 and a death_arc_idx of 2.
TEST(StageStart, ReadyMadeGameBootsIntoPlay) {
    testkit::install_game();
    const auto s = GameState::new_at_stage(2);
    EXPECT_EQ(s.stage, 2u);
    EXPECT_EQ(s.screen, Screen::InGame);
    EXPECT_FALSE(s.legacy_model);
    EXPECT_TRUE(s.confirm_banner);
    EXPECT_EQ(s.player, 0);
    EXPECT_EQ(s.music_paused, 0);
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.music_track_1527, 2);  // stage 2's track
    EXPECT_EQ(s.death_arc_idx, 0x02);
    // A freshly made TestGame yields the same stage map as the one that was installed.
    EXPECT_TRUE(shows_map(s, testkit::TestGame().stage_map(2), 0));
}

// A game the program starts for a player: stage 1 in play, the player's own out mark clear and
// the partner's set unless both play (then it is a two-player game), at the asked widescreen
// width with its columns filled.
TEST(StageStart, NewGameForAPlayerMarksThePartnerOut) {
    testkit::install_game();
    struct Case {
        std::uint8_t player;
        bool partner_plays;
        std::uint8_t mark_0;
        std::uint8_t mark_1;
    };
    // Each case gives the player, whether the partner plays, and the expected marks at out_marks
    // and out_marks + 1. Only the partner is marked, and no one is marked when both play.
    for (const auto c : {Case{0, false, 0, 1}, Case{1, false, 1, 0}, Case{0, true, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << int{c.player} << " " << c.partner_plays);
        // The third argument is the widescreen width, stored as wide_k; the left columns are
        // filled at once.
        const auto s = GameState::new_for_player(c.player, c.partner_plays, 3);
        EXPECT_EQ(s.player, c.player);
        EXPECT_EQ(s.player_save[state::out_marks], c.mark_0);
        EXPECT_EQ(s.player_save[state::out_marks + 1], c.mark_1);
        EXPECT_EQ(s.two_players, c.partner_plays);
        EXPECT_EQ(s.stage, 1u);
        EXPECT_EQ(s.screen, Screen::InGame);
        EXPECT_FALSE(s.legacy_model);
        EXPECT_TRUE(s.confirm_banner);
        EXPECT_EQ(s.wide_k, 3);
        EXPECT_FALSE(s.wide_left.empty());
    }
}

// Stage 0 starts stage 1, and any number above 33 starts stage 33. This holds both through
// new_at_stage and through start_stage on an existing record, and the built map matches the
// clamped stage.
TEST(StageStart, StageNumbersAreClamped) {
    const testkit::TestGame game;
    testkit::install_game(game);
    struct Case {
        std::uint32_t asked;
        std::uint32_t started;
    };
    for (const auto c : {Case{0, 1}, Case{34, 33}, Case{40, 33}, Case{300, 33}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(GameState::new_at_stage(c.asked).stage, c.started);
        auto s = GameState::create();
        s.start_stage(c.asked);
        EXPECT_EQ(s.stage, c.started);
        EXPECT_EQ(s.current_map, game.stage_map(c.started));
    }
}

// With engine_b or ybx present, restart_stage clamps to 1 to 255 instead: 0 becomes 1, 40 and 255
// stay as they are, and 300 becomes 255.
TEST(StageStart, ModulesAllowStagesUpTo255) {
    testkit::install_game();
    const auto engine_b = [](GameState& s) { s.engine_b.emplace(); };
    const auto ybx = [](GameState& s) { s.ybx.emplace(); };
    // std::function lets the two different lambda types share one list.
    for (const auto& with :
         {std::function<void(GameState&)>(engine_b), std::function<void(GameState&)>(ybx)}) {
        for (const std::uint32_t asked : {0u, 40u, 255u, 300u}) {
            SCOPED_TRACE(asked);
            auto s = GameState::create();
            with(s);
            s.stage = asked;
            s.restart_stage();
            EXPECT_EQ(s.stage, asked == 0 ? 1u : std::min(asked, 255u));
        }
    }
}

// set_stage_music is given a step count. With 1, only the stage's music is requested and the
// status-line part (seen through lost_ticks) is not yet done. With the maximum, the rest runs
// without a second request. A further call then leaves the record unchanged.
TEST(StageStart, BannerSetUpRunsEachPartOnce) {
    const testkit::TestGame game;
    testkit::install_game(game);
    auto s = GameState::create();
    s.stage = 3;
    s.lost_ticks = 9;
    s.set_stage_music(1);
    // Stage 3 plays track 4.
    EXPECT_EQ(s.sound_requests.back().first, 4);  // stage 3's track
    EXPECT_EQ(s.lost_ticks, 9);                   // the status-line part is still to come
    const auto requests = s.sound_requests.size();
    s.set_stage_music(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s.sound_requests.size(), requests);
    // stage_palette is indexed from 0, so stage 3's sky comes from palette 2.
    EXPECT_EQ(s.en.vic_bg0, game.stage_palette(2).sky);  // stage 3's colours
    EXPECT_EQ(s.lost_ticks, 1);
    // This is the same 243 as the default banner_cut.
    EXPECT_EQ(s.banner_steps_done, 243u);
    const auto after = s;
    s.set_stage_music(std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(s == after);
}

// swap_sprites(n) carries the half-step count swap_iters on to n. Each byte of the exchange takes
// two half-steps and passes through swap_held. Stopping at 882 and then going on to 5,120 must
// equal one call to 5,120. That call exchanges sprite_mem[3072..5632) with sprite_swap.
TEST(StageStart, SpriteSwapInStepsEqualsOneSwapAndTwoRestore) {
    testkit::install_game();
    auto s = GameState::create();
    for (std::size_t i = 0; i < s.sprite_swap.size(); ++i) {
        // The two sides get different patterns, so any misplaced or unswapped byte shows.
        s.sprite_mem[3072 + i] = static_cast<std::uint8_t>(i * 7 + 1);
        s.sprite_swap[i] = static_cast<std::uint8_t>(i * 3 + 200);
    }
    const auto before = s;
    auto once = s;
    once.swap_sprites(5120);
    s.swap_sprites(882);
    EXPECT_EQ(s.swap_iters, 882u);
    // Half-steps 880 and 881 moved the byte at index 256 + (256 - 440 % 256) through swap_held.
    EXPECT_EQ(s.swap_held, before.sprite_mem[3072 + 256 + 256 - 184]);
    s.swap_sprites(5120);
    EXPECT_TRUE(s == once);
    for (std::size_t i = 0; i < s.sprite_swap.size(); ++i) {
        ASSERT_EQ(s.sprite_mem[3072 + i], before.sprite_swap[i]) << i;
        ASSERT_EQ(s.sprite_swap[i], before.sprite_mem[3072 + i]) << i;
    }
    // With the counter reset, a second pass swaps the bytes back. 6,000 is above 5,120 and still
    // ends at the same result as a full pass.
    s.swap_iters = 0;
    s.swap_sprites(6000);
    EXPECT_EQ(s.sprite_mem, before.sprite_mem);
    EXPECT_EQ(s.sprite_swap, before.sprite_swap);
}

// switch_player stores the current player's score, stage, lives, anim_counter and spawn_variant,
// then loads the other player's values. A player's first turn loads new-game values.
TEST(StageStart, TwoPlayersTakeTurnsWithTheirOwnValues) {
    testkit::install_game();
    auto s = GameState::create();
    s.two_players = true;
    // Clearing this byte lets the switch go to player two.
    s.player_save[13] = 0;  // player two is in the game
    s.score_bcd = {0x50, 0x12, 0x00};
    s.anim_counter = 5;
    s.stage = 7;
    s.lives_c64 = 2;
    s.spawn_variant = 2;

    s.switch_player();
    EXPECT_EQ(s.player, 1);
    // Player two's values of a new game: no score, stage 1, three lives.
    EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.lives_c64, 3);
    EXPECT_EQ(s.anim_counter, 0);
    EXPECT_EQ(s.spawn_variant, 0);
    s.score_bcd = {0x00, 0x03, 0x00};
    s.stage = 4;
    s.lives_c64 = 1;

    s.switch_player();
    EXPECT_EQ(s.player, 0);
    EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x50, 0x12, 0x00}));
    EXPECT_EQ(s.stage, 7u);
    EXPECT_EQ(s.lives_c64, 2);
    EXPECT_EQ(s.anim_counter, 5);
    EXPECT_EQ(s.spawn_variant, 2);

    s.switch_player();
    EXPECT_EQ(s.player, 1);
    EXPECT_EQ(s.score_bcd, (std::array<std::uint8_t, 3>{0x00, 0x03, 0x00}));
    EXPECT_EQ(s.stage, 4u);
    EXPECT_EQ(s.lives_c64, 1);
    // Player one's colours are not player two's.
    s.set_player_colours();
    EXPECT_TRUE(
        std::equal(player_two_colours.begin(), player_two_colours.end(), s.en.vic_col.begin()));
}

// With two_players false, the current values are still saved: the score's first byte to
// player_save[0] and the stage to byte 8. The player stays 0 and nothing is loaded.
TEST(StageStart, OnePlayerNeverSwitches) {
    testkit::install_game();
    auto s = GameState::create();
    s.score_bcd = {0x10, 0x00, 0x00};
    s.stage = 5;
    s.switch_player();
    EXPECT_EQ(s.player, 0);
    EXPECT_EQ(s.stage, 5u);
    EXPECT_EQ(s.player_save[0], 0x10);  // saved all the same
    EXPECT_EQ(s.player_save[8], 5);
}

// ---------------------------------------------------------------- restart sequence

// A game in play on stage 1 that has just lost a life: the screen still shows the play field,
// the timer has run, a diamond was taken.
GameState lost_a_life() {
    // new_at_stage puts stage 1's play field on screen. The timer bytes 0x03 and 0x87 and the five
    // diamonds then differ from a stage start's values, so the restart's reset shows.
    testkit::install_game();
    auto s = GameState::new_at_stage(1);
    s.timer_seconds_low = 0x87;
    s.timer_seconds_high = 0x03;
    s.diamonds_bcd = 0x05;
    s.lives_c64 = 2;
    s.hazard_hit = 1;
    // Cleared so that a restart's requests are counted from none.
    s.sound_requests.clear();
    s.confirm_banner = false;  // the banner counts its frames
    // Cleared so that the next step is not treated as the first in-game frame.
    s.first_in_game_tick = false;
    return s;
}

// Follows a restart with the built-in record. post_fire 9 gives PostFire 8 at once and one less
// per step. setup_wait 2 gives Setup 1 and then Setup 0. The stage variables wait vars_after = 1
// step.
TEST(RestartSequence, BuiltInRecordFrameByFrame) {
    const testkit::TestGame game;
    auto s = lost_a_life();
    s.restart_stage();

    // At once: the built-in record, the screen cleared with the stage text on it, music 6.
    EXPECT_EQ(s.timing, built_in_restart_timing());
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{8}}});
    EXPECT_EQ(s.hazard_hit, 0);
    EXPECT_EQ(s.flag_0431, 255);
    EXPECT_EQ(s.lost_ticks, 1);
    // Row 7, column 15 holds the player's name, row 9 the ready line, and row 11 the stage line,
    // with its two digits in columns 21 and 22.
    EXPECT_TRUE(shows(s, 7 * 40 + 15, "LUNA"));
    EXPECT_TRUE(shows(s, 9 * 40 + 14, "GET READY"));
    EXPECT_TRUE(shows(s, 11 * 40 + 14, "STAGE"));
    EXPECT_EQ(s.screen_ram[11 * 40 + 21], code_of('0'));
    EXPECT_EQ(s.screen_ram[11 * 40 + 22], code_of('1'));
    EXPECT_EQ(s.screen_ram[1], 0);            // the status line is gone
    EXPECT_EQ(s.screen_ram[22 * 40 + 5], 0);  // and the play field
    EXPECT_EQ(s.music_track_1527, 6);
    ASSERT_EQ(s.sound_requests.size(), 1u);
    EXPECT_EQ(s.sound_requests[0].first, 6);
    // The stage variables come one step later.
    EXPECT_EQ(s.timer_seconds_low, 0x87);
    EXPECT_EQ(s.diamonds_bcd, 0x05);

    // Because vars_after is 1, the timer and diamonds are reset on this step.
    s.step(FrameInput{});
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{7}}});
    EXPECT_EQ(s.timer_seconds_low, 0x01);
    EXPECT_EQ(s.timer_seconds_high, 0x04);
    EXPECT_EQ(s.diamonds_bcd, 0);
    EXPECT_EQ(s.player, 0);  // one player: no switch

    // PostFire counts down from 6 to 0, one per step.
    for (std::uint64_t left = 6;; --left) {
        s.step(FrameInput{});
        EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{left}}});
        if (left == 0) break;
    }
    EXPECT_EQ(s.screen_ram[22 * 40 + 5], 0);

    // PostFire(0): no swap wait, no banner steps, no gap: the set-up and the first part of
    // the play field at once; stage 1's track follows the stage text's music.
    s.step(FrameInput{});
    // With swap_wait, banner_steps and banner_gap all 0, PostFire 0 leads straight to set-up.
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::Setup{1}}});
    ASSERT_EQ(s.sound_requests.size(), 2u);
    EXPECT_EQ(s.sound_requests[1].first, 1);
    const auto map = game.stage_map(1);
    // Set-up cell n sits at screen row 5 + n / 40, column 39 - n % 40. So cell 0 is row 5, column
    // 39; cell 280 is row 12, column 39; and cell 320 is row 13. Part one covers cells 0 to 319.
    EXPECT_EQ(s.screen_ram[5 * 40 + 39], map[39]);             // cell 0
    EXPECT_EQ(s.screen_ram[12 * 40 + 39], map[7 * 256 + 39]);  // cell 280
    EXPECT_EQ(s.screen_ram[13 * 40 + 39], 0);                  // cell 320, part 1
    EXPECT_EQ(s.screen_ram[1], 0);

    // Setup(1): the second part.
    s.step(FrameInput{});
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::Setup{0}}});
    EXPECT_EQ(s.screen_ram[13 * 40 + 39], map[8 * 256 + 39]);
    // Cell 681 = 17 × 40 + 1 is row 22, column 38. Cell 721 = 18 × 40 + 1 is row 23, column 38,
    // the end of part two (cells 320 to 721).
    EXPECT_EQ(s.screen_ram[22 * 40 + 38], map[17 * 256 + 38]);  // cell 681
    EXPECT_EQ(s.screen_ram[23 * 40 + 38], map[18 * 256 + 38]);  // cell 721, the part's last
    // The map tile here is non-zero, so the 0 on screen shows that cell 722 is not drawn yet.
    ASSERT_NE(map[18 * 256 + 37], 0);
    EXPECT_EQ(s.screen_ram[23 * 40 + 37], 0);  // cell 722 is the third part's

    // Setup(0) in the dispatcher: the last part, the status line and the player; then Sync
    // at the end of the same frame brings the game back into play.
    s.player_x_low = 99;
    s.step(FrameInput{});
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_TRUE(shows_map(s, map, 0));
    EXPECT_TRUE(shows(s, 1, "LUNA"));
    EXPECT_EQ(s.player_x_low, start_sprite_x);
    EXPECT_EQ(s.flag_0431, 0);
    EXPECT_EQ(s.en.vic_me, 7);
    EXPECT_EQ(s.current_map, map);
    EXPECT_EQ(s.time, 401u);
}

// Plays a ready-made stage 1 until a hazard hit turns into the restart within 500 frames, with one
// life taken.
TEST(RestartSequence, LostLifeInPlayRestartsTheStageAfterAConfirm) {
    testkit::install_game();
    auto s = GameState::new_at_stage(1);
    // The first step after new_at_stage only latches, so the hazard is set after it.
    s.step(FrameInput{});  // the first in-game frame only latches
    const std::uint8_t lives = s.lives_c64;
    s.hazard_hit = 1;
    int frames = 0;
    const MainLine restarted{main_line::Restart{restart_phase::PostFire{8}}};
    while (s.main != restarted && frames < 500) {
        s.step(FrameInput{});
        ++frames;
    }
    ASSERT_EQ(s.main, restarted);
    EXPECT_EQ(s.lives_c64, lives - 1);
    EXPECT_TRUE(shows(s, 9 * 40 + 14, "GET READY"));
    // Nine frames of PostFire, then the banner of a ready-made game waits for a confirm.
    for (int f = 0; f < 9; ++f) s.step(FrameInput{});
    const MainLine waiting{main_line::Restart{restart_phase::Banner{0, 0}}};
    EXPECT_EQ(s.main, waiting);
    for (int f = 0; f < 30; ++f) s.step(FrameInput{});
    EXPECT_EQ(s.main, waiting);
    FrameInput jump;
    jump.jump = 1;
    // A jump press counts as the confirm and moves straight to set-up. Two set-up steps later the
    // game is back in normal play on stage 1.
    s.step(jump);
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::Setup{1}}});
    s.step(FrameInput{});
    s.step(FrameInput{});
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_TRUE(s.in_normal_play());
    EXPECT_EQ(s.stage, 1u);
    EXPECT_EQ(s.player_x_low, start_sprite_x);
    EXPECT_EQ(s.timer_seconds_high, 0x04);
    EXPECT_TRUE(shows_map(s, testkit::TestGame().stage_map(1), 0));
}

// restart_stage pops the queued record and uses it. When the queue is empty it copies
// default_restart_timing and leaves that default in place. Both times the active timing's
// swap_wait is 0, though its source had 17 or 28.
TEST(RestartSequence, QueuedRecordIsTakenAndDefaultRecordCopied) {
    testkit::install_game();
    auto s = GameState::create();
    StageTiming queued;
    queued.post_fire = 3;
    queued.swap_wait = 17;
    s.restart_timing.push_back(queued);
    StageTiming fallback;
    fallback.post_fire = 5;
    s.default_restart_timing = fallback;

    s.restart_stage();
    EXPECT_TRUE(s.restart_timing.empty());
    EXPECT_EQ(s.timing.post_fire, 3u);
    EXPECT_EQ(s.timing.swap_wait, 0u);
    // post_fire 3 starts at PostFire 2, one less than the record's value.
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{2}}});

    s.restart_stage();
    EXPECT_EQ(s.timing.post_fire, 5u);
    EXPECT_EQ(s.timing.swap_wait, 0u);
    ASSERT_TRUE(s.default_restart_timing.has_value());
    EXPECT_EQ(s.default_restart_timing->swap_wait, 28u);
}

// With vars_after 0, the player switch and stage load happen inside restart_stage itself, and only
// once.
TEST(RestartSequence, VariablesSetAtTheRestartItselfSwitchPlayersOnce) {
    testkit::install_game();
    auto s = GameState::create();
    s.two_players = true;
    s.player_save[13] = 0;  // player two is in the game
    s.player_save[9] = 6;   // and plays stage 6
    s.stage = 3;
    StageTiming t = built_in_restart_timing();
    t.vars_after = 0;
    s.restart_timing.push_back(t);

    s.restart_stage();
    EXPECT_EQ(s.player, 1);
    EXPECT_EQ(s.stage, 6u);
    // player_save[9] = 6 was player two's stage, and player one's stage 3 goes to player_save[8].
    EXPECT_EQ(s.player_save[8], 3);  // player one's stage kept for the next turn
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::PostFire{8}}});
}

// A restart with a swap wait, a banner of two steps and a gap: the banner counts down, the
// gap follows, and the player may cut the banner short.
StageTiming banner_timing() {
    // Builds on the built-in record: no PostFire, a swap step, banner steps of 1 and 2 frames, a
    // 2-frame gap and a banner delay of 4.
    StageTiming t = built_in_restart_timing();
    t.post_fire = 0;
    t.restart_swap = 1;
    t.banner_steps = {1, 2};
    t.banner_gap = 2;
    t.banner_cut = 4;
    return t;
}

TEST(RestartSequence, BannerCountsItsStepsThenTheGap) {
    auto s = lost_a_life();
    s.restart_timing.push_back(banner_timing());
    s.restart_stage();
    namespace rp = restart_phase;
    // restart_swap 1 makes the sequence start in Swap.
    EXPECT_EQ(s.main, MainLine{main_line::Restart{rp::Swap{0}}});
    // Banner{step, left}: step 0, lasting 1 frame, shows left 0; step 1, lasting 2 frames, shows 1
    // and then 0. The gap then counts 1, 0, and the set-up 1, 0.
    const std::vector<RestartPhase> expected{rp::Banner{0, 0}, rp::Banner{1, 1}, rp::Banner{1, 0},
                                             rp::Gap{1},       rp::Gap{0},       rp::Setup{1},
                                             rp::Setup{0}};
    for (std::size_t f = 0; f < expected.size(); ++f) {
        SCOPED_TRACE(f);
        s.step(FrameInput{});
        EXPECT_EQ(s.main, MainLine{main_line::Restart{expected[f]}});
        if (f == 2) {
            EXPECT_EQ(s.banner_delay, 3);  // 4 at the swap's end, one per step
        }
    }
    // The gap began with part of the set-up (the music, the colours and one sky store).
    s.step(FrameInput{});
    // Setup 0 ends in Loop.
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_EQ(s.banner_steps_done, 243u);
}

// With confirm_banner on, the banner holds until a confirm arrives. A press only counts after
// frames without input have armed it.
TEST(RestartSequence, BannerWaitsForAConfirmPressedAfterARelease) {
    auto s = lost_a_life();
    s.confirm_banner = true;
    s.restart_timing.push_back(banner_timing());
    s.restart_stage();
    namespace rp = restart_phase;
    const MainLine waiting{main_line::Restart{rp::Banner{0, 1}}};
    FrameInput fire;
    fire.fire = 1;
    // Fire still held from play does not count; nor does the release.
    s.confirm_armed = false;
    s.step(fire);
    EXPECT_EQ(s.main, waiting);
    EXPECT_FALSE(s.confirm_armed);
    for (int i = 0; i < 5; ++i) s.step(FrameInput{});
    EXPECT_EQ(s.main, waiting);
    // The frames without input armed the confirm.
    EXPECT_TRUE(s.confirm_armed);
    // The press skips the banner and the gap.
    FrameInput jump;
    jump.jump = 1;
    s.step(jump);
    EXPECT_EQ(s.main, MainLine{main_line::Restart{rp::Setup{1}}});
}

// With banner_fire_skips set, fire ends a 20-frame banner step at once, and the 2-frame gap then
// follows as usual (Gap 1).
TEST(RestartSequence, FireSkipsTheBannerButNotTheGap) {
    auto s = lost_a_life();
    s.banner_fire_skips = true;
    auto t = banner_timing();
    t.banner_steps = {20, 20};
    s.restart_timing.push_back(t);
    s.restart_stage();
    s.step(FrameInput{});
    const MainLine counting{main_line::Restart{restart_phase::Banner{0, 19}}};
    EXPECT_EQ(s.main, counting);
    FrameInput fire;
    fire.fire = 1;
    s.step(fire);
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::Gap{1}}});
}

// tile_progress gives the half-step total to reach at each set-up point: 100 at the start, then
// 1,000 and 1,600 on the next steps.
TEST(RestartSequence, StepwiseFirstScreenFollowsTheProgressList) {
    const testkit::TestGame game;
    auto s = lost_a_life();
    auto t = built_in_restart_timing();
    t.post_fire = 0;
    t.tile_progress = {100, 1000, 1600};
    s.restart_timing.push_back(t);
    s.restart_stage();
    // The play-field start draws 100 half-steps: cells 0..49, each byte then its colour.
    EXPECT_EQ(s.main, MainLine{main_line::Restart{restart_phase::Setup{1}}});
    // 100 half-steps, at two per cell, draw cells 0 to 49.
    EXPECT_EQ(s.tile_half, 100u);
    const auto map = game.stage_map(1);
    EXPECT_EQ(s.screen_ram[5 * 40 + 39], map[39]);
    EXPECT_EQ(s.color_ram[5 * 40 + 39], TILE_COLOURS[map[39]]);
    // Cell 49 = 40 + 9 is row 6, column 30, and cell 50 is column 29.
    EXPECT_EQ(s.screen_ram[6 * 40 + 30], map[256 + 30]);  // cell 49
    EXPECT_EQ(s.screen_ram[6 * 40 + 29], 0);              // cell 50
    s.step(FrameInput{});
    EXPECT_EQ(s.tile_half, 1000u);
    s.step(FrameInput{});
    // 1,600 half-steps are 800 cells, the full 20 × 40 field, so the set-up ends in Loop.
    EXPECT_EQ(s.tile_half, 1600u);
    EXPECT_EQ(s.main, MainLine{main_line::Loop{}});
    EXPECT_TRUE(shows_map(s, map, 0));
    EXPECT_TRUE(shows(s, 1, "LUNA"));
}

}  // namespace
