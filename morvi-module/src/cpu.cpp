// The runner's 6502: one switch on the opcode byte with the registers in a local copy, since
// every byte the machine writes could alias them otherwise. Loaders and crunchers run tens of
// millions of instructions a boot, so nothing here allocates; zero-page accesses skip the
// machine's page test except for the processor port at $00-$01.
#include "morvi/module/cpu.hpp"

#include <fmt/format.h>

#include "detail/cpu_tables.hpp"
#include "morvi/module/runner.hpp"

using morvi::Addr;
using morvi::wrap16;
using morvi::wrap8;

namespace {

constexpr Addr stack_page = 0x0100;
constexpr Addr irq_vector = 0xfffe;

}  // namespace

std::string Jam::text() const {
    return fmt::format("CPU jam (opcode {:02X}) at ${:04X}", opcode, address);
}

std::uint8_t Cpu::status(bool brk) const {
    return static_cast<std::uint8_t>((n ? 0x80 : 0) | (v ? 0x40 : 0) | 0x20 | (brk ? 0x10 : 0) |
                                     (d ? 0x08 : 0) | (i ? 0x04 : 0) | (z ? 0x02 : 0) |
                                     (c ? 0x01 : 0));
}

void Cpu::set_status(std::uint8_t p) {
    n = (p & 0x80) != 0;
    v = (p & 0x40) != 0;
    d = (p & 0x08) != 0;
    i = (p & 0x04) != 0;
    z = (p & 0x02) != 0;
    c = (p & 0x01) != 0;
}

namespace cpu {

void adc(Cpu& r, std::uint8_t m) {
    const int carry = r.c ? 1 : 0;
    const int sum = r.a + m + carry;
    if (!r.d) {
        r.v = ((~(r.a ^ m) & (r.a ^ sum)) & 0x80) != 0;
        r.c = sum > 0xff;
        r.a = wrap8(sum);
        r.n = (r.a & 0x80) != 0;
        r.z = r.a == 0;
        return;
    }
    // NMOS decimal: Z from the binary sum, N and V from the high digit before its correction.
    r.z = wrap8(sum) == 0;
    int low = (r.a & 0x0f) + (m & 0x0f) + carry;
    if (low >= 10) low += 6;
    int high = (r.a >> 4) + (m >> 4) + (low >= 16 ? 1 : 0);
    r.n = (high & 0x08) != 0;
    r.v = ((((high << 4) ^ r.a) & ~(r.a ^ m)) & 0x80) != 0;
    if (high >= 10) high += 6;
    r.c = high >= 16;
    r.a = wrap8(high * 16 + (low & 0x0f));
}

void sbc(Cpu& r, std::uint8_t m) {
    const int borrow = r.c ? 0 : 1;
    const int diff = r.a - m - borrow;
    // Every flag comes from the binary subtraction, in decimal mode too.
    const std::uint8_t binary = wrap8(diff);
    r.v = (((r.a ^ m) & (r.a ^ binary)) & 0x80) != 0;
    r.c = diff >= 0;
    r.n = (binary & 0x80) != 0;
    r.z = binary == 0;
    if (!r.d) {
        r.a = binary;
        return;
    }
    int low = (r.a & 0x0f) - (m & 0x0f) - borrow;
    const bool low_borrow = low < 0;
    if (low_borrow) low += 10;
    const int high = (r.a >> 4) - (m >> 4) - (low_borrow ? 1 : 0);
    r.a = static_cast<std::uint8_t>(wrap8(high * 16 + (high < 0 ? 0xa0 : 0)) | (low & 0x0f));
}

}  // namespace cpu

namespace {

std::optional<Jam> execute(Cpu& cpu, Machine& m) {
    Cpu r = cpu;
    const Addr at = r.pc;
    const std::uint8_t op = m.read(at);
    r.pc = wrap16(at + 1);
    std::uint64_t cycles = cpu_detail::base_cycles[op];

    // Memory: everything through the machine; page 0 only asks it for the processor port.
    const auto rd = [&](Addr a) { return m.read(a); };
    const auto wr = [&](Addr a, std::uint8_t v) { m.write(a, v); };
    const auto rdz = [&](std::uint8_t a) { return a < 2 ? m.read_mapped(a) : m.ram[a]; };
    const auto wrz = [&](std::uint8_t a, std::uint8_t v) {
        if (a < 2) {
            m.write_mapped(a, v);
        } else {
            m.ram[a] = v;
        }
    };
    const auto fetch = [&]() {
        const std::uint8_t b = m.read(r.pc);
        r.pc = wrap16(r.pc + 1);
        return b;
    };
    const auto fetch16 = [&]() {
        const std::uint8_t low = fetch();
        return morvi::word(low, fetch());
    };

    // Addressing modes. Zero-page indexes and the pointers of (zp,X) and (zp),Y wrap within
    // page 0; everything else wraps at $FFFF.
    const auto zp = [&]() { return fetch(); };
    const auto zpx = [&]() { return wrap8(fetch() + r.x); };
    const auto zpy = [&]() { return wrap8(fetch() + r.y); };
    const auto abs = [&]() -> Addr { return fetch16(); };
    const auto absx = [&]() -> Addr { return wrap16(fetch16() + r.x); };
    const auto absy = [&]() -> Addr { return wrap16(fetch16() + r.y); };
    const auto pointer = [&](std::uint8_t p) { return morvi::word(rdz(p), rdz(wrap8(p + 1))); };
    const auto indx = [&]() -> Addr { return pointer(wrap8(fetch() + r.x)); };
    const auto indy = [&]() -> Addr { return wrap16(pointer(fetch()) + r.y); };

    // Operations.
    const auto nz = [&](std::uint8_t v) {
        r.n = (v & 0x80) != 0;
        r.z = v == 0;
        return v;
    };
    const auto ora = [&](std::uint8_t v) { r.a = nz(r.a | v); };
    const auto and_ = [&](std::uint8_t v) { r.a = nz(r.a & v); };
    const auto eor = [&](std::uint8_t v) { r.a = nz(r.a ^ v); };
    const auto adc = [&](std::uint8_t v) { cpu::adc(r, v); };
    const auto sbc = [&](std::uint8_t v) { cpu::sbc(r, v); };
    const auto lda = [&](std::uint8_t v) { r.a = nz(v); };
    const auto ldx = [&](std::uint8_t v) { r.x = nz(v); };
    const auto ldy = [&](std::uint8_t v) { r.y = nz(v); };
    const auto lax = [&](std::uint8_t v) { r.a = r.x = nz(v); };
    const auto compare = [&](std::uint8_t reg, std::uint8_t v) {
        r.c = reg >= v;
        nz(wrap8(reg - v));
    };
    const auto cmp = [&](std::uint8_t v) { compare(r.a, v); };
    const auto cpx = [&](std::uint8_t v) { compare(r.x, v); };
    const auto cpy = [&](std::uint8_t v) { compare(r.y, v); };
    const auto bit = [&](std::uint8_t v) {
        r.z = (r.a & v) == 0;
        r.n = (v & 0x80) != 0;
        r.v = (v & 0x40) != 0;
    };
    const auto asl = [&](std::uint8_t v) {
        r.c = (v & 0x80) != 0;
        return nz(wrap8(v << 1));
    };
    const auto lsr = [&](std::uint8_t v) {
        r.c = (v & 0x01) != 0;
        return nz(static_cast<std::uint8_t>(v >> 1));
    };
    const auto rol = [&](std::uint8_t v) {
        const int carry_in = r.c ? 1 : 0;
        r.c = (v & 0x80) != 0;
        return nz(wrap8((v << 1) | carry_in));
    };
    const auto ror = [&](std::uint8_t v) {
        const int carry_in = r.c ? 0x80 : 0;
        r.c = (v & 0x01) != 0;
        return nz(static_cast<std::uint8_t>((v >> 1) | carry_in));
    };
    const auto inc = [&](std::uint8_t v) { return nz(wrap8(v + 1)); };
    const auto dec = [&](std::uint8_t v) { return nz(wrap8(v - 1)); };
    // The undocumented read-modify-write combinations.
    const auto slo = [&](std::uint8_t v) {
        const std::uint8_t out = asl(v);
        ora(out);
        return out;
    };
    const auto rla = [&](std::uint8_t v) {
        const std::uint8_t out = rol(v);
        and_(out);
        return out;
    };
    const auto sre = [&](std::uint8_t v) {
        const std::uint8_t out = lsr(v);
        eor(out);
        return out;
    };
    const auto rra = [&](std::uint8_t v) {
        const std::uint8_t out = ror(v);
        adc(out);
        return out;
    };
    const auto dcp = [&](std::uint8_t v) {
        const std::uint8_t out = wrap8(v - 1);
        cmp(out);
        return out;
    };
    const auto isc = [&](std::uint8_t v) {
        const std::uint8_t out = wrap8(v + 1);
        sbc(out);
        return out;
    };
    // Read-modify-write writes the value it read back first, then the result: two writes to
    // the same address, which I/O registers such as $DD00 and $DC0D see.
    const auto modify = [&](Addr a, auto f) {
        const std::uint8_t v = rd(a);
        wr(a, v);
        wr(a, f(v));
    };
    const auto modify_zp = [&](std::uint8_t a, auto f) {
        const std::uint8_t v = rdz(a);
        wrz(a, v);
        wrz(a, f(v));
    };
    // The stores of SHA, SHX, SHY and TAS: the value ANDed with the address's high byte + 1,
    // stored at the computed address unchanged.
    const auto store_high = [&](Addr a, std::uint8_t v) {
        wr(a, static_cast<std::uint8_t>(v & wrap8(morvi::hi(a) + 1)));
    };

    const auto push = [&](std::uint8_t v) {
        wr(static_cast<Addr>(stack_page | r.sp), v);
        r.sp = wrap8(r.sp - 1);
    };
    const auto pull = [&]() {
        r.sp = wrap8(r.sp + 1);
        return rd(static_cast<Addr>(stack_page | r.sp));
    };
    // A taken branch costs 1 more, and 1 again when it lands on another page than that of the
    // next instruction.
    const auto branch = [&](bool taken) {
        const auto offset = morvi::as_signed(fetch());
        if (!taken) return;
        const Addr target = wrap16(r.pc + offset);
        cycles += (morvi::hi(target) != morvi::hi(r.pc)) ? 2u : 1u;
        r.pc = target;
    };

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
    case 0x81: wr(indx(), r.a); break;
    case 0x85: wrz(zp(), r.a); break;
    case 0x8d: wr(abs(), r.a); break;
    case 0x91: wr(indy(), r.a); break;
    case 0x95: wrz(zpx(), r.a); break;
    case 0x99: wr(absy(), r.a); break;
    case 0x9d: wr(absx(), r.a); break;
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
    case 0x0a: r.a = asl(r.a); break;
    case 0x06: modify_zp(zp(), asl); break;
    case 0x0e: modify(abs(), asl); break;
    case 0x16: modify_zp(zpx(), asl); break;
    case 0x1e: modify(absx(), asl); break;
    case 0x2a: r.a = rol(r.a); break;
    case 0x26: modify_zp(zp(), rol); break;
    case 0x2e: modify(abs(), rol); break;
    case 0x36: modify_zp(zpx(), rol); break;
    case 0x3e: modify(absx(), rol); break;
    case 0x4a: r.a = lsr(r.a); break;
    case 0x46: modify_zp(zp(), lsr); break;
    case 0x4e: modify(abs(), lsr); break;
    case 0x56: modify_zp(zpx(), lsr); break;
    case 0x5e: modify(absx(), lsr); break;
    case 0x6a: r.a = ror(r.a); break;
    case 0x66: modify_zp(zp(), ror); break;
    case 0x6e: modify(abs(), ror); break;
    case 0x76: modify_zp(zpx(), ror); break;
    case 0x7e: modify(absx(), ror); break;
    // INC and DEC on memory.
    case 0xc6: modify_zp(zp(), dec); break;
    case 0xce: modify(abs(), dec); break;
    case 0xd6: modify_zp(zpx(), dec); break;
    case 0xde: modify(absx(), dec); break;
    case 0xe6: modify_zp(zp(), inc); break;
    case 0xee: modify(abs(), inc); break;
    case 0xf6: modify_zp(zpx(), inc); break;
    case 0xfe: modify(absx(), inc); break;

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
    case 0x86: wrz(zp(), r.x); break;
    case 0x8e: wr(abs(), r.x); break;
    case 0x96: wrz(zpy(), r.x); break;
    case 0x84: wrz(zp(), r.y); break;
    case 0x8c: wr(abs(), r.y); break;
    case 0x94: wrz(zpx(), r.y); break;
    case 0xe0: cpx(fetch()); break;
    case 0xe4: cpx(rdz(zp())); break;
    case 0xec: cpx(rd(abs())); break;
    case 0xc0: cpy(fetch()); break;
    case 0xc4: cpy(rdz(zp())); break;
    case 0xcc: cpy(rd(abs())); break;
    case 0x24: bit(rdz(zp())); break;
    case 0x2c: bit(rd(abs())); break;

    // Register transfers, increments and flags.
    case 0xaa: r.x = nz(r.a); break;
    case 0xa8: r.y = nz(r.a); break;
    case 0x8a: r.a = nz(r.x); break;
    case 0x98: r.a = nz(r.y); break;
    case 0xba: r.x = nz(r.sp); break;
    case 0x9a: r.sp = r.x; break;
    case 0xe8: r.x = inc(r.x); break;
    case 0xc8: r.y = inc(r.y); break;
    case 0xca: r.x = dec(r.x); break;
    case 0x88: r.y = dec(r.y); break;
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
    case 0x08: push(r.status(true)); break;
    case 0x28: r.set_status(pull()); break;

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
        // Kept: the NMOS chip takes the high byte of JMP ($xxFF) from $xx00.
        const Addr ptr = abs();
        const Addr high_at = static_cast<Addr>((ptr & 0xff00) | wrap8(ptr + 1));
        r.pc = morvi::word(rd(ptr), rd(high_at));
        break;
    }
    case 0x20: {
        const std::uint8_t low = fetch();
        // The pushed address is that of the call's last byte.
        push(morvi::hi(r.pc));
        push(morvi::lo(r.pc));
        r.pc = morvi::word(low, fetch());
        break;
    }
    case 0x60: {
        const std::uint8_t low = pull();
        r.pc = wrap16(morvi::word(low, pull()) + 1);
        break;
    }
    case 0x40: {
        r.set_status(pull());
        const std::uint8_t low = pull();
        r.pc = morvi::word(low, pull());
        break;
    }
    case 0x00: {
        // BRK skips a signature byte and always takes the hardware vector in RAM, never a
        // vector of page 3.
        const Addr ret = wrap16(at + 2);
        push(morvi::hi(ret));
        push(morvi::lo(ret));
        push(r.status(true));
        r.i = true;
        r.pc = morvi::word(m.ram[irq_vector], m.ram[irq_vector + 1]);
        break;
    }

    // Undocumented read-modify-write combinations.
    case 0x03: modify(indx(), slo); break;
    case 0x07: modify_zp(zp(), slo); break;
    case 0x0f: modify(abs(), slo); break;
    case 0x13: modify(indy(), slo); break;
    case 0x17: modify_zp(zpx(), slo); break;
    case 0x1b: modify(absy(), slo); break;
    case 0x1f: modify(absx(), slo); break;
    case 0x23: modify(indx(), rla); break;
    case 0x27: modify_zp(zp(), rla); break;
    case 0x2f: modify(abs(), rla); break;
    case 0x33: modify(indy(), rla); break;
    case 0x37: modify_zp(zpx(), rla); break;
    case 0x3b: modify(absy(), rla); break;
    case 0x3f: modify(absx(), rla); break;
    case 0x43: modify(indx(), sre); break;
    case 0x47: modify_zp(zp(), sre); break;
    case 0x4f: modify(abs(), sre); break;
    case 0x53: modify(indy(), sre); break;
    case 0x57: modify_zp(zpx(), sre); break;
    case 0x5b: modify(absy(), sre); break;
    case 0x5f: modify(absx(), sre); break;
    case 0x63: modify(indx(), rra); break;
    case 0x67: modify_zp(zp(), rra); break;
    case 0x6f: modify(abs(), rra); break;
    case 0x73: modify(indy(), rra); break;
    case 0x77: modify_zp(zpx(), rra); break;
    case 0x7b: modify(absy(), rra); break;
    case 0x7f: modify(absx(), rra); break;
    case 0xc3: modify(indx(), dcp); break;
    case 0xc7: modify_zp(zp(), dcp); break;
    case 0xcf: modify(abs(), dcp); break;
    case 0xd3: modify(indy(), dcp); break;
    case 0xd7: modify_zp(zpx(), dcp); break;
    case 0xdb: modify(absy(), dcp); break;
    case 0xdf: modify(absx(), dcp); break;
    case 0xe3: modify(indx(), isc); break;
    case 0xe7: modify_zp(zp(), isc); break;
    case 0xef: modify(abs(), isc); break;
    case 0xf3: modify(indy(), isc); break;
    case 0xf7: modify_zp(zpx(), isc); break;
    case 0xfb: modify(absy(), isc); break;
    case 0xff: modify(absx(), isc); break;
    // SAX and LAX.
    case 0x83: wr(indx(), static_cast<std::uint8_t>(r.a & r.x)); break;
    case 0x87: wrz(zp(), static_cast<std::uint8_t>(r.a & r.x)); break;
    case 0x8f: wr(abs(), static_cast<std::uint8_t>(r.a & r.x)); break;
    case 0x97: wrz(zpy(), static_cast<std::uint8_t>(r.a & r.x)); break;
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
        r.c = r.n;
        break;
    case 0x4b: {
        const std::uint8_t t = r.a & fetch();
        r.c = (t & 0x01) != 0;
        r.a = nz(static_cast<std::uint8_t>(t >> 1));
        break;
    }
    case 0x6b: {
        // Binary only: bit 6 of the result gives C, bits 6 and 5 together give V.
        const std::uint8_t t = r.a & fetch();
        const auto out = static_cast<std::uint8_t>((t >> 1) | (r.c ? 0x80 : 0));
        r.a = nz(out);
        r.c = (out & 0x40) != 0;
        r.v = (((out >> 6) ^ (out >> 5)) & 1) != 0;
        break;
    }
    case 0x8b: r.a = nz(static_cast<std::uint8_t>(r.x & fetch())); break;
    case 0xab: lax(fetch()); break;
    case 0xcb: {
        const int t = (r.a & r.x) - fetch();
        r.c = t >= 0;
        r.x = nz(wrap8(t));
        break;
    }
    case 0xbb: {
        const auto v = static_cast<std::uint8_t>(rd(absy()) & r.sp);
        r.a = r.x = r.sp = nz(v);
        break;
    }
    // The stores ANDed with the high byte + 1.
    case 0x93: store_high(indy(), static_cast<std::uint8_t>(r.a & r.x)); break;
    case 0x9f: store_high(absy(), static_cast<std::uint8_t>(r.a & r.x)); break;
    case 0x9e: store_high(absy(), r.x); break;
    case 0x9c: store_high(absx(), r.y); break;
    case 0x9b: {
        r.sp = static_cast<std::uint8_t>(r.a & r.x);
        store_high(absy(), r.sp);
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
    case 0xf4: r.pc = wrap16(r.pc + 1); break;
    case 0x0c:
    case 0x1c:
    case 0x3c:
    case 0x5c:
    case 0x7c:
    case 0xdc:
    case 0xfc: r.pc = wrap16(r.pc + 2); break;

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
    case 0xf2: return Jam{op, at};
    }

    r.cycles += cycles;
    cpu = r;
    m.cycles = r.cycles;
    return std::nullopt;
}

}  // namespace

std::optional<Jam> Cpu::step(Machine& machine) { return execute(*this, machine); }
