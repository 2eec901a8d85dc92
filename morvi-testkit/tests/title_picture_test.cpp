// The title picture's packing: what the title program's unpacker must reproduce.
#include "morvi/testkit/title_picture.hpp"

#include <gtest/gtest.h>

namespace testkit {
namespace {

TEST(TitlePicture, IsAMulticolourKoalaPictureOfSeveralColours) {
    const auto koala = expected_title_koala();
    ASSERT_EQ(koala.size(), koala_size);
    // Every bit pair occurs in the bitmap, and the cells use more than one colour set.
    int pairs[4] = {0, 0, 0, 0};
    // The first 8000 bytes are the bitmap.
    for (std::size_t i = 0; i < 8000; ++i) {
        for (int p = 0; p < 4; ++p) ++pairs[(koala[i] >> (2 * p)) & 3];
    }
    // The 8000 bytes hold 32000 bit pairs, and each of the four values must occur more than 1000
    // times.
    for (const int n : pairs) EXPECT_GT(n, 1000);
    // This compares the screen byte of the first cell with the screen byte of cell row 20, in the
    // hills.
    EXPECT_NE(koala[8000], koala[8000 + 40 * 20]);
    // The background byte must be a colour number from 0 to 15.
    EXPECT_LT(koala[10000], 16);
}

TEST(TitlePicture, PackingRoundTrips) {
    std::vector<std::uint8_t> noise(3000);
    std::uint32_t s = 1;
    for (auto& b : noise) {
        // A fixed seed and multiplier make the same noise on every run.
        s = s * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(s >> 16);
    }
    const std::vector<std::vector<std::uint8_t>> inputs{
        {}, {7}, std::vector<std::uint8_t>(1000, 0x55), noise, expected_title_koala()};
    for (const auto& input : inputs) {
        SCOPED_TRACE(testing::Message() << "size " << input.size());
        const auto packed = pack_title_picture(input);
        const auto unpacked = unpack_title_picture(packed);
        ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
        EXPECT_EQ(*unpacked, input);
    }
    EXPECT_LT(pack_title_picture(expected_title_koala()).size(), 5000u);
}

TEST(TitlePicture, UnpackingRefusesBrokenStreams) {
    struct Case {
        std::vector<std::uint8_t> packed;
        const char* error;
    };
    const Case cases[] = {
        {{}, "packed picture is cut short"},
        {{0x03, 1, 2}, "packed picture is cut short"},
        {{0x01, 9, 0x81}, "packed picture is cut short"},
        {{0x01, 9}, "packed picture is cut short"},
        {{0x01, 9, 0x80, 0x02, 0x00, 0x00}, "packed picture refers before its start"},
        {{0x01, 9, 0x80, 0x00, 0x00, 0x00}, "packed picture refers before its start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const auto r = unpack_title_picture(c.packed);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
    std::vector<std::uint8_t> huge{0x01, 0};
    // Each token copies 129 bytes at distance 1: after 508 tokens the output is 65533 bytes, and
    // the 509th takes it past 64K.
    for (int i = 0; i < 600; ++i) huge.insert(huge.end(), {0xFF, 0x01, 0x00});
    huge.push_back(0);
    EXPECT_EQ(unpack_title_picture(huge).error(), "packed picture grows past 64K");
}

}  // namespace
}  // namespace testkit
