// The common CRC-32 (reflected 0xEDB88320, as zlib computes it); the CRC of no bytes is 0.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>

namespace checksum {

inline std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(::crc32_z(0L, bytes.data(), bytes.size()));
}

}  // namespace checksum
