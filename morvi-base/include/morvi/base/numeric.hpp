// Conversions between floats and 32-bit integers that give the same result on every machine:
// a plain cast of an out-of-range float is undefined, so the rule is written out.
#pragma once

#include <cstdint>
#include <limits>

namespace morvi {

// Truncates toward zero; not-a-number gives 0 and values beyond the 32-bit range saturate.
constexpr std::int32_t trunc_i32(float v) {
    if (v != v) return 0;  // not-a-number
    if (v >= 2147483648.0F) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0F) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Two's-complement wrap of a wider sum into 32 bits (signed overflow is undefined in C++).
constexpr std::int32_t wrap_i32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace morvi
