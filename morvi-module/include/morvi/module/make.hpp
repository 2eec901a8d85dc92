// Engine tests, run-time data ranges and similarity of a hack's 64 KB in-game image, which
// module making needs before it can turn the image's differences into a patch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/core/make.hpp"  // make::is_ruvo_image: the core engine needs it too

namespace make {

// "t" for the ybx hack's code, "b" for the construction-set engine, nothing otherwise (and
// for an image of any length but 65536 bytes).
std::optional<std::string> detect_engine(std::span<const std::uint8_t> image);

// True when the older construction-set engine, whose stage files have another format, is in
// place at $776E-$7776.
bool has_older_engine_signature(std::span<const std::uint8_t> image);

// Copies the original's bytes of every address where the hack's engine keeps run-time state
// over the hacked image, so a memory captured in play does not count as changes. Does nothing
// unless both images have 65536 bytes.
void data_ranges(std::span<const std::uint8_t> original, std::span<std::uint8_t> image);

// A new image holding only the compared range $0820-$FFF0 of the input; zero elsewhere.
morvi::Result<std::vector<std::uint8_t>> normalise_image(std::span<const std::uint8_t> image);

struct Similarity {
    std::size_t equal = 0;  // equal bytes in $0820-$FFF0, 0 to 63,441
    bool passes = false;

    // What texts show: equal × 100 / 63,440, rounded down.
    std::size_t percent() const;
};

// How much of the game a hacked image keeps; both images must have 65536 bytes.
Similarity similarity(std::span<const std::uint8_t> original, std::span<const std::uint8_t> image);

}  // namespace make
