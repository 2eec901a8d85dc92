// The module runner's processor: the whole NMOS 6502 opcode set as the C64's 6510 runs it,
// NMOS decimal arithmetic and the stable undocumented opcodes included, counted per
// instruction. All memory goes through the runner machine's read and write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "morvi/base/bytes.hpp"

struct Machine;

// An instruction the processor cannot execute: one of the twelve jam opcodes.
struct Jam {
    std::uint8_t opcode = 0;
    morvi::Addr address = 0;  // where the opcode stands

    // "CPU jam (opcode 02) at $1000"
    std::string text() const;
    bool operator==(const Jam&) const = default;
};

struct Cpu {
    std::uint64_t cycles = 0;  // the processor's own clock
    morvi::Addr pc = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t sp = 0xf6;
    bool c = false;
    bool z = false;
    bool i = true;
    bool d = false;
    bool v = false;
    bool n = false;

    // N V 1 B D I Z C from bit 7 down; B exists only in pushed copies.
    std::uint8_t status(bool brk) const;
    // Takes the six flags from a pulled status byte; bits 5 and 4 are ignored.
    void set_status(std::uint8_t p);

    // Executes the instruction at `pc`, adds its cycles and copies the clock into the
    // machine's. A jam opcode executes nothing and is returned.
    std::optional<Jam> step(Machine& machine);
};

namespace cpu {

// ADC and SBC into A with N, V, Z and C, in decimal mode when D is set (NMOS rules: in
// decimal SBC every flag comes from the binary subtraction, in decimal ADC only Z does).
void adc(Cpu& cpu, std::uint8_t operand);
void sbc(Cpu& cpu, std::uint8_t operand);

}  // namespace cpu
