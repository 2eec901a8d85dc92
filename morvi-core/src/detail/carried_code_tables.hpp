// The 6502 opcodes that carried-over routines may use, with their forms and NMOS cycle counts.
#pragma once

#include <array>
#include <cstdint>

#include "morvi/core/carried_code.hpp"

namespace carried::detail {

// One row of the decoder: the opcode byte, the operation the run loop dispatches on, the
// addressing mode that sets the instruction's length, and the base cycle count.
struct OpcodeForm {
    std::uint8_t opcode;
    Op op;
    Mode mode;
    std::uint8_t cycles;  // before page crossings and taken branches
};

// Every form that a carried-over routine uses.
inline constexpr std::array<OpcodeForm, 69> opcode_forms{{
    {0xa9, Op::LdaImm, Mode::Immediate, 2},  {0xa5, Op::LdaZp, Mode::ZeroPage, 3},
    {0xad, Op::LdaAbs, Mode::Absolute, 4},   {0xbd, Op::LdaAbsX, Mode::AbsoluteX, 4},
    {0xb9, Op::LdaAbsY, Mode::AbsoluteY, 4}, {0xb1, Op::LdaIndY, Mode::IndirectY, 5},
    {0xa2, Op::LdxImm, Mode::Immediate, 2},  {0xa6, Op::LdxZp, Mode::ZeroPage, 3},
    {0xae, Op::LdxAbs, Mode::Absolute, 4},   {0xa0, Op::LdyImm, Mode::Immediate, 2},
    {0xa4, Op::LdyZp, Mode::ZeroPage, 3},    {0xac, Op::LdyAbs, Mode::Absolute, 4},
    {0xbc, Op::LdyAbsX, Mode::AbsoluteX, 4}, {0x85, Op::StaZp, Mode::ZeroPage, 3},
    {0x8d, Op::StaAbs, Mode::Absolute, 4},   {0x9d, Op::StaAbsX, Mode::AbsoluteX, 5},
    {0x99, Op::StaAbsY, Mode::AbsoluteY, 5}, {0x86, Op::StxZp, Mode::ZeroPage, 3},
    {0x8e, Op::StxAbs, Mode::Absolute, 4},   {0x84, Op::StyZp, Mode::ZeroPage, 3},
    {0x8c, Op::StyAbs, Mode::Absolute, 4},   {0x69, Op::AdcImm, Mode::Immediate, 2},
    {0x65, Op::AdcZp, Mode::ZeroPage, 3},    {0x6d, Op::AdcAbs, Mode::Absolute, 4},
    {0x7d, Op::AdcAbsX, Mode::AbsoluteX, 4}, {0x79, Op::AdcAbsY, Mode::AbsoluteY, 4},
    {0xed, Op::SbcAbs, Mode::Absolute, 4},   {0xfd, Op::SbcAbsX, Mode::AbsoluteX, 4},
    {0xc9, Op::CmpImm, Mode::Immediate, 2},  {0xc5, Op::CmpZp, Mode::ZeroPage, 3},
    {0xcd, Op::CmpAbs, Mode::Absolute, 4},   {0xdd, Op::CmpAbsX, Mode::AbsoluteX, 4},
    {0xe0, Op::CpxImm, Mode::Immediate, 2},  {0xec, Op::CpxAbs, Mode::Absolute, 4},
    {0x29, Op::AndImm, Mode::Immediate, 2},  {0x09, Op::OraImm, Mode::Immediate, 2},
    {0x0d, Op::OraAbs, Mode::Absolute, 4},   {0x1d, Op::OraAbsX, Mode::AbsoluteX, 4},
    {0xe6, Op::IncZp, Mode::ZeroPage, 5},    {0xee, Op::IncAbs, Mode::Absolute, 6},
    {0xfe, Op::IncAbsX, Mode::AbsoluteX, 7}, {0xce, Op::DecAbs, Mode::Absolute, 6},
    {0xde, Op::DecAbsX, Mode::AbsoluteX, 7}, {0x0a, Op::AslA, Mode::Accumulator, 2},
    {0x4a, Op::LsrA, Mode::Accumulator, 2},  {0x2a, Op::RolA, Mode::Accumulator, 2},
    {0xe8, Op::Inx, Mode::Implied, 2},       {0xc8, Op::Iny, Mode::Implied, 2},
    {0xca, Op::Dex, Mode::Implied, 2},       {0x88, Op::Dey, Mode::Implied, 2},
    {0xaa, Op::Tax, Mode::Implied, 2},       {0xa8, Op::Tay, Mode::Implied, 2},
    {0x8a, Op::Txa, Mode::Implied, 2},       {0x98, Op::Tya, Mode::Implied, 2},
    {0x18, Op::Clc, Mode::Implied, 2},       {0x48, Op::Pha, Mode::Implied, 3},
    {0x68, Op::Pla, Mode::Implied, 4},       {0x08, Op::Php, Mode::Implied, 3},
    {0x28, Op::Plp, Mode::Implied, 4},       {0x4c, Op::Jmp, Mode::Absolute, 3},
    {0x20, Op::Jsr, Mode::Absolute, 6},      {0x60, Op::Rts, Mode::Implied, 6},
    {0x40, Op::Rti, Mode::Implied, 6},       {0xf0, Op::Beq, Mode::Relative, 2},
    {0xd0, Op::Bne, Mode::Relative, 2},      {0x10, Op::Bpl, Mode::Relative, 2},
    {0x30, Op::Bmi, Mode::Relative, 2},      {0x90, Op::Bcc, Mode::Relative, 2},
    {0xb0, Op::Bcs, Mode::Relative, 2},
}};

// Bytes of an instruction in each mode.
constexpr int length(Mode mode) {
    // The length is the opcode byte plus the operand. For example, 0xbd (LdaAbsX, AbsoluteX) takes
    // 3 bytes, with a two-byte address. Relative takes 2, the opcode and one offset byte.
    switch (mode) {
        case Mode::Implied:
        case Mode::Accumulator:
            return 1;
        case Mode::Immediate:
        case Mode::ZeroPage:
        case Mode::IndirectY:
        case Mode::Relative:
            return 2;
        case Mode::Absolute:
        case Mode::AbsoluteX:
        case Mode::AbsoluteY:
            return 3;
    }
    // Any Mode value not named above is taken as one byte.
    return 1;
}

// The forms by opcode byte; Op::None for bytes that no routine uses.
constexpr std::array<OpcodeForm, 256> forms_by_opcode() {
    std::array<OpcodeForm, 256> table{};
    // Every entry starts as Op::None with zero cycles but carries its own index as its opcode, so
    // a lookup by any byte finds an entry and still reports which byte it was.
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = {morvi::wrap8(i), Op::None, Mode::Implied, 0};
    // Rows are placed by their opcode byte. For example, table[0xa9] becomes LdaImm, Immediate, 2
    // cycles, while table[0x00] stays Op::None. If two rows shared an opcode, the later one would
    // win.
    for (const auto& form : opcode_forms) table[form.opcode] = form;
    return table;
}

}  // namespace carried::detail
