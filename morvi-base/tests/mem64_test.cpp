// The 64 KB image: indexed reads wrap like the CPU's, ranges never do.
#include "morvi/base/mem64.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "morvi/base/internal_error.hpp"

using namespace morvi;

// Index 2 from 0xffff lands on 0x0001 because the address wraps at 16 bits. word_at reads its low
// byte at 0xffff and its high byte at 0x0000, so the test expects 0x1234.
TEST(Mem64, IndexedReadWrapsAtTopOfMemory) {
    Mem64 m;
    m.set(0x0001, 0xab);
    EXPECT_EQ(m.indexed(0xffff, 2), 0xab);
    m.set(0xffff, 0x34);
    m.set(0x0000, 0x12);
    EXPECT_EQ(m.word_at(0xffff), 0x1234);
}

// Sixteen bytes from 0xfff0 end exactly on 0xffff and are given. A seventeenth would pass the top,
// so the range is refused rather than wrapped. The same goes for writes: two bytes fit from 0xfffe
// but not from 0xffff.
TEST(Mem64, RangePastTopIsRefused) {
    Mem64 m;
    EXPECT_TRUE(m.range(0xfff0, 16).has_value());
    EXPECT_FALSE(m.range(0xfff0, 17).has_value());
    const std::vector<std::uint8_t> two{1, 2};
    EXPECT_FALSE(m.write(0xffff, two).has_value());
    EXPECT_TRUE(m.write(0xfffe, two).has_value());
    EXPECT_EQ(m.byte(0xffff), 2);
}

// The image must be exactly 65536 bytes. One byte short throws.
TEST(Mem64, WrongSizedImageIsAnInternalError) {
    const std::vector<std::uint8_t> short_image(65535);
    EXPECT_THROW(Mem64{short_image}, InternalError);
}
