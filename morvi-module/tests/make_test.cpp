// Engine tests, data ranges, normalising and similarity on seeded 64 KB images with signatures
// planted at their addresses.
#include "morvi/module/make.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "make_hacks.hpp"

namespace {

using make_test::MemoryImage;
using make_test::plant;
using make_test::plant_construction_set;
using make_test::plant_ybx;
using make_test::seeded_image;

// The ruvo layout's 26 single bytes. Its $9936 = A9 clashes with the ybx hack's JSR there, so
// no image is both the ybx hack and the ruvo layout.
void plant_ruvo(MemoryImage& image) {
    const std::pair<std::uint16_t, std::uint8_t> bytes[] = {
        {0x9936, 0xa9}, {0x993a, 0x20}, {0x993b, 0x2c}, {0x993c, 0x9a}, {0x9952, 0xa5},
        {0x9956, 0xb9}, {0x9a2c, 0xa5}, {0x9a2e, 0xc9}, {0x9a4c, 0x4c}, {0x312b, 0xa5},
        {0x312d, 0xc9}, {0x312f, 0xb0}, {0x3131, 0xc9}, {0x3135, 0xcd}, {0x313a, 0x8d},
        {0x313e, 0x69}, {0x3140, 0x8d}, {0x3143, 0x20}, {0x3147, 0xa0}, {0x788e, 0xb9},
        {0x0adb, 0xbd}, {0x0ae1, 0xbd}, {0x0b37, 0xb9}, {0x0b89, 0x7d}, {0x0d30, 0xb9},
        {0x1426, 0xb9}};
    for (const auto& [address, value] : bytes) image[address] = value;
}

TEST(MakeEngine, SignaturesNameTheEngine) {
    const MemoryImage plain = seeded_image(1);
    MemoryImage ybx = plain;
    plant_ybx(ybx);
    MemoryImage construction_set = plain;
    plant_construction_set(construction_set);
    MemoryImage ruvo = plain;
    plant_ruvo(ruvo);
    MemoryImage older = plain;
    plant(older, 0x776e, {0xa5, 0x1d, 0xf0, 0x03, 0x4c, 0x04, 0x78, 0xa9, 0xfd});

    EXPECT_EQ(make::detect_engine(plain), std::nullopt);
    EXPECT_EQ(make::detect_engine(ybx), "t");
    EXPECT_EQ(make::detect_engine(construction_set), "b");
    EXPECT_EQ(make::detect_engine(ruvo), "b");  // whatever its construction-set bytes say
    EXPECT_FALSE(make::is_ruvo_image(construction_set));
    EXPECT_TRUE(make::has_older_engine_signature(older));
    EXPECT_FALSE(make::has_older_engine_signature(plain));

    // One byte off in any of the ybx instructions is not the ybx hack.
    for (const std::size_t a : {0x0996u, 0x0998u, 0x9938u, 0x33f2u, 0x0a5au}) {
        MemoryImage broken = ybx;
        broken[a] ^= 0x01;
        EXPECT_EQ(make::detect_engine(broken), std::nullopt) << std::hex << a;
    }
}

TEST(MakeEngine, OnlyImagesOfExactly64KCount) {
    for (std::size_t size : {0xffffu, 0x10001u}) {
        SCOPED_TRACE(size);
        MemoryImage image = seeded_image(2, size);
        plant_ruvo(image);
        plant_ybx(image);
        plant(image, 0x776e, {0xa5, 0x1d, 0xf0, 0x03, 0x4c, 0x04, 0x78, 0xa9, 0xfd});
        EXPECT_EQ(make::detect_engine(image), std::nullopt);
        EXPECT_FALSE(make::is_ruvo_image(image));
        EXPECT_FALSE(make::has_older_engine_signature(image));

        const MemoryImage original = seeded_image(3, 0x10000);
        MemoryImage copy = image;
        make::data_ranges(original, copy);
        EXPECT_EQ(copy, image);
        const auto normalised = make::normalise_image(image);
        ASSERT_FALSE(normalised);
        EXPECT_EQ(normalised.error(), "the image must be exactly 65536 bytes");
    }
}

// Which bytes data_ranges takes from the original, probed at a few telling addresses.
struct RestoreCase {
    const char* name;
    void (*setup)(MemoryImage&);
    std::vector<std::uint16_t> restored;
    std::vector<std::uint16_t> kept;
};

TEST(MakeDataRanges, TheEngineChoosesTheTables) {
    const RestoreCase cases[] = {
        {"plain", [](MemoryImage&) {}, {0x0d95, 0x1568, 0xc800, 0xcbff}, {0x0820, 0xfb80, 0x6182}},
        {"ybx", plant_ybx, {0x0d95, 0x6061, 0x6182, 0x6eff, 0x7abf}, {0x0820, 0xfb80}},
        {"construction set",
         plant_construction_set,
         {0x0820, 0x6dfd, 0xfb80, 0xffb6},
         {0x0d95, 0x2913}},
        {"ruvo layout", plant_ruvo, {0x0820, 0x08b9, 0x2913, 0xfb80}, {0x6dfd, 0xc238}},
    };
    const MemoryImage original = seeded_image(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryImage hacked = seeded_image(5);
        c.setup(hacked);
        MemoryImage before = hacked;
        make::data_ranges(original, hacked);
        for (auto a : c.restored) EXPECT_EQ(hacked[a], original[a]) << std::hex << a;
        for (auto a : c.kept) EXPECT_EQ(hacked[a], before[a]) << std::hex << a;
    }
}

TEST(MakeNormalise, KeepsOnlyTheComparedRange) {
    MemoryImage image(0x10000, 0xff);
    const auto normalised = make::normalise_image(image);
    ASSERT_TRUE(normalised);
    const auto& out = *normalised;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 0x0820, [](auto b) { return b == 0; }));
    EXPECT_TRUE(
        std::all_of(out.begin() + 0x0820, out.begin() + 0xfff1, [](auto b) { return b == 0xff; }));
    EXPECT_TRUE(std::all_of(out.begin() + 0xfff1, out.end(), [](auto b) { return b == 0; }));
    EXPECT_EQ(image[0], 0xff);  // the input is untouched
}

// An image equal to the original in exactly `equal` bytes of $0820-$FFF0. A plain hack keeps
// its equal bytes at the bottom, clear of every engine signature; an engine hack keeps the
// construction-set signature and fills up from the top.
MemoryImage with_equal_bytes(const MemoryImage& original, std::size_t equal, bool engine) {
    MemoryImage image = original;
    for (std::size_t a = 0x0820; a <= 0xfff0; ++a) image[a] = static_cast<std::uint8_t>(~image[a]);
    std::size_t kept = 0;
    if (engine) {
        plant_construction_set(image);
        for (std::size_t a = 0x0820; a <= 0xfff0; ++a) kept += image[a] == original[a] ? 1u : 0u;
        for (std::size_t a = 0xfff0; kept < equal; --a) {
            if (image[a] != original[a]) {
                image[a] = original[a];
                ++kept;
            }
        }
    } else {
        for (std::size_t a = 0x0820; kept < equal; ++a, ++kept) image[a] = original[a];
    }
    return image;
}

TEST(MakeSimilarity, PlainAndEngineHacksAtTheirBoundaries) {
    MemoryImage original = seeded_image(6);
    plant_construction_set(original);  // so an engine hack can keep its bytes equal
    struct Case {
        std::size_t equal;
        bool engine;
        bool passes;
    };
    const Case cases[] = {
        {31719, false, false}, {31720, false, true}, {15859, true, false}, {15860, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.equal << (c.engine ? " engine" : " plain"));
        const MemoryImage hacked = with_equal_bytes(original, c.equal, c.engine);
        ASSERT_EQ(make::detect_engine(hacked).has_value(), c.engine);
        const auto s = make::similarity(original, hacked);
        EXPECT_EQ(s.equal, c.equal);
        EXPECT_EQ(s.passes, c.passes);
    }
    EXPECT_EQ(make::similarity(original, with_equal_bytes(original, 31719, false)).percent(), 49u);
    EXPECT_EQ(make::similarity(original, original).percent(), 100u);
}

}  // namespace
