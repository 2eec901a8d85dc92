// Death, time-out and ending of the main line: the death start with its music and lives, the
// arc of the player's three sprites with the wait after it and the partial variable clear, the
// time-out screen and its wait, and the game-over texts with the ending's wait.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <variant>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/movement.hpp"
#include "detail/play_flag.hpp"
#include "detail/players.hpp"
#include "detail/restart_record.hpp"
#include "detail/slots.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"

namespace {

using main_line::DeathArc;
using morvi::wrap8;
namespace arc_phase = death_arc_phase;

constexpr std::uint8_t death_music = 7;
constexpr std::uint8_t time_out_freeze = 0xff;

// The dying player's three sprite frames.
constexpr std::array<std::uint8_t, 3> dying_frames{0x5a, 0x5b, 0x5c};

// The arc: a table entry of $FF turns the rise into the fall; the drop goes on three lines a
// frame until the drawn sprite passes this line.
constexpr std::uint8_t arc_turn = 0xff;
constexpr std::uint8_t drop_step = 3;
constexpr std::uint8_t arc_bottom = 249;
// Each move of one call normally waits for the next drawn frame; only a run of zero entries
// moves again at once, and no table holds a run this long.
constexpr int arc_moves_per_call = 0x10000;

// The time-out text and where it stands on the screen.
constexpr std::uint64_t time_out_position = 375;
constexpr std::uint8_t time_out_banner_delay = 4;
// The ending: three texts around the player's name, and frames per step of its wait.
constexpr std::uint64_t ending_first_position = 369;
constexpr std::uint64_t ending_name_column = 12;
constexpr std::uint64_t ending_name_row = 9;
constexpr std::uint64_t ending_second_position = 449;
constexpr std::uint64_t ending_third_position = 529;
constexpr std::uint8_t ending_banner_delay = 10;
constexpr std::array<std::uint64_t, 10> ending_steps{22, 23, 23, 23, 23, 23, 22, 23, 23, 24};

// The end-of-death clear walks the game's variable block from entry 45 down; entry X is also
// the object variable 28 + X.
constexpr std::uint8_t clear_first_entry = 45;
constexpr std::size_t clear_object_base = 28;

void set_dying_frames(GameState& s) {
    s.sprite_0_frame = dying_frames[0];
    s.sprite_1_frame = dying_frames[1];
    s.sprite_2_frame = dying_frames[2];
}

// Clears entry x of the variable block and the variable that the game keeps there.
void clear_variable_entry(GameState& s, std::uint8_t x) {
    morvi::check(clear_object_base + x < s.en.v.size(), "the variable block lies in en.v");
    s.en.v[clear_object_base + x] = 0;
    if (x >= 31 && x <= 39) s.surrounding_tile_flags[x - 31u] = 0;
    if (x >= 22 && x <= 30) s.surrounding_tiles[x - 22u] = 0;
    if (x >= 12 && x <= 19) s.dec[x - 12u] = 0;
    switch (x) {
        case 45:
            s.anim_step_timer = 0;
            break;
        // Kept: the game stores 1 here, so the player faces right after the clear.
        case 44:
            s.facing_right = true;
            break;
        case 43:
            s.jump_descent_idx = 0;
            break;
        case 42:
            s.jump_ascent_idx = 0;
            break;
        case 41:
            s.momentum_friction = 0;
            break;
        case 40:
            s.move_delta = 0;
            break;
        case 33:
            s.ground_hit_flag = 0;
            break;
        case 20:
            s.side_tile_flags = 0;
            break;
        case 11:
            s.var_040b = 0;
            s.jump_table_idx = 0;
            break;
        case 10:
            s.player_momentum = 0;
            break;
        case 9:
            s.player_vel_fraction = 0;
            break;
        case 8:
            s.scroll_subpixel = 0;
            break;
        case 7:
            s.jump_subtimer = 0;
            break;
        case 6:
            s.player_move_dir = 0;
            break;
        case 5:
            s.sky_scroll_fine = 0;
            break;
        case 4:
            s.scroll_fine = 0;
            break;
        case 1:
            s.joystick_fire = 0;
            s.redraw_pending = 0;
            break;
        case 0:
            s.joystick_directions = 0;
            break;
        default:
            break;
    }
}

// The partial clear at the end of a split death: the VIC and death variables, then the
// variable block from entry 45 down to the entry after `cut`.
void clear_after_death(GameState& s, std::uint8_t cut) {
    const std::uint8_t last = wrap8(cut + 1);
    s.transform_timer = 0xff;
    s.vic_border = 0;
    s.time_warning = 0;
    s.en.vic_me = 0;
    s.vic_irq_enable = 0;
    s.en.vic_bg0 = 0;
    s.hazard_hit = 0;
    s.is_dying = false;
    s.flag_0431 = 0;
    s.redraw_pending = 0;
    if (last > clear_first_entry) return;
    for (int x = clear_first_entry; x >= last; --x) {
        clear_variable_entry(s, static_cast<std::uint8_t>(x));
    }
}

// The moves of the arc; each leaves the head and dress sprites one and two lines below.
void rise_move(GameState& s, DeathArc& arc) {
    const std::uint8_t v = detail::game_image().wrapped(addr::death_arc, arc.y);
    if (v == arc_turn) {
        // Kept: the turn entry itself is the first fall step, one line up.
        arc.phase = arc_phase::Fall{};
        s.move_delta = v;
        s.player_y_c64 = wrap8(s.player_y_c64 + v);
        return;
    }
    s.move_delta = v;
    s.player_y_c64 = wrap8(s.player_y_c64 - v);
}

void fall_move(GameState& s, const DeathArc& arc) {
    const std::uint8_t v = detail::game_image().wrapped(addr::death_arc, arc.y);
    s.move_delta = v;
    s.player_y_c64 = wrap8(s.player_y_c64 + v);
}

void drop_move(GameState& s) { s.player_y_c64 = wrap8(s.player_y_c64 + drop_step); }

// What a step of the arc does next.
enum class ArcNext { Move, Wait, End };

}  // namespace

// A hit found in normal play: the death's music and lives, then the arc at once or after
// a frame in DeathLate.
void GameState::start_death() {
    death_kind_157f = hazard_hit;
    const StageTiming& record = detail::restart_record(*this);
    // Some runs act on a hit one frame later.
    if (record.death_next) {
        const bool go = death_go;
        death_go = false;
        if (!go) {
            death_hold = true;
            return;
        }
    }
    if (!infinite_lives) lives_c64 = wrap8(lives_c64 - 1);
    // The music start takes longer than the frame: the arc waits for it.
    if (record.death_late) {
        start_music(death_music, *record.death_late);
        main = main_line::DeathLate{};
        death_late_pre = main_gap == 2;
        return;
    }
    if (record.death_step_late == 1 || record.death_step_late == 2) {
        play_music_7();
        flag_0431 = play_flag::player_out_of_play;
        if (record.death_step_late == 1) set_dying_frames(*this);
        main = main_line::DeathLate{};
        death_late_pre = true;
        death_step_only = true;
        death_step_sprites = record.death_step_late == 2;
        return;
    }
    play_music_7();
    flag_0431 = play_flag::player_out_of_play;
    set_dying_frames(*this);
    step_death_arc(DeathArc{});
}

// The arc of a death that waited in DeathLate: the music goes on and the sprites change unless
// the death start did that already.
void GameState::start_late_death_arc() {
    bonus_ran = true;
    if (death_step_only) {
        death_step_only = false;
        if (death_step_sprites) {
            death_step_sprites = false;
            set_dying_frames(*this);
        }
    } else {
        sound.resume();
        flag_0431 = play_flag::player_out_of_play;
        set_dying_frames(*this);
    }
    step_death_arc(DeathArc{});
}

// One step of the death arc: the player rises along the table at $9AEC, falls back
// along it and drops off the screen, one move per drawn frame; then the wait and the end.
void GameState::step_death_arc(const main_line::DeathArc& current) {
    DeathArc arc = current;
    const StageTiming& record = detail::restart_record(*this);
    auto next = ArcNext::Move;
    for (int moves = 0;; ++moves) {
        // Moves of 0 lines are drawn at once, so the game moves on in the same frame; an arc
        // of a changed image that never moves nor turns would do so for ever, and the frame
        // ends at a bound instead.
        if (moves == arc_moves_per_call) {
            main = arc;
            return;
        }
        const std::uint8_t drawn = en.vic_frame.xy[1];
        if (std::holds_alternative<arc_phase::Wait>(arc.phase)) {
            next = ArcNext::Wait;
        } else if (!arc.awaiting_sync) {
            // A fresh arc or one restored mid-move: move with the current index.
            if (std::holds_alternative<arc_phase::Rise>(arc.phase)) {
                rise_move(*this, arc);
            } else if (std::holds_alternative<arc_phase::Fall>(arc.phase)) {
                fall_move(*this, arc);
            } else {
                drop_move(*this);
            }
        } else if (drawn != player_y_c64) {
            // The drawn frame has not caught up with the last move yet.
            main = arc;
            return;
        } else {
            arc.awaiting_sync = false;
            if (std::holds_alternative<arc_phase::Rise>(arc.phase)) {
                ++arc.y;
                rise_move(*this, arc);
            } else if (drawn > arc_bottom) {
                next = ArcNext::End;
            } else if (std::holds_alternative<arc_phase::Drop>(arc.phase)) {
                drop_move(*this);
            } else if (arc.y > 0) {
                --arc.y;
                fall_move(*this, arc);
            } else {
                arc.phase = arc_phase::Drop{};
                move_delta = drop_step;
                arc.y = 0;
                drop_move(*this);
            }
        }
        if (next != ArcNext::Move) break;
        detail::place_riders(*this);
        arc.awaiting_sync = true;
    }

    if (next == ArcNext::End) {
        // Off the screen: the wait after the arc starts.
        const std::uint64_t wait = record.death_wait;
        if (wait != 0) {
            const auto frames = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(wait - 1, std::numeric_limits<std::uint32_t>::max()));
            arc.phase = arc_phase::Wait{frames};
            main = arc;
            return;
        }
    } else {
        const auto& wait = std::get<arc_phase::Wait>(arc.phase);
        if (wait.frames_left > 0) {
            arc.phase = arc_phase::Wait{wait.frames_left - 1};
            main = arc;
            return;
        }
    }

    // The end of the arc.
    flag_0431 = 0;
    player_y_c64 = 0;
    hazard_hit = 0;
    anim_counter = 0;
    if (record.end_after_copy == 2 && main_gap == 1) {
        transform_timer = 0xff;
        time_warning = 0;
        en.vic_me = 0;
    }
    if (record.death_end_split && record.clear_cut) clear_after_death(*this, *record.clear_cut);
    if (record.death_end_split || (record.end_after_copy != 0 && main_gap == 1)) {
        main = main_line::DeathEnd{};
        return;
    }
    main = main_line::Loop{};
    finish_death();
}

// One step of the time-out: the cleared screen with its text at $1622, then a wait of a few
// steps that fire may cut short; then a restart or the end of the player's game.
void GameState::step_timeout(const StepWait& state) {
    static const TimeoutTiming default_timing;
    const auto& steps = (timeout_timing.empty() ? default_timing : timeout_timing.front()).steps;
    const auto step_frames = [&](std::uint64_t i) {
        return i < steps.size() && steps[i] > 0 ? steps[i] - 1 : 0;
    };
    if (!state) {
        // The entry ignores fire.
        screen_ram.fill(0);
        color_ram.fill(0);
        for (const std::size_t table :
             {slots::item_state, slots::sparkle_state, slots::crumble_count, slots::bounce_state,
              slots::bounce_pending, slots::bounce_mark}) {
            for (std::size_t i = 0; i < 8; ++i) slots::at(*this, table, i) = 0;
        }
        flag_0431 = time_out_freeze;
        en.vic_bg0 = 0;
        en.vic_me = 0;
        hud::write_image_text(*this, addr::time_out_text, time_out_position);
        banner_delay = time_out_banner_delay;
        main = main_line::Timeout{std::pair<std::uint64_t, std::uint64_t>{0, step_frames(0)}};
        return;
    }
    const auto [i, wait] = *state;
    if (!(joystick_enabled && main_fire)) {
        if (wait > 0) {
            main = main_line::Timeout{std::pair{i, wait - 1}};
            return;
        }
        banner_delay = wrap8(banner_delay - 1);
        if (i + 1 < steps.size()) {
            main = main_line::Timeout{std::pair{i + 1, step_frames(i + 1)}};
            return;
        }
    }
    // The end: restart with the lives left, or the player is out.
    if (!timeout_timing.empty()) timeout_timing.pop_front();
    main = main_line::Loop{};
    if (lives_c64 < 0x80) {
        restart_stage();
    } else {
        players::mark_out(*this, players::out_of_lives);
    }
}

// One step of the ending's wait: ten steps of about 23 frames, or fire; then the game
// is over.
void GameState::step_ending() {
    bonus_ran = true;
    const auto* ending = std::get_if<main_line::Ending>(&main);
    morvi::check(ending != nullptr, "the ending steps only in the ending");
    if (!ending->state) {
        banner_delay = ending_banner_delay;
        main = main_line::Ending{std::pair<std::uint64_t, std::uint64_t>{0, ending_steps[0]}};
        return;
    }
    const auto [i, wait] = *ending->state;
    if (joystick_enabled && main_fire) {
        main = main_line::Loop{};
        game_over = true;
        return;
    }
    if (wait > 0) {
        main = main_line::Ending{std::pair{i, wait - 1}};
        return;
    }
    banner_delay = wrap8(banner_delay - 1);
    if (i + 1 >= ending_steps.size()) {
        main = main_line::Loop{};
        game_over = true;
        return;
    }
    const std::uint64_t frames = ending_steps[i + 1];
    main = main_line::Ending{std::pair{i + 1, frames > 0 ? frames - 1 : 0}};
}

// The game-over texts of a finished one-player game (at $0B26, $0B3D and $0B54) around the
// player's name; the ending's wait follows.
void GameState::write_ending_texts() {
    hud::write_image_text(*this, addr::ending_text_1, ending_first_position);
    hud::print_text(*this, player, ending_name_column, ending_name_row);
    hud::write_image_text(*this, addr::ending_text_2, ending_second_position);
    hud::write_image_text(*this, addr::ending_text_3, ending_third_position);
    main = main_line::Ending{};
}
