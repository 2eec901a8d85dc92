// The 6502's shared arithmetic: binary ADC and SBC against signed and unsigned sums for every
// operand, the decimal corrections at their edges, the compares, and the status byte's bits.
#include "morvi/base/mos6502.hpp"

#include <gtest/gtest.h>

namespace {

using namespace morvi::mos6502;

// Binary mode by the definitions: C is the unsigned carry (or no borrow), V the signed
// overflow, N and Z from the 8-bit result.
TEST(Mos6502, BinaryAdcAndSbcByTheirDefinitionsForEveryOperand) {
    // 256 × 256 × 2 = 131072 cases. Only the first ten failures are reported one by one, and the
    // count settles the result.
    int mismatches = 0;
    for (int a = 0; a < 256; ++a) {
        for (int m = 0; m < 256; ++m) {
            for (const int c : {0, 1}) {
                // The casts read 0x80..0xff as -128..-1. For example, a = 0x7f, m = 0x01, c = 0
                // gives 127 + 1 = 128 > 127, so V is set.
                const auto sa = static_cast<std::int8_t>(a);
                const auto sm = static_cast<std::int8_t>(m);
                const int sum = a + m + c;
                const int signed_sum = sa + sm + c;
                const auto add =
                    adc(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(m), c != 0);
                // The borrow is 1 - c, and C means no borrow. For example, a = 0, m = 1, c = 1
                // gives diff = -1, so the result is 0xff with C clear and N set.
                const int diff = a - m - (1 - c);
                const int signed_diff = sa - sm - (1 - c);
                const auto sub =
                    sbc(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(m), c != 0);
                const bool ok = add.a == (sum & 0xff) && add.c == (sum > 0xff) &&
                                add.z == ((sum & 0xff) == 0) && add.n == ((sum & 0x80) != 0) &&
                                add.v == (signed_sum < -128 || signed_sum > 127) &&
                                sub.a == (diff & 0xff) && sub.c == (diff >= 0) &&
                                sub.z == ((diff & 0xff) == 0) && sub.n == ((diff & 0x80) != 0) &&
                                sub.v == (signed_diff < -128 || signed_diff > 127);
                if (!ok && ++mismatches <= 10) {
                    ADD_FAILURE() << "A=" << a << " M=" << m << " C=" << c;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// `add` picks adc or sbc. `carry` is the carry flag coming in, and for sbc a set carry means no
// borrow. `want` is compared field by field below.
struct DecimalCase {
    const char* name;
    bool add;
    std::uint8_t a, m;
    bool carry;
    Arith want;
};

// In "46 - 12 - 1" the carry in is clear, which is a borrow, so 46 - 12 - 1 = 33. In "00 - 01" the
// carry in is set, yet the result still borrows, giving 99 with C clear.
TEST(Mos6502, DecimalModeCorrectsTheDigitsAndKeepsTheNmosFlags) {
    const DecimalCase cases[] = {
        {"09 + 01 carries into the tens",
         true,
         0x09,
         0x01,
         false,
         {0x10, false, false, false, false}},
        {"99 + 01 wraps; Z from the binary $9A",
         true,
         0x99,
         0x01,
         false,
         {0x00, true, false, false, true}},
        {"58 + 46 + 1: N and V from the uncorrected $A tens",
         true,
         0x58,
         0x46,
         true,
         {0x05, true, false, true, true}},
        {"00 - 01 borrows", false, 0x00, 0x01, true, {0x99, false, false, false, true}},
        {"10 - 01 without a borrow in", false, 0x10, 0x01, true, {0x09, true, false, false, false}},
        {"46 - 12 - 1", false, 0x46, 0x12, false, {0x33, true, false, false, false}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The fourth argument turns decimal mode on. The three-argument calls above are checked as
        // binary arithmetic.
        const auto got = t.add ? adc(t.a, t.m, t.carry, true) : sbc(t.a, t.m, t.carry, true);
        EXPECT_EQ(got.a, t.want.a);
        EXPECT_EQ(got.c, t.want.c);
        EXPECT_EQ(got.z, t.want.z);
        EXPECT_EQ(got.v, t.want.v);
        EXPECT_EQ(got.n, t.want.n);
    }
}

// C means reg >= m, Z means they are equal, and N is bit 7 of reg - m. For example, 0x00 - 0x80
// gives 0x80, so N is set and C is clear. 0xff - 0x01 gives 0xfe, so both N and C are set.
TEST(Mos6502, CompareIsAnUnsignedSubtractionThatKeepsTheRegister) {
    struct Case {
        std::uint8_t reg, m;
        bool c, z, n;
    };
    constexpr Case cases[] = {
        {0x40, 0x40, true, true, false},
        {0x40, 0x41, false, false, true},
        {0x00, 0x80, false, false, true},
        {0xff, 0x01, true, false, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << int{t.reg} << " vs " << int{t.m});
        const auto r = compare(t.reg, t.m);
        EXPECT_EQ(r.c, t.c);
        EXPECT_EQ(r.z, t.z);
        EXPECT_EQ(r.n, t.n);
    }
}

// Registers that keep every flag, and registers without D and I, as two of the interpreters
// have them.
struct AllFlags {
    // status_byte, set_status and take all accept both register shapes, which hold their flags as
    // plainly named bools.
    std::uint8_t a = 0;
    bool n = false, v = false, d = false, i = false, z = false, c = false;
};
struct NoDecimalOrInterrupt {
    std::uint8_t a = 0;
    bool n = false, v = false, z = false, c = false;
};

TEST(Mos6502, StatusByteKeepsTheFlagsTheRegistersHold) {
    // Bit 5 is always set, and the second argument sets B (0x10). With all flags clear that gives
    // 0x20 or 0x30.
    EXPECT_EQ(status_byte(AllFlags{}, false), 0x20);
    EXPECT_EQ(status_byte(AllFlags{}, true), 0x30);
    // 0x80 (N) + 0x20 + 0x08 (D) + 0x01 (C) = 0xa9.
    EXPECT_EQ(status_byte(AllFlags{.n = true, .d = true, .c = true}, false), 0xa9);
    // Every byte pulled and pushed again comes back, but for bit 5 set and B as pushed.
    for (int p = 0; p < 256; ++p) {
        const auto byte = static_cast<std::uint8_t>(p);
        AllFlags all;
        set_status(all, byte);
        // Pushed without B, the byte comes back with bit 5 forced on and bit 4 off. For example, p
        // = 0x00 gives 0x20.
        EXPECT_EQ(status_byte(all, false), (byte | 0x20) & 0xef) << p;
        NoDecimalOrInterrupt plain;
        set_status(plain, byte);
        // NoDecimalOrInterrupt has no place for D (0x08) or I (0x04), so the mask 0xf3 drops them.
        // With B pushed, p = 0xff gives 0xf3.
        EXPECT_EQ(status_byte(plain, true), (byte | 0x30) & 0xf3) << p;
    }
}

TEST(Mos6502, TakeWritesTheResultIntoTheRegisters) {
    // 0x7f + 0x01 = 0x80 crosses the signed maximum. That gives N and V but no carry. D is set so
    // the test can show that take leaves it alone.
    AllFlags r{.a = 0x7f, .d = true};
    take(r, adc(r.a, 0x01, false));
    EXPECT_EQ(r.a, 0x80);
    EXPECT_TRUE(r.n && r.v && !r.z && !r.c);
    // The compare's result leaves A, V and D as they were and only sets C, Z and N from 0x10 -
    // 0x10.
    take(r, compare(0x10, 0x10));
    EXPECT_EQ(r.a, 0x80) << "a compare leaves the accumulator";
    EXPECT_TRUE(r.z && r.c && !r.n);
    EXPECT_TRUE(r.v && r.d) << "and V and D";
}

}  // namespace
