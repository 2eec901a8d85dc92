// The 6502's arithmetic and flags, shared by every interpreter of 6502 code in the program:
// ADC and SBC with the NMOS chip's decimal mode, the compares, and the status byte as it is
// pushed and pulled. Each interpreter keeps its own dispatch, memory and cycle counts.
//
// An interpreter's registers are any record with the accumulator `a` and the flags `n`, `v`,
// `z` and `c` as bools; `d` and `i` count where the record keeps them.
#pragma once

#include <cstdint>

#include "morvi/base/bytes.hpp"

namespace morvi::mos6502 {

// The accumulator and the four arithmetic flags after ADC or SBC.
struct Arith {
    std::uint8_t a = 0;
    bool c = false;
    bool z = false;
    bool v = false;
    bool n = false;
};

// ADC. In decimal mode the NMOS chip takes Z from the binary sum and N and V from the high
// digit before its correction; only A and C are the decimal result.
constexpr Arith adc(std::uint8_t a, std::uint8_t m, bool carry, bool decimal = false) {
    const int carry_in = carry ? 1 : 0;
    const int sum = a + m + carry_in;
    if (!decimal) {
        const std::uint8_t value = wrap8(sum);
        return {value, sum > 0xff, value == 0, ((~(a ^ m) & (a ^ sum)) & 0x80) != 0, bit(value, 7)};
    }
    int low = (a & 0x0f) + (m & 0x0f) + carry_in;
    if (low >= 10) low += 6;
    int high = (a >> 4) + (m >> 4) + (low >= 16 ? 1 : 0);
    const bool n = (high & 0x08) != 0;
    const bool v = ((((high << 4) ^ a) & ~(a ^ m)) & 0x80) != 0;
    if (high >= 10) high += 6;
    return {wrap8(high * 16 + (low & 0x0f)), high >= 16, wrap8(sum) == 0, v, n};
}

// SBC; carry in and out mean "no borrow". Every flag comes from the binary subtraction, in
// decimal mode too; there only A is corrected digit by digit.
constexpr Arith sbc(std::uint8_t a, std::uint8_t m, bool carry, bool decimal = false) {
    const int borrow = carry ? 0 : 1;
    const int diff = a - m - borrow;
    const std::uint8_t binary = wrap8(diff);
    Arith r{binary, diff >= 0, binary == 0, (((a ^ m) & (a ^ binary)) & 0x80) != 0, bit(binary, 7)};
    if (!decimal) return r;
    int low = (a & 0x0f) - (m & 0x0f) - borrow;
    const bool low_borrow = low < 0;
    if (low_borrow) low += 10;
    const int high = (a >> 4) - (m >> 4) - (low_borrow ? 1 : 0);
    r.a = static_cast<std::uint8_t>(wrap8(high * 16 + (high < 0 ? 0xa0 : 0)) | (low & 0x0f));
    return r;
}

// CMP, CPX and CPY: C, Z and N of the register minus the operand.
struct Compare {
    bool c = false;
    bool z = false;
    bool n = false;
};
constexpr Compare compare(std::uint8_t reg, std::uint8_t m) {
    return {reg >= m, reg == m, bit(wrap8(reg - m), 7)};
}

// An ADC or SBC result into the registers.
template <class Registers>
constexpr void take(Registers& r, const Arith& result) {
    r.a = result.a;
    r.c = result.c;
    r.z = result.z;
    r.v = result.v;
    r.n = result.n;
}

// A compare's flags into the registers.
template <class Registers>
constexpr void take(Registers& r, const Compare& result) {
    r.c = result.c;
    r.z = result.z;
    r.n = result.n;
}

// The status byte as pushed, N V 1 B D I Z C from bit 7 down: bit 5 always set, B as the
// pushing instruction or interrupt gives it, D and I as far as the registers keep them.
template <class Registers>
constexpr std::uint8_t status_byte(const Registers& r, bool brk) {
    int p = 0x20 | (r.n ? 0x80 : 0) | (r.v ? 0x40 : 0) | (brk ? 0x10 : 0) | (r.z ? 0x02 : 0) |
            (r.c ? 0x01 : 0);
    if constexpr (requires { r.d; }) p |= r.d ? 0x08 : 0;
    if constexpr (requires { r.i; }) p |= r.i ? 0x04 : 0;
    return static_cast<std::uint8_t>(p);
}

// A pulled status byte (PLP, RTI) into the flags the registers keep; bits 5 and 4 are not
// flags.
template <class Registers>
constexpr void set_status(Registers& r, std::uint8_t p) {
    r.n = bit(p, 7);
    r.v = bit(p, 6);
    if constexpr (requires { r.d; }) r.d = bit(p, 3);
    if constexpr (requires { r.i; }) r.i = bit(p, 2);
    r.z = bit(p, 1);
    r.c = bit(p, 0);
}

}  // namespace morvi::mos6502
