// D64 images and the CBM DOS directory and file chains over a sector map.
#include "morvi/extract/d64.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "detail/zones.hpp"
#include "morvi/base/byte_reader.hpp"

namespace {

using morvi::fail;
using morvi::Result;
using Bytes = std::vector<std::uint8_t>;

// Accepted D64 sizes: 35, 40 or 42 tracks, each with or without one error byte per sector.
struct D64Size {
    // The first row whose byte count equals the input size decides the track count: 35 tracks hold
    // 683 sectors by the zone table, 683 × 256 = 174848, and one error byte per sector adds 683 to
    // give 175531. Bytes after the last sector read stay unread.
    std::size_t bytes;
    // read_d64 reads tracks 1 up to this number.
    int tracks;
};
constexpr std::array<D64Size, 6> d64_sizes{{
    {174848, 35},
    {175531, 35},
    {196608, 40},
    {197376, 40},
    {205312, 42},
    {206114, 42},
}};

constexpr std::uint8_t dir_track = 18;
constexpr std::uint8_t first_dir_sector = 1;
constexpr std::size_t entries_per_sector = 8;
constexpr std::size_t entry_size = 32;
constexpr std::size_t name_length = 16;
// A byte of this value ends a name, so padding never reaches the decoded text.
constexpr std::uint8_t name_pad = 0xa0;

// Latin-1 to UTF-8: each name byte becomes the character with its code.
std::string name_text(std::span<const std::uint8_t> raw) {
    // A name without padding keeps all 16 bytes. A byte from 0x80 up becomes 0xc0 | b >> 6 then
    // 0x80 | b & 0x3f, so 0xc1 gives 0xc3 0x81.
    std::string out;
    for (const auto b : raw) {
        if (b == name_pad) break;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xc0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3f)));
        }
    }
    return out;
}

// The type is at byte 2, the first track and sector at 3 and 4, the name at 5 to 20 and the block
// count, low byte first, at 30 and 31. Bytes 0 and 1 stay unread; in a sector's first entry they
// hold the link that read_directory follows.
DirEntry entry_at(const SectorData& sector, std::size_t offset) {
    const auto* e = sector.data() + offset;
    return DirEntry{
        .name = name_text(std::span<const std::uint8_t>(e + 5, name_length)),
        .file_type = e[2],
        .track = e[3],
        .sector = e[4],
        .blocks = static_cast<std::uint16_t>(e[30] | (e[31] << 8)),
    };
}

}  // namespace

namespace d64 {

// Any size outside the table fails. Sectors are taken in image order, track by track, with one map
// key each.
Result<SectorMap> read_d64(std::span<const std::uint8_t> bytes) {
    const auto size = std::find_if(d64_sizes.begin(), d64_sizes.end(),
                                   [&](const D64Size& s) { return s.bytes == bytes.size(); });
    if (size == d64_sizes.end()) {
        return fail(fmt::format("not a D64 image (unexpected size {})", bytes.size()));
    }
    SectorMap map;
    morvi::ByteReader in(bytes);
    for (int track = 1; track <= size->tracks; ++track) {
        for (int sector = 0; sector < zones::sectors_per_track(track); ++sector) {
            // The size table holds every sector the tracks have.
            const auto raw = in.bytes(std::tuple_size_v<SectorData>);
            if (!raw) return fail(raw.error());
            SectorData data;
            std::ranges::copy(*raw, data.begin());
            map.emplace_hint(
                map.end(),
                SectorKey{static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(sector)},
                data);
        }
    }
    return map;
}

// Follows the chain from 18/1 through each sector's link bytes 0 and 1 until a link track of 0; a
// revisited sector or one absent from the map fails. Entries with type byte 0 are skipped, and the
// rest come in chain order.
Result<std::vector<DirEntry>> read_directory(const SectorMap& map) {
    std::vector<DirEntry> entries;
    std::set<SectorKey> visited;
    SectorKey at{dir_track, first_dir_sector};
    while (at.track != 0) {
        if (!visited.insert(at).second) return fail("directory chain loops");
        const auto found = map.find(at);
        if (found == map.end()) {
            return fail(fmt::format("directory sector {}/{} unreadable", at.track, at.sector));
        }
        const auto& sector = found->second;
        for (std::size_t i = 0; i < entries_per_sector; ++i) {
            if (sector[i * entry_size + 2] != 0)
                entries.push_back(entry_at(sector, i * entry_size));
        }
        at = SectorKey{sector[0], sector[1]};
    }
    return entries;
}

// Each sector with a nonzero link track adds its bytes 2 to 255, and the chain ends at the sector
// whose link track is 0. An entry whose first track is 0 yields no bytes and no error.
Result<Bytes> read_file(const SectorMap& map, const DirEntry& entry) {
    Bytes out;
    std::set<SectorKey> visited;
    SectorKey at{entry.track, entry.sector};
    while (at.track != 0) {
        if (!visited.insert(at).second) {
            return fail(fmt::format("file \"{}\": sector chain loops", entry.name));
        }
        const auto found = map.find(at);
        if (found == map.end()) {
            return fail(fmt::format("file \"{}\": sector {}/{} unreadable", entry.name, at.track,
                                    at.sector));
        }
        const auto& sector = found->second;
        if (sector[0] != 0) {
            out.insert(out.end(), sector.begin() + 2, sector.end());
            at = SectorKey{sector[0], sector[1]};
            continue;
        }
        // The last sector: byte 1 is the index of its last used byte.
        const std::uint8_t last = sector[1];
        if (last == 0) {
            return fail(fmt::format("file \"{}\": bad length byte in last sector", entry.name));
        }
        // Takes bytes 2 to index last inclusive: last = 0xff gives 254 bytes and last = 1 gives
        // none.
        out.insert(out.end(), sector.begin() + 2, sector.begin() + 1 + last);
        break;
    }
    return out;
}

// Matches only program entries, by their name after the conversion to UTF-8, and reads the first
// match; a directory error is passed on unchanged.
Result<Bytes> read_file_by_name(const SectorMap& map, std::string_view name) {
    auto entries = read_directory(map);
    if (!entries) return fail(entries.error());
    for (const auto& entry : *entries) {
        if (entry.is_program() && entry.name == name) {
            return read_file(map, entry);
        }
    }
    return fail(fmt::format("file \"{}\" not found in the directory", name));
}

}  // namespace d64

Result<std::vector<DirEntry>> D64Disk::directory() const { return d64::read_directory(map_); }

Result<Bytes> D64Disk::read_file(const DirEntry& entry) const {
    return d64::read_file(map_, entry);
}

Result<Bytes> D64Disk::read_file_by_name(std::string_view name) const {
    return d64::read_file_by_name(map_, name);
}

Result<Bytes> DiskImage::read_file(const DirEntry& entry) const {
    return d64::read_file(map, entry);
}

Result<std::vector<DirEntry>> DiskImage::programs() const {
    auto entries = d64::read_directory(map);
    if (!entries) return fail(entries.error());
    std::vector<DirEntry> programs;
    std::copy_if(entries->begin(), entries->end(), std::back_inserter(programs),
                 [](const DirEntry& e) { return e.is_program(); });
    return programs;
}
