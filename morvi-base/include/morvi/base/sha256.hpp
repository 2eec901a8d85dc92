// The program's own SHA-256 (FIPS 180-4), as digest text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// 64 lower-case hexadecimal digits, the eight result words most significant first.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
