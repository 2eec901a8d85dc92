// The ybx hack's stage files: built from the game's own tables, or from a module's stored form.
#include "morvi/module/ybx.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "detail/ybx_addr.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/module/bps.hpp"

namespace {

using morvi::Addr;

constexpr std::size_t image_size = 0x10000;
constexpr std::uint8_t list_end = 0xff;
constexpr std::size_t map_record_size = 5;
constexpr std::size_t object_record_size = 3;
// Lists are searched for their end this far from their start, no further.
constexpr std::size_t max_list_span = 8192;
constexpr std::uint8_t last_stage_with_objects = 33;

constexpr std::uint8_t load_address_low = 0x82;  // $6182, low byte first
constexpr std::uint8_t load_address_high = 0x61;
constexpr std::string_view patch_magic = "BPS1";

// The byte of stage n's entry in a table of one byte per stage.
std::uint8_t stage_entry(std::span<const std::uint8_t> image, Addr table, std::uint8_t n) {
    return image[std::size_t{table} + n];
}

Addr word_at(std::span<const std::uint8_t> image, std::size_t address) {
    return morvi::word(image[address], image[address + 1]);
}

// The length of a record list from `start` up to and including the record whose first byte is
// the end byte; only that byte of the end record belongs to the list.
morvi::Result<std::size_t> list_length(std::span<const std::uint8_t> image, Addr start,
                                       std::size_t record_size) {
    for (std::size_t offset = 0;; offset += record_size) {
        if (offset > max_list_span) return morvi::fail("stage data without end");
        const std::size_t address = std::size_t{start} + offset;
        if (address >= image_size) return morvi::fail("stage data runs off the image");
        if (image[address] == list_end) return offset + 1;
    }
}

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> image, Addr start,
            std::size_t length) {
    const auto from = image.begin() + start;
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(length));
}

// The stage file that a stored file stands for: a patch's target, or a program file's bytes
// after its load address.
morvi::Result<std::vector<std::uint8_t>> stage_file_of(std::span<const std::uint8_t> stored,
                                                       std::span<const std::uint8_t> base) {
    if (ascii::starts_with(stored, patch_magic)) {
        auto target = bps::apply(base, stored, ybx::max_stage_file);
        if (!target) return morvi::fail("stage file patch: " + target.error());
        return target;
    }
    if (stored.size() >= 2 && stored[0] == load_address_low && stored[1] == load_address_high) {
        return std::vector<std::uint8_t>(stored.begin() + 2, stored.end());
    }
    return morvi::fail("a stage file must start with its load address $6182 or be a BPS patch");
}

}  // namespace

namespace ybx {

morvi::Result<std::vector<std::uint8_t>> original_stage_file(std::span<const std::uint8_t> image,
                                                             std::uint8_t n) {
    namespace a = addr::ybx;
    if (image.size() != image_size || n < 1 || n > original_stage_count) {
        return morvi::fail("original_stage_file: bad arguments");
    }
    const Addr map_start = word_at(image, a::map_pointers + 2 * std::size_t{n});
    const auto map_length = list_length(image, map_start, map_record_size);
    if (!map_length) return morvi::fail(map_length.error());
    // The bonus rooms and the stages after them have no object list of their own.
    Addr object_start = 0;
    std::size_t object_length = 1;
    if (n <= last_stage_with_objects) {
        object_start = word_at(image, a::object_pointers + 2 * std::size_t{n});
        const auto length = list_length(image, object_start, object_record_size);
        if (!length) return morvi::fail(length.error());
        object_length = *length;
    }

    std::vector<std::uint8_t> file{
        stage_entry(image, a::bg0, n), stage_entry(image, a::bg1, n), stage_entry(image, a::bg2, n),
        stage_entry(image, a::stage_byte, n), stage_entry(image, a::music, n)};
    append(file, image, static_cast<Addr>(a::start_points + 4 * n), 4);
    // Loaded at $6182, the object list follows the map records and the 0 byte after them.
    const auto object_list = static_cast<Addr>(a::after_map_records + *map_length);
    file.push_back(morvi::lo(object_list));
    file.push_back(morvi::hi(object_list));
    append(file, image, map_start, *map_length);
    file.push_back(0);
    if (n <= last_stage_with_objects) {
        append(file, image, object_start, object_length);
    } else {
        file.push_back(list_end);
    }
    return file;
}

morvi::Result<std::vector<std::uint8_t>> original_stage_files(std::span<const std::uint8_t> image) {
    std::vector<std::uint8_t> all;
    for (std::uint8_t n = 1; n <= original_stage_count; ++n) {
        const auto file = original_stage_file(image, n);
        if (!file) return morvi::fail(file.error());
        all.insert(all.end(), file->begin(), file->end());
    }
    return all;
}

morvi::Result<std::vector<DiskFile>> apply_stage_files(std::span<const DiskFile> files,
                                                       std::span<const std::uint8_t> image) {
    // The base is built first, so that a bad image fails even a module without stage files.
    const auto base = original_stage_files(image);
    if (!base) return morvi::fail(base.error());
    std::vector<DiskFile> stage_files;
    std::size_t total = 0;
    for (const auto& stored : files) {
        auto file = stage_file_of(stored.data, *base);
        if (!file) return morvi::fail(file.error());
        total += file->size();
        if (total > max_stage_files_total) {
            return morvi::fail("the stage files of the module are too large");
        }
        stage_files.push_back({stored.name, std::move(*file)});
    }
    return stage_files;
}

}  // namespace ybx
