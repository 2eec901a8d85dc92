// Float-to-integer truncation with its not-a-number and saturation rules; 32-bit wrap.
#include "morvi/base/numeric.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace morvi;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();

// trunc_i32 drops the fraction toward zero and turns NaN of either sign into 0. Anything beyond
// the int32 range, infinities included, is clamped to the nearer end.
TEST(Numeric, TruncI32TowardZeroNanZeroAndSaturated) {
    struct Case {
        float v;
        std::int32_t want;
    };
    // 2^31 is one past the int32 maximum and clamps, while -2^31 is exactly i32_min. Floats are
    // 128 apart just below 2^31, so 2^31 - 128 is the nearest one.
    const Case cases[] = {
        {2.9F, 2},
        {-2.9F, -2},
        {-0.5F, 0},
        {nan, 0},
        {-nan, 0},
        {inf, i32_max},
        {-inf, i32_min},
        {3.0e9F, i32_max},
        {-3.0e9F, i32_min},
        {2147483648.0F, i32_max},
        {-2147483648.0F, i32_min},
        {2147483520.0F, 2147483520},  // the largest float below 2^31 stays exact
        {1.0e30F, i32_max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "v=" << c.v);
        EXPECT_EQ(trunc_i32(c.v), c.want);
    }
}

// wrap_i32 keeps the low 32 bits, so i32_max + 1 = 2^31 becomes -2^31. In-range values pass
// unchanged.
TEST(Numeric, WrapI32IsTwosComplement) {
    EXPECT_EQ(wrap_i32(std::int64_t{i32_max} + 1), i32_min);
    EXPECT_EQ(wrap_i32(std::int64_t{i32_min} - 1), i32_max);
    EXPECT_EQ(wrap_i32(-5), -5);
}

}  // namespace
