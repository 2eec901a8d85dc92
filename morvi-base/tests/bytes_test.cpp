// Byte arithmetic: wrap, carry, BCD nibble correction, signed bytes, 9-bit X.
#include "morvi/base/bytes.hpp"

#include <gtest/gtest.h>

using namespace morvi;

namespace {

// One row: the two operands, the carry in, and the expected byte and carry out.
struct CarryCase {
    std::uint8_t a, b;
    bool carry_in;
    std::uint8_t result;
    bool carry_out;
};

// 0xff + 0x01 = 0x100 keeps byte 0x00 with a carry. 0x7f + 0 + 1 = 0x80 has no carry. 0xff + 0xff
// + 1 = 0x1ff keeps 0xff with a carry.
TEST(Bytes, AdcWrapsAndCarries) {
    constexpr CarryCase cases[] = {
        {0xff, 0x01, false, 0x00, true},
        {0x7f, 0x00, true, 0x80, false},
        {0xff, 0xff, true, 0xff, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << int{c.a} << " b=" << int{c.b});
        const auto r = adc(c.a, c.b, c.carry_in);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(r.carry, c.carry_out);
    }
}

// A carry in of true means no borrow. 0x00 - 0x01 wraps to 0xff and borrows, so the carry is
// false. Without a carry in, 5 - 5 - 1 also gives 0xff.
TEST(Bytes, SbcCarryMeansNoBorrow) {
    constexpr CarryCase cases[] = {
        {0x00, 0x01, true, 0xff, false},
        {0x05, 0x05, true, 0x00, true},
        {0x05, 0x05, false, 0xff, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << int{c.a} << " b=" << int{c.b});
        const auto r = sbc(c.a, c.b, c.carry_in);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(r.carry, c.carry_out);
    }
}

// 0x09 + 0x01 gives a low nibble of 0xa, which is past 9, so it is corrected to 0x10. 0x99 + 0x01
// reaches decimal 100: the byte is 0x00 and the carry is set. 0x19 + 0x19 + 1 gives 0x39.
TEST(Bytes, BcdAddCorrectsNibblesAndLosesTopCarryIntoFlag) {
    constexpr CarryCase cases[] = {
        {0x09, 0x01, false, 0x10, false},
        {0x99, 0x01, false, 0x00, true},
        {0x45, 0x55, false, 0x00, true},
        {0x19, 0x19, true, 0x39, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << int{c.a} << " b=" << int{c.b});
        const auto r = bcd_add(c.a, c.b, c.carry_in);
        EXPECT_EQ(r.value, c.result);
        EXPECT_EQ(r.carry, c.carry_out);
    }
}

TEST(Bytes, BcdSubBorrowsAcrossNibbles) {
    // With no borrow in, decimal 10 - 1 is 0x09. 00 - 01 wraps to 0x99, and the false carry
    // reports the borrow.
    EXPECT_EQ(bcd_sub(0x10, 0x01, true).value, 0x09);
    const auto under = bcd_sub(0x00, 0x01, true);
    EXPECT_EQ(under.value, 0x99);
    EXPECT_FALSE(under.carry);
}

TEST(Bytes, IncrementWrapsInsteadOfPromoting) {
    std::uint8_t v = 255;
    // v + 1 is promoted to an int 256, and wrap8 brings it back to 0. floor_div rounds toward
    // minus infinity, so -1 / 2 gives -1 where C++ division gives 0.
    v = wrap8(v + 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(as_signed(0xff), -1);
    EXPECT_EQ(floor_div(-1, 2), -1);
    EXPECT_EQ(floor_div(-4, 2), -2);
    EXPECT_EQ(floor_div(3, 2), 1);
}

TEST(Bytes, SpriteXTakesItsHighBitFromTheRegister) {
    // Bit 2 of the register is set, giving a ninth bit: 0x110. Bit 1 is clear, which leaves 0x010.
    EXPECT_EQ(sprite_x9(0x10, 0b0000'0100, 2), 0x110);
    EXPECT_EQ(sprite_x9(0x10, 0b0000'0100, 1), 0x010);
    EXPECT_EQ(word(0x34, 0x12), 0x1234);
    EXPECT_EQ(hi(0x1234), 0x12);
    EXPECT_EQ(lo(0x1234), 0x34);
}

}  // namespace
