// Saving a running game with the high scores into the score block and quitting to the title,
// the choice between the saved game and a new one, and the resumption of the saved game.
#include "detail/addr.hpp"
#include "detail/flow_states.hpp"
#include "detail/memory_names.hpp"
#include "morvi/engine_c/screens.hpp"
#include "morvi/engine_c/text.hpp"

namespace engine_c {

namespace {

using namespace flow_addr;
using flow_states::at;
using flow_states::copy;
using flow_states::cursor;

constexpr std::uint8_t kernal_in = 0x36;
constexpr std::uint8_t kernal_out = 0x35;
constexpr std::uint8_t lda_opcode = 0xa9;
// The 23 bytes from $02E1 to $02F7 are copied to $5211 on a save and copied back when the saved
// game is taken.
constexpr int game_bytes = 23;  // $02E1-$02F7
// This many bytes from $5192 go into scores_out on each pass through save_quit's last step.
// title_setup reads at most this many back.
constexpr int score_block = 150;

// The screen of the save, with the KERNAL's own interrupt back in place.
void save_screen(MainProgram& p, EngineCMachine& m) {
    screens::reset_for_screen(m);
    // Interrupts stay masked from here on. Only save_quit's last step unmasks them again, and only
    // when no game was left saved.
    p.i_flag = true;
    m.set_ram(addr::cpu_port_0001, kernal_in);
    m.vic[vic_reg::irq_enable_d01a] = 0;
    flow_states::empty_key_buffer(m);
    m.set_ram_word(irq_vector_0314, kernal_irq_ea31);
    flow_states::clear_and_burn(p, m, 0x21f3);
}

// Marks the two lines of the choice in the colours at $0004 and $0005; fire takes the marked
// line.
void mark_lines(MainProgram& p, EngineCMachine& m) {
    // 360 and 480 are the first cells of rows 9 and 12 of the 40-column colour RAM. saved_game's
    // step 7 starts with the first line in colour 1.
    flow_states::fill_colour(m, 360, 400, m.ram(choice_colour_0004));
    flow_states::fill_colour(m, 480, 520, m.ram(choice_colour_0005));
    // With no fire, the flow stays on step 8 and yields, so the joystick is read again next pass.
    // Fire moves on to step 9, which takes the line whose colour byte is 1.
    if (m.ram(fire_0032) == 0) {
        p.flow = flow_at(FlowKind::SavedGame, 8);
        p.yield();
    } else {
        p.flow = flow_at(FlowKind::SavedGame, 9);
    }
}

}  // namespace

namespace flow_states {

void save_quit(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        // Step 0 stores the running game's 23 bytes in the saved copy and sets the flag at $5210
        // to 0xff before the save screen.
        case 0:
            copy(m, game_02e1, saved_game_5211, game_bytes);
            m.set_ram(saved_flag_5210, 0xff);
            save_screen(p, m);
            return;
        // Step 10 comes from saved_game when the saved game is taken. The flag is cleared, so the
        // copy can be resumed once, and the flow rejoins step 1.
        case 10:
            m.set_ram(saved_flag_5210, 0);
            save_screen(p, m);
            p.flow = flow_at(FlowKind::SaveQuit, 1);
            return;
        case 1:
            p.swap_if_plain(m, flow_at(FlowKind::SaveQuit, 2));
            return;
        case 2:
            m.clear_screen(false);
            m.set_ram(state_009d, 0);
            m.vic[vic_reg::background_d021] = 1;
            // The 11 bytes of the save text go into the screen at $C9C6 on a white background.
            copy(m, save_text_516f, screen_c9c6, 11);
            p.burn_cycles(clear_burn, 0x4cd8);
            return;
        case 3:
            p.display_switch(m, 1);
            return;
        default:
            // Every pass stores the block: the scores, and the saved game or its absence.
            p.scores_out.emplace();
            p.scores_out->reserve(score_block);
            for (int i = 0; i < score_block; ++i) {
                p.scores_out->push_back(m.ram(at(score_block_5192, i)));
            }
            // A flag of 0 means a resumed game. Interrupts are unmasked and ScreenReset runs from
            // its step 2, returning into saved_game's last step. A nonzero flag, a fresh save,
            // ends on the title.
            if (m.ram(saved_flag_5210) == 0) {
                m.vic[vic_reg::irq_enable_d01a] = 0;
                m.set_ram(addr::cpu_port_0001, kernal_out);
                p.i_flag = false;
                p.burn_cycles(1, 0x27b2);
                p.call(flow_at(FlowKind::ScreenReset, 2), flow_at(FlowKind::SavedGame, 20));
            } else {
                p.flow = start_screen(m);
            }
            return;
    }
}

void saved_game(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            // This byte of the joystick routine gets the LDA immediate opcode, as stage_start's
            // first step and the title also write it.
            m.set_ram(joystick_routine_8f95, lda_opcode);
            p.display_switch(m, 0);
            return;
        case 1:
            clear_and_burn(p, m, 0x1dde);
            return;
        case 2:
            cursor(m, 5, 9);
            print_with_cost(p, m, 18);
            return;
        case 3:
            screens::reset_for_screen(m);
            screens::install_game_irq(m);
            p.display_off_by_scheduler();
            return;
        case 4:
            m.vic[vic_reg::irq_enable_d01a] = 1;
            p.i_flag = false;
            p.swap_if_swapped(m, flow_at(FlowKind::SavedGame, 5));
            return;
        case 5:
            // The chooser waits for fire to be let go, and clears fire_0032, before the two lines
            // are shown.
            p.wait_kind = wait_release;
            return;
        case 6:
            m.set_ram(fire_0032, 0);
            p.display_switch(m, 1);
            return;
        case 7:
            m.set_ram(choice_colour_0004, 1);
            m.set_ram(choice_colour_0005, 3);
            mark_lines(p, m);
            return;
        case 8: {
            // Bit 0 marks the first line (colour 1 at $0004) and bit 1 the second. With neither
            // bit set the marking stays as it was.
            const std::uint8_t j = m.ram(joystick_0031);
            if (j & 0x01) {
                m.set_ram(choice_colour_0004, 1);
                m.set_ram(choice_colour_0005, 3);
            } else if (j & 0x02) {
                m.set_ram(choice_colour_0004, 3);
                m.set_ram(choice_colour_0005, 1);
            }
            mark_lines(p, m);
            return;
        }
        case 9:
            // The first line copies the saved bytes back over $02E1-$02F7 and goes through
            // save_quit's step 10, which clears the flag. The other line starts a game through
            // stage_next, leaving the saved copy and its flag untouched.
            if (m.ram(choice_colour_0004) == 1) {
                copy(m, saved_game_5211, game_02e1, game_bytes);
                p.flow = flow_at(FlowKind::SaveQuit, 10);
            } else {
                p.flow = flow_at(FlowKind::StageNext);
            }
            return;
        default:
            // This is reached as the return of save_quit's ScreenReset call. The player is
            // restored from the resumed current-player byte, and the stage set-up continues at
            // step 32.
            flow::restore_player(m, m.ram(current_player_02e1));
            p.flow = flow_at(FlowKind::StageStart, 32);
            return;
    }
}

}  // namespace flow_states

}  // namespace engine_c
