// The game state record: a new game built from the game data, the stage maps built from their
// map records and cached per data generation, the stage timings in force, and the music start
// with a step budget.
#include "morvi/core/state.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <variant>

#include <fmt/core.h>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/generation_cache.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/make.hpp"
#include "morvi/core/sound_driver.hpp"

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

namespace {

constexpr std::uint32_t last_stage = 33;
constexpr std::uint8_t item_key_up = 0xef;  // item key row of the keyboard matrix, bit 4 clear
constexpr std::size_t item_key_column = 7;
constexpr std::uint8_t give_up_hit = 0xff;
constexpr std::uint8_t give_up_spawn_variant = 2;  // the start position further along the stage
constexpr std::uint64_t swap_half_steps = 5120;     // the whole sprite swap
constexpr std::uint64_t bonus_swap_started = 800;   // a step of the bonus swap that runs early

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
        case Screen::InGame: return true;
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
            swap->n + 1 >= progress.size() || progress[swap->n + 1] >= swap_half_steps;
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

}  // namespace

// One frame. The order of the in-game part (bookkeeping, interrupt frame, first pass, main
// logic, second pass, end-of-frame checks, pass after the frame) decides on which frame every
// screen change, sound and score change of the main line happens.
void GameState::step(const FrameInput& input) {
    // The item key as the keyboard matrix shows it.
    en.kbd[item_key_column] = static_cast<std::uint8_t>(morvi::wrap8(input.item - 1) | item_key_up);

    if (held(input.toggle_god_mode)) {
        god_mode = !god_mode;
        fmt::print("Cheat: God Mode = {}\n", god_mode);
    }
    if (held(input.toggle_infinite_lives)) {
        infinite_lives = !infinite_lives;
        fmt::print("Cheat: Infinite Lives = {}\n", infinite_lives);
    }
    if (held(input.next_stage) && stage < last_stage) load_stage(stage + 1);
    if (held(input.previous_stage) && stage >= 2) load_stage(stage - 1);

    if (!step_screen(*this, input)) return;

    if (ybx && ybx->menu) {
        step_ybx_menu(*this, input, *ybx->menu);
        return;
    }
    // The first frame in play only shows the set-up.
    if (first_in_game_tick) {
        first_in_game_tick = false;
        latch_vic_frame();
        return;
    }
    latch_vic_frame();

    if (held(input.give_up) && in_normal_play()) {
        hazard_hit = give_up_hit;
        flag_0431 = give_up_hit;
        spawn_variant = (map_column == 0 || map_column >= 128) ? give_up_spawn_variant : 0;
    }

    main_fire = held(input.fire);
    confirm_down = held(input.fire) || held(input.jump);
    main_gap = 0;
    bonus_ran = false;
    death_go = death_hold;
    death_hold = false;

    run_deferred_sound(*this);
    main_line_before_frame(*this);
    irq_frame_and_main_logic(*this, input);
    main_gap = 2;
    dispatch_main_line();
    main_line_end_of_frame(*this);
    run_main_line_pass(false);

    death_go = false;
    place_player_after_frame(*this);
    if (legacy_model) run_legacy_frame(input);
}

bool GameState::in_normal_play() const {
    return screen == Screen::InGame && !game_over &&
           std::holds_alternative<main_line::Loop>(main) && hazard_hit == 0 && st_0457 == 0 &&
           st_0464 == 0 && st_046d == 0 && st_2169 == 0;
}

std::array<std::uint8_t, 3> GameState::legacy_sprite_frames() const {
    if (is_dying) return legacy_dying;
    const std::size_t side = facing_right ? 0 : 1;
    if (is_jumping || is_falling) return legacy_air[side];
    return legacy_walk[std::min<std::uint64_t>(walk_frame, legacy_walk.size() - 1)][side];
}

bool GameState::bonus_timing_test(const BonusPhase& phase) const {
    static const BonusTiming default_timing;
    const BonusTiming& t = bonus_timing.empty() ? default_timing : bonus_timing.front();
    if (const auto* swap = std::get_if<bonus_phase::Swap>(&phase)) {
        if (swap->back ? t.ret_swap_early : t.swap_early) return false;
        const auto& steps = swap->back ? t.ret_swap : t.swap;
        return swap->chain < steps.size() && steps[swap->chain].first >= bonus_swap_started;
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
