// A first start without game data: text uses the built-in font until a record is in the
// store, then the game's character set; the symbols keep their look throughout. Its own
// process, since the font choice and the store are process-wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game_files.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

std::vector<std::string> cell(const Framebuffer& fb, std::size_t x0) {
    std::vector<std::string> rows;
    for (std::size_t y = 0; y < 8; ++y) {
        std::string line;
        for (std::size_t x = x0; x < x0 + 8; ++x) {
            line += fb.pixels[(36 + y) * 384 + x] == 0xFFFFFFFF ? '#' : '.';
        }
        rows.push_back(line);
    }
    return rows;
}

}  // namespace

TEST(GameFont, LettersSwitchToTheGamesCharacterSetWhileSymbolsStayBuiltIn) {
    testkit::TempDir home;
    ::unsetenv("APPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    const std::vector<std::string> line = {"........", "........", "........", "########",
                                           "########", "........", "........", "........"};
    const std::string text =
        "a\xE2\x94\x80"
        "0";  // a, horizontal line, 0

    Framebuffer before;
    framebuffer::draw_text(before.view(), 32, 36, text, 0xFFFFFFFF);
    EXPECT_FALSE(framebuffer::font_from_game());
    EXPECT_EQ(cell(before, 32),
              (std::vector<std::string>{"..####..", ".##..##.", ".##..##.", ".######.", ".##..##.",
                                        ".##..##.", ".##..##.", "........"}));
    EXPECT_EQ(cell(before, 40), line);
    EXPECT_EQ(data::generation(), 0u);

    auto record = GameData::from_files(game_font::six_files());
    ASSERT_TRUE(record) << record.error();
    data::install_game_data(std::move(*record));

    Framebuffer after;
    framebuffer::draw_text(after.view(), 32, 36, text, 0xFFFFFFFF);
    EXPECT_EQ(cell(after, 32), std::vector<std::string>(8, "#.#.#.#."));
    EXPECT_EQ(cell(after, 40), line);
    EXPECT_EQ(cell(after, 48), std::vector<std::string>(8, "....####"));
    EXPECT_FALSE(framebuffer::font_from_game());  // the flag itself never changes
}
