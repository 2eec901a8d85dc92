// The main program's states, one function per state, and the small helpers their pieces
// share: the cursor, copies and fills of RAM, the text with its printing time and the VIC
// register file.
#pragma once

#include <cstdint>

#include "detail/flow_addr.hpp"
#include "detail/ram.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/engine_c/flow.hpp"
#include "morvi/engine_c/machine.hpp"

namespace engine_c::flow_states {

using morvi::Addr;

// Intro, title and the high-score screens.
void intro(MainProgram& p, EngineCMachine& m);
void title(MainProgram& p, EngineCMachine& m);
void game_over(MainProgram& p, EngineCMachine& m);
void entry(MainProgram& p, EngineCMachine& m);
// Stage start and play.
void stage_next(MainProgram& p, EngineCMachine& m);
void stage_restart(MainProgram& p, EngineCMachine& m);
void stage_start(MainProgram& p, EngineCMachine& m);
void stage_select(MainProgram& p, EngineCMachine& m);
void power_sprites(MainProgram& p, EngineCMachine& m);
void main_loop_power(MainProgram& p, EngineCMachine& m);
void main_loop(MainProgram& p, EngineCMachine& m);
void room(MainProgram& p, EngineCMachine& m);
// Death, stage clear, bonus and the end of the game.
void death_start(MainProgram& p, EngineCMachine& m);
void death_jump(MainProgram& p, EngineCMachine& m);
void death_delayed(MainProgram& p, EngineCMachine& m);
void death_life(MainProgram& p, EngineCMachine& m);
void death_lose_life(MainProgram& p, EngineCMachine& m);
void stage_clear(MainProgram& p, EngineCMachine& m);
void bonus(MainProgram& p, EngineCMachine& m);
void game_end(MainProgram& p, EngineCMachine& m);
// Saving and the saved game.
void save_quit(MainProgram& p, EngineCMachine& m);
void saved_game(MainProgram& p, EngineCMachine& m);

// Wait kinds of the main program's requests.
inline constexpr std::uint8_t wait_player_shown = 2;
inline constexpr std::uint8_t wait_fire = 3;
inline constexpr std::uint8_t wait_release = 4;
inline constexpr std::uint8_t wait_display = 5;
inline constexpr std::uint8_t wait_roll = 6;
inline constexpr std::uint8_t wait_delay = 8;

// The time of a screen clear by the edition's loop.
inline constexpr std::int64_t clear_burn = 12800;
// Where the edition goes on after a long wait that fire cuts short, and after printing.
inline constexpr std::uint16_t long_wait_resume = 0x371a;
inline constexpr std::uint16_t tally_resume = 0x3724;
inline constexpr std::uint16_t print_resume = 0x2343;

// The values that return to the start: the intro while the image still calls it.
inline Flow start_screen(const EngineCMachine& m) {
    constexpr std::uint8_t intro_pending = 0x20;
    return flow_at(m.ram(flow_addr::intro_call_1d10) == intro_pending ? FlowKind::Intro
                                                                      : FlowKind::Title);
}

using ram::at;

inline void cursor(EngineCMachine& m, std::uint8_t column, std::uint8_t row) {
    m.set_ram(flow_addr::cursor_column_0024, column);
    m.set_ram(flow_addr::cursor_row_0025, row);
}

inline void copy(EngineCMachine& m, Addr from, Addr to, int count) {
    for (int i = 0; i < count; ++i) m.set_ram(at(to, i), m.ram(at(from, i)));
}

inline void fill(EngineCMachine& m, Addr first, int count, std::uint8_t value) {
    for (int i = 0; i < count; ++i) m.set_ram(at(first, i), value);
}

inline void fill_colour(EngineCMachine& m, int first, int last, std::uint8_t value) {
    for (int i = first; i <= last; ++i) m.colour_ram[static_cast<std::size_t>(i)] = value & 0x0f;
}

// Empties the KERNAL's keyboard buffer as the edition does with the KERNAL banked in: its count
// at $00C6 goes to 0, and with it every character typed before.
inline void empty_key_buffer(EngineCMachine& m) {
    m.set_ram(flow_addr::key_count_00c6, 0);
    m.byte_queue.clear();
}

// The two digit codes of a number at the text cursor.
void number_at_cursor(EngineCMachine& m, std::uint8_t value);
// A message printed with its time: the burn is the printing's, the display comes on after.
void print_with_cost(MainProgram& p, EngineCMachine& m, std::uint8_t k);
// The clear of the screen by the edition's loop at `resume`.
void clear_and_burn(MainProgram& p, EngineCMachine& m, std::uint16_t resume);

}  // namespace engine_c::flow_states
