// The kit's noise: a fixed-seed generator, the same everywhere (no library distribution).
#pragma once

#include <cstdint>

namespace testkit::detail {

class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

}  // namespace testkit::detail
