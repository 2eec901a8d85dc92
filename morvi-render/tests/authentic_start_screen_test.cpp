// The AUTHENTIC presentation's start screen drawn as the game frame is drawn, with the texts
// of the image over the stage map, and the high-score program's screen over the game's last
// picture: written as pictures for a person to look at.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "line_picture.hpp"
#include "morvi/core/highscore_game.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/highscore.hpp"
#include "morvi/render/vic.hpp"
#include "morvi/testkit/authentic_highscore.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"

namespace {

std::vector<std::uint32_t> draw(const GameState& state, const std::string& name) {
    std::vector<std::uint32_t> frame(384 * 272);
    vic::render_view(frame, nullptr, RenderView::from_state(state));
    const auto written = testkit::write_png(testkit::picture_folder() / name, frame, 384, 272);
    EXPECT_TRUE(written.has_value()) << written.error();
    return frame;
}

// Pixels of a text row that differ from the row's background: the text is drawn.
std::size_t lit_pixels(const std::vector<std::uint32_t>& frame, std::size_t text_row) {
    std::size_t lit = 0;
    const std::size_t top = 36 + 8 * text_row;
    for (std::size_t y = top; y < top + 8; ++y) {
        for (std::size_t x = 32; x < 352; ++x) lit += frame[y * 384 + x] != frame[top * 384 + 32];
    }
    return lit;
}

TEST(AuthenticStartScreenPicture, TextsOverTheMapThenTheGameStarts) {
    testkit::install_game(testkit::TestGame());
    AuthenticGame a;
    a.new_start_screen();
    AuthenticInput idle;
    for (int tick = 0; tick < 10; ++tick) a.step(idle);
    const auto& screen = std::get<authentic::Game>(a.phase);
    ASSERT_TRUE(screen.start_screen);
    const auto picture = draw(screen.state, "authentic_start_screen.png");
    for (const std::size_t row : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(row);
        EXPECT_GT(lit_pixels(picture, row), 50u);
    }

    AuthenticInput one;
    one.one = true;
    a.step(one);
    AuthenticInput right;
    right.right = true;
    for (int tick = 0; tick < 200; ++tick) a.step(right);
    const auto& game = std::get<authentic::Game>(a.phase);
    ASSERT_FALSE(game.start_screen);
    draw(game.state, "authentic_first_game_frame.png");
}

TEST(AuthenticStartScreenPicture, HighScoreProgramShowsTheGamesLastScreen) {
    testkit::TestGame kit;
    testkit::put_authentic_highscore(kit);
    testkit::install_game(kit);
    AuthenticGame a;
    a.make_highscore_lines = highscore::render_line;
    a.new_start_screen();
    AuthenticInput one;
    one.one = true;
    a.step(one);
    AuthenticInput idle;
    for (int tick = 0; tick < 200; ++tick) a.step(idle);
    GameState finished = std::get<authentic::Game>(a.phase).state;
    finished.game_over = true;
    a.enter_high_score(std::move(finished));
    for (int tick = 0; tick < 3; ++tick) a.step(idle);

    auto& hs = std::get<authentic::HighScore>(a.phase);
    const auto picture = line_picture::write(*hs.lines, "authentic_high_score.png");
    // Display row 0 starts at buffer row 35 ($D011 = $1B). The game's status line stands in the
    // program's first text row, and the ground's multicolour cells take the game's extra
    // background colours ($D023 = 9).
    std::size_t lit = 0;
    for (std::size_t y = 35; y < 43; ++y) {
        for (std::size_t x = 32; x < 352; ++x)
            lit += picture[y * 384 + x] != picture[35 * 384 + 32];
    }
    EXPECT_GT(lit, 100u);
    std::set<std::uint32_t> ground;
    for (std::size_t x = 32; x < 352; ++x) ground.insert(picture[(35 + 8 * 23) * 384 + x]);
    EXPECT_TRUE(ground.contains(framebuffer::c64_colour(9)));
}

}  // namespace
