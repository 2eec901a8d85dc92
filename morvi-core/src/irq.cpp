// The game program's raster interrupt, one 50 Hz frame of it: the column copy split around the
// tile and block animations, the main-line hooks, the stage timer, the player's tile contacts,
// hazards, joystick and movement, the player's sprite frames and the end of a column scroll.
#include <algorithm>
#include <array>
#include <cstddef>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/slots.hpp"
#include "detail/tiles.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/features.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/player_move.hpp"
#include "morvi/core/state.hpp"
#include "morvi/core/tileanim.hpp"
#include "morvi/core/wide.hpp"
#include "morvi/extract/builtin_digests.hpp"

namespace {

using morvi::Addr;
using morvi::as_signed;
using morvi::bcd_value;
using morvi::wrap16;
using morvi::wrap8;

// A column copy is complete after this many steps.
constexpr std::uint16_t full_copy = 1600;

// The frame's counters in en.v: the bounce slot being worked, the three-frame cycle, and the
// crumble slot of this frame.
constexpr std::size_t v_bounce_slot = 0;
constexpr std::size_t v_cycle = 1;
constexpr std::size_t v_crumble_slot = 6;
constexpr std::uint8_t cycle_frames = 3;
// Every slot table of particle_slots has eight entries.
constexpr std::uint8_t table_entries = 8;

// A crumbling floor cell shows these screen codes for counts 1, 2 and 3, then is free.
constexpr std::array<std::uint8_t, 3> crumble_codes{0x2e, 0x2f, 0x00};

// The four address tables of particle_slots (low, high) that follow a column scroll.
constexpr std::array<std::pair<std::size_t, std::size_t>, 4> scrolled_tables{{
    {slots::item_low, slots::item_high},
    {slots::sparkle_low, slots::sparkle_high},
    {slots::crumble_low, slots::crumble_high},
    {slots::bounce_low, slots::bounce_high},
}};

// The timer: frames per second after the first, the BCD sum that kills, the fast second.
constexpr std::uint8_t timer_second_frames = 40;
constexpr std::uint8_t timer_kill_sum = 3;
constexpr std::uint8_t timer_kill_sum_b = 0;
constexpr std::uint8_t fast_second_frames = 3;
constexpr std::uint8_t fast_tiles_first = 40;
constexpr std::uint8_t fast_tiles_last = 46;

// The digits of the status line's time and the hundreds digit that the rule variant wraps.
constexpr std::size_t time_hundreds_cell = 74;
constexpr std::size_t time_tens_cell = 75;
constexpr std::size_t time_units_cell = 76;
constexpr std::uint8_t digit_0 = 0x30;
constexpr std::uint8_t digit_9 = 0x39;

// Tiles around the player that the contacts look for.
constexpr std::uint8_t checkpoint_tile = 0x8f;
constexpr std::uint8_t exit_tile = 0xd9;
constexpr std::uint8_t warp_block_tile = 0xf8;
constexpr std::uint8_t crumble_tile_first = 82;
constexpr std::uint8_t crumble_tile_last = 83;
constexpr std::uint8_t deadly_tile_first = 162;
constexpr std::uint8_t deadly_tile_last = 163;

// The restart point's cell lies this far after the head cell.
constexpr int checkpoint_cell_offset = 152;

// Player states of the movement (values of move_state and jump_state).
using player_move::rising;
using player_move::walking_left;

// The effect of a checkpoint.
constexpr std::uint8_t sfx_checkpoint = 8;

// Y limits of the player: falling out of the picture, and the top in a bonus room.
constexpr std::uint8_t fall_out_y = 250;
constexpr std::uint8_t bonus_top_y = 30;
// Engine B reads the surroundings of a player below the screen at this Y.
constexpr std::uint8_t engine_b_low_y = 224;
constexpr std::uint8_t engine_b_read_y = 219;

// Hazard flag bits of a tile, and the held item that makes the lighter hazard harmless.
constexpr std::uint8_t hazard_any = 0x40;
constexpr std::uint8_t hazard_light = 0x20;
constexpr std::uint8_t hazard_item_limit = 6;

// Sprite frames of the player (body; head and dress follow).
constexpr std::uint8_t frames_air_right = 72;
constexpr std::uint8_t frames_air_left = 75;
constexpr std::uint8_t frames_stand_right = 78;
constexpr std::uint8_t frames_stand_left = 81;
constexpr std::uint8_t frames_brake_right = 87;
constexpr std::uint8_t frames_brake_left = 84;
constexpr std::uint8_t frames_walk_right = 48;
constexpr std::uint8_t frames_walk_left = 60;
constexpr std::uint8_t walk_frame_time = 14;
constexpr std::uint8_t walk_steps = 4;
// Engine B's swimming frames.
constexpr std::uint8_t frames_water_first = 96;
constexpr std::uint8_t frames_swim_a = 96;
constexpr std::uint8_t frames_swim_b = 98;
constexpr std::uint8_t frames_swim_b_from = 75;
constexpr std::array<std::uint8_t, 2> swim_a_parts{55, 56};
constexpr std::array<std::uint8_t, 2> swim_b_parts{67, 68};

// Joystick bits as the CIA gives them, set for a pressed direction.
constexpr std::uint8_t joy_up = 0x01;
constexpr std::uint8_t joy_down = 0x02;
constexpr std::uint8_t joy_left = 0x04;
constexpr std::uint8_t joy_right = 0x08;
// Bit 7 marks that the jump start used the up bit.
constexpr std::uint8_t jump_used_up = 0x80;
// Held fire repeats: 128 on the press, then 8 less a frame down to 0.
constexpr std::uint8_t fire_repeat_start = 128;
constexpr std::uint8_t fire_repeat_step = 8;
// JSR, the instruction of the hack's call.
constexpr std::uint8_t jsr_opcode = 0x20;

void set_player_frames(GameState& s, std::uint8_t first) {
    s.sprite_0_frame = first;
    s.sprite_1_frame = wrap8(first + 1);
    s.sprite_2_frame = wrap8(first + 2);
}

// Restores the tiles under the flying diamonds of the bouncing blocks.
void restore_bounce_tiles(GameState& s) {
    for (std::size_t k = 0; k < slots::bounce_slots; ++k) {
        if (slots::at(s, slots::bounce_pending, k) == 0) continue;
        const Addr base = slots::address(s, slots::bounce_low, slots::bounce_high, k);
        s.zp_0e = base;
        s.zp_10 = wrap16(base + wide::colour_offset);
        const std::uint8_t tile = slots::at(s, slots::bounce_saved, k);
        const int offset = slots::at(s, slots::bounce_offset, k);
        wide::store(s, wide::add_offset(s.zp_0e, offset), tile);
        wide::store(s, wide::add_offset(s.zp_10, offset), detail::tile_colour(s, tile));
        slots::at(s, slots::bounce_pending, k) = 0;
    }
}

// One frame of a crumbling floor: slots are visited 7, 6, ..., 0, one per frame.
void step_crumble(GameState& s) {
    auto& slot = s.en.v[v_crumble_slot];
    slot = wrap8(slot - 1);
    if (as_signed(slot) < 0) slot = table_entries - 1;
    auto& count = slots::at(s, slots::crumble_count, slot);
    if (count == 0) return;
    const Addr cell = slots::address(s, slots::crumble_low, slots::crumble_high, slot);
    s.zp_0e = cell;
    if (count <= crumble_codes.size()) {
        wide::store(s, cell, crumble_codes[count - 1u]);
        count = wrap8(count + 1);
    } else {
        count = 0;
    }
}

// The tile and block animations of a frame in play.
void animate_tiles(GameState& s) {
    tileanim::tile_anim_step(s);
    tileanim::sparkle_step(s);
    // Every third frame the bouncing blocks move on.
    auto& cycle = s.en.v[v_cycle];
    cycle = wrap8(cycle - 1);
    if (as_signed(cycle) < 0) {
        cycle = cycle_frames - 1;
        restore_bounce_tiles(s);
        for (int slot = static_cast<int>(slots::bounce_slots) - 1; slot >= 0; --slot) {
            s.en.v[v_bounce_slot] = static_cast<std::uint8_t>(slot);
            tileanim::bounce_step(s, slot);
        }
    }
    tileanim::tile_anim_step(s);
    tileanim::sparkle_step(s);
    step_crumble(s);
}

// The stage timer: one BCD second every 41 frames, death when the digits add up to 3.
void step_stage_timer(GameState& s) {
    if (s.timer_subsecond != 0) {
        --s.timer_subsecond;
        return;
    }
    s.timer_subsecond = timer_second_frames;
    // 0000 counts on to 9999: the borrow out of the top digit is lost.
    const auto low = morvi::bcd_sub(s.timer_seconds_low, 1, true);
    const auto high = morvi::bcd_sub(s.timer_seconds_high, 0, low.carry);
    s.timer_seconds_low = low.value;
    s.timer_seconds_high = high.value;
    s.time = bcd_value(s.timer_seconds_low) + 100u * bcd_value(s.timer_seconds_high);
    // Kept: the game tests the binary sum of the two BCD bytes, so 0102, 0201 and 0300 kill
    // as well as 0003.
    const std::uint8_t kill_sum = s.engine_b ? timer_kill_sum_b : timer_kill_sum;
    if (wrap8(s.timer_seconds_low + s.timer_seconds_high) == kill_sum) {
        s.hazard_hit = 2;
        s.is_dying = true;
    }
    if (as_signed(s.transform_timer) > 0) --s.transform_timer;
}

// The hundreds digit of the time in modules with a rule variant: 99 shown wraps it to 0.
void show_time_hundreds(GameState& s) {
    if (rule_variant() == 0) return;
    if (s.screen_ram[time_tens_cell] == digit_9 && s.screen_ram[time_units_cell] == digit_9) {
        s.ck_hundreds = digit_0;
    }
    s.screen_ram[time_hundreds_cell] = s.ck_hundreds;
    s.color_ram[time_hundreds_cell] = hud::text_colour;
}

// The checkpoint: the restart point of the stage is saved, or the stage's last checkpoint
// ends it. True when the stage ends.
bool touch_checkpoint(GameState& s) {
    const Addr last = s.engine_b ? addr::last_checkpoint_stage_b : addr::last_checkpoint_stage;
    if (detail::game_image().wrapped(last) == s.stage) {
        s.st_046d = 0xff;
        return true;
    }
    s.sfx_queue = sfx_checkpoint;
    s.st_0457 = 0xff;
    s.chk[0] = static_cast<std::uint8_t>(s.stage & 0xff);
    s.chk[1] = s.scroll_fine;
    s.chk[5] = s.player_x_low;
    s.chk[6] = s.player_y_c64;
    const Addr restart_cell =
        wrap16(wide::normal_form(detail::head_cell(s)) + checkpoint_cell_offset);
    s.chk[7] = morvi::lo(restart_cell);
    s.chk[8] = morvi::hi(restart_cell);
    s.saved_sprites = {s.player_x_low,  s.player_y_c64,   s.sprite_head_x,
                       s.sprite_head_y, s.sprite_dress_x, s.sprite_dress_y};
    std::copy(s.en.spr_xy.begin(), s.en.spr_xy.end(), s.saved_sprites.begin() + 6);
    s.saved_sprites[16] = s.sprite_x_msb;
    s.saved_vic = {s.en.vic_mdp, s.en.vic_mmc, s.en.vic_me};
    for (std::size_t i = 0; i < s.saved_colours.size(); ++i) {
        s.saved_colours[i] = static_cast<std::uint8_t>(s.en.vic_col[i] | 0xf0);
    }
    s.saved_ptrs = {s.sprite_0_frame, s.sprite_1_frame, s.sprite_2_frame};
    std::copy(s.en.spr_ptr.begin(), s.en.spr_ptr.end(), s.saved_ptrs.begin() + 3);
    return false;
}

// A crumbling floor tile under the feet in column c (0..2) starts to crumble.
void start_crumble(GameState& s, int column) {
    if (s.st_0457 == 1) return;
    for (int j = table_entries - 1; j >= 0; --j) {
        const auto slot = static_cast<std::size_t>(j);
        if (slots::at(s, slots::crumble_count, slot) != 0) continue;
        const Addr head = detail::head_cell(s);
        slots::set_address(s, slots::crumble_low, slots::crumble_high, slot,
                           wrap16(head + detail::rows_of_four(head) + column));
        slots::at(s, slots::crumble_count, slot) = 1;
        s.collect_diamond();
        return;
    }
}

// The player's tile contacts; they act only in a frame in which the surroundings changed.
// True when the stage ends and the frame's player part is over.
bool check_tile_contacts(GameState& s) {
    const auto& t = s.surrounding_tiles;
    // Standing on these tiles makes every second of the timer four frames long.
    if (t[4] >= fast_tiles_first && t[4] <= fast_tiles_last &&
        s.timer_subsecond >= fast_second_frames) {
        s.timer_subsecond = fast_second_frames;
    }
    const bool unchanged = t == s.prev_tiles;
    s.prev_tiles = t;
    if (unchanged) return false;

    if (t[6] == checkpoint_tile || t[7] == checkpoint_tile || t[8] == checkpoint_tile) {
        return s.st_0457 == 0 && touch_checkpoint(s);
    }
    if (t[4] == exit_tile) {
        if (s.st_0457 != 0) return false;
        s.st_046d = 0xff;
        return true;
    }
    if (t[1] == warp_block_tile) {
        // The warp block, hit from below.
        if (s.st_2169 == 0 && s.jump_state == rising) {
            s.st_2169 = 0xff;
            s.warp_pass_late = true;
            s.zp_0e = wrap16(s.zp_0e - detail::rows_of_four(s.zp_0e));
            s.bump_block(0);
        }
        return false;
    }
    for (int column = 0; column < 3; ++column) {
        const auto tile = t[6 + static_cast<std::size_t>(column)];
        if (tile >= crumble_tile_first && tile <= crumble_tile_last) {
            start_crumble(s, column);
            return false;
        }
    }
    s.collect_diamond();
    return false;
}

// Hazards of the tiles, falling out of the picture, and the top of a bonus room.
void check_hazards(GameState& s) {
    if (s.hazard_hit != 0) return;
    if (s.st_0457 == 0) {
        const auto& t = s.surrounding_tiles;
        const auto& f = s.surrounding_tile_flags;
        const auto middle = static_cast<std::uint8_t>(f[3] | f[4] | f[5]);
        const bool hazard = (middle & hazard_any) != 0 &&
                            ((middle & hazard_light) == 0 || s.anim_counter <= hazard_item_limit);
        const bool hit = s.player_y_c64 >= fall_out_y ||
                         (t[7] >= deadly_tile_first && t[7] <= deadly_tile_last) || hazard;
        if (hit && s.jump_state != rising && !s.god_mode) {
            s.hazard_hit = 0xff;
            s.flag_0431 = 0xff;
            s.spawn_variant =
                s.map_column == 0 ? 2 : static_cast<std::uint8_t>((s.map_column >> 6) & 2);
        }
    } else if (s.st_0457 == 0xff && s.player_y_c64 < bonus_top_y) {
        s.en.vic_me = 0;
    }
}

// Engine B's swimming frames.
void set_swimming_frames(GameState& s, const EngineB& b) {
    const auto swim = [&](std::uint8_t base) {
        const auto lsb = static_cast<std::uint8_t>(s.sprite_0_frame & 1);
        const auto& parts = base == frames_swim_b ? swim_b_parts : swim_a_parts;
        s.sprite_0_frame = static_cast<std::uint8_t>(base | lsb);
        s.sprite_1_frame = parts[0];
        s.sprite_2_frame = parts[1];
    };
    if (s.sprite_0_frame < frames_water_first) {
        swim(s.sprite_0_frame == frames_swim_b_from ? frames_swim_b : frames_swim_a);
    } else if (s.move_state != 0) {
        swim(s.move_state == walking_left ? frames_swim_b : frames_swim_a);
    }
    if (b.water.ladder != 0) {
        s.sprite_0_frame ^= 1;
    } else {
        s.sprite_0_frame |= 1;
    }
}

// Starts the walk cycle: four steps of three frames.
void start_walk_cycle(GameState& s) {
    s.anim_subtimer = wrap8(walk_frame_time - s.momentum_friction);
    s.anim_walking = 0xff;
    s.anim_step_timer = walk_steps;
    const std::uint8_t b = s.facing_right ? frames_walk_right : frames_walk_left;
    s.sprite_0_frame = b;
    s.sprite_1_frame = wrap8(b + 1);
    s.sprite_2_frame = static_cast<std::uint8_t>(b | 2);
}

// The player's sprite frames of the frame.
void set_player_sprite_frames(GameState& s) {
    if (s.engine_b && s.engine_b->water.in_water == 1) {
        set_swimming_frames(s, *s.engine_b);
        return;
    }
    const bool right = s.facing_right;
    if (s.jump_state != 0 || s.airborne_flag != 0) {
        s.anim_walking = 0;
        s.airborne_flag = 0;
        set_player_frames(s, right ? frames_air_right : frames_air_left);
    } else if (s.move_state == 0) {
        s.anim_walking = 0;
        set_player_frames(s, right ? frames_stand_right : frames_stand_left);
    } else if (s.brake_flag != 0) {
        s.anim_walking = 0;
        set_player_frames(s, right ? frames_brake_right : frames_brake_left);
    } else if (s.anim_walking == 0) {
        start_walk_cycle(s);
    } else {
        s.anim_subtimer = wrap8(s.anim_subtimer - 1);
        if (s.anim_subtimer != 0) return;
        s.anim_step_timer = wrap8(s.anim_step_timer - 1);
        if (s.anim_step_timer == 0) {
            start_walk_cycle(s);
            return;
        }
        s.anim_subtimer = wrap8(walk_frame_time - s.momentum_friction);
        set_player_frames(s, wrap8(s.sprite_0_frame + 3));
    }
}

// The end of a column scroll: the slots keep pointing at the same map cells and the next
// frame copies the new column.
void finish_column_scroll(GameState& s) {
    for (const auto& [low, high] : scrolled_tables) {
        for (std::size_t i = 0; i < table_entries; ++i) {
            slots::set_address(s, low, high, i, wrap16(slots::address(s, low, high, i) - 1));
        }
    }
    if (s.music_paused == 0x80) s.map_column = wrap8(s.map_column + 1);
    s.scroll_wrap_flag = 0xfe;
    s.map_column = wrap8(s.map_column + 1);
    s.column_scroll_pending = true;
}

// Whether the game image holds the hack's fire-to-jump routine and its call.
bool has_fire_jump_hack() {
    const auto image = detail::game_image();
    const Addr routine_at = addr::fire_jump_routine;
    const std::array<std::uint8_t, 3> call{jsr_opcode, morvi::lo(routine_at),
                                           morvi::hi(routine_at)};
    const auto at = [&](Addr address, std::size_t size) {
        return image.bytes().subspan(address, size);
    };
    return std::ranges::equal(at(addr::fire_jump_call, call.size()), call) &&
           std::ranges::equal(at(routine_at, digests::fire_jump_routine.size()),
                              digests::fire_jump_routine);
}

}  // namespace

// One frame of the raster interrupt: the steps keep the game's order, which other
// routines and saved games rely on.
void GameState::run_irq_frame(const FrameInput& input) {
    // The copy of a column that scrolled in at the end of the last frame starts.
    if (column_scroll_pending) {
        column_scroll_pending = false;
        scroll_copy_done = 0;
        scroll_copy(std::min(scroll_split_tiles, scroll_split));
    }
    if (en.pause_157d == 0 && flag_0431 != 0xff) animate_tiles(*this);
    scroll_copy(scroll_split);
    if (chain_cut) return;

    // The death waits for its music before the arc starts.
    if (std::holds_alternative<main_line::DeathLate>(main) && !death_late_pre) {
        start_late_death_arc();
    }
    if (main_between_handlers) {
        main_between_handlers = false;
        check_bonus_entry();
    }
    const auto in_slot_wait = [this] {
        const auto* bonus = std::get_if<main_line::Bonus>(&main);
        return bonus != nullptr && std::holds_alternative<bonus_phase::SlotWait>(bonus->phase);
    };
    if (in_slot_wait()) {
        step_bonus(bonus_phase::SlotWait{});
        if (!in_slot_wait()) bonus_ran = true;
    }

    // The scroll of this frame, and the object sprites follow it.
    std::uint8_t delta = 0;
    if (skip_subpixel_inc) {
        skip_subpixel_inc = false;
        delta = transform_step;
    } else {
        scroll_subpixel = static_cast<std::uint8_t>((scroll_subpixel + 1) & 3);
        delta = static_cast<std::uint8_t>((prev_scroll - scroll_fine) & 7);
        transform_step = delta;
        prev_scroll = static_cast<std::uint8_t>(scroll_fine & 7);
    }
    for (int n = 0; n < 5; ++n) {
        auto& x = en.spr_xy[2 * static_cast<std::size_t>(n)];
        if (x < delta) sprite_x_msb ^= static_cast<std::uint8_t>(1u << (3 + n));
        x = wrap8(x - delta);
    }

    const bool player_part = en.pause_157d == 0 && !morvi::bit(flag_0431, 7) && st_046d == 0;
    if (player_part) {
        step_stage_timer(*this);
        show_time_hundreds(*this);
        if (engine_b && player_y_c64 > engine_b_low_y) {
            const std::uint8_t y = player_y_c64;
            player_y_c64 = engine_b_read_y;
            read_surroundings();
            player_y_c64 = y;
        } else {
            read_surroundings();
        }
        if (!check_tile_contacts(*this) && st_046d == 0) {
            check_hazards(*this);
            if (joystick_enabled) read_joystick(input);
            player_move::move_player(*this);
            set_player_sprite_frames(*this);
        }
    }

    // The copy is always complete when the frame ends.
    scroll_copy(full_copy);
    if (scroll_wrap_flag == 0xff) finish_column_scroll(*this);
}

// The joystick of the frame from the input.
void GameState::read_joystick(const FrameInput& input) {
    const bool fire = input.fire != 0 || input.item != 0;
    bool up = input.up != 0 || input.jump != 0;
    // Some hacks let fire jump as well.
    if (fire && has_fire_jump_hack()) up = true;
    const auto bits = static_cast<std::uint8_t>(
        (up ? joy_up : 0) | (input.duck != 0 ? joy_down : 0) | (input.left != 0 ? joy_left : 0) |
        (input.right != 0 ? joy_right : 0));
    // Releasing up clears the jump's mark; fire is never stored here.
    joystick_directions =
        up ? static_cast<std::uint8_t>(bits | (joystick_directions & jump_used_up))
           : static_cast<std::uint8_t>(bits & 0x0e);
    if (!fire) {
        joystick_fire = 0;
    } else if (joystick_fire == 0) {
        joystick_fire = fire_repeat_start;
    } else {
        joystick_fire = static_cast<std::uint8_t>(std::max(joystick_fire - fire_repeat_step, 0));
    }
}
