// The fixed instruction stream of a routine carried over from 6502 code: the instructions that
// begin in the routine's code ranges, decoded once from a verified image into a table by
// address. The routine's memory is data only; nothing is fetched from it as code at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/mem64.hpp"

namespace carried {

using morvi::Addr;

// A range of covered addresses, both ends included.
struct CodeRange {
    Addr first = 0;
    Addr last = 0;
};

// One instruction form: operation and addressing mode in one, so that a run loop needs a
// single dispatch. The forms of every carried-over routine; each routine admits its own subset.
// clang-format off
enum class Op : std::uint8_t {
    None,  // no instruction starts at this address
    LdaImm, LdaZp, LdaAbs, LdaAbsX, LdaAbsY, LdaIndY,
    LdxImm, LdxZp, LdxAbs,
    LdyImm, LdyZp, LdyAbs, LdyAbsX,
    StaZp, StaAbs, StaAbsX, StaAbsY,
    StxZp, StxAbs,
    StyZp, StyAbs,
    AdcImm, AdcZp, AdcAbs, AdcAbsX, AdcAbsY,
    SbcAbs, SbcAbsX,
    CmpImm, CmpZp, CmpAbs, CmpAbsX,
    CpxImm, CpxAbs,
    AndImm,
    OraImm, OraAbs, OraAbsX,
    IncZp, IncAbs, IncAbsX,
    DecAbs, DecAbsX,
    AslA, LsrA, RolA,
    Inx, Iny, Dex, Dey, Tax, Tay, Txa, Tya, Clc,
    Pha, Pla, Php, Plp,
    Jmp, Jsr, Rts, Rti,
    Beq, Bne, Bpl, Bmi, Bcc, Bcs,
};
// clang-format on

enum class Mode : std::uint8_t {
    Implied,
    Accumulator,
    Immediate,
    ZeroPage,
    Absolute,
    AbsoluteX,
    AbsoluteY,
    IndirectY,
    Relative,  // the operand holds the branch target
};

// One decoded instruction.
struct Insn {
    Op op = Op::None;
    Mode mode = Mode::Implied;
    std::uint16_t operand = 0;  // immediate value, address, or branch target
    Addr next = 0;              // address of the following instruction
    std::uint8_t cycles = 0;    // the opcode's cycles before page crossings and taken branches
    bool operator==(const Insn&) const = default;
};

class Code {
public:
    // Decodes the instructions that begin in the ranges (ascending, not overlapping), admitting
    // only the given opcode bytes. Any other byte at an instruction address, or an instruction
    // that runs past the end of its range, is an internal error: the image was verified, so
    // this never happens with the player's data.
    static std::shared_ptr<const Code> decode(const morvi::Mem64& image,
                                              std::span<const CodeRange> ranges,
                                              std::span<const std::uint8_t> opcodes);

    // The instruction that begins at pc, or nullptr.
    const Insn* at(Addr pc) const {
        const auto index = static_cast<std::size_t>(static_cast<Addr>(pc - base_));
        if (index >= table_.size() || table_[index].op == Op::None) return nullptr;
        return &table_[index];
    }
    std::size_t instruction_count() const { return count_; }
    Addr base() const { return base_; }
    std::span<const Insn> table() const { return table_; }

private:
    Addr base_ = 0;
    std::vector<Insn> table_;  // one entry per address from base_ on
    std::size_t count_ = 0;
};

}  // namespace carried
