// The assembled title program, embedded by the build.
#pragma once

#include <array>
#include <cstdint>

#include "morvi/testkit/title_picture.hpp"

namespace testkit::detail {
extern const std::array<std::uint8_t, title_program_size> title_program_bytes;
}  // namespace testkit::detail
