// The frame: one 50 Hz step of a game from one input, with the cheat and stage-skip inputs, the
// screen machine and, in play, the game program's frame around the main line; and the small
// queries that the application and the main line use.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <variant>

#include "detail/movement.hpp"
#include "detail/sprite_swap.hpp"
#include "morvi/base/streams.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"

// The frame's helpers have a namespace of their own inside this file.
namespace {
namespace frame {

constexpr auto last_stage = static_cast<std::uint32_t>(state::stage_count);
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
    detail::reset_movement(s);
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
        morvi::write_stream(morvi::StandardStream::Output,
                            fmt::format("Cheat: God Mode = {}\n", god_mode));
    }
    if (frame::held(input.toggle_infinite_lives)) {
        infinite_lives = !infinite_lives;
        morvi::write_stream(morvi::StandardStream::Output,
                            fmt::format("Cheat: Infinite Lives = {}\n", infinite_lives));
    }
    if (frame::held(input.next_stage) && stage < frame::last_stage) load_stage(stage + 1);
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
