// A minimal 6502 over a flat 64 KB memory: no I/O, no ROM, no interrupts, no timing, binary
// arithmetic only. It runs the packed title program until it has unpacked itself.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/base/result.hpp"

namespace mini6502 {

// The title program jumps here once its unpacker is done.
inline constexpr morvi::Addr unpack_end = 0x080e;
// Where the title program is loaded and where it is started.
inline constexpr morvi::Addr title_load = 0x0801;
inline constexpr morvi::Addr title_start = 0x0810;
// Instructions allowed per phase of a title-program run.
inline constexpr std::uint64_t instruction_limit = 20'000'000;

// Registers and flags; every flag is its own boolean.
struct Cpu {
    morvi::Addr pc = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t s = 0xff;  // the stack is page 1, $0100 + S
    bool n = false;
    bool v = false;
    bool d = false;  // kept and pushed, never changes arithmetic
    bool i = false;
    bool z = false;
    bool c = false;
};

struct Machine {
    Cpu cpu;
    morvi::Mem64 mem;
};

enum class Halt : std::uint8_t {
    AtStop,    // PC reached the stop address before an instruction
    SelfLoop,  // an instruction left PC where it was (a jump or branch to itself)
    Limit,     // the instruction limit ran out
};

struct RunEnd {
    Halt halt;
    std::uint64_t instructions;  // instructions executed by this run
};

// Runs from the machine's state. Before each instruction PC is compared with `stop`; after
// `limit` instructions the run ends with Halt::Limit. With `stop_on_self_loop` an instruction
// that leaves PC unchanged ends the run (on PC at that instruction). An undocumented opcode
// fails with its text; the machine then holds the state before that instruction.
morvi::Result<RunEnd> run(Machine& machine, morvi::Addr stop, std::uint64_t limit,
                          bool stop_on_self_loop = false);

// Loads the title program (a program file loading at $0801) into zeroed memory, runs its
// unpacker from $0810 to $080E and, when `stop` differs, on to `stop`. Returns all 65536 bytes
// of memory.
morvi::Result<std::vector<std::uint8_t>> run_title_program(std::span<const std::uint8_t> program,
                                                           morvi::Addr stop);

}  // namespace mini6502
