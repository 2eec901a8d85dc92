// Recognition of the construction-set engine's program in the layout of its stage tables.
#include "morvi/core/make.hpp"

#include <algorithm>
#include <array>

#include "morvi/base/bytes.hpp"

namespace {

struct SignatureByte {
    morvi::Addr address;
    std::uint8_t value;
};

// Opcodes of the engine program's own instructions whose operands the engine-B record reads.
constexpr std::array<SignatureByte, 26> ruvo_signature{{
    {0x9936, 0xa9}, {0x993a, 0x20}, {0x993b, 0x2c}, {0x993c, 0x9a}, {0x9952, 0xa5}, {0x9956, 0xb9},
    {0x9a2c, 0xa5}, {0x9a2e, 0xc9}, {0x9a4c, 0x4c}, {0x312b, 0xa5}, {0x312d, 0xc9}, {0x312f, 0xb0},
    {0x3131, 0xc9}, {0x3135, 0xcd}, {0x313a, 0x8d}, {0x313e, 0x69}, {0x3140, 0x8d}, {0x3143, 0x20},
    {0x3147, 0xa0}, {0x788e, 0xb9}, {0x0adb, 0xbd}, {0x0ae1, 0xbd}, {0x0b37, 0xb9}, {0x0b89, 0x7d},
    {0x0d30, 0xb9}, {0x1426, 0xb9},
}};

}  // namespace

namespace make {

bool is_ruvo_image(std::span<const std::uint8_t> image) {
    if (image.size() != 0x10000) return false;
    return std::ranges::all_of(ruvo_signature,
                               [&](const SignatureByte& s) { return image[s.address] == s.value; });
}

}  // namespace make
