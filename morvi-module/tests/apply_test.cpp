// Engine variants of patched images and the code ranges a module changes.
#include "morvi/module/apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Image = std::vector<std::uint8_t>;

Image seeded_image(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Image image(0x10000);
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
    return image;
}

void plant(Image& image, std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + address);
}

void plant_original(Image& image) {
    plant(image, 0x0a5e, {0x20, 0x39, 0x0e});
    plant(image, 0x1300, {0x20, 0x0a, 0x1d});
    plant(image, 0x291b, {0xae, 0x6b, 0x07});
    plant(image, 0x302e, {0x8d, 0x31, 0x04});
}

void plant_ybx(Image& image) {
    plant(image, 0x0996, {0x20, 0xc0, 0x7a});
    plant(image, 0x9936, {0x20, 0x80, 0x6f});
    plant(image, 0x33f2, {0x20, 0xc8, 0x6f});
    plant(image, 0x0a58, {0xbd, 0x00, 0x6f});
}

void plant_construction_set(Image& image) {
    plant(image, 0x9936, {0xa9, 0x00, 0x85, 0x9d, 0x20, 0x54, 0x2f, 0xa9, 0xac, 0xa2, 0x13});
    plant(image, 0x9952, {0x4c, 0x10, 0x90});
}

void plant_hooks(Image& image) {
    plant(image, 0x0a5e, {0x20, 0x50, 0x8f});
    plant(image, 0x1300, {0x20, 0x21, 0x8f});
    plant(image, 0x8f21, {0x20, 0x0a, 0x1d});
    plant(image, 0x8f50, {0xa6, 0x20, 0xca, 0xbd, 0xdf, 0x8f, 0x8d, 0x9b, 0x0b, 0xbd, 0x9d,
                          0x8f, 0x8d, 0x49, 0x04, 0xbd, 0xbe, 0x8f, 0x8d, 0x9a, 0x0b});
}

void plant_form1(Image& image) {
    plant(image, 0x291b, {0x20, 0x00, 0xf9});
    plant(image, 0x302e, {0x20, 0x0b, 0xf9, 0x60});
    plant(image, 0xf900, {0xa9, 0x00, 0xa2, 0x10, 0x20, 0x1d, 0x99, 0xae, 0x6b, 0x07, 0x60});
    plant(image, 0xf90b, {0x8d, 0x31, 0x04, 0xa9, 0x00, 0xa2, 0xa0});
}

TEST(ApplyVariant, EachFamilyAndTheOrderOfTheTests) {
    struct Case {
        const char* name;
        void (*setup)(Image&);
        std::uint8_t variant;
    };
    const Case cases[] = {
        {"nothing known", [](Image&) {}, 6},
        {"original", plant_original, 2},
        {"ybx", plant_ybx, 5},
        {"ybx over the original",
         [](Image& i) {
             plant_original(i);
             plant_ybx(i);
         },
         5},
        {"construction set", plant_construction_set, 4},
        // Both engines claim $9936, so the nearest to carrying both is the ybx code with the
        // construction set's jump at $9952: the earlier test wins.
        {"ybx with the construction set's jump",
         [](Image& i) {
             plant_construction_set(i);
             plant_ybx(i);
         },
         5},
        {"hooks with the original instructions",
         [](Image& i) {
             plant_original(i);
             plant_hooks(i);
         },
         0},
        {"hooks with the routine at $F900",
         [](Image& i) {
             plant_hooks(i);
             plant_form1(i);
         },
         1},
        {"hooks without either form", plant_hooks, 6},
        {"hooks but one byte of the routine differs",
         [](Image& i) {
             plant_original(i);
             plant_hooks(i);
             i[0x8f64] ^= 0xff;
         },
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = seeded_image(11);
        c.setup(image);
        EXPECT_EQ(apply::detect_variant(image), c.variant);
    }
    EXPECT_STREQ(apply::variant_family(0), "Brickwerk 1989");
    EXPECT_STREQ(apply::variant_family(4), "4K8 Construction-Set");
    EXPECT_STREQ(apply::variant_family(3), "unknown");
}

TEST(ApplyChangedCode, RunsCutToTheCodeAreasAndJoined) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> differ;  // inclusive runs
        std::vector<CodeRange> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"only outside the code", {{0x3614, 0x41bf}}, {}},
        {"last byte of an area", {{0x0b25, 0x0b25}}, {{0x0b25, 1}}},
        {"across a gap between areas", {{0x0b20, 0x0b70}}, {{0x0b20, 6}, {0x0b6b, 6}}},
        {"two runs in one area stay two",
         {{0x0900, 0x0901}, {0x0903, 0x0903}},
         {{0x0900, 2}, {0x0903, 1}}},
        {"areas one byte apart stay apart", {{0x2194, 0x2198}}, {{0x2194, 3}, {0x2198, 1}}},
        {"a run over three areas", {{0x2040, 0x2042}}, {{0x2041, 2}}},
        {"the sound driver",
         {{0x4346, 0x4a79}},
         {{0x4346, 0x487e - 0x4346 + 1}, {0x4882, 0x4a79 - 0x4882 + 1}}},
    };
    const Image original = seeded_image(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image patched = original;
        for (const auto& [first, last] : c.differ) {
            for (std::size_t a = first; a <= last; ++a) patched[a] ^= 0x5a;
        }
        EXPECT_EQ(apply::changed_code_ranges(original, patched), c.expected);
    }
}

TEST(ModuleCodeChanges, TheFamilysDataRangesAreSubtracted) {
    struct Case {
        const char* name;
        std::uint8_t variant;
        std::vector<CodeRange> changed;
        std::vector<CodeRange> expected;
    };
    const std::vector<CodeRange> sample{{0x0a5e, 3}, {0x4346, 10}, {0x9600, 4}};
    const Case cases[] = {
        {"hooks keep only the opcode at $0A5E", 0, {{0x0a5e, 3}}, {{0x0a5e, 1}}},
        {"form 1 as the hooks",
         1,
         {{0x0a5e, 3}, {0x08d0, 3}},
         {{0x0a5e, 1}, {0x08d0, 1}, {0x08d2, 1}}},
        {"construction set keeps the sound driver alone", 4, sample, {{0x4346, 10}}},
        {"construction set at the driver's edges",
         4,
         {{0x41b0, 0x20}, {0x4a70, 0x20}},
         {{0x41c0, 0x10}, {0x4a70, 0x0a}}},
        // The ybx table is not ascending: $0B0F comes before $0996 and must still be cut.
        {"ybx cuts in stored order",
         5,
         {{0x0990, 0x180}},
         {{0x0990, 6},
          {0x0999, 0xc0},
          {0x0a5b, 0x4a},
          {0x0aa8, 0x3c},
          {0x0ae5, 0x1a},
          {0x0b00, 0x0f}}},
        {"original keeps everything", 2, sample, sample},
        {"unknown keeps everything", 6, sample, sample},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppliedModule applied;
        applied.variant = c.variant;
        applied.changed = c.changed;
        EXPECT_EQ(module::code_changes(applied), c.expected);
    }
}

}  // namespace
