// The pieces of the BPS layout that the patch reader and the leak test share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "morvi/base/byte_reader.hpp"
#include "morvi/base/result.hpp"

namespace bps::detail {

inline constexpr std::size_t footer_size = 12;     // source, target and patch CRC-32
inline constexpr std::size_t smallest_patch = 19;  // magic, three one-byte numbers, footer

enum class Action : std::uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

// True when the bytes can be a patch at all: longer than 18 bytes and starting with "BPS1".
inline bool has_magic(std::span<const std::uint8_t> patch) {
    return patch.size() >= smallest_patch && patch[0] == 'B' && patch[1] == 'P' &&
           patch[2] == 'S' && patch[3] == '1';
}

// Reads one variable-length number: seven bits a byte, low group first, each further byte
// adding one more shift so that every value has a single form. The reader's data ends at the
// footer, so a number can never run into the checksums.
inline morvi::Result<std::uint64_t> read_number(morvi::ByteReader& in) {
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    for (int count = 1;; ++count) {
        const auto byte = in.u8();
        if (!byte) return morvi::fail("BPS: patch ends inside a number");
        const std::uint64_t group = *byte & 0x7fu;
        if (group != 0 && shift > UINT64_MAX / group) return morvi::fail("BPS: number too large");
        if (value > UINT64_MAX - group * shift) return morvi::fail("BPS: number too large");
        value += group * shift;
        if ((*byte & 0x80u) != 0) return value;
        if (count == 10 || shift > UINT64_MAX / 128) return morvi::fail("BPS: number too large");
        shift *= 128;
        if (value > UINT64_MAX - shift) return morvi::fail("BPS: number too large");
        value += shift;
    }
}

// The three sizes after the magic. The reader is left at the metadata.
struct Header {
    std::uint64_t source_size = 0;
    std::uint64_t target_size = 0;
    std::uint64_t metadata_size = 0;
};
inline morvi::Result<Header> read_header(morvi::ByteReader& in) {
    Header h;
    for (auto* field : {&h.source_size, &h.target_size, &h.metadata_size}) {
        auto n = read_number(in);
        if (!n) return morvi::fail(n.error());
        *field = *n;
    }
    return h;
}

// An action number: the kind in the low two bits, the length minus one above them.
struct ActionHead {
    Action kind;
    std::uint64_t length;
};
inline ActionHead split_action(std::uint64_t n) {
    return {static_cast<Action>(n & 3u), (n >> 2) + 1};
}

// The little-endian 32-bit word at a position that the caller has checked.
inline std::uint32_t le32_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
    return std::uint32_t{bytes[pos]} | std::uint32_t{bytes[pos + 1]} << 8 |
           std::uint32_t{bytes[pos + 2]} << 16 | std::uint32_t{bytes[pos + 3]} << 24;
}

}  // namespace bps::detail
