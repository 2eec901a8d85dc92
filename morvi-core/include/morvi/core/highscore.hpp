// The cycle-timed C64 on which the game's own high-score program runs after a game: RAM
// without ROMs, a VIC-II model stepped once per CPU cycle with bad-line stalls and the raster
// interrupt, the C64's I/O map, the processor that executes the program's instructions with
// their bus cycles, and the run loop with the native KERNAL entries that the program calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/raster_line.hpp"

namespace highscore {

using morvi::Addr;

// PAL timing: cycles of a raster line, lines of a frame.
inline constexpr int cycles_per_line = 63;
inline constexpr int lines_per_frame = 312;
inline constexpr int cycles_per_frame = cycles_per_line * lines_per_frame;

// Raster lines handed to the line callback: index = line - first_visible_line.
inline constexpr int first_visible_line = 16;
inline constexpr int last_visible_line = 287;

// VIC registers by their offset in $D000-$D02E, the index into HighScoreMachine::vic.
inline constexpr std::size_t d011 = 0x11;
inline constexpr std::size_t d012 = 0x12;
inline constexpr std::size_t d016 = 0x16;
inline constexpr std::size_t d018 = 0x18;
inline constexpr std::size_t d019 = 0x19;
inline constexpr std::size_t d01a = 0x1a;
inline constexpr std::size_t d01e = 0x1e;
inline constexpr std::size_t d01f = 0x1f;
inline constexpr std::size_t d020 = 0x20;
inline constexpr std::size_t d021 = 0x21;
inline constexpr std::size_t d022 = 0x22;
inline constexpr std::size_t d023 = 0x23;

// Where the program starts, and the return into its caller that ends it: a JSR at $0C61
// left $0C63 on the stack, so the final RTS arrives at $0C64 with the stack pointer at $F2.
inline constexpr Addr program_entry = 0x325e;
inline constexpr Addr caller_return = 0x0c64;
inline constexpr std::uint8_t caller_sp = 0xf2;

// The instructions of the program, decoded once from its memory: every address of the ranges
// below is decoded as if an instruction began there, so a jump into the middle of an
// instruction (a BIT skipping the next one) finds its own decoding.
class Program;

// The executed address windows: the high-score program, the sound driver's jump table, the
// sound driver, and the game's screen-clear and joystick routines.
struct CodeWindow {
    Addr first = 0;
    Addr last = 0;
};
inline constexpr std::array<CodeWindow, 4> code_windows{{
    {0x325d, 0x3611},
    {0x41c0, 0x41c9},
    {0x4346, 0x4a79},
    {0x9f45, 0x9fad},
}};

// Decodes the windows of `memory`. Bytes that are no documented instruction are decoded as
// leaving the program.
std::shared_ptr<const Program> decode_program(const morvi::Mem64& memory);

}  // namespace highscore

// What the builder supplies to a new machine beside its memory: the colours and the fine
// scroll of the screen that the game left.
struct HighScoreSetup {
    std::uint8_t background = 0;    // $D021
    std::uint8_t multicolour1 = 0;  // $D022
    std::uint8_t multicolour2 = 0;  // $D023
    std::uint8_t fine_scroll = 0;   // low three bits of $D016
};

// The machine. Its memory and colour RAM are filled by its builder; everything else starts as
// `HighScoreMachine::make` leaves it.
struct HighScoreMachine {
    morvi::Mem64 mem;                             // RAM; page 1 is the stack, $0000/$0001 the port
    std::array<std::uint8_t, 1024> colour_ram{};  // low four bits used
    std::vector<BgChange> bg_writes;              // $D021 writes of the current raster line
    std::vector<std::vector<std::uint8_t>> saved_files;  // load address, then the bytes
    std::optional<std::string> error;                    // why the program stopped
    LineCallback line_callback;                  // called at the end of each raster line 16..287
    std::array<std::uint8_t, 32> sid{};          // $D400-$D41F as last written
    std::array<std::uint8_t, 47> vic{};          // $D000-$D02E as written ($D019 is irq_latch)
    std::array<std::uint8_t, 40> char_line{};    // characters fetched on the last bad line
    std::array<std::uint8_t, 40> colour_line{};  // their colour nibbles
    std::array<std::uint8_t, 16> cia1{};         // $DC00-$DC0F as written
    std::array<std::uint8_t, 16> cia2{};         // $DD00-$DD0F as written
    morvi::Addr pc = highscore::program_entry;
    std::uint16_t raster_line = 0;  // 0..311
    std::uint16_t cycle = 1;        // VIC cycle last stepped in the line, 1..63
    std::uint16_t vc_base = 0;      // 10 bits
    std::uint16_t vc = 0;           // 10 bits
    bool c = false;
    bool z = false;
    bool n = false;
    bool v = false;
    bool i = true;
    bool display_state = false;
    bool bad_lines_enabled = false;  // DEN was seen on line 48 of this frame
    bool bad_line = false;
    bool vertical_border = true;
    bool frame_done = false;  // the raster wrapped to line 0; cleared by the run loop
    bool finished = false;    // the program returned to its caller
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t sp = 0xf0;
    std::uint8_t irq_latch = 0;    // only bit 0 (raster) is ever set
    std::uint8_t rc = 7;           // row counter
    std::uint8_t irq_history = 0;  // bit 0: the IRQ line this cycle, bit 1: one cycle before
    std::uint8_t bg_latch = 0;     // $D021 at the start of the line
    std::array<std::uint8_t, 8> key_matrix{};  // byte c, bit r: scan code 8c + r held
    std::uint8_t joystick = 0;                 // bits 0-4: up, down, left, right, fire
    std::uint8_t last_key = 64;                // previous scan's key; 64: none

    // The instructions, decoded from `mem` by the first step; shared by copies, not state.
    std::shared_ptr<const highscore::Program> program;

    // A machine at the program's entry with the stack as the caller's JSR left it, the
    // processor port at $2F/$37, the VIC and CIA registers at their start values and the
    // supplied colours; memory otherwise zero.
    static HighScoreMachine make(const HighScoreSetup& setup = {});
};

namespace highscore {

// One VIC cycle: the raster compare, the bad-line decision and the character fetch in their
// cycles, the end of a line with its callback, the border and the frame wrap, and the IRQ
// line's history.
void vic_step(HighScoreMachine& m);
// A CPU read waits out a bad line's DMA: cycles 12..54 step on to 55.
void wait_bad_line(HighScoreMachine& m);
// A CPU cycle with no modelled bus access.
void idle_cycle(HighScoreMachine& m);
// A CPU read cycle through the C64's read map; the value is read before the VIC steps.
std::uint8_t bus_read(HighScoreMachine& m, Addr address);
// A CPU write cycle through the write map; it waits only in cycles 15..54 of a bad line.
void bus_write(HighScoreMachine& m, Addr address, std::uint8_t value);
// The processor port value: direction bits clear read as 1.
std::uint8_t port_value(const HighScoreMachine& m);
// Whether $D000-$DFFF reach the chips rather than RAM.
bool io_visible(const HighScoreMachine& m);
// RTS for the native KERNAL routines: the return address straight from page 1, six cycles.
void return_from_subroutine(HighScoreMachine& m);

// Executes the one instruction at pc with its cycles and bus accesses and returns true, or
// returns false and changes nothing when pc lies outside the program's instructions.
bool step_program(HighScoreMachine& m);

// Runs the program until the VIC wraps to line 0, the program returns to its caller
// (`finished`) or it stops (`error`): raster interrupts between instructions, the native
// KERNAL routines, and the two error texts for addresses that cannot be executed.
void run_frame(HighScoreMachine& m);

}  // namespace highscore
