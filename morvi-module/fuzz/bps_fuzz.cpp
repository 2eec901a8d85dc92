// Fuzz target of the patch reader, the leak test and the writer. The first byte picks the way:
// 0 the input is a patch for a fixed source, as given; 1 the same with its source and patch
// checksums made right, so that the actions are reached; 2 the rest is split into a source
// and a target, and the writer's patch must apply back to the target and pass the leak test's
// parser.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "morvi/module/bps.hpp"
#include "morvi/module/leak.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_crc(Bytes& patch, std::size_t at, std::span<const std::uint8_t> over) {
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, over.data(), over.size()));
    for (int i = 0; i < 4; ++i)
        patch[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
}

}  // namespace

namespace bps_fuzz {

// The seeds are kept inputs in fuzz/bps_fuzz/.
std::vector<std::vector<std::uint8_t>> seeds() { return {}; }

void one(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 1) return;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    static const Bytes source = [] {
        Bytes s(300);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
        return s;
    }();
    // A cap that keeps each run small; the reader's own bounds are what is tested.
    constexpr std::uint64_t cap = 1 << 20;
    switch (data[0] % 3) {
        case 0:
            (void)bps::apply(source, rest, cap);
            (void)leak::find_leaks(source, rest);
            break;
        case 1: {
            Bytes patch(rest.begin(), rest.end());
            if (patch.size() >= 19) {
                put_crc(patch, patch.size() - 12, source);
                put_crc(patch, patch.size() - 4, std::span(patch).first(patch.size() - 4));
            }
            (void)bps::apply(source, patch, cap);
            (void)leak::find_leaks(source, patch);
            break;
        }
        default: {
            const std::size_t split = rest.empty() ? 0 : std::size_t{rest[0]} % rest.size();
            const auto from = rest.subspan(0, split);
            const auto to = rest.subspan(split);
            const Bytes patch = bps::create(from, to);
            const auto back = bps::apply(from, patch, to.size());
            if (!back || !std::equal(back->begin(), back->end(), to.begin(), to.end()))
                std::abort();
            if (!leak::find_leaks({}, patch)) std::abort();
        }
    }
}

}  // namespace bps_fuzz
