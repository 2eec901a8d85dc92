// The disk files that a module of an engine hack carries: the engines load stage data from the
// disk while the game is played, so the captured memory alone is not the whole game.
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "morvi/base/bytes.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/engine_b/ruvo.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/module/leak.hpp"
#include "morvi/module/make.hpp"
#include "morvi/module/ybx.hpp"

namespace make {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::vector<DiskFile>;

// A directory name back into the bytes it was read from: one character per byte.
Bytes name_bytes(std::string_view name) {
    // Each UTF-8 character is decoded and only the low eight bits of its code point are kept, so a
    // name gets one byte per character rather than per UTF-8 byte. For example, "A" followed by
    // U+00C4 (three UTF-8 bytes) gives {0x41, 0xC4}.
    Bytes out;
    for (std::size_t pos = 0; pos < name.size();) {
        const auto d = utf8::decode(name, pos);
        out.push_back(static_cast<std::uint8_t>(d.code_point & 0xff));
        pos += d.length;
    }
    return out;
}

// Gives the directory's own name, quoted, for error messages.
std::string quoted(const DirEntry& entry) { return container::quoted_name(entry.name); }

// A file shorter than two bytes has no load address. In ybx_walk the empty optional then compares
// unequal to ybx_stage_load, so such a file is skipped.
std::optional<morvi::Addr> load_address(std::span<const std::uint8_t> file) {
    if (file.size() < 2) return std::nullopt;
    return morvi::word(file[0], file[1]);
}

// Checks the byte length after name_bytes, not the UTF-8 length. An empty name is refused.
bool name_fits(const Bytes& name) {
    return !name.empty() && name.size() <= container::max_disk_file_name;
}

// Both limits are inclusive, and both must hold.
bool within_limits(std::size_t count, std::size_t total) {
    return count <= container::max_disk_files && total <= container::max_disk_data;
}

// The files of a walk as the directory gives them, the first of equal names kept (the
// directory's order decides). Their data is kept only while the files stay within a module's
// limits; past them only the count and the total go on, for the message: a crafted directory
// can list thousands of long files.
class Collected {
public:
    // Over the limits, the name still counts and its size still adds to the total. Count and total
    // only grow, so once within() is false it stays false, and files_ stays empty for the rest of
    // the walk.
    void add(Bytes name, Bytes data) {
        // A repeated name returns here before the total grows, so a duplicate adds neither to the
        // count nor to the bytes.
        if (!names_.insert(name).second) return;
        total_ += data.size();
        // The test runs after this file's name and size are counted, so the file that crosses a
        // limit is itself never stored.
        if (!within()) {
            files_.clear();
            files_.shrink_to_fit();
            return;
        }
        files_.push_back({std::move(name), std::move(data)});
    }
    std::size_t count() const { return names_.size(); }
    std::size_t total() const { return total_; }
    bool within() const { return within_limits(count(), total_); }
    // Sorted by name; meaningful only while within the limits.
    Files sorted() && {
        // The names are unique through names_, so the order is fully set by disk_name_less. The
        // rvalue qualifier makes the call consume the collection.
        std::ranges::stable_sort(files_, disk_name_less);
        return std::move(files_);
    }

private:
    // Holds every distinct name seen, including those past the limits, so count() stays exact for
    // the error message.
    std::set<Bytes> names_;
    std::size_t total_ = 0;
    Files files_;
};

// Shared by the ruvo and engine_b walks. Unlike ybx_walk, it accepts an empty collection (0 files
// and 0 bytes are within the limits) and returns an empty list.
morvi::Result<Files> construction_set_limits(Collected files) {
    if (!files.within()) {
        return morvi::fail(fmt::format("the disk has too many stage files ({} files, {} bytes)",
                                       files.count(), files.total()));
    }
    return std::move(files).sorted();
}

// A ybx stage file as the module keeps it: the program file itself when it repeats none of the
// game's stage data, else a patch against that data, which carries only the changes.
morvi::Result<Bytes> ybx_stored_form(std::span<const std::uint8_t> base, Bytes file) {
    // Drops the two-byte load address. ybx_walk calls this only after load_address matched, so the
    // file has at least two bytes.
    const std::span<const std::uint8_t> data = std::span(file).subspan(2);
    // A patch from an empty source carries the whole data. If the leak check finds none of the
    // base in it, the file itself is kept, load address included.
    if (leak::find_leaks(base, bps::create({}, data))) return file;
    auto patch = bps::create(base, data);
    // Otherwise the data is stored as a patch against the base, and even that patch must pass the
    // leak check, or the walk fails.
    if (const auto leaks = leak::find_leaks(base, patch); !leaks) {
        return morvi::fail(fmt::format("stage file: {}", leaks.error()));
    }
    return patch;
}

// Every program is read, and a read error on any of them fails the whole walk, even for a file
// that would not have been kept.
morvi::Result<Files> ybx_walk(const DiskImage& disk, std::span<const std::uint8_t> base) {
    const auto programs = disk.programs();
    if (!programs) return morvi::fail(programs.error());
    Collected files;
    for (const auto& entry : *programs) {
        auto file = disk.read_file(entry);
        if (!file) return morvi::fail(file.error());
        // Only files loading at ybx_stage_load are stage files; all others are passed over
        // silently.
        if (load_address(*file) != ybx_stage_load) continue;
        auto name = name_bytes(entry.name);
        if (!name_fits(name)) {
            return morvi::fail(fmt::format("disk file name {} cannot be stored", quoted(entry)));
        }
        auto stored = ybx_stored_form(base, std::move(*file));
        if (!stored) return morvi::fail(stored.error());
        // The size cap applies to the stored form, which may be a patch, not to the file read from
        // the disk.
        if (stored->size() > container::max_disk_file_size) {
            return morvi::fail(fmt::format("disk file {} is larger than {} bytes", quoted(entry),
                                           container::max_disk_file_size));
        }
        files.add(std::move(name), std::move(*stored));
    }
    // A ybx hack needs at least one stage file. For example, a disk with none fails with "0 stage
    // files (0 bytes), expected 1..max".
    if (files.count() == 0 || !files.within()) {
        return morvi::fail(fmt::format("the disk has {} stage files ({} bytes), expected 1..{}",
                                       files.count(), files.total(), container::max_disk_files));
    }
    return std::move(files).sorted();
}

// The names of the stage files that a construction-set engine loads, sorted, without repeats.
std::vector<Bytes> wanted_names(std::span<const std::uint8_t, image_size> image) {
    // Reads the names from the engine's own tables in the image, so only files the hack refers to
    // are collected.
    const auto layout = engine_b::ruvo_memory(image);
    std::vector<Bytes> names;
    // Runs from first_loaded up to, but not including, loaded_end. Each slot names two files.
    for (unsigned s = layout.first_loaded; s < layout.loaded_end; ++s) {
        const auto pair =
            ruvo::file_names(layout.name_layout(), image, static_cast<std::uint8_t>(s));
        // A slot whose names cannot be read adds nothing.
        if (!pair) continue;
        names.emplace_back(pair->first.begin(), pair->first.end());
        names.emplace_back(pair->second.begin(), pair->second.end());
    }
    // Sorting and removing repeats is what lets ruvo_walk use binary_search. Two slots that name
    // the same file give one entry.
    std::ranges::sort(names);
    const auto dup = std::ranges::unique(names);
    names.erase(dup.begin(), dup.end());
    return names;
}

morvi::Result<Files> ruvo_walk(const DiskImage& disk, const std::vector<Bytes>& wanted) {
    const auto programs = disk.programs();
    if (!programs) return morvi::fail(programs.error());
    Collected files;
    for (const auto& entry : *programs) {
        auto name = name_bytes(entry.name);
        // Filters by name before reading, so unwanted programs are never read and their read
        // errors never stop the walk.
        if (!std::ranges::binary_search(wanted, name)) continue;
        auto file = disk.read_file(entry);
        if (!file) return morvi::fail(file.error());
        // No load address is checked here; a wanted file only needs its two address bytes and must
        // not exceed the size cap.
        if (file->size() < 2 || file->size() > container::max_disk_file_size) {
            return morvi::fail(fmt::format("disk file {} cannot be stored", quoted(entry)));
        }
        files.add(std::move(name), std::move(*file));
    }
    return construction_set_limits(std::move(files));
}

morvi::Result<std::span<const std::uint8_t, image_size>> whole_image(
    std::span<const std::uint8_t> image) {
    // The fixed-extent span lets wanted_names read anywhere in the image without a size test.
    if (image.size() != image_size) return morvi::fail("the image must be exactly 65536 bytes");
    return image.first<image_size>();
}

}  // namespace

morvi::Result<std::vector<DiskFile>> ybx_disk_files(const DiskImage& disk,
                                                    std::span<const std::uint8_t> original) {
    // The base stage files come from the original first, so a bad original is reported before the
    // disk is looked at.
    const auto base = ybx::original_stage_files(original);
    if (!base) return morvi::fail(base.error());
    return ybx_walk(disk, *base);
}

morvi::Result<std::vector<DiskFile>> ybx_disk_files(std::span<const std::uint8_t> input,
                                                    std::span<const std::uint8_t> original) {
    // Same as the overload above, but the disk is opened from raw bytes after the original has
    // been checked.
    const auto base = ybx::original_stage_files(original);
    if (!base) return morvi::fail(base.error());
    const auto disk = open_disk(input);
    if (!disk) return morvi::fail(disk.error());
    return ybx_walk(*disk, *base);
}

morvi::Result<std::vector<DiskFile>> ruvo_disk_files(const DiskImage& disk,
                                                     std::span<const std::uint8_t> image) {
    const auto whole = whole_image(image);
    if (!whole) return morvi::fail(whole.error());
    return ruvo_walk(disk, wanted_names(*whole));
}

morvi::Result<std::vector<DiskFile>> ruvo_disk_files(std::span<const std::uint8_t> input,
                                                     std::span<const std::uint8_t> image) {
    const auto whole = whole_image(image);
    if (!whole) return morvi::fail(whole.error());
    // The wanted names come from the image before the disk is opened, so a bad image fails first.
    const auto wanted = wanted_names(*whole);
    const auto disk = open_disk(input);
    if (!disk) return morvi::fail(disk.error());
    return ruvo_walk(*disk, wanted);
}

morvi::Result<std::vector<DiskFile>> engine_b_disk_files(const DiskImage& disk) {
    const auto programs = disk.programs();
    if (!programs) return morvi::fail(programs.error());
    Collected files;
    for (const auto& entry : *programs) {
        auto file = disk.read_file(entry);
        if (!file) return morvi::fail(file.error());
        // A file under two bytes has no load address and is skipped together with files at other
        // addresses.
        const auto load = load_address(*file);
        if (!load ||
            std::ranges::find(ENGINE_B_LOAD_ADDRESSES, *load) == ENGINE_B_LOAD_ADDRESSES.end()) {
            continue;
        }
        auto name = name_bytes(entry.name);
        if (!name_fits(name)) {
            return morvi::fail(fmt::format("disk file name {} cannot be stored", quoted(entry)));
        }
        // Unlike ybx, engine_b files are stored unchanged, load address included, so the cap is on
        // the raw file.
        if (file->size() > container::max_disk_file_size) {
            return morvi::fail(fmt::format("disk file {} is larger than {} bytes", quoted(entry),
                                           container::max_disk_file_size));
        }
        files.add(std::move(name), std::move(*file));
    }
    return construction_set_limits(std::move(files));
}

morvi::Result<std::vector<DiskFile>> engine_b_disk_files(std::span<const std::uint8_t> input) {
    const auto disk = open_disk(input);
    if (!disk) return morvi::fail(disk.error());
    return engine_b_disk_files(*disk);
}

}  // namespace make
