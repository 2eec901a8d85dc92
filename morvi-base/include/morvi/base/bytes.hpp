// Byte arithmetic of the 6502 program: 8-bit wrap, carry, BCD, signed bytes, 9-bit sprite X.
// Integer promotion turns 255 + 1 into 256; every sum on a game byte goes through these.
#pragma once

#include <cstdint>

namespace morvi {

using Addr = std::uint16_t;

constexpr std::uint8_t wrap8(int v) { return static_cast<std::uint8_t>(v & 0xff); }
constexpr std::uint16_t wrap16(int v) { return static_cast<std::uint16_t>(v & 0xffff); }
constexpr std::int8_t as_signed(std::uint8_t b) { return static_cast<std::int8_t>(b); }

constexpr std::uint8_t lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xff); }
constexpr std::uint8_t hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
constexpr std::uint16_t word(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

struct ByteCarry {
    std::uint8_t value;
    bool carry;
};

// ADC in binary mode: carry out when the sum passes 255.
constexpr ByteCarry adc(std::uint8_t a, std::uint8_t b, bool carry) {
    const int sum = a + b + (carry ? 1 : 0);
    return {wrap8(sum), sum > 0xff};
}

// SBC in binary mode: carry in and out mean "no borrow", as on the 6502.
constexpr ByteCarry sbc(std::uint8_t a, std::uint8_t b, bool carry) {
    const int diff = a - b - (carry ? 0 : 1);
    return {wrap8(diff), diff >= 0};
}

// BCD addition of two packed bytes as the game does it: a nibble of 10 or more is corrected by
// 6 with a carry into the next nibble; the carry out of the high nibble is returned.
constexpr ByteCarry bcd_add(std::uint8_t a, std::uint8_t b, bool carry) {
    int low = (a & 0x0f) + (b & 0x0f) + (carry ? 1 : 0);
    int high = (a >> 4) + (b >> 4);
    if (low >= 10) {
        low -= 10;
        high += 1;
    }
    bool carry_out = false;
    if (high >= 10) {
        high -= 10;
        carry_out = true;
    }
    return {wrap8((high << 4) | (low & 0x0f)), carry_out};
}

// BCD subtraction of packed bytes; carry in and out mean "no borrow".
constexpr ByteCarry bcd_sub(std::uint8_t a, std::uint8_t b, bool carry) {
    int low = (a & 0x0f) - (b & 0x0f) - (carry ? 0 : 1);
    int high = (a >> 4) - (b >> 4);
    if (low < 0) {
        low += 10;
        high -= 1;
    }
    bool no_borrow = true;
    if (high < 0) {
        high += 10;
        no_borrow = false;
    }
    return {wrap8((high << 4) | (low & 0x0f)), no_borrow};
}

// The value of a packed BCD byte; nibbles above 9 are not checked and count with their value.
constexpr std::uint8_t bcd_value(std::uint8_t b) {
    return static_cast<std::uint8_t>((b >> 4) * 10 + (b & 0x0f));
}

// Division that rounds toward minus infinity, as the game's shifts of signed values do.
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A sprite's 9-bit X: the low byte plus one bit of the X high-bit register ($D010).
constexpr int sprite_x9(std::uint8_t low, std::uint8_t msb_register, int sprite) {
    return low | (((msb_register >> sprite) & 1) << 8);
}

constexpr bool bit(std::uint8_t value, int n) { return ((value >> n) & 1) != 0; }

}  // namespace morvi
