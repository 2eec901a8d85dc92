// The engine variant of a patched in-game image and the code ranges a module changes beyond
// what its family of hacks is known to change.
#include <algorithm>
#include <array>

#include "detail/make_tables.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/make.hpp"

namespace {

using make::detail::AddrRange;
using make::detail::Signature;

// The original game's code: JSR $0E39, JSR $1D0A, LDX $076B, STA $0431.
constexpr std::array<std::uint8_t, 3> original_0a5e{0x20, 0x39, 0x0e};
constexpr std::array<std::uint8_t, 3> original_1300{0x20, 0x0a, 0x1d};
constexpr std::array<std::uint8_t, 3> original_291b{0xae, 0x6b, 0x07};
constexpr std::array<std::uint8_t, 3> original_302e{0x8d, 0x31, 0x04};
// Each address with the bytes the unpatched game has there; an image that matches all four is
// taken for the original.
constexpr std::array<Signature, 4> original_code{{
    {0x0a5e, original_0a5e},
    {0x1300, original_1300},
    {0x291b, original_291b},
    {0x302e, original_302e},
}};
// The two original instructions that the family's first form keeps.
constexpr std::array<Signature, 2> original_kept_by_hooks{{
    {0x291b, original_291b},
    {0x302e, original_302e},
}};

// The family's hooks: its calls at $0A5E and $1300, the call at $8F21 and its routine at $8F50.
constexpr std::array<std::uint8_t, 3> hooks_0a5e{0x20, 0x50, 0x8f};
constexpr std::array<std::uint8_t, 3> hooks_1300{0x20, 0x21, 0x8f};
constexpr std::array<std::uint8_t, 3> hooks_8f21{0x20, 0x0a, 0x1d};
constexpr std::array<std::uint8_t, 21> hooks_8f50{0xa6, 0x20, 0xca, 0xbd, 0xdf, 0x8f, 0x8d,
                                                  0x9b, 0x0b, 0xbd, 0x9d, 0x8f, 0x8d, 0x49,
                                                  0x04, 0xbd, 0xbe, 0x8f, 0x8d, 0x9a, 0x0b};
// The four places that mark the first family; an image must match all of them before its two forms
// are told apart.
constexpr std::array<Signature, 4> hooks{{
    {0x0a5e, hooks_0a5e},
    {0x1300, hooks_1300},
    {0x8f21, hooks_8f21},
    {0x8f50, hooks_8f50},
}};

// The family's second form: its routine at $F900 and the calls into it.
constexpr std::array<std::uint8_t, 3> form1_291b{0x20, 0x00, 0xf9};
constexpr std::array<std::uint8_t, 4> form1_302e{0x20, 0x0b, 0xf9, 0x60};
constexpr std::array<std::uint8_t, 11> form1_f900{0xa9, 0x00, 0xa2, 0x10, 0x20, 0x1d,
                                                  0x99, 0xae, 0x6b, 0x07, 0x60};
constexpr std::array<std::uint8_t, 7> form1_f90b{0x8d, 0x31, 0x04, 0xa9, 0x00, 0xa2, 0xa0};
constexpr std::array<Signature, 4> form1{{
    {0x291b, form1_291b},
    {0x302e, form1_302e},
    {0xf900, form1_f900},
    {0xf90b, form1_f90b},
}};

// The game's code areas; bytes elsewhere are data.
constexpr std::array<AddrRange, 17> code_areas{{
    {0x084f, 0x0b25},
    {0x0b6b, 0x146c},
    {0x1474, 0x1526},
    {0x154f, 0x1567},
    {0x163c, 0x203f},
    {0x2041, 0x2168},
    {0x2194, 0x2196},
    {0x2198, 0x2799},
    {0x27af, 0x29a1},
    {0x29a3, 0x2f83},
    {0x301a, 0x3031},
    {0x325d, 0x3613},
    {0x41c0, 0x41cb},
    {0x4346, 0x487e},
    {0x4882, 0x4a79},
    {0x9600, 0x9a55},
    {0x9de9, 0x9fad},
}};
static_assert(make::detail::total_bytes(code_areas) == 14033);

// Where each family's code is known to differ from the game's. Kept in stored order, which is
// not ascending for the ybx hack.
constexpr std::array<AddrRange, 7> hooks_data_ranges{{
    {0x08d1, 0x08d1},
    {0x0a5f, 0x0a60},
    {0x0b9a, 0x0b9b},
    {0x1301, 0x1302},
    {0x291b, 0x291d},
    {0x302e, 0x3030},
    {0x325d, 0x3613},
}};
// Everything outside $41C0–$4A79, so for this family only the changes inside that block are left
// as code changes.
constexpr std::array<AddrRange, 2> construction_set_data_ranges{{
    {0x0000, 0x41bf},
    {0x4a7a, 0xffff},
}};
constexpr std::array<AddrRange, 23> ybx_code_data_ranges{{
    {0x08d8, 0x08d8}, {0x08df, 0x08e3}, {0x0ae4, 0x0ae4}, {0x0aff, 0x0aff}, {0x0b0f, 0x0b0f},
    {0x0996, 0x0998}, {0x0a59, 0x0a5a}, {0x0aa5, 0x0aa7}, {0x0bbd, 0x0bbe}, {0x0d3c, 0x0d4f},
    {0x0d95, 0x0d9f}, {0x0e09, 0x0e0a}, {0x0e23, 0x0e24}, {0x13f8, 0x1417}, {0x1e5a, 0x1e71},
    {0x1f4e, 0x1f50}, {0x229c, 0x22a3}, {0x33f2, 0x33f5}, {0x3482, 0x3483}, {0x989b, 0x989b},
    {0x98cd, 0x98d2}, {0x9936, 0x9939}, {0x9953, 0x995a},
}};

// True when each signature matches the image; an empty list gives true.
bool all_match(std::span<const std::uint8_t> image, std::span<const Signature> signature) {
    return std::ranges::all_of(signature,
                               [&](const auto& s) { return make::detail::matches(image, s); });
}

// Unknown and original variants get an empty span, so code_changes keeps every changed range whole
// for them.
std::span<const AddrRange> family_data_ranges(std::uint8_t variant) {
    switch (variant) {
        case apply::variant_hooks:
        case apply::variant_hooks_f900:
            return hooks_data_ranges;
        case apply::variant_construction_set:
            return construction_set_data_ranges;
        case apply::variant_ybx:
            return ybx_code_data_ranges;
        default:
            return {};
    }
}

}  // namespace

namespace apply {

// Both forms of the hooks family share one display name.
const char* variant_family(std::uint8_t variant) {
    switch (variant) {
        case variant_hooks:
        case variant_hooks_f900:
            return "Brickwerk 1989";
        case variant_original:
            return "original";
        case variant_construction_set:
            return "4K8 Construction-Set";
        case variant_ybx:
            return "YBX Dreamhop 2";
        default:
            return "unknown";
    }
}

// The first test that passes decides, in this order; an image that has the hooks but neither the
// kept original bytes nor the second form's routine is unknown.
std::uint8_t detect_variant(std::span<const std::uint8_t> image) {
    if (all_match(image, make::detail::ybx_signature)) return variant_ybx;
    if (all_match(image, original_code)) return variant_original;
    if (make::detect_engine(image) == "b") return variant_construction_set;
    if (!all_match(image, hooks)) return variant_unknown;
    // The first form keeps the original instructions at $291B and $302E, while the second puts
    // calls into $F900 there.
    if (all_match(image, original_kept_by_hooks)) return variant_hooks;
    if (all_match(image, form1)) return variant_hooks_f900;
    return variant_unknown;
}

std::vector<CodeRange> changed_code_ranges(std::span<const std::uint8_t> original,
                                           std::span<const std::uint8_t> patched) {
    // Compares at most 64K and never past the shorter image, so a short patched image yields only
    // the changes in the part both share.
    const std::size_t length = std::min({original.size(), patched.size(), std::size_t{0x10000}});
    std::vector<CodeRange> ranges;
    std::size_t a = 0;
    while (a < length) {
        if (original[a] == patched[a]) {
            ++a;
            continue;
        }
        const std::size_t run_first = a;
        while (a < length && original[a] != patched[a]) ++a;
        // The loop above stops a one past the differing run, so run_last is its last byte and
        // never below run_first.
        const std::size_t run_last = a - 1;
        // Clips the run to each code area: a run over $0B20–$0B70 yields {$0B20, 6} and {$0B6B,
        // 6}, and the data bytes between the two areas are dropped.
        for (const auto& area : code_areas) {
            const std::size_t first = std::max<std::size_t>(run_first, area.first);
            const std::size_t last = std::min<std::size_t>(run_last, area.last);
            if (first <= last) ranges.push_back({first, last - first + 1});
        }
    }
    std::ranges::sort(ranges);
    std::vector<CodeRange> joined;
    for (const auto& r : ranges) {
        // Merges when the next range starts at or before the end of the last joined one: {$100, 4}
        // followed by {$104, 2} becomes {$100, 6}. This relies on the sort above.
        if (!joined.empty() && joined.back().start + joined.back().length >= r.start) {
            auto& last = joined.back();
            last.length = std::max(last.start + last.length, r.start + r.length) - last.start;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

}  // namespace apply

namespace module {

std::vector<CodeRange> code_changes(const AppliedModule& applied) {
    // The stored order of the data ranges does not matter here, since each one is cut from every
    // part that the ones before it left.
    const auto data = family_data_ranges(applied.variant);
    std::vector<CodeRange> result;
    for (const auto& changed : applied.changed) {
        // Parts still to cut, each [first, end) with end one past the last address.
        std::vector<std::pair<std::size_t, std::size_t>> parts{
            {changed.start, changed.start + changed.length}};
        for (const auto& d : data) {
            const std::size_t d_first = d.first;
            const std::size_t d_end = std::size_t{d.last} + 1;
            std::vector<std::pair<std::size_t, std::size_t>> kept;
            for (const auto& [first, end] : parts) {
                // A part that this data range misses is kept whole; otherwise only what lies
                // before and after the range survives, and a part wholly inside it is dropped.
                if (d_end <= first || d_first >= end) {
                    kept.emplace_back(first, end);
                    continue;
                }
                if (first < d_first) kept.emplace_back(first, d_first);
                if (d_end < end) kept.emplace_back(d_end, end);
            }
            parts = std::move(kept);
        }
        // Example: changed {$291A, 5} cut by $291B–$291D leaves [$291A, $291B) and [$291E, $291F),
        // so the results are {$291A, 1} and {$291E, 1}.
        for (const auto& [first, end] : parts) result.push_back({first, end - first});
    }
    return result;
}

}  // namespace module
