// Reads outside input (disk images, files, modules, snapshots, net messages) without ever
// reading past its end: every read returns a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "morvi/base/result.hpp"

namespace morvi {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ == data_.size(); }

    Result<std::uint8_t> u8();
    Result<std::uint16_t> u16le();
    Result<std::uint32_t> u32le();
    Result<std::span<const std::uint8_t>> bytes(std::size_t count);
    Result<void> skip(std::size_t count);
    Result<void> seek(std::size_t position);

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace morvi
