// The stage start and restart of the game state: boot, new game and ready-made game at a
// stage, the shared steps of a stage start, the main line's restart sequence phase by phase,
// the stage timings in force, and the music start with a budget.
#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <variant>

#include "detail/addr.hpp"
#include "detail/display_numbers.hpp"
#include "detail/game_image.hpp"
#include "detail/movement.hpp"
#include "detail/players.hpp"
#include "detail/restart_record.hpp"
#include "detail/sprite_swap.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/legacy.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/tileanim.hpp"
#include "morvi/core/wide.hpp"

namespace {

using detail::GameImage;
using morvi::Addr;

// A full budget for the music and status-line set-up of the stage banner.
constexpr std::uint64_t whole_setup = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t setup_steps_last = 243;
constexpr auto last_stage = static_cast<std::uint32_t>(state::stage_count);
constexpr std::uint32_t last_stage_module = 255;
constexpr std::uint32_t power_on_frames = 12;
constexpr std::uint16_t whole_copy = 1600;
constexpr std::uint8_t stage_text_music = 6;
constexpr std::uint8_t timer_low_start = 0x01;  // BCD 401 seconds
constexpr std::uint8_t timer_high_start = 0x04;
constexpr std::uint8_t variant_hundreds = 0x31;  // the character "1"
constexpr std::uint8_t timer_subsecond_start = 29;
constexpr std::uint8_t banner_delay_start = 4;
constexpr std::uint8_t sprites_enabled = 7;  // the player's three sprites
constexpr std::size_t object_vars_first = 28;
constexpr std::size_t object_vars_end = 74;
constexpr std::size_t text_column = 14;
constexpr std::size_t name_column = 15;
constexpr std::size_t name_row = 7;
constexpr std::size_t ready_row = 9;
constexpr std::size_t stage_row = 11;
constexpr std::uint8_t ready_text = 2;
constexpr std::uint8_t stage_text = 3;
constexpr std::uint64_t stage_number_field = 11;
constexpr std::uint64_t stage_number_position = 21;
// The play field: 20 map rows of 40 cells from screen row 5; the three parts of a stepwise
// drawing by the screen-colour set-up.
constexpr std::size_t field_rows = 20;
constexpr std::size_t field_columns = 40;
constexpr std::size_t field_cells = field_rows * field_columns;
constexpr std::size_t field_first_cell = 200;
constexpr std::size_t field_part_1 = 319;
constexpr std::size_t field_part_2 = 722;
constexpr std::uint64_t field_half_steps = 2 * field_cells;
// Start columns of the start points with engine B, and of the stepwise drawing of a restart.
constexpr std::array<std::uint8_t, 4> fixed_start_columns{39, 0, 128, 0};
// The player's standing frames, and the frames and colours shown while the sprite set swaps.
constexpr std::array<std::uint8_t, 3> standing_frames{48, 49, 50};
constexpr std::array<std::uint8_t, 3> swap_frames{0x5d, 0x5e, 0x5f};
constexpr std::array<std::uint8_t, 3> swap_colours{7, 1, 7};
constexpr std::uint8_t start_x_offset = 5;
// The sprite swap: the exchanged part of sprite memory ($CC00..$D5FF), its marker byte and
// the pickup sound of a swap with an item held.
constexpr std::uint8_t sfx_swap = 4;
constexpr std::uint64_t clobber_score_cell = 46;
// Entries of player_save: value k of player p at 2k + p.
constexpr std::size_t save_score = 0;
constexpr std::size_t save_item = 3;
constexpr std::size_t save_stage = 4;
constexpr std::size_t save_lives = 5;
constexpr std::size_t save_out = 6;
constexpr std::size_t save_start = 7;

std::size_t save_slot(std::size_t k, std::uint8_t player) {
    const std::size_t slot = 2 * k + player;
    morvi::check(slot < std::tuple_size_v<decltype(GameState::player_save)>,
                 "the player is 0 or 1");
    return slot;
}

// A stage number as a stage start takes it: 0 is the first stage, and the original game has
// 33 stages (modules up to 255).
std::uint32_t clamp_stage(const GameState& s, std::uint32_t n) {
    if (n == 0) return 1;
    return std::min(n, (s.engine_b || s.ybx) ? last_stage_module : last_stage);
}

// One frame of set-up: the drawn VIC state latched, an interrupt frame without input and a pass
// of the main loop.
void warm_up(GameState& s, std::uint64_t frames) {
    for (std::uint64_t i = 0; i < frames; ++i) {
        s.latch_vic_frame();
        s.run_irq_frame(FrameInput{});
        s.run_main_logic();
    }
}

// What every stage start and restart clears.
void reset_for_stage(GameState& s) {
    s.transform_timer = 255;
    s.time_warning = s.hazard_hit = s.en.vic_me = s.en.vic_bg0 = s.vic_border = 0;
    s.vic_irq_enable = s.redraw_pending = s.en.sid_volume = s.joystick_fire = 0;
    s.side_tile_flags = s.var_040b = s.momentum_friction = s.joystick_directions = 0;
    s.ground_hit_flag = 0;
    s.is_dying = false;
    s.dec.fill(0);
    std::fill(s.en.v.begin() + object_vars_first, s.en.v.begin() + object_vars_end, 0);
    s.scroll_fine = s.sky_scroll_fine = s.player_move_dir = s.jump_subtimer = 0;
    s.scroll_subpixel = s.player_vel_fraction = s.player_momentum = s.jump_table_idx = 0;
    s.surrounding_tiles.fill(0);
    s.surrounding_tile_flags.fill(0);
    s.move_delta = s.jump_ascent_idx = s.jump_descent_idx = s.anim_step_timer = 0;
    s.facing_right = true;
    s.flag_0431 = 255;
}

// The rule variants' own stage time, with the hundreds digit "1".
void set_variant_time(GameState& s) {
    if (rule_variant() == 0) return;
    s.timer_seconds_low =
        detail::game_image().wrapped(addr::variant_stage_times, (s.stage - 1u) & 0xffu);
    s.ck_hundreds = variant_hundreds;
}

// The stage timer at 401 seconds, or the rule variant's time.
void set_stage_timer(GameState& s, bool variant_time) {
    s.timer_seconds_low = timer_low_start;
    s.timer_seconds_high = timer_high_start;
    if (variant_time) set_variant_time(s);
}

// Engine B's stage time from the stage header, and its stage number.
void set_engine_b_stage_values(GameState& s) {
    if (!s.engine_b) return;
    const std::uint16_t d = s.engine_b->current.header.time_bcd;
    s.timer_seconds_low = morvi::lo(d);
    s.timer_seconds_high = morvi::hi(d);
    s.time = 1000u * ((d >> 12) & 0x0fu) + 100u * ((d >> 8) & 0x0fu) + 10u * ((d >> 4) & 0x0fu) +
             (d & 0x0fu);
    s.death_arc_idx = detail::game_image().wrapped(addr::display_numbers_engine_b, s.stage);
}

// The slot tables' active groups (items, sparkles, crumbling floor, bounces) emptied.
void clear_slot_groups(GameState& s) {
    constexpr std::array<std::pair<std::size_t, std::size_t>, 5> groups{
        {{0, 8}, {54, 62}, {78, 86}, {102, 110}, {142, 158}}};
    for (const auto& [first, end] : groups) {
        std::fill(s.particle_slots.begin() + static_cast<std::ptrdiff_t>(first),
                  s.particle_slots.begin() + static_cast<std::ptrdiff_t>(end), 0);
    }
}

void clear_screen(GameState& s) {
    s.screen_ram.fill(0);
    s.color_ram.fill(0);
}

// A music start unless the track already plays.
void start_track(GameState& s, std::uint8_t track) {
    if (track == s.music_track_1527) return;
    s.music_track_1527 = track;
    s.sound.call(sound_driver::music_entry, track, 0, 0, false);
    s.sound_requests.emplace_back(track, s.sound_ticks);
}

std::uint8_t tile_colour_of(const GameState& s, std::uint8_t tile) {
    return s.engine_b ? s.engine_b->colours[tile] : TILE_COLOURS[tile];
}

std::uint8_t map_byte(const GameState& s, std::size_t row, std::uint8_t column) {
    const std::size_t at = row * 256 + column;
    morvi::check(at < s.current_map.size(), "the stage map holds 20 rows of 256 columns");
    return s.current_map[at];
}

// The start test of a sprite swap; on success the swap's frames and colours are shown.
bool start_sprite_swap(GameState& s) {
    const bool marked = sprite_swap::swapped_in(s);
    if (s.anim_counter != 0) {
        if (!marked) return false;
        s.sfx_queue = sfx_swap;
    } else if (marked) {
        return false;
    }
    if (s.zp_1d != 0) return false;
    s.zp_1d = 255;
    s.flag_0431 = 255;
    s.sprite_0_frame = swap_frames[0];
    s.sprite_1_frame = swap_frames[1];
    s.sprite_2_frame = swap_frames[2];
    s.en.vic_mmc &= 0xf8;
    std::copy(swap_colours.begin(), swap_colours.end(), s.en.vic_col.begin());
    return true;
}

}  // namespace

// Copies the VIC state that the renderer draws this frame, as the raster interrupt would
// have left it on the C64.
void GameState::latch_vic_frame() {
    auto& f = en.vic_frame;
    f.draw_xscroll = scroll_fine;
    f.draw_sky_xscroll = sky_scroll_fine;
    f.draw_xy = f.xy;
    f.draw_ptr = f.ptr;
    f.draw_me = f.me;
    f.draw_mmc = f.mmc;
    f.draw_mdp = en.vic_mdp;
    f.draw_col = en.vic_col;
    morvi::check(f.draw_clouds.size() == 120, "the drawn cloud rows are 120 bytes");
    std::copy_n(screen_ram.begin() + 80, 120, f.draw_clouds.begin());
}

// The power-on frames of the game program, then its first stage (or the ybx stage menu).
void GameState::boot() {
    music_paused = 255;
    flag_0431 = 0;
    warm_up(*this, power_on_frames);
    // A column scroll left pending is finished, then the screen copy completes.
    if (column_scroll_pending) {
        column_scroll_pending = false;
        scroll_copy_done = 0;
        scroll_copy(std::min(scroll_split_tiles, scroll_split));
    }
    scroll_copy(whole_copy);
    music_paused = 0;
    clear_slot_groups(*this);
    if (!ybx) {
        start_stage(stage);
        return;
    }
    ybx->backup = YbxBackup{screen_ram, color_ram};
    features::ybx::show_menu(*this, 0);
}

GameState GameState::new_game() {
    GameState s = create();
    s.start_stage(1);
    return s;
}

GameState GameState::new_at_stage(std::uint32_t n) {
    GameState s = create();
    s.stage = clamp_stage(s, n);
    s.player = 0;
    s.boot();
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.confirm_banner = true;
    return s;
}

GameState GameState::new_for_player(std::uint8_t player, bool partner_plays, std::uint8_t wide_k) {
    morvi::check(player < 2, "the player is 0 or 1");
    GameState s = create();
    s.stage = 1;
    s.player = player;
    s.two_players = partner_plays;
    s.player_save[state::out_marks + player] = 0;
    s.player_save[state::out_marks + (player ^ 1u)] =
        partner_plays ? std::uint8_t{0} : players::out_of_lives;
    s.boot();
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.confirm_banner = true;
    wide::set_width(s, wide_k);
    return s;
}

// The game program's full stage start, frame by frame: stage text, the warm-up, timer and
// map, the sprite set, the banner with its music, the play field and the player.
void GameState::start_stage(std::uint32_t n) {
    stage = clamp_stage(*this, n);
    reset_for_stage(*this);
    show_stage_text();

    timer_subsecond = timer_subsecond_start;
    warm_up(*this, timing.post_fire);

    // A stage reached through the exit keeps its diamonds.
    const bool from_exit = exit_1579_seen || exit_1579;
    set_stage_timer(*this, true);
    if (!from_exit) diamonds_bcd = 0;

    set_stage_number();
    build_stage_map();
    set_engine_b_stage_values(*this);

    swap_sprites_now();
    if (timing.restart_swap == 0) banner_delay = banner_delay_start;
    lost_ticks = static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(-std::int64_t{timing.sound_extra}, 0, 255));

    // The banner, one countdown step per entry.
    for (const std::uint64_t frames : timing.banner_steps) {
        warm_up(*this, frames);
        banner_delay = morvi::wrap8(banner_delay - 1);
    }
    // Play calls that the recorded start made beyond the banner.
    for (std::int32_t i = 0; i < timing.sound_extra; ++i) {
        tileanim::step_counters(*this);
        sound.call(sound_driver::play_entry, 0, 0, 0, false);
        ++sound_ticks;
    }

    banner_steps_done = 0;
    set_stage_music(timing.banner_gap != 0 ? timing.banner_cut : whole_setup);
    set_stage_music(whole_setup);

    init_screen_colours(0, 0);
    warm_up(*this, timing.setup_wait);

    detail::reset_movement(*this);
    place_player();
    warm_up(*this, 1);

    exit_1579 = exit_1579_seen = false;
    flag_0431 = 0;
    en.spr_ptr[4] = 0;
    en.vic_me = sprites_enabled;

    load_stage(n);
    latch_vic_frame();
}

// Restart of the current stage after a lost life, a bonus room, a warp or a stage exit: the
// record's timing is taken and the main line's restart sequence begins.
void GameState::restart_stage() {
    timing = detail::restart_record(*this);
    if (!restart_timing.empty()) restart_timing.pop_front();
    timing.swap_wait = 0;

    stage = clamp_stage(*this, stage);
    reset_for_stage(*this);

    skip_h4 = main_gap == 1;
    irq_off_left = timing.irq_off_frames;
    skip_subpixel_inc = timing.skip_inc;
    const int ticks =
        morvi::wrap8(static_cast<int>(timing.text_after & 0xff) + 1) - (timing.tick_kept ? 1 : 0);
    lost_ticks = static_cast<std::uint8_t>(std::max(0, ticks));
    confirm_armed = false;
    vars_save_pending.reset();

    if (timing.vars_after == 0) reset_stage_vars();
    if (timing.clear_after == 0) {
        clear_screen(*this);
        clear_slot_groups(*this);
        if (timing.text_after == 0) show_stage_text();
    }
    enter_main_line(restart_phase::PostFire{timing.post_fire});
}

// The stage load of the stage skip, the title screen and the legacy model.
void GameState::load_stage(std::uint32_t n) {
    if (engine_b || ybx) {
        enemies.clear();
        enemy_spawns.clear();
        particles.clear();
        items.clear();
        projectiles.clear();
        return;
    }
    stage = std::clamp(n, 1u, last_stage);
    const auto maps = state::stage_map_cache();
    const std::size_t first = (stage - 1) * state::map_size;
    morvi::check(maps.size() >= first + state::map_size, "the map cache holds every stage");
    current_map.assign(maps.begin() + static_cast<std::ptrdiff_t>(first),
                       maps.begin() + static_cast<std::ptrdiff_t>(first + state::map_size));
    if (legacy_model) {
        init_screen_colours(0, 1);
        head_tile_ptr_low = head_tile_ptr_high = 0;
        surrounding_tiles.fill(0);
        surrounding_tile_flags.fill(0);
    }
    enemies.clear();
    particles.clear();
    items.clear();
    projectiles.clear();
    player_x = 20;
    player_y = 115;
    ground_y = 115;
    scroll_x = cloud_scroll_x = 0;
    time = 401;
    timer_ticks = 0;
    is_jumping = is_falling = false;
    enemy_spawns = legacy::stage_spawns(stage);
}

// The stage variables of a restart: the player switch, timer, diamonds and stage number.
void GameState::reset_stage_vars() {
    if (timing.irq_on_early) vic_irq_enable = 1;
    const bool from_exit = exit_1579_seen || exit_1579;
    if (timing.vars_split && !from_exit) {
        // The player's variables are saved one restart step later.
        set_stage_timer(*this, false);
        vars_save_pending = 1;
        exit_1579_seen = false;
    } else {
        if (!from_exit) switch_player();
        set_stage_timer(*this, true);
        if (!from_exit) diamonds_bcd = 0;
        set_stage_number();
        exit_1579_seen = from_exit;
    }
    exit_1579 = false;
}

// The stage text: the player's name, the two lines under it with the stage number, and
// music 6.
void GameState::show_stage_text() {
    vic_irq_enable = 1;
    if (timing.text_cut) store_budget = *timing.text_cut;
    hud::print_text(*this, player, name_column, name_row);
    hud::print_text(*this, ready_text, text_column, ready_row);
    hud::print_text(*this, stage_text, text_column, stage_row);
    set_stage_number();
    const std::array<std::uint8_t, 1> number{death_arc_idx};
    hud::print_bcd_field(*this, number, stage_number_field, stage_number_position);
    if (timing.text_cut) {
        // Kept: the text's stores ran into the next interrupt, so the music starts a frame late.
        store_budget.reset();
        music_deferred = stage_text_music;
    } else if (timing.text_music_cut && *timing.text_music_cut != 0) {
        start_music(stage_text_music, *timing.text_music_cut);
        music_resume = true;
    } else {
        start_track(*this, stage_text_music);
    }
}

// The stage banner's set-up from step banner_steps_done up to step `upto`: the stage music,
// the stage colours, then the status line's sky stores.
void GameState::set_stage_music(std::uint64_t upto) {
    const std::uint64_t done = banner_steps_done;
    if (done == 0 && upto != 0) {
        std::uint8_t track = 0;
        if (engine_b) {
            track = engine_b->current.header.music;
        } else if (ybx) {
            track = ybx->mem.size() > 4 ? ybx->mem[4] : 255;
        } else {
            track = detail::game_image().wrapped(addr::stage_music, stage);
        }
        start_track(*this, track);
    }
    if (done < 2 && upto >= 2) set_stage_colours();
    if (upto >= 3) {
        if (done < 3) {
            lost_ticks = timing.banner_lost;
            chain_cut = main_gap == 0 && timing.banner_chain_cut;
        }
        setup_hud(done >= 3 ? done - 3 : 0, upto - 3);
    }
    banner_steps_done = std::min(upto, setup_steps_last);
}

// The number shown for the stage ($9FAE table; engine B and ybx have their own).
void GameState::set_stage_number() {
    const GameImage image = detail::game_image();
    death_arc_idx = stage == 0 ? image.wrapped(addr::display_number_stage_0)
                               : image.wrapped(addr::display_numbers, std::min(stage, last_stage));
    if (engine_b || ybx) death_arc_idx = detail::display_number(*this, stage);
}

// Two-player games: the current player's values are saved and the other player's taken,
// unless the other player is out.
void GameState::switch_player() {
    const std::uint8_t p = player;
    player_save[save_slot(save_score, p)] = score_bcd[0];
    player_save[save_slot(save_score + 1, p)] = score_bcd[1];
    player_save[save_slot(save_score + 2, p)] = score_bcd[2];
    player_save[save_slot(save_item, p)] = anim_counter;
    player_save[save_slot(save_stage, p)] = static_cast<std::uint8_t>(stage & 0xff);
    player_save[save_slot(save_lives, p)] = lives_c64;
    player_save[save_slot(save_start, p)] = spawn_variant;
    const auto other = static_cast<std::uint8_t>(1 - p);
    if (player_save[save_slot(save_out, other)] != 0) return;
    player = other;
    score_bcd[0] = player_save[save_slot(save_score, other)];
    score_bcd[1] = player_save[save_slot(save_score + 1, other)];
    score_bcd[2] = player_save[save_slot(save_score + 2, other)];
    anim_counter = player_save[save_slot(save_item, other)];
    lives_c64 = player_save[save_slot(save_lives, other)];
    stage = player_save[save_slot(save_stage, other)];
    spawn_variant = player_save[save_slot(save_start, other)];
}

// The play field drawn from the map at the start point's column, whole or in one of three
// parts; with a stepwise first screen the main line draws it instead.
void GameState::init_screen_colours(std::uint64_t from, std::uint64_t to) {
    if (st_0457 != 0) return;
    scroll_fine = 7;
    // Kept: the first set-up outside the dispatcher left the previous scroll as it was.
    if (!(from == 0 && timing.fine_cut && main_gap == 0)) prev_scroll = 7;
    const auto v = static_cast<std::size_t>(spawn_variant % 4);
    map_column =
        engine_b ? fixed_start_columns[v] : detail::game_image().wrapped(addr::start_columns, v);
    if (!timing.tile_progress.empty()) {
        if (from == 0) tile_half = 0;
        return;
    }
    std::size_t first = 0;
    std::size_t end = field_cells;
    if (to >= 2) {
        first = from == 0 ? 0 : from == 1 ? field_part_1 : field_part_2;
        end = from == 0 ? field_part_1 : from == 1 ? field_part_2 : field_cells;
    }
    for (std::size_t c = first; c < end; ++c) {
        const std::size_t row = c / field_columns;
        const std::size_t x = c % field_columns;
        const std::size_t at = field_first_cell + row * field_columns + (field_columns - 1 - x);
        const std::uint8_t tile =
            map_byte(*this, row, morvi::wrap8(map_column - static_cast<int>(x)));
        screen_ram[at] = tile;
        color_ram[at] = tile_colour_of(*this, tile);
    }
    if (!(to >= 2 && from < 2)) hud::draw_status_line(*this);
}

// The player's three sprites at the stage's start point, standing.
void GameState::place_player() {
    sprite_0_frame = standing_frames[0];
    sprite_1_frame = standing_frames[1];
    sprite_2_frame = standing_frames[2];
    const std::uint8_t v = spawn_variant;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    if (engine_b) {
        const auto& start = engine_b->current.header.start;
        if (v <= 3) x = start[v];
        if (v <= 2) y = start[v + 1u];
    } else if (ybx) {
        const auto byte_at = [&](std::size_t i) -> std::uint8_t {
            return i < ybx->mem.size() ? ybx->mem[i] : 255;
        };
        x = byte_at(5 + v % 4u);
        y = byte_at(6 + v % 4u);
    } else {
        const GameImage image = detail::game_image();
        const std::uint64_t at = 4 * std::uint64_t{stage} + v;
        x = image.wrapped(addr::start_points, at);
        y = image.wrapped(addr::start_points, at + 1);
    }
    const std::uint8_t sprite_x = morvi::wrap8(x + start_x_offset);
    player_x_low = sprite_head_x = sprite_dress_x = en.spr_xy[0] = sprite_x;
    player_y_c64 = y;
    detail::place_riders(*this);
    en.spr_xy[1] = morvi::wrap8(y + 3);
    sprite_x_msb = 0;
    set_player_colours();
}

// The player's sprite colours: multicolour on for sprites 0 and 1, the player's own three.
void GameState::set_player_colours() {
    const GameImage image = detail::game_image();
    en.vic_mmc |= 3;
    vic_mc = {image.wrapped(addr::sprite_multicolours),
              image.wrapped(addr::sprite_multicolours, 1)};
    const Addr base = engine_b ? addr::player_colours_engine_b : addr::player_colours;
    en.vic_col[0] = image.wrapped(base, player);
    en.vic_col[1] = image.wrapped(base, std::size_t{player} + 2);
    en.vic_col[2] = image.wrapped(base, std::size_t{player} + 4);
}

// Exchanges the player's two sprite sets up to half-step `budget`: each byte leaves for
// swap_held on one half-step and lands on the next, every page walked 0, 255, 254, ..., 1.
void GameState::swap_sprites(std::uint64_t budget) {
    const std::uint64_t target = std::min(budget, sprite_swap::half_steps);
    morvi::check(sprite_mem.size() >= sprite_swap::set_base + state::sprite_swap_size &&
                     sprite_swap.size() >= state::sprite_swap_size,
                 "sprite memories hold the swapped sets");
    for (std::uint64_t i = swap_iters; i < target; ++i) {
        const std::uint64_t j = i / 2;
        const std::size_t index =
            static_cast<std::size_t>((j & ~std::uint64_t{0xff}) | ((256 - (j & 0xff)) & 0xff));
        if (i % 2 == 0) {
            swap_held = sprite_mem[sprite_swap::set_base + index];
            sprite_mem[sprite_swap::set_base + index] = sprite_swap[index];
        } else {
            sprite_swap[index] = swap_held;
        }
    }
    swap_iters = std::max(swap_iters, target);
}

// The sprite swap of a stage start, done at once after its warm-up frames.
void GameState::swap_sprites_now() {
    redraw_pending = 0;
    if (!start_sprite_swap(*this)) return;
    warm_up(*this, timing.swap_wait);
    sprite_swap::complete(*this);
}

void sprite_swap::complete(GameState& s) {
    s.swap_sprites(half_steps);
    s.swap_iters = 0;
    s.set_player_colours();
    s.anim_walking = 0;
    s.redraw_pending = 0;
    s.zp_1d = 0;
}

// The start of a sprite swap asked for in play: the main line then exchanges the sets step by
// step by the plan.
void GameState::begin_sprite_swap() {
    if (redraw_pending == 0) return;
    redraw_pending = 0;
    if (!start_sprite_swap(*this)) {
        flag_0431 = 0;
        return;
    }
    SpriteSwapTiming plan = default_queue_entry();
    if (!swap_timing.empty()) {
        plan = std::move(swap_timing.front());
        swap_timing.pop_front();
    }
    if (plan.score_clobber) {
        const std::uint8_t v = *plan.score_clobber;
        hud::put_char(*this, clobber_score_cell, morvi::wrap8(0x30 + v / 16));
        hud::put_char(*this, clobber_score_cell + 1, morvi::wrap8(0x30 + v % 16));
    }
    main = main_line::SpriteSwap{0, std::move(plan)};
}

// ---------------------------------------------------------------- restart sequence

namespace {

using namespace restart_phase;

void enter_setup_end(GameState& s, std::uint64_t d);

// The stepwise drawing of the first screen up to the entry k of tile_progress, one half-step
// a screen byte, the next its colour.
void draw_playfield_step(GameState& s, std::uint64_t k) {
    const auto& progress = s.timing.tile_progress;
    if (k >= progress.size()) return;
    const std::uint64_t target = std::min(progress[static_cast<std::size_t>(k)], field_half_steps);
    const std::uint8_t start_column = fixed_start_columns[s.spawn_variant % 4u];
    while (s.tile_half < target) {
        const std::uint64_t h = s.tile_half;
        const auto cell = static_cast<std::size_t>(h / 2);
        const std::size_t row = cell / field_columns;
        const std::size_t x = cell % field_columns;
        const std::uint8_t tile =
            map_byte(s, row, morvi::wrap8(start_column - static_cast<int>(x)));
        const std::size_t at = field_first_cell + field_columns - 1 + field_columns * row - x;
        if (h % 2 == 0) {
            s.screen_ram[at] = tile;
        } else {
            s.color_ram[at] = tile_colour_of(s, tile);
        }
        ++s.tile_half;
        if (s.tile_half == field_half_steps) hud::draw_status_line(s);
    }
}

// The play field after the banner: the whole set-up, then the first part of the screen.
void start_playfield(GameState& s) {
    s.set_stage_music(whole_setup);
    s.init_screen_colours(0, s.timing.setup_wait);
    draw_playfield_step(s, 0);
    enter_setup_end(s, s.timing.setup_wait);
}

void place_reset_player(GameState& s) {
    detail::reset_movement(s);
    s.place_player();
}

// The end of a Setup step with d frames left.
void enter_setup_end(GameState& s, std::uint64_t d) {
    const StageTiming& t = s.timing;
    if (d == 0) {
        if (t.setup_wait > 1) s.init_screen_colours(2, t.setup_wait);
        if (!s.sprites_done) place_reset_player(s);
        s.sprites_done = false;
        s.main = main_line::Restart{Sync{}};
        return;
    }
    if (d == 1) {
        if (t.sprites_early && !s.sprites_done) {
            s.sprites_done = true;
            if (t.sprites_late) {
                s.sprites_after_copy = true;
            } else {
                place_reset_player(s);
            }
        }
        if (t.setup_wait >= 2) s.init_screen_colours(1, t.setup_wait);
        s.main = main_line::Restart{Setup{0}};
        return;
    }
    s.main = main_line::Restart{Setup{d - 1}};
}

// The banner's end: a gap with part of the set-up, or the play field at once.
void end_banner(GameState& s) {
    s.banner_steps_done = 0;
    if (s.timing.banner_gap != 0) {
        s.set_stage_music(s.timing.banner_cut);
        s.main = main_line::Restart{Gap{s.timing.banner_gap - 1}};
        return;
    }
    s.set_stage_music(whole_setup);
    start_playfield(s);
}

void enter_banner(GameState& s, std::uint64_t step, std::uint64_t left) {
    const auto& steps = s.timing.banner_steps;
    while (true) {
        if (s.confirm_banner) {
            // The banner waits for fire or jump, pressed after a release.
            const bool was_armed = s.confirm_armed;
            s.confirm_armed = s.confirm_armed || !s.confirm_down;
            if (was_armed && s.confirm_down) {
                s.banner_steps_done = 0;
                s.set_stage_music(s.timing.banner_gap != 0 ? s.timing.banner_cut : whole_setup);
                start_playfield(s);
            } else {
                s.main = main_line::Restart{Banner{step, left}};
            }
            return;
        }
        if (step >= steps.size() || (s.main_fire && s.banner_fire_skips)) {
            end_banner(s);
            return;
        }
        if (left > 0) {
            s.main = main_line::Restart{Banner{step, left - 1}};
            return;
        }
        s.banner_delay = morvi::wrap8(s.banner_delay - 1);
        ++step;
        left = step < steps.size() ? steps[static_cast<std::size_t>(step)] : 0;
    }
}

void enter_swap(GameState& s, std::uint64_t d) {
    if (d > 0) {
        s.main = main_line::Restart{Swap{d - 1}};
        return;
    }
    s.banner_delay = banner_delay_start;
    const auto& steps = s.timing.banner_steps;
    enter_banner(s, 0, steps.empty() ? 0 : steps[0]);
}

void enter_post_fire(GameState& s, std::uint64_t d) {
    const StageTiming& t = s.timing;
    const std::uint64_t k = t.post_fire >= d ? t.post_fire - d : 0;

    // The player's variables saved late by a split variable set-up.
    if (s.vars_save_pending) {
        if (*s.vars_save_pending > 0) {
            s.vars_save_pending = static_cast<std::uint8_t>(*s.vars_save_pending - 1);
        } else {
            s.vars_save_pending.reset();
            s.switch_player();
            set_variant_time(s);
            s.diamonds_bcd = 0;
            s.set_stage_number();
        }
    }
    if (t.clear_after != 0 && k == t.clear_after) {
        clear_screen(s);
        clear_slot_groups(s);
        if (t.text_after == 0) s.show_stage_text();
    } else if (t.text_after != 0 && k == t.clear_after + t.text_after) {
        s.show_stage_text();
    }
    // A record with vars_after 0 had its stage variables set by restart_stage itself; a second
    // set-up at step 0 would switch a two-player game back to the player who just lost a life.
    if (t.vars_after != 0 && k == t.vars_after) {
        s.reset_stage_vars();
        if (s.vars_save_pending) s.vars_save_pending = 0;
    }
    if (d > 0) {
        s.main = main_line::Restart{PostFire{d - 1}};
        return;
    }

    // The stage itself: timer, number, map and the player's sprite set.
    const bool from_exit = s.exit_1579_seen || s.exit_1579;
    set_stage_timer(s, true);
    if (!from_exit) s.diamonds_bcd = 0;
    s.set_stage_number();
    s.build_stage_map();
    set_engine_b_stage_values(s);
    s.swap_sprites_now();
    enter_swap(s, t.restart_swap);
}

// Back into play: the stage reloaded and the player's sprites shown.
void enter_sync(GameState& s) {
    s.exit_1579 = s.exit_1579_seen = false;
    s.flag_0431 = 0;
    s.en.spr_ptr[4] = 0;
    s.en.vic_me = sprites_enabled;
    s.load_stage(s.stage);
    if (s.hazard_hit == 0 && !s.timing.tile_progress.empty() && s.st_0457 == 0 &&
        s.music_paused == 0) {
        hud::print_status_values(s);
    }
    s.main = main_line::Loop{};
}

}  // namespace

// One step of the restart sequence with the phase that the main line holds; it stores the
// next state into `main`.
void GameState::enter_main_line(const RestartPhase& phase) {
    hud::flush_deferred_stores(*this);
    // The phase is copied: every step replaces `main`, which may hold the argument.
    const RestartPhase p = phase;
    if (const auto* post = std::get_if<PostFire>(&p)) {
        enter_post_fire(*this, post->count);
    } else if (const auto* swap = std::get_if<Swap>(&p)) {
        enter_swap(*this, swap->count);
    } else if (const auto* banner = std::get_if<Banner>(&p)) {
        enter_banner(*this, banner->step, banner->left);
    } else if (const auto* gap = std::get_if<Gap>(&p)) {
        if (gap->count > 0) {
            main = main_line::Restart{Gap{gap->count - 1}};
        } else {
            start_playfield(*this);
        }
    } else if (const auto* setup = std::get_if<Setup>(&p)) {
        const std::uint64_t k =
            timing.setup_wait >= setup->count ? timing.setup_wait - setup->count : 0;
        draw_playfield_step(*this, k);
        enter_setup_end(*this, setup->count);
    } else {
        enter_sync(*this);
    }
}

BonusTiming GameState::current_bonus_timing() const {
    return bonus_timing.empty() ? BonusTiming{} : bonus_timing.front();
}

ExitTiming GameState::current_exit_timing() const {
    return exit_timing.empty() ? ExitTiming{} : exit_timing.front();
}

void GameState::start_music(std::uint8_t track, std::uint32_t steps) {
    // The track already playing is not started again, and nothing is logged.
    if (track == music_track_1527) return;
    music_track_1527 = track;
    sound.start_limited(sound_driver::music_entry, track, 0, 0, false, steps);
    sound_requests.emplace_back(track, sound_ticks);
}
