// The instruction core of the minimal 6502 and the title-program run on it. One switch on the
// opcode with the registers in locals: the unpacker and the functional test image run tens of
// millions of instructions, so nothing here allocates or calls through a pointer.
#include "morvi/extract/mini6502.hpp"

#include <fmt/format.h>

#include <memory>

#include "morvi/base/mos6502.hpp"

namespace mini6502 {
namespace {

namespace mos6502 = morvi::mos6502;
using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;

// The stack lives in page 1, and S is the offset within it.
constexpr Addr stack_page = 0x0100;
// BRK takes its target from the little-endian word at $FFFE and $FFFF.
constexpr Addr irq_vector = 0xfffe;
// A title program must end at $FFFF at the latest: two load-address bytes plus $F7FF.
constexpr std::size_t title_max_size = 63490;

// Why an undocumented opcode stops the run; the text depends on the group it falls in.
enum class Fault : std::uint8_t { BadOpcode, Unsupported, UnsupportedAt, BadAddressing };

// Classifies an opcode that has no case in the switch. Order matters: the low-bits test runs
// first, and the three stores are tested before the masks, since $82 & $1F is $02 and would
// otherwise count as a bad opcode. So $02 gives BadOpcode, $1A gives Unsupported and $04 gives
// UnsupportedAt.
Fault fault_of(std::uint8_t op) {
    if ((op & 0x03) == 0x03) return Fault::UnsupportedAt;
    // A store to an immediate operand: STY #, STX #, STA #.
    if (op == 0x80 || op == 0x82 || op == 0x89) return Fault::BadAddressing;
    if ((op & 0x1f) == 0x02) return Fault::BadOpcode;
    if ((op & 0x1f) == 0x12 || (op & 0x1f) == 0x1a) return Fault::Unsupported;
    return Fault::UnsupportedAt;
}

// A bad addressing mode names the operand's address, at + 1. A bad or unsupported opcode names no
// address, and every other case names both the opcode and its address.
std::string fault_text(std::uint8_t op, Addr at) {
    switch (fault_of(op)) {
        case Fault::BadOpcode:
            return fmt::format("bad opcode {:02X}", op);
        case Fault::Unsupported:
            return fmt::format("unsupported opcode {:02X}", op);
        case Fault::BadAddressing:
            return fmt::format("bad addressing mode at {:04X}", wrap16(at + 1));
        case Fault::UnsupportedAt:
            break;
    }
    return fmt::format("unsupported opcode {:02X} at {:04X}", op, at);
}

// Works on a local copy of the registers and writes it back to machine.cpu on every exit, so the
// caller sees where the run stopped. The stop address is tested before the limit, so a run that
// starts at stop ends AtStop with count 0 even when limit is 0. count includes finished
// instructions only: a faulting opcode is not counted and leaves pc on itself.
template <bool StopOnSelfLoop>
morvi::Result<RunEnd> run_loop(Machine& machine, Addr stop, std::uint64_t limit) {
    Cpu r = machine.cpu;
    morvi::Mem64& mem = machine.mem;

    // Reads the byte at pc and advances pc, wrapping $FFFF to $0000.
    const auto next = [&]() {
        const std::uint8_t b = mem.byte(r.pc);
        r.pc = wrap16(r.pc + 1);
        return b;
    };
    // The low byte goes into a local first because C++ leaves the evaluation order of function
    // arguments unspecified. Both calls advance pc, so this order fixes which byte is the low one.
    const auto next16 = [&]() {
        const std::uint8_t low = next();
        return morvi::word(low, next());
    };
    // Pointers in page 0 wrap within it: the high byte of a pointer at $FF comes from $00.
    const auto zp_pointer = [&](std::uint8_t at) {
        return morvi::word(mem.byte(at), mem.byte(wrap8(at + 1)));
    };
    // Zero-page indexed modes wrap within page 0, so $F0 plus X = $20 gives $10, not $0110.
    const auto zp = [&]() -> Addr { return next(); };
    const auto zpx = [&]() -> Addr { return wrap8(next() + r.x); };
    const auto zpy = [&]() -> Addr { return wrap8(next() + r.y); };
    const auto abs = [&]() -> Addr { return next16(); };
    // Absolute indexed modes wrap at 64K, so $FFFF plus X = 1 gives $0000.
    const auto absx = [&]() -> Addr { return wrap16(next16() + r.x); };
    const auto absy = [&]() -> Addr { return wrap16(next16() + r.y); };
    // (zp,X) adds X before the pointer is read. (zp),Y reads the pointer at the operand and adds Y
    // to the address it holds.
    const auto indx = [&]() -> Addr { return zp_pointer(wrap8(next() + r.x)); };
    const auto indy = [&]() -> Addr { return wrap16(zp_pointer(next()) + r.y); };
    const auto rd = [&](Addr a) { return mem.byte(a); };

    // Sets N from bit 7 and Z for zero, then returns the value, so a load or transfer sets its
    // flags and assigns in one step.
    const auto nz = [&](std::uint8_t v) {
        r.n = (v & 0x80) != 0;
        r.z = v == 0;
        return v;
    };
    // A push stores before lowering S, and a pull raises S before reading. With S = $00 a push
    // writes $0100 and leaves S at $FF.
    const auto push = [&](std::uint8_t v) {
        mem.set(static_cast<Addr>(stack_page + r.s), v);
        r.s = wrap8(r.s - 1);
    };
    const auto pull = [&]() {
        r.s = wrap8(r.s + 1);
        return mem.byte(static_cast<Addr>(stack_page + r.s));
    };
    // Binary arithmetic only: the decimal flag is kept but changes no sum.
    const auto adc = [&](std::uint8_t v) { mos6502::take(r, mos6502::adc(r.a, v, r.c)); };
    const auto sbc = [&](std::uint8_t v) { mos6502::take(r, mos6502::sbc(r.a, v, r.c)); };
    // Only the flags change; the register keeps its value.
    const auto cmp = [&](std::uint8_t reg, std::uint8_t v) {
        mos6502::take(r, mos6502::compare(reg, v));
    };
    // Z comes from A AND the operand, while N and V come straight from the operand's bits 7 and 6.
    // A is not changed.
    const auto bit = [&](std::uint8_t v) {
        r.z = (r.a & v) == 0;
        r.n = (v & 0x80) != 0;
        r.v = (v & 0x40) != 0;
    };
    // The old bit 7 goes to carry, so $81 gives $02 with C set.
    const auto asl = [&](std::uint8_t v) {
        r.c = (v & 0x80) != 0;
        return nz(wrap8(v << 1));
    };
    const auto lsr = [&](std::uint8_t v) {
        r.c = (v & 0x01) != 0;
        return nz(static_cast<std::uint8_t>(v >> 1));
    };
    // The old carry enters bit 0 and the old bit 7 becomes carry, so $80 with C set gives $01 with
    // C set.
    const auto rol = [&](std::uint8_t v) {
        const bool carry_in = r.c;
        r.c = (v & 0x80) != 0;
        return nz(wrap8((v << 1) | (carry_in ? 1 : 0)));
    };
    // $01 with C clear gives $00 with Z and C set.
    const auto ror = [&](std::uint8_t v) {
        const bool carry_in = r.c;
        r.c = (v & 0x01) != 0;
        return nz(static_cast<std::uint8_t>((v >> 1) | (carry_in ? 0x80 : 0)));
    };
    const auto inc = [&](std::uint8_t v) { return nz(wrap8(v + 1)); };
    const auto dec = [&](std::uint8_t v) { return nz(wrap8(v - 1)); };
    // Read-modify-write on memory.
    const auto modify = [&](Addr a, auto op) { mem.set(a, op(mem.byte(a))); };
    // The offset counts from the address after the branch.
    const auto branch = [&](bool taken) {
        // Offsets range from -128 to 127. A branch at $1000 with offset $FE leaves pc at $1002
        // after the operand and lands at $1000, on itself.
        const auto offset = morvi::as_signed(next());
        if (taken) r.pc = wrap16(r.pc + offset);
    };
    // Pushes the high byte first, so the next pull returns the low byte.
    const auto push_pc = [&](Addr a) {
        push(morvi::hi(a));
        push(morvi::lo(a));
    };

    std::uint64_t count = 0;
    Halt halt = Halt::AtStop;
    for (;;) {
        // The stop test comes before the instruction at pc, so the opcode at stop is never run.
        if (r.pc == stop) {
            halt = Halt::AtStop;
            break;
        }
        if (count == limit) {
            halt = Halt::Limit;
            break;
        }
        const Addr at = r.pc;
        // pc already points past the opcode when a case reads its operands, which is why branches
        // and JSR compute from r.pc rather than at.
        const std::uint8_t op = next();
        // One line an opcode, so that the dispatch reads as the opcode table it is.
        // clang-format off
        switch (op) {
        // ORA, AND, EOR, ADC, STA, LDA, CMP, SBC: (zp,X) zp # abs (zp),Y zp,X abs,Y abs,X
        case 0x01: r.a = nz(r.a | rd(indx())); break;
        case 0x05: r.a = nz(r.a | rd(zp())); break;
        // Immediate operands come straight from the instruction stream.
        case 0x09: r.a = nz(r.a | next()); break;
        case 0x0d: r.a = nz(r.a | rd(abs())); break;
        case 0x11: r.a = nz(r.a | rd(indy())); break;
        case 0x15: r.a = nz(r.a | rd(zpx())); break;
        case 0x19: r.a = nz(r.a | rd(absy())); break;
        case 0x1d: r.a = nz(r.a | rd(absx())); break;
        case 0x21: r.a = nz(r.a & rd(indx())); break;
        case 0x25: r.a = nz(r.a & rd(zp())); break;
        case 0x29: r.a = nz(r.a & next()); break;
        case 0x2d: r.a = nz(r.a & rd(abs())); break;
        case 0x31: r.a = nz(r.a & rd(indy())); break;
        case 0x35: r.a = nz(r.a & rd(zpx())); break;
        case 0x39: r.a = nz(r.a & rd(absy())); break;
        case 0x3d: r.a = nz(r.a & rd(absx())); break;
        case 0x41: r.a = nz(r.a ^ rd(indx())); break;
        case 0x45: r.a = nz(r.a ^ rd(zp())); break;
        case 0x49: r.a = nz(r.a ^ next()); break;
        case 0x4d: r.a = nz(r.a ^ rd(abs())); break;
        case 0x51: r.a = nz(r.a ^ rd(indy())); break;
        case 0x55: r.a = nz(r.a ^ rd(zpx())); break;
        case 0x59: r.a = nz(r.a ^ rd(absy())); break;
        case 0x5d: r.a = nz(r.a ^ rd(absx())); break;
        case 0x61: adc(rd(indx())); break;
        case 0x65: adc(rd(zp())); break;
        case 0x69: adc(next()); break;
        case 0x6d: adc(rd(abs())); break;
        case 0x71: adc(rd(indy())); break;
        case 0x75: adc(rd(zpx())); break;
        case 0x79: adc(rd(absy())); break;
        case 0x7d: adc(rd(absx())); break;
        // Stores change no flag.
        case 0x81: mem.set(indx(), r.a); break;
        case 0x85: mem.set(zp(), r.a); break;
        case 0x8d: mem.set(abs(), r.a); break;
        case 0x91: mem.set(indy(), r.a); break;
        case 0x95: mem.set(zpx(), r.a); break;
        case 0x99: mem.set(absy(), r.a); break;
        case 0x9d: mem.set(absx(), r.a); break;
        case 0xa1: r.a = nz(rd(indx())); break;
        case 0xa5: r.a = nz(rd(zp())); break;
        case 0xa9: r.a = nz(next()); break;
        case 0xad: r.a = nz(rd(abs())); break;
        case 0xb1: r.a = nz(rd(indy())); break;
        case 0xb5: r.a = nz(rd(zpx())); break;
        case 0xb9: r.a = nz(rd(absy())); break;
        case 0xbd: r.a = nz(rd(absx())); break;
        case 0xc1: cmp(r.a, rd(indx())); break;
        case 0xc5: cmp(r.a, rd(zp())); break;
        case 0xc9: cmp(r.a, next()); break;
        case 0xcd: cmp(r.a, rd(abs())); break;
        case 0xd1: cmp(r.a, rd(indy())); break;
        case 0xd5: cmp(r.a, rd(zpx())); break;
        case 0xd9: cmp(r.a, rd(absy())); break;
        case 0xdd: cmp(r.a, rd(absx())); break;
        case 0xe1: sbc(rd(indx())); break;
        case 0xe5: sbc(rd(zp())); break;
        case 0xe9: sbc(next()); break;
        case 0xed: sbc(rd(abs())); break;
        case 0xf1: sbc(rd(indy())); break;
        case 0xf5: sbc(rd(zpx())); break;
        case 0xf9: sbc(rd(absy())); break;
        case 0xfd: sbc(rd(absx())); break;

        // Shifts, rotates, INC and DEC: A, zp, abs, zp,X, abs,X
        case 0x0a: r.a = asl(r.a); break;
        case 0x06: modify(zp(), asl); break;
        case 0x0e: modify(abs(), asl); break;
        case 0x16: modify(zpx(), asl); break;
        case 0x1e: modify(absx(), asl); break;
        case 0x2a: r.a = rol(r.a); break;
        case 0x26: modify(zp(), rol); break;
        case 0x2e: modify(abs(), rol); break;
        case 0x36: modify(zpx(), rol); break;
        case 0x3e: modify(absx(), rol); break;
        case 0x4a: r.a = lsr(r.a); break;
        case 0x46: modify(zp(), lsr); break;
        case 0x4e: modify(abs(), lsr); break;
        case 0x56: modify(zpx(), lsr); break;
        case 0x5e: modify(absx(), lsr); break;
        case 0x6a: r.a = ror(r.a); break;
        case 0x66: modify(zp(), ror); break;
        case 0x6e: modify(abs(), ror); break;
        case 0x76: modify(zpx(), ror); break;
        case 0x7e: modify(absx(), ror); break;
        case 0xc6: modify(zp(), dec); break;
        case 0xce: modify(abs(), dec); break;
        case 0xd6: modify(zpx(), dec); break;
        case 0xde: modify(absx(), dec); break;
        case 0xe6: modify(zp(), inc); break;
        case 0xee: modify(abs(), inc); break;
        case 0xf6: modify(zpx(), inc); break;
        case 0xfe: modify(absx(), inc); break;

        // STX, LDX, STY, LDY; $9E (STX abs,Y) and $9C (STY abs,X) fall out of the group
        // decoding although the 6502 documents neither.
        case 0x86: mem.set(zp(), r.x); break;
        case 0x8e: mem.set(abs(), r.x); break;
        case 0x96: mem.set(zpy(), r.x); break;
        case 0x9e: mem.set(absy(), r.x); break;
        case 0xa2: r.x = nz(next()); break;
        case 0xa6: r.x = nz(rd(zp())); break;
        case 0xae: r.x = nz(rd(abs())); break;
        case 0xb6: r.x = nz(rd(zpy())); break;
        case 0xbe: r.x = nz(rd(absy())); break;
        case 0x84: mem.set(zp(), r.y); break;
        case 0x8c: mem.set(abs(), r.y); break;
        case 0x94: mem.set(zpx(), r.y); break;
        case 0x9c: mem.set(absx(), r.y); break;
        case 0xa0: r.y = nz(next()); break;
        case 0xa4: r.y = nz(rd(zp())); break;
        case 0xac: r.y = nz(rd(abs())); break;
        case 0xb4: r.y = nz(rd(zpx())); break;
        case 0xbc: r.y = nz(rd(absx())); break;

        // CPX, CPY, BIT; the zp,X and abs,X forms of CPX and CPY ($D4 $DC $F4 $FC) fall out
        // of the group decoding as well.
        case 0xe0: cmp(r.x, next()); break;
        case 0xe4: cmp(r.x, rd(zp())); break;
        case 0xec: cmp(r.x, rd(abs())); break;
        case 0xf4: cmp(r.x, rd(zpx())); break;
        case 0xfc: cmp(r.x, rd(absx())); break;
        case 0xc0: cmp(r.y, next()); break;
        case 0xc4: cmp(r.y, rd(zp())); break;
        case 0xcc: cmp(r.y, rd(abs())); break;
        case 0xd4: cmp(r.y, rd(zpx())); break;
        case 0xdc: cmp(r.y, rd(absx())); break;
        case 0x24: bit(rd(zp())); break;
        case 0x2c: bit(rd(abs())); break;

        // Register transfers and steps; TXS alone sets no flag.
        case 0xaa: r.x = nz(r.a); break;
        case 0x8a: r.a = nz(r.x); break;
        case 0xa8: r.y = nz(r.a); break;
        case 0x98: r.a = nz(r.y); break;
        case 0xba: r.x = nz(r.s); break;
        case 0x9a: r.s = r.x; break;
        case 0xe8: r.x = inc(r.x); break;
        case 0xca: r.x = dec(r.x); break;
        case 0xc8: r.y = inc(r.y); break;
        case 0x88: r.y = dec(r.y); break;
        case 0xea: break;

        // Flags.
        case 0x18: r.c = false; break;
        case 0x38: r.c = true; break;
        case 0x58: r.i = false; break;
        case 0x78: r.i = true; break;
        case 0xb8: r.v = false; break;
        case 0xd8: r.d = false; break;
        case 0xf8: r.d = true; break;

        // Stack.
        case 0x48: push(r.a); break;
        case 0x68: r.a = nz(pull()); break;
        case 0x08:
            // PHP and BRK build the pushed status byte the same way, through mos6502::status_byte.
            push(mos6502::status_byte(r, true));
            break;
        case 0x28:
            // PLP and RTI load every flag from the pulled byte through mos6502::set_status.
            mos6502::set_status(r, pull());
            break;

        // Branches.
        case 0x10: branch(!r.n); break;
        case 0x30: branch(r.n); break;
        case 0x50: branch(!r.v); break;
        case 0x70: branch(r.v); break;
        case 0x90: branch(!r.c); break;
        case 0xb0: branch(r.c); break;
        case 0xd0: branch(!r.z); break;
        case 0xf0: branch(r.z); break;

        // Jumps, calls and returns.
        case 0x4c: r.pc = abs(); break;
        case 0x6c: {
            // The pointer's high byte comes from the start of its page: JMP ($10FF) reads $1000.
            const Addr ptr = abs();
            // Only the low byte of the pointer address is incremented, so the read stays in ptr's
            // page; for $1234 the high byte comes from $1235.
            const Addr high_at = static_cast<Addr>((ptr & 0xff00) | wrap8(ptr + 1));
            r.pc = morvi::word(mem.byte(ptr), mem.byte(high_at));
            break;
        }
        // A JSR at $C000 leaves pc at $C003 after its operand and pushes $C002. RTS pulls $C002
        // and adds one to return to $C003.
        case 0x20: {
            const Addr target = abs();
            push_pc(wrap16(r.pc - 1));  // the address of the JSR's last byte
            r.pc = target;
            break;
        }
        case 0x60: {
            const std::uint8_t low = pull();
            r.pc = wrap16(morvi::word(low, pull()) + 1);
            break;
        }
        // Pulls the status, then the low and high bytes of pc; unlike RTS, it adds nothing to the
        // pulled address.
        case 0x40: {
            mos6502::set_status(r, pull());
            const std::uint8_t low = pull();
            r.pc = morvi::word(low, pull());
            break;
        }
        // Pushes the address two past the BRK opcode, so the byte after BRK is skipped on return:
        // a BRK at $2000 returns to $2002. Interrupts are then masked and pc comes from the IRQ
        // vector.
        case 0x00:
            push_pc(wrap16(at + 2));
            push(mos6502::status_byte(r, true));
            r.i = true;
            r.pc = mem.word_at(irq_vector);
            break;

        // Puts pc back on the opcode and saves the registers before failing, so the machine state
        // points at the faulting instruction.
        default:
            r.pc = at;
            machine.cpu = r;
            return morvi::fail(fault_text(op, at));
        }
        // clang-format on
        ++count;
        // An instruction that leaves pc where it started, such as JMP $1234 at $1234 or a branch
        // with offset $FE, is counted and then ends the run as SelfLoop.
        if constexpr (StopOnSelfLoop) {
            if (r.pc == at) {
                halt = Halt::SelfLoop;
                break;
            }
        }
    }
    machine.cpu = r;
    return RunEnd{halt, count};
}

// One phase of a title-program run: errors and the instruction limit become the phase's text.
morvi::Result<void> run_phase(Machine& machine, Addr stop, std::string_view failed) {
    // Runs without the self-loop stop, up to instruction_limit. A fault keeps its text after the
    // phase's label, and reaching the limit becomes a failure that names the pc where the run
    // stopped.
    auto end = run_loop<false>(machine, stop, instruction_limit);
    if (!end) return morvi::fail(fmt::format("{}: {}", failed, end.error()));
    if (end->halt == Halt::Limit) {
        return morvi::fail(
            fmt::format("{}: instruction limit reached at {:04X}", failed, machine.cpu.pc));
    }
    return {};
}

}  // namespace

// Chooses the template at run time, so the self-loop test is compiled out of the loop when it is
// off.
morvi::Result<RunEnd> run(Machine& machine, Addr stop, std::uint64_t limit,
                          bool stop_on_self_loop) {
    return stop_on_self_loop ? run_loop<true>(machine, stop, limit)
                             : run_loop<false>(machine, stop, limit);
}

morvi::Result<std::vector<std::uint8_t>> run_title_program(std::span<const std::uint8_t> program,
                                                           Addr stop) {
    // The file needs more than the two load-address bytes, must name title_load low byte first,
    // and must be shorter than 63490 bytes. The largest accepted file is 63489 bytes, with a body
    // of 63487.
    if (program.size() <= 2 || program[0] != morvi::lo(title_load) ||
        program[1] != morvi::hi(title_load) || program.size() >= title_max_size) {
        return morvi::fail("title program (disk file 2) has an unexpected format");
    }
    // 64 KB of memory: kept off the stack.
    auto machine = std::make_unique<Machine>();
    // Execution starts at title_start, not at the load address.
    machine->cpu.pc = title_start;
    // A load that mem.write refuses gets the same format message.
    if (auto loaded = machine->mem.write(title_load, program.subspan(2)); !loaded) {
        return morvi::fail("title program (disk file 2) has an unexpected format");
    }

    // The first phase always stops at unpack_end. A second phase continues from there on the same
    // machine only when stop lies elsewhere; derive_files passes unpack_end and so gets memory as
    // it is just after unpacking.
    if (auto unpacked = run_phase(*machine, unpack_end, "unpacking the title program failed");
        !unpacked) {
        return morvi::fail(unpacked.error());
    }
    if (stop != unpack_end) {
        if (auto set_up = run_phase(*machine, stop, "running the title program's set-up failed");
            !set_up) {
            return morvi::fail(set_up.error());
        }
    }
    // Returns the whole memory as a copy, indexed by address.
    const auto all = machine->mem.all();
    return std::vector<std::uint8_t>(all.begin(), all.end());
}

}  // namespace mini6502
