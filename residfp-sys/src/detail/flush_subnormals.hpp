// Results too small for a normal float count as zero while a scope runs. The filter's nodes
// and followers decay toward rest through the subnormal range whenever a voice falls silent,
// and on x86 every operation there takes a slow path (a silent filter ran at half speed). No
// sample moves: a subnormal is more than 10^30 below the smallest step a sample can show.
#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
#endif

namespace residfp::detail {

class FlushSubnormals {
public:
#if defined(__SSE__) || defined(_M_X64) || defined(_M_AMD64)
    // Flush to zero (bit 15) and denormals are zero (bit 6) of MXCSR.
    FlushSubnormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushSubnormals() { _mm_setcsr(saved_); }

private:
    unsigned int saved_;
#else
    FlushSubnormals() = default;
#endif

public:
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;
};

}  // namespace residfp::detail
