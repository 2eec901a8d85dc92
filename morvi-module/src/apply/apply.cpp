// A module applied to the player's game data: the patched image and title program, the module
// id, the engine variant, the repaired sound block, the changed code and the playable files.
#include "morvi/module/apply.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "morvi/base/sha256.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/ybx.hpp"

namespace {

constexpr std::size_t image_size = 0x10000;

// The sound driver's code; all zero means a hack left the driver out.
constexpr std::size_t driver_code_first = 0x4346;
constexpr std::size_t driver_code_last = 0x4a79;
// What the repair copies from the original: the driver's jump table, code and data up to $5FFF.
constexpr std::size_t sound_block_first = 0x41c0;
constexpr std::size_t sound_block_last = 0x5fff;

// A patch, or a copy of the original when the module carries none.
morvi::Result<std::vector<std::uint8_t>> patched(
    const std::optional<std::vector<std::uint8_t>>& patch, std::span<const std::uint8_t> original,
    const char* what) {
    if (!patch) return std::vector<std::uint8_t>(original.begin(), original.end());
    auto result = bps::apply(original, *patch, bps::module_target_cap);
    if (!result) return morvi::fail(fmt::format("{} patch: {}", what, result.error()));
    return std::move(*result);
}

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

}  // namespace

namespace apply {

morvi::Result<void> check_title_program(std::span<const std::uint8_t> title) {
    if (title.size() <= 2 || title[0] != 0x01 || title[1] != 0x08) {
        return morvi::fail("the title program does not start with the load address $0801");
    }
    if (title.size() > max_title_program) {
        return morvi::fail("the title program does not fit into 64K");
    }
    return {};
}

std::string module_id(std::span<const std::uint8_t> image, std::span<const std::uint8_t> title,
                      std::span<const DiskFile> files, const std::optional<std::string>& engine) {
    std::vector<std::uint8_t> hashed;
    append(hashed, image);
    append(hashed, title);
    for (const auto& file : files) {
        append_text(hashed, std::string_view("\0FILE", 5));
        hashed.push_back(static_cast<std::uint8_t>(file.name.size()));
        append(hashed, file.name);
        const auto length = static_cast<std::uint32_t>(file.data.size());
        for (int shift = 0; shift < 32; shift += 8) {
            hashed.push_back(static_cast<std::uint8_t>((length >> shift) & 0xff));
        }
        append(hashed, file.data);
    }
    if (engine) {
        append_text(hashed, std::string_view("\0ENGINE", 7));
        append_text(hashed, *engine);
    }
    return sha256_hex(hashed).substr(0, 16);
}

void repair_sound_block(std::span<const std::uint8_t> original, std::span<std::uint8_t> image) {
    if (original.size() != image_size || image.size() != image_size) return;
    const bool driver_empty =
        std::all_of(image.begin() + driver_code_first, image.begin() + driver_code_last + 1,
                    [](std::uint8_t b) { return b == 0; });
    if (driver_empty) {
        std::copy(original.begin() + sound_block_first, original.begin() + sound_block_last + 1,
                  image.begin() + sound_block_first);
    }
}

morvi::Result<AppliedModule> apply_module(const Module& module,
                                          std::span<const std::uint8_t> ingame,
                                          std::span<const std::uint8_t> title_program) {
    // Made for exactly this ingame.bin.
    if (sha256_hex(ingame) != module.meta.base) {
        return morvi::fail("this module was made for a different version of the game data");
    }
    // The hack's image.
    auto image = patched(module.ingame_bps, ingame, "ingame");
    if (!image) return morvi::fail(image.error());
    if (image->size() != image_size) {
        return morvi::fail(
            fmt::format("the patched program image has {} bytes, expected 65536", image->size()));
    }
    // The hack's title program.
    auto title = patched(module.f2_bps, title_program, "title");
    if (!title) return morvi::fail(title.error());
    if (auto checked = check_title_program(*title); !checked) return morvi::fail(checked.error());

    AppliedModule applied;
    applied.files = module.disk_files;
    std::ranges::stable_sort(applied.files, disk_name_less);
    applied.engine = module.meta.engine;
    applied.id = module_id(*image, *title, applied.files, applied.engine);
    applied.variant = detect_variant(*image);

    auto& bytes = *image;
    repair_sound_block(ingame, bytes);
    applied.changed = changed_code_ranges(ingame, bytes);

    // The ybx hack plays stage files made from the stored ones.
    if (applied.engine == "t") {
        auto stages = ybx::apply_stage_files(applied.files, ingame);
        if (!stages) return morvi::fail(stages.error());
        applied.files = std::move(*stages);
    }
    applied.image = std::move(bytes);
    applied.title = std::move(*title);
    return applied;
}

}  // namespace apply
