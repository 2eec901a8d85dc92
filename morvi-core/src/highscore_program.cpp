// The high-score program's processor: its instructions decoded once from the program's memory
// and executed one per call with the NMOS 6502's cycles, each cycle an idle, read or write
// cycle of the machine so that the VIC stays in step. Binary arithmetic only; no decimal and
// no break flag are kept.
#include <vector>

#include "detail/highscore_stack.hpp"
#include "detail/highscore_tables.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/mos6502.hpp"
#include "morvi/core/highscore.hpp"

namespace highscore {

using detail::idle;
using detail::Mode;
using detail::Op;
using detail::pull;
using detail::push;
using detail::set_status;
using detail::status_byte;

namespace {

// Built at compile time and indexed by the opcode byte; an entry whose op is None marks a byte
// that decodes to no instruction.
constexpr auto forms = detail::forms_by_opcode();
// Read over the bus by BRK, so whatever bus_read maps at $FFFE and $FFFF decides where BRK goes.
constexpr Addr brk_vector = 0xfffe;

// One decoded instruction.
struct Insn {
    // None marks an address whose byte is no documented instruction; at() turns it into nullptr.
    Op op = Op::None;
    Mode mode = Mode::Implied;
    // For Relative mode this is already the absolute target. For two-byte forms it is the single
    // operand byte; for three-byte forms it is the little-endian word after the opcode.
    std::uint16_t operand = 0;  // immediate value, address, or branch target
    // Computed with 16-bit wrap, so an instruction ending at $FFFF continues at $0000.
    Addr next = 0;              // address of the following instruction
};

}  // namespace

// Decodes every address of each code window, even ones inside another instruction's operand, so
// whatever address the program jumps to is answered by one lookup. The tables reflect memory as it
// stood at construction; bytes written later are not decoded again.
class Program {
public:
    // One Insn per address from first to last inclusive, so an address's entry sits at pc -
    // window.first.
    explicit Program(const morvi::Mem64& memory) {
        for (std::size_t w = 0; w < code_windows.size(); ++w) {
            const auto& window = code_windows[w];
            auto& table = tables_[w];
            table.reserve(static_cast<std::size_t>(window.last - window.first) + 1);
            // An int counter lets the loop pass window.last even when that is $FFFF.
            for (int pc = window.first; pc <= window.last; ++pc) {
                table.push_back(decode_at(memory, static_cast<Addr>(pc)));
            }
        }
    }

    // The instruction decoded at pc, or nullptr outside the windows and on bytes that are
    // no documented instruction.
    const Insn* at(Addr pc) const {
        // Windows are tried in order; where two overlap, the earlier one answers.
        for (std::size_t w = 0; w < code_windows.size(); ++w) {
            const auto& window = code_windows[w];
            if (pc < window.first || pc > window.last) continue;
            const Insn& insn = tables_[w][static_cast<std::size_t>(pc - window.first)];
            return insn.op == Op::None ? nullptr : &insn;
        }
        return nullptr;
    }

private:
    // Operand bytes are read with 16-bit wrap, so an opcode at $FFFF takes its operand from $0000.
    static Insn decode_at(const morvi::Mem64& memory, Addr pc) {
        const auto& form = forms[memory.byte(pc)];
        if (form.op == Op::None) return {};
        const int size = detail::length(form.mode);
        Insn insn{form.op, form.mode, 0, morvi::wrap16(pc + size)};
        if (form.mode == Mode::Relative) {
            // The offset counts from the following instruction: a branch at $1000 with offset byte
            // $FE has next $1002 and target $1000.
            const int offset = morvi::as_signed(memory.byte(morvi::wrap16(pc + 1)));
            insn.operand = morvi::wrap16(pc + size + offset);
        } else if (size == 2) {
            insn.operand = memory.byte(morvi::wrap16(pc + 1));
        } else if (size == 3) {
            insn.operand = memory.word_at(morvi::wrap16(pc + 1));
        }
        return insn;
    }

    // One table per code window, in the order of code_windows.
    std::array<std::vector<Insn>, code_windows.size()> tables_;
};

// The result is immutable, so every holder of the pointer can share one decoding.
std::shared_ptr<const Program> decode_program(const morvi::Mem64& memory) {
    return std::make_shared<const Program>(memory);
}

namespace {

// Base $12F0 with index $20 gives $F0 + $20 = $110, above $FF, so the index carries into the high
// byte.
bool crosses_page(Addr base, std::uint8_t index) { return ((base & 0xff) + index) > 0xff; }

// A page-zero pointer read over the bus; its high byte wraps within page zero.
Addr read_pointer(HighScoreMachine& m, std::uint8_t at) {
    // Low byte first, then high, each a bus read that counts its cycle. A pointer at $FF takes its
    // high byte from $00.
    const std::uint8_t low = bus_read(m, at);
    return morvi::word(low, bus_read(m, morvi::wrap8(at + 1)));
}

// What the instruction does with its operand.
enum class Access : std::uint8_t { Read, Write, Modify };

// The effective address with the cycles that lead to it, for every memory mode.
Addr effective_address(HighScoreMachine& m, const Insn& in, Access access) {
    // Only reads may skip the fix-up cycle; writes and read-modify-writes always spend it.
    const bool read = access == Access::Read;
    switch (in.mode) {
        // The idle counts plus the later data access give the 6502 totals: LDA $12 is 2 idle
        // cycles and one read, 3 in all.
        case Mode::ZeroPage:
            idle(m, 2);
            return in.operand;
        case Mode::ZeroPageX:
            idle(m, 3);
            // Indexing stays in page zero: $F0 with X = $20 gives $10.
            return morvi::wrap8(in.operand + m.x);
        case Mode::ZeroPageY:
            idle(m, 3);
            return morvi::wrap8(in.operand + m.y);
        case Mode::Absolute:
            idle(m, 3);
            return in.operand;
        // LDA $12F0,X costs 4 idle cycles and a read (5) with X = $20, but 3 and a read (4) with X
        // = $05. STA $12F0,X always costs 5.
        case Mode::AbsoluteX:
        case Mode::AbsoluteY: {
            const std::uint8_t index = in.mode == Mode::AbsoluteX ? m.x : m.y;
            // Reads spend the fix-up cycle only when the index carries into the high byte.
            idle(m, (!read || crosses_page(in.operand, index)) ? 4 : 3);
            return morvi::wrap16(in.operand + index);
        }
        case Mode::IndirectX: {
            // 3 idle cycles, two pointer reads and the data access make 6; the pointer's own
            // address wraps in page zero.
            idle(m, 3);
            return read_pointer(m, morvi::wrap8(in.operand + m.x));
        }
        case Mode::IndirectY: {
            // 2 idle cycles, two pointer reads and the data access make 5 for a read without a
            // carry, and 6 for a read that crosses a page and for any write.
            idle(m, 2);
            const Addr pointer = read_pointer(m, morvi::lo(in.operand));
            if (!read || crosses_page(pointer, m.y)) idle(m, 1);
            return morvi::wrap16(pointer + m.y);
        }
        default:
            // Reached for Implied, Accumulator, Relative, Immediate and Indirect; read_operand
            // handles Immediate before it gets here.
            morvi::internal_error("an instruction without a memory operand asked for one");
    }
}

std::uint8_t read_operand(HighScoreMachine& m, const Insn& in) {
    // Immediate operands cost 2 cycles and no bus access, since the value is already in the
    // decoded instruction.
    if (in.mode == Mode::Immediate) {
        idle(m, 2);
        return morvi::lo(in.operand);
    }
    return bus_read(m, effective_address(m, in, Access::Read));
}

// Sets N and Z and returns the value, so callers can set the flags and assign in one expression.
std::uint8_t nz(HighScoreMachine& m, std::uint8_t value) {
    m.n = (value & 0x80) != 0;
    m.z = value == 0;
    return value;
}

void adc(HighScoreMachine& m, std::uint8_t value) {
    morvi::mos6502::take(m, morvi::mos6502::adc(m.a, value, m.c));
}

void sbc(HighScoreMachine& m, std::uint8_t value) {
    morvi::mos6502::take(m, morvi::mos6502::sbc(m.a, value, m.c));
}

void compare(HighScoreMachine& m, std::uint8_t reg, std::uint8_t value) {
    morvi::mos6502::take(m, morvi::mos6502::compare(reg, value));
}

// The shift, rotate, increment and decrement of a read-modify-write instruction.
std::uint8_t modify(HighScoreMachine& m, Op op, std::uint8_t v) {
    switch (op) {
        case Op::Asl:
            m.c = (v & 0x80) != 0;
            return nz(m, morvi::wrap8(v << 1));
        case Op::Lsr:
            m.c = (v & 0x01) != 0;
            return nz(m, static_cast<std::uint8_t>(v >> 1));
        case Op::Rol: {
            const bool carry_in = m.c;
            m.c = (v & 0x80) != 0;
            return nz(m, morvi::wrap8((v << 1) | (carry_in ? 1 : 0)));
        }
        case Op::Ror: {
            const bool carry_in = m.c;
            m.c = (v & 0x01) != 0;
            return nz(m, static_cast<std::uint8_t>((v >> 1) | (carry_in ? 0x80 : 0)));
        }
        case Op::Inc:
            return nz(m, morvi::wrap8(v + 1));
        case Op::Dec:
            return nz(m, morvi::wrap8(v - 1));
        default:
            morvi::internal_error("not a read-modify-write operation");
    }
}

// The accumulator form takes 2 cycles and no bus access. INC $D019 takes 3 idle cycles, a read and
// two writes, 6 in all.
void read_modify_write(HighScoreMachine& m, const Insn& in) {
    if (in.mode == Mode::Accumulator) {
        idle(m, 2);
        m.a = modify(m, in.op, m.a);
        return;
    }
    const Addr at = effective_address(m, in, Access::Modify);
    const std::uint8_t old = bus_read(m, at);
    // The 6502 writes the unchanged value back before the result: an I/O register sees both.
    bus_write(m, at, old);
    bus_write(m, at, modify(m, in.op, old));
}

// Write access always pays the indexed fix-up cycle, as the 6502 does for stores.
void store(HighScoreMachine& m, const Insn& in, std::uint8_t value) {
    bus_write(m, effective_address(m, in, Access::Write), value);
}

// 2 cycles, 3 when taken, 4 when taken to another page than that of the next instruction.
void branch(HighScoreMachine& m, const Insn& in, bool taken) {
    idle(m, 2);
    if (!taken) return;
    idle(m, 1);
    // Next at $10FE with a target of $1102 differs in the high byte, so the branch costs 4 cycles.
    if (morvi::hi(in.operand) != morvi::hi(in.next)) idle(m, 1);
    // Set only when taken; step_program has already moved pc to the following instruction.
    m.pc = in.operand;
}

// Used by the increments, decrements and transfers that set N and Z. TXS does not go through here
// because it changes no flags.
void implied(HighScoreMachine& m, std::uint8_t& reg, std::uint8_t value) {
    idle(m, 2);
    reg = nz(m, value);
}

void flag(HighScoreMachine& m, bool& f, bool value) {
    idle(m, 2);
    f = value;
}

}  // namespace

// Decodes lazily on the first call. It returns false, with pc and every register untouched, when
// pc holds no decoded instruction, so run_frame can serve that address another way.
bool step_program(HighScoreMachine& m) {
    if (m.program == nullptr) m.program = decode_program(m.mem);
    const Insn* found = m.program->at(m.pc);
    if (found == nullptr) return false;
    const Insn& in = *found;
    // Advancing first lets jumps, branches and returns simply overwrite pc.
    m.pc = in.next;
    switch (in.op) {
        case Op::Lda:
            m.a = nz(m, read_operand(m, in));
            break;
        case Op::Ldx:
            m.x = nz(m, read_operand(m, in));
            break;
        case Op::Ldy:
            m.y = nz(m, read_operand(m, in));
            break;
        case Op::Adc:
            adc(m, read_operand(m, in));
            break;
        case Op::Sbc:
            sbc(m, read_operand(m, in));
            break;
        case Op::And:
            m.a = nz(m, m.a & read_operand(m, in));
            break;
        case Op::Ora:
            m.a = nz(m, m.a | read_operand(m, in));
            break;
        case Op::Eor:
            m.a = nz(m, m.a ^ read_operand(m, in));
            break;
        case Op::Cmp:
            compare(m, m.a, read_operand(m, in));
            break;
        case Op::Cpx:
            compare(m, m.x, read_operand(m, in));
            break;
        case Op::Cpy:
            compare(m, m.y, read_operand(m, in));
            break;
        // N and V come from bits 7 and 6 of the operand itself, not from the AND with A.
        case Op::Bit: {
            const std::uint8_t v = read_operand(m, in);
            m.z = (m.a & v) == 0;
            m.n = (v & 0x80) != 0;
            m.v = (v & 0x40) != 0;
            break;
        }
        case Op::Sta:
            store(m, in, m.a);
            break;
        case Op::Stx:
            store(m, in, m.x);
            break;
        case Op::Sty:
            store(m, in, m.y);
            break;
        case Op::Asl:
        case Op::Lsr:
        case Op::Rol:
        case Op::Ror:
        case Op::Inc:
        case Op::Dec:
            read_modify_write(m, in);
            break;

        case Op::Inx:
            implied(m, m.x, morvi::wrap8(m.x + 1));
            break;
        case Op::Iny:
            implied(m, m.y, morvi::wrap8(m.y + 1));
            break;
        case Op::Dex:
            implied(m, m.x, morvi::wrap8(m.x - 1));
            break;
        case Op::Dey:
            implied(m, m.y, morvi::wrap8(m.y - 1));
            break;
        case Op::Tax:
            implied(m, m.x, m.a);
            break;
        case Op::Tay:
            implied(m, m.y, m.a);
            break;
        case Op::Txa:
            implied(m, m.a, m.x);
            break;
        case Op::Tya:
            implied(m, m.a, m.y);
            break;
        case Op::Tsx:
            implied(m, m.x, m.sp);
            break;
        case Op::Txs:
            idle(m, 2);
            m.sp = m.x;
            break;
        case Op::Clc:
            flag(m, m.c, false);
            break;
        case Op::Sec:
            flag(m, m.c, true);
            break;
        case Op::Cli:
            flag(m, m.i, false);
            break;
        case Op::Sei:
            flag(m, m.i, true);
            break;
        case Op::Clv:
            flag(m, m.v, false);
            break;
        // Kept: without a decimal flag CLD and SED change nothing; the program uses neither.
        case Op::Cld:
        case Op::Sed:
        case Op::Nop:
            idle(m, 2);
            break;

        case Op::Pha:
            idle(m, 2);
            push(m, m.a);
            break;
        case Op::Php:
            idle(m, 2);
            push(m, status_byte(m, true));
            break;
        case Op::Pla:
            idle(m, 3);
            m.a = nz(m, pull(m));
            break;
        case Op::Plp:
            idle(m, 3);
            set_status(m, pull(m));
            break;

        case Op::Jmp:
            idle(m, 3);
            // 3 idle cycles plus one read gives JMP absolute its 3 cycles; the indirect form adds
            // a second read for 5.
            if (in.mode == Mode::Indirect) {
                // The pointer's high byte comes from the start of its page: JMP ($10FF) reads
                // $1000.
                const std::uint8_t low = bus_read(m, in.operand);
                const auto high_at =
                    static_cast<Addr>((in.operand & 0xff00) | morvi::wrap8(in.operand + 1));
                m.pc = morvi::word(low, bus_read(m, high_at));
            } else {
                m.pc = in.operand;
            }
            break;
        // The return address pushed is the operand's last byte, high byte first. A JSR at $C000
        // has next $C003 and pushes $C0 then $02; RTS pulls $C002 and adds one.
        case Op::Jsr: {
            const Addr last_byte = morvi::wrap16(in.next - 1);
            idle(m, 3);
            push(m, morvi::hi(last_byte));
            push(m, morvi::lo(last_byte));
            idle(m, 1);
            m.pc = in.operand;
            break;
        }
        // 3 idle cycles, two pulls and 1 more idle make 6 cycles.
        case Op::Rts: {
            idle(m, 3);
            const std::uint8_t low = pull(m);
            const std::uint8_t high = pull(m);
            idle(m, 1);
            m.pc = morvi::wrap16(morvi::word(low, high) + 1);
            break;
        }
        // Unlike RTS, the pulled address is used as it stands, without adding one.
        case Op::Rti: {
            idle(m, 3);
            set_status(m, pull(m));
            const std::uint8_t low = pull(m);
            m.pc = morvi::word(low, pull(m));
            break;
        }
        case Op::Brk: {
            // Skips the byte after the opcode: a BRK at $0800 pushes $0802. Two idle cycles, three
            // pushes and two vector reads make 7 cycles.
            const Addr resume = morvi::wrap16(in.next + 1);
            idle(m, 2);
            push(m, morvi::hi(resume));
            push(m, morvi::lo(resume));
            push(m, status_byte(m, true));
            m.i = true;
            const std::uint8_t low = bus_read(m, brk_vector);
            m.pc = morvi::word(low, bus_read(m, static_cast<Addr>(brk_vector + 1)));
            break;
        }

        case Op::Bcc:
            branch(m, in, !m.c);
            break;
        case Op::Bcs:
            branch(m, in, m.c);
            break;
        case Op::Bne:
            branch(m, in, !m.z);
            break;
        case Op::Beq:
            branch(m, in, m.z);
            break;
        case Op::Bpl:
            branch(m, in, !m.n);
            break;
        case Op::Bmi:
            branch(m, in, m.n);
            break;
        case Op::Bvc:
            branch(m, in, !m.v);
            break;
        case Op::Bvs:
            branch(m, in, m.v);
            break;

        case Op::None:
            // at() returns nullptr for None entries, so an instruction with op None cannot reach
            // this switch.
            morvi::internal_error("an undecoded address was executed");
    }
    // True means exactly one instruction was executed and its cycles were spent.
    return true;
}

}  // namespace highscore
