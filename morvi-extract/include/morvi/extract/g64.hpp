// The G64 reader: a small software disk controller that finds sync marks in each whole
// track's GCR bit stream, decodes header and data blocks and keeps the first good copy of
// every sector.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/extract/d64.hpp"

// A disk read from a G64 image; behaves exactly like D64Disk.
class G64Disk final : public Disk {
public:
    explicit G64Disk(SectorMap map) : map_(std::move(map)) {}
    morvi::Result<std::vector<DirEntry>> directory() const override;
    morvi::Result<std::vector<std::uint8_t>> read_file(const DirEntry& entry) const override;
    morvi::Result<std::vector<std::uint8_t>> read_file_by_name(
        std::string_view name) const override;

private:
    SectorMap map_;
};

namespace g64 {

// The eight bytes that open every G64 image.
inline constexpr std::string_view signature = "GCR-1541";

// True when `bytes` begin with the signature.
bool has_signature(std::span<const std::uint8_t> bytes);

// The sectors of whole tracks 1 to 35 of a G64 image ("GCR-1541"); half tracks and speed
// zones are not read. Fails when sector 18/1 cannot be read.
morvi::Result<SectorMap> read_g64(std::span<const std::uint8_t> bytes);

// `n` bytes decoded from the circular bit stream starting at bit `position` (ten bits a
// byte, most significant bit of each stream byte first), or nothing when a 5-bit group is
// no GCR code.
std::optional<std::vector<std::uint8_t>> decode_gcr(std::span<const std::uint8_t> stream,
                                                    std::uint64_t position, std::size_t n);

}  // namespace g64
