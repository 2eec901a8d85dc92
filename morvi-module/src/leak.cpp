// The leak test over the literal runs of a BPS patch.
#include "morvi/module/leak.hpp"

#include <array>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "detail/bps_format.hpp"
#include "morvi/base/byte_reader.hpp"

namespace leak {
namespace {

using namespace bps::detail;

constexpr std::size_t window = 32;
constexpr int min_distinct = 4;  // fewer values are filler, which any patch may carry

// Reinterprets the bytes in place without copying, so each view stays valid only while the span it
// came from is alive; here that is the caller's original and patch.
std::string_view as_view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The original's windows that are more than filler, as views into the original.
std::unordered_set<std::string_view> telling_windows(std::span<const std::uint8_t> original) {
    std::unordered_set<std::string_view> set;
    // An original shorter than one window gives an empty set, and find_leaks then reports no leak.
    if (original.size() < window) return set;
    set.reserve(original.size() - window + 1);
    std::array<int, 256> count{};
    int distinct = 0;
    // count holds how often each byte value occurs in the current window, and distinct is how many
    // values occur at all. For example, a window that alternates 0x00 and 0xFF has distinct 2 and
    // is left out.
    const auto add = [&](std::uint8_t b) { distinct += count[b]++ == 0 ? 1 : 0; };
    const auto drop = [&](std::uint8_t b) { distinct -= --count[b] == 0 ? 1 : 0; };
    for (std::size_t i = 0; i < window; ++i) add(original[i]);
    for (std::size_t start = 0;; ++start) {
        if (distinct >= min_distinct) set.insert(as_view(original.subspan(start, window)));
        // Stops before sliding, so the last window starts at size minus 32 and no byte past the
        // end is read.
        if (start + window == original.size()) break;
        drop(original[start]);
        add(original[start + window]);
    }
    return set;
}

}  // namespace

morvi::Result<void> find_leaks(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> patch) {
    if (!has_magic(patch)) return morvi::fail("BPS: not a BPS patch");
    morvi::ByteReader in(patch.first(patch.size() - footer_size));
    (void)in.skip(4);
    const auto header = read_header(in);
    if (!header) return morvi::fail(header.error());
    // Checked first because the result of skip is ignored.
    if (header->metadata_size > in.remaining()) {
        return morvi::fail("BPS: metadata exceeds the patch");
    }
    (void)in.skip(static_cast<std::size_t>(header->metadata_size));

    // Each TargetRead is a run of its own: a stretch across two of them is not a leak.
    std::vector<std::span<const std::uint8_t>> runs;
    while (!in.at_end()) {
        const auto number = read_number(in);
        if (!number) return morvi::fail(number.error());
        const auto [kind, length] = split_action(*number);
        // A TargetRead's literal bytes are kept as a view into the patch. SourceRead carries
        // nothing more, and every other action carries one offset number, which is read only to
        // stay in step.
        if (kind == Action::TargetRead) {
            if (length > in.remaining()) return morvi::fail("BPS: literal data exceeds the patch");
            runs.push_back(*in.bytes(static_cast<std::size_t>(length)));
        } else if (kind != Action::SourceRead) {
            const auto offset = read_number(in);
            if (!offset) return morvi::fail(offset.error());
        }
    }

    const auto windows = telling_windows(original);
    if (windows.empty()) return {};
    for (const auto run : runs) {
        // A run shorter than 32 bytes gives no iteration, so it can never match.
        for (std::size_t start = 0; start + window <= run.size(); ++start) {
            if (windows.contains(as_view(run.subspan(start, window)))) {
                return morvi::fail("the patch would contain original game data as literal bytes");
            }
        }
    }
    return {};
}

}  // namespace leak
