// The main program when a stage ends: the death sequence with its jump, the stage clear with
// its two bonus tallies, and the end of the game with the tally of items, form and lives.
#include <array>

#include "detail/flow_states.hpp"
#include "detail/memory_names.hpp"
#include "morvi/engine_c/blocks.hpp"
#include "morvi/engine_c/music/driver.hpp"
#include "morvi/engine_c/text.hpp"

namespace engine_c {

namespace {

using namespace flow_addr;
using flow_states::at;
using flow_states::copy;
using flow_states::cursor;

// The long waits of the screens: about 26, 40 and 67 seconds of the edition's wait loop.
constexpr std::int64_t short_wait = 328715;
// life_wait is the pause after the lost-life message and after the last tally of the end screen.
// clear_wait is the pause after the stage-clear message and after the bonus. end_wait is the last
// wait of GameEnd. short_wait, above, is the plain burn that ends the death jump and makes up the
// stage clear's first three pieces.
constexpr std::int64_t life_wait = 1319988;
constexpr std::int64_t clear_wait = 1979972;
constexpr std::int64_t end_wait = 3299940;
// Drop per step once the jump index has wrapped past 127 into the Fast phase; it is used in place
// of the speed table.
constexpr std::uint8_t fast_fall = 3;

// BCD minus one; 0 gives $99.
std::uint8_t bcd_down(std::uint8_t v) {
    // Zero wraps to $99, which has bit 7 set. The timer tally in bonus ends on that bit, and a
    // lives count of 0 becomes $99.
    if (v == 0) return 0x99;
    // A zero low digit borrows from the tens: $20 - 7 = $19, where a plain minus one would give
    // $1F.
    if ((v & 0x0f) == 0) return static_cast<std::uint8_t>(v - 7);
    return static_cast<std::uint8_t>(v - 1);
}

// Only the first failure is kept; a later call leaves the earlier message in place.
void unreachable(EngineCMachine& m) {
    if (!m.failure) m.failure = "internal error: entered unreachable code";
}

// Unlike a plain burn_cycles call, this resumes at long_wait_resume and also sets fire_skips. The
// screens of this file use it for their longest pauses.
void long_wait(MainProgram& p, std::int64_t cycles) {
    p.burn_cycles(cycles, flow_states::long_wait_resume);
    p.fire_skips = true;
}

}  // namespace

namespace flow_states {

// Inside a room (room_state_00c8 nonzero), a loss of $FF goes straight to decide, whose test skips
// DeathStart for exactly that pair, so play carries on. Any other loss in a room first restores
// stage_00fc from saved_stage_0129.
void death_start(MainProgram& p, EngineCMachine& m) {
    if (m.ram(room_state_00c8) != 0) {
        if (m.ram(loss_0099) == 0xff) {
            flow::decide(p, m);
            return;
        }
        m.set_ram(stage_00fc, m.ram(saved_stage_0129));
    }
    // The death starts with marker 7 and track 7. The player is made inactive and taken off any
    // ride, and three frame bytes are written before the jump.
    m.set_ram(death_02d5, 7);
    music::call_driver(m.music, music_new_track_5c93, 7);
    m.set_ram(inactive_0020, 1);
    m.set_ram(riding_001f, 0);
    m.set_ram(frame_0080, 0xd2);
    m.set_ram(frame_0082, 0xd3);
    m.set_ram(frame_0081, 0xd4);
    // The jump begins rising from index 0 of the speed table.
    p.flow = Flow{FlowKind::DeathJump, 0, JumpPhase{JumpPhase::Kind::Rise, 0}, 0};
}

// Moves the player one step per call. Rise walks the table index up, Fall walks it down, and Fast
// drops a fixed fast_fall each step.
void death_jump(MainProgram& p, EngineCMachine& m) {
    using Kind = JumpPhase::Kind;
    const JumpPhase phase = p.flow.jump;
    const std::uint8_t i = phase.index;
    const std::uint8_t y = m.ram(player_y_0078);
    const auto speed = [&](int k) { return m.ram(at(jump_speeds_8d69, k)); };
    int v = 0;
    if (phase.kind == Kind::Rise) {
        // While rising, the step up is read one entry ahead of the index. A step that would take y
        // below 0 becomes the first fall step instead, using speed(i). Example: index 3, y 10,
        // speed(4) 12; since 10 < 12, y becomes 10 + speed(3) and the phase turns to Fall at index
        // 2.
        const std::uint8_t up = speed(i + 1);
        if (y >= up) {
            m.set_ram(player_y_0078, static_cast<std::uint8_t>(y - up));
            p.wait_kind = wait_player_shown;
            // After 255 rises the index wraps to 0 and the phase turns to Fall.
            const std::uint8_t next = morvi::wrap8(i + 1);
            p.flow.jump = JumpPhase{next == 0 ? Kind::Fall : Kind::Rise, next};
            return;
        }
        v = y + speed(i);
    } else if (phase.kind == Kind::Fall) {
        v = y + speed(i);
    } else {
        v = y + fast_fall;
    }
    // Past the bottom of the sprite range the jump is over.
    if (v > 0xff) {
        // v is an int, so a sum past 255 shows here instead of wrapping. The short wait then
        // resumes through tally_resume before DeathDelayed runs.
        p.burn_cycles(short_wait, tally_resume);
        p.flow = flow_at(FlowKind::DeathDelayed);
        return;
    }
    m.set_ram(player_y_0078, static_cast<std::uint8_t>(v));
    p.wait_kind = wait_player_shown;
    // Falling walks the index back down. Going below 0 wraps to 255, which is 128 or more and
    // selects Fast. Fast keeps decrementing, so after index 128 the phase returns to Fall at 127.
    const std::uint8_t next = morvi::wrap8(i - 1);
    p.flow.jump = JumpPhase{next >= 128 ? Kind::Fast : Kind::Fall, next};
}

// Wipes the player's height, collectibles, room state, form and the block slots. It then runs
// ScreenReset as a subroutine that returns to DeathLife.
void death_delayed(MainProgram& p, EngineCMachine& m) {
    m.set_ram(player_y_0078, 0);
    m.set_ram(collectibles_00fe, 0);
    m.set_ram(room_state_00c8, 0);
    m.set_ram(form_00fd, 0);
    flow::clear_block_slots(m);
    p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::DeathLife));
}

void death_life(MainProgram& p, EngineCMachine& m) {
    // Bit 7 of loss_0099 skips the message and its long wait, so a $FF loss goes straight to
    // losing the life.
    if (!(m.ram(loss_0099) & 0x80)) {
        m.set_ram(bands_cbf4, 1);
        cursor(m, 15, 9);
        text::print_message(m, 7);
        p.display_switch(m, 1);
        long_wait(p, life_wait);
    }
    p.flow = flow_at(FlowKind::DeathLoseLife);
}

void death_lose_life(MainProgram& p, EngineCMachine& m) {
    // The branch reads the count from before the decrement. $01 becomes $00 and the stage
    // restarts; $00 becomes $99 and the game is over.
    const std::uint8_t lives = m.ram(lives_00fb);
    m.set_ram(lives_00fb, bcd_down(lives));
    p.flow = lives != 0 ? flow_at(FlowKind::StageRestart) : flow_at(FlowKind::GameOver);
}

// Runs one piece per call. next_piece returns the step and advances it, so a piece that only
// returns leads to the next number. Pieces that set flow jump ahead (3 to 10, 12 to 20) or call a
// subroutine with the step to come back to.
void stage_clear(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            // Pieces 0 to 2 are three short waits; the first also starts track 6.
            music::call_driver(m.music, music_track_5c9b, 6);
            p.burn_cycles(short_wait, tally_resume);
            return;
        case 1:
        case 2:
            p.burn_cycles(short_wait, tally_resume);
            return;
        case 3:
            m.set_ram(stage_clear_02d3, 0);
            m.set_ram(bonus_003a, 0);
            p.flow = flow_at(FlowKind::StageClear, 10);
            return;
        case 10:
            // The stage from before the advance is kept in shown_stage_cbf7 for the Bonus screens,
            // which print it and count it down.
            m.set_ram(shown_stage_cbf7, m.ram(stage_00fc));
            m.set_ram(inactive_0020, 0xff);
            flow::clear_block_slots(m);
            p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::StageClear, 11));
            return;
        case 11: {
            m.set_ram(bands_cbf4, 1);
            m.set_ram(bands_cbf5, 1);
            m.set_ram(bands_cbf6, 3);
            cursor(m, 13, 9);
            text::print_message(m, m.ram(current_player_02e1));
            text::print_message(m, 5);
            // The stage advances by stage_step_0102 with 8-bit wrap and is shown one-based: stage
            // 4 prints as 5.
            const std::uint8_t s = morvi::wrap8(m.ram(stage_step_0102) + m.ram(stage_00fc));
            m.set_ram(stage_00fc, s);
            // Below 13 the cursor column moves to 15; otherwise message 6 is printed before
            // message 3.
            if (s < 13) {
                m.set_ram(cursor_column_0024, 15);
            } else {
                text::print_message(m, 6);
            }
            text::print_message(m, 3);
            number_at_cursor(m, morvi::wrap8(s + 1));
            p.display_switch(m, 1);
            long_wait(p, clear_wait);
            return;
        }
        case 12:
            m.set_ram(stage_exit_0098, 1);
            p.flow = flow_at(FlowKind::StageClear, 20);
            return;
        case 20:
            // With bit 7 of exit_code_02d6 set, the time bonus runs at once. Otherwise a short
            // burn and track 7 come first, in piece 24, which then makes the same Bonus call.
            if (m.ram(exit_code_02d6) & 0x80) {
                p.call(flow_at(FlowKind::Bonus), flow_at(FlowKind::StageClear, 21));
            } else {
                p.burn_cycles(500, 0x1ff7);
                p.flow = flow_at(FlowKind::StageClear, 24);
            }
            return;
        case 24:
            music::call_driver(m.music, music_new_track_5c93, 7);
            p.call(flow_at(FlowKind::Bonus), flow_at(FlowKind::StageClear, 21));
            return;
        case 21:
            // The stage bonus is 500 points per stage count. Bonus step 10 adds 5 hundreds for
            // each count of shown_stage_cbf7, so a shown stage of 3 gives 1500.
            if (m.ram(restarts_0203) == 0 && m.ram(map_column_0021) == 0) {
                // Cleared at the first try from the start: the stage bonus.
                m.set_ram(bands_cbf5, 5);
                text::show_message_16(m);
                p.display_switch(m, 1);
                p.call(flow_at(FlowKind::Bonus, 10), flow_at(FlowKind::StageClear, 22));
            } else {
                p.flow = flow_at(FlowKind::StageClear, 22);
            }
            return;
        case 22:
            // This long wait leaves the step at 23, where the next call decides where the game
            // goes.
            long_wait(p, clear_wait);
            return;
        case 23: {
            // A nonzero exit code ends the game, unless state_0313 is set, which goes to the start
            // screen instead; a nonzero stage is first overwritten with the exit code. A zero code
            // goes to the next stage, a stage of 0 being set to $FF before.
            const std::uint8_t s = m.ram(exit_code_02d6);
            if (s != 0) {
                if (m.ram(state_0313) != 0) {
                    p.flow = start_screen(m);
                } else {
                    if (m.ram(stage_00fc) != 0) m.set_ram(stage_00fc, s);
                    p.flow = flow_at(FlowKind::GameEnd);
                }
            } else {
                if (m.ram(stage_00fc) == 0) m.set_ram(stage_00fc, 0xff);
                p.flow = flow_at(FlowKind::StageNext);
            }
            return;
        }
        default:
            unreachable(m);
            return;
    }
}

// Two tallies share this state. Steps 0 to 3 count the timer down into the score, and steps 10 and
// 11 count the stage down. Each tally ends with rts to the caller's return step.
void bonus(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    switch (n) {
        case 0:
            flow::clear_block_slots(m);
            p.call(flow_at(FlowKind::ScreenReset), flow_at(FlowKind::Bonus, 1));
            return;
        case 1:
            m.set_ram(inactive_0020, 0xff);
            // Raster compare 73 and band count 9 set up the tally screen before its texts are
            // drawn.
            m.vic[vic_reg::compare_d012] = 73;
            m.set_ram(bands_cbf4, 9);
            cursor(m, 12, 3);
            text::print_message(m, 20);
            m.set_ram(cursor_column_0024, 18);
            number_at_cursor(m, m.ram(shown_stage_cbf7));
            cursor(m, 6, 7);
            text::print_message(m, 8);
            p.display_switch(m, 1);
            p.flow = flow_at(FlowKind::Bonus, 2);
            return;
        case 2: {
            // The timer's high byte is printed as hex digits. The low byte's two digits are then
            // stored right after it through text_pointer_0004, and the cursor moves past them.
            text::print_hex(m, m.ram(timer_high_00cb), 6, 9);
            const std::uint8_t low = m.ram(timer_00ca);
            const std::uint8_t column = text::line_pointer(m);
            text::store_indirect(m, text_pointer_0004, column, text::digit_code(low >> 4));
            text::store_indirect(m, text_pointer_0004, morvi::wrap8(column + 1),
                                 text::digit_code(low & 0x0f));
            m.set_ram(cursor_column_0024, morvi::wrap8(column + 2));
            text::print_score(m);
            p.flow = flow_at(FlowKind::Bonus, 3);
            // With fire held (fire_0032 nonzero) the pause is skipped, so the tally runs without
            // delay.
            if (m.ram(fire_0032) == 0) p.burn_cycles(12851, tally_resume);
            return;
        }
        case 3:
            // The timer counts down as a four-digit BCD number. A zero low byte borrows from the
            // high one, and a high byte going from 0 to $99 (bit 7 set) ends the tally. Example:
            // $01 $00 becomes $00 $99, while $00 $00 ends.
            if (m.ram(timer_00ca) == 0) {
                const std::uint8_t high = bcd_down(m.ram(timer_high_00cb));
                m.set_ram(timer_high_00cb, high);
                if (high & 0x80) {
                    p.rts(m);
                    return;
                }
            }
            m.set_ram(timer_00ca, bcd_down(m.ram(timer_00ca)));
            // Each count adds 0x10 through add_score; step 2 then prints the new values.
            blocks::add_score(m, score_cbf0, 0x10);
            p.flow = flow_at(FlowKind::Bonus, 2);
            return;
        case 10:
            cursor(m, 7, 16);
            number_at_cursor(m, m.ram(shown_stage_cbf7));
            text::print_score(m);
            p.flow = flow_at(FlowKind::Bonus, 11);
            if (m.ram(fire_0032) == 0) p.burn_cycles(102731, tally_resume);
            return;
        case 11: {
            const std::uint8_t s = m.ram(shown_stage_cbf7);
            // A shown stage of 0 ends the stage tally without adding anything.
            if (s == 0) {
                p.rts(m);
                return;
            }
            m.set_ram(shown_stage_cbf7, morvi::wrap8(s - 1));
            // 5 in the hundreds digit: 500 points per counted stage.
            flow::add_hundreds(m, score_cbf0, 5);
            p.flow = flow_at(FlowKind::Bonus, 10);
            return;
        }
        default:
            unreachable(m);
            return;
    }
}

// Runs three tallies: collectibles, form and lives. Each has a label piece, a print-and-wait piece
// and a count piece that jumps back while its value is nonzero. At zero the count piece just
// returns, and the step, already advanced by next_piece, moves on to the next label.
void game_end(MainProgram& p, EngineCMachine& m) {
    const std::uint8_t n = p.next_piece();
    const auto with_cost = [&](std::uint8_t k) { print_with_cost(p, m, k); };
    switch (n) {
        case 0:
            p.display_switch(m, 0);
            return;
        case 1:
            clear_and_burn(p, m, 0x47bc);
            return;
        case 2:
            m.vic[vic_reg::compare_d012] = 65;
            m.set_ram(bands_cbf4, 1);
            m.set_ram(bands_cbf6, 1);
            m.set_ram(bands_cbf5, 21);
            cursor(m, 9, 2);
            with_cost(12);
            return;
        case 3:
        case 7:
        case 11:
            // Pieces 3, 7 and 11 print message 8 for each tally, with 6, 11 or 16 as the second
            // cursor value.
            cursor(m, 6, n == 3 ? 6 : n == 7 ? 11 : 16);
            with_cost(8);
            return;
        case 4:
            copy(m, end_text_245b, screen_c8f6, 5);
            m.set_ram(screen_c952, 55);
            m.set_ram(at(screen_c952, 1), 53);
            return;
        case 5:
            text::print_hex(m, m.ram(collectibles_00fe), 8, 8);
            // The loop count sets show_score_and_wait's pause: 32 here, 96 for the later tallies.
            flow::show_score_and_wait(p, m, 32);
            return;
        case 6: {
            const std::uint8_t v = m.ram(collectibles_00fe);
            if (v != 0) {
                m.set_ram(collectibles_00fe, bcd_down(v));
                // Each collectible adds 0x75 through add_score before the print piece runs again.
                blocks::add_score(m, score_cbf0, 0x75);
                p.flow = flow_at(FlowKind::GameEnd, 5);
            }
            return;
        }
        case 8:
            copy(m, end_text_25f2, screen_c9be, 5);
            m.set_ram(screen_ca19, 49);
            m.set_ram(at(screen_ca19, 1), 48);
            m.set_ram(at(screen_ca19, 3), 48);
            return;
        case 9:
            m.set_ram(screen_ca10, morvi::wrap8(m.ram(form_00fd) + 48));
            m.set_ram(cursor_row_0025, 13);
            flow::show_score_and_wait(p, m, 96);
            return;
        case 10: {
            const std::uint8_t v = m.ram(form_00fd);
            if (v != 0) {
                m.set_ram(form_00fd, morvi::wrap8(v - 1));
                // Adds 0x10 in the hundreds and thousands digits: 1000 points per form.
                flow::add_hundreds(m, score_cbf0, 0x10);
                p.flow = flow_at(FlowKind::GameEnd, 9);
            }
            return;
        }
        case 12:
            copy(m, end_text_2423, screen_ca86, 5);
            m.set_ram(screen_cae1, 55);
            m.set_ram(at(screen_cae1, 1), 53);
            m.set_ram(at(screen_cae1, 3), 48);
            return;
        case 13:
            text::print_hex(m, m.ram(lives_00fb), 8, 18);
            flow::show_score_and_wait(p, m, 96);
            return;
        case 14: {
            const std::uint8_t v = m.ram(lives_00fb);
            if (v != 0) {
                m.set_ram(lives_00fb, bcd_down(v));
                // Adds 0x75 in the hundreds and thousands digits: 7500 points per life.
                flow::add_hundreds(m, score_cbf0, 0x75);
                p.flow = flow_at(FlowKind::GameEnd, 13);
            }
            return;
        }
        case 15:
            cursor(m, 3, 24);
            with_cost(13);
            return;
        case 16:
            long_wait(p, life_wait);
            return;
        case 17:
            // Marks the current player out in players_out_02f4; switch_player reads these flags to
            // skip that player.
            m.set_ram(at(players_out_02f4, m.ram(current_player_02e1)), 0xff);
            p.display_off_by_scheduler();
            return;
        case 18:
            clear_and_burn(p, m, 0x48cc);
            return;
        case 19:
            m.set_ram(bands_cbf5, 16);
            cursor(m, 12, 9);
            with_cost(m.ram(current_player_02e1));
            return;
        case 20:
            with_cost(9);
            return;
        case 21:
            long_wait(p, end_wait);
            return;
        // Step 22 and beyond, reached after the last long wait, clears fire_0032 and goes to
        // GameOver.
        default:
            m.set_ram(fire_0032, 0);
            p.flow = flow_at(FlowKind::GameOver);
            return;
    }
}

}  // namespace flow_states

namespace flow {

// Adds value into the hundreds and thousands digits of a 3-byte BCD number stored low byte first.
void add_hundreds(EngineCMachine& m, morvi::Addr number, std::uint8_t value) {
    // Decimal addition digit by digit from the lowest, the value's two digits going to the
    // hundreds and thousands.
    int carry = 0;
    std::array<std::uint8_t, 3> bytes{};
    for (int b = 0; b < 3; ++b) {
        const std::uint8_t old = m.ram(at(number, b));
        const std::uint8_t add = b == 1 ? value : 0;
        int digits[2] = {old & 0x0f, old >> 4};
        const int adds[2] = {add & 0x0f, add >> 4};
        for (int d = 0; d < 2; ++d) {
            int digit = digits[d] + adds[d] + carry;
            // Example: byte 1 = $95 plus $10. The low digit stays 5, the high digit 9 + 1 = 10
            // becomes 16, so the byte is $05 and 1 carries into byte 2.
            if (digit >= 10) digit += 6;
            carry = digit > 15 ? 1 : 0;
            digits[d] = digit & 0x0f;
        }
        bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(digits[1] << 4 | digits[0]);
    }
    // Past 999999 the score stays at its top.
    if (carry) bytes = {0x99, 0x99, 0x99};
    for (int b = 0; b < 3; ++b) m.set_ram(at(number, b), bytes[static_cast<std::size_t>(b)]);
}

void show_score_and_wait(MainProgram& p, EngineCMachine& m, int loops) {
    text::print_score(m);
    // With fire held the pause is skipped, but the score has already been printed.
    if (m.ram(fire_0032) != 0) return;
    const std::uint8_t a = m.ram(score_cbf0);
    // The pause depends on the score's lowest byte. With $00 and 32 loops it is 1284 + 32 × 1284 −
    // 1273 = 41099 cycles; with $10 (16) it is 84 + 41088 − 1273 = 39899.
    const std::int64_t first = a != 0 ? a * 5 + 4 : 1284;
    p.burn_cycles(first + static_cast<std::int64_t>(loops) * 1284 - 1273,
                  flow_states::tally_resume);
}

}  // namespace flow

}  // namespace engine_c
