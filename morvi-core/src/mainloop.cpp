// The game program's main loop: its pass of one frame after the raster interrupt (the
// character set for drawing, the screen flash and colour cycle, the keyboard checks, the
// objects, the VIC sprite registers, the collisions, the pending effect and one music tick),
// and the main-line machine that runs its scripted sequences in frame-sized steps.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/players.hpp"
#include "detail/restart_record.hpp"
#include "detail/sprite_swap.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/enemy.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/tileanim.hpp"

namespace {

using morvi::Addr;
using morvi::wrap8;

// The character set at $C000 that the renderer draws the play field from.
constexpr std::size_t charset_size = 2048;

// Keyboard column selects of the three checks, and the row values that trigger them.
constexpr std::uint8_t select_pause = 0xfd;
constexpr std::uint8_t pause_rows = 0x7f;
constexpr std::uint8_t select_stage_skip = 0xe9;
constexpr std::uint8_t stage_skip_rows = 0x69;
constexpr std::uint8_t select_item = 0x7f;
constexpr std::uint8_t item_rows = 0xef;

// Held items that the item key uses: the freeze of the objects and the screen flash.
constexpr std::uint8_t item_freeze = 5;
constexpr std::uint8_t item_flash = 6;
constexpr std::uint8_t item_used = 4;
constexpr std::uint8_t freeze_frames = 4;
constexpr std::uint8_t flash_frames = 4;
constexpr std::uint8_t sfx_flash_start = 14;
constexpr std::uint8_t sfx_flash_defeat = 13;

// Object variables and data of the effects (indexes into en.v and en.d).
constexpr std::size_t v_freeze = 70;
constexpr std::size_t v_freeze_count = 71;
constexpr std::size_t v_flash = 73;
constexpr std::size_t d_flash_colours = 52;  // 44 flash colours from here
constexpr std::size_t flash_colour_last = 43;
constexpr std::size_t d_colour_cycle = 91;
constexpr std::uint8_t colour_cycle_length = 20;

// The engine-B value of image byte $77A6 with which the stage-skip keys step the background.
constexpr std::uint8_t stage_skip_bg_marker = 0xee;

// The keyboard rows seen with a column select: the AND of the rows of every selected column
// (a 0 bit selects). The select is left in the CIA's port A.
std::uint8_t read_keyboard(GameState& s, std::uint8_t select) {
    s.en.cia_pra = select;
    std::uint8_t rows = 0xff;
    for (std::size_t column = 0; column < s.en.kbd.size(); ++column) {
        if (!morvi::bit(select, static_cast<int>(column))) rows &= s.en.kbd[column];
    }
    return rows;
}

// Sprite 0 walks through the 20 colours at $2F84 while a sprite swap runs.
void cycle_colour(GameState& s) {
    auto& index = s.en.d[d_colour_cycle];
    index = wrap8(index + 1);
    if (index == colour_cycle_length) index = 0;
    s.en.vic_col[0] =
        static_cast<std::uint8_t>(detail::game_image().wrapped(addr::colour_cycle, index) & 0x0f);
    s.land_flag = 0;
}

// The objects of a frame in play.
void step_objects(GameState& s) {
    // While the field scrolls by a whole character only the shot moves.
    if (s.scroll_wrap_flag != 0) {
        if (s.engine_b) {
            engine_b::move_shot(s);
        } else {
            enemy::step_shot(s);
        }
        return;
    }
    if (s.st_0457 != 0) return;
    // A lift holds the joystick and carries the player down.
    if (!s.joystick_enabled) {
        s.carry_player_down();
        return;
    }
    if (s.music_paused != 0 || s.flag_0431 != 0) return;
    if (s.engine_b) {
        engine_b::step_objects(s);
        return;
    }
    enemy::run_object_steps(s);
}

// The keyboard checks and the objects. False when a key check ends the frame's play part
// (the caller goes on with the sprite registers).
bool check_keys_and_step_objects(GameState& s) {
    if (read_keyboard(s, select_pause) == pause_rows) {
        s.en.pause_157d = 0xff;
        s.en.sid_volume = 0;
        return false;
    }
    if (read_keyboard(s, select_stage_skip) == stage_skip_rows) {
        if (!s.engine_b) {
            s.st_046d = 0xff;
        } else if (detail::game_image().wrapped(addr::stage_skip_bg_b) == stage_skip_bg_marker) {
            s.en.vic_bg0 = wrap8(s.en.vic_bg0 + 1);
        }
        return false;
    }
    if (read_keyboard(s, select_item) == item_rows) {
        if (s.anim_counter == item_freeze) {
            s.anim_counter = item_used;
            s.en.v[v_freeze] = freeze_frames;
            s.en.v[v_freeze_count] = 0;
            enemy::stop_objects(s);
            return false;
        }
        if (s.anim_counter == item_flash) {
            s.anim_counter = item_used;
            s.en.v[v_flash] = flash_frames;
            s.sfx_queue = sfx_flash_start;
            s.en.d[d_flash_colours] = static_cast<std::uint8_t>(s.en.vic_bg0 | 0xf0);
            enemy::stop_objects(s);
            return false;
        }
    } else {
        // Any key state but the item key's ends the pause.
        s.en.pause_157d = 0;
    }
    step_objects(s);
    return true;
}

}  // namespace

// One pass of the game program's main loop.
void GameState::run_main_logic() {
    // The character set as the renderer draws it this frame.
    morvi::check(sprite_mem.size() >= charset_size, "sprite memory holds the character set");
    morvi::check(en.vic_frame.draw_chars.size() == charset_size,
                 "the drawn character set is 2048 bytes");
    std::copy_n(sprite_mem.begin(), charset_size, en.vic_frame.draw_chars.begin());

    if (en.v[v_flash] != 0) {
        // Screen flash: the background flickers and one object per frame is defeated,
        // slots 7, 6, 5, 4 for a flash started at 4.
        const std::uint8_t before = en.v[v_flash];
        const std::uint8_t left = wrap8(before - 1);
        en.v[v_flash] = left;
        en.vic_bg0 = static_cast<std::uint8_t>(
            en.d[d_flash_colours + std::min<std::size_t>(left, flash_colour_last)] & 0x0f);
        enemy::defeat_object(*this, std::uint64_t{before} + 3);
        sfx_queue = sfx_flash_defeat;
    } else if (zp_1d != 0) {
        cycle_colour(*this);
    } else if (check_keys_and_step_objects(*this)) {
        if (zp_1d != 0) {
            cycle_colour(*this);
        } else {
            land_flag = 0;
        }
    }

    // The sprite registers of the frame: the player's three sprites, then the five objects.
    auto& frame = en.vic_frame;
    frame.xy = {player_x_low,  player_y_c64,   sprite_head_x,
                sprite_head_y, sprite_dress_x, sprite_dress_y};
    std::copy(en.spr_xy.begin(), en.spr_xy.end(), frame.xy.begin() + 6);
    frame.xy[16] = sprite_x_msb;
    if (scroll_wrap_flag == 0) {
        // A pending effect starts now; bit 7 marks none.
        if (sfx_queue < 0x80) {
            sound.call(sound_driver::effect_entry, sfx_queue, 0, 0, false);
            sfx_queue = 0xff;
        }
        frame.ptr = {sprite_0_frame, sprite_1_frame, sprite_2_frame};
        std::copy(en.spr_ptr.begin(), en.spr_ptr.end(), frame.ptr.begin() + 3);
    }
    frame.me = en.vic_me;
    frame.mmc = en.vic_mmc;

    en.vic_d01e |= enemy::sprite_collisions(*this);

    // Music: ticks lost during a stage start are skipped one per frame.
    if (lost_ticks != 0) {
        --lost_ticks;
        return;
    }
    if (scroll_wrap_flag == 0 && en.pause_157d == 0) tileanim::step_counters(*this);
    // Kept: during a character scroll the music plays even while paused.
    if (scroll_wrap_flag != 0 || en.pause_157d == 0) {
        sound.call(sound_driver::play_entry, 0, 0, 0, false);
        ++sound_ticks;
    }
}

// ---------------------------------------------------------------- the main-line machine

namespace {

constexpr std::uint8_t warp_music = 6;
constexpr std::uint8_t death_music = 7;
constexpr std::uint64_t warp_wait_default = 50;
constexpr std::size_t timeout_steps_default = 4;
constexpr std::uint8_t time_ran_out = 2;
constexpr std::uint64_t bonus_swap_cells = 800;

std::size_t timeout_steps(const GameState& s) {
    return s.timeout_timing.empty() ? timeout_steps_default : s.timeout_timing.front().steps.size();
}

void clear_screen(GameState& s) {
    s.screen_ram.fill(0);
    s.color_ram.fill(0);
}

// The ending flag in normal play: engine B ends the game, one player sees the ending, of two
// the player is finished and the other goes on.
void reach_ending(GameState& s) {
    s.en.flag_157e = 0;
    if (s.engine_b) {
        s.game_over = true;
        return;
    }
    if (!s.two_players) {
        players::out_mark(s, s.player) = players::finished;
        clear_screen(s);
        s.en.vic_me = 0;
        s.write_ending_texts();
        s.main = main_line::Ending{std::nullopt};
        return;
    }
    s.flag_0431 = 0;
    s.st_046d = 0;
    players::mark_out(s, players::finished);
}

// The warp flag: the status values once more when the warp was seen late, music 6 without
// noting it as the track playing, then the warp's wait.
void begin_warp(GameState& s) {
    const bool late = std::exchange(s.warp_pass_late, false);
    if (late && s.hazard_hit == 0 && s.music_paused == 0) hud::print_status_values(s);
    s.sound.call(sound_driver::music_entry, warp_music, 0, 0, false);
    const std::uint64_t wait =
        s.warp_timing.empty() ? warp_wait_default : s.warp_timing.front().wait;
    s.main = main_line::Warp{warp_phase::Wait{wait}};
}

// What normal play checks each time the dispatcher finds `main` in Loop.
void check_normal_play(GameState& s) {
    hud::flush_deferred_stores(s);
    if (s.en.flag_157e != 0) {
        reach_ending(s);
        return;
    }
    if (s.st_2169 != 0) {
        begin_warp(s);
        return;
    }
    if (s.st_046d != 0) {
        s.play_music_7();
        clear_screen(s);
        s.main = main_line::StageExit{exit_phase::Cleared{}};
        s.bonus_ran = true;
        return;
    }
    // Kept: while a sprite swap waits for its start the game skipped the status values when
    // the held item and the swapped set disagree.
    const bool swap_waiting = s.redraw_pending != 0 && s.zp_1d == 0 &&
                              (s.anim_counter == 0) != sprite_swap::swapped_in(s);
    if (s.hazard_hit == 0 && s.music_paused == 0 && !swap_waiting) hud::print_status_values(s);
    // A hit inside the bonus room starts no death.
    if (s.hazard_hit != 0 && wrap8(s.st_0457 + s.st_0464) == 0) {
        s.start_death();
        return;
    }
    if (s.st_0457 != 0) {
        s.check_bonus_entry();
        if (!std::holds_alternative<main_line::Loop>(s.main)) return;
    }
    s.begin_sprite_swap();
}

bool is_wait_zero(const DeathArcPhase& phase) {
    const auto* wait = std::get_if<death_arc_phase::Wait>(&phase);
    return wait != nullptr && wait->frames_left == 0;
}

// Whether a bonus step runs in this dispatcher call: the first, or the second when late.
bool in_this_call(const GameState& s, bool late) { return s.main_gap == (late ? 2 : 1); }

void dispatch_bonus(GameState& s, const BonusPhase& phase) {
    if (std::holds_alternative<bonus_phase::SlotWait>(phase)) {
        if (s.bonus_ran) return;
        s.step_bonus(phase);
        const MainLine waiting = main_line::Bonus{bonus_phase::SlotWait{}};
        if (s.main != waiting) s.bonus_ran = true;
        return;
    }
    if (std::holds_alternative<bonus_phase::Rise>(phase)) {
        // The rise is offered to both calls; it moves only on a drawn frame.
        s.step_bonus_rise();
        return;
    }
    if (s.bonus_ran || !s.bonus_timing_test(phase)) return;
    if (!in_this_call(s, s.bonus_swap_late(phase))) return;
    s.bonus_ran = true;
    s.step_bonus(phase);
}

// The pass flag of a restart phase: the sequence's steps by tail_pre, the banner's last step
// by end_pre.
bool restart_pass_flag(const StageTiming& t, const RestartPhase& phase) {
    const auto* banner = std::get_if<restart_phase::Banner>(&phase);
    if (banner == nullptr) return t.tail_pre;
    const std::uint64_t n = t.banner_steps.size();
    if (banner->left == 0) return banner->step + 1 < n ? t.tail_pre : t.end_pre;
    return banner->step >= n ? t.end_pre : t.tail_pre;
}

void pass_bonus(GameState& s, const BonusPhase& phase, bool pre) {
    using namespace bonus_phase;
    if (std::holds_alternative<SlotWait>(phase) || std::holds_alternative<Sync>(phase) ||
        std::holds_alternative<Rise>(phase) || std::holds_alternative<FinSync>(phase) ||
        phase == BonusPhase{Fin{0}}) {
        return;
    }
    const BonusTiming b = s.current_bonus_timing();
    if (phase == BonusPhase{DecompBack{0}}) {
        if (pre && !s.bonus_ran && b.ret_early) {
            s.bonus_ran = true;
            s.step_bonus(phase);
        }
        return;
    }
    bool flag = s.timing.tail_pre;
    if (const auto* swap = std::get_if<Swap>(&phase)) {
        const bool early = swap->back ? b.ret_swap_early : b.swap_early;
        const auto& list = swap->back ? b.ret_swap : b.swap;
        if (early && swap->chain < list.size() &&
            list[static_cast<std::size_t>(swap->chain)].first >= bonus_swap_cells) {
            flag = true;
        }
    }
    if (pre != flag || s.bonus_ran || s.bonus_timing_test(phase)) return;
    s.bonus_ran = true;
    s.step_bonus(phase);
}

}  // namespace

// The dispatcher of the main line, called after the interrupt frame (main_gap 1) and after
// the main logic (main_gap 2).
void GameState::dispatch_main_line() {
    // Each handler gets a copy of its state, since the step replaces `main`; `main` itself is
    // not copied (a sprite swap holds its plan).
    const MainLine& now = main;
    if (std::holds_alternative<main_line::Loop>(now)) {
        check_normal_play(*this);
    } else if (const auto* arc = std::get_if<main_line::DeathArc>(&now)) {
        const StageTiming& r = detail::restart_record(*this);
        if (is_wait_zero(arc->phase) && !bonus_ran && (r.tail_mid || r.end_after_copy != 0)) {
            bonus_ran = true;
            step_death_arc(main_line::DeathArc(*arc));
        }
    } else if (std::holds_alternative<main_line::DeathEnd>(now)) {
        if (main_gap == 2 && detail::restart_record(*this).end_after_copy != 0) {
            main = main_line::Loop{};
            finish_death();
        }
    } else if (const auto* restart = std::get_if<main_line::Restart>(&now)) {
        if (restart->phase == RestartPhase{restart_phase::Setup{0}} && !bonus_ran) {
            bonus_ran = true;
            enter_main_line(RestartPhase(restart->phase));
        }
    } else if (const auto* exit = std::get_if<main_line::StageExit>(&now)) {
        if (exit->phase == ExitPhase{exit_phase::Final{0}} && !bonus_ran) {
            const ExitTiming e = current_exit_timing();
            if (in_this_call(*this, e.final_late && !e.final_pre)) {
                bonus_ran = true;
                step_stage_exit(ExitPhase(exit->phase));
            }
        }
    } else if (const auto* timeout = std::get_if<main_line::Timeout>(&now)) {
        const auto& state = timeout->state;
        if (!bonus_ran &&
            (!state || (state->second == 0 && state->first + 1 >= timeout_steps(*this)))) {
            bonus_ran = true;
            step_timeout(StepWait(state));
        }
    } else if (const auto* warp = std::get_if<main_line::Warp>(&now)) {
        if (warp->phase == WarpPhase{warp_phase::Wait{0}} && !bonus_ran) {
            bonus_ran = true;
            step_warp(WarpPhase(warp->phase));
        }
    } else if (const auto* bonus = std::get_if<main_line::Bonus>(&now)) {
        dispatch_bonus(*this, BonusPhase(bonus->phase));
    }
    // DeathLate, SpriteSwap and Ending have nothing to do here.
}

// The main line's pass before the interrupt frame (pre) or after the frame.
void GameState::run_main_line_pass(bool pre) {
    const MainLine& now = main;
    const bool tail_pre = timing.tail_pre;
    if (const auto* arc = std::get_if<main_line::DeathArc>(&now)) {
        const auto* wait = std::get_if<death_arc_phase::Wait>(&arc->phase);
        if (wait == nullptr) return;
        const StageTiming& r = detail::restart_record(*this);
        const bool dispatcher_owns =
            (r.end_after_copy != 0 || r.tail_mid) && wait->frames_left == 0;
        if (pre == r.tail_pre && !bonus_ran && !dispatcher_owns) {
            bonus_ran = true;
            step_death_arc(main_line::DeathArc(*arc));
        }
    } else if (const auto* restart = std::get_if<main_line::Restart>(&now)) {
        const RestartPhase& phase = restart->phase;
        if (std::holds_alternative<restart_phase::Sync>(phase)) return;
        if (pre == restart_pass_flag(timing, phase) && !bonus_ran &&
            phase != RestartPhase{restart_phase::Setup{0}}) {
            bonus_ran = true;
            enter_main_line(RestartPhase(phase));
        }
    } else if (const auto* exit = std::get_if<main_line::StageExit>(&now)) {
        const ExitPhase& phase = exit->phase;
        if (phase == ExitPhase{exit_phase::Final{0}}) return;
        bool runs = pre == tail_pre;
        if (std::holds_alternative<exit_phase::Cleared>(phase) &&
            current_exit_timing().clear_late) {
            runs = !pre;
        }
        if (runs && !bonus_ran) {
            bonus_ran = true;
            step_stage_exit(ExitPhase(phase));
        }
    } else if (const auto* timeout = std::get_if<main_line::Timeout>(&now)) {
        const auto& state = timeout->state;
        if (pre == tail_pre && !bonus_ran && state &&
            (state->second > 0 || state->first + 1 < timeout_steps(*this))) {
            bonus_ran = true;
            step_timeout(StepWait(state));
        }
    } else if (const auto* warp = std::get_if<main_line::Warp>(&now)) {
        if (pre == tail_pre && !bonus_ran && warp->phase != WarpPhase{warp_phase::Wait{0}}) {
            bonus_ran = true;
            step_warp(WarpPhase(warp->phase));
        }
    } else if (const auto* bonus = std::get_if<main_line::Bonus>(&now)) {
        pass_bonus(*this, BonusPhase(bonus->phase), pre);
    } else if (const auto* swap = std::get_if<main_line::SpriteSwap>(&now)) {
        const auto& progress = swap->plan.progress;
        if (pre == tail_pre && !bonus_ran && swap->n + 1 < progress.size() &&
            progress[static_cast<std::size_t>(swap->n + 1)] < sprite_swap::half_steps) {
            bonus_ran = true;
            step_sprite_swap();
        }
    } else if (std::holds_alternative<main_line::Ending>(now)) {
        if (pre == tail_pre && !bonus_ran) {
            bonus_ran = true;
            step_ending();
        }
    }
    // Loop, DeathLate and DeathEnd have nothing to do in a pass.
}

// The end of a death: the time-out, a restart while lives are left, else the player is out.
void GameState::finish_death() {
    if (death_kind_157f == time_ran_out) {
        main = main_line::Timeout{std::nullopt};
        return;
    }
    if (lives_c64 < 0x80) {
        restart_stage();
        return;
    }
    players::mark_out(*this, players::out_of_lives);
}

// One step of the progressive sprite swap, to the plan's next target; the last completes it.
void GameState::step_sprite_swap() {
    auto* swap = std::get_if<main_line::SpriteSwap>(&main);
    morvi::check(swap != nullptr, "a sprite-swap step runs during a sprite swap");
    const auto& progress = swap->plan.progress;
    const std::uint64_t next = swap->n + 1;
    const std::uint64_t target =
        next < progress.size() ? progress[static_cast<std::size_t>(next)] : sprite_swap::half_steps;
    swap_sprites(target);
    if (target < sprite_swap::half_steps) {
        swap->n = next;
        return;
    }
    sprite_swap::complete(*this);
    flag_0431 = 0;
    main = main_line::Loop{};
    if (music_paused == 0 && hazard_hit == 0) hud::print_status_values(*this);
}

// Music 7 of the death, the stage exit and the last stage exit of the end-of-game object, unless
// it already plays.
void GameState::play_music_7() {
    if (music_track_1527 == death_music) return;
    music_track_1527 = death_music;
    sound.call(sound_driver::music_entry, death_music, 0, 0, false);
    sound_requests.emplace_back(death_music, sound_ticks);
}

namespace players {

std::uint8_t& out_mark(GameState& s, std::size_t player) {
    morvi::check(state::out_marks + player < s.player_save.size(), "the player is 0 or 1");
    return s.player_save[state::out_marks + player];
}

void mark_out(GameState& s, std::uint8_t mark) {
    out_mark(s, s.player) = mark;
    if (out_mark(s, 0) != 0 && out_mark(s, 1) != 0) {
        s.game_over = true;
    } else if (s.hold_for_high_score) {
        s.high_score_due = true;
    } else {
        s.restart_stage();
    }
}

}  // namespace players
