// Addresses of the in-game image that the renderer reads.
#pragma once

#include "morvi/base/bytes.hpp"

namespace addr {

using morvi::Addr;

// Background colour 2 of each stage: stage s (1..33) at $609B + s.
inline constexpr Addr stage_bg2 = 0x609b;

}  // namespace addr
