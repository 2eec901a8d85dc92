// The main program from the start of a stage into play: the two ways into a stage, the stage
// set-up with its caption, the choice of the first stage, the player's sprite-set change, one
// pass of the play loop with the menu, and the rooms.
#include <fmt/format.h>

#include "detail/addr.hpp"
#include "detail/flow_states.hpp"
#include "detail/memory_names.hpp"
#include "morvi/engine_c/blocks.hpp"
#include "morvi/engine_c/game.hpp"
#include "morvi/engine_c/music/driver.hpp"
#include "morvi/engine_c/objects.hpp"
#include "morvi/engine_c/player.hpp"
#include "morvi/engine_c/rooms.hpp"
#include "morvi/engine_c/screens.hpp"
#include "morvi/engine_c/text.hpp"

namespace engine_c {

namespace {

using namespace flow_addr;
using flow_states::at;
using flow_states::copy;
using flow_states::cursor;
using flow_states::fill;

constexpr std::uint8_t lda_opcode = 0xa9;
// This is the wait kind that main_loop swaps for a timed delay of 740 while the player is in a
// room.
constexpr std::uint8_t wait_yield = 1;

// The spawner's scans at a stage start, as the per-frame spawner bounds its own: a spawn list
// without an end marker stops the placing instead of going round for ever.
constexpr int spawn_scan_cap = 1024;
// It bounds the members placed for one spawn-list entry, so a run of spawn_next codes of 1 ends.
constexpr int spawn_member_cap = 256;

// The stage's line of the player and the background colour that the player's colour avoids.
void stage_colours(EngineCMachine& m) {
    m.vic[vic_reg::background_d021] = m.ram(stage_background_0109);
    // The player colour byte at $3608 is 6 unless the background's low nibble is 6, then it is 0.
    // A background of 0x16 gives 0; one of 0x0e gives 6.
    m.set_ram(player_colours_3608, (m.vic[vic_reg::background_d021] & 0x0f) == 6 ? 0 : 6);
}

void unreachable(EngineCMachine& m, const std::string& text) {
    // Only the first failure text is kept; later ones leave it as it is.
    if (!m.failure) m.failure = text;
}

}  // namespace

namespace flow_states {

void stage_next(MainProgram& p, EngineCMachine& m) {
    // Restart column 0 makes place_player use the first start pair. restarts_0203 is set to 0xff
    // so stage_start's step 0, which adds one, wraps it to 0.
    m.set_ram(restart_column_cbf3, 0);
    m.set_ram(restarts_0203, 0xff);
    // The stage wraps at 256. new_game leaves it at 0, so the first call gives stage 1.
    m.set_ram(stage_00fc, morvi::wrap8(m.ram(stage_00fc) + 1));
    m.set_ram(same_player_02f8, 1);
    p.flow = flow_at(FlowKind::StageStart);
}

void stage_restart(MainProgram& p, EngineCMachine& m) {
    // A restart keeps the stage and the restart column. restarts_0203 grows by one in
    // stage_start's step 0.
    m.set_ram(same_player_02f8, 0);
    p.flow = flow_at(FlowKind::StageStart);
}

void stage_start(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            m.set_ram(restarts_0203, morvi::wrap8(m.ram(restarts_0203) + 1));
            m.set_ram(joystick_routine_8f95, lda_opcode);
            flow::clear_block_slots(m);
            p.display_switch(m, 0);
            return;
        case 1:
            m.clear_screen(false);
            p.burn_cycles(clear_burn, 0x1e67);
            return;
        case 2:
            // Both players out: the game is over.
            if ((m.ram(out_02f5) & m.ram(players_out_02f4)) == 0) {
                // Otherwise switch_player hands over to the other player, and the set-up goes on
                // at step 32.
                flow::switch_player(m);
                p.flow = flow_at(FlowKind::StageStart, 32);
            } else {
                p.flow = start_screen(m);
            }
            return;
        case 32: {
            // A fresh game (no score, stage 1, five lives) may choose its first stage.
            const int fresh = m.ram(score_cbf0) | m.ram(stage_00fc) | m.ram(score_cbf1);
            if (fresh == 1 && m.ram(lives_00fb) == 5) {
                // With the highest stage reached below 2 there is nothing to choose. Otherwise
                // StageSelect runs as a call whose return is step 30.
                if (m.ram(highest_stage_520f) < 2) {
                    flow::stage_lives(m);
                    p.flow = flow_at(FlowKind::StageStart, 31);
                } else {
                    p.call(flow_at(FlowKind::StageSelect), flow_at(FlowKind::StageStart, 30));
                }
            } else {
                p.flow = flow_at(FlowKind::StageStart, 31);
            }
            return;
        }
        case 30:
            flow::stage_lives(m);
            p.flow = flow_at(FlowKind::StageStart, 31);
            return;
        case 31:
            // A nonzero value at $0313 replaces the stage and leaves one life. stage_select clears
            // it to 0 when a stage is taken with fire.
            if (m.ram(state_0313) != 0) {
                m.set_ram(stage_00fc, m.ram(state_0313));
                m.set_ram(lives_00fb, 1);
            }
            p.burn_cycles(400, 0x1efa);
            p.flow = flow_at(FlowKind::StageStart, 3);
            return;
        case 3:
            screens::reset_for_screen(m);
            screens::clear_tables(m, tables_0204, tables_02a4);
            // ScreenReset runs as a call and returns to step 4.
            p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::StageStart, 4));
            return;
        case 4:
            cursor(m, 17, 7);
            // The current-player byte is used directly as a message number, followed by messages 2
            // and 3 and the stage number, from column 17 of row 7.
            text::print_message(m, m.ram(current_player_02e1));
            text::print_message(m, 2);
            text::print_message(m, 3);
            number_at_cursor(m, m.ram(stage_00fc));
            music::call_driver(m.music, music_new_track_5c93, 6);
            // clear_map gets the resume address and step 5 as the step that follows once the map
            // is clear.
            screens::clear_map(p, m, 0x1f24, flow_at(FlowKind::StageStart, 5));
            return;
        case 5:
            m.set_ram(timer_tick_00c9, 40);
            // The stage timer starts from the stage's counter bytes at $0104 and $0105, with the
            // tick count at 40.
            m.set_ram(timer_00ca, m.ram(stage_counter_0104));
            m.set_ram(timer_high_00cb, m.ram(stage_counter_0105));
            // The player's sprite set is matched to the form by a call to PowerSprites that
            // returns to step 6.
            p.call(flow_at(FlowKind::PowerSprites), flow_at(FlowKind::StageStart, 6));
            return;
        case 6:
            cursor(m, 10, 9);
            text::print_message(m, 23);
            p.display_switch(m, 1);
            return;
        case 7:
            p.wait_kind = wait_fire;
            return;
        case 8:
            // After fire, the stage's own track from $0103 replaces track 6.
            music::call_driver(m.music, music_new_track_5c93, m.ram(stage_track_0103));
            p.burn_cycles(560, 0x2845);
            p.flow = flow_at(FlowKind::StageStart, 20);
            return;
        case 20:
            // Step 9, which enables the raster interrupt, is chosen before the game interrupt is
            // installed and the display is turned off.
            p.flow = flow_at(FlowKind::StageStart, 9);
            screens::install_game_irq(m);
            p.display_off_by_scheduler();
            return;
        case 9:
            m.vic[vic_reg::irq_enable_d01a] = 1;
            p.i_flag = false;
            p.flow = flow_at(FlowKind::StageStart, 24);
            return;
        case 24:
            p.flow = flow_at(FlowKind::StageStart, 10);
            p.display_switch(m, 0);
            return;
        case 10:
            m.clear_screen(true);
            p.burn_cycles(clear_burn, 0x1f4d);
            return;
        case 11:
            p.swap_if_swapped(m, flow_at(FlowKind::StageStart, 12));
            return;
        case 12:
            m.set_ram(backdrop_columns_00e1, 5);
            // The three backdrop column bytes from $00E1 get 5, 19 and 31.
            m.set_ram(at(backdrop_columns_00e1, 1), 19);
            m.set_ram(at(backdrop_columns_00e1, 2), 31);
            stage_colours(m);
            flow::reset_backdrop_rows(m);
            m.set_ram(fine_scroll_0067, 7);
            m.set_ram(scroll_pixels_00f8, 0);
            // The window is drawn from the restart column, which is 0 on a new stage.
            screens::draw_window(m, m.ram(restart_column_cbf3));
            p.burn_cycles(17600, 0x1f62);
            return;
        case 13: {
            // The top rows are cleared, but the strip's two settings stay.
            const std::uint8_t a = m.ram(status_d016_32f7);
            const std::uint8_t b = m.ram(status_d023_3301);
            flow::reset_top_rows(m);
            m.set_ram(status_d016_32f7, a);
            m.set_ram(status_d023_3301, b);
            p.burn_cycles(1700, 0x26f2);
            p.flow = flow_at(FlowKind::StageStart, 25);
            return;
        }
        case 25: {
            const std::uint8_t form = m.ram(form_00fd);
            // Forms 1 and 4 set the strip colour to 7 and 5 respectively, with 23 in the $D016
            // copy. Every other form takes the stage colour from $010B and 7.
            if (form == 1 || form == 4) {
                m.set_ram(status_d023_3301, form == 1 ? 7 : 5);
                m.set_ram(status_d016_32f7, 23);
            } else {
                m.set_ram(status_d023_3301, m.ram(stage_colour_010b));
                m.set_ram(status_d016_32f7, 7);
            }
            p.burn_cycles(1800, 0x2658);
            p.flow = flow_at(FlowKind::StageStart, 14);
            return;
        }
        case 14:
            cursor(m, 0, 0);
            print_with_cost(p, m, m.ram(current_player_02e1));
            p.flow = flow_at(FlowKind::StageStart, 21);
            return;
        case 21:
            print_with_cost(p, m, 4);
            p.flow = flow_at(FlowKind::StageStart, 22);
            return;
        case 22:
            cursor(m, 29, 1);
            number_at_cursor(m, m.ram(stage_00fc));
            p.flow = flow_at(FlowKind::StageStart, 15);
            return;
        case 15:
            // A nonzero restart column makes the player start at entry 2, the second coordinate
            // pair of the stage's start table. Entry 0 is the first pair.
            flow::place_player(m, m.ram(restart_column_cbf3) != 0 ? 2 : 0);
            p.wait_kind = wait_player_shown;
            return;
        case 16:
            // The objects of the columns on screen are placed, followed by the cycles that placing
            // costs.
            flow::spawn_first_objects(m);
            p.burn_cycles(4680, 0x35e2);
            p.flow = flow_at(FlowKind::StageStart, 23);
            return;
        case 23:
            m.set_ram(placement_00f6, 0);
            // Placement and the inactive flag are cleared just before the main loop takes over.
            m.set_ram(inactive_0020, 0);
            p.flow = flow_at(FlowKind::MainLoop);
            return;
        default:
            unreachable(m, "internal error: entered unreachable code");
            return;
    }
}

void stage_select(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            // The offered stage starts at 1.
            m.set_ram(state_0313, 1);
            return;
        case 1:
            // The fire that started the game is let go first.
            if (m.joystick & 0x10) {
                p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::StageSelect, 2));
            } else {
                p.flow = flow_at(FlowKind::StageSelect, 1);
                p.yield();
            }
            return;
        case 2:
            p.display_switch(m, 1);
            return;
        case 3:
            cursor(m, 17, 9);
            text::print_message(m, m.ram(current_player_02e1));
            copy(m, select_text_49a2, screen_c9eb, 18);
            return;
        case 4: {
            const std::uint8_t s = m.ram(state_0313);
            cursor(m, 19, 14);
            number_at_cursor(m, s);
            // The cost depends on the stage number's size. Below 10 it is 82187; otherwise it is
            // tens times 5 plus 80907, so stage 12 costs 80912.
            p.burn_cycles(s < 10 ? 82187 : (s / 10) * 5 + 80907, tally_resume);
            return;
        }
        case 5: {
            // Directions are active low. Only_down, with only bit 1 clear, lowers the stage but
            // not below 1. Only_up, with only bit 0 clear, raises it but not past $520F. Any other
            // pattern yields and polls step 5 again.
            const std::uint8_t j = m.joystick & 0x7f;
            const std::uint8_t s = m.ram(state_0313);
            constexpr std::uint8_t only_down = 0x7d;
            constexpr std::uint8_t only_up = 0x7e;
            if (!(m.joystick & 0x10)) {
                // Fire takes the shown stage into stage_00fc, clears $0313 and the screen; the
                // step after the burn returns to the caller.
                m.set_ram(stage_00fc, s);
                m.set_ram(state_0313, 0);
                m.clear_screen(false);
                p.burn_cycles(clear_burn, 0x4973);
                return;
            }
            if (j == only_down && s != 1) {
                m.set_ram(state_0313, morvi::wrap8(s - 1));
                p.flow = flow_at(FlowKind::StageSelect, 4);
            } else if (j == only_up && s + 1 <= m.ram(highest_stage_520f)) {
                m.set_ram(state_0313, morvi::wrap8(s + 1));
                p.flow = flow_at(FlowKind::StageSelect, 4);
            } else {
                p.flow = flow_at(FlowKind::StageSelect, 5);
                p.yield();
            }
            return;
        }
        default:
            // This returns to the step the caller gave, step 30 of stage_start.
            p.rts(m);
            return;
    }
}

void power_sprites(MainProgram& p, EngineCMachine& m) {
    // Steps come from p.flow.step, not next_piece, so each step sets the next one itself.
    switch (p.flow.step) {
        case 0: {
            m.set_ram(power_sprites_02db, 0);
            // The sprite set in place: the power form's blocks start with 124.
            const bool power_set = m.ram(sprite_block_ed04) == 124;
            const bool powered = m.ram(form_00fd) != 0;
            // When the form test and the sprite-set test agree, the sets are swapped in steps 1
            // and 2 and the player is lifted at the end. When they differ, only the player colours
            // are set before returning.
            if (powered == power_set) {
                // Effect request 4 is raised only for a nonzero form.
                if (powered) m.set_ram(effect_request_00d5, 4);
                m.set_ram(form_sprite_001d, 0xff);
                m.set_ram(inactive_0020, 0xff);
                m.set_ram(frame_0080, 243);
                m.set_ram(frame_0082, 244);
                m.set_ram(frame_0081, 245);
                // Multicolour is cleared on sprites 0-2 only; the other five bits stay.
                m.vic[vic_reg::sprite_multicolour_d01c] &= 0xf8;
                m.set_ram(player_colour_00dc, 1);
                m.set_ram(player_top_gap_3543, 0xfe);
                m.set_ram(player_middle_gap_3548, 3);
                p.burn_cycles(245274, tally_resume);
                p.flow = flow_at(FlowKind::PowerSprites, 1);
                return;
            }
            flow::set_player_colours(m);
            p.rts(m);
            return;
        }
        case 1:
            // The cost is 1650 cycles per count from swap_sprite_blocks. Step 2 charges 8700 per
            // mirrored sprite, so 3 sprites burn 26100.
            p.burn_cycles(static_cast<std::int64_t>(screens::swap_sprite_blocks(m)) * 1650, 0x3676);
            p.flow = flow_at(FlowKind::PowerSprites, 2);
            return;
        case 2:
            p.burn_cycles(static_cast<std::int64_t>(screens::mirror_sprites(m)) * 8700, 0x36b5);
            p.flow = flow_at(FlowKind::PowerSprites, 3);
            return;
        default:
            flow::lift_player(m);
            p.rts(m);
            return;
    }
}

void main_loop_power(MainProgram& p, EngineCMachine& m) {
    m.set_ram(inactive_0020, 0);
    m.set_ram(status_request_02da, 0);
    p.flow = flow_at(FlowKind::MainLoop);
}

namespace {

// The menu that the raster interrupt opens over the top rows.
void menu_pass(MainProgram& p, EngineCMachine& m) {
    // Bit 7 of $0096 asks for the menu to be drawn. The glyph block is copied, 200 cells from
    // $C800 (five rows) are cleared, and message 17 is printed.
    if (m.ram(menu_redraw_0096) & 0x80) {
        flow::copy_glyph_block(m, charset_c000, glyph_block_b410);
        fill(m, screen_c800, 200, 0);
        m.set_ram(status_d016_32f7, 7);
        cursor(m, 6, 0);
        text::print_message(m, 17);
        std::uint8_t last = 3;
        // Save and quit is offered only at the stage's restart column.
        if (m.ram(map_column_0021) != morvi::wrap8(m.ram(restart_column_cbf3) + 39)) {
            // spawn_first_objects leaves map_column_0021 at the restart column plus 39, so the
            // fourth line stays while the map is where the stage began. Otherwise message 19 goes
            // on row 4 and the last line becomes 2.
            cursor(m, 6, 4);
            text::print_message(m, 19);
            last = 2;
        }
        m.set_ram(last_line_00df, last);
        m.set_ram(menu_redraw_0096, 0);
        flow::decide(p, m);
        return;
    }
    const std::uint8_t j = m.ram(joystick_0031);
    // Only a change of the joystick byte against $02D9 moves the marked line, so a held direction
    // moves it once.
    if (j != m.ram(menu_joystick_02d9)) {
        m.set_ram(menu_joystick_02d9, j);
        const std::uint8_t s = m.ram(menu_line_0097);
        if (j & 0x01) {
            if (s != 0) {
                m.set_ram(menu_line_0097, morvi::wrap8(s - 1));
                // colour_row gives the line that was marked, s, colour 3.
                flow::colour_row(m, s, 3);
                flow::decide(p, m);
                return;
            }
        } else if (j & 0x02) {
            if (s < m.ram(last_line_00df)) {
                m.set_ram(menu_line_0097, morvi::wrap8(s + 1));
                flow::colour_row(m, s, 3);
                flow::decide(p, m);
                return;
            }
        }
    }
    const std::uint8_t s = m.ram(menu_line_0097);
    if (!(s & 0x80) && m.ram(fire_0032) != 0) {
        switch (s) {
            case 0:
                m.set_ram(menu_line_0097, 0xff);
                flow::decide(p, m);
                return;
            case 1:
                player::kill(m, 0xfe);
                flow::decide(p, m);
                return;
            case 2:
                p.flow = start_screen(m);
                return;
            default:
                p.flow = flow_at(FlowKind::SaveQuit);
                return;
        }
    }
    flow::decide(p, m);
}

// The raster line of the step now, and whether the machine's line lies before it in the
// frame's order (lines counted from 65).
void catch_up_sprites(MainProgram& p, EngineCMachine& m) {
    // At 63 cycles per line, p.now maps to a line offset by 65 and wrapped at 312. For p.now 630
    // the line is 75.
    const auto line = static_cast<std::uint16_t>((p.now / 63 + 65) % 312);
    const int target = line >= 65 ? line - 65 : line + 247;
    if ((m.raster_line + 247) % 312 < target) {
        m.sprites.step_line(line, m.vic, m.music.mem);
        m.raster_line = line;
    }
}

}  // namespace

void main_loop(MainProgram& p, EngineCMachine& m) {
    // A stage-clear request takes the pass before anything else.
    if (m.ram(stage_clear_02d3) != 0) {
        p.flow = flow_at(FlowKind::StageClear);
        return;
    }
    if (m.ram(stage_exit_0098) != 0) {
        // Outside a room, stages below 14 go to stage-clear step 20 with the stage kept in $CBF7,
        // and later stages go to step 10. Inside a room, only the room exit is set to 0xff and the
        // pass goes on.
        if (m.ram(room_state_00c8) == 0) {
            const std::uint8_t s = m.ram(stage_00fc);
            if (s < 14) {
                m.set_ram(shown_stage_cbf7, s);
                p.flow = flow_at(FlowKind::StageClear, 20);
            } else {
                p.flow = flow_at(FlowKind::StageClear, 10);
            }
            return;
        }
        m.set_ram(room_exit_02e0, 0xff);
    }
    if (m.ram(menu_mode_0095) != 0) {
        menu_pass(p, m);
        return;
    }
    // This is a signed test: 1-127 redraws the top rows and player line here and clears the
    // request. Values with bit 7 set are left for menu_pass.
    if (morvi::as_signed(m.ram(menu_redraw_0096)) > 0) {
        flow::reset_top_rows(m);
        flow::draw_player_line(m);
        m.set_ram(menu_redraw_0096, 0);
    }
    blocks::update_hud(m);
    if (m.ram(room_state_00c8) == 0) {
        flow::decide(p, m);
        return;
    }
    // Result 1 is play inside the room. Results 2 and 3 call the room flow at steps 20 and 30, and
    // any other result at step 0; each call returns to step 99, which only calls decide.
    switch (rooms::room_check(m)) {
        case 1: {
            catch_up_sprites(p, m);
            // Collisions are read and cleared before board_lift, so each one is handed over once.
            const std::uint8_t hits = m.sprites.collisions;
            m.sprites.collisions = 0;
            rooms::board_lift(m, hits);
            flow::decide(p, m);
            // In a room the loop waits a short while instead of a whole frame.
            if (p.wait_kind == wait_yield) {
                p.wait_kind = wait_delay;
                p.delay = 740;
            }
            return;
        }
        case 2:
            // The player-shown wait is set before the call to room step 20.
            p.wait_kind = wait_player_shown;
            p.call(flow_at(FlowKind::Room, 20), flow_at(FlowKind::Room, 99));
            return;
        case 3:
            p.call(flow_at(FlowKind::Room, 30), flow_at(FlowKind::Room, 99));
            return;
        default:
            p.call(flow_at(FlowKind::Room, 0), flow_at(FlowKind::Room, 99));
            return;
    }
}

void room(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            // Steps 0 and 30 poll each pass until the block slots are idle. Step 0 then marks the
            // room state 0x80 and turns the display off.
            if (flow::block_slots_idle(m)) {
                m.set_ram(room_state_00c8, 0x80);
                p.display_switch(m, 0);
            } else {
                p.flow = flow_at(FlowKind::Room, 0);
                p.yield();
            }
            return;
        case 1: {
            const std::uint8_t c = m.ram(room_counter_cfff);
            // The room counter runs from 101 to 105. A counter from 100 to 104 gives the next
            // value and anything else gives 101. stage_lives sets it to stage/4 + 100, so stage
            // 5's first room is 102.
            const std::uint8_t v = c >= 100 && c <= 104 ? morvi::wrap8(c + 1) : 101;
            m.set_ram(room_counter_cfff, v);
            m.set_ram(stage_00fc, v);
            screens::clear_map(p, m, 0x3fd9, flow_at(FlowKind::Room, 2));
            return;
        }
        case 2:
            stage_colours(m);
            flow::reset_backdrop_rows(m);
            m.set_ram(fine_scroll_0067, 7);
            m.set_ram(shown_007a, 0);
            screens::swap_window(m);
            p.burn_cycles(35200, 0x3fe7);
            return;
        case 3:
            flow::place_player(m, 0);
            p.wait_kind = wait_player_shown;
            return;
        case 4:
            flow::spawn_first_objects(m);
            m.set_ram(placement_00f6, 0);
            m.set_ram(inactive_0020, 0);
            // The lift is placed after the first objects, with placement and the inactive flag
            // cleared, and the display comes on.
            rooms::place_lift(m);
            p.display_switch(m, 1);
            return;
        case 5:
        case 21:
        case 39:
            p.rts(m);
            return;
        case 20:
            // A raised lift goes on to leave the room at step 30; otherwise the call returns.
            if (rooms::raise_lift(m)) {
                p.flow = flow_at(FlowKind::Room, 30);
            } else {
                p.rts(m);
            }
            return;
        case 30:
            if (flow::block_slots_idle(m)) {
                p.display_switch(m, 0);
            } else {
                p.flow = flow_at(FlowKind::Room, 30);
                p.yield();
            }
            return;
        case 31: {
            // The scroll kept at $012A comes back before the stage is set up again. The display
            // comes on here only when setup_stage returns true.
            m.set_ram(fine_scroll_0067, m.ram(saved_scroll_012a));
            const bool named = screens::setup_stage(m);
            screens::swap_window(m);
            if (named) p.display_switch(m, 1);
            p.burn_cycles(50200, 0x40d4);
            return;
        }
        case 32:
            stage_colours(m);
            flow::reset_backdrop_rows(m);
            p.display_switch(m, 1);
            return;
        case 33:
            screens::clear_map(p, m, 0x40dd, flow_at(FlowKind::Room, 34));
            return;
        case 34:
            rooms::seal_entrance(m);
            p.burn_cycles(600, 0x412c);
            return;
        case 35:
            rooms::restore_stage(m);
            p.burn_cycles(500, 0x4135);
            return;
        case 36:
            m.set_ram(room_003d, 0);
            m.set_ram(stage_exit_0098, 0);
            m.set_ram(inactive_0020, 0);
            m.set_ram(fire_0032, 0);
            m.set_ram(effect_request_00d5, 8);
            m.set_ram(joystick_0031, 1);
            // The room's state bytes are cleared and joystick_0031 is set to 1, with effect
            // request 8, before a fixed cost.
            p.burn_cycles(246534, tally_resume);
            return;
        case 37:
            m.set_ram(joystick_routine_8f95, lda_opcode);
            // The joystick routine byte is patched again and the room state cleared, so main_loop
            // plays the stage; step 39 returns.
            m.set_ram(room_state_00c8, 0);
            p.flow = flow_at(FlowKind::Room, 39);
            return;
        case 99:
            flow::decide(p, m);
            return;
        default:
            unreachable(m,
                        fmt::format("internal error: entered unreachable code: room step {}", n));
            return;
    }
}

void number_at_cursor(EngineCMachine& m, std::uint8_t value) {
    // line_pointer runs before the number is printed, so the number lands at the cursor just set.
    text::line_pointer(m);
    text::print_number(m, value);
}

void print_with_cost(MainProgram& p, EngineCMachine& m, std::uint8_t k) {
    // The cycles are charged before printing, with the cost looked up from the low and high
    // message tables for message k.
    p.burn_cycles(text::message_cost(m, addr::messages_low_23c9, addr::messages_high_23e1, k),
                  print_resume);
    text::print_message(m, k);
    p.switch_after = 1;
}

void clear_and_burn(MainProgram& p, EngineCMachine& m, std::uint16_t resume) {
    m.clear_screen(false);
    p.burn_cycles(clear_burn, resume);
}

}  // namespace flow_states

namespace flow {

void reset_top_rows(EngineCMachine& m) {
    // 80 cells are two 40-column rows. The colour range 0-79 covers the same 80 cells.
    flow_states::fill(m, screen_c800, 80, 0);
    flow_states::fill_colour(m, 0, 79, 7);
    m.set_ram(status_request_02da, 0);
    blocks::update_hud(m);
}

void draw_player_line(EngineCMachine& m) {
    cursor(m, 0, 0);
    text::print_message(m, m.ram(current_player_02e1));
    text::print_message(m, 4);
    cursor(m, 29, 1);
    flow_states::number_at_cursor(m, m.ram(stage_00fc));
}

void place_player(EngineCMachine& m, std::uint8_t entry) {
    // Twelve player bytes from $0014 are zeroed before the start pair is read.
    flow_states::fill(m, player_vars_0014, 12, 0);
    m.set_ram(frame_0080, 195);
    m.set_ram(frame_0082, 196);
    m.set_ram(frame_0081, 197);
    // x is the table byte at entry plus 5, wrapped at 256, so 252 gives 1. y is the next byte.
    // Both copies of each are set.
    const auto x = morvi::wrap8(m.ram(at(stage_starts_010c, entry)) + 5);
    const auto y = m.ram(at(stage_starts_010c, entry + 1));
    m.set_ram(player_x_0070, x);
    m.set_ram(player_x_0073, x);
    m.set_ram(player_y_0078, y);
    m.set_ram(player_y_007b, y);
    m.vic[vic_reg::sprite_shared0_d025] = 10;
    m.vic[vic_reg::sprite_shared1_d026] = 2;
    flow::set_player_colours(m);
}

void spawn_first_objects(EngineCMachine& m) {
    m.set_ram(x_high_0088, 0);
    m.set_ram(shown_007a, 7);
    // In a room, only the x high byte and $007A are set; no objects are spawned.
    if (m.ram(room_state_00c8) != 0) return;
    m.set_ram(placement_00f6, 0xff);
    m.set_ram(map_column_0021, m.ram(restart_column_cbf3));
    // columns_0008 counts down from 38 once per column, and the loop ends when it wraps to 0xff.
    // That happens after 39 columns, with map_column_0021 at the restart column plus 39.
    m.set_ram(columns_0008, 38);
    // The objects of the 39 columns on the screen, column by column.
    for (int scans = 0; scans < spawn_scan_cap; ++scans) {
        const std::uint8_t found = objects::scan_spawn_list(m);
        // A result of 0 scans again. Every scan, whatever it returns, counts against
        // spawn_scan_cap.
        if (found == 0) continue;
        // A result of 1 spawns members until spawn_next returns a code other than 1.
        if (found == 1) {
            for (int members = 0; members < spawn_member_cap; ++members) {
                if (objects::spawn_next(m).code != 1) break;
            }
            continue;
        }
        m.set_ram(map_column_0021, morvi::wrap8(m.ram(map_column_0021) + 1));
        const std::uint8_t left = morvi::wrap8(m.ram(columns_0008) - 1);
        m.set_ram(columns_0008, left);
        if (left & 0x80) return;
    }
}

void stage_lives(EngineCMachine& m) {
    const std::uint8_t s = m.ram(stage_00fc);
    // Stages 9 to 13 set lives to 13 minus the stage, so stage 10 gives 3 and stage 13 gives 0;
    // other stages keep their lives. The room counter is stage/4 + 100, so stage 9 gives 102.
    if (s >= 9 && s <= 13) m.set_ram(lives_00fb, static_cast<std::uint8_t>(13 - s));
    m.set_ram(room_counter_cfff, static_cast<std::uint8_t>(s / 4 + 100));
}

}  // namespace flow

}  // namespace engine_c
