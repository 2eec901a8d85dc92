// A start with a data folder on disk but nothing in the store yet: letters come from the
// game's character set from the first character on, loading the store; the choice is made
// once, by the first character of any kind. Its own process, since both are process-wide.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_files.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/tempdir.hpp"

TEST(GameFont, LoadableDataIsUsedFromTheFirstLetterAndTheChoiceStays) {
    testkit::TempDir home;
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    game_font::write_folder(home.path() / ".local/share/morvi-native/data");

    Framebuffer fb;
    // A space has no glyph but settles the choice; asking whether data can be had loads
    // nothing into the store.
    framebuffer::draw_text(fb.view(), 0, 0, " ", 0xFFFFFFFF);
    EXPECT_EQ(data::generation(), 0u);

    // The choice is not asked again: without the folder it would now come out clear.
    const auto folder = home.path() / ".local/share/morvi-native/data";
    const auto away = home.path() / ".local/share/morvi-native/away";
    std::filesystem::rename(folder, away);
    EXPECT_TRUE(framebuffer::font_from_game());
    std::filesystem::rename(away, folder);

    // The first letter loads the store and is drawn from the game; the symbol stays built in.
    framebuffer::draw_text(fb.view(), 0, 0, "z-", 0xFFFFFFFF);
    EXPECT_EQ(data::generation(), 1u);
    for (std::size_t y = 0; y < 8; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(fb.pixels[y * 384 + 0], 0xFFFFFFFFu);
        EXPECT_EQ(fb.pixels[y * 384 + 1], 0xFF000000u);
        EXPECT_EQ(fb.pixels[y * 384 + 7], 0xFFFFFFFFu);
    }
    EXPECT_EQ(fb.pixels[3 * 384 + 9], 0xFFFFFFFFu);  // the built-in minus sign, row 3
    EXPECT_EQ(fb.pixels[2 * 384 + 9], 0xFF000000u);
}
