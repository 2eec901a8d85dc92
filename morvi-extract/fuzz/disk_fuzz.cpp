// Fuzzes the disk-image readers and the directory and file reads on top of them. The first
// input byte picks the way in: 0 the G64 reader, 1 the D64 reader, 2 a sector map built from
// records of (track, sector, 256 bytes), 3 the GCR decoder, 4 the D64 reader on a sparse image
// of an accepted size; the rest is the reader's input.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "morvi/extract/d64.hpp"
#include "morvi/extract/g64.hpp"

namespace {

void read_everything(const SectorMap& map) {
    const auto entries = d64::read_directory(map);
    if (!entries) return;
    for (const auto& entry : *entries) {
        (void)d64::read_file(map, entry);
        (void)d64::read_file_by_name(map, entry.name);
    }
    const DiskImage image{DiskKind::D64, map};
    if (const auto programs = image.programs()) {
        for (const auto& entry : *programs) (void)image.read_file(entry);
    }
}

SectorMap map_from_records(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t record = 2 + 256;
    SectorMap map;
    for (std::size_t at = 0; at < bytes.size(); at += record) {
        const auto chunk = bytes.subspan(at, std::min(record, bytes.size() - at));
        if (chunk.size() < 2) break;
        SectorData data{};
        std::copy(chunk.begin() + 2, chunk.end(), data.begin());
        map[SectorKey{chunk[0], chunk[1]}] = data;
    }
    return map;
}

// A D64 image of an accepted size, zero but for the sectors the input gives: the first byte
// picks the size, then records of (sector number, low byte first; 256 bytes) follow, the
// number taken modulo the sectors of the image. The inputs stay small while the images are
// ones the D64 reader takes.
std::vector<std::uint8_t> sparse_d64(std::span<const std::uint8_t> bytes) {
    constexpr std::array<std::size_t, 6> sizes{174848, 175531, 196608, 197376, 205312, 206114};
    constexpr std::array<std::size_t, 6> sectors{683, 683, 768, 768, 802, 802};
    if (bytes.empty()) return {};
    const std::size_t kind = bytes[0] % sizes.size();
    std::vector<std::uint8_t> image(sizes[kind], 0);
    constexpr std::size_t record = 2 + 256;
    for (std::size_t at = 1; at + 2 <= bytes.size(); at += record) {
        const auto chunk = bytes.subspan(at, std::min(record, bytes.size() - at));
        const std::size_t sector = (chunk[0] | std::size_t{chunk[1]} << 8) % sectors[kind];
        std::copy(chunk.begin() + 2, chunk.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(256 * sector));
    }
    return image;
}

}  // namespace

namespace disk_fuzz {

// The seeds are kept inputs in fuzz/disk_fuzz/.
std::vector<std::vector<std::uint8_t>> seeds() { return {}; }

void one(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size == 0) return;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    switch (data[0]) {
        case 0:
            if (const auto map = g64::read_g64(input)) read_everything(*map);
            break;
        case 1:
            if (const auto map = d64::read_d64(input)) read_everything(*map);
            break;
        case 2:
            read_everything(map_from_records(input));
            break;
        case 3:
            if (input.size() >= 3) {
                const std::uint64_t position = std::uint64_t{input[0]} | std::uint64_t{input[1]}
                                                                             << 8;
                (void)g64::decode_gcr(input.subspan(3), position, input[2] + 2u);
            }
            break;
        case 4:
            if (const auto map = d64::read_d64(sparse_d64(input))) read_everything(*map);
            break;
        default:
            break;
    }
}

}  // namespace disk_fuzz
