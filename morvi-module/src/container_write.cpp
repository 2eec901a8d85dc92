// Writing module files: a small ZIP writer of its own on zlib, because every header field of a
// module file is fixed (dates, modes, versions, no extra fields) and equal modules must give
// equal bytes whatever the clock, the time zone or the library version.
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "detail/crc32.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/module/container.hpp"

namespace container {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Header fields shared by every member.
constexpr std::uint16_t version_needed = 20;                        // 2.0: deflate
constexpr std::uint16_t version_made_by = 3 << 8 | version_needed;  // made on Unix
constexpr std::uint16_t method_deflate = 8;
constexpr std::uint16_t flag_utf8_name = 0x0800;
constexpr std::uint16_t dos_time = 0x0000;  // 00:00:00
constexpr std::uint16_t dos_date = 0x0021;  // 1980-01-01
constexpr std::uint32_t unix_regular_644 = 0100644u << 16;
constexpr int deflate_level = 6;

struct Member {
    std::string name;
    std::span<const std::uint8_t> data;
};

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::uint16_t field16(std::size_t v) {
    morvi::check(v <= std::numeric_limits<std::uint16_t>::max(),
                 "too many module members or too long a name for a ZIP archive");
    return static_cast<std::uint16_t>(v);
}

// A size or offset of a plain ZIP header; modules within their limits are far below 4 GiB.
std::uint32_t field32(std::size_t v) {
    morvi::check(v <= std::numeric_limits<std::uint32_t>::max(),
                 "module member too large for a ZIP archive");
    return static_cast<std::uint32_t>(v);
}

// Raw deflate at the fixed level. Output held in memory cannot run short, so any failure here
// is a broken invariant, never an empty module that would be stored as installed.
Bytes deflate_bytes(std::span<const std::uint8_t> data) {
    z_stream z{};
    if (deflateInit2(&z, deflate_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        morvi::internal_error("the module writer could not start its compressor");
    }
    Bytes out(deflateBound(&z, field32(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = field32(data.size());
    z.next_out = out.data();
    z.avail_out = field32(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) morvi::internal_error("the module writer could not compress");
    return out;
}

Bytes write_archive(const std::vector<Member>& members) {
    Bytes out;
    Bytes directory;
    for (const auto& m : members) {
        const Bytes packed = deflate_bytes(m.data);
        const std::uint32_t crc = checksum::crc32(m.data);
        const bool high = std::ranges::any_of(
            m.name, [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
        const std::uint16_t flags = high ? flag_utf8_name : 0;
        const std::uint32_t offset = field32(out.size());
        // The fields that the local header and the directory entry share.
        const auto common = [&](Bytes& to) {
            put16(to, version_needed);
            put16(to, flags);
            put16(to, method_deflate);
            put16(to, dos_time);
            put16(to, dos_date);
            put32(to, crc);
            put32(to, field32(packed.size()));
            put32(to, field32(m.data.size()));
            put16(to, field16(m.name.size()));
            put16(to, 0);  // no extra field
        };
        put32(out, 0x04034b50);
        common(out);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), packed.begin(), packed.end());

        put32(directory, 0x02014b50);
        put16(directory, version_made_by);
        common(directory);
        put16(directory, 0);  // no comment
        put16(directory, 0);  // disk 0
        put16(directory, 0);  // internal attributes
        put32(directory, unix_regular_644);
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const std::uint32_t directory_offset = field32(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);  // this disk
    put16(out, 0);  // the directory's disk
    put16(out, field16(members.size()));
    put16(out, field16(members.size()));
    put32(out, field32(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);  // no comment
    return out;
}

std::string manifest_text(const Module& module) {
    const ModuleMeta& meta = module.meta;
    // An ordered map: the keys come out in alphabetical order, compact.
    nlohmann::json manifest = {
        {"author", meta.author},
        {"base", meta.base},
        {"description", meta.description},
        {"format", meta.engine || !module.disk_files.empty() ? 2 : 1},
        {"name", meta.name},
        {"version", meta.version},
    };
    if (meta.engine) manifest["engine"] = *meta.engine;
    if (meta.url) manifest["url"] = *meta.url;
    return manifest.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<std::uint8_t> write_module(const Module& module) {
    const std::string manifest = manifest_text(module);
    std::vector<Member> members{{"module.json", bytes_of(manifest)}};
    if (module.ingame_bps) members.push_back({"ingame.bps", *module.ingame_bps});
    if (module.f2_bps) members.push_back({"f_2.bps", *module.f2_bps});
    if (module.readme) members.push_back({"readme.txt", bytes_of(*module.readme)});

    // Disk files in name order; a repeated name is written once, the first of them.
    std::vector<const DiskFile*> files;
    for (const auto& f : module.disk_files) files.push_back(&f);
    std::ranges::stable_sort(
        files, [](const DiskFile* a, const DiskFile* b) { return disk_name_less(*a, *b); });
    const DiskFile* previous = nullptr;
    for (const DiskFile* f : files) {
        if (previous != nullptr && previous->name == f->name) continue;
        members.push_back({encode_entry_name(f->name), f->data});
        previous = f;
    }
    return write_archive(members);
}

}  // namespace container
