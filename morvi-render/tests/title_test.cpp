// The title picture: Koala decoding as the game shows it, the frame around it, the cache.
#include "morvi/render/title.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

#include "morvi/core/data.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace {

constexpr std::size_t cell_of(std::size_t cx, std::size_t cy) { return 40 * cy + cx; }

// A picture with one background colour, one all-ones cell and one all-zero cell, and a
// marker in picture row 0 and row 1 of cell (0, 0).
std::vector<std::uint8_t> test_koala() {
    std::vector<std::uint8_t> koala(10001, 0);
    koala[10000] = 0xf6;  // background 6; the high nibble is not a colour
    for (auto& s : koala | std::views::drop(8000) | std::views::take(1000)) s = 0x25;
    for (auto& c : koala | std::views::drop(9000) | std::views::take(1000)) c = 0xf7;
    std::fill_n(koala.begin() + 8 * cell_of(5, 3), 8, std::uint8_t{0xff});
    koala[0] = 0b01'01'01'01;  // picture row 0: never shown
    koala[1] = 0b10'11'00'01;  // picture row 1: frame row 36
    return koala;
}

void install_title(const std::vector<std::uint8_t>& koala) {
    std::vector<GameData::NamedFile> files;
    for (const auto& f : data::data_files) {
        files.emplace_back(std::string(f.name), std::vector<std::uint8_t>(f.size, 0));
    }
    files[5].second = koala;
    data::install_game_data(*GameData::from_files(files));
}

std::uint32_t pixel(const Framebuffer& fb, std::size_t x, std::size_t y) {
    return fb.pixels[y * 384 + x];
}

TEST(TitlePicture, DrawnAsTheGameShowsIt) {
    install_title(test_koala());
    Framebuffer fb;
    std::ranges::fill(fb.pixels, 0x12345678u);
    framebuffer::draw_title_picture(fb.pixels);
    const auto colour = [](unsigned c) { return framebuffer::c64_colour(c); };

    {
        SCOPED_TRACE("everything outside the display area is opaque black");
        for (std::size_t y = 0; y < 272; ++y) {
            for (std::size_t x = 0; x < 384; ++x) {
                if (x >= 32 && x < 352 && y >= 36 && y < 236) continue;
                ASSERT_EQ(pixel(fb, x, y), 0xFF000000u) << x << "," << y;
            }
        }
    }
    {
        SCOPED_TRACE("frame row 36 shows picture row 1, pairs two pixels wide");
        const unsigned expected[] = {5, 5, 7, 7, 6, 6, 2, 2};  // pairs 10, 11, 00, 01
        for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(pixel(fb, 32 + x, 36), colour(expected[x]));
    }
    {
        SCOPED_TRACE("the last frame row of the picture is black");
        for (std::size_t x = 32; x < 352; ++x) ASSERT_EQ(pixel(fb, x, 235), colour(0));
    }
    {
        SCOPED_TRACE("a cell of ones shows its colour byte, one of zeros the background");
        // Cell (5, 3) covers picture rows 24..31, shown at frame rows 59..66.
        for (std::size_t y = 59; y < 67; ++y) {
            for (std::size_t x = 72; x < 80; ++x) ASSERT_EQ(pixel(fb, x, y), colour(7));
        }
        EXPECT_EQ(pixel(fb, 72, 67), colour(6));  // picture row 32 is the next cell's
        EXPECT_EQ(pixel(fb, 100, 100), colour(6));
    }
}

TEST(TitlePicture, NewGameDataBringsANewPicture) {
    install_title(test_koala());
    const data::GameDataHandle first_data = data::hold_game_data();
    const auto& first = framebuffer::title_picture_cache();
    auto other = test_koala();
    other[10000] = 0x03;
    install_title(other);
    Framebuffer fb;
    framebuffer::draw_title_picture(fb.pixels);
    EXPECT_EQ(pixel(fb, 100, 100), framebuffer::c64_colour(3));
    EXPECT_EQ(first[320 * 64 + 68], 6);  // the old picture stays readable while its data is held
}

TEST(TitlePicture, TestGamePictureForAPersonToLookAt) {
    install_title(testkit::expected_title_koala());
    Framebuffer fb;
    framebuffer::draw_title_picture(fb.pixels);
    const auto path = testkit::picture_folder() / "title_picture.png";
    ASSERT_TRUE(testkit::write_png(path, fb.pixels, 384, 272));
}

}  // namespace
