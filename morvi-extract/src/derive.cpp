// Derivation of the data files from the extracted game, and their check against the manifest.
#include "morvi/extract/derive.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/mem64.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/builtin_digests.hpp"
#include "morvi/extract/mini6502.hpp"

namespace derive {
namespace {

using morvi::Addr;

// Tables of the in-game image that become data files.
constexpr Addr collision_table_at = 0x9c20;
constexpr Addr colour_table_at = 0xab00;
constexpr Addr stage1_map_at = 0xac00;
// Per-stage palette tables, one byte per stage: sky, tile colour 1, tile colour 2 (their high
// nibbles are dropped) and the dark flag (kept whole).
constexpr Addr stage_sky_at = 0x604e;
constexpr Addr stage_colour1_at = 0x6075;
constexpr Addr stage_colour2_at = 0x609c;
constexpr Addr stage_dark_at = 0x60c3;
constexpr std::size_t stage_count = 33;
// The title picture in the unpacked title program: bitmap, screen, colours, background.
constexpr Addr title_picture_at = 0x2000;
constexpr std::size_t title_picture_size = 10001;

enum class FileCheck : std::uint8_t { Unreadable, Differs, Matches };

// Compares one file with its manifest row. A file larger than the row is never read, so a
// huge stray file costs nothing; a named pipe cannot stall the check.
FileCheck check_file(const std::filesystem::path& path, const ManifestEntry& row) {
    const auto read = morvi::read_file_limited(path, row.size);
    if (!read) return FileCheck::Unreadable;
    if (!read->fits() || read->size != row.size) return FileCheck::Differs;
    return sha256_hex(read->bytes) == row.sha256 ? FileCheck::Matches : FileCheck::Differs;
}

// A copy of `count` image bytes from `start` under the row's name.
DerivedFile image_range(const morvi::Mem64& image, std::string_view name, Addr start,
                        std::size_t count) {
    const auto bytes = image.range(start, count);
    morvi::check(bytes.has_value(), "derived table lies inside the image");
    return {std::string(manifest_entry(name).name), {bytes->begin(), bytes->end()}};
}

DerivedFile stage_palettes(const morvi::Mem64& image) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(stage_count * 4);
    for (std::size_t stage = 0; stage < stage_count; ++stage) {
        const auto i = static_cast<std::uint8_t>(stage);
        bytes.push_back(image.indexed(stage_sky_at, i) & 0x0f);
        bytes.push_back(image.indexed(stage_colour1_at, i) & 0x0f);
        bytes.push_back(image.indexed(stage_colour2_at, i) & 0x0f);
        bytes.push_back(image.indexed(stage_dark_at, i));
    }
    return {std::string(manifest_entry("stage_palettes.bin").name), std::move(bytes)};
}

DerivedFile whole(std::string_view name, std::span<const std::uint8_t> bytes) {
    return {std::string(manifest_entry(name).name), {bytes.begin(), bytes.end()}};
}

}  // namespace

// The digests are constants of another source; no initialiser of another source reads the
// manifest.
const std::array<ManifestEntry, 8> manifest{{
    {"atg.prg", digests::atg_prg, 122, true},
    {"collision_table.bin", digests::collision_table_bin, 256, false},
    {"colortable.bin", digests::colortable_bin, 256, false},
    {"f_2.prg", digests::f_2_prg, 20088, false},
    {"ingame.bin", digests::ingame_bin, 65536, false},
    {"stage1_map.bin", digests::stage1_map_bin, 5120, false},
    {"stage_palettes.bin", digests::stage_palettes_bin, 132, false},
    {"title_koala.bin", digests::title_koala_bin, 10001, false},
}};

const ManifestEntry& manifest_entry(std::string_view name) {
    const auto row = std::find_if(manifest.begin(), manifest.end(),
                                  [&](const ManifestEntry& e) { return e.name == name; });
    if (row == manifest.end()) morvi::internal_error("name is in the manifest");
    return *row;
}

morvi::Result<std::vector<DerivedFile>> derive_files(
    std::span<const std::uint8_t> image, std::span<const std::uint8_t> title_program,
    std::optional<std::span<const std::uint8_t>> atg) {
    if (image.size() != morvi::Mem64::size) {
        return morvi::fail(
            fmt::format("ingame.bin has {} bytes, expected {}", image.size(), morvi::Mem64::size));
    }
    const auto memory = std::make_unique<morvi::Mem64>(image);

    std::vector<DerivedFile> files;
    files.push_back(stage_palettes(*memory));
    files.push_back(image_range(*memory, "collision_table.bin", collision_table_at, 256));
    files.push_back(image_range(*memory, "colortable.bin", colour_table_at, 256));
    files.push_back(image_range(*memory, "stage1_map.bin", stage1_map_at, 5120));

    const auto unpacked = mini6502::run_title_program(title_program, mini6502::unpack_end);
    if (!unpacked) return morvi::fail(unpacked.error());
    const auto picture =
        std::span<const std::uint8_t>(*unpacked).subspan(title_picture_at, title_picture_size);
    files.push_back(whole("title_koala.bin", picture));

    files.push_back(whole("ingame.bin", image));
    files.push_back(whole("f_2.prg", title_program));
    if (atg) files.push_back(whole("atg.prg", *atg));

    std::sort(files.begin(), files.end(),
              [](const DerivedFile& a, const DerivedFile& b) { return a.name < b.name; });
    return files;
}

std::vector<std::string> verify_folder(const std::filesystem::path& folder) {
    std::vector<std::string> problems;
    for (const auto& row : manifest) {
        switch (check_file(folder / row.name, row)) {
            case FileCheck::Unreadable:
                if (!row.optional) problems.push_back(fmt::format("missing {}", row.name));
                break;
            case FileCheck::Differs:
                problems.push_back(fmt::format("{} has the wrong content", row.name));
                break;
            case FileCheck::Matches:
                break;
        }
    }
    return problems;
}

std::vector<std::string> missing_optional_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& row : manifest) {
        if (!row.optional) continue;
        if (check_file(folder / row.name, row) != FileCheck::Matches) {
            names.emplace_back(row.name);
        }
    }
    return names;
}

}  // namespace derive
