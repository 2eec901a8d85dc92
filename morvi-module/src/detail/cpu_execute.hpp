// The 6502's instruction step, shared by the processor's single step and the run loop's
// stretches of quiet instructions, which inline it so that the registers stay in machine
// registers between instructions.
#pragma once

#include <cstdint>

#include "detail/cpu_tables.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/mos6502.hpp"
#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"

namespace cpu_detail {

using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;

// The loops that run instructions are flattened, so that the step's helpers are inlined and the
// registers stay in machine registers. In the sanitizer build, the instrumented step flattened
// into one function took the compiler two minutes a file (its points-to analysis of that one
// huge function); there the helpers stay calls, with every check in, and run slower.
#if defined(__SANITIZE_ADDRESS__)
#define MORVI_FLATTEN_STEP
#else
#define MORVI_FLATTEN_STEP [[gnu::flatten]]
#endif

inline constexpr Addr stack_page = 0x0100;
inline constexpr Addr irq_vector = 0xfffe;

// The processor's registers while instructions run, with the instruction step and its helpers
// as members. A loop keeps one of these in a local: with every member inlined (the callers are
// flattened) the compiler holds the registers in machine registers between instructions.
struct Core {
    Machine& m;
    Addr pc;
    std::uint8_t a, x, y, sp;
    bool c, z, i, d, v, n;
    std::uint64_t cycles;

    Core(const Cpu& cpu, Machine& machine)
        : m(machine),
          pc(cpu.pc),
          a(cpu.a),
          x(cpu.x),
          y(cpu.y),
          sp(cpu.sp),
          c(cpu.c),
          z(cpu.z),
          i(cpu.i),
          d(cpu.d),
          v(cpu.v),
          n(cpu.n),
          cycles(cpu.cycles) {}

    void store(Cpu& cpu) const {
        cpu.pc = pc;
        cpu.a = a;
        cpu.x = x;
        cpu.y = y;
        cpu.sp = sp;
        cpu.c = c;
        cpu.z = z;
        cpu.i = i;
        cpu.d = d;
        cpu.v = v;
        cpu.n = n;
        cpu.cycles = cycles;
    }

    // Memory: everything through the machine; page 0 only asks it for the processor port.
    std::uint8_t rd(Addr where) { return m.read(where); }
    void wr(Addr where, std::uint8_t value) { m.write(where, value); }
    std::uint8_t rdz(std::uint8_t where) { return where < 2 ? m.read_mapped(where) : m.ram[where]; }
    void wrz(std::uint8_t where, std::uint8_t value) {
        if (where < 2) {
            m.write_mapped(where, value);
        } else {
            m.poke(where, value);
        }
    }
    std::uint8_t fetch() {
        const std::uint8_t b = m.read(pc);
        pc = wrap16(pc + 1);
        return b;
    }
    Addr fetch16() {
        const std::uint8_t low = fetch();
        return morvi::word(low, fetch());
    }

    // Addressing modes. Zero-page indexes and the pointers of (zp,X) and (zp),Y wrap within
    // page 0; everything else wraps at $FFFF.
    std::uint8_t zp() { return fetch(); }
    std::uint8_t zpx() { return wrap8(fetch() + x); }
    std::uint8_t zpy() { return wrap8(fetch() + y); }
    Addr abs() { return fetch16(); }
    Addr absx() { return wrap16(fetch16() + x); }
    Addr absy() { return wrap16(fetch16() + y); }
    Addr pointer(std::uint8_t p) { return morvi::word(rdz(p), rdz(wrap8(p + 1))); }
    Addr indx() { return pointer(wrap8(fetch() + x)); }
    Addr indy() { return wrap16(pointer(fetch()) + y); }

    // Status byte as PHP and BRK push it, with the break bit.
    std::uint8_t status() const { return morvi::mos6502::status_byte(*this, true); }
    void set_status(std::uint8_t p) { morvi::mos6502::set_status(*this, p); }

    // Operations.
    std::uint8_t nz(std::uint8_t value) {
        n = (value & 0x80) != 0;
        z = value == 0;
        return value;
    }
    void ora(std::uint8_t value) { a = nz(a | value); }
    void and_(std::uint8_t value) { a = nz(a & value); }
    void eor(std::uint8_t value) { a = nz(a ^ value); }
    void adc(std::uint8_t value) {
        morvi::mos6502::take(*this, morvi::mos6502::adc(a, value, c, d));
    }
    void sbc(std::uint8_t value) {
        morvi::mos6502::take(*this, morvi::mos6502::sbc(a, value, c, d));
    }
    void lda(std::uint8_t value) { a = nz(value); }
    void ldx(std::uint8_t value) { x = nz(value); }
    void ldy(std::uint8_t value) { y = nz(value); }
    void lax(std::uint8_t value) { a = x = nz(value); }
    void compare(std::uint8_t reg, std::uint8_t value) {
        morvi::mos6502::take(*this, morvi::mos6502::compare(reg, value));
    }
    void cmp(std::uint8_t value) { compare(a, value); }
    void cpx(std::uint8_t value) { compare(x, value); }
    void cpy(std::uint8_t value) { compare(y, value); }
    void bit(std::uint8_t value) {
        z = (a & value) == 0;
        n = (value & 0x80) != 0;
        v = (value & 0x40) != 0;
    }
    std::uint8_t asl(std::uint8_t value) {
        c = (value & 0x80) != 0;
        return nz(wrap8(value << 1));
    }
    std::uint8_t lsr(std::uint8_t value) {
        c = (value & 0x01) != 0;
        return nz(static_cast<std::uint8_t>(value >> 1));
    }
    std::uint8_t rol(std::uint8_t value) {
        const int carry_in = c ? 1 : 0;
        c = (value & 0x80) != 0;
        return nz(wrap8((value << 1) | carry_in));
    }
    std::uint8_t ror(std::uint8_t value) {
        const int carry_in = c ? 0x80 : 0;
        c = (value & 0x01) != 0;
        return nz(static_cast<std::uint8_t>((value >> 1) | carry_in));
    }
    std::uint8_t inc(std::uint8_t value) { return nz(wrap8(value + 1)); }
    std::uint8_t dec(std::uint8_t value) { return nz(wrap8(value - 1)); }
    // The undocumented read-modify-write combinations.
    std::uint8_t slo(std::uint8_t value) {
        const std::uint8_t out = asl(value);
        ora(out);
        return out;
    }
    std::uint8_t rla(std::uint8_t value) {
        const std::uint8_t out = rol(value);
        and_(out);
        return out;
    }
    std::uint8_t sre(std::uint8_t value) {
        const std::uint8_t out = lsr(value);
        eor(out);
        return out;
    }
    std::uint8_t rra(std::uint8_t value) {
        const std::uint8_t out = ror(value);
        adc(out);
        return out;
    }
    std::uint8_t dcp(std::uint8_t value) {
        const std::uint8_t out = wrap8(value - 1);
        cmp(out);
        return out;
    }
    std::uint8_t isc(std::uint8_t value) {
        const std::uint8_t out = wrap8(value + 1);
        sbc(out);
        return out;
    }
    // Read-modify-write writes the value it read back first, then the result: two writes to
    // the same address, which I/O registers such as $DD00 and $DC0D see.
    template <std::uint8_t (Core::*Op)(std::uint8_t)>
    void modify(Addr where) {
        const std::uint8_t value = rd(where);
        wr(where, value);
        wr(where, (this->*Op)(value));
    }
    template <std::uint8_t (Core::*Op)(std::uint8_t)>
    void modify_zp(std::uint8_t where) {
        const std::uint8_t value = rdz(where);
        wrz(where, value);
        wrz(where, (this->*Op)(value));
    }
    // The stores of SHA, SHX, SHY and TAS: the value ANDed with the address's high byte + 1,
    // stored at the computed address unchanged.
    void store_high(Addr where, std::uint8_t value) {
        wr(where, static_cast<std::uint8_t>(value & wrap8(morvi::hi(where) + 1)));
    }

    void push(std::uint8_t value) {
        wr(static_cast<Addr>(stack_page | sp), value);
        sp = wrap8(sp - 1);
    }
    std::uint8_t pull() {
        sp = wrap8(sp + 1);
        return rd(static_cast<Addr>(stack_page | sp));
    }
    // A taken branch costs 1 more, and 1 again when it lands on another page than that of the
    // next instruction.
    void branch(bool taken) {
        const auto offset = morvi::as_signed(fetch());
        if (!taken) return;
        const Addr target = wrap16(pc + offset);
        cycles += (morvi::hi(target) != morvi::hi(pc)) ? 2u : 1u;
        pc = target;
    }

    // Executes the instruction at PC, adds its cycles and copies the clock into the machine's.
    // On a jam opcode it changes nothing and returns the opcode, otherwise -1.
    int step() {
        const Addr at = pc;
        const std::uint8_t op = m.read(at);
        pc = wrap16(at + 1);
        const std::uint64_t base = base_cycles[op];

        // One line an opcode, so that the dispatch reads as the opcode table it is.
        // clang-format off
        switch (op) {
        // ORA
        case 0x01: ora(rd(indx())); break;
        case 0x05: ora(rdz(zp())); break;
        case 0x09: ora(fetch()); break;
        case 0x0d: ora(rd(abs())); break;
        case 0x11: ora(rd(indy())); break;
        case 0x15: ora(rdz(zpx())); break;
        case 0x19: ora(rd(absy())); break;
        case 0x1d: ora(rd(absx())); break;
        // AND
        case 0x21: and_(rd(indx())); break;
        case 0x25: and_(rdz(zp())); break;
        case 0x29: and_(fetch()); break;
        case 0x2d: and_(rd(abs())); break;
        case 0x31: and_(rd(indy())); break;
        case 0x35: and_(rdz(zpx())); break;
        case 0x39: and_(rd(absy())); break;
        case 0x3d: and_(rd(absx())); break;
        // EOR
        case 0x41: eor(rd(indx())); break;
        case 0x45: eor(rdz(zp())); break;
        case 0x49: eor(fetch()); break;
        case 0x4d: eor(rd(abs())); break;
        case 0x51: eor(rd(indy())); break;
        case 0x55: eor(rdz(zpx())); break;
        case 0x59: eor(rd(absy())); break;
        case 0x5d: eor(rd(absx())); break;
        // ADC
        case 0x61: adc(rd(indx())); break;
        case 0x65: adc(rdz(zp())); break;
        case 0x69: adc(fetch()); break;
        case 0x6d: adc(rd(abs())); break;
        case 0x71: adc(rd(indy())); break;
        case 0x75: adc(rdz(zpx())); break;
        case 0x79: adc(rd(absy())); break;
        case 0x7d: adc(rd(absx())); break;
        // STA
        case 0x81: wr(indx(), a); break;
        case 0x85: wrz(zp(), a); break;
        case 0x8d: wr(abs(), a); break;
        case 0x91: wr(indy(), a); break;
        case 0x95: wrz(zpx(), a); break;
        case 0x99: wr(absy(), a); break;
        case 0x9d: wr(absx(), a); break;
        // LDA
        case 0xa1: lda(rd(indx())); break;
        case 0xa5: lda(rdz(zp())); break;
        case 0xa9: lda(fetch()); break;
        case 0xad: lda(rd(abs())); break;
        case 0xb1: lda(rd(indy())); break;
        case 0xb5: lda(rdz(zpx())); break;
        case 0xb9: lda(rd(absy())); break;
        case 0xbd: lda(rd(absx())); break;
        // CMP
        case 0xc1: cmp(rd(indx())); break;
        case 0xc5: cmp(rdz(zp())); break;
        case 0xc9: cmp(fetch()); break;
        case 0xcd: cmp(rd(abs())); break;
        case 0xd1: cmp(rd(indy())); break;
        case 0xd5: cmp(rdz(zpx())); break;
        case 0xd9: cmp(rd(absy())); break;
        case 0xdd: cmp(rd(absx())); break;
        // SBC ($EB is the undocumented copy of $E9)
        case 0xe1: sbc(rd(indx())); break;
        case 0xe5: sbc(rdz(zp())); break;
        case 0xe9:
        case 0xeb: sbc(fetch()); break;
        case 0xed: sbc(rd(abs())); break;
        case 0xf1: sbc(rd(indy())); break;
        case 0xf5: sbc(rdz(zpx())); break;
        case 0xf9: sbc(rd(absy())); break;
        case 0xfd: sbc(rd(absx())); break;

        // Shifts and rotates, on A and on memory.
        case 0x0a: a = asl(a); break;
        case 0x06: modify_zp<&Core::asl>(zp()); break;
        case 0x0e: modify<&Core::asl>(abs()); break;
        case 0x16: modify_zp<&Core::asl>(zpx()); break;
        case 0x1e: modify<&Core::asl>(absx()); break;
        case 0x2a: a = rol(a); break;
        case 0x26: modify_zp<&Core::rol>(zp()); break;
        case 0x2e: modify<&Core::rol>(abs()); break;
        case 0x36: modify_zp<&Core::rol>(zpx()); break;
        case 0x3e: modify<&Core::rol>(absx()); break;
        case 0x4a: a = lsr(a); break;
        case 0x46: modify_zp<&Core::lsr>(zp()); break;
        case 0x4e: modify<&Core::lsr>(abs()); break;
        case 0x56: modify_zp<&Core::lsr>(zpx()); break;
        case 0x5e: modify<&Core::lsr>(absx()); break;
        case 0x6a: a = ror(a); break;
        case 0x66: modify_zp<&Core::ror>(zp()); break;
        case 0x6e: modify<&Core::ror>(abs()); break;
        case 0x76: modify_zp<&Core::ror>(zpx()); break;
        case 0x7e: modify<&Core::ror>(absx()); break;
        // INC and DEC on memory.
        case 0xc6: modify_zp<&Core::dec>(zp()); break;
        case 0xce: modify<&Core::dec>(abs()); break;
        case 0xd6: modify_zp<&Core::dec>(zpx()); break;
        case 0xde: modify<&Core::dec>(absx()); break;
        case 0xe6: modify_zp<&Core::inc>(zp()); break;
        case 0xee: modify<&Core::inc>(abs()); break;
        case 0xf6: modify_zp<&Core::inc>(zpx()); break;
        case 0xfe: modify<&Core::inc>(absx()); break;

        // X and Y loads, stores and compares.
        case 0xa2: ldx(fetch()); break;
        case 0xa6: ldx(rdz(zp())); break;
        case 0xae: ldx(rd(abs())); break;
        case 0xb6: ldx(rdz(zpy())); break;
        case 0xbe: ldx(rd(absy())); break;
        case 0xa0: ldy(fetch()); break;
        case 0xa4: ldy(rdz(zp())); break;
        case 0xac: ldy(rd(abs())); break;
        case 0xb4: ldy(rdz(zpx())); break;
        case 0xbc: ldy(rd(absx())); break;
        case 0x86: wrz(zp(), x); break;
        case 0x8e: wr(abs(), x); break;
        case 0x96: wrz(zpy(), x); break;
        case 0x84: wrz(zp(), y); break;
        case 0x8c: wr(abs(), y); break;
        case 0x94: wrz(zpx(), y); break;
        case 0xe0: cpx(fetch()); break;
        case 0xe4: cpx(rdz(zp())); break;
        case 0xec: cpx(rd(abs())); break;
        case 0xc0: cpy(fetch()); break;
        case 0xc4: cpy(rdz(zp())); break;
        case 0xcc: cpy(rd(abs())); break;
        case 0x24: bit(rdz(zp())); break;
        case 0x2c: bit(rd(abs())); break;

        // Register transfers, increments and flags.
        case 0xaa: x = nz(a); break;
        case 0xa8: y = nz(a); break;
        case 0x8a: a = nz(x); break;
        case 0x98: a = nz(y); break;
        case 0xba: x = nz(sp); break;
        case 0x9a: sp = x; break;
        case 0xe8: x = inc(x); break;
        case 0xc8: y = inc(y); break;
        case 0xca: x = dec(x); break;
        case 0x88: y = dec(y); break;
        case 0x18: c = false; break;
        case 0x38: c = true; break;
        case 0x58: i = false; break;
        case 0x78: i = true; break;
        case 0xb8: v = false; break;
        case 0xd8: d = false; break;
        case 0xf8: d = true; break;

        // Stack.
        case 0x48: push(a); break;
        case 0x68: a = nz(pull()); break;
        case 0x08: push(status()); break;
        case 0x28: set_status(pull()); break;

        // Branches.
        case 0x10: branch(!n); break;
        case 0x30: branch(n); break;
        case 0x50: branch(!v); break;
        case 0x70: branch(v); break;
        case 0x90: branch(!c); break;
        case 0xb0: branch(c); break;
        case 0xd0: branch(!z); break;
        case 0xf0: branch(z); break;

        // Jumps, calls and returns.
        case 0x4c: pc = abs(); break;
        case 0x6c: {
            // Kept: the NMOS chip takes the high byte of JMP ($xxFF) from $xx00.
            const Addr ptr = abs();
            const Addr high_at = static_cast<Addr>((ptr & 0xff00) | wrap8(ptr + 1));
            pc = morvi::word(rd(ptr), rd(high_at));
            break;
        }
        case 0x20: {
            const std::uint8_t low = fetch();
            // The pushed address is that of the call's last byte.
            push(morvi::hi(pc));
            push(morvi::lo(pc));
            pc = morvi::word(low, fetch());
            break;
        }
        case 0x60: {
            const std::uint8_t low = pull();
            pc = wrap16(morvi::word(low, pull()) + 1);
            break;
        }
        case 0x40: {
            set_status(pull());
            const std::uint8_t low = pull();
            pc = morvi::word(low, pull());
            break;
        }
        case 0x00: {
            // BRK skips a signature byte and always takes the hardware vector in RAM, never a
            // vector of page 3.
            const Addr ret = wrap16(at + 2);
            push(morvi::hi(ret));
            push(morvi::lo(ret));
            push(status());
            i = true;
            pc = morvi::word(m.ram[irq_vector], m.ram[irq_vector + 1]);
            break;
        }

        // Undocumented read-modify-write combinations.
        case 0x03: modify<&Core::slo>(indx()); break;
        case 0x07: modify_zp<&Core::slo>(zp()); break;
        case 0x0f: modify<&Core::slo>(abs()); break;
        case 0x13: modify<&Core::slo>(indy()); break;
        case 0x17: modify_zp<&Core::slo>(zpx()); break;
        case 0x1b: modify<&Core::slo>(absy()); break;
        case 0x1f: modify<&Core::slo>(absx()); break;
        case 0x23: modify<&Core::rla>(indx()); break;
        case 0x27: modify_zp<&Core::rla>(zp()); break;
        case 0x2f: modify<&Core::rla>(abs()); break;
        case 0x33: modify<&Core::rla>(indy()); break;
        case 0x37: modify_zp<&Core::rla>(zpx()); break;
        case 0x3b: modify<&Core::rla>(absy()); break;
        case 0x3f: modify<&Core::rla>(absx()); break;
        case 0x43: modify<&Core::sre>(indx()); break;
        case 0x47: modify_zp<&Core::sre>(zp()); break;
        case 0x4f: modify<&Core::sre>(abs()); break;
        case 0x53: modify<&Core::sre>(indy()); break;
        case 0x57: modify_zp<&Core::sre>(zpx()); break;
        case 0x5b: modify<&Core::sre>(absy()); break;
        case 0x5f: modify<&Core::sre>(absx()); break;
        case 0x63: modify<&Core::rra>(indx()); break;
        case 0x67: modify_zp<&Core::rra>(zp()); break;
        case 0x6f: modify<&Core::rra>(abs()); break;
        case 0x73: modify<&Core::rra>(indy()); break;
        case 0x77: modify_zp<&Core::rra>(zpx()); break;
        case 0x7b: modify<&Core::rra>(absy()); break;
        case 0x7f: modify<&Core::rra>(absx()); break;
        case 0xc3: modify<&Core::dcp>(indx()); break;
        case 0xc7: modify_zp<&Core::dcp>(zp()); break;
        case 0xcf: modify<&Core::dcp>(abs()); break;
        case 0xd3: modify<&Core::dcp>(indy()); break;
        case 0xd7: modify_zp<&Core::dcp>(zpx()); break;
        case 0xdb: modify<&Core::dcp>(absy()); break;
        case 0xdf: modify<&Core::dcp>(absx()); break;
        case 0xe3: modify<&Core::isc>(indx()); break;
        case 0xe7: modify_zp<&Core::isc>(zp()); break;
        case 0xef: modify<&Core::isc>(abs()); break;
        case 0xf3: modify<&Core::isc>(indy()); break;
        case 0xf7: modify_zp<&Core::isc>(zpx()); break;
        case 0xfb: modify<&Core::isc>(absy()); break;
        case 0xff: modify<&Core::isc>(absx()); break;
        // SAX and LAX.
        case 0x83: wr(indx(), static_cast<std::uint8_t>(a & x)); break;
        case 0x87: wrz(zp(), static_cast<std::uint8_t>(a & x)); break;
        case 0x8f: wr(abs(), static_cast<std::uint8_t>(a & x)); break;
        case 0x97: wrz(zpy(), static_cast<std::uint8_t>(a & x)); break;
        case 0xa3: lax(rd(indx())); break;
        case 0xa7: lax(rdz(zp())); break;
        case 0xaf: lax(rd(abs())); break;
        case 0xb3: lax(rd(indy())); break;
        case 0xb7: lax(rdz(zpy())); break;
        case 0xbf: lax(rd(absy())); break;
        // Undocumented immediates.
        case 0x0b:
        case 0x2b:
            and_(fetch());
            c = n;
            break;
        case 0x4b: {
            const std::uint8_t t = a & fetch();
            c = (t & 0x01) != 0;
            a = nz(static_cast<std::uint8_t>(t >> 1));
            break;
        }
        case 0x6b: {
            // Binary only: bit 6 of the result gives C, bits 6 and 5 together give V.
            const std::uint8_t t = a & fetch();
            const auto out = static_cast<std::uint8_t>((t >> 1) | (c ? 0x80 : 0));
            a = nz(out);
            c = (out & 0x40) != 0;
            v = (((out >> 6) ^ (out >> 5)) & 1) != 0;
            break;
        }
        case 0x8b: a = nz(static_cast<std::uint8_t>(x & fetch())); break;
        case 0xab: lax(fetch()); break;
        case 0xcb: {
            const int t = (a & x) - fetch();
            c = t >= 0;
            x = nz(wrap8(t));
            break;
        }
        case 0xbb: {
            const auto value = static_cast<std::uint8_t>(rd(absy()) & sp);
            a = x = sp = nz(value);
            break;
        }
        // The stores ANDed with the high byte + 1.
        case 0x93: store_high(indy(), static_cast<std::uint8_t>(a & x)); break;
        case 0x9f: store_high(absy(), static_cast<std::uint8_t>(a & x)); break;
        case 0x9e: store_high(absy(), x); break;
        case 0x9c: store_high(absx(), y); break;
        case 0x9b: {
            sp = static_cast<std::uint8_t>(a & x);
            store_high(absy(), sp);
            break;
        }

        // NOPs of one, two and three bytes.
        case 0xea:
        case 0x1a:
        case 0x3a:
        case 0x5a:
        case 0x7a:
        case 0xda:
        case 0xfa: break;
        case 0x80:
        case 0x82:
        case 0x89:
        case 0xc2:
        case 0xe2:
        case 0x04:
        case 0x44:
        case 0x64:
        case 0x14:
        case 0x34:
        case 0x54:
        case 0x74:
        case 0xd4:
        case 0xf4: pc = wrap16(pc + 1); break;
        case 0x0c:
        case 0x1c:
        case 0x3c:
        case 0x5c:
        case 0x7c:
        case 0xdc:
        case 0xfc: pc = wrap16(pc + 2); break;

        // The jam opcodes stop the processor where it stands.
        case 0x02:
        case 0x12:
        case 0x22:
        case 0x32:
        case 0x42:
        case 0x52:
        case 0x62:
        case 0x72:
        case 0x92:
        case 0xb2:
        case 0xd2:
        case 0xf2:
            pc = at;
            return op;
        }
        // clang-format on

        cycles += base;
        m.cycles = cycles;
        return -1;
    }
};

}  // namespace cpu_detail
