// The main screens and the tail every menu screen shares, read back at exact pixels: the boxes
// of MAIN MENU and PAUSED with their notes, QUIT GAME?, RESULT, the controls strip from the
// bindings, and the version, message, update line and hint bar under every screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "menu_draw/fixture.hpp"
#include "morvi/app/bindings.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/title.hpp"
#include "morvi/testkit/frame_text.hpp"
#include "morvi/testkit/png.hpp"
#include "morvi/testkit/store.hpp"

namespace {

using namespace menu_test;
using namespace screen_frame;
using testkit::paper;

// The text lines of the hint bar and of the controls strip above it.
std::int64_t bar_text_y(const hints::Area& view) {
    return view == hints::full_frame ? 245 : view.y + view.h - 12;
}
std::int64_t strip_text_y(const hints::Area& view) {
    return view == hints::full_frame ? 224 : view.y + view.h - 28;
}

// What one frame is drawn from: the menu, the controls and the rest of the context.
struct Scene {
    MenuState menu;
    Bindings bindings;
    ScoreTable scores;
    unsigned blink = 0;
    hints::Area view = hints::full_frame;
    bool using_controller = false;
    ControllerFamily family = ControllerFamily::Xbox;

    MenuDrawContext context() const {
        return {bindings, scores, std::nullopt, blink, view, using_controller, family};
    }
    // The screen and the tail over a frame of paper, without a background.
    Framebuffer draw() const {
        auto fb = testkit::filled_frame();
        menu_draw::draw_menu(fb.view(), menu, context());
        return fb;
    }
};

void write_picture(const Framebuffer& fb, const std::string& name) {
    const auto written =
        testkit::write_png(testkit::picture_folder() / (name + ".png"), fb.pixels, 384, 272);
    EXPECT_TRUE(written.has_value()) << name;
}

SavedGameRow one_player_game() { return {3, 4500, 0, 1, 0}; }
// Stage 7, the first player 1200 points and the second 950, the second in play.
SavedGameRow two_player_game() { return {7, 950, 1200, 2, 1}; }

// The labels of the main screen's items, each read where its row puts it.
std::vector<std::string> item_texts(const Framebuffer& fb, std::int64_t x, std::int64_t top,
                                    std::int64_t pitch, const std::vector<std::string>& labels,
                                    std::size_t selected) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto y = top + pitch * static_cast<std::int64_t>(i);
        texts.push_back(read(fb, x, y, labels[i].size(), i == selected ? black : white));
    }
    return texts;
}

const std::vector<std::string> title_labels{"1 PLAYER",    "2 PLAYERS", "NETWORK", "ROM MODULES",
                                            "HIGH SCORES", "CONTROLS",  "OPTIONS", "QUIT"};

}  // namespace

// The box of the title menu grows into the compact layout with a divider once saved games are
// offered, and starts a row higher when there are ten items.
struct TitleCase {
    std::vector<SavedGameRow> saved;
    std::uint64_t selection;
    std::int64_t column, row, height, pitch;
    std::optional<std::int64_t> divider_row;
    std::string note;
};

TEST(MainMenuDraw, TitleBoxItemsDividerAndNoteFollowTheSavedGames) {
    const std::vector<TitleCase> cases = {
        {{}, 0, 10, 1, 20, 16, std::nullopt, ""},
        {{one_player_game()}, 0, 5, 1, 21, 12, 18, "STAGE 03  SCORE 004500"},
        {{one_player_game()}, 1, 5, 1, 21, 12, 18, "REPLACES THE SAVED GAME"},
        {{one_player_game()}, 2, 5, 1, 21, 12, 18, ""},  // 2 PLAYERS: no two-player game
        {{one_player_game(), two_player_game()}, 1, 5, 0, 22, 12, 19, "STAGE 07  001200 / 000950"},
        {{one_player_game(), two_player_game()}, 3, 5, 0, 22, 12, 19, "REPLACES THE SAVED GAME"},
        {{one_player_game(), two_player_game()}, 4, 5, 0, 22, 12, 19, ""},  // NETWORK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved.size() << " saved, row " << c.selection);
        Scene scene;
        scene.menu.saved_games = c.saved;
        scene.menu.selection = c.selection;
        scene.blink = 1;
        const auto fb = scene.draw();

        auto labels = title_labels;
        for (auto it = c.saved.rbegin(); it != c.saved.rend(); ++it) {
            labels.insert(labels.begin(),
                          it->players == 2 ? "CONTINUE 2 PLAYERS" : "CONTINUE 1 PLAYER");
        }
        const std::int64_t x = 8 * c.column + 64;
        const std::int64_t top = 8 * c.row + 60;
        EXPECT_EQ(item_texts(fb, x, top, c.pitch, labels, c.selection), labels);
        // The selected row's bar and marker (one pixel right on the odd blink phase).
        const std::int64_t y = top + c.pitch * static_cast<std::int64_t>(c.selection);
        EXPECT_EQ(read(fb, x - 16 + 1, y, 1, black), marker);
        EXPECT_EQ(at(fb, 8 * c.column + 40, y - 1), yellow);
        EXPECT_EQ(at(fb, 8 * c.column + 40 + 8 * (40 - 2 * c.column) - 17, y + 8), yellow);
        // The box from its top-left corner to its bottom-left corner, with its title.
        EXPECT_EQ(read(fb, 8 * c.column + 32, 8 * c.row + 36, 1, light_blue), top_left);
        EXPECT_EQ(read(fb, 8 * c.column + 32, 8 * (c.row + c.height - 1) + 36, 1, light_blue),
                  bottom_left);
        EXPECT_TRUE(find(fb, 8 * c.row + 44, "MAIN MENU", black).has_value());
        if (c.divider_row) {
            const std::int64_t dy = 8 * *c.divider_row + 36;
            EXPECT_EQ(read(fb, 8 * c.column + 32, dy, 1, light_blue), left_tee);
            EXPECT_EQ(read(fb, 8 * (40 - c.column - 1) + 32, dy, 1, light_blue), right_tee);
            EXPECT_EQ(read(fb, 8 * c.column + 48, dy + 8, 26, grey),
                      c.note + std::string(26 - c.note.size(), ' '));
        } else {
            for (std::int64_t row = c.row + 1; row < c.row + c.height - 1; ++row) {
                EXPECT_EQ(read(fb, 8 * c.column + 32, 8 * row + 36, 1, light_blue), "\xE2\x94\x82");
            }
        }
    }
}

TEST(MainMenuDraw, TitleMenuShowsTheVersionAndTheRunningModule) {
    Scene scene;
    const std::string long_title = "A VERY LONG TITLE OF A HACK THAT GOES ON";
    scene.menu.module_rows = {{"00000000000000aa", "OTHER", "", "", "", false, false},
                              {"0123456789abcdef", long_title, "", "", "", false, false}};
    scene.menu.active_module_id = "0123456789abcdef";
    const auto fb = scene.draw();
    EXPECT_EQ(find(fb, 245, "V0.6.1", grey), 320);
    // "ROM MODULE: " and the title, 40 characters in all, centred on the frame.
    EXPECT_EQ(read(fb, 32, 14, 40, grey), ("ROM MODULE: " + long_title).substr(0, 40));

    scene.menu.active_module_id = "ffffffffffffffff";  // not among the rows
    EXPECT_EQ(read(scene.draw(), 32, 14, 40, grey), std::string(40, ' '));
}

// PAUSED widens its box for a note only when there is something to warn about, and centres it
// in the rows above the hint bar of the view.
struct PausedCase {
    bool restart_stage, restart_game, session, save_on_quit;
    std::uint64_t selection;
    hints::Area view;
    std::int64_t column, row;
    std::optional<std::int64_t> divider_row;
    std::string note;
    std::vector<std::string> labels;
};

TEST(MainMenuDraw, PausedBoxAndNoteFollowWhatTheGameWouldLose) {
    const std::vector<std::string> plain{"RESUME", "CONTROLS", "OPTIONS", "QUIT TO TITLE"};
    const std::vector<std::string> restarts{"RESUME",   "RESTART STAGE", "RESTART GAME",
                                            "CONTROLS", "OPTIONS",       "QUIT TO TITLE"};
    const std::vector<PausedCase> cases = {
        // A network game without restarts that closing would not save: the narrow box.
        {false, true, true, false, 0, hints::full_frame, 10, 6, std::nullopt, "", plain},
        {false, true, true, false, 0, play_area, 10, 5, std::nullopt, "", plain},
        // A local game that closing would save.
        {false, false, false, true, 0, hints::full_frame, 6, 5, 16, "CLOSING SAVES THE GAME",
         plain},
        {false, false, false, true, 1, hints::full_frame, 6, 5, 16, "", plain},
        {true, true, false, false, 1, hints::full_frame, 6, 3, 18, "COSTS A LIFE", restarts},
        {true, true, false, false, 2, hints::full_frame, 6, 3, 18, "THIS GAME IS LOST", restarts},
        {true, true, false, false, 0, hints::full_frame, 6, 3, 18, "", restarts},
        {true, true, false, false, 2, play_area, 6, 2, 17, "THIS GAME IS LOST", restarts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.selection << " view h " << c.view.h << " note " << c.note);
        Scene scene;
        scene.menu = MenuState::paused_menu();
        scene.menu.restart_stage_allowed = c.restart_stage;
        scene.menu.restart_game_allowed = c.restart_game;
        scene.menu.session_active = c.session;
        scene.menu.save_on_quit = c.save_on_quit;
        scene.menu.selection = c.selection;
        scene.view = c.view;
        const auto fb = scene.draw();

        EXPECT_EQ(item_texts(fb, 8 * c.column + 64, 8 * c.row + 60, 16, c.labels, c.selection),
                  c.labels);
        EXPECT_EQ(read(fb, 8 * c.column + 32, 8 * c.row + 36, 1, light_blue), top_left);
        EXPECT_TRUE(find(fb, 8 * c.row + 44, "PAUSED", black).has_value());
        if (c.divider_row) {
            const std::int64_t dy = 8 * *c.divider_row + 36;
            EXPECT_EQ(read(fb, 8 * c.column + 32, dy, 1, light_blue), left_tee);
            EXPECT_EQ(read(fb, 8 * c.column + 48, dy + 8, 24, grey),
                      c.note + std::string(24 - c.note.size(), ' '));
        } else {
            EXPECT_EQ(read(fb, 8 * c.column + 32, 8 * (c.row + 11) + 36, 1, light_blue),
                      bottom_left);
        }
        // Only the title menu carries the version.
        EXPECT_FALSE(find(fb, bar_text_y(c.view), "V0.6.1", grey).has_value());
    }
}

TEST(MainMenuDraw, BackgroundsAreTheTitlePictureTheDimmedGameOrBlack) {
    testkit::install_game();
    auto title = testkit::filled_frame();
    framebuffer::draw_title_picture(title.view());

    Scene scene;
    auto fb = testkit::filled_frame(white);
    menu_draw::draw_menu_frame(fb.view(), scene.menu, scene.context());
    // Outside the box and above the strip the picture shows as it is.
    for (const auto& [x, y] :
         std::array<std::pair<int, int>, 4>{{{40, 40}, {100, 150}, {340, 200}, {0, 0}}}) {
        EXPECT_EQ(at(fb, x, y), at(title, x, y)) << x << "," << y;
    }
    write_picture(fb, "menu_main_title");

    // Over a game (white here) PAUSED and QUIT GAME? dim it; RESULT clears to black.
    for (const auto screen : {MenuScreen::Main, MenuScreen::QuitConfirm, MenuScreen::Result}) {
        scene.menu = MenuState::paused_menu();
        scene.menu.screen = screen;
        fb = testkit::filled_frame(white);
        menu_draw::draw_menu_frame(fb.view(), scene.menu, scene.context());
        EXPECT_EQ(at(fb, 4, 4), screen == MenuScreen::Result ? black : dark_grey);
    }
}

TEST(QuitGameDraw, QuestionChoicesAndConsequenceInBothViews) {
    struct Case {
        hints::Area view;
        bool session;
        std::uint64_t selection;
        std::int64_t row;
    };
    for (const auto& c : {Case{hints::full_frame, false, 1, 7}, Case{hints::full_frame, true, 0, 7},
                          Case{play_area, false, 0, 6}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " session " << c.session);
        Scene scene;
        scene.menu = MenuState::paused_menu();
        scene.menu.screen = MenuScreen::QuitConfirm;
        scene.menu.session_active = c.session;
        scene.menu.selection = c.selection;
        scene.view = c.view;
        const auto fb = scene.draw();
        const std::int64_t top = 8 * c.row;
        EXPECT_EQ(read(fb, 72, top + 36, 1, light_blue), top_left);
        EXPECT_EQ(read(fb, 152, top + 52, 10, white), "QUIT GAME?");
        EXPECT_EQ(read(fb, 180, top + 68, 3, c.selection == 0 ? black : white), "YES");
        EXPECT_EQ(read(fb, 184, top + 84, 2, c.selection == 1 ? black : white), "NO");
        const std::int64_t bar_y = top + (c.selection == 0 ? 68 : 84);
        EXPECT_EQ(at(fb, 80, bar_y - 1), yellow);
        EXPECT_EQ(at(fb, 303, bar_y + 8), yellow);
        EXPECT_EQ(read(fb, 88, bar_y, 1, black), marker);
        if (c.session) {
            EXPECT_EQ(read(fb, 96, top + 100, 24, grey), "THE OTHER PLAYER IS TOLD");
        } else {
            EXPECT_EQ(read(fb, 128, top + 100, 16, grey), "THE GAME IS LOST");
        }
        // No controls strip under the question.
        EXPECT_FALSE(find(fb, strip_text_y(c.view), "MOVE", white).has_value());
    }
}

TEST(ResultDraw, WinnerRowCappedNumbersCentredTextAndRule) {
    Scene scene;
    scene.menu.screen = MenuScreen::Result;
    scene.menu.result = TwoPlayerResult{
        0, 0, {ScoreEntry{"MORVI", 1234567, 120}, ScoreEntry{"FENLA", 5000, 3}}, "MORVI WINS"};
    scene.blink = 1;
    auto fb = scene.draw();
    EXPECT_EQ(read(fb, 80, 92, 4, grey), "NAME");
    EXPECT_EQ(read(fb, 200, 92, 5, grey), "SCORE");
    EXPECT_EQ(read(fb, 264, 92, 5, grey), "STAGE");
    EXPECT_EQ(read(fb, 40, 100, 1, light_blue), left_tee);
    EXPECT_EQ(read(fb, 48, 100, 1, light_blue), "\xE2\x94\x80");
    EXPECT_EQ(read(fb, 336, 100, 1, light_blue), right_tee);
    // The winner on the bar in black, the other in white; numbers end at x 240 and 304.
    EXPECT_EQ(read(fb, 80, 116, 5, black), "MORVI");
    EXPECT_EQ(read(fb, 192, 116, 6, black), "999999");
    EXPECT_EQ(read(fb, 288, 116, 2, black), "99");
    EXPECT_EQ(read(fb, 57, 116, 1, black), marker);
    EXPECT_EQ(at(fb, 48, 115), yellow);
    EXPECT_EQ(at(fb, 335, 124), yellow);
    EXPECT_EQ(read(fb, 80, 132, 5, white), "FENLA");
    EXPECT_EQ(read(fb, 208, 132, 4, white), "5000");
    EXPECT_EQ(read(fb, 296, 132, 1, white), "3");
    EXPECT_EQ(read(fb, 40 + (304 - 80) / 2, 156, 10, yellow), "MORVI WINS");
    EXPECT_EQ(read(fb, 108, 172, 21, grey), "THE HIGHER SCORE WINS");
    EXPECT_TRUE(find(fb, 76, "RESULT", black).has_value());

    // A draw: both rows white, no bar, no marker.
    scene.menu.result =
        TwoPlayerResult{1,
                        std::nullopt,
                        {ScoreEntry{"MORVI", 5000, 3}, ScoreEntry{"FENLA", 5000, 3}},
                        "A DRAW AT STAGE 3"};
    fb = scene.draw();
    EXPECT_EQ(read(fb, 80, 116, 5, white), "MORVI");
    EXPECT_EQ(read(fb, 80, 132, 5, white), "FENLA");
    EXPECT_EQ(at(fb, 48, 115), blue);
    EXPECT_EQ(read(fb, 57, 116, 1, black), " ");
    EXPECT_EQ(read(fb, 40 + (304 - 136) / 2, 156, 17, yellow), "A DRAW AT STAGE 3");
    EXPECT_EQ(read(fb, 100, 172, 23, grey), "THE FURTHEST STAGE WINS");

    // Without a result only the tail is drawn.
    scene.menu.result.reset();
    fb = scene.draw();
    EXPECT_EQ(at(fb, 40, 68), paper);
    EXPECT_EQ(at(fb, 192, 150), paper);
}

namespace {

// The strip drawn by hand: the black band and the items centred on it.
Framebuffer expected_strip(const Framebuffer& drawn, const hints::Area& view,
                           const std::vector<HintItem>& items) {
    auto fb = drawn;
    const bool full = view == hints::full_frame;
    const std::int64_t top = full ? 220 : view.y + view.h - 32;
    const std::uint64_t gap = full ? 16 : 8;
    framebuffer::fill_rect(fb.view(), view.x, top, view.w, 16, black);
    const auto total = static_cast<std::int64_t>(hints::measure_hints(items, gap));
    hints::draw_hint_items(fb.view(), view.x + (view.w - total) / 2, top + 4, items, gap);
    return fb;
}

HintItem glyph_item(const ButtonLabel& label, std::string word) {
    return {{hints::Glyph{label}}, std::move(word)};
}

}  // namespace

TEST(ControlsStripDraw, KeyboardItemsFromTheFirstFilledSlots) {
    Scene scene;
    scene.menu.selection = 99;  // no item selected: nothing but the strip changes between cases
    auto fb = scene.draw();
    // Defaults: left and right arrows, space, X and C.
    EXPECT_EQ(read(fb, 40, 224, 3, black), "L/R");
    EXPECT_EQ(find(fb, 224, "MOVE", white), 74);
    EXPECT_EQ(find(fb, 224, "SPACE", black), 126);
    EXPECT_EQ(find(fb, 224, "JUMP", white), 176);
    EXPECT_TRUE(find(fb, 224, "FIRE", white).has_value());
    EXPECT_TRUE(find(fb, 224, "ITEM", white).has_value());
    write_picture(fb, "menu_strip_keys");

    // The first slot emptied: the second one names the action.
    scene.bindings.keys[static_cast<std::size_t>(Action::Jump)][0].reset();
    EXPECT_TRUE(find(scene.draw(), 224, "UP", black).has_value());

    // Only a right key: MOVE with its full name; no item key: no ITEM.
    scene.bindings.keys[static_cast<std::size_t>(Action::Left)] = {};
    scene.bindings.keys[static_cast<std::size_t>(Action::Item)] = {};
    fb = scene.draw();
    EXPECT_TRUE(find(fb, 224, "RIGHT", black).has_value());
    EXPECT_FALSE(find(fb, 224, "ITEM", white).has_value());

    // Nothing bound: the band alone.
    for (auto& slots : scene.bindings.keys) slots = {};
    fb = scene.draw();
    for (std::int64_t y = 220; y < 236; ++y) {
        for (std::int64_t x = 0; x < 384; ++x) ASSERT_EQ(at(fb, x, y), black) << x << "," << y;
    }
    EXPECT_EQ(at(fb, 0, 219), paper);
    write_picture(fb, "menu_strip_empty");
}

TEST(ControlsStripDraw, ControllerGlyphsMergeTheTwoDirections) {
    Scene scene;
    scene.menu.selection = 99;
    scene.using_controller = true;
    scene.family = ControllerFamily::PlayStation;
    using hints::Face;
    const auto fam = scene.family;
    auto fb = scene.draw();
    // The d-pad's left and right in one glyph, then B, A and Y.
    EXPECT_EQ(fb.pixels,
              expected_strip(fb, hints::full_frame,
                             {glyph_item(hints::Dpad{hints::dir_left | hints::dir_right}, "MOVE"),
                              glyph_item(Face{fam, 1}, "JUMP"), glyph_item(Face{fam, 0}, "FIRE"),
                              glyph_item(Face{fam, 3}, "ITEM")})
                  .pixels);
    write_picture(fb, "menu_strip_dpad");

    // The left stick's two pushes merge as well; a d-pad left with a stick right stays two.
    auto& left = scene.bindings.pads[static_cast<std::size_t>(Action::Left)];
    auto& right = scene.bindings.pads[static_cast<std::size_t>(Action::Right)];
    left[0] = {};
    right[0] = {};
    fb = scene.draw();
    const auto tail =
        std::vector<HintItem>{glyph_item(Face{fam, 1}, "JUMP"), glyph_item(Face{fam, 0}, "FIRE"),
                              glyph_item(Face{fam, 3}, "ITEM")};
    auto items = tail;
    items.insert(items.begin(),
                 glyph_item(hints::Stick{0, hints::dir_left | hints::dir_right}, "MOVE"));
    EXPECT_EQ(fb.pixels, expected_strip(fb, hints::full_frame, items).pixels);

    left[0] = {PadKind::Button, SDL_CONTROLLER_BUTTON_DPAD_LEFT};
    fb = scene.draw();
    items = tail;
    items.insert(items.begin(), HintItem{{hints::Glyph{hints::Dpad{hints::dir_left}},
                                          hints::Glyph{hints::Stick{0, hints::dir_right}}},
                                         "MOVE"});
    EXPECT_EQ(fb.pixels, expected_strip(fb, hints::full_frame, items).pixels);

    // Neither direction bound: no MOVE.
    left = {};
    right = {};
    fb = scene.draw();
    EXPECT_EQ(fb.pixels, expected_strip(fb, hints::full_frame, tail).pixels);
}

TEST(ControlsStripDraw, PlayAreaBandSitsAboveTheBarAndDropsTrailingItems) {
    Scene scene;
    scene.menu = MenuState::paused_menu();
    scene.menu.selection = 99;
    scene.view = play_area;
    auto fb = scene.draw();
    // The four default items take 288 of the 296 pixels with 8-pixel gaps.
    EXPECT_EQ(find(fb, 208, "MOVE", white), 48 + 38);
    EXPECT_TRUE(find(fb, 208, "ITEM", white).has_value());
    EXPECT_EQ(at(fb, 40, 204), black);
    EXPECT_EQ(at(fb, 343, 219), black);
    EXPECT_EQ(at(fb, 39, 210), paper);
    EXPECT_EQ(at(fb, 344, 210), paper);

    // A longer item key leaves no room for ITEM, which goes first.
    scene.bindings.keys[static_cast<std::size_t>(Action::Item)][0] = SDLK_KP_ENTER;
    fb = scene.draw();
    EXPECT_TRUE(find(fb, 208, "FIRE", white).has_value());
    EXPECT_FALSE(find(fb, 208, "ITEM", white).has_value());
    write_picture(fb, "menu_strip_play_area");
}

// The bottom panel: the message first, then the update line of the title menu, else the strip
// on the main screens.
TEST(MenuTail, MessageIsFilteredCutToTheViewAndEmptiesTheBarOutsideTheFullFrame) {
    const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMN";
    Scene scene;
    scene.menu.notice = fifty;
    auto fb = scene.draw();
    // 40 characters, panel 336 wide from x 24, text 8 in and 2 down from the top at 224.
    EXPECT_EQ(read(fb, 32, 226, 40, yellow), fifty.substr(0, 40));
    EXPECT_EQ(at(fb, 24, 226), light_blue);
    EXPECT_EQ(read(fb, 352, 226, 1, yellow), " ");
    EXPECT_TRUE(find(fb, 245, "SELECT", white).has_value());
    EXPECT_FALSE(find(fb, 224, "MOVE", white).has_value());  // no strip under a message
    write_picture(fb, "menu_message_full");

    scene.view = play_area;
    fb = scene.draw();
    // 34 characters in the play area, the panel from x 48 with its top at 222.
    EXPECT_EQ(read(fb, 56, 224, 34, yellow), fifty.substr(0, 34));
    EXPECT_EQ(at(fb, 48, 224), light_blue);
    EXPECT_FALSE(find(fb, 224, "SELECT", white).has_value());
    EXPECT_FALSE(find(fb, 224, "MOVE", white).has_value());

    scene.view = hints::full_frame;
    scene.menu.notice = "NO FILE \xC3\xA9~ HERE";
    fb = scene.draw();
    EXPECT_TRUE(find(fb, 226, "NO FILE ?? HERE", yellow).has_value());
}

TEST(MenuTail, SoundDeviceNoticeOnlyWhereVolumesAreSet) {
    for (const auto screen : {MenuScreen::Options, MenuScreen::Sound, MenuScreen::Video}) {
        SCOPED_TRACE(static_cast<int>(screen));
        Scene scene;
        scene.menu.screen = screen;
        scene.menu.sound_device = false;
        const bool shown = screen != MenuScreen::Video;
        EXPECT_EQ(read(scene.draw(), 108, 226, 21, yellow),
                  shown ? "NO SOUND DEVICE FOUND" : std::string(21, ' '));
        scene.menu.sound_device = true;
        EXPECT_EQ(read(scene.draw(), 108, 226, 21, yellow), std::string(21, ' '));
    }
}

TEST(MenuTail, UpdateLineOnTheTitleMenuNamesTheKeyOfTheDevice) {
    struct Case {
        UpdateStatus status;
        bool controller;
        bool in_game;
        std::optional<std::string> notice;
        std::string shown;  // empty: the strip instead of a panel
    };
    const std::string reason(40, 'R');
    const std::vector<Case> cases = {
        {update_status::NewVersion{"0.7.0"},
         false,
         false,
         {},
         "NEW VERSION 0.7.0 - PRESS U TO UPDATE"},
        {update_status::NewVersion{"0.7.0"},
         true,
         false,
         {},
         "NEW VERSION 0.7.0 - PRESS X TO UPDATE"},
        {update_status::Updated{}, false, false, {}, "UPDATED - RESTART THE GAME"},
        {update_status::Failed{reason},
         false,
         false,
         {},
         ("UPDATE FAILED - " + reason).substr(0, 46)},
        {update_status::NewVersion{"0.7.0"}, false, false, "SAVED", "SAVED"},
        {update_status::NewVersion{"0.7.0"}, false, true, {}, ""},
        {update_status::Checking{}, false, false, {}, ""},
        {update_status::UpToDate{}, false, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Scene scene;
        scene.menu.update_status = c.status;
        scene.menu.in_game = c.in_game;
        scene.menu.notice = c.notice;
        scene.menu.selection = 99;
        scene.using_controller = c.controller;
        const auto fb = scene.draw();
        if (c.shown.empty()) {
            EXPECT_EQ(at(fb, 0, 220), black);  // the strip's band
            EXPECT_FALSE(find(fb, 226, "UP", yellow).has_value());
        } else {
            const auto k = static_cast<std::int64_t>(c.shown.size());
            const std::int64_t width = std::min<std::int64_t>(8 * k + 16, 384);
            EXPECT_EQ(read(fb, (384 - width) / 2 + 8, 226, c.shown.size(), yellow), c.shown);
        }
    }
}

// Each main screen for a person to look at, over the test game's picture.
TEST(MainMenuDraw, PicturesOfTheMainScreens) {
    testkit::install_game();
    auto game = testkit::filled_frame();
    framebuffer::draw_title_picture(game.view());

    const auto picture = [&](Scene scene, const std::string& name, bool over_game) {
        auto fb = over_game ? game : testkit::filled_frame();
        menu_draw::draw_menu_frame(fb.view(), scene.menu, scene.context());
        write_picture(fb, name);
    };
    Scene scene;
    scene.menu.saved_games = {one_player_game()};
    picture(scene, "menu_main_one_saved", false);
    scene.menu.saved_games.push_back(two_player_game());
    scene.menu.selection = 1;
    scene.blink = 1;
    picture(scene, "menu_main_two_saved", false);

    scene = {};
    scene.menu = MenuState::paused_menu();
    scene.menu.restart_stage_allowed = true;
    scene.menu.restart_game_allowed = true;
    scene.menu.selection = 2;
    picture(scene, "menu_paused_notes", true);
    scene.view = play_area;
    picture(scene, "menu_paused_play_area", true);

    scene = {};
    scene.menu = MenuState::paused_menu();
    scene.menu.session_active = true;
    picture(scene, "menu_paused_plain", true);
    scene.menu.screen = MenuScreen::QuitConfirm;
    scene.menu.selection = 1;
    picture(scene, "menu_quit_game", true);

    scene.menu.screen = MenuScreen::Result;
    scene.menu.result =
        TwoPlayerResult{0,
                        1,
                        {ScoreEntry{"MORVI", 5000, 3}, ScoreEntry{"FENLA", 7000, 2}},
                        "FENLA WINS 7000 TO 5000"};
    picture(scene, "menu_result", false);

    scene = {};
    scene.menu.update_status = update_status::NewVersion{"0.7.0"};
    picture(scene, "menu_main_update", false);
}
