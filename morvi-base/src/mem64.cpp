// Range-checked access to the 64 KB memory image.
#include "morvi/base/mem64.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "morvi/base/internal_error.hpp"

namespace morvi {

// Any length other than `size` fails the check before a byte is copied.
Mem64::Mem64(std::span<const std::uint8_t> bytes) {
    check(bytes.size() == size, "a 64 KB memory image needs exactly 65536 bytes");
    std::ranges::copy(bytes, bytes_.begin());
}

Result<std::span<const std::uint8_t>> Mem64::range(Addr start, std::size_t count) const {
    // Comparing with `size - start` avoids overflowing `start + count`. From $FFF0, 16 bytes end
    // exactly at $FFFF and pass; 17 fail.
    if (count > size - start) {
        return fail(fmt::format("range ${:04X} + {} runs past $FFFF", start, count));
    }
    return std::span<const std::uint8_t>(bytes_).subspan(start, count);
}

Result<void> Mem64::write(Addr start, std::span<const std::uint8_t> src) {
    // Same bound as `range`: on failure no byte is written.
    if (src.size() > size - start) {
        return fail(fmt::format("write at ${:04X} of {} bytes runs past $FFFF", start, src.size()));
    }
    std::ranges::copy(src, bytes_.begin() + start);
    return {};
}

}  // namespace morvi
