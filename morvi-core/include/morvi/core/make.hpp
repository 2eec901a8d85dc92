// Engine tests on a 64 KB game image that the core engine needs before any module code runs.
#pragma once

#include <cstdint>
#include <span>

namespace make {

// True when the image holds the construction-set engine's program in the layout whose stage
// tables and file-name templates the engine-B record reads: 65536 bytes and all 26 bytes of
// that layout's signature in place.
bool is_ruvo_image(std::span<const std::uint8_t> image);

}  // namespace make
