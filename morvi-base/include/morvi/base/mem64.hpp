// The 64 KB C64 memory of a game program. A 16-bit address cannot leave it, and indexed reads
// wrap as the CPU's do, so a read past a table gives the neighbouring bytes as on the C64.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "morvi/base/bytes.hpp"
#include "morvi/base/result.hpp"

namespace morvi {

class Mem64 {
public:
    static constexpr std::size_t size = 0x10000;

    Mem64() = default;
    // Copies exactly 65536 bytes; fewer or more is an internal error (callers check sizes).
    explicit Mem64(std::span<const std::uint8_t> bytes);

    std::uint8_t byte(Addr a) const { return bytes_[a]; }
    void set(Addr a, std::uint8_t v) { bytes_[a] = v; }
    // abs,X and abs,Y: the sum wraps at $FFFF.
    std::uint8_t indexed(Addr base, std::uint8_t x) const {
        return bytes_[static_cast<Addr>(base + x)];
    }
    // Little-endian 16-bit word; the high byte of $FFFF comes from $0000.
    std::uint16_t word_at(Addr a) const {
        return word(bytes_[a], bytes_[static_cast<Addr>(a + 1)]);
    }
    // A range that ends at $FFFF at the latest; past it is an error, never a wrap.
    Result<std::span<const std::uint8_t>> range(Addr start, std::size_t count) const;
    // Copies bytes to `start`; refused when they would run past $FFFF.
    Result<void> write(Addr start, std::span<const std::uint8_t> src);

    std::span<const std::uint8_t> all() const { return bytes_; }
    std::span<std::uint8_t> all() { return bytes_; }
    bool operator==(const Mem64&) const = default;

private:
    std::array<std::uint8_t, size> bytes_{};
};

}  // namespace morvi
