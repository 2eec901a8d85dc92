// G64 images: sync search, GCR decoding and the header and data blocks of whole tracks.
#include "morvi/extract/g64.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

#include "detail/zones.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/byte_reader.hpp"

namespace {

using morvi::fail;
using morvi::Result;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t header_size = 12;  // signature, version, N, largest track size
constexpr int last_track = 35;
constexpr std::size_t min_track_length = 16;
constexpr int sync_ones = 10;  // a 0 bit after at least this many 1 bits ends a sync mark

constexpr std::uint8_t header_block_id = 0x08;
constexpr std::uint8_t data_block_id = 0x07;
constexpr std::size_t header_block_size = 8;  // id, checksum, sector, track, id2, id1, 2 fill
constexpr std::size_t data_block_size = 258;  // id, 256 data bytes, checksum

// Nibble of each 5-bit GCR code; -1 for the sixteen groups that are no code.
constexpr std::array<std::int8_t, 32> gcr_nibbles = [] {
    std::array<std::int8_t, 32> table{};
    table.fill(-1);
    constexpr std::array<std::uint8_t, 16> codes{0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                                 0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15};
    for (std::size_t nibble = 0; nibble < codes.size(); ++nibble) {
        table[codes[nibble]] = static_cast<std::int8_t>(nibble);
    }
    return table;
}();

// Positions of the first 0 bit after each sync mark, ascending, each once, over two
// revolutions so that a mark across the end of the stream is found as well. The second
// revolution needs walking only up to the stream's first 0 bit: there the count of 1 bits
// restarts at 0 as it did in the first revolution, which it then repeats.
std::vector<std::size_t> sync_positions(std::span<const std::uint8_t> stream) {
    std::vector<std::size_t> positions;
    int ones = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const unsigned byte = stream[i];
        if (byte == 0xff) {
            ones = std::min(ones + 8, sync_ones);
            continue;
        }
        for (int b = 7; b >= 0; --b) {
            if (((byte >> b) & 1) != 0) {
                ones = std::min(ones + 1, sync_ones);
                continue;
            }
            if (ones >= sync_ones) positions.push_back(i * 8 + static_cast<std::size_t>(7 - b));
            ones = 0;
        }
    }
    // The stream's first 0 bit, in the second revolution.
    const auto first =
        std::find_if(stream.begin(), stream.end(), [](std::uint8_t byte) { return byte != 0xff; });
    if (first == stream.end()) return positions;  // all 1 bits: no mark ends
    const auto byte_index = static_cast<std::size_t>(first - stream.begin());
    std::size_t zero = byte_index * 8;
    for (int b = 7; ((*first >> b) & 1) != 0; --b) ++zero;
    const bool wraps = ones + static_cast<int>(std::min<std::size_t>(zero, sync_ones)) >= sync_ones;
    if (wraps && (positions.empty() || positions.front() != zero)) {
        positions.insert(positions.begin(), zero);
    }
    return positions;
}

// Reads the sectors of whole track `track` into the map; the first good copy wins.
void read_track(int track, std::span<const std::uint8_t> stream, SectorMap& map) {
    const auto syncs = sync_positions(stream);
    for (std::size_t j = 0; j < syncs.size(); ++j) {
        const auto header = g64::decode_gcr(stream, syncs[j], header_block_size);
        if (!header) continue;
        const auto& h = *header;
        const std::uint8_t sector = h[2];
        if (h[0] != header_block_id || sector >= zones::sectors_per_track(track) || h[3] != track ||
            h[1] != (h[2] ^ h[3] ^ h[4] ^ h[5])) {
            continue;
        }
        const SectorKey key{static_cast<std::uint8_t>(track), sector};
        // A later copy would be ignored anyway; no need to decode it.
        if (map.contains(key)) continue;
        // The data block follows at the next sync mark, wrapping to the first.
        const auto data = g64::decode_gcr(stream, syncs[(j + 1) % syncs.size()], data_block_size);
        if (!data || (*data)[0] != data_block_id) continue;
        std::uint8_t sum = 0;
        SectorData bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = (*data)[1 + i];
            sum = static_cast<std::uint8_t>(sum ^ bytes[i]);
        }
        if (sum != (*data)[data_block_size - 1]) continue;
        map.emplace(key, bytes);
    }
}

}  // namespace

namespace g64 {

std::optional<Bytes> decode_gcr(std::span<const std::uint8_t> stream, std::uint64_t position,
                                std::size_t n) {
    Bytes out;
    if (n == 0) return out;
    if (stream.empty()) return std::nullopt;
    const std::uint64_t bits = static_cast<std::uint64_t>(stream.size()) * 8;
    const std::uint64_t start = position % bits;
    std::uint64_t pos = start;
    const auto group = [&] {
        unsigned code = 0;
        for (int i = 0; i < 5; ++i) {
            const auto byte = stream[static_cast<std::size_t>(pos >> 3)];
            code = (code << 1) | ((byte >> (7 - (pos & 7))) & 1u);
            if (++pos == bits) pos = 0;
        }
        return gcr_nibbles[code];
    };
    // Every group is checked before room for the bytes is taken, so that a bad stream fails
    // whatever the count. The groups start over after at most one turn of the stream, so a
    // decode longer than that checks one turn.
    const std::uint64_t turn = bits / std::gcd(bits, std::uint64_t{5});
    const std::uint64_t groups = n >= turn ? turn : 2 * std::uint64_t{n};
    for (std::uint64_t j = 0; j < groups; ++j) {
        if (group() < 0) return std::nullopt;
    }
    pos = start;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int high = group();
        const int low = group();
        out.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return out;
}

bool has_signature(std::span<const std::uint8_t> bytes) {
    return ascii::starts_with(bytes, signature);
}

Result<SectorMap> read_g64(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < header_size || !has_signature(bytes)) {
        return fail("not a G64 image (signature GCR-1541 missing)");
    }
    const std::size_t entries = bytes[9];
    if (bytes.size() < header_size + 4 * entries) return fail("G64 header is truncated");

    morvi::ByteReader table(bytes);
    morvi::ByteReader in(bytes);
    SectorMap map;
    for (int track = 1; track <= last_track; ++track) {
        // Whole track t is entry 2t - 2; the odd entries between are half tracks.
        const auto entry = static_cast<std::size_t>(2 * track - 2);
        if (entry >= entries) break;
        // Inside the header checked above.
        (void)table.seek(header_size + 4 * entry);
        const std::uint32_t offset = table.u32le().value_or(0);
        if (offset == 0 || !in.seek(offset)) continue;
        const auto length = in.u16le();
        if (!length) continue;
        const auto stream = in.bytes(*length);
        if (*length < min_track_length || !stream) {
            return fail(fmt::format("track {} is truncated", track));
        }
        read_track(track, *stream, map);
    }
    if (!map.contains(SectorKey{18, 1})) return fail("directory sector 18/1 could not be read");
    return map;
}

}  // namespace g64

Result<std::vector<DirEntry>> G64Disk::directory() const { return d64::read_directory(map_); }

Result<Bytes> G64Disk::read_file(const DirEntry& entry) const {
    return d64::read_file(map_, entry);
}

Result<Bytes> G64Disk::read_file_by_name(std::string_view name) const {
    return d64::read_file_by_name(map_, name);
}
