// The documented NMOS 6502 opcodes with their operations and addressing modes, from which the
// high-score machine decodes its program once.
#pragma once

#include <array>
#include <cstdint>

namespace highscore::detail {

// clang-format off
enum class Op : std::uint8_t {
    // None comes first, so its value is zero, and forms_by_opcode gives it to every byte that
    // documented_opcodes leaves out.
    None,  // no documented instruction: executing it leaves the program
    // One operation per mnemonic, in alphabetical order; the addressing mode is kept apart in
    // Mode, so an operation such as Jmp pairs with more than one mode (0x4c Absolute, 0x6c
    // Indirect).
    Adc, And, Asl, Bcc, Bcs, Beq, Bit, Bmi, Bne, Bpl, Brk, Bvc, Bvs, Clc, Cld, Cli, Clv, Cmp,
    Cpx, Cpy, Dec, Dex, Dey, Eor, Inc, Inx, Iny, Jmp, Jsr, Lda, Ldx, Ldy, Lsr, Nop, Ora, Pha,
    Php, Pla, Plp, Rol, Ror, Rti, Rts, Sbc, Sec, Sed, Sei, Sta, Stx, Sty, Tax, Tay, Tsx, Txa,
    Txs, Tya,
};
// clang-format on

enum class Mode : std::uint8_t {
    // No operand bytes: length gives 1 here and for Accumulator, where the operation works on A
    // itself.
    Implied,
    Accumulator,
    // The single operand byte is the value itself, not an address.
    Immediate,
    // The zero-page modes carry a one-byte address; length gives 2 for all three.
    ZeroPage,
    ZeroPageX,
    ZeroPageY,
    // The absolute modes carry a two-byte address, low byte first, and length gives 3.
    Absolute,
    AbsoluteX,
    AbsoluteY,
    IndirectX,  // (zp,X)
    IndirectY,  // (zp),Y
    // Indirect appears in the table only for JMP at 0x6c, and it counts three bytes like the
    // absolute modes.
    Indirect,   // JMP (abs)
    Relative,   // the operand holds the branch target
};

// One decoded opcode byte: its operation and addressing mode, with the byte itself kept so an
// entry of forms_by_opcode still names its own opcode.
struct OpcodeForm {
    std::uint8_t opcode;
    Op op;
    Mode mode;
};

// The 151 documented opcodes.
// clang-format off
inline constexpr std::array<OpcodeForm, 151> documented_opcodes{{
    {0x00, Op::Brk, Mode::Implied}, {0x01, Op::Ora, Mode::IndirectX},
    {0x05, Op::Ora, Mode::ZeroPage}, {0x06, Op::Asl, Mode::ZeroPage},
    {0x08, Op::Php, Mode::Implied}, {0x09, Op::Ora, Mode::Immediate},
    {0x0a, Op::Asl, Mode::Accumulator}, {0x0d, Op::Ora, Mode::Absolute},
    {0x0e, Op::Asl, Mode::Absolute}, {0x10, Op::Bpl, Mode::Relative},
    {0x11, Op::Ora, Mode::IndirectY}, {0x15, Op::Ora, Mode::ZeroPageX},
    {0x16, Op::Asl, Mode::ZeroPageX}, {0x18, Op::Clc, Mode::Implied},
    {0x19, Op::Ora, Mode::AbsoluteY}, {0x1d, Op::Ora, Mode::AbsoluteX},
    {0x1e, Op::Asl, Mode::AbsoluteX}, {0x20, Op::Jsr, Mode::Absolute},
    {0x21, Op::And, Mode::IndirectX}, {0x24, Op::Bit, Mode::ZeroPage},
    {0x25, Op::And, Mode::ZeroPage}, {0x26, Op::Rol, Mode::ZeroPage},
    {0x28, Op::Plp, Mode::Implied}, {0x29, Op::And, Mode::Immediate},
    {0x2a, Op::Rol, Mode::Accumulator}, {0x2c, Op::Bit, Mode::Absolute},
    {0x2d, Op::And, Mode::Absolute}, {0x2e, Op::Rol, Mode::Absolute},
    {0x30, Op::Bmi, Mode::Relative}, {0x31, Op::And, Mode::IndirectY},
    {0x35, Op::And, Mode::ZeroPageX}, {0x36, Op::Rol, Mode::ZeroPageX},
    {0x38, Op::Sec, Mode::Implied}, {0x39, Op::And, Mode::AbsoluteY},
    {0x3d, Op::And, Mode::AbsoluteX}, {0x3e, Op::Rol, Mode::AbsoluteX},
    {0x40, Op::Rti, Mode::Implied}, {0x41, Op::Eor, Mode::IndirectX},
    {0x45, Op::Eor, Mode::ZeroPage}, {0x46, Op::Lsr, Mode::ZeroPage},
    {0x48, Op::Pha, Mode::Implied}, {0x49, Op::Eor, Mode::Immediate},
    {0x4a, Op::Lsr, Mode::Accumulator}, {0x4c, Op::Jmp, Mode::Absolute},
    {0x4d, Op::Eor, Mode::Absolute}, {0x4e, Op::Lsr, Mode::Absolute},
    {0x50, Op::Bvc, Mode::Relative}, {0x51, Op::Eor, Mode::IndirectY},
    {0x55, Op::Eor, Mode::ZeroPageX}, {0x56, Op::Lsr, Mode::ZeroPageX},
    {0x58, Op::Cli, Mode::Implied}, {0x59, Op::Eor, Mode::AbsoluteY},
    {0x5d, Op::Eor, Mode::AbsoluteX}, {0x5e, Op::Lsr, Mode::AbsoluteX},
    {0x60, Op::Rts, Mode::Implied}, {0x61, Op::Adc, Mode::IndirectX},
    {0x65, Op::Adc, Mode::ZeroPage}, {0x66, Op::Ror, Mode::ZeroPage},
    {0x68, Op::Pla, Mode::Implied}, {0x69, Op::Adc, Mode::Immediate},
    {0x6a, Op::Ror, Mode::Accumulator}, {0x6c, Op::Jmp, Mode::Indirect},
    {0x6d, Op::Adc, Mode::Absolute}, {0x6e, Op::Ror, Mode::Absolute},
    {0x70, Op::Bvs, Mode::Relative}, {0x71, Op::Adc, Mode::IndirectY},
    {0x75, Op::Adc, Mode::ZeroPageX}, {0x76, Op::Ror, Mode::ZeroPageX},
    {0x78, Op::Sei, Mode::Implied}, {0x79, Op::Adc, Mode::AbsoluteY},
    {0x7d, Op::Adc, Mode::AbsoluteX}, {0x7e, Op::Ror, Mode::AbsoluteX},
    {0x81, Op::Sta, Mode::IndirectX}, {0x84, Op::Sty, Mode::ZeroPage},
    {0x85, Op::Sta, Mode::ZeroPage}, {0x86, Op::Stx, Mode::ZeroPage},
    {0x88, Op::Dey, Mode::Implied}, {0x8a, Op::Txa, Mode::Implied},
    {0x8c, Op::Sty, Mode::Absolute}, {0x8d, Op::Sta, Mode::Absolute},
    {0x8e, Op::Stx, Mode::Absolute}, {0x90, Op::Bcc, Mode::Relative},
    {0x91, Op::Sta, Mode::IndirectY}, {0x94, Op::Sty, Mode::ZeroPageX},
    {0x95, Op::Sta, Mode::ZeroPageX}, {0x96, Op::Stx, Mode::ZeroPageY},
    {0x98, Op::Tya, Mode::Implied}, {0x99, Op::Sta, Mode::AbsoluteY},
    {0x9a, Op::Txs, Mode::Implied}, {0x9d, Op::Sta, Mode::AbsoluteX},
    {0xa0, Op::Ldy, Mode::Immediate}, {0xa1, Op::Lda, Mode::IndirectX},
    {0xa2, Op::Ldx, Mode::Immediate}, {0xa4, Op::Ldy, Mode::ZeroPage},
    {0xa5, Op::Lda, Mode::ZeroPage}, {0xa6, Op::Ldx, Mode::ZeroPage},
    {0xa8, Op::Tay, Mode::Implied}, {0xa9, Op::Lda, Mode::Immediate},
    {0xaa, Op::Tax, Mode::Implied}, {0xac, Op::Ldy, Mode::Absolute},
    {0xad, Op::Lda, Mode::Absolute}, {0xae, Op::Ldx, Mode::Absolute},
    {0xb0, Op::Bcs, Mode::Relative}, {0xb1, Op::Lda, Mode::IndirectY},
    {0xb4, Op::Ldy, Mode::ZeroPageX}, {0xb5, Op::Lda, Mode::ZeroPageX},
    {0xb6, Op::Ldx, Mode::ZeroPageY}, {0xb8, Op::Clv, Mode::Implied},
    {0xb9, Op::Lda, Mode::AbsoluteY}, {0xba, Op::Tsx, Mode::Implied},
    {0xbc, Op::Ldy, Mode::AbsoluteX}, {0xbd, Op::Lda, Mode::AbsoluteX},
    {0xbe, Op::Ldx, Mode::AbsoluteY}, {0xc0, Op::Cpy, Mode::Immediate},
    {0xc1, Op::Cmp, Mode::IndirectX}, {0xc4, Op::Cpy, Mode::ZeroPage},
    {0xc5, Op::Cmp, Mode::ZeroPage}, {0xc6, Op::Dec, Mode::ZeroPage},
    {0xc8, Op::Iny, Mode::Implied}, {0xc9, Op::Cmp, Mode::Immediate},
    {0xca, Op::Dex, Mode::Implied}, {0xcc, Op::Cpy, Mode::Absolute},
    {0xcd, Op::Cmp, Mode::Absolute}, {0xce, Op::Dec, Mode::Absolute},
    {0xd0, Op::Bne, Mode::Relative}, {0xd1, Op::Cmp, Mode::IndirectY},
    {0xd5, Op::Cmp, Mode::ZeroPageX}, {0xd6, Op::Dec, Mode::ZeroPageX},
    {0xd8, Op::Cld, Mode::Implied}, {0xd9, Op::Cmp, Mode::AbsoluteY},
    {0xdd, Op::Cmp, Mode::AbsoluteX}, {0xde, Op::Dec, Mode::AbsoluteX},
    {0xe0, Op::Cpx, Mode::Immediate}, {0xe1, Op::Sbc, Mode::IndirectX},
    {0xe4, Op::Cpx, Mode::ZeroPage}, {0xe5, Op::Sbc, Mode::ZeroPage},
    {0xe6, Op::Inc, Mode::ZeroPage}, {0xe8, Op::Inx, Mode::Implied},
    {0xe9, Op::Sbc, Mode::Immediate}, {0xea, Op::Nop, Mode::Implied},
    {0xec, Op::Cpx, Mode::Absolute}, {0xed, Op::Sbc, Mode::Absolute},
    {0xee, Op::Inc, Mode::Absolute}, {0xf0, Op::Beq, Mode::Relative},
    {0xf1, Op::Sbc, Mode::IndirectY}, {0xf5, Op::Sbc, Mode::ZeroPageX},
    {0xf6, Op::Inc, Mode::ZeroPageX}, {0xf8, Op::Sed, Mode::Implied},
    {0xf9, Op::Sbc, Mode::AbsoluteY}, {0xfd, Op::Sbc, Mode::AbsoluteX},
    {0xfe, Op::Inc, Mode::AbsoluteX},
}};
// clang-format on

// Bytes of an instruction in each mode.
constexpr int length(Mode mode) {
    // The instruction's size follows from the mode alone, so the decoder can step from one opcode
    // to the next without knowing the operation; for example 0xbd, LDA in AbsoluteX, takes the
    // opcode and two address bytes, 3 in all.
    switch (mode) {
        case Mode::Implied:
        case Mode::Accumulator:
            return 1;
        case Mode::Absolute:
        case Mode::AbsoluteX:
        case Mode::AbsoluteY:
        case Mode::Indirect:
            return 3;
        // Two bytes for every mode not named above: Immediate, the three zero-page modes, both
        // indirect-indexed modes and Relative, whose single byte is the branch offset.
        default:
            return 2;
    }
}

// The forms by opcode byte; Op::None for the undocumented ones.
constexpr std::array<OpcodeForm, 256> forms_by_opcode() {
    // Value-initialised first, then every byte gets its own opcode with Op::None and Implied, so
    // an undocumented byte decodes as a one-byte form that still reports which byte it was.
    std::array<OpcodeForm, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), Op::None,
                                              Mode::Implied};
    }
    // The second pass overwrites only the documented bytes, indexing by each form's own opcode, so
    // the table's order does not matter; if documented_opcodes held one byte twice, the later
    // entry would win. After it, table[0x6c] is Jmp in Indirect, and 0x02 stays None.
    for (const auto& form : documented_opcodes) table[form.opcode] = form;
    // Being constexpr, the whole 256-entry table can be built at compile time, and each lookup is
    // then a single index by the opcode byte.
    return table;
}

}  // namespace highscore::detail
