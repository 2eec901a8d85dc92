// The high-score screens as a player reads them: the table with its caps, the font filter and
// the entry just added, its place by the view's height, and the name entry with the score in
// full.
#include <gtest/gtest.h>

#include <string>

#include "menu_draw/fixture.hpp"
#include "menu_draw/picture.hpp"
#include "morvi/app/menu.hpp"

namespace {

using namespace menu_test;

const std::string header = " #  NAME      SCORE  ST";

}  // namespace

TEST(HighScoresScreen, EmptyTableSaysSoUnderTheHeader) {
    MenuPicture pic;
    pic.draw(on_screen(MenuScreen::HighScores));
    EXPECT_EQ(pic.find(52, "HIGH SCORES", black), 148);
    EXPECT_EQ(pic.read(100, row_y(4), 23, grey), header);
    EXPECT_EQ(pic.read(72, row_y(5), 1, light_blue), "\xE2\x94\x9C");
    EXPECT_EQ(pic.read(304, row_y(5), 1, light_blue), "\xE2\x94\xA4");
    EXPECT_EQ(pic.find(132, "NO SCORES YET", white), 140);
    EXPECT_EQ(pic.bar_top(), std::nullopt);
    EXPECT_FALSE(pic.line_has(85, white));  // no first row
    pic.save("menu_high_scores_empty");
}

TEST(HighScoresScreen, FullTableWithCapsFontFilterAndTheNewEntryHighlighted) {
    MenuPicture pic;
    pic.scores.entries = {
        {"MORVI", 1234567, 150},     // seven digits and a stage past 99
        {"\xC3\x85SA", 999999, 99},  // Å is not in the font
        {"LONGERNAME", 500000, 12},  // cut to eight characters
        {"FENLA", 45000, 7},
        {"", 4000, 1},
        {"A B", 3000, 1},
        {"Q", 2000, 0},
        {"R", 1000, 2},
        {"S", 500, 3},
        {"T", 1, 4},
    };
    const std::string rows[] = {
        " 1  MORVI    999999  99", " 2  ?SA      999999  99", " 3  LONGERNA 500000  12",
        " 4  FENLA     45000   7", " 5             4000   1", " 6  A B        3000   1",
        " 7  Q          2000   0", " 8  R          1000   2", " 9  S           500   3",
        "10  T             1   4",
    };
    for (const unsigned blink : {0u, 1u}) {
        SCOPED_TRACE(blink);
        auto menu = on_screen(MenuScreen::HighScores);
        menu.highlight = 3;
        pic.draw(menu, blink);
        for (std::int64_t i = 0; i < 10; ++i) {
            const std::int64_t y = 84 + 12 * i;
            EXPECT_EQ(pic.read(100, y, 23, i == 3 ? black : white),
                      rows[static_cast<std::size_t>(i)])
                << i;
        }
        // The bar spans the box's inside; the marker steps with the blink phase.
        EXPECT_EQ(pic.bar_top(), 84 + 36 - 1);
        EXPECT_EQ(pic.at(80, 119), yellow);
        EXPECT_EQ(pic.at(303, 119), yellow);
        EXPECT_NE(pic.at(304, 119), yellow);
        EXPECT_EQ(pic.read(88 + blink, 120, 1, black), marker);
        if (blink == 1) pic.save("menu_high_scores");
    }
    // Once HIGH SCORES has been left the highlight is gone.
    pic.draw(on_screen(MenuScreen::HighScores));
    EXPECT_EQ(pic.bar_top(), std::nullopt);
    EXPECT_EQ(pic.read(100, 120, 23, white), rows[3]);
}

TEST(HighScoresScreen, BoxMovesDownWithTheViewsHeightAlone) {
    struct Case {
        hints::Area view;
        std::int64_t top;
    };
    const Case cases[] = {
        {hints::full_frame, 1}, {play_area, 0},          {{40, 36, 304, 207}, 0},
        {{0, 0, 304, 208}, 1},  {{90, 50, 200, 224}, 2}, {{40, 0, 304, 272}, 5},
    };
    MenuPicture pic;
    pic.scores.entries = {{"MORVI", 7000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.w << " x " << c.view.h);
        pic.draw(on_screen(MenuScreen::HighScores), 0, c.view);
        EXPECT_EQ(pic.find(8 * c.top + 44, "HIGH SCORES", black), 148);
        EXPECT_EQ(pic.read(100, row_y(c.top + 3), 23, grey), header);
        EXPECT_EQ(pic.read(100, 8 * c.top + 76, 23, white), " 1  MORVI      7000   3");
        if (c.top == 0) pic.save("menu_high_scores_play_area");
    }
}

TEST(NewHighScoreScreen, NameScoreInFullAndTheField) {
    struct Case {
        std::vector<ScoreEntry> pending;
        const char* typed;
        const char* name;  // empty: no name line
        const char* points;
        std::int64_t points_x;
    };
    const Case cases[] = {
        {{{"FENLA", 1234567, 150}, {"MORVI", 10, 1}}, "ANNA", "FENLA", "1234567 POINTS", 136},
        {{{"MORVI", 4200, 3}}, "", "MORVI", "004200 POINTS", 140},
        {{{"", 4200, 3}}, "Z", "", "004200 POINTS", 140},
        // Without an entry waiting the screen still draws, showing no one.
        {{}, "", "", "000000 POINTS", 140},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        auto menu = on_screen(MenuScreen::NewHighScore);
        menu.pending_entries = c.pending;
        menu.typed_name = c.typed;
        // The view plays no part here.
        pic.draw(menu, 0, play_area);
        EXPECT_EQ(pic.find(92, "NEW HIGH SCORE", black), 136);
        const std::string name = c.name;
        if (name.empty()) {
            EXPECT_FALSE(pic.line_has(109, yellow));
        } else {
            EXPECT_EQ(pic.find(108, name, yellow),
                      72 + (240 - 8 * static_cast<std::int64_t>(name.size())) / 2);
        }
        EXPECT_EQ(pic.find(124, c.points, white), c.points_x);
        EXPECT_EQ(pic.find(140, "NAME", grey), 176);
        const std::string field = std::string(c.typed) + "_";
        EXPECT_EQ(pic.read(152, 156, field.size() + 1, yellow), field + " ");
        // The field's light-blue frame around nine cells.
        EXPECT_EQ(pic.at(149, 156), light_blue);
        EXPECT_EQ(pic.at(150, 156), black);
        EXPECT_EQ(pic.at(225, 156), black);
        EXPECT_EQ(pic.at(226, 156), light_blue);
        EXPECT_EQ(pic.at(227, 156), blue);
        if (c.pending.size() == 2) pic.save("menu_new_high_score");
    }
}
