// Bounded reads of outside input.
#include "morvi/base/byte_reader.hpp"

#include <fmt/format.h>

namespace morvi {
namespace {
// Builds the failure that every read returns when fewer bytes remain than it wants. Each caller
// checks before moving `pos_`, so the offset in the text is where the read began. For example,
// `u32le` at offset 10 of 12 bytes gives "offset 10 (need 4 bytes, 2 left)".
Unexpected<std::string> short_read(std::size_t pos, std::size_t want, std::size_t have) {
    return fail(fmt::format("unexpected end of data at offset {} (need {} bytes, {} left)", pos,
                            want, have));
}
}  // namespace

Result<std::uint8_t> ByteReader::u8() {
    if (remaining() < 1) return short_read(pos_, 1, remaining());
    return data_[pos_++];
}

Result<std::uint16_t> ByteReader::u16le() {
    if (remaining() < 2) return short_read(pos_, 2, remaining());
    // Little-endian order: the byte at `pos_` is the low one. For example, 0x34 then 0x12 give
    // 0x1234.
    const auto v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

Result<std::uint32_t> ByteReader::u32le() {
    if (remaining() < 4) return short_read(pos_, 4, remaining());
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{data_[pos_ + i]} << (8 * i);
    pos_ += 4;
    return v;
}

Result<std::span<const std::uint8_t>> ByteReader::bytes(std::size_t count) {
    if (remaining() < count) return short_read(pos_, count, remaining());
    // The result is a view into the same bytes the reader holds, not a copy of them.
    auto out = data_.subspan(pos_, count);
    pos_ += count;
    return out;
}

Result<void> ByteReader::skip(std::size_t count) {
    if (remaining() < count) return short_read(pos_, count, remaining());
    pos_ += count;
    return {};
}

Result<void> ByteReader::seek(std::size_t position) {
    // Seeking to exactly the size is allowed and leaves nothing to read. Past it fails and leaves
    // `pos_` as it was.
    if (position > data_.size()) {
        return fail(fmt::format("offset {} lies past the end of the data ({} bytes)", position,
                                data_.size()));
    }
    pos_ = position;
    return {};
}

}  // namespace morvi
