// Digests of whole scripted runs, taken every few hundred frames and held against a table
// committed beside the run: a refactor that means to keep every behaviour keeps them all. A
// change that moves them updates the table in the same commit and says why; the failure prints
// the new table as source text.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct GameState;

namespace testkit {

// One digest of a run: the frame it was taken after, and the first 16 digits of a SHA-256.
struct Pin {
    std::uint64_t frame = 0;
    std::string digest;
    bool operator==(const Pin&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Pin& pin) {
    return out << pin.frame << ": " << pin.digest;
}
using Pins = std::vector<Pin>;

// The digest of bytes.
std::string bytes_digest(std::span<const std::uint8_t> bytes);
// The digest of ARGB pixels, each pixel's four bytes lowest first.
std::string pixels_digest(std::span<const std::uint32_t> pixels);
// The digest of a whole game state: its saved form, every field of the record.
std::string state_digest(const GameState& state);

// The pins as the lines of a table in the tests' source, for pasting over the old one.
std::string pins_source(const Pins& pins);

}  // namespace testkit
