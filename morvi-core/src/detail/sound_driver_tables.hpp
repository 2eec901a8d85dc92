// The 6502 opcodes that the carried-over sound driver may use, with their forms.
#pragma once

#include <array>
#include <cstdint>

#include "morvi/core/sound_driver.hpp"

namespace sound_driver::detail {

// One entry of the opcode table: the byte, the operation it decodes to and its addressing mode,
// which length() turns into the instruction's size.
struct OpcodeForm {
    // The byte as it stands in the routine; forms_by_opcode() uses it as the index into its
    // 256-entry table.
    std::uint8_t opcode;
    // Op::None marks a byte that is not code of the routine.
    Op op;
    // For Op::None entries the mode is Implied, so an unknown byte counts as one byte long.
    Mode mode;
};

// Every opcode of the routine; any other byte at an instruction address is not code.
inline constexpr std::array<OpcodeForm, 59> opcode_forms{{
    {0xa9, Op::LdaImm, Mode::Immediate},  {0xa5, Op::LdaZp, Mode::ZeroPage},
    {0xad, Op::LdaAbs, Mode::Absolute},   {0xbd, Op::LdaAbsX, Mode::AbsoluteX},
    {0xb9, Op::LdaAbsY, Mode::AbsoluteY}, {0xb1, Op::LdaIndY, Mode::IndirectY},
    {0xa2, Op::LdxImm, Mode::Immediate},  {0xa6, Op::LdxZp, Mode::ZeroPage},
    {0xae, Op::LdxAbs, Mode::Absolute},   {0xa0, Op::LdyImm, Mode::Immediate},
    {0xac, Op::LdyAbs, Mode::Absolute},   {0xbc, Op::LdyAbsX, Mode::AbsoluteX},
    {0x85, Op::StaZp, Mode::ZeroPage},    {0x8d, Op::StaAbs, Mode::Absolute},
    {0x9d, Op::StaAbsX, Mode::AbsoluteX}, {0x99, Op::StaAbsY, Mode::AbsoluteY},
    {0x86, Op::StxZp, Mode::ZeroPage},    {0x8e, Op::StxAbs, Mode::Absolute},
    {0x8c, Op::StyAbs, Mode::Absolute},   {0x69, Op::AdcImm, Mode::Immediate},
    {0x65, Op::AdcZp, Mode::ZeroPage},    {0x6d, Op::AdcAbs, Mode::Absolute},
    {0x7d, Op::AdcAbsX, Mode::AbsoluteX}, {0xed, Op::SbcAbs, Mode::Absolute},
    {0xfd, Op::SbcAbsX, Mode::AbsoluteX}, {0xc9, Op::CmpImm, Mode::Immediate},
    {0xcd, Op::CmpAbs, Mode::Absolute},   {0xdd, Op::CmpAbsX, Mode::AbsoluteX},
    {0x29, Op::AndImm, Mode::Immediate},  {0x0d, Op::OraAbs, Mode::Absolute},
    {0x1d, Op::OraAbsX, Mode::AbsoluteX}, {0xe6, Op::IncZp, Mode::ZeroPage},
    {0xee, Op::IncAbs, Mode::Absolute},   {0xfe, Op::IncAbsX, Mode::AbsoluteX},
    {0xce, Op::DecAbs, Mode::Absolute},   {0xde, Op::DecAbsX, Mode::AbsoluteX},
    {0x0a, Op::AslA, Mode::Accumulator},  {0x4a, Op::LsrA, Mode::Accumulator},
    {0xc8, Op::Iny, Mode::Implied},       {0xca, Op::Dex, Mode::Implied},
    {0x88, Op::Dey, Mode::Implied},       {0xaa, Op::Tax, Mode::Implied},
    {0xa8, Op::Tay, Mode::Implied},       {0x8a, Op::Txa, Mode::Implied},
    {0x98, Op::Tya, Mode::Implied},       {0x18, Op::Clc, Mode::Implied},
    {0x48, Op::Pha, Mode::Implied},       {0x68, Op::Pla, Mode::Implied},
    {0x08, Op::Php, Mode::Implied},       {0x28, Op::Plp, Mode::Implied},
    {0x4c, Op::Jmp, Mode::Absolute},      {0x20, Op::Jsr, Mode::Absolute},
    {0x60, Op::Rts, Mode::Implied},       {0xf0, Op::Beq, Mode::Relative},
    {0xd0, Op::Bne, Mode::Relative},      {0x10, Op::Bpl, Mode::Relative},
    {0x30, Op::Bmi, Mode::Relative},      {0x90, Op::Bcc, Mode::Relative},
    {0xb0, Op::Bcs, Mode::Relative},
}};

// Bytes of an instruction in each mode.
constexpr int length(Mode mode) {
    // Each listed mode maps to its operand bytes plus one; for example Mode::AbsoluteX, as in $BD,
    // gives 3: the opcode and a two-byte address.
    switch (mode) {
        case Mode::Implied:
        case Mode::Accumulator:
            return 1;
        case Mode::Immediate:
        case Mode::ZeroPage:
        case Mode::IndirectY:
        case Mode::Relative:
            // Relative branches carry a single offset byte, so they are two bytes long like the
            // immediate and zero-page forms.
            return 2;
        case Mode::Absolute:
        case Mode::AbsoluteX:
        case Mode::AbsoluteY:
            return 3;
    }
    // Only a Mode value outside the listed cases gets here, and it is given the length of an
    // implied instruction.
    return 1;
}

// The forms by opcode byte; Op::None for bytes that are not code of the routine.
constexpr std::array<OpcodeForm, 256> forms_by_opcode() {
    // Value-initialised so that every slot holds a defined value in a constant expression before
    // the loops write it.
    std::array<OpcodeForm, 256> table{};
    // Every byte first gets a None form that carries its own value, so a lookup of any byte still
    // returns that byte in opcode.
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = {morvi::wrap8(i), Op::None, Mode::Implied};
    // The listed forms then overwrite their slots, a later duplicate winning; for example
    // table[0xa9] becomes LdaImm with Immediate, while table[0x00] stays None.
    for (const auto& form : opcode_forms) table[form.opcode] = form;
    return table;
}

}  // namespace sound_driver::detail
