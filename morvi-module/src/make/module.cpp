// Making a module: the hacked image and title program become BPS patches against the player's
// own files, no patch may carry the game's data, and the finished module must give the hack
// back when it is applied.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>

#include "morvi/base/sha256.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/leak.hpp"
#include "morvi/module/make.hpp"

namespace make {

namespace {

using Bytes = std::vector<std::uint8_t>;

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::ranges::equal(a, b);
}

// Whether the hacked image is still this game, as far as its size allows a test.
morvi::Result<void> check_similar(std::span<const std::uint8_t> original,
                                  std::span<const std::uint8_t> hacked) {
    if (original.size() == image_size && hacked.size() == image_size) {
        const auto s = similarity(original, hacked);
        if (s.passes) return {};
        if (has_older_engine_signature(hacked)) return morvi::fail(std::string(older_engine_text));
        return morvi::fail(fmt::format(
            "the input does not look like a hack of this game (only {}% of the program is the same "
            "as the original)",
            s.percent()));
    }
    if (hacked.size() == image_size) return {};
    return morvi::fail(
        fmt::format("the modified program image has {} bytes, expected 65536", hacked.size()));
}

// A patch from the original to the target that repeats none of the original's data.
morvi::Result<Bytes> clean_patch(std::span<const std::uint8_t> original,
                                 std::span<const std::uint8_t> target, std::string_view what) {
    auto patch = bps::create(original, target);
    if (auto leaks = leak::find_leaks(original, patch); !leaks) {
        return morvi::fail(fmt::format("{}: {}", what, leaks.error()));
    }
    return patch;
}

}  // namespace

morvi::Result<Module> make_module(std::span<const std::uint8_t> original_ingame,
                                  std::span<const std::uint8_t> original_title,
                                  const MakeInput& input, ModuleMeta meta,
                                  const std::optional<std::vector<std::uint8_t>>& title,
                                  std::vector<DiskFile> disk_files) {
    meta.base = sha256_hex(original_ingame);
    if (auto checked = container::check_meta(meta); !checked) return morvi::fail(checked.error());
    const auto hacked = input_image(input, original_ingame);
    if (!hacked) return morvi::fail(hacked.error());
    if (auto similar = check_similar(original_ingame, *hacked); !similar) {
        return morvi::fail(similar.error());
    }

    std::optional<Bytes> ingame_bps;
    if (!same(*hacked, original_ingame)) {
        auto patch = clean_patch(original_ingame, *hacked, "ingame");
        if (!patch) return morvi::fail(patch.error());
        ingame_bps = std::move(*patch);
    }
    std::optional<Bytes> f2_bps;
    if (title && !same(*title, original_title)) {
        if (auto checked = apply::check_title_program(*title); !checked) {
            return morvi::fail(checked.error());
        }
        auto patch = clean_patch(original_title, *title, "title");
        if (!patch) return morvi::fail(patch.error());
        f2_bps = std::move(*patch);
    }
    if (!ingame_bps && !f2_bps) {
        return morvi::fail(
            "the input is identical to the original game data: nothing to make a module from");
    }

    const auto engine = detect_engine(*hacked);
    if (engine && disk_files.empty()) {
        return morvi::fail(
            "this hack loads its stage files from the disk while playing (Dreamhop II / "
            "construction-set engine, YBX Dreamhop 2), so it can only be imported from the disk "
            "image (.d64/.g64) that holds them");
    }
    if (!engine && !disk_files.empty()) {
        return morvi::fail(
            "the program is not a hack of the construction-set engine, but disk files were given");
    }
    meta.engine = engine;
    // The manifest's format follows what the module carries, as the file will say.
    if (engine || !disk_files.empty()) meta.format = 2;

    Module module{std::move(meta), std::move(disk_files), std::move(ingame_bps), std::move(f2_bps),
                  std::nullopt};
    const auto applied = apply::apply_module(module, original_ingame, original_title);
    if (!applied) return morvi::fail(applied.error());
    // Applying repairs an image whose sound driver is missing; the hack is compared after the
    // same repair, or such a hack could never be made.
    Bytes expected = *hacked;
    apply::repair_sound_block(original_ingame, expected);
    if (applied->image != expected) {
        return morvi::fail("internal error: the module does not reproduce the input");
    }
    return module;
}

morvi::Result<Module> make_from_input(std::span<const std::uint8_t> original_ingame,
                                      std::span<const std::uint8_t> original_title,
                                      std::span<const std::uint8_t> bytes, std::string_view name,
                                      const std::optional<std::vector<std::uint8_t>>& title,
                                      const ModuleMeta& meta) {
    auto prepared = prepare_input(original_ingame, bytes, name);
    if (!prepared) return morvi::fail(prepared.error());
    return make_module(original_ingame, original_title, prepared->input, meta, title,
                       std::move(prepared->disk_files));
}

}  // namespace make
