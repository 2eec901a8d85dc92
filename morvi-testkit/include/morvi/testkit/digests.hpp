// The built-in digests that describe the default test game. The digests file in the source
// tree (morvi-extract/builtin_digests.txt) ships with exactly these values; when the kit
// changes, `morvi_print_digests` prints the new file and the kit's digest test fails until it
// is committed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Whether the build carries the shipped digests file, which describes the test game. Tests
// that hold the test game's files against the built-in digests skip otherwise.
#ifdef MORVI_KIT_DIGESTS_FILE
inline constexpr bool shipped_digests = true;
#else
inline constexpr bool shipped_digests = false;
#endif

// One line of the digests file: its key and the 64-digit SHA-256 text (for fire_jump_routine
// the routine's 30 bytes as 60 digits).
struct DigestLine {
    std::string_view key;
    std::string digest;
};

// Every key of the digests file in the file's order, with the default test game's values.
std::vector<DigestLine> kit_digests();

// Bytes as lower-case hexadecimal digits, two per byte.
std::string hex_bytes(std::span<const std::uint8_t> bytes);

// The whole digests file for the default test game, comments included.
std::string digests_file_text();

}  // namespace testkit
