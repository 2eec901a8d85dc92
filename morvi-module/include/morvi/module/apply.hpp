// A module applied to the player's game data, and the analyses of its patched code: the engine
// variant (the family of hacks whose code layout it follows) and the code ranges it changes.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/module/container.hpp"

// Addresses start to start + length − 1 of a 64 KB image.
struct CodeRange {
    std::size_t start = 0;
    std::size_t length = 0;

    auto operator<=>(const CodeRange&) const = default;
};

struct AppliedModule {
    std::vector<std::uint8_t> image;  // 65536 bytes, after the sound-block repair
    std::vector<std::uint8_t> title;  // the title program with its load address
    std::string id;                   // 16 lower-case hexadecimal digits
    std::vector<CodeRange> changed;   // changed code ranges, ascending
    std::vector<DiskFile> files;      // sorted by name; for engine "t" the playable stage files
    std::optional<std::string> engine;
    std::uint8_t variant = 6;  // taken before the sound-block repair
};

namespace apply {

// Engine variants and the family names that texts show for them.
inline constexpr std::uint8_t variant_hooks = 0;  // "Brickwerk 1989", original instructions kept
inline constexpr std::uint8_t variant_hooks_f900 = 1;  // "Brickwerk 1989" with its routine at $F900
inline constexpr std::uint8_t variant_original = 2;
inline constexpr std::uint8_t variant_construction_set = 4;
inline constexpr std::uint8_t variant_ybx = 5;
inline constexpr std::uint8_t variant_unknown = 6;

const char* variant_family(std::uint8_t variant);

// The engine variant of a 65536-byte image; the first test that decides wins.
std::uint8_t detect_variant(std::span<const std::uint8_t> image);

// The maximal runs of bytes that differ between the two images, cut to the game's 17 code
// areas, sorted and joined where they overlap or touch.
std::vector<CodeRange> changed_code_ranges(std::span<const std::uint8_t> original,
                                           std::span<const std::uint8_t> patched);

}  // namespace apply

namespace module {

// The changed code ranges that the module's family does not explain: the part of `changed`
// outside the data ranges of its engine variant. Empty when the native engines know every change.
std::vector<CodeRange> code_changes(const AppliedModule& applied);

}  // namespace module
