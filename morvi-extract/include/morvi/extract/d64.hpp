// A 1541 disk as its readable sectors (SectorMap), the D64 reader, and the CBM DOS layout on
// top of it: the directory from track 18 sector 1 and the files' sector chains.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/result.hpp"

struct SectorKey {
    std::uint8_t track = 0;   // from 1
    std::uint8_t sector = 0;  // from 0
    auto operator<=>(const SectorKey&) const = default;
};

using SectorData = std::array<std::uint8_t, 256>;

// The readable sectors of a disk; a sector that could not be read is absent.
using SectorMap = std::map<SectorKey, SectorData>;

// One listed directory entry.
struct DirEntry {
    // The name bytes before the first $A0 (at most 16), each byte the character of the same
    // code (U+0000 to U+00FF), in UTF-8.
    std::string name;
    std::uint8_t file_type = 0;  // as stored, flag bits included; kind = file_type & 7
    std::uint8_t track = 0;
    std::uint8_t sector = 0;
    std::uint16_t blocks = 0;  // as stored, never compared with the chain
    // A program file (kind 2), whatever its flag bits.
    bool is_program() const { return (file_type & 7) == 2; }
    bool operator==(const DirEntry&) const = default;
};

// An opened disk image: its directory and files.
class Disk {
public:
    virtual ~Disk() = default;
    virtual morvi::Result<std::vector<DirEntry>> directory() const = 0;
    virtual morvi::Result<std::vector<std::uint8_t>> read_file(const DirEntry& entry) const = 0;
    virtual morvi::Result<std::vector<std::uint8_t>> read_file_by_name(
        std::string_view name) const = 0;
};

// A disk read from a D64 image.
class D64Disk final : public Disk {
public:
    explicit D64Disk(SectorMap map) : map_(std::move(map)) {}
    morvi::Result<std::vector<DirEntry>> directory() const override;
    morvi::Result<std::vector<std::uint8_t>> read_file(const DirEntry& entry) const override;
    morvi::Result<std::vector<std::uint8_t>> read_file_by_name(
        std::string_view name) const override;

private:
    SectorMap map_;
};

enum class DiskKind : std::uint8_t { D64, G64 };

// A disk image read down to its sectors; the kind says which reader made the map and
// changes nothing in the operations.
struct DiskImage {
    DiskKind kind = DiskKind::D64;
    SectorMap map;

    // The file's bytes through its sector chain.
    morvi::Result<std::vector<std::uint8_t>> read_file(const DirEntry& entry) const;
    // The directory's program files (kind 2), in directory order.
    morvi::Result<std::vector<DirEntry>> programs() const;
};

namespace d64 {

// The sectors of a D64 image of 35, 40 or 42 tracks, with or without trailing error bytes
// (which are not read: every sector counts as good).
morvi::Result<SectorMap> read_d64(std::span<const std::uint8_t> bytes);

// The directory entries in directory order (empty slots left out).
morvi::Result<std::vector<DirEntry>> read_directory(const SectorMap& map);

// The file's bytes through its sector chain from the entry's first sector.
morvi::Result<std::vector<std::uint8_t>> read_file(const SectorMap& map, const DirEntry& entry);

// The first program file whose name equals `name` character for character.
morvi::Result<std::vector<std::uint8_t>> read_file_by_name(const SectorMap& map,
                                                           std::string_view name);

}  // namespace d64
