/*
 * Reduces bytes, ARGB pixels and a game state to short pins, each the first 16 hex digits of a
 * SHA-256 of its bytes; pixels are hashed low byte first and states through their snapshot text.
 * pins_source prints a pin table as initializer lines, one "{frame, "digest"}," per pin, to paste
 * into a test's source.
 */
#include "morvi/testkit/run_pins.hpp"

#include <fmt/format.h>

#include "morvi/base/internal_error.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"

namespace testkit {

namespace {

// 64 bits of the digest tell any two runs apart and keep the tables short.
constexpr std::size_t pin_digits = 16;

}  // namespace

std::string bytes_digest(std::span<const std::uint8_t> bytes) {
    return sha256_hex(bytes).substr(0, pin_digits);
}

std::string pixels_digest(std::span<const std::uint32_t> pixels) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 * pixels.size());
    for (const std::uint32_t p : pixels) {
        // Shifts, not the pixel's memory, set the byte order, so a pixel 0x11223344 always adds
        // bytes 44 33 22 11, the same on any host.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>((p >> shift) & 0xff));
        }
    }
    return bytes_digest(bytes);
}

std::string state_digest(const GameState& state) {
    const auto text = snapshot::write_game_state(state);
    morvi::check(text.has_value(), "a scripted run's state has a number that is not finite");
    const auto* data = reinterpret_cast<const std::uint8_t*>(text->data());
    return bytes_digest({data, text->size()});
}

std::string pins_source(const Pins& pins) {
    std::string out;
    for (const auto& pin : pins) out += fmt::format("    {{{}, \"{}\"}},\n", pin.frame, pin.digest);
    return out;
}

}  // namespace testkit
