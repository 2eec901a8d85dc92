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

#include "morvi/base/result.hpp"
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

// The largest title program: its body must end at $FFFF at the latest.
inline constexpr std::size_t max_title_program = 63489;

// Turns the player's original ingame.bin and f_2.prg into the hack's data; changes neither input.
morvi::Result<AppliedModule> apply_module(const Module& module,
                                          std::span<const std::uint8_t> ingame,
                                          std::span<const std::uint8_t> title_program);

// The 16-digit id of a module's patched results: the first 8 bytes of a SHA-256 over the image
// (before the sound-block repair), the title program, the files sorted by name and the engine.
std::string module_id(std::span<const std::uint8_t> image, std::span<const std::uint8_t> title,
                      std::span<const DiskFile> files, const std::optional<std::string>& engine);

// An image whose sound driver was left out ($4346-$4A79 all zero) gets the original's driver and
// everything after it up to $5FFF. Does nothing unless both images have 65536 bytes.
void repair_sound_block(std::span<const std::uint8_t> original, std::span<std::uint8_t> image);

// A title program loads at $0801 and fits into 64K.
morvi::Result<void> check_title_program(std::span<const std::uint8_t> title);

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
