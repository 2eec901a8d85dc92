// The game state record: a new game built from the game data and booted, the stage maps built
// from their map records and cached per data generation, the stage start and restart with the
// main line's restart sequence, the stage timings in force, and the music start with a budget.
#include "morvi/core/state.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <variant>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/sprite_swap.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/generation_cache.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/legacy.hpp"
#include "morvi/core/make.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/tileanim.hpp"

namespace {

using detail::GameImage;
using detail::image_byte;
using morvi::Addr;

constexpr std::size_t object_type_count = 55;
constexpr std::size_t object_type_size = 21;
constexpr Addr first_absent_type = 65516;  // type addresses from here on mean "no type"
constexpr std::size_t inverted_sprite_bytes = 512;
constexpr std::uint8_t new_game_music = 3;
constexpr std::uint8_t engine_b_lives_slot = 10;  // player_save entries 10 and 11
constexpr std::uint8_t map_list_end = 0xff;
constexpr std::size_t map_record_size = 5;
constexpr std::uint8_t map_column_after_build = 39;

Addr image_word(GameImage image, Addr at) {
    return morvi::word(image[at], image_byte(image, at, 1));
}

// The construction-set engine's layout values of a recognised engine image.
engine_b::RuvoMemory ruvo_memory(GameImage image) {
    namespace r = addr::ruvo;
    engine_b::RuvoMemory m;
    m.mem.assign(image.begin(), image.end());
    m.title_stage = image[r::title_stage];
    m.first_room = image[r::first_room];
    m.highest_cap = image[r::highest_cap];
    m.first_loaded = image[r::first_loaded];
    m.loaded_end = image[r::loaded_end];
    m.letter_add = image[r::letter_add];
    m.letter_at = image_word(image, r::letter_at);
    m.name1 = {morvi::word(image[r::name1_low], image[r::name1_high]), image[r::name1_length]};
    m.name2 = {morvi::word(image[r::name2_low], image[r::name2_high]), image[r::name2_length]};
    m.load_at = morvi::word(image[r::load_at_low], image[r::load_at_high]);
    m.records = image_word(image, r::records);
    m.objects = image_word(image, r::objects);
    m.time_lo = image_word(image, r::time_lo);
    m.time_hi = image_word(image, r::time_hi);
    m.music = image_word(image, r::music);
    m.warp = image_word(image, r::warp);
    m.underground = image_word(image, r::underground);
    m.bg0 = image_word(image, r::bg0);
    m.bg1 = image_word(image, r::bg1);
    m.bg2 = image_word(image, r::bg2);
    m.start_x = image_word(image, r::start_x);
    m.start_y = image_word(image, r::start_y);
    return m;
}

// The engine-B record of a new game with the active module's engine-B files.
EngineB new_engine_b(GameImage image, std::shared_ptr<const Features> files) {
    EngineB b;
    std::copy_n(image.begin() + addr::engine_b_colours, b.colours.size(), b.colours.begin());
    std::copy_n(image.begin() + addr::engine_b_classes, b.classes.size(), b.classes.begin());
    for (std::size_t t = 0; t < object_type_count; ++t) {
        const Addr at = image_word(image, static_cast<Addr>(addr::engine_b_types + 2 * t));
        if (at >= first_absent_type) {
            b.types.emplace_back(std::nullopt);
            continue;
        }
        std::array<std::uint8_t, object_type_size> type{};
        std::copy_n(image.begin() + at, type.size(), type.begin());
        b.types.emplace_back(type);
    }
    if (make::is_ruvo_image(image)) b.ruvo = ruvo_memory(image);
    b.features = std::move(files);
    return b;
}

// `count` image bytes from `start` on.
std::vector<std::uint8_t> image_bytes(const morvi::Mem64& image, morvi::Addr start,
                                      std::size_t count) {
    const auto bytes = image.range(start, count);
    morvi::check(bytes.has_value(), "image tables of the game state lie inside 64 KB");
    return {bytes->begin(), bytes->end()};
}

}  // namespace

GameState::GameState(const morvi::Mem64& image) : sound(image) {
    anim_9d = image_bytes(image, addr::anim_9d, state::anim_9d_size);
    // The animation state starts from the table's second byte ($9D33).
    anim_060d[0] = anim_9d[1];
    const auto object_data = image_bytes(image, addr::object_data, en.d.size());
    std::ranges::copy(object_data, en.d.begin());
    sprite_mem = image_bytes(image, addr::sprite_bank, state::sprite_mem_size);
    sprite_swap = image_bytes(image, addr::sprite_swap, state::sprite_swap_size);
    statue_tile_2040 = image.byte(addr::statue_tile);
    lives = image.byte(addr::lives);
    lives_c64 = image.byte(addr::lives);
}

GameState GameState::create() {
    const GameImage image = detail::game_image();
    // The image-derived values: animation tables, object data, sprite memories, statue tile,
    // lives, and the sound driver over a copy of the image.
    GameState s(*std::make_unique<const morvi::Mem64>(image));
    if (auto files = features::active_features()) s.engine_b = new_engine_b(image, files);
    if (auto files = features::ybx::active_ybx()) {
        s.ybx.emplace();
        s.ybx->features = std::move(files);
    }
    // The driver starts silent; a new game counts 33 stages to its first bonus cycle.
    s.sound.call(sound_driver::init_entry, 0, 0, sound_driver::init_y, false);
    s.stage_cycle_counter = state::stage_count;
    if (s.engine_b) {
        s.stage_cycle_counter = image[addr::engine_b_cycle_start];
        // Engine-B sprite files keep their first sprites inverted.
        if (s.sprite_mem[0] != 0) {
            for (std::size_t i = 0; i < inverted_sprite_bytes; ++i) {
                s.sprite_mem[i] = static_cast<std::uint8_t>(~s.sprite_mem[i]);
            }
        }
        s.statue_tile_2040 = image[addr::engine_b_statue_tile];
    }
    s.flag_0431 = 255;
    s.sfx_queue = 255;
    // The title music.
    s.sound.call(sound_driver::music_entry, new_game_music, 0, 0, false);
    s.sound_requests.emplace_back(new_game_music, s.sound_ticks);
    s.active_player = 1;
    // Lives: the image's count for the original game, 3 for modules, engine B's own count.
    std::uint8_t lives = (s.engine_b || s.ybx) ? 3 : image[addr::lives];
    if (s.engine_b) {
        lives = image[addr::engine_b_lives];
        s.player_save[engine_b_lives_slot] = lives;
        s.player_save[engine_b_lives_slot + 1] = lives;
    }
    s.lives = lives;
    s.lives_c64 = lives;
    return s;
}

SpriteSwapTiming default_queue_entry() {
    SpriteSwapTiming plan;
    plan.progress.assign(21, 0);
    plan.progress.insert(plan.progress.end(), {882, 1764, 2646, 3528, 4410, 5120});
    return plan;
}

// Builds current_map for the current stage from its map records, as the game's own routine
// does: each record places a block `hrep` times across and repeats that band `vrep` times down,
// the routine's counters left in `dec`.
void GameState::build_stage_map() {
    if (engine_b) morvi::internal_error("engine B's stage loading is not built yet");
    if (ybx) morvi::internal_error("features::ybx::load_stage_file is not built yet");
    const GameImage image = detail::game_image();
    const auto pointer_at =
        static_cast<std::uint64_t>(addr::map_pointers) + 2 * std::uint64_t{stage};
    Addr record = morvi::word(image_byte(image, pointer_at), image_byte(image, pointer_at, 1));
    current_map.assign(state::map_size, 0);
    std::uint32_t placements = 0;
    while (true) {
        const std::uint8_t block_number = image[record];
        if (block_number == map_list_end) break;
        // The record's counts and the block's size go into the routine's counters.
        const Addr block_at =
            image_word(image, static_cast<Addr>(addr::block_table + 2 * block_number));
        dec[0] = dec[1] = image_byte(image, record, 3);
        dec[2] = dec[3] = image_byte(image, record, 4);
        dec[4] = dec[5] = image[block_at];
        dec[6] = dec[7] = image_byte(image, block_at, 1);
        const std::uint8_t column = image_byte(image, record, 1);
        const std::uint8_t row = image_byte(image, record, 2);
        // First cell to write, the block row to copy, and the row being filled.
        Addr target = morvi::wrap16(addr::map_area + 256 * row + column);
        Addr source = morvi::wrap16(block_at + 2);
        const int width = dec[4] + 1;
        std::uint8_t row_high = morvi::hi(target);
        while (true) {
            // A placement whose last cell passes $BFFF ends the whole build; the game shows it
            // only through the border colour.
            const Addr last = morvi::wrap16(target + dec[4]);
            if (morvi::hi(last) > morvi::hi(addr::map_area_last) ||
                ++placements > state::max_map_placements) {
                en.vic_bg0 = morvi::wrap8(en.vic_bg0 + 1);
                return;
            }
            // One block row; cells outside the map area are skipped, not wrapped.
            const int first = std::max(0, addr::map_area - target);
            const int end = std::min(int{dec[4]}, addr::map_area_last - target);
            for (int j = end; j >= first; --j) {
                current_map[static_cast<std::size_t>(target + j - addr::map_area)] =
                    image_byte(image, source, static_cast<std::uint64_t>(j));
            }
            // The next placement across, carrying into the next map row past column 255.
            dec[0] = morvi::wrap8(dec[0] - 1);
            if (dec[0] != 0) {
                target = morvi::wrap16(target + width);
                continue;
            }
            // The row is done: back to the record's column one map row lower.
            dec[0] = dec[1];
            row_high = morvi::wrap8(row_high + 1);
            target = morvi::word(column, row_high);
            dec[6] = morvi::wrap8(dec[6] - 1);
            // Kept: the block-row count is tested as a signed byte, so a block of more than
            // 129 rows places only its first row per repetition.
            if (morvi::as_signed(dec[6]) >= 0) {
                source = morvi::wrap16(source + width);
                continue;
            }
            // The block is done once; repeat it below or go on with the next record.
            dec[6] = dec[7];
            source = morvi::wrap16(block_at + 2);
            dec[2] = morvi::wrap8(dec[2] - 1);
            if (dec[2] != 0) continue;
            record = morvi::wrap16(record + static_cast<int>(map_record_size));
            break;
        }
    }
    map_column = map_column_after_build;
}

namespace state {

std::span<const std::uint8_t> stage_map_cache() {
    static auto* cache = new data::GenerationCache<std::vector<std::uint8_t>>;
    return cache->get([](const GameData&) {
        std::vector<std::uint8_t> maps;
        maps.reserve(stage_count * map_size);
        for (std::uint32_t n = 1; n <= stage_count; ++n) {
            auto s = GameState::create();
            s.stage = n;
            s.build_stage_map();
            maps.insert(maps.end(), s.current_map.begin(), s.current_map.end());
        }
        return maps;
    });
}

}  // namespace state

// ---------------------------------------------------------------- stage start and restart

namespace {

// A full budget for the music and status-line set-up of the stage banner.
constexpr std::uint64_t whole_setup = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t setup_steps_last = 243;
constexpr std::uint32_t last_stage = 33;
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
constexpr std::size_t swap_base = 3072;
constexpr std::size_t swap_marker = swap_base + 3;
constexpr std::uint8_t swap_marker_value = 3;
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

// The movement state that a freshly placed player starts from.
void reset_movement(GameState& s) {
    s.zp_1d = s.zp_1e = 0;
    s.scroll_wrap_flag = s.move_state = s.move_edge_flag = s.jump_state = 0;
    s.jump_phase = s.anim_walking = s.brake_flag = s.airborne_flag = 0;
}

// The rule variants' own stage time, with the hundreds digit "1".
void set_variant_time(GameState& s) {
    if (rule_variant() == 0) return;
    s.timer_seconds_low =
        detail::image_byte(detail::game_image(), addr::variant_stage_times, (s.stage - 1u) & 0xffu);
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
    s.death_arc_idx =
        detail::image_byte(detail::game_image(), addr::display_numbers_engine_b, s.stage);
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
    morvi::check(s.sprite_mem.size() > swap_marker, "sprite memory holds the swapped sets");
    const bool marked = s.sprite_mem[swap_marker] == swap_marker_value;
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

    reset_movement(*this);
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
    if (!restart_timing.empty()) {
        timing = std::move(restart_timing.front());
        restart_timing.pop_front();
    } else if (default_restart_timing) {
        timing = *default_restart_timing;
    } else {
        timing = built_in_restart_timing();
    }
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
    morvi::check(maps.size() >= first + state::map_size, "the map cache holds 33 stages");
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
            track = detail::image_byte(detail::game_image(), addr::stage_music, stage);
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
    death_arc_idx = stage == 0
                        ? image[addr::display_number_stage_0]
                        : image_byte(image, addr::display_numbers, std::min(stage, last_stage));
    if (engine_b) death_arc_idx = image_byte(image, addr::display_numbers_engine_b, stage);
    if (ybx) death_arc_idx = image_byte(image, addr::display_numbers_ybx, stage);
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
    map_column = engine_b ? fixed_start_columns[v]
                          : detail::image_byte(detail::game_image(), addr::start_columns, v);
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
        const std::uint64_t at = addr::start_points + 4 * std::uint64_t{stage} + v;
        x = image_byte(image, at);
        y = image_byte(image, at, 1);
    }
    const std::uint8_t sprite_x = morvi::wrap8(x + start_x_offset);
    player_x_low = sprite_head_x = sprite_dress_x = en.spr_xy[0] = sprite_x;
    player_y_c64 = y;
    sprite_head_y = morvi::wrap8(y + 1);
    sprite_dress_y = morvi::wrap8(y + 2);
    en.spr_xy[1] = morvi::wrap8(y + 3);
    sprite_x_msb = 0;
    set_player_colours();
}

// The player's sprite colours: multicolour on for sprites 0 and 1, the player's own three.
void GameState::set_player_colours() {
    const GameImage image = detail::game_image();
    en.vic_mmc |= 3;
    vic_mc = {image[addr::sprite_multicolours], image_byte(image, addr::sprite_multicolours, 1)};
    const std::uint64_t base =
        std::uint64_t{engine_b ? addr::player_colours_engine_b : addr::player_colours} + player;
    en.vic_col[0] = image_byte(image, base);
    en.vic_col[1] = image_byte(image, base, 2);
    en.vic_col[2] = image_byte(image, base, 4);
}

// Exchanges the player's two sprite sets up to half-step `budget`: each byte leaves for
// swap_held on one half-step and lands on the next, every page walked 0, 255, 254, ..., 1.
void GameState::swap_sprites(std::uint64_t budget) {
    const std::uint64_t target = std::min(budget, sprite_swap::half_steps);
    morvi::check(sprite_mem.size() >= swap_base + state::sprite_swap_size &&
                     sprite_swap.size() >= state::sprite_swap_size,
                 "sprite memories hold the swapped sets");
    for (std::uint64_t i = swap_iters; i < target; ++i) {
        const std::uint64_t j = i / 2;
        const std::size_t index =
            static_cast<std::size_t>((j & ~std::uint64_t{0xff}) | ((256 - (j & 0xff)) & 0xff));
        if (i % 2 == 0) {
            swap_held = sprite_mem[swap_base + index];
            sprite_mem[swap_base + index] = sprite_swap[index];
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
    reset_movement(s);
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

// ---------------------------------------------------------------------------------------------
// The frame: one 50 Hz step of a game from one input, with the cheat and stage-skip inputs, the
// screen machine and, in play, the game program's frame around the main line; and the small
// queries that the application and the main line use.

// The frame's helpers have a namespace of their own inside this file.
namespace {
namespace frame {

// last_stage comes with the stage start above.
constexpr std::uint8_t item_key_up = 0xef;  // item key row of the keyboard matrix, bit 4 clear
constexpr std::size_t item_key_column = 7;
constexpr std::uint8_t give_up_hit = 0xff;
constexpr std::uint8_t give_up_spawn_variant = 2;  // the start position further along the stage
constexpr std::uint64_t bonus_swap_started = 800;  // a step of the bonus swap that runs early

// The ybx stage menu: the stage order chosen by each highlighted entry.
constexpr std::array<std::uint8_t, 3> ybx_menu_modes{1, 0, 2};
constexpr std::uint8_t ybx_menu_entries = 3;

// The legacy player's sprite frames: dying, in the air, then by walk frame, each right-facing
// then left-facing.
constexpr std::array<std::uint8_t, 3> legacy_dying{90, 91, 92};
constexpr std::array<std::array<std::uint8_t, 3>, 2> legacy_air{{{72, 73, 74}, {75, 76, 77}}};
constexpr std::array<std::array<std::array<std::uint8_t, 3>, 2>, 4> legacy_walk{{
    {{{78, 79, 80}, {81, 82, 83}}},
    {{{48, 49, 50}, {60, 61, 62}}},
    {{{51, 52, 53}, {63, 64, 65}}},
    {{{54, 55, 56}, {66, 67, 68}}},
}};

bool held(std::uint8_t flag) { return flag != 0; }

// The screen machine outside play; true when the frame goes on in play.
bool step_screen(GameState& s, const FrameInput& input) {
    const bool confirm = held(input.start) || held(input.jump) || held(input.fire);
    switch (s.screen) {
        case Screen::InGame:
            return true;
        case Screen::Intro:
        case Screen::GameOver:
        case Screen::GameWon:
            if (confirm) s.screen = Screen::Title;
            return false;
        case Screen::Title:
            if (confirm) {
                s.screen = Screen::InGame;
                s.load_stage(1);
            }
            return false;
        case Screen::StageClear:
            if (!confirm) return false;
            if (s.stage < last_stage) {
                s.load_stage(s.stage + 1);
                s.screen = Screen::InGame;
            } else {
                s.screen = Screen::GameWon;
            }
            return false;
    }
    return false;
}

// The ybx stage menu while it is open: up and down move the highlight, jump, fire or start
// choose, each on the press only.
void step_ybx_menu(GameState& s, const FrameInput& input, std::uint8_t highlighted) {
    const bool choose = held(input.jump) || held(input.fire) || held(input.start);
    const bool now = choose || held(input.up) || held(input.duck);
    const bool before = s.ybx->menu_held;
    s.ybx->menu_held = now;
    if (!before && now) {
        if (choose) {
            features::ybx::confirm_menu(
                s, ybx_menu_modes[std::min<std::size_t>(highlighted, ybx_menu_modes.size() - 1)]);
        } else {
            const int down = held(input.duck) ? 1 : 0;
            features::ybx::show_menu(
                s, static_cast<std::uint8_t>((highlighted + ybx_menu_entries - 1 - down) %
                                             ybx_menu_entries));
        }
        return;
    }
    s.latch_vic_frame();
}

// A music start that the stage text put off to this frame, and a driver run that it paused.
void run_deferred_sound(GameState& s) {
    if (s.music_resume) {
        s.music_resume = false;
        s.sound.resume();
    }
    if (!s.music_deferred) return;
    const std::uint8_t track = *s.music_deferred;
    s.music_deferred.reset();
    hud::flush_deferred_stores(s);
    if (track == s.music_track_1527) return;
    s.music_track_1527 = track;
    s.sound.call(sound_driver::music_entry, track, 0, 0, false);
    s.sound_requests.emplace_back(track, s.sound_ticks);
}

// The main line's work at the start of a frame, before the raster interrupt.
void main_line_before_frame(GameState& s) {
    if (std::holds_alternative<main_line::DeathLate>(s.main)) {
        if (s.death_late_pre) s.start_late_death_arc();
    } else if (std::holds_alternative<main_line::DeathEnd>(s.main)) {
        s.main = main_line::Loop{};
        s.bonus_ran = true;
        s.finish_death();
    } else if (const auto* restart = std::get_if<main_line::Restart>(&s.main);
               restart && std::holds_alternative<restart_phase::Sync>(restart->phase)) {
        s.enter_main_line(restart_phase::Sync{});
    }
    s.run_main_line_pass(true);
}

// The raster-interrupt frame, the first dispatcher pass and the main logic.
void irq_frame_and_main_logic(GameState& s, const FrameInput& input) {
    bool main_logic_ran = false;
    if (s.irq_off_left > 0) {
        // Right after some restarts the interrupt stays off for a few frames.
        --s.irq_off_left;
        s.main_gap = 1;
        s.dispatch_main_line();
    } else {
        s.run_irq_frame(input);
        s.main_gap = 1;
        s.dispatch_main_line();
        if (s.chain_cut) {
            s.chain_cut = false;
        } else if (s.skip_h4) {
            s.skip_h4 = false;
        } else {
            s.run_main_logic();
            main_logic_ran = true;
        }
    }
    // The main logic counts lost music ticks down itself when it runs.
    if (!main_logic_ran && s.lost_ticks > 0) --s.lost_ticks;
}

// The steps of the main line that fall at the end of the frame, after the second pass.
void main_line_end_of_frame(GameState& s) {
    if (const auto* arc = std::get_if<main_line::DeathArc>(&s.main)) {
        if (!std::holds_alternative<death_arc_phase::Wait>(arc->phase)) {
            s.step_death_arc(main_line::DeathArc(*arc));
        }
    } else if (const auto* restart = std::get_if<main_line::Restart>(&s.main)) {
        if (std::holds_alternative<restart_phase::Sync>(restart->phase)) {
            s.enter_main_line(restart_phase::Sync{});
        }
    } else if (const auto* bonus = std::get_if<main_line::Bonus>(&s.main)) {
        const BonusPhase phase = bonus->phase;
        if (std::holds_alternative<bonus_phase::Sync>(phase)) {
            // The room is entered once the drawn player stands where the player is.
            if (s.en.vic_frame.xy[1] == s.player_y_c64) s.step_bonus(phase);
        } else if (std::holds_alternative<bonus_phase::FinSync>(phase)) {
            s.step_bonus(phase);
        } else if (phase == BonusPhase{bonus_phase::DecompBack{0}} ||
                   phase == BonusPhase{bonus_phase::Fin{0}}) {
            if (!s.bonus_ran && !s.bonus_timing_test(phase)) {
                s.bonus_ran = true;
                s.step_bonus(phase);
            }
        }
    } else if (const auto* swap = std::get_if<main_line::SpriteSwap>(&s.main)) {
        // The last step of a sprite swap falls at the end of the frame.
        const auto& progress = swap->plan.progress;
        const bool last =
            swap->n + 1 >= progress.size() || progress[swap->n + 1] >= sprite_swap::half_steps;
        if (!s.bonus_ran && last) {
            s.bonus_ran = true;
            s.step_sprite_swap();
        }
    }
}

// The player placed after the frame, when the restart sequence asked for it.
void place_player_after_frame(GameState& s) {
    if (!s.sprites_after_copy) return;
    s.sprites_after_copy = false;
    s.zp_1d = 0;
    s.zp_1e = 0;
    s.scroll_wrap_flag = 0;
    s.move_state = 0;
    s.move_edge_flag = 0;
    s.jump_state = 0;
    s.jump_phase = 0;
    s.anim_walking = 0;
    s.brake_flag = 0;
    s.airborne_flag = 0;
    s.place_player();
}

}  // namespace frame
}  // namespace

// One frame. The order of the in-game part (bookkeeping, interrupt frame, first pass, main
// logic, second pass, end-of-frame checks, pass after the frame) decides on which frame every
// screen change, sound and score change of the main line happens.
void GameState::step(const FrameInput& input) {
    // The item key as the keyboard matrix shows it.
    en.kbd[frame::item_key_column] =
        static_cast<std::uint8_t>(morvi::wrap8(input.item - 1) | frame::item_key_up);

    if (frame::held(input.toggle_god_mode)) {
        god_mode = !god_mode;
        fmt::print("Cheat: God Mode = {}\n", god_mode);
    }
    if (frame::held(input.toggle_infinite_lives)) {
        infinite_lives = !infinite_lives;
        fmt::print("Cheat: Infinite Lives = {}\n", infinite_lives);
    }
    if (frame::held(input.next_stage) && stage < last_stage) load_stage(stage + 1);
    if (frame::held(input.previous_stage) && stage >= 2) load_stage(stage - 1);

    if (!frame::step_screen(*this, input)) return;

    if (ybx && ybx->menu) {
        frame::step_ybx_menu(*this, input, *ybx->menu);
        return;
    }
    // The first frame in play only shows the set-up.
    if (first_in_game_tick) {
        first_in_game_tick = false;
        latch_vic_frame();
        return;
    }
    latch_vic_frame();

    if (frame::held(input.give_up) && in_normal_play()) {
        hazard_hit = frame::give_up_hit;
        flag_0431 = frame::give_up_hit;
        spawn_variant = (map_column == 0 || map_column >= 128) ? frame::give_up_spawn_variant : 0;
    }

    main_fire = frame::held(input.fire);
    confirm_down = frame::held(input.fire) || frame::held(input.jump);
    main_gap = 0;
    bonus_ran = false;
    death_go = death_hold;
    death_hold = false;

    frame::run_deferred_sound(*this);
    frame::main_line_before_frame(*this);
    frame::irq_frame_and_main_logic(*this, input);
    main_gap = 2;
    dispatch_main_line();
    frame::main_line_end_of_frame(*this);
    run_main_line_pass(false);

    death_go = false;
    frame::place_player_after_frame(*this);
    if (legacy_model) run_legacy_frame(input);
}

bool GameState::in_normal_play() const {
    return screen == Screen::InGame && !game_over &&
           std::holds_alternative<main_line::Loop>(main) && hazard_hit == 0 && st_0457 == 0 &&
           st_0464 == 0 && st_046d == 0 && st_2169 == 0;
}

std::array<std::uint8_t, 3> GameState::legacy_sprite_frames() const {
    if (is_dying) return frame::legacy_dying;
    const std::size_t side = facing_right ? 0 : 1;
    if (is_jumping || is_falling) return frame::legacy_air[side];
    return frame::legacy_walk[std::min<std::uint64_t>(walk_frame, frame::legacy_walk.size() - 1)]
                             [side];
}

bool GameState::bonus_timing_test(const BonusPhase& phase) const {
    static const BonusTiming default_timing;
    const BonusTiming& t = bonus_timing.empty() ? default_timing : bonus_timing.front();
    if (const auto* swap = std::get_if<bonus_phase::Swap>(&phase)) {
        if (swap->back ? t.ret_swap_early : t.swap_early) return false;
        const auto& steps = swap->back ? t.ret_swap : t.swap;
        return swap->chain < steps.size() && steps[swap->chain].first >= frame::bonus_swap_started;
    }
    if (std::holds_alternative<bonus_phase::Prep>(phase)) return true;
    if (const auto* back = std::get_if<bonus_phase::DecompBack>(&phase)) {
        return back->count == 0 && !t.ret_late && !t.ret_early;
    }
    if (const auto* fin = std::get_if<bonus_phase::Fin>(&phase)) {
        return fin->count == 0 && t.fin_early;
    }
    return false;
}
