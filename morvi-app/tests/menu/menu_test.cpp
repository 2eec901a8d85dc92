// The menu state: its two openings, the row lists and how the cursor follows changed lists.
#include "morvi/app/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = MenuItemKind;
using Items = std::vector<MenuItem>;

ModuleRow module(std::string id, std::string title, bool preview = false) {
    return ModuleRow{std::move(id), std::move(title), "", "", "", false, preview};
}

SavedGameRow saved(std::uint8_t players, std::uint32_t score = 100) {
    return SavedGameRow{3, score, 0, players, 0};
}

TEST(MenuState, OpensAtTheTitleOrOverAGame) {
    const auto title = MenuState::title_menu("ROM MODULE COULD NOT BE LOADED");
    EXPECT_EQ(title.screen, MenuScreen::Main);
    EXPECT_FALSE(title.in_game);
    EXPECT_EQ(title.notice, "ROM MODULE COULD NOT BE LOADED");
    EXPECT_EQ(title.net_port, 47064);
    EXPECT_TRUE(title.discovery);
    EXPECT_TRUE(title.sound_device);
    EXPECT_EQ(title.settings, Settings{});
    EXPECT_EQ(title.update_status, UpdateStatus{update_status::None{}});

    auto paused = MenuState::paused_menu();
    EXPECT_TRUE(paused.in_game);
    EXPECT_EQ(paused.notice, std::nullopt);
    paused.in_game = false;
    EXPECT_EQ(paused, MenuState::title_menu(std::nullopt));
}

TEST(MenuState, MainItemsAtTheTitleAndWhenPaused) {
    struct Case {
        const char* name;
        bool in_game;
        std::vector<SavedGameRow> saved_games;
        bool restart_stage, restart_game, session;
        Items items;
    };
    const Items title_rows{{K::NewGame, 0},    {K::NewGame, 1},    {K::Network, 0},
                           {K::RomModules, 0}, {K::HighScores, 0}, {K::Controls, 0},
                           {K::Options, 0},    {K::Quit, 0}};
    Items with_saved{{K::Continue, 2}, {K::Continue, 1}};
    with_saved.insert(with_saved.end(), title_rows.begin(), title_rows.end());
    const Case cases[] = {
        {"title", false, {}, false, false, false, title_rows},
        {"title with saved games", false, {saved(2), saved(1)}, false, false, false, with_saved},
        {"title ignores the pause flags", false, {}, true, true, false, title_rows},
        {"paused, both restarts",
         true,
         {saved(1)},
         true,
         true,
         false,
         {{K::Resume, 0},
          {K::RestartStage, 0},
          {K::RestartGame, 0},
          {K::Controls, 0},
          {K::Options, 0},
          {K::QuitToTitle, 0}}},
        {"paused in a network game",
         true,
         {},
         true,
         true,
         true,
         {{K::Resume, 0},
          {K::RestartStage, 0},
          {K::Controls, 0},
          {K::Options, 0},
          {K::QuitToTitle, 0}}},
        {"paused, no restarts",
         true,
         {},
         false,
         false,
         false,
         {{K::Resume, 0}, {K::Controls, 0}, {K::Options, 0}, {K::QuitToTitle, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = c.in_game ? MenuState::paused_menu() : MenuState::title_menu(std::nullopt);
        menu.saved_games = c.saved_games;
        menu.restart_stage_allowed = c.restart_stage;
        menu.restart_game_allowed = c.restart_game;
        menu.session_active = c.session;
        EXPECT_EQ(menu.main_items(), c.items);
    }
}

TEST(MenuState, SavedGamesKeepTheCursorOnItsItem) {
    // A fresh title menu on its top row: the first CONTINUE takes that row.
    auto menu = MenuState::title_menu(std::nullopt);
    menu.set_saved_games({saved(1)});
    EXPECT_EQ(menu.selection, 0u);
    EXPECT_EQ(menu.main_items()[0], (MenuItem{K::Continue, 1}));

    // The cursor on OPTIONS follows OPTIONS as CONTINUE rows come and go.
    menu = MenuState::title_menu(std::nullopt);
    menu.selection = 6;  // OPTIONS without saved games
    menu.set_saved_games({saved(2), saved(1)});
    EXPECT_EQ(menu.main_items()[menu.selection].kind, K::Options);
    EXPECT_EQ(menu.selection, 8u);
    menu.set_saved_games({saved(1)});
    EXPECT_EQ(menu.selection, 7u);

    // A row whose details change but whose player counts stay leaves the cursor alone.
    menu.selection = 3;
    menu.set_saved_games({saved(1, 5000)});
    EXPECT_EQ(menu.selection, 3u);
    EXPECT_EQ(menu.saved_games[0].score, 5000u);

    // The cursor on a CONTINUE row that goes finds no equal item: row 0.
    menu.selection = 0;  // CONTINUE 1 PLAYER
    menu.set_saved_games({saved(2)});
    EXPECT_EQ(menu.selection, 0u);
    // 2 PLAYERS keeps its parameter apart from 1 PLAYER.
    menu.selection = 2;
    menu.set_saved_games({});
    EXPECT_EQ(menu.main_items()[menu.selection], (MenuItem{K::NewGame, 1}));

    // Other screens and the pause menu take the list without moving the cursor.
    auto paused = MenuState::paused_menu();
    paused.selection = 2;
    paused.set_saved_games({saved(1)});
    EXPECT_EQ(paused.selection, 2u);
    EXPECT_EQ(paused.saved_games.size(), 1u);
}

TEST(MenuState, ModuleListCursorFollowsItsModuleAndStopsAtBack) {
    auto menu = MenuState::title_menu(std::nullopt);
    menu.screen = MenuScreen::RomModules;
    menu.set_modules({module("aaaa", "ALPHA"), module("bbbb", "BETA"), module("cccc", "GAMMA")},
                     "");
    menu.selection = 2;      // BETA
    menu.module_detail = 2;  // GAMMA's page was open before

    // Re-sorted: the cursor and the page keep their modules.
    menu.set_modules({module("cccc", "GAMMA"), module("bbbb", "BETA"), module("aaaa", "ALPHA")},
                     "aaaa");
    EXPECT_EQ(menu.selection, 2u);
    EXPECT_EQ(menu.module_detail, 0u);
    EXPECT_EQ(menu.active_module_id, "aaaa");

    menu.set_modules({module("bbbb", "BETA"), module("cccc", "GAMMA"), module("aaaa", "ALPHA")},
                     "aaaa");
    EXPECT_EQ(menu.selection, 1u);
    EXPECT_EQ(menu.module_detail, 1u);

    // The module under the cursor is removed: the row number stays.
    menu.set_modules({module("cccc", "GAMMA"), module("aaaa", "ALPHA")}, "aaaa");
    EXPECT_EQ(menu.selection, 1u);

    // On BACK of a longer list, then the list shrinks: the cursor stops at the new BACK.
    // Two modules without the preview: original, 2 modules, ADD SLV PREVIEW..., ADD ROM
    // MODULE..., BACK (row 5); with the preview one row less.
    menu.selection = 5;
    menu.set_modules({module("cccc", "GAMMA")}, "aaaa");
    EXPECT_EQ(menu.selection, 4u);
    EXPECT_EQ(menu.module_detail, 0u);  // GAMMA's page still shows GAMMA
}

TEST(MenuState, ModuleListLengthCountsTheAddPreviewRow) {
    auto menu = MenuState::title_menu(std::nullopt);
    menu.screen = MenuScreen::RomModules;
    menu.selection = 99;
    menu.set_modules({module("aaaa", "ALPHA"), module("bbbb", "BETA")}, "");
    EXPECT_EQ(menu.selection, 5u);  // six rows
    menu.set_modules({module("aaaa", "ALPHA"), module("pppp", "SILVARA", true)}, "");
    EXPECT_EQ(menu.selection, 4u);  // five rows: no ADD SLV PREVIEW...

    // Away from the list the selection is not touched, but the page follows its module.
    menu.screen = MenuScreen::RomModule;
    menu.selection = 3;
    menu.module_detail = 1;
    menu.set_modules({module("pppp", "SILVARA", true)}, "");
    EXPECT_EQ(menu.selection, 3u);
    EXPECT_EQ(menu.module_detail, 0u);
    menu.set_modules({module("aaaa", "ALPHA")}, "");
    EXPECT_EQ(menu.module_detail, std::nullopt);
}

TEST(MenuState, JoinRowsAddTheLastAddressOnce) {
    auto menu = MenuState::title_menu(std::nullopt);
    menu.found_hosts = {"192.168.1.5:47064", "192.168.1.9:47064"};
    EXPECT_EQ(menu.join_rows(),
              (std::vector<JoinRow>{{"192.168.1.5:47064", false}, {"192.168.1.9:47064", false}}));

    menu.settings.last_address = "10.0.0.2:47064";
    EXPECT_EQ(menu.join_rows().back(), (JoinRow{"10.0.0.2:47064", true}));
    EXPECT_EQ(menu.join_rows().size(), 3u);

    menu.settings.last_address = "192.168.1.9:47064";  // equal to a found host
    EXPECT_EQ(menu.join_rows().size(), 2u);
    menu.settings.last_address = "192.168.1.9";  // not exactly equal
    EXPECT_EQ(menu.join_rows().back(), (JoinRow{"192.168.1.9", true}));

    menu.found_hosts.clear();
    EXPECT_EQ(menu.join_rows(), (std::vector<JoinRow>{{"192.168.1.9", true}}));
}

TEST(MenuState, ModuleActionsByKindOfRow) {
    using A = ModuleAction;
    auto menu = MenuState::title_menu(std::nullopt);
    menu.set_modules({module("aaaa", "ALPHA"), module("bbbb", "BETA")}, "aaaa");

    menu.module_detail = std::nullopt;  // the original game
    EXPECT_EQ(menu.module_actions(), (std::vector<A>{A::Play, A::Back}));
    menu.module_detail = 0;  // the module in play
    EXPECT_EQ(menu.module_actions(), (std::vector<A>{A::Play, A::Favorite, A::Back}));
    menu.module_detail = 1;  // another module
    EXPECT_EQ(menu.module_actions(), (std::vector<A>{A::Play, A::Favorite, A::Remove, A::Back}));
    menu.module_detail = 2;  // past the list: checked before use
    EXPECT_EQ(menu.module_actions(), (std::vector<A>{A::Play, A::Back}));
}

TEST(MenuState, ShowResultOpensResultDeafForAMoment) {
    auto menu = MenuState::paused_menu();
    const std::array<ScoreEntry, 2> entries{ScoreEntry{"MORVI", 5000, 3},
                                            ScoreEntry{"FENLA", 7000, 2}};
    const auto result = scores::two_player_result(scores::rule_higher_score, entries);
    menu.show_result(result);
    EXPECT_EQ(menu.screen, MenuScreen::Result);
    EXPECT_EQ(menu.result_lock, 150u);
    EXPECT_EQ(menu.result, result);
}

}  // namespace
