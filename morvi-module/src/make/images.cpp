// Engine tests, data ranges, normalising and similarity of 64 KB in-game images.
#include <algorithm>

#include "detail/make_tables.hpp"
#include "morvi/module/make.hpp"

namespace make {

namespace detail {

bool matches(std::span<const std::uint8_t> image, const Signature& signature) {
    // Keeps the subspan inside the image; a signature running past the end is simply no match.
    if (signature.start + signature.bytes.size() > image.size()) return false;
    return std::ranges::equal(image.subspan(signature.start, signature.bytes.size()),
                              signature.bytes);
}

}  // namespace detail

namespace {

bool all_match(std::span<const std::uint8_t> image, std::span<const detail::Signature> signature) {
    // An empty signature list matches every image, since all_of over nothing is true.
    return std::ranges::all_of(signature, [&](const auto& s) { return detail::matches(image, s); });
}

void restore(std::span<const std::uint8_t> original, std::span<std::uint8_t> image,
             std::span<const detail::AddrRange> ranges) {
    // The ranges are inclusive at both ends: {0x1000, 0x10ff} copies 256 bytes back from the
    // original.
    for (const auto& r : ranges) {
        std::copy(original.begin() + r.first, original.begin() + r.last + 1,
                  image.begin() + r.first);
    }
}

}  // namespace

std::optional<std::string> detect_engine(std::span<const std::uint8_t> image) {
    if (image.size() != image_size) return std::nullopt;
    // The ybx test comes first, so an image that also matches the construction-set signature
    // reports "t".
    if (all_match(image, detail::ybx_signature)) return "t";
    if (all_match(image, detail::construction_set_signature) || is_ruvo_image(image)) return "b";
    return std::nullopt;
}

bool has_older_engine_signature(std::span<const std::uint8_t> image) {
    return image.size() == image_size &&
           detail::matches(image, {0x776e, detail::older_engine_776e});
}

// With either size wrong the image is left untouched, which normalised_capture relies on before
// normalise_image rejects the size.
void data_ranges(std::span<const std::uint8_t> original, std::span<std::uint8_t> image) {
    if (original.size() != image_size || image.size() != image_size) return;
    const auto engine = detect_engine(image);
    const bool ruvo = is_ruvo_image(image);
    // The ruvo test comes before the engine test because detect_engine reports ruvo images only as
    // "b".
    if (ruvo) {
        restore(original, image, detail::ruvo_data_ranges);
    } else if (engine == "b") {
        restore(original, image, detail::engine_b_data_ranges);
    } else {
        restore(original, image, detail::plain_data_ranges);
    }
    // A "t" image takes the plain ranges in the else branch and then the ybx ranges on top.
    if (engine == "t") restore(original, image, detail::ybx_data_ranges);
}

morvi::Result<std::vector<std::uint8_t>> normalise_image(std::span<const std::uint8_t> image) {
    if (image.size() != image_size) return morvi::fail("the image must be exactly 65536 bytes");
    // Bytes outside compared_first..compared_last are zeroed, so two images differing only there
    // normalise to the same bytes.
    std::vector<std::uint8_t> out(image_size, 0);
    std::copy(image.begin() + detail::compared_first, image.begin() + detail::compared_last + 1,
              out.begin() + detail::compared_first);
    return out;
}

// Measured against the threshold, not the compared length, so it can pass 100: equal = threshold /
// 2 gives 50.
std::size_t Similarity::percent() const { return equal * 100 / detail::similarity_threshold; }

Similarity similarity(std::span<const std::uint8_t> original, std::span<const std::uint8_t> image) {
    Similarity result;
    if (original.size() != image_size || image.size() != image_size) return result;
    for (std::size_t a = detail::compared_first; a <= detail::compared_last; ++a) {
        if (original[a] == image[a]) ++result.equal;
    }
    // An image with a detected engine passes with a quarter of the threshold in equal bytes; any
    // other image needs half.
    const std::size_t factor = detect_engine(image) ? 4 : 2;
    result.passes = result.equal * factor >= detail::similarity_threshold;
    return result;
}

}  // namespace make
