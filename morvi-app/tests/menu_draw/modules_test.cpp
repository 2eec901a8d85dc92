// The ROM module screens as a player reads them: the list with its window, stage texts and
// markers, the sort word and the legend or message; the module page with its texts, warning and
// actions wherever its height puts it; and the removal question in both views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_draw/fixture.hpp"
#include "morvi/app/menu.hpp"

namespace {

using namespace menu_test;

// Expected text in the favourite column at x 320 and in the legend; the byte string is compared as
// it stands.
const std::string star = "\xE2\x98\x85";

// "GAME 01" .. : one row per module, ids "id01" ...
std::vector<ModuleRow> module_rows(std::size_t count) {
    std::vector<ModuleRow> rows;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        rows.push_back({"id" + number, "GAME " + number, "", "", "", false, false});
    }
    return rows;
}

// Builds a RomModules screen with the given rows; the selection counts from ORIGINAL at 0, so GAME
// n is row n.
MenuState list(std::vector<ModuleRow> rows, std::uint64_t selection) {
    MenuState menu;
    menu.screen = MenuScreen::RomModules;
    menu.module_rows = std::move(rows);
    menu.selection = selection;
    return menu;
}

}  // namespace

// The list is ORIGINAL, the modules, ADD SLV PREVIEW... (only when no module is a preview), ADD
// ROM MODULE... and BACK. With 12 modules and a preview that is 15 rows, so the 8-row window must
// scroll.
TEST(RomModulesScreen, WindowOfAtMostEightRowsKeepsTheSelectionInView) {
    struct Case {
        std::size_t modules;
        std::optional<std::size_t> preview;  // which module row is the edition preview
        std::uint64_t selection;
        std::int64_t top;                // the box's first row
        std::vector<const char*> shown;  // the visible rows, top down
        std::int64_t rule_row;
    };
    // Selection 10 is GAME 10 and shows as the window's last row (rows 3 to 10). Selection 14 is
    // BACK and pins the window to the end (rows 7 to 14). Each case's top and rule_row follow the
    // visible row count: 4 rows give 4 and 14, 7 give 2 and 16, 8 give 1 and 17.
    const Case cases[] = {
        {0,
         std::nullopt,
         0,
         4,
         {"ORIGINAL", "ADD SLV PREVIEW...", "ADD ROM MODULE...", "BACK"},
         14},
        {3,
         std::nullopt,
         4,
         2,
         {"ORIGINAL", "GAME 01", "GAME 02", "GAME 03", "ADD SLV PREVIEW...", "ADD ROM MODULE...",
          "BACK"},
         16},
        // Fifteen rows with the preview among the modules: no row offers to add it.
        {12,
         5,
         0,
         1,
         {"ORIGINAL", "GAME 01", "GAME 02", "GAME 03", "GAME 04", "GAME 05", "GAME 06", "GAME 07"},
         17},
        {12,
         5,
         10,
         1,
         {"GAME 03", "GAME 04", "GAME 05", "GAME 06", "GAME 07", "GAME 08", "GAME 09", "GAME 10"},
         17},
        {12,
         5,
         14,
         1,
         {"GAME 07", "GAME 08", "GAME 09", "GAME 10", "GAME 11", "GAME 12", "ADD ROM MODULE...",
          "BACK"},
         17},
        // Beyond the list: the last rows, none highlighted.
        {12,
         5,
         20,
         1,
         {"GAME 07", "GAME 08", "GAME 09", "GAME 10", "GAME 11", "GAME 12", "ADD ROM MODULE...",
          "BACK"},
         17},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modules << " modules, selection " << c.selection);
        auto rows = module_rows(c.modules);
        // The preview index counts from 1, so 5 flags GAME 05.
        if (c.preview) rows[*c.preview - 1].is_preview = true;
        const auto menu = list(rows, c.selection);
        pic.draw(menu);
        // The title sits 44 pixels below the box's first text row at 8 * top, in black; with top 1
        // it is at y 52.
        EXPECT_EQ(pic.find(8 * c.top + 44, "ROM MODULES", black), 148);
        std::optional<std::int64_t> bar;
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            // Rows are 12 pixels apart from 60 below the box top; with top 1 the first is at y 68
            // and the eighth at 152.
            const std::int64_t y = 8 * c.top + 60 + 12 * static_cast<std::int64_t>(k);
            const std::string label = c.shown[k];
            // Only the highlighted row draws its text in black at x 80; its bar starts one pixel
            // above the text and its marker sits at x 56.
            const bool selected = pic.find(y, label, black) == 80;
            if (selected) {
                bar = y - 1;
                EXPECT_EQ(pic.read(56, y, 1, black), marker);
            } else {
                EXPECT_EQ(pic.find(y, label, white), 80) << label;
            }
        }
        // A white line just past the last expected row would mean the window drew more than it
        // should.
        const std::int64_t below = 8 * c.top + 60 + 12 * static_cast<std::int64_t>(c.shown.size());
        EXPECT_FALSE(pic.line_has(below, white));
        EXPECT_EQ(pic.bar_top(), bar);
        // The 15-row cases have indices 0 to 14, so selection 20 must leave the bar off while the
        // window stays at the end.
        EXPECT_EQ(bar.has_value(), c.selection < 15);
        // The rule's glyph at x 40, then the sort word one row below it and the legend two rows
        // further down.
        EXPECT_EQ(pic.read(40, row_y(c.rule_row), 1, light_blue), "\xE2\x94\x9C");
        EXPECT_EQ(pic.find(row_y(c.rule_row + 1), "SORT: POPULAR", grey), 56);
        EXPECT_EQ(pic.find(row_y(c.rule_row + 3), "* PLAYED NOW", grey), 56);
        // 25 cells: 12 for "* PLAYED NOW", three spaces, the star, and 9 for " FAVORITE".
        EXPECT_EQ(pic.read(56, row_y(c.rule_row + 3), 25, grey),
                  "* PLAYED NOW   " + star + " FAVORITE");
        if (c.selection == 10) pic.save("menu_rom_modules");
    }
}

// The text is read one cell past its end so that a trailing blank proves nothing further was
// drawn.
TEST(RomModulesScreen, ModuleRowFitsTitleVersionAndStageText) {
    // 30 characters; a row shows 29 of them, ending a cell before the favourite star, or
    // 27 less the stage text, ending two cells before it.
    const std::string title = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    const std::string shown = title.substr(0, 29);
    struct Case {
        const char* version;
        std::optional<std::uint32_t> progress;
        std::string text;
        const char* stage;  // empty: none
    };
    // Worked widths: with version 1.0 and no stage, "  V1.0" takes 6 of 29 cells and leaves 23
    // title characters. With STAGE 12 the budget is 27 - 8 = 19, so 13 title characters remain. A
    // 13-character version with STAGE 12 needs 16 cells and leaves 3 (<4), so it is dropped; a
    // 12-character one leaves exactly 4.
    const Case cases[] = {
        {"", std::nullopt, shown, ""},
        {"1.0", std::nullopt, "ABCDEFGHIJKLMNOPQRSTUVW  V1.0", ""},
        {"1.0", 12, "ABCDEFGHIJKLM  V1.0", "STAGE 12"},
        {"", 12, "ABCDEFGHIJKLMNOPQRS", "STAGE 12"},
        {"1.0", 3, "ABCDEFGHIJKLMN  V1.0", "STAGE 3"},
        // Stages beyond 99 show as 99.
        {"1.0", 150, "ABCDEFGHIJKLM  V1.0", "STAGE 99"},
        // A version that would leave fewer than four title characters is left out.
        {"12345678901234567890123456", std::nullopt, shown, ""},
        {"1234567890123", 12, "ABCDEFGHIJKLMNOPQRS", "STAGE 12"},
        {"123456789012", 12, "ABCD  V123456789012", "STAGE 12"},
    };
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.progress.value_or(0));
        auto menu = list({{"beef", title, "", c.version, "", false, false}}, 0);
        // Progress is keyed by module id, here "beef".
        if (c.progress) menu.settings.progress["beef"] = *c.progress;
        pic.draw(menu);
        // Five rows: the box's first row is 4, the module row the second.
        const std::int64_t y = 104;
        EXPECT_EQ(pic.read(80, y, c.text.size() + 1, white), c.text + " ");
        const std::string stage = c.stage;
        if (stage.empty()) {
            // Without progress, the 8 cells where "STAGE 12" would start at x 248 stay blank.
            EXPECT_EQ(pic.read(248, y, 8, grey), std::string(8, ' '));
        } else {
            // The stage text ends at x 312, so "STAGE 12" starts at 248 and "STAGE 3" at 256.
            const std::int64_t x = 312 - 8 * static_cast<std::int64_t>(stage.size());
            EXPECT_EQ(pic.read(x, y, stage.size() + 1, grey), stage + " ");
        }
    }
}

TEST(RomModulesScreen, PlayedNowAndFavouriteMarkers) {
    auto rows = module_rows(2);
    struct Case {
        const char* active;
        std::uint64_t selection;
        bool original_played;
        bool first_played;
    };
    // An empty active id marks ORIGINAL as played. "id01" marks GAME 01. "id0" matches no module,
    // so nothing is marked. Selection 3 is ADD SLV PREVIEW..., so none of the three checked rows
    // is highlighted.
    const Case cases[] = {{"", 0, true, false},
                          {"", 1, true, false},
                          {"id01", 1, false, true},
                          {"id0", 3, false, false}};
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " " << c.selection);
        auto menu = list(rows, c.selection);
        menu.active_module_id = c.active;
        // "original" among the favourites stars nothing; its progress does show.
        menu.settings.favorites = {"original", "id01"};
        menu.settings.progress = {{"original", 7}, {"id02", 40}};
        pic.draw(menu);
        const std::int64_t ys[] = {84, 96, 108};  // ORIGINAL, GAME 01, GAME 02
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const bool selected = k == c.selection;
            // Marks are drawn yellow, or black on the highlighted row.
            const auto mark = selected ? black : yellow;
            // GAME 02 is never the active module in these cases, so its mark is always blank.
            const bool played = k == 0 ? c.original_played : k == 1 && c.first_played;
            EXPECT_EQ(pic.read(68, ys[k], 1, mark), played ? "*" : " ");
            // Only GAME 01 gets the star, since it is the one listed module among the favourites.
            EXPECT_EQ(pic.read(320, ys[k], 1, mark), k == 1 ? star : " ");
        }
        // The stage text switches to dark grey on the highlighted row.
        const auto stage_colour = [&](std::size_t k) {
            return k == c.selection ? dark_grey : grey;
        };
        EXPECT_EQ(pic.find(84, "STAGE 7", stage_colour(0)), 256);
        // GAME 01 has no progress, so 9 cells from x 240 are blank in both stage colours.
        EXPECT_EQ(pic.read(240, 96, 9, grey) + pic.read(240, 96, 9, dark_grey),
                  std::string(18, ' '));
        EXPECT_EQ(pic.find(108, "STAGE 40", stage_colour(2)), 248);
        if (c.selection == 1 && c.first_played) pic.save("menu_rom_modules_markers");
    }
}

// The marker, the played-now mark and the row's text each keep a cell of their own: on the
// selected row, with the marker at its right-hand blink position, black columns stand between
// them.
TEST(RomModulesScreen, MarkerPlayedMarkAndTextDoNotTouch) {
    MenuPicture pic;
    // The extra draw argument 1 is the phase in which this test finds the marker at x 57 rather
    // than 56.
    pic.draw(list(module_rows(2), 0), 1);
    const std::int64_t y = 84;  // ORIGINAL, played
    EXPECT_EQ(pic.read(57, y, 1, black), marker);
    EXPECT_EQ(pic.read(68, y, 1, black), "*");
    EXPECT_EQ(pic.find(y, "ORIGINAL", black), 80);
    // A column counts as clear only when all 8 pixel rows of the text line keep the bar colour.
    const auto column_clear = [&](std::int64_t x) {
        for (std::int64_t py = y; py < y + 8; ++py) {
            if (pic.at(x, py) != yellow) return false;
        }
        return true;
    };
    // The marker spans x 57 to 64 and the mark starts at 68; the mark ends before the text at 80.
    EXPECT_TRUE(column_clear(66));  // between the marker and the mark
    EXPECT_TRUE(column_clear(77));  // between the mark and the text
    pic.save("menu_rom_modules_played_selected");
}

TEST(RomModulesScreen, SortWordAndAMessageInPlaceOfTheLegend) {
    MenuPicture pic;
    auto menu = list({}, 0);
    menu.settings.module_sort = ModuleSort::LastPlayed;
    menu.modules_notice =
        "could not add the module because the file is not a rom module archive at all, sorry";
    pic.draw(menu);
    EXPECT_EQ(pic.find(row_y(15), "SORT: LAST PLAYED", grey), 56);
    EXPECT_EQ(pic.read(56, row_y(17), 33, yellow), "COULD NOT ADD THE MODULE BECAUSE ");
    EXPECT_EQ(pic.read(56, row_y(18), 29, yellow), "THE FILE IS NOT A ROM MODULE ");
    EXPECT_FALSE(pic.line_has(row_y(19) + 1, yellow));
    EXPECT_FALSE(pic.line_has(row_y(17) + 1, grey));
    pic.save("menu_rom_modules_message");

    // Clearing the notice and switching the sort must redraw the sort word from the new setting.
    menu.modules_notice.reset();
    menu.settings.module_sort = ModuleSort::Name;
    pic.draw(menu);
    EXPECT_EQ(pic.find(row_y(15), "SORT: NAME", grey), 56);
}

namespace {

// What the ROM MODULE page shows.
struct Page {
    // Rows follow from top: name at top + 3, info at top + 5, description from top + 7, warning
    // one row after the description, the rule two rows after that when there is a warning, and
    // actions from the next row on, two rows apart.
    std::int64_t top = 0;  // the box's first row
    std::string name;
    std::string info;  // empty: no info line
    std::vector<std::string> description;
    std::string warning;  // empty: none
    std::vector<std::string> actions;
};

struct PageCase {
    std::string what;
    std::vector<ModuleRow> rows;
    std::optional<std::uint64_t> detail;  // none: the original game
    std::string active;
    std::vector<std::string> favorites;
    Page page;
};

std::vector<PageCase> page_cases() {
    // One description line and no warning put the original's rule at row 14 and its actions at
    // rows 15 and 17.
    const Page original{5, "ORIGINAL", "", {"THE ORIGINAL C64 GAME"}, "", {"PLAYED NOW", "BACK"}};
    Page original_not_played = original;
    // When another module is active the original is offered for play instead of marked as played
    // now.
    original_not_played.actions[0] = "PLAY";

    // 8 lines of 30 characters, each ending in its number; the page shows the first six.
    std::string long_text;
    std::vector<std::string> six_lines;
    for (char line = '1'; line <= '8'; ++line) {
        const std::string words = std::string(29, 'W') + line;
        long_text += words + " ";
        if (line <= '6') six_lines.push_back(words);
    }
    const ModuleRow quiet{"id01", "QUIET", "ME", "", "", false, false};
    const ModuleRow small{"id01", "SMALL", "", "2", "A SMALL HACK", true, false};
    // A preview that also changes code.
    const ModuleRow big{"id01", "BIG", "SOMEONE", "1.1", long_text, true, true};

    // "detail out of range" points at index 7 of one row and expects the original's page. The
    // active module ("one line, played") gets no REMOVE action. Only a row whose last two flags
    // are both set gets the longer warning.
    return {
        {"original", {}, std::nullopt, "", {}, original},
        {"original while a module plays", {}, std::nullopt, "id01", {}, original_not_played},
        {"detail out of range", {quiet}, 7, "", {}, original},
        {"no description",
         {quiet},
         0,
         "",
         {},
         {3, "QUIET", "BY ME", {}, "", {"PLAY", "FAVORITE: OFF", "REMOVE", "BACK"}}},
        {"one line, played",
         {small},
         0,
         "id01",
         {"id01"},
         {3,
          "SMALL",
          "V2",
          {"A SMALL HACK"},
          "MAY NOT PLAY AS INTENDED",
          {"PLAYED NOW", "FAVORITE: ON", "BACK"}}},
        // Everything at its largest: the box starts a row above the display area.
        {"largest",
         {big},
         0,
         "",
         {"id01"},
         {-1,
          "BIG",
          "BY SOMEONE  V1.1",
          six_lines,
          "NO WIDESCREEN OR NETWORK",
          {"PLAY", "FAVORITE: ON", "REMOVE", "BACK"}}},
    };
}

// Centres text across 304 pixels starting at x 40; "ORIGINAL" gives 40 + (304 - 64) / 2 = 160, and
// "BY ME" gives 40 + 264 / 2 = 172.
std::int64_t centred(const std::string& text) {
    return 40 + (304 - 8 * static_cast<std::int64_t>(text.size())) / 2;
}

}  // namespace

TEST(RomModuleScreen, PageLayoutFollowsItsTextsAndActions) {
    MenuPicture pic;
    for (const auto& c : page_cases()) {
        SCOPED_TRACE(c.what);
        MenuState menu;
        menu.screen = MenuScreen::RomModule;
        menu.module_rows = c.rows;
        menu.module_detail = c.detail;
        menu.active_module_id = c.active;
        menu.settings.favorites = c.favorites;
        pic.draw(menu, 1);
        const Page& page = c.page;
        EXPECT_EQ(pic.find(8 * page.top + 44, "ROM MODULE", black), 152);
        EXPECT_EQ(pic.find(row_y(page.top + 3), page.name, yellow), centred(page.name));
        if (!page.info.empty()) {
            EXPECT_EQ(pic.find(row_y(page.top + 5), page.info, grey), centred(page.info));
        } else {
            EXPECT_FALSE(pic.line_has(row_y(page.top + 5) + 1, grey));
        }
        const auto d = static_cast<std::int64_t>(page.description.size());
        for (std::int64_t k = 0; k < d; ++k) {
            const auto& line = page.description[static_cast<std::size_t>(k)];
            EXPECT_EQ(pic.find(row_y(page.top + 7 + k), line, white), 56);
        }
        // A warning takes its own row plus a blank one, pushing the rule and actions down by two
        // rows.
        const std::int64_t g = page.warning.empty() ? 0 : 1;
        if (g == 1) {
            EXPECT_EQ(pic.find(row_y(page.top + 8 + d), page.warning, yellow),
                      centred(page.warning));
        }
        // For "largest": top -1, six description lines and a warning put the rule at row 15 and
        // the first action at row 16.
        EXPECT_EQ(pic.read(40, row_y(page.top + 8 + d + 2 * g), 1, light_blue), "\xE2\x94\x9C");
        const std::int64_t first_y = row_y(page.top + 9 + d + 2 * g);
        for (std::size_t k = 0; k < page.actions.size(); ++k) {
            const std::int64_t y = first_y + 16 * static_cast<std::int64_t>(k);
            // The first action is highlighted because the selection defaults to it.
            EXPECT_EQ(pic.find(y, page.actions[k], k == 0 ? black : white), 72) << page.actions[k];
        }
        EXPECT_FALSE(
            pic.line_has(first_y + 16 * static_cast<std::int64_t>(page.actions.size()), white));
        EXPECT_EQ(pic.bar_top(), first_y - 1);
        EXPECT_EQ(pic.read(57, first_y, 1, black), marker);
        if (page.top == -1) {
            EXPECT_EQ(pic.at(100, 31), light_blue);  // the top edge, above the display area
            pic.save("menu_rom_module_largest");
        }
        if (c.what == "one line, played") pic.save("menu_rom_module");
    }
}

TEST(RomModuleScreen, SelectionBeyondTheActionsHighlightsNothing) {
    MenuState menu;
    menu.screen = MenuScreen::RomModule;
    // Selection 2 is one past the original's last action.
    menu.selection = 2;  // the original game has two actions
    MenuPicture pic;
    pic.draw(menu);
    EXPECT_EQ(pic.bar_top(), std::nullopt);
    EXPECT_EQ(pic.find(row_y(15), "PLAYED NOW", white), 72);
    EXPECT_EQ(pic.find(row_y(17), "BACK", white), 72);
}

TEST(RemoveModuleScreen, QuestionButtonsAndTitleInBothViews) {
    struct Case {
        hints::Area view;
        std::int64_t top;
    };
    // The box's top row depends on the view: 7 in the full frame, 6 in the play area, and 8 in the
    // area starting 16 pixels down.
    const Case cases[] = {{hints::full_frame, 7}, {play_area, 6}, {{0, 16, 384, 240}, 8}};
    MenuPicture pic;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        for (const std::uint64_t selection : {0u, 1u}) {
            MenuState menu;
            menu.screen = MenuScreen::RemoveConfirm;
            menu.module_rows = {
                {"id01", "A TITLE LONGER THAN TWENTY-SIX CHARACTERS", "", "", "", false, false}};
            menu.module_detail = 0;
            menu.selection = selection;
            pic.draw(menu, 0, c.view);
            // Corners at x 72 and x 304, ten rows apart, fix the box's size in every view.
            EXPECT_EQ(pic.read(72, row_y(c.top), 1, light_blue), top_left);
            EXPECT_EQ(pic.read(304, row_y(c.top + 10), 1, light_blue), "\xE2\x94\x98");
            EXPECT_EQ(pic.at(200, row_y(c.top) + 9), blue);  // no title band
            // Question, YES and NO sit two rows apart, and the bar and marker follow the selection
            // onto YES or NO.
            EXPECT_EQ(pic.find(row_y(c.top + 2), "REMOVE THIS MODULE?", white), 116);
            EXPECT_EQ(pic.find(row_y(c.top + 4), "YES", selection == 0 ? black : white), 180);
            EXPECT_EQ(pic.find(row_y(c.top + 6), "NO", selection == 1 ? black : white), 184);
            EXPECT_EQ(pic.bar_top(),
                      row_y(c.top + 4 + 2 * static_cast<std::int64_t>(selection)) - 1);
            EXPECT_EQ(
                pic.read(88, row_y(c.top + 4 + 2 * static_cast<std::int64_t>(selection)), 1, black),
                marker);
            // The module title is cut to its first 26 characters and drawn in grey two rows below
            // NO.
            EXPECT_EQ(pic.find(row_y(c.top + 8), "A TITLE LONGER THAN TWENTY", grey), 88);
            if (c.top == 7 && selection == 1) pic.save("menu_remove_module");
        }
    }
    // Without a module to name, the title line stays empty.
    MenuState menu;
    menu.screen = MenuScreen::RemoveConfirm;
    // Detail 3 points at no row, since the list is empty.
    menu.module_detail = 3;
    pic.draw(menu);
    // The default view gives top 7, so the title line would be row 15.
    EXPECT_FALSE(pic.line_has(row_y(15) + 1, grey));
}
