// The main program outside play: the intro pages with the title's set-up, the title screen
// with its keys, the game-over screen with the high-score table and the name entry.
#include <array>

#include "detail/addr.hpp"
#include "detail/flow_states.hpp"
#include "detail/memory_names.hpp"
#include "morvi/engine_c/game.hpp"
#include "morvi/engine_c/hiscore.hpp"
#include "morvi/engine_c/music/driver.hpp"
#include "morvi/engine_c/player.hpp"
#include "morvi/engine_c/screens.hpp"
#include "morvi/engine_c/text.hpp"

namespace engine_c {

namespace {

using namespace flow_addr;
using flow_states::at;
using flow_states::copy;
using flow_states::cursor;
using flow_states::fill_colour;
using flow_states::start_screen;

constexpr std::uint8_t kernal_in = 0x36;
constexpr std::uint8_t kernal_out = 0x35;
constexpr std::uint8_t display_on_shadow = 0x1b;
constexpr std::uint8_t rts_opcode = 0x60;
constexpr std::uint8_t lda_opcode = 0xa9;
constexpr std::uint8_t lda_zp_opcode = 0xa5;
// stage 16 writes it over the intro call at $1D10.
constexpr std::uint8_t intro_done = 0xad;  // LDA in place of the JSR to the intro
// Written to both keyboard bytes, $00C5 and $00CB, when the score table is shown.
constexpr std::uint8_t no_key = 64;
// This code fills empty name cells. entry_input reads it back as code 0 for the roll.
constexpr std::uint8_t blank_cell = 0x2e;
// Cursor places run from 0 to 10, eleven cells from $CBD7. Typed letters stop advancing at this
// place.
constexpr std::uint8_t end_mark = 10;  // the name entry's last place
// The name entry's piece that stores a typed letter once its glyph has rolled in.
constexpr std::uint8_t typed_store = 2;

// The intro pages: background colour, the message, and the edition's loop that shows them.
struct IntroPage {
    std::uint8_t background;
    int message;  // -1: none
    std::uint16_t resume;
};
constexpr IntroPage page_one{12, 11, 0x11ae};
constexpr IntroPage page_two{5, 15, 0x11c2};
constexpr IntroPage page_three{10, -1, 0x11d0};

// The title music's time before the next page: three seconds and a half of the edition's
// wait loop, cut short by fire.
constexpr std::int64_t title_wait = 3392000;

// The page's message, if any, is printed at the top left. The display comes on, and the clear's
// cycles are charged with the page's resume address.
void intro_page(MainProgram& p, EngineCMachine& m, const IntroPage& page) {
    m.clear_screen(false);
    m.vic[vic_reg::background_d021] = page.background;
    if (page.message >= 0) {
        cursor(m, 0, 0);
        text::print_message(m, static_cast<std::uint8_t>(page.message));
    }
    p.display_switch(m, 1);
    p.burn_cycles(flow_states::clear_burn, page.resume);
}

// The title's data and interrupt, set up once the intro pages are done ($12B0).
void title_setup(MainProgram& p, EngineCMachine& m) {
    copy(m, title_text_0fd8, screen_c800, 19);
    m.set_ram(title_value_cc3f, m.ram(value_00ba));
    // The stored high scores replace the edition's own, once.
    if (p.scores_in) {
        const auto& scores = *p.scores_in;
        // At most 150 bytes are written; a shorter vector leaves the rest of the block unchanged.
        for (std::size_t i = 0; i < scores.size() && i < 150; ++i) {
            m.set_ram(at(score_block_5192, static_cast<int>(i)), scores[i]);
        }
    }
    // The stored scores are cleared even when none were given, so a value given is applied once.
    p.scores_in.reset();
    // With the KERNAL banked out, the RAM vectors at $FFFA and $FFFE set below are the ones the
    // processor uses.
    m.set_ram(addr::cpu_port_0001, kernal_out);
    copy(m, title_text_0feb, screen_c850, 21);
    m.set_ram(form_00fd, 37);
    m.set_ram(collectibles_00fe, 0x99);
    m.set_ram(lives_00fb, 0);
    m.set_ram(pointer_0002, 0);
    m.set_ram_word(nmi_vector_fffa, intro_nmi_1098);
    m.vic[vic_reg::control_d011] = display_on_shadow;
    m.vic[vic_reg::compare_d012] = 0xc8;
    m.set_ram_word(irq_vector_fffe, intro_irq_1088);
    m.vic[vic_reg::irq_enable_d01a] = 0;
    text::print_hex(m, m.ram(form_00fd), 2, 4);
    copy(m, title_text_0fb6, screen_c8a5, 34);
    copy(m, title_text_1000, screen_c8f4, 16);
    p.i_flag = false;
}

// The keyboard as the edition reads CIA 1: the rows whose select bit is 0 pull the columns.
std::uint8_t read_keys(const EngineCMachine& m, std::uint8_t select) {
    // It starts from 0xff and ANDs in the row of each select bit that is 0. Select 0xf7 reads only
    // row 3 and 0x7f only row 7; with no bit clear the result stays 0xff.
    std::uint8_t v = 0xff;
    for (int i = 0; i < 8; ++i) {
        if (!(select & (1 << i))) v &= m.key_matrix[static_cast<std::size_t>(i)];
    }
    return v;
}

void title_keys(MainProgram& p, EngineCMachine& m) {
    constexpr std::uint8_t h_key = 0xdf;
    constexpr std::uint8_t two_key = 0xf7;
    constexpr std::uint8_t one_key = 0xfe;
    // The whole row byte must match, so a second key held in the same row matches none of these.
    if (read_keys(m, 0xf7) == h_key) {
        m.set_ram(out_02f5, 1);
        p.flow = flow_at(FlowKind::GameOver, 10);
        return;
    }
    const std::uint8_t r = read_keys(m, 0x7f);
    // The two key leaves out_02f5 as it is. The one key, or fire with neither key, sets it to 1.
    // With no key and no fire the step yields and runs again.
    if (r == two_key) {
        // Two players: player 2 stays in.
    } else if (r == one_key) {
        m.set_ram(out_02f5, 1);
    } else if (m.ram(fire_0032) == 0) {
        p.flow = flow_at(FlowKind::Title, 9);
        p.yield();
        return;
    } else {
        m.set_ram(out_02f5, 1);
    }
    // The display goes off before the new game's set-up, as the game-over table's new-game exit
    // also does before step 10.
    p.display_switch(m, 0);
}

void new_game(MainProgram& p, EngineCMachine& m) {
    // $8E9F gets the zero-page LDA opcode in place of the RTS that the title wrote there.
    m.set_ram(probe_routine_8e9f, lda_zp_opcode);
    m.set_ram(inactive_0020, lda_zp_opcode);
    m.set_ram(auto_scroll_3705, 0);
    m.set_ram(room_state_00c8, 0);
    // Stage 0 here means stage_next's increment starts player 1 at stage 1. Player 2's stage byte
    // is 1, and both players have 5 lives.
    m.set_ram(stage_00fc, 0);
    m.set_ram(collectibles_00fe, 0);
    m.set_ram(state_0313, 0);
    m.set_ram(stage_p2_02f1, 1);
    m.set_ram(lives_p2_02f3, 5);
    m.set_ram(lives_00fb, 5);
    // A nonzero saved flag sends the flow to the choice between the saved game and a new one.
    p.flow =
        m.ram(saved_flag_5210) != 0 ? flow_at(FlowKind::SavedGame) : flow_at(FlowKind::StageNext);
}

// One step of the name entry: a typed character, else the joystick.
void entry_input(MainProgram& p, EngineCMachine& m) {
    constexpr std::uint8_t return_key = 13;
    constexpr std::uint8_t delete_key = 20;
    // joystick_0031 is cleared first, so a queued byte is handled with no direction set.
    m.set_ram(joystick_0031, 0);
    const std::uint8_t c = m.ram(entry_cursor_0048);
    if (m.byte_queue.empty()) {
        player::read_joystick(m);
        const std::uint8_t f = m.ram(fire_0032);
        if (f != 0) {
            // The first press latches; the next moves to the end mark, and one there ends.
            if (m.ram(entry_latch_004e) != 0) {
                if (c == end_mark) {
                    p.flow = flow_at(FlowKind::Entry, 9);
                    p.wait_kind = flow_states::wait_release;
                    return;
                }
                m.set_ram(entry_cursor_0048, end_mark);
            }
            m.set_ram(entry_latch_004e, f);
            p.wait_kind = flow_states::wait_release;
            return;
        }
        const std::uint8_t j = m.ram(joystick_0031);
        if ((j & 0x7f) == 0) {
            p.yield();
            return;
        }
        // Any direction also sets the latch, so a fire after moving goes straight to the end mark.
        m.set_ram(entry_latch_004e, j & 0x7f);
        const std::uint8_t ch = m.ram(at(name_cells_cbd7, c));
        const std::uint8_t v = ch == blank_cell ? 0 : ch;
        m.set_ram(roll_old_003f, v);
        if (j & 0x03) {
            // The codes run 0, 1-38 and 48-57, round in both directions.
            int w = 0;
            if (j & 0x01) {
                w = v + 1;
                if (w > 57) w = 1;
            } else {
                w = v == 0 ? 57 : v - 1;
            }
            // Up from 38 gives 39, which becomes 48. Down from 48 gives 47, which becomes 38. Up
            // from 57 goes to 1, and down from 0 goes to 57.
            if (w == 39) w = 48;
            if (w == 47) w = 38;
            m.set_ram(roll_new_0041, static_cast<std::uint8_t>(w));
            // Up rolls with direction 0 and down with 1. start_glyph_roll sets step 8, which
            // stores the new code at the cursor without moving it.
            flow::start_glyph_roll(p, m, (j & 0x01) ? 0 : 1);
            return;
        }
        // Left and right act only while bit 7 of $004B is set, and this sets it back to 5. Bit 2
        // moves left, otherwise right. The result must be below 11, so left from 0 (255) and right
        // from 10 (11) are refused.
        if (m.ram(repeat_004b) & 0x80) {
            m.set_ram(repeat_004b, 5);
            const std::uint8_t moved = morvi::wrap8((j & 0x04) ? c - 1 : c + 1);
            if (moved < 11) m.set_ram(entry_cursor_0048, moved);
        }
        p.yield();
        return;
    }
    std::uint8_t k = m.byte_queue.front();
    m.byte_queue.pop_front();
    // Return ends the entry as fire on the end mark does, but without waiting for a release.
    if (k == return_key) {
        p.flow = flow_at(FlowKind::Entry, 9);
        return;
    }
    m.set_ram(entry_latch_004e, 0);
    if (k == delete_key) {
        // The cursor is the next free cell: blank it and roll the one before it away.
        if (c != 11) m.set_ram(at(name_cells_cbd7, c), blank_cell);
        // At place 0 nothing rolls. Otherwise the cursor steps back, the previous cell's code
        // rolls to 0, and step 7 replaces step 8 to blank the cell at the new cursor.
        if (c == 0) return;
        m.set_ram(entry_cursor_0048, morvi::wrap8(c - 1));
        m.set_ram(roll_old_003f, m.ram(at(name_cells_cbd7, c - 1)));
        m.set_ram(roll_new_0041, 0);
        flow::start_glyph_roll(p, m, 0);
        p.flow = flow_at(FlowKind::Entry, 7);
        return;
    }
    bool replaced = false;
    // The replacement table holds 11 pairs, searched from the last one. A replacement with bit 7
    // set drops the key.
    for (int i = 10; i >= 0; --i) {
        if (m.ram(at(replaced_4e51, i)) == k) {
            k = m.ram(at(replacements_4e5c, i));
            if (k & 0x80) return;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // Other keys pass only as 48-57 or 64-91. Those from 64 lose 64, so 65 becomes 1.
        if (k < 48 || k > 91 || (k >= 58 && k <= 63)) return;
        if (k >= 64) k = static_cast<std::uint8_t>(k - 64);
    }
    // The roll runs from code 0 to the typed code.
    m.set_ram(roll_new_0041, k);
    m.set_ram(roll_old_003f, 0);
    flow::start_glyph_roll(p, m, 1);
    // The letter rolls in at the cursor and lands there, as one chosen with the joystick does,
    // so the first typed letter takes the name's first place; the cursor moves on after it.
    p.flow = flow_at(FlowKind::Entry, typed_store);
}

}  // namespace

namespace flow_states {

void intro(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            p.display_off_by_scheduler();
            return;
        case 1:
            m.vic[vic_reg::border_d020] = 0;
            m.vic[vic_reg::background_d021] = 0;
            m.vic[vic_reg::background1_d022] = 5;
            m.vic[vic_reg::background2_d023] = 9;
            m.set_ram(state_009d, 0);
            m.set_ram(state_0291, 0x90);
            // Colour cells 0-575 get 15, and three later bands get 5, 2 and 1. Cells 576-615 and
            // 1022-1023 are not touched.
            fill_colour(m, 0, 575, 15);
            fill_colour(m, 616, 759, 5);
            fill_colour(m, 760, 903, 2);
            fill_colour(m, 904, 1021, 1);
            m.vic[vic_reg::control2_d016] = 0x18;
            m.set_ram(addr::cpu_port_0001, kernal_in);
            m.vic[vic_reg::memory_d018] = 0x20;
            p.display_switch(m, 1);
            return;
        case 2:
        case 8:
        case 11:
            // Steps 2, 8 and 11 wait for fire. Steps 3, 6, 9 and 12 turn the display off before
            // the next change.
            p.wait_kind = wait_fire;
            return;
        case 3:
        case 6:
        case 9:
        case 12:
            p.display_switch(m, 0);
            return;
        case 4:
            m.clear_screen(false);
            // The 576 bytes are 72 glyphs of 8 bytes, copied from $14EF to the character set at
            // $C400.
            copy(m, intro_glyphs_14ef, intro_charset_c400, 576);
            p.burn_cycles(18560, 0x119a);
            return;
        case 5:
            p.swap_if_plain(m, flow_at(FlowKind::Intro, 6));
            return;
        case 7:
            intro_page(p, m, page_one);
            return;
        case 10:
            intro_page(p, m, page_two);
            return;
        case 13:
            intro_page(p, m, page_three);
            return;
        case 14:
            title_setup(p, m);
            p.burn_cycles(20000, 0x12dc);
            return;
        case 15:
            m.set_ram(intro_080c, 10);
            p.burn_cycles(title_wait, 0x106e);
            // During the title's wait, fire ends the wait early and the joystick is read.
            p.fire_skips = true;
            p.reads_joystick = true;
            return;
        case 16:
            // The intro is not shown again.
            m.set_ram(intro_call_1d10, intro_done);
            p.display_switch(m, 0);
            return;
        default:
            m.clear_screen(false);
            p.burn_cycles(clear_burn, 0x12ea);
            p.flow = flow_at(FlowKind::Title);
            return;
    }
}

void title(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            // Steps 0 and 1 both unmask interrupts and wait on the display with 0x0b in its shadow
            // and parameter 0. Step 1 first turns the raster interrupt off and banks the KERNAL
            // out.
            p.i_flag = false;
            m.set_ram(display_shadow_00d7, 0x0b);
            p.wait_kind = wait_display;
            p.wait_param = 0;
            return;
        case 1:
            m.vic[vic_reg::irq_enable_d01a] = 0;
            m.set_ram(addr::cpu_port_0001, kernal_out);
            p.i_flag = false;
            m.set_ram(display_shadow_00d7, 0x0b);
            p.wait_kind = wait_display;
            p.wait_param = 0;
            return;
        case 2:
            m.clear_screen(false);
            p.burn_cycles(clear_burn, 0x1d21);
            return;
        case 3:
            m.set_ram(joystick_routine_8f95, lda_opcode);
            screens::reset_for_screen(m);
            music::call_driver(m.music, music_init_5609, 0);
            // The 32 bytes from $02E1, which hold the game bytes save_quit stores, and 32 from
            // $CBE0 are zeroed.
            flow_states::fill(m, zeroed_02e1, 32, 0);
            flow_states::fill(m, zeroed_cbe0, 32, 0);
            p.swap_if_plain(m, flow_at(FlowKind::Title, 4));
            return;
        case 4:
            // The cost is 8700 cycles per mirrored sprite, as in power_sprites' step 2.
            p.burn_cycles(static_cast<std::int64_t>(screens::mirror_sprites(m)) * 8700, 0x36b5);
            p.flow = flow_at(FlowKind::Title, 31);
            return;
        case 31:
            flow::lift_player(m);
            p.flow = flow_at(FlowKind::Title, 5);
            return;
        case 5:
            m.set_ram(form_00fd, 0);
            m.vic[vic_reg::memory_d018] = 0x20;
            m.set_ram(inactive_0020, 0xff);
            m.set_ram(auto_scroll_3705, 0xff);
            m.set_ram(probe_routine_8e9f, rts_opcode);
            m.set_ram(room_state_00c8, 1);
            m.set_ram(stage_00fc, 0);
            screens::clear_map(p, m, 0x1d5b, flow_at(FlowKind::Title, 6));
            return;
        case 6:
            m.set_ram(addr::cpu_port_0001, kernal_out);
            m.set_ram(next_line_32e8, 0x31);
            m.set_ram(next_low_32ed, morvi::lo(title_bands_2fc8));
            m.set_ram(next_high_32f2, morvi::hi(title_bands_2fc8));
            m.set_ram(band_switch_0028, 2);
            m.set_ram_word(nmi_vector_fffa, title_nmi_1d10);
            m.set_ram_word(irq_vector_fffe, game_irq_32dc);
            m.vic[vic_reg::compare_d012] = 252;
            p.display_off_by_scheduler();
            return;
        case 7:
            m.vic[vic_reg::irq_enable_d01a] = 1;
            p.i_flag = false;
            p.flow = flow_at(FlowKind::Title, 30);
            return;
        case 30:
            // Step 8 is stored before the display is switched on.
            p.flow = flow_at(FlowKind::Title, 8);
            p.display_switch(m, 1);
            return;
        case 8:
            m.set_ram(map_column_0021, 7);
            copy(m, title_line_2e01, screen_c801, 36);
            music::call_driver(m.music, music_track_5c9b, 3);
            m.set_ram(probe_routine_8e9f, rts_opcode);
            m.set_ram(room_state_00c8, 1);
            m.set_ram(inactive_0020, 0);
            return;
        case 9:
            title_keys(p, m);
            return;
        case 10:
            new_game(p, m);
            return;
        default:
            // Steps not handled above record a failure, keeping any earlier one.
            if (!m.failure) m.failure = "internal error: entered unreachable code";
            return;
    }
}

void game_over(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            // The current player is out.
            m.set_ram(at(players_out_02f4, m.ram(current_player_02e1)), 1);
            // The exit defaults to a stage restart. The title's H key sets Title at step 10
            // instead.
            p.table_exit = TableExit::StageRestart;
            p.display_switch(m, 0);
            return;
        case 1:
        case 11:
            screens::reset_for_screen(m);
            music::call_driver(m.music, music_track_5c9b, 0);
            // Step 11 follows the H key's step 10 and jumps to step 2; step 1 goes on in order.
            if (n == 11) p.flow = flow_at(FlowKind::GameOver, 2);
            p.display_switch(m, 0);
            return;
        case 2:
            m.clear_screen(false);
            p.burn_cycles(clear_burn, 0x4df7);
            return;
        case 3:
            p.swap_if_plain(m, flow_at(FlowKind::GameOver, 4));
            return;
        case 4:
            flow::show_score_table(m);
            p.i_flag = false;
            m.set_ram(display_shadow_00d7, display_on_shadow);
            p.wait_kind = wait_display;
            // The display wait takes parameter 1 here, where the title's steps use 0.
            p.wait_param = 1;
            p.burn_cycles(30000, 0x2187);
            return;
        case 5: {
            hiscore::build_entry(m);
            hiscore::select_table(m, 0);
            // The entry is ranked in table 0 first, and in table 1 only when table 0 has no place.
            // A place in either calls the name entry, which returns to step 6.
            std::uint8_t rank = hiscore::find_rank(m);
            if (rank == hiscore::no_place) {
                hiscore::select_table(m, 1);
                rank = hiscore::find_rank(m);
            }
            if (rank != hiscore::no_place) {
                p.call(flow_at(FlowKind::Entry), flow_at(FlowKind::GameOver, 6));
            }
            return;
        }
        case 6:
            copy(m, table_strip_5133, table_cells_cbc4, 32);
            return;
        case 7: {
            player::read_joystick(m);
            // Up stores the score block with the exit unchanged. Fire turns a Title exit into
            // NewGame. Key values 4 and 60 leave as they are, and anything else polls again.
            const std::uint8_t key = m.ram(key_00cb);
            if (m.ram(joystick_0031) & 0x01) {
                // Up keeps the table: the loop stores the score block.
                p.scores_out.emplace();
                for (int i = 0; i < 150; ++i)
                    p.scores_out->push_back(m.ram(at(score_block_5192, i)));
            } else if (m.ram(fire_0032) != 0) {
                if (p.table_exit == TableExit::Title) p.table_exit = TableExit::NewGame;
            } else if (key != 4 && key != 60) {
                p.flow = flow_at(FlowKind::GameOver, 7);
                p.yield();
            }
            return;
        }
        case 10:
            // Only the title's H key comes here.
            p.table_exit = TableExit::Title;
            p.display_switch(m, 0);
            return;
        default: {
            m.set_ram(key_00cb, 0);
            m.vic[vic_reg::irq_enable_d01a] = 0;
            m.set_ram(addr::cpu_port_0001, kernal_out);
            p.i_flag = false;
            // table_exit goes back to StageRestart before the branch, so the next game over starts
            // from the default.
            const TableExit way_on = p.table_exit;
            p.table_exit = TableExit::StageRestart;
            switch (way_on) {
                case TableExit::StageRestart:
                    p.flow = flow_at(FlowKind::StageRestart);
                    return;
                case TableExit::Title:
                    p.flow = start_screen(m);
                    return;
                case TableExit::NewGame:
                    // As fire on the title: the display goes off, then the new game's set-up.
                    p.flow = flow_at(FlowKind::Title, 10);
                    p.display_switch(m, 0);
                    return;
            }
            return;
        }
    }
}

void entry(MainProgram& p, EngineCMachine& m) {
    switch (p.flow.step) {
        case 0:
            m.set_ram(map_end_009a, 3);
            copy(m, entry_text_5153, entry_cells_cbc6, 28);
            // The latch, key buffer and cursor start empty or at 0, so the first fire only
            // latches.
            m.set_ram(entry_latch_004e, 0);
            flow_states::empty_key_buffer(m);
            m.set_ram(entry_cursor_0048, 0);
            p.flow = flow_at(FlowKind::Entry, 1);
            return;
        case 1:
            entry_input(p, m);
            return;
        case 7:
            m.set_ram(at(name_cells_cbd7, m.ram(entry_cursor_0048)), blank_cell);
            p.flow = flow_at(FlowKind::Entry, 1);
            return;
        case typed_store: {
            const std::uint8_t c = m.ram(entry_cursor_0048);
            // The code is stored at the cursor, and the cursor moves on but not past the end mark,
            // so a letter typed at place 10 overwrites that place.
            m.set_ram(at(name_cells_cbd7, c), m.ram(roll_new_0041));
            if (c < end_mark) m.set_ram(entry_cursor_0048, morvi::wrap8(c + 1));
            p.flow = flow_at(FlowKind::Entry, 1);
            return;
        }
        case 8:
            m.set_ram(at(name_cells_cbd7, m.ram(entry_cursor_0048)), m.ram(roll_new_0041));
            p.flow = flow_at(FlowKind::Entry, 1);
            return;
        case 9:
            // The finished name goes into both tables. The table headings are printed again before
            // the return to game_over's step 6.
            hiscore::select_table(m, 0);
            hiscore::insert_entry(m);
            hiscore::select_table(m, 1);
            hiscore::insert_entry(m);
            cursor(m, 7, 0);
            text::print_message(m, 21);
            cursor(m, 7, 12);
            text::print_message(m, 22);
            p.rts(m);
            return;
        default:
            p.flow = flow_at(FlowKind::Entry, 1);
            return;
    }
}

}  // namespace flow_states

namespace flow {

void show_score_table(EngineCMachine& m) {
    m.set_ram(addr::cpu_port_0001, kernal_in);
    m.set_ram(state_00cc, kernal_in);
    m.set_ram(entry_cursor_0048, kernal_in);
    m.vic[vic_reg::irq_enable_d01a] = 1;
    m.vic[vic_reg::control_d011] = display_on_shadow;
    m.vic[vic_reg::compare_d012] = 0x2d;
    m.vic[vic_reg::control2_d016] = 0x18;
    m.set_ram_word(irq_vector_0314, table_irq_5098);
    m.set_ram(key_00c5, no_key);
    m.set_ram(key_00cb, no_key);
    m.vic[vic_reg::background2_d023] = 0;
    m.set_ram_word(pointer_0002, table_data_4c81);
    screens::build_map(m);
    screens::draw_window(m, 0);
    // Three groups of colour cells in rows 13 and 14 get 13 before the copy, so they arrive at the
    // top dimmed to 11.
    fill_colour(m, 520, 522, 13);
    fill_colour(m, 557, 562, 13);
    fill_colour(m, 597, 599, 13);
    // The table's rows move up into the top of the screen, their highlight dimmed.
    for (int k = 0; k < 200; ++k) {
        // 200 cells (five rows) move from $CA08 to $C828. Colour cells 520-719 go to 40-239,
        // keeping only the low nibble.
        m.set_ram(at(screen_c828, k), m.ram(at(screen_ca08, k)));
        std::uint8_t c = m.colour_ram[static_cast<std::size_t>(520 + k)] & 0x0f;
        if (c == 13) c = 11;
        m.colour_ram[static_cast<std::size_t>(40 + k)] = c;
    }
    cursor(m, 7, 0);
    text::print_message(m, 21);
    cursor(m, 7, 12);
    text::print_message(m, 22);
}

void start_glyph_roll(MainProgram& p, EngineCMachine& m, std::uint8_t direction) {
    const std::uint8_t old_code = m.ram(roll_old_003f);
    const std::uint8_t new_code = m.ram(roll_new_0041);
    // Direction 1 puts the new code's glyph at the first pointer and the old one at the second;
    // direction 0 swaps them.
    const std::uint8_t a = direction == 1 ? new_code : old_code;
    const std::uint8_t b = direction == 1 ? old_code : new_code;
    m.set_ram_word(strip_source_003f, static_cast<std::uint16_t>(charset_c000 + 8 * a));
    // The second pointer is the glyph after b less 256, since only its high byte drops by 1. b
    // plus one wraps, so b 255 points at glyph 0's address less 256.
    const auto h = static_cast<std::uint16_t>(charset_c000 + 8 * ((b + 1) & 0xff));
    m.set_ram(strip_source_0042, morvi::lo(h));
    m.set_ram(at(strip_source_0042, 1), morvi::wrap8(morvi::hi(h) - 1));
    // Direction 1 steps by 1 from position 0, and direction 0 by 0xff from position 8.
    m.set_ram(glyph_roll_0044, direction == 1 ? 1 : 0xff);
    m.set_ram(strip_position_0045, direction == 1 ? 0 : 8);
    p.wait_kind = flow_states::wait_roll;
    // Step 8 stores roll_new_0041 at the cursor after the roll wait. Callers that need another
    // step set p.flow after this call.
    p.flow = flow_at(FlowKind::Entry, 8);
}

}  // namespace flow

}  // namespace engine_c
