// The title program's music, carried over instruction by instruction from its 6502 code: a
// raster-interrupt routine that plays the tune and two timer-interrupt (NMI) routines that
// play samples through the volume register. Every instruction's cycles are counted and every
// SID write is logged with the cycle at which it happened, so that the owner can place it in
// the PAL frame; the CIA timer latches that the routine programs are caught for the owner's
// interrupt clocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/core/carried_code.hpp"
#include "morvi/core/sid_write.hpp"

namespace title_music {

using carried::Code;
using carried::CodeRange;
using morvi::Addr;

// The raster-interrupt routine.
inline constexpr Addr irq_entry = 0xc478;
// The NMI routine starts at the word here (the C64's NMI vector in memory); the two NMI
// routines at $9B19 and $9B4D hand over to each other by storing into its low byte.
inline constexpr Addr nmi_vector = 0x0318;
// Cycles of the interrupt entry before the routine's first instruction.
inline constexpr std::uint32_t irq_entry_cycles = 40;
inline constexpr std::uint32_t nmi_entry_cycles = 14;

// CIA 1 and CIA 2 timer A latch registers, low and high byte.
inline constexpr Addr cia1_timer_lo = 0xdc04;
inline constexpr Addr cia1_timer_hi = 0xdc05;
inline constexpr Addr cia2_timer_lo = 0xdd04;
inline constexpr Addr cia2_timer_hi = 0xdd05;

// No run executes more instructions than this.
inline constexpr std::uint32_t step_cap = 5'000'000;

// The two NMI routines; the music player's subroutines; the raster-interrupt routine and the
// rest of the player. Each is filled exactly by consecutive instructions.
inline constexpr std::array<CodeRange, 3> covered_ranges{{
    {0x9b19, 0x9b7c},
    {0xc037, 0xc3b9},
    {0xc478, 0xcc5d},
}};
inline constexpr std::size_t instruction_count = 1245;

// The routine's instructions decoded from the memory of the verified title program, laid out
// as the routine runs in it (never from a module's changed program); other ranges only for
// tests of the decoding.
std::shared_ptr<const Code> decode(const morvi::Mem64& verified_memory,
                                   std::span<const CodeRange> ranges = covered_ranges);

}  // namespace title_music

// The state of the title music routine. Its owner builds it when the title phase begins and
// prepares every run: both stacks emptied, pc at the entry, stopped_at cleared, cycles 0;
// after the run it takes the writes. Memory, SID shadow, latches, registers and flags carry
// over from run to run.
struct TitleMusic {
    morvi::Mem64 mem;                         // the title program's memory
    std::vector<SidWrite> writes;             // SID writes of the run, cycle = `cycles` then
    std::vector<std::uint16_t> ret;           // return stack of JSR
    std::vector<std::uint8_t> stack;          // data stack of PHA
    std::array<std::uint8_t, 32> sid{};       // byte r: last value written to $D400 + r
    std::optional<std::uint16_t> stopped_at;  // first address reached without an instruction
    std::uint32_t cycles = 0;                 // CPU cycles since the run began
    std::uint16_t irq_latch = 0;              // CIA 1 timer A latch, from $DC04/$DC05
    std::uint16_t nmi_latch = 0;              // CIA 2 timer A latch, from $DD04/$DD05
    std::uint16_t pc = 0;                     // next instruction
    bool n = false;
    bool z = false;
    bool c = false;
    bool v = false;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;

    // The instruction stream, decoded from the verified title program; not part of the state.
    std::shared_ptr<const title_music::Code> code;

    // The routine over a copy of the title program's memory, everything else zero.
    TitleMusic(const morvi::Mem64& memory, std::shared_ptr<const title_music::Code> program);
};

namespace title_music {

// The carried-over routine: runs from pc until an RTS finds the return stack empty, an RTI,
// an address without an instruction (stopped_at) or the step cap. Returns the instructions
// it executed.
std::uint32_t run(TitleMusic& music);
// The routine's memory write: SID writes are mirrored and logged at the current cycle, the
// timer latch bytes are caught.
void write(TitleMusic& music, Addr address, std::uint8_t value);

}  // namespace title_music
