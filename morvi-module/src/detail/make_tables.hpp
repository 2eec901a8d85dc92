// Signatures and run-time data ranges of the game's engines in a 64 KB in-game image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "morvi/base/bytes.hpp"

namespace make::detail {

// Bytes expected at consecutive addresses from `start`.
struct Signature {
    morvi::Addr start;
    std::span<const std::uint8_t> bytes;
};

// Inclusive address range.
struct AddrRange {
    morvi::Addr first;
    morvi::Addr last;
};

// The ybx hack: JSR $7AC0, JSR $6F80, JSR $6FC8, LDA $6F00,X.
inline constexpr std::array<std::uint8_t, 3> ybx_0996{0x20, 0xc0, 0x7a};
inline constexpr std::array<std::uint8_t, 3> ybx_9936{0x20, 0x80, 0x6f};
inline constexpr std::array<std::uint8_t, 3> ybx_33f2{0x20, 0xc8, 0x6f};
inline constexpr std::array<std::uint8_t, 3> ybx_0a58{0xbd, 0x00, 0x6f};
inline constexpr std::array<Signature, 4> ybx_signature{{
    {0x0996, ybx_0996},
    {0x9936, ybx_9936},
    {0x33f2, ybx_33f2},
    {0x0a58, ybx_0a58},
}};

// The construction-set engine: LDA #$00; STA $9D; JSR $2F54; LDA #$AC; LDX #$13 and JMP $9010.
inline constexpr std::array<std::uint8_t, 11> construction_set_9936{
    0xa9, 0x00, 0x85, 0x9d, 0x20, 0x54, 0x2f, 0xa9, 0xac, 0xa2, 0x13};
inline constexpr std::array<std::uint8_t, 3> construction_set_9952{0x4c, 0x10, 0x90};
inline constexpr std::array<Signature, 2> construction_set_signature{{
    {0x9936, construction_set_9936},
    {0x9952, construction_set_9952},
}};

// The older construction-set engine: LDA $1D; BEQ +3; JMP $7804; LDA #$FD.
inline constexpr std::array<std::uint8_t, 9> older_engine_776e{0xa5, 0x1d, 0xf0, 0x03, 0x4c,
                                                               0x04, 0x78, 0xa9, 0xfd};

// Where a plain hack (or the ybx hack, before its own table) keeps run-time state.
inline constexpr std::array<AddrRange, 31> plain_data_ranges{{
    {0x0d95, 0x0d9f}, {0x1527, 0x1528}, {0x154c, 0x154d}, {0x1568, 0x157f}, {0x2040, 0x2040},
    {0x2169, 0x216c}, {0x217d, 0x2188}, {0x3221, 0x3223}, {0x3234, 0x3234}, {0x3243, 0x325b},
    {0x37e7, 0x37e7}, {0x37f5, 0x37fe}, {0x41e4, 0x4286}, {0x4ac2, 0x4ac3}, {0x70aa, 0x70aa},
    {0x7caa, 0x7caa}, {0x989b, 0x989b}, {0x98cd, 0x98d2}, {0x98fb, 0x98fc}, {0x9b02, 0x9b9f},
    {0x9d32, 0x9d32}, {0xc000, 0xc000}, {0xc100, 0xc100}, {0xc234, 0xc25b}, {0xc390, 0xc3af},
    {0xc531, 0xc54e}, {0xc685, 0xc697}, {0xc738, 0xc74f}, {0xc760, 0xc797}, {0xc7b9, 0xc7be},
    {0xc800, 0xcbff},
}};

// The ybx hack's own state, restored after the plain table.
inline constexpr std::array<AddrRange, 3> ybx_data_ranges{{
    {0x6061, 0x6063},
    {0x6182, 0x6eff},
    {0x7abe, 0x7abf},
}};

// The construction-set engine's state, its loaded stage data and its sprite memory.
inline constexpr std::array<AddrRange, 28> engine_b_data_ranges{{
    {0x0820, 0x0820}, {0x154a, 0x154d}, {0x1573, 0x157c}, {0x37f6, 0x37f8}, {0x3ef0, 0x3ef0},
    {0x41e4, 0x4286}, {0x4ac3, 0x4ac9}, {0x6dfd, 0x7519}, {0x8ede, 0x8ede}, {0x8ffd, 0x900f},
    {0x989b, 0x989b}, {0x98cd, 0x98d3}, {0x98fb, 0x98fb}, {0x9a17, 0x9a19}, {0x9b02, 0x9b9f},
    {0x9d32, 0x9d32}, {0x9fcf, 0x9fcf}, {0xaba6, 0xaba9}, {0xac00, 0xbfff}, {0xc234, 0xc25b},
    {0xc390, 0xc3af}, {0xc531, 0xc54e}, {0xc685, 0xc697}, {0xc738, 0xc74f}, {0xc760, 0xc797},
    {0xc7b9, 0xc7be}, {0xc800, 0xcbff}, {0xfb80, 0xffb6},
}};

// The same engine in the layout of its stage tables.
inline constexpr std::array<AddrRange, 35> ruvo_data_ranges{{
    {0x0820, 0x0820}, {0x08b9, 0x08b9}, {0x154a, 0x154a}, {0x157b, 0x157c}, {0x2913, 0x2cdb},
    {0x3221, 0x3223}, {0x325b, 0x325b}, {0x41e4, 0x4286}, {0x4ac5, 0x4ac5}, {0x4ac8, 0x4ac8},
    {0x60e7, 0x60e9}, {0x98fb, 0x98fb}, {0x9a17, 0x9a19}, {0x9b02, 0x9b9f}, {0x9d32, 0x9d32},
    {0xaba7, 0xaba9}, {0xac00, 0xbfff}, {0xc234, 0xc237}, {0xc23b, 0xc23f}, {0xc244, 0xc24b},
    {0xc250, 0xc254}, {0xc258, 0xc25b}, {0xc390, 0xc3af}, {0xc531, 0xc53e}, {0xc541, 0xc54e},
    {0xc685, 0xc687}, {0xc68c, 0xc68f}, {0xc695, 0xc697}, {0xc738, 0xc74f}, {0xc760, 0xc76f},
    {0xc773, 0xc78f}, {0xc793, 0xc797}, {0xc7b9, 0xc7be}, {0xc800, 0xcbff}, {0xfb80, 0xffb6},
}};

constexpr std::size_t total_bytes(std::span<const AddrRange> ranges) {
    std::size_t total = 0;
    for (const auto& r : ranges) total += static_cast<std::size_t>(r.last - r.first + 1);
    return total;
}
static_assert(total_bytes(plain_data_ranges) == 1664);
static_assert(total_bytes(ybx_data_ranges) == 3459);
static_assert(total_bytes(engine_b_data_ranges) == 9636);
static_assert(total_bytes(ruvo_data_ranges) == 8711);

// The range that similarity compares and normalising keeps.
inline constexpr morvi::Addr compared_first = 0x0820;
inline constexpr morvi::Addr compared_last = 0xfff0;
inline constexpr std::size_t compared_bytes = compared_last - compared_first + 1;
static_assert(compared_bytes == 63441);
// Equal bytes doubled (no engine) or quadrupled (an engine) must reach this.
inline constexpr std::size_t similarity_threshold = 63440;

bool matches(std::span<const std::uint8_t> image, const Signature& signature);

}  // namespace make::detail
