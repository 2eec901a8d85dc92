// The bonus room (a bonus stage exchanged with the play field and back), the warp to a later
// stage, and the stage exit with its time bonus: three sequences of the main line, one
// frame-sized step per call.
#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "detail/addr.hpp"
#include "detail/display_numbers.hpp"
#include "detail/game_image.hpp"
#include "detail/movement.hpp"
#include "detail/play_flag.hpp"
#include "detail/players.hpp"
#include "detail/slots.hpp"
#include "detail/tiles.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/enemy.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/state.hpp"

namespace {

using detail::GameImage;
using morvi::Addr;
using morvi::wrap8;

constexpr std::uint64_t all_steps = std::numeric_limits<std::uint64_t>::max();

// The slot tables that the three sequences empty (items, sparkles, crumbling floor, bounces and
// the bounces' pending restores with their marks), as (first byte, length).
struct SlotGroup {
    std::size_t first;
    std::size_t length;
};
constexpr std::array<SlotGroup, 4> live_slot_groups{{
    {slots::item_state, 8},
    {slots::sparkle_state, 8},
    {slots::crumble_count, 8},
    {slots::bounce_state, 8},
}};
constexpr SlotGroup bounce_restores{slots::bounce_pending, 16};

bool slots_busy(const GameState& s) {
    for (const auto& group : live_slot_groups) {
        for (std::size_t i = 0; i < group.length; ++i) {
            if (slots::at(s, group.first, i) != 0) return true;
        }
    }
    return false;
}

void clear_slot_groups(GameState& s) {
    for (const auto& group : live_slot_groups) {
        for (std::size_t i = 0; i < group.length; ++i) slots::at(s, group.first, i) = 0;
    }
    for (std::size_t i = 0; i < bounce_restores.length; ++i) {
        slots::at(s, bounce_restores.first, i) = 0;
    }
}

void clear_screen(GameState& s) {
    s.screen_ram.fill(0);
    s.color_ram.fill(0);
}

// --- the bonus room ---

// Frames of the sequence and where a room's exit lies.
constexpr std::uint8_t swap_rows = 19;  // chk[2] counts the exchange's rows down from here
constexpr std::uint64_t field_cells = 800;
constexpr std::uint64_t field_columns = 40;
constexpr std::uint64_t field_first_cell = 200;  // the play field starts at screen row 5
constexpr std::uint64_t map_row_length = 256;
constexpr std::uint64_t default_swap_cells = 314;  // cells per call without a recorded budget
constexpr std::uint8_t room_exit_y = 0xd3;
constexpr std::uint8_t room_exit_x_low = 0x0b;
constexpr std::uint8_t rise_step = 2;
constexpr std::uint8_t rise_top_y = 63;
constexpr std::uint8_t room_column = 39;  // the room shows map columns 0..39
constexpr std::uint8_t entering = 0x80;
constexpr std::uint8_t returned = 1;
constexpr std::uint8_t rising = 0xff;
constexpr std::uint8_t player_frozen = 0xff;

// The room's own sprites: three objects on the right, their images and colours.
constexpr std::uint8_t room_sprite_colour = 14;
constexpr std::uint8_t room_x_high_bits = 0xe0;
constexpr std::array<std::uint8_t, 6> room_sprite_xy{14, 233, 38, 233, 62, 233};
constexpr std::array<std::uint8_t, 3> room_sprite_ptrs{0xc7, 0xc8, 0xc9};
constexpr std::uint8_t room_sprites_on = 0xe7;

// The statue cells that the return leaves as a mark of the visit.
constexpr std::uint8_t statue_mark = 0x8f;
constexpr int statue_search = 128;
constexpr std::uint8_t statue_first = 0x52;
constexpr std::uint8_t statue_wrap = 0x54;
constexpr std::uint8_t statue_colour = 8;
constexpr int screen_cells = 1000;

// Where the player stands after the return.
constexpr std::uint8_t return_y = 0xdb;
constexpr std::uint8_t sfx_return = 8;

// The stage choice of the original game: the stage after the second-last has its own room,
// the others cycle through five.
constexpr std::uint32_t ybx_stage_offset = 32;
constexpr std::uint32_t cycle_entry_stage = 32;
constexpr int cycle_first = 34;
constexpr int cycle_last = 38;

std::uint8_t ybx_stage_byte(const YbxState& ybx, std::size_t i) {
    return i < ybx.mem.size() ? ybx.mem[i] : 0xff;
}

// The stage of the room that the player enters now (SlotWait step 2).
std::uint32_t choose_bonus_stage(GameState& s) {
    if (s.engine_b) {
        const GameImage image = detail::game_image();
        if (s.map_column == image.wrapped(addr::bonus_b_column))
            return image.wrapped(addr::bonus_b_stage);
        s.stage_cycle_counter = wrap8(s.stage_cycle_counter + 1);
        if (s.stage_cycle_counter >= image.wrapped(addr::bonus_b_cycle_end) ||
            s.stage_cycle_counter < image.wrapped(addr::bonus_b_cycle_low)) {
            s.stage_cycle_counter = image.wrapped(addr::bonus_b_cycle_start);
        }
        return s.stage_cycle_counter;
    }
    const std::uint32_t o = s.ybx ? ybx_stage_offset : 0;
    if (s.stage == cycle_entry_stage + o) return cycle_entry_stage + 1 + o;
    const int next = s.stage_cycle_counter + 1;
    const int first = cycle_first + static_cast<int>(o);
    const int last = cycle_last + static_cast<int>(o);
    s.stage_cycle_counter = wrap8(next >= first + 1 && next <= last ? next : first);
    return s.stage_cycle_counter;
}

void drop_bonus_timing(GameState& s) {
    if (!s.bonus_timing.empty()) s.bonus_timing.pop_front();
}

void set_bonus(GameState& s, BonusPhase phase) { s.main = main_line::Bonus{phase}; }

// The end of Decomp: the room's colours and sky, and the exchange's first call.
void begin_swap_in(GameState& s) {
    s.map_column = room_column;
    s.set_stage_colours();
    s.setup_hud(0, all_steps);
    s.scroll_fine = 7;
    s.prev_scroll = 7;
    s.flag_0431 = player_frozen;
    s.chk[2] = swap_rows;
    s.swap_state = {};
    s.swap_bonus_screen(0, false);
    set_bonus(s, bonus_phase::Swap{1, false});
}

// The end of DecompBack: the stage as it was, the statue cells, the player at the checkpoint.
void finish_return(GameState& s) {
    s.map_column = s.chk[4];
    if (s.ybx) {
        s.en.vic_bg0 = ybx_stage_byte(*s.ybx, 0);
        s.en.vic_bg1 = ybx_stage_byte(*s.ybx, 1);
        s.vic_bg2 = ybx_stage_byte(*s.ybx, 2);
    }
    s.time_warning = s.chk[4] == 0xff ? 0xff : 0;
    s.st_0457 = returned;

    // The first statue mark near the checkpoint; a stage without one ends the visit here.
    const int base = morvi::word(s.chk[7], s.chk[8]) - addr::screen_ram;
    int at = -1;
    for (int k = 0; k < statue_search; ++k) {
        const int p = base + k;
        if (p >= 0 && p < screen_cells &&
            s.screen_ram[static_cast<std::size_t>(p)] == statue_mark) {
            at = p;
            break;
        }
    }
    if (at < 0) {
        drop_bonus_timing(s);
        s.main = main_line::Loop{};
        return;
    }
    // Each mark of the run becomes the next statue tile.
    for (; at < screen_cells && s.screen_ram[static_cast<std::size_t>(at)] == statue_mark; ++at) {
        s.statue_tile_2040 = wrap8(s.statue_tile_2040 + 1);
        if (s.statue_tile_2040 == statue_wrap) s.statue_tile_2040 = statue_first;
        s.screen_ram[static_cast<std::size_t>(at)] = s.statue_tile_2040;
        s.color_ram[static_cast<std::size_t>(at)] = statue_colour;
    }

    s.restore_saved_sprites();
    s.zp_1d = 0;
    s.zp_1e = 0;
    detail::clear_movement(s);
    s.player_x_low = s.chk[5];
    s.sprite_head_x = s.chk[5];
    s.sprite_dress_x = s.chk[5];
    s.player_y_c64 = return_y;
    detail::place_riders(s);
    set_bonus(s, bonus_phase::FinSync{});
}

void end_bonus(GameState& s) {
    s.joystick_enabled = true;
    s.st_0457 = 0;
    drop_bonus_timing(s);
    s.main = main_line::Loop{};
}

// --- the warp ---

constexpr std::uint64_t warp_text_cell = 374;
constexpr std::uint64_t text_line = 9;
constexpr std::uint64_t warp_name_column = 7;
constexpr std::uint64_t warp_number_position = 28;
constexpr std::uint8_t banner_start_delay = 6;
constexpr std::uint32_t warp_default_step = 2;
constexpr std::uint8_t inverted_step_mark = 0xe9;

WarpTiming current_warp_timing(const GameState& s) {
    return s.warp_timing.empty() ? WarpTiming{} : s.warp_timing.front();
}

// The stage that a warp from the current one leads to (before the stage exit adds one).
std::uint32_t warp_target(const GameState& s) {
    if (s.engine_b) return s.stage + s.engine_b->current.header.warp_step;
    if (rule_variant() != 0) {
        const GameImage image = detail::game_image();
        const std::uint8_t i = wrap8(static_cast<int>(s.stage) - 1);
        std::uint8_t step = image.wrapped(addr::warp_steps, i);
        if (image.wrapped(addr::warp_step_kinds, i) == inverted_step_mark) {
            step = static_cast<std::uint8_t>(~step);
        }
        return wrap8(static_cast<int>(s.stage) + step);
    }
    return s.stage + warp_default_step;
}

void end_warp(GameState& s) {
    if (!s.warp_timing.empty()) s.warp_timing.pop_front();
    s.st_046d = 1;
    s.play_music_7();
    clear_screen(s);
    s.main = main_line::StageExit{exit_phase::Cleared{}};
    s.bonus_ran = true;
}

// The warp banner from step `step` with `left` frames of it still to wait.
void run_warp_banner(GameState& s, const WarpTiming& w, std::uint64_t step, std::uint64_t left) {
    while (true) {
        if (s.joystick_enabled && s.main_fire) {
            end_warp(s);
            return;
        }
        if (left > 0) {
            s.main = main_line::Warp{warp_phase::Banner{step, left - 1}};
            return;
        }
        s.banner_delay = wrap8(s.banner_delay - 1);
        step += 1;
        if (step >= w.steps.size()) {
            end_warp(s);
            return;
        }
        left = w.steps[step];
    }
}

// --- the stage exit ---

constexpr std::uint64_t exit_text_cell = 287;
constexpr std::uint64_t exit_second_text_cell = 367;
constexpr std::uint64_t exit_time_position = 8;
constexpr std::uint64_t exit_score_position = 25;
constexpr std::int32_t second_cost = 1000;        // budget units per counted second
constexpr std::int32_t fast_cost = 8;             // the same while fire is held
constexpr std::uint8_t points_per_second = 0x10;  // BCD: ten points
constexpr auto last_stage = static_cast<std::uint32_t>(state::stage_count);
constexpr std::uint32_t last_stage_b = 99;
constexpr std::uint32_t last_stage_ybx = 255;
constexpr std::size_t stage_name_length = 14;

// The counting loop's sub-steps.
constexpr std::uint8_t sub_second = 0;
constexpr std::uint8_t sub_fast = 1;
constexpr std::uint8_t sub_count = 2;
constexpr std::uint8_t sub_print_time = 3;
constexpr std::uint8_t sub_print_score = 4;

// The budget of a frame added to what is left. A recorded budget comes from a saved game, so
// the sum is held to the 32-bit range instead of overflowing.
std::int32_t add_budget(std::int32_t left, std::int32_t budget) {
    const std::int64_t sum = std::int64_t{left} + budget;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void print_exit_time(GameState& s) {
    const std::array<std::uint8_t, 1> time{s.timer_seconds_low};
    hud::print_bcd_field(s, time, text_line, exit_time_position);
}

void print_exit_score(GameState& s) {
    const std::array<std::uint8_t, 3> score{s.score_bcd[2], s.score_bcd[1], s.score_bcd[0]};
    hud::print_bcd_field(s, score, text_line, exit_score_position);
}

// Whether the stage after the current one exists for engine B: asked of the engine's own
// layout, or of the module's files by name.
bool engine_b_has_stage(const GameState& s, std::uint32_t next) {
    if (next > last_stage_b) return false;
    static const Features no_files;
    const Features& files = s.engine_b->features ? *s.engine_b->features : no_files;
    if (s.engine_b->ruvo) {
        return s.engine_b->ruvo->has_stage_files(files, static_cast<std::uint8_t>(next));
    }
    const GameImage image = detail::game_image();
    std::string pattern;
    pattern.push_back(static_cast<char>('0' + next / 10));
    pattern.push_back(static_cast<char>('0' + next % 10));
    for (std::size_t i = 0; i < stage_name_length; ++i) {
        pattern.push_back(static_cast<char>(image.wrapped(addr::stage_file_name, i)));
    }
    return ruvo::find_file_wildcard(files, pattern).has_value();
}

bool has_next_stage(const GameState& s) {
    if (s.engine_b) return engine_b_has_stage(s, s.stage + 1);
    if (s.ybx) return s.stage < last_stage_ybx;
    return s.stage < last_stage;
}

// The exit's end: the ending, the next stage, or the end of this player's game.
void end_stage_exit(GameState& s, const ExitTiming& e) {
    // Kept: outside the dispatcher the game program reached this point only after the frame's
    // interrupt, so the dispatcher ends it in this frame.
    if (s.main_gap == 0 && !e.final_pre) {
        s.main = main_line::StageExit{exit_phase::Final{0}};
        s.bonus_ran = false;
        return;
    }
    if (!s.exit_timing.empty()) s.exit_timing.pop_front();
    if (s.ck_ending_pending) {
        s.ck_ending_pending = false;
        s.main = main_line::Loop{};
        s.st_046d = 0;
        s.en.flag_157e = 0xff;
        return;
    }
    s.spawn_variant = 0;
    s.st_2169 = 0;
    s.st_046d = 0;
    if (has_next_stage(s)) {
        s.stage += 1;
        s.exit_1579 = true;
        s.main = main_line::Loop{};
        s.restart_stage();
        return;
    }
    // The last stage is done: this player has finished.
    s.main = main_line::Loop{};
    players::mark_out(s, players::finished);
}

void run_exit_final(GameState& s, const ExitTiming& e, std::uint64_t wait) {
    if (wait > 0) {
        s.main = main_line::StageExit{exit_phase::Final{wait - 1}};
    } else {
        end_stage_exit(s, e);
    }
}

// The exit banner from step `step` with `left` frames of it still to wait.
void run_exit_banner(GameState& s, const ExitTiming& e, std::uint64_t step, std::uint64_t left) {
    const auto steps = e.banner_steps.size();
    while (true) {
        if (s.joystick_enabled && s.main_fire && step < steps) {
            end_stage_exit(s, e);
            return;
        }
        if (step >= steps) {
            run_exit_final(s, e, e.final_wait);
            return;
        }
        if (left > 0) {
            s.main = main_line::StageExit{exit_phase::Banner{step, left - 1}};
            return;
        }
        s.banner_delay = wrap8(s.banner_delay - 1);
        step += 1;
        left = step < steps ? e.banner_steps[step] : 0;
    }
}

void start_exit_banner(GameState& s, const ExitTiming& e) {
    s.banner_delay = banner_start_delay;
    run_exit_banner(s, e, 0, e.banner_steps.empty() ? 0 : e.banner_steps[0]);
}

// Whether the count of the time bonus goes on after the low timer digits reached 0: only
// engine B's four-digit timer has more to count.
bool count_goes_on(GameState& s) {
    if (!s.engine_b) return false;
    if (s.engine_b->ruvo) {
        s.timer_seconds_high = wrap8(s.timer_seconds_high - 1);
        return morvi::as_signed(s.timer_seconds_high) >= 0;
    }
    if (s.timer_seconds_high == 0) {
        s.timer_seconds_high = 0x99;
        return false;
    }
    s.timer_seconds_high = morvi::bcd_sub(s.timer_seconds_high, 1, true).value;
    return morvi::as_signed(s.timer_seconds_high) >= 0;
}

// The time bonus: each second of the timer costs budget and gives ten points; the loop stops
// where the frame's budget runs out and resumes there on the next frame.
void count_time_bonus(GameState& s, const ExitTiming& e) {
    while (true) {
        bool second_test = false;
        if (s.exit_sub == sub_second || s.exit_sub == sub_fast) {
            const std::int32_t cost = s.exit_sub == sub_second ? second_cost : fast_cost;
            if (s.exit_acc < cost) break;
            s.exit_acc -= cost;
            second_test = true;
        } else {
            if (s.exit_acc < 0) break;
            if (s.exit_sub == sub_count) {
                s.timer_seconds_low = morvi::bcd_sub(s.timer_seconds_low, 1, true).value;
                bool carry = false;
                for (std::size_t i = 0; i < s.score_bcd.size(); ++i) {
                    const auto sum =
                        morvi::bcd_add(s.score_bcd[i], i == 0 ? points_per_second : 0, carry);
                    s.score_bcd[i] = sum.value;
                    carry = sum.carry;
                }
                if (s.joystick_enabled) {
                    FrameInput input;
                    input.fire = s.main_fire ? 1 : 0;
                    s.read_joystick(input);
                }
                s.exit_sub = s.joystick_fire != 0 ? sub_fast : sub_print_time;
            } else if (s.exit_sub == sub_print_time) {
                print_exit_time(s);
                s.exit_sub = sub_print_score;
            } else {
                print_exit_score(s);
                s.exit_sub = sub_second;
            }
        }
        if (!second_test) continue;
        if (s.timer_seconds_low != 0 || count_goes_on(s)) {
            s.exit_sub = sub_count;
            continue;
        }
        // The count is over.
        if (e.count_wait > 0) {
            s.main = main_line::StageExit{exit_phase::Count{e.count_wait - 1}};
        } else {
            start_exit_banner(s, e);
        }
        return;
    }
    s.main = main_line::StageExit{exit_phase::Bonus{}};
}

}  // namespace

// The bonus-entry test of normal play: the rise out of a room, a checkpoint's
// request for a room, or the player standing at the room's exit.
void GameState::check_bonus_entry() {
    if (st_0464 != 0) {
        set_bonus(*this, bonus_phase::Rise{});
        step_bonus_rise();
    } else if (st_0457 == 0xff) {
        set_bonus(*this, bonus_phase::SlotWait{});
        step_bonus(bonus_phase::SlotWait{});
    } else if (player_y_c64 == room_exit_y && (sprite_x_msb & 1) != 0 &&
               player_x_low >= room_exit_x_low) {
        player_momentum = 0;
        st_0464 = rising;
        flag_0431 = play_flag::player_out_of_play;
        set_bonus(*this, bonus_phase::Rise{});
        step_bonus_rise();
    }
}

void GameState::step_bonus(const BonusPhase& phase) {
    const BonusTiming b = current_bonus_timing();
    if (std::holds_alternative<bonus_phase::SlotWait>(phase)) {
        // The room waits until no tile effect of the stage is running.
        if (slots_busy(*this)) {
            set_bonus(*this, bonus_phase::SlotWait{});
            return;
        }
        clear_slot_groups(*this);
        st_0457 = entering;
        chk[4] = map_column;
        flag_0431 = player_frozen;
        player_momentum = 0;
        stage = choose_bonus_stage(*this);
        // The room's map is built without moving the stage's view.
        const std::uint8_t column = map_column;
        build_stage_map();
        map_column = column;
        if (b.decomp > 0) {
            set_bonus(*this, bonus_phase::Decomp{b.decomp - 1});
        } else {
            begin_swap_in(*this);
        }
    } else if (const auto* decomp = std::get_if<bonus_phase::Decomp>(&phase)) {
        if (decomp->count > 0) {
            set_bonus(*this, bonus_phase::Decomp{decomp->count - 1});
        } else {
            begin_swap_in(*this);
        }
    } else if (const auto* swap = std::get_if<bonus_phase::Swap>(&phase)) {
        if (!swap_bonus_screen(swap->chain, swap->back)) {
            set_bonus(*this, bonus_phase::Swap{swap->chain + 1, swap->back});
            return;
        }
        flag_0431 = 0;
        if (!swap->back) {
            zp_1d = 0;
            zp_1e = 0;
            detail::clear_movement(*this);
            place_player();
            set_bonus(*this, bonus_phase::Sync{});
            return;
        }
        // The stage's own map again; the exchange has put its screen back.
        build_stage_map();
        if (b.ret_decomp > 0) {
            set_bonus(*this, bonus_phase::DecompBack{b.ret_decomp - 1});
        } else {
            finish_return(*this);
        }
    } else if (std::holds_alternative<bonus_phase::Sync>(phase)) {
        // Play goes on inside the room, with its three objects on the right.
        flag_0431 = 0;
        en.vic_mdp &= 7;
        en.vic_mmc &= 7;
        en.vic_col[5] = room_sprite_colour;
        en.vic_col[6] = room_sprite_colour;
        en.vic_col[7] = room_sprite_colour;
        sprite_x_msb |= room_x_high_bits;
        std::copy(room_sprite_xy.begin(), room_sprite_xy.end(), en.spr_xy.begin() + 4);
        std::copy(room_sprite_ptrs.begin(), room_sprite_ptrs.end(), en.spr_ptr.begin() + 2);
        en.vic_me = room_sprites_on;
        en.vic_frame.me = room_sprites_on;
        en.vic_d01e |= enemy::sprite_collisions(*this);
        main = main_line::Loop{};
    } else if (std::holds_alternative<bonus_phase::Rise>(phase)) {
        step_bonus_rise();
    } else if (std::holds_alternative<bonus_phase::Prep>(phase)) {
        // Back to the stage that was left: its colours, then the exchange back.
        stage = chk[0];
        scroll_fine = chk[1];
        set_stage_colours();
        setup_hud(0, all_steps);
        flag_0431 = player_frozen;
        chk[2] = swap_rows;
        swap_state = {};
        swap_bonus_screen(0, true);
        set_bonus(*this, bonus_phase::Swap{1, true});
    } else if (const auto* back = std::get_if<bonus_phase::DecompBack>(&phase)) {
        if (back->count > 0) {
            set_bonus(*this, bonus_phase::DecompBack{back->count - 1});
        } else {
            finish_return(*this);
        }
    } else if (std::holds_alternative<bonus_phase::FinSync>(phase)) {
        joystick_enabled = false;
        flag_0431 = 0;
        sfx_queue = sfx_return;
        joystick_directions = 1;
        joystick_fire = 0;
        if (b.fin_wait > 0) {
            set_bonus(*this, bonus_phase::Fin{b.fin_wait - 1});
        } else {
            end_bonus(*this);
        }
    } else if (const auto* fin = std::get_if<bonus_phase::Fin>(&phase)) {
        if (fin->count > 0) {
            set_bonus(*this, bonus_phase::Fin{fin->count - 1});
        } else {
            end_bonus(*this);
        }
    }
}

// The player rises out of the room, two lines a frame, each time the drawn sprite has caught
// up; at the top the return begins.
void GameState::step_bonus_rise() {
    const std::uint8_t y = player_y_c64;
    if (en.vic_frame.xy[1] == y) {
        move_delta = rise_step;
        player_y_c64 = wrap8(y - rise_step);
        sprite_head_y = wrap8(y - 1);
        sprite_dress_y = y;
        const std::uint8_t raised = wrap8(en.spr_xy[5] - rise_step);
        en.spr_xy[5] = raised;
        en.spr_xy[7] = raised;
        en.spr_xy[9] = raised;
        if (player_y_c64 <= rise_top_y) {
            en.vic_me = 0;
            st_0464 = 0;
            player_momentum = 0;
            scroll_wrap_flag = 0;
            set_bonus(*this, bonus_phase::Prep{});
            return;
        }
    }
    set_bonus(*this, bonus_phase::Rise{});
}

// The exchange of the 20 x 40 play-field cells with the first 40 map columns, resumable at any
// of a cell's three sub-steps; each call does the budget that the recorded run (or the default
// pace) gives it.
bool GameState::swap_bonus_screen(std::uint64_t chain, bool back) {
    const BonusTiming b = current_bonus_timing();
    const auto& budgets = back ? b.ret_swap : b.swap;
    std::uint64_t target = 0;
    std::uint8_t sub_target = 0;
    if (chain < budgets.size()) {
        target = budgets[chain].first;
        sub_target = budgets[chain].second;
    } else {
        target = budgets.empty() ? default_swap_cells * (chain + 1) : field_cells;
    }
    const std::uint64_t last = std::min(target, field_cells);
    std::uint64_t e = std::get<0>(swap_state);
    std::uint8_t g = std::get<1>(swap_state);
    std::uint8_t h = std::get<2>(swap_state);
    std::uint8_t s = std::get<3>(swap_state);
    if (e >= field_cells) return true;
    // Whether the work may go on past the current point.
    const auto more = [&](std::uint8_t after) {
        return e < last || (e == last && sub_target > after);
    };
    if (e < target || (e == target && g < sub_target)) {
        while (true) {
            const std::uint64_t x = field_columns - 1 - e % field_columns;
            const std::uint64_t row = e / field_columns;
            const std::uint64_t t = field_first_cell + field_columns * row + x;
            const std::uint64_t q = map_row_length * row + x;
            morvi::check(t < screen_ram.size() && q < current_map.size(),
                         "the exchanged cells lie inside the screen and the map");
            if (g == 0) {
                h = current_map[q];
                s = screen_ram[t];
                current_map[q] = s;
                g = 1;
                if (!more(1)) break;
            }
            if (g == 1) {
                screen_ram[t] = h;
                g = 2;
                if (!more(2)) break;
            }
            color_ram[t] = detail::tile_colour(*this, h);
            e += 1;
            g = 0;
            h = 0;
            s = 0;
            if (e >= field_cells || !more(0)) break;
        }
    }
    swap_state = {e, g, h, s};
    chk[2] = wrap8(static_cast<int>(swap_rows) - static_cast<int>(e / field_columns));
    return e >= field_cells;
}

// The stage's sprites as the checkpoint saved them.
void GameState::restore_saved_sprites() {
    player_x_low = saved_sprites[0];
    player_y_c64 = saved_sprites[1];
    sprite_head_x = saved_sprites[2];
    sprite_head_y = saved_sprites[3];
    sprite_dress_x = saved_sprites[4];
    sprite_dress_y = saved_sprites[5];
    std::copy(saved_sprites.begin() + 6, saved_sprites.begin() + 16, en.spr_xy.begin());
    sprite_x_msb = saved_sprites[16];
    sprite_0_frame = saved_ptrs[0];
    sprite_1_frame = saved_ptrs[1];
    sprite_2_frame = saved_ptrs[2];
    std::copy(saved_ptrs.begin() + 3, saved_ptrs.end(), en.spr_ptr.begin());
    en.vic_mdp = saved_vic[0];
    en.vic_mmc = saved_vic[1];
    en.vic_me = saved_vic[2];
    for (std::size_t k = 0; k < en.vic_col.size(); ++k) {
        en.vic_col[k] = static_cast<std::uint8_t>(saved_colours[k] & 0x0f);
    }
}

bool GameState::bonus_swap_late(const BonusPhase& phase) const {
    const auto* swap = std::get_if<bonus_phase::Swap>(&phase);
    return swap != nullptr && !swap->back && current_bonus_timing().swap_late;
}

// One step of the warp: the wait, the cleared screen, the texts naming the target, the banner.
void GameState::step_warp(const WarpPhase& phase) {
    const WarpTiming w = current_warp_timing(*this);
    if (const auto* wait = std::get_if<warp_phase::Wait>(&phase)) {
        if (wait->count > 0) {
            main = main_line::Warp{warp_phase::Wait{wait->count - 1}};
            return;
        }
        st_2169 = 0;
        surrounding_tiles[1] = 0;
        flag_0431 = player_frozen;
        clear_screen(*this);
        clear_slot_groups(*this);
        main = main_line::Warp{warp_phase::ToBanner{w.to_banner}};
    } else if (const auto* to_banner = std::get_if<warp_phase::ToBanner>(&phase)) {
        if (to_banner->count > 1) {
            main = main_line::Warp{warp_phase::ToBanner{to_banner->count - 1}};
            return;
        }
        en.vic_bg0 = 0;
        en.vic_me = 0;
        stage = warp_target(*this);
        hud::write_image_text(*this, addr::warp_text, warp_text_cell);
        hud::print_text(*this, player, warp_name_column, text_line);
        // The number shown is that of the stage the exit then leads to.
        warp_stage_id = detail::display_number(*this, std::uint64_t{stage} + 1);
        const std::array<std::uint8_t, 1> shown{warp_stage_id};
        hud::print_bcd_field(*this, shown, text_line, warp_number_position);
        banner_delay = banner_start_delay;
        run_warp_banner(*this, w, 0, w.steps.empty() ? 0 : w.steps[0]);
    } else if (const auto* banner = std::get_if<warp_phase::Banner>(&phase)) {
        run_warp_banner(*this, w, banner->step, banner->left);
    }
}

// One step of the stage exit: the texts, the time bonus at the counting loop's pace, the
// banner, then the next stage, the ending or the end of the player's game.
void GameState::step_stage_exit(const ExitPhase& phase) {
    const ExitTiming e = current_exit_timing();
    if (std::holds_alternative<exit_phase::Cleared>(phase)) {
        clear_slot_groups(*this);
        flag_0431 = player_frozen;
        en.vic_bg0 = 0;
        en.vic_me = 0;
        hud::write_image_text(*this, addr::exit_text, exit_text_cell);
        hud::write_image_text(*this, addr::exit_second_text, exit_second_text_cell);
        print_exit_time(*this);
        print_exit_score(*this);
        exit_acc = e.bonus_carry;
        exit_sub = sub_second;
        exit_acc = add_budget(exit_acc, e.bonus_budget);
        count_time_bonus(*this, e);
    } else if (std::holds_alternative<exit_phase::Bonus>(phase)) {
        exit_acc = add_budget(exit_acc, e.bonus_budget);
        count_time_bonus(*this, e);
    } else if (const auto* count = std::get_if<exit_phase::Count>(&phase)) {
        if (count->count > 0) {
            main = main_line::StageExit{exit_phase::Count{count->count - 1}};
        } else {
            start_exit_banner(*this, e);
        }
    } else if (const auto* banner = std::get_if<exit_phase::Banner>(&phase)) {
        run_exit_banner(*this, e, banner->step, banner->left);
    } else if (const auto* final_wait = std::get_if<exit_phase::Final>(&phase)) {
        run_exit_final(*this, e, final_wait->count);
    }
}
