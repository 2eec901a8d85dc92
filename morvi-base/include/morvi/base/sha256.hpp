// The program's own SHA-256 (FIPS 180-4), as raw bytes or as digest text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

// The 32 bytes of the digest, the eight result words most significant byte first.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);
// 64 lower-case hexadecimal digits, the eight result words most significant first.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
