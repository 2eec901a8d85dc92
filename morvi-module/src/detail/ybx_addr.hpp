// Addresses of the in-game image from which the ybx stage files of the game's own stages are
// built: the per-stage tables that a stage file's header repeats, and the stage lists.
#pragma once

#include "morvi/base/bytes.hpp"

namespace addr::ybx {

using morvi::Addr;

// One byte per stage n at base + n.
inline constexpr Addr bg0 = 0x604d;
inline constexpr Addr bg1 = 0x6074;
inline constexpr Addr bg2 = 0x609b;
inline constexpr Addr stage_byte = 0x60c2;
inline constexpr Addr music = 0x1529;
// Four start bytes per stage n at base + 4n.
inline constexpr Addr start_points = 0x60e6;
// Words per stage n at base + 2n: the map records and the object records.
inline constexpr Addr map_pointers = 0x5ffe;
inline constexpr Addr object_pointers = 0x3d1e;
// Loaded at $6182, a stage file's map records begin at $618D, so its object list begins at
// $618E plus the length of the records.
inline constexpr Addr after_map_records = 0x618e;

}  // namespace addr::ybx
