// Hand-built ZIP archives for the module reader's tests: members with any name bytes, flags,
// compression, checksums and declared sizes, including the damaged and hostile ones.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rawzip {

using Bytes = std::vector<std::uint8_t>;

// Each member's optional fields replace the true values, so the tests can build damaged or
// inconsistent archives.
struct Member {
    std::string name;  // raw name bytes
    Bytes data;
    bool deflate = false;
    std::uint16_t flags = 0;                       // bit 0: encrypted
    std::optional<std::uint32_t> crc{};            // a wrong CRC-32 in place of the true one
    std::optional<std::uint32_t> declared_size{};  // a false uncompressed size
};

// Negative window bits give a raw deflate stream with no zlib header, which is what ZIP method 8
// stores. Sizing the output by deflateBound lets one Z_FINISH call finish it, and the vector is
// then trimmed to total_out.
inline Bytes raw_deflate(std::span<const std::uint8_t> data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes the value little-endian and keeps only its low 16 bits.
inline void put16(Bytes& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the low half first, so the signature 0x04034b50 comes out as 50 4B 03 04.
inline void put32(Bytes& out, std::size_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The archive of the members in order, with a central directory.
inline Bytes archive(const std::vector<Member>& members) {
    // Local headers and member data go into out, while the central directory entries are collected
    // separately and appended once every member is written.
    Bytes out;
    Bytes directory;
    for (const auto& m : members) {
        const Bytes stored = m.deflate ? raw_deflate(m.data) : m.data;
        // The checksum is computed over the uncompressed data unless it is overridden.
        const auto crc =
            m.crc.value_or(static_cast<std::uint32_t>(crc32_z(0, m.data.data(), m.data.size())));
        const std::size_t size =
            m.declared_size.value_or(static_cast<std::uint32_t>(m.data.size()));
        // The position of the local header is recorded, because the central entry must point back
        // to it.
        const std::size_t offset = out.size();
        // These fields are shared by the local header and the central entry: version 20, flags,
        // method, a fixed time and date, CRC, compressed size, declared size, name length and no
        // extra field.
        const auto fields = [&](Bytes& to) {
            put16(to, 20);
            put16(to, m.flags);
            put16(to, m.deflate ? 8 : 0);
            put16(to, 0);
            put16(to, 0x21);
            put32(to, crc);
            put32(to, stored.size());
            put32(to, size);
            put16(to, m.name.size());
            put16(to, 0);
        };
        put32(out, 0x04034b50);
        fields(out);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), stored.begin(), stored.end());
        put32(directory, 0x02014b50);
        // 0x0314 is version 2.0 made on Unix. It is followed by the shared fields, then empty
        // comment, disk and attribute fields, and the local header offset.
        put16(directory, 0x0314);
        fields(directory);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), m.name.begin(), m.name.end());
    }
    const std::size_t directory_offset = out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    // The end record claims one disk and counts the members twice, as disk entries and as total
    // entries. It gives the directory's size and offset and has no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, members.size());
    put16(out, members.size());
    put32(out, directory.size());
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// One entry of an archive's central directory, as far as the module writer fixes it.
struct DirectoryEntry {
    std::uint16_t made_by, needed, flags, method, time, date;
    std::uint16_t extra_length, comment_length;
    std::uint32_t compressed_size, external, offset;
    std::string name;
};

// Reads back only archives laid out like this writer's. The end record is taken as the last 22
// bytes, and from it come the directory offset at +16 and the entry count at +10.
inline std::vector<DirectoryEntry> directory(std::span<const std::uint8_t> zip) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(zip[at] | zip[at + 1] << 8);
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
    };
    const std::size_t end = zip.size() - 22;  // the writer adds no archive comment
    std::vector<DirectoryEntry> entries;
    std::size_t at = u32(end + 16);
    for (std::size_t i = 0; i < u16(end + 10); ++i) {
        // Fixed central-header offsets are used here. The CRC and the uncompressed size are not
        // read, and each next entry starts after the name, extra and comment.
        DirectoryEntry e{u16(at + 4),  u16(at + 6),  u16(at + 8),  u16(at + 10),
                         u16(at + 12), u16(at + 14), u16(at + 30), u16(at + 32),
                         u32(at + 20), u32(at + 38), u32(at + 42), {}};
        const std::size_t name_length = u16(at + 28);
        e.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                      zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_length));
        entries.push_back(e);
        at += 46 + name_length + e.extra_length + e.comment_length;
    }
    return entries;
}

// The inflated data of a deflated member that the directory lists.
inline Bytes inflate_member(std::span<const std::uint8_t> zip, const DirectoryEntry& e) {
    const auto u16 = [&](std::size_t at) {
        return std::size_t{zip[at]} | std::size_t{zip[at + 1]} << 8;
    };
    // The data starts after the local header's own name and extra lengths, which may differ from
    // the directory's.
    const std::size_t local_name = u16(e.offset + 26);
    const std::size_t local_extra = u16(e.offset + 28);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    // Members inflate into at most 1 MiB, and the buffer is then trimmed to what was produced.
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(zip.data() + e.offset + 30 + local_name + local_extra);
    z.avail_in = e.compressed_size;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

}  // namespace rawzip
