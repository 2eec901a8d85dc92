// The menu state: the two ways a menu opens, its row lists and keeping them in step with the game
// list, the saved games and the end of a two-player game.
#include "morvi/app/menu.hpp"

#include <algorithm>
#include <utility>

namespace {

// ROM MODULES lists the original game, the modules, "ADD SLV PREVIEW..." while no module is the
// preview, "ADD ROM MODULE..." and BACK.
std::uint64_t module_list_last_row(const std::vector<ModuleRow>& rows) {
    const bool has_preview =
        std::ranges::any_of(rows, [](const ModuleRow& r) { return r.is_preview; });
    return rows.size() + (has_preview ? 2 : 3);
}

std::optional<std::size_t> index_of_id(const std::vector<ModuleRow>& rows, const std::string& id) {
    const auto found = std::ranges::find(rows, id, &ModuleRow::id);
    if (found == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(found - rows.begin());
}

// Continue rows are told apart by their player count and NewGame rows by their parameter; every
// other kind stands once in the list.
bool same_item(const MenuItem& a, const MenuItem& b) {
    if (a.kind != b.kind) return false;
    const bool param_counts = a.kind == MenuItemKind::Continue || a.kind == MenuItemKind::NewGame;
    return !param_counts || a.param == b.param;
}

}  // namespace

MenuState MenuState::title_menu(std::optional<std::string> notice) {
    MenuState menu;
    menu.notice = std::move(notice);
    return menu;
}

MenuState MenuState::paused_menu() {
    MenuState menu;
    menu.in_game = true;
    return menu;
}

std::vector<MenuItem> MenuState::main_items() const {
    using K = MenuItemKind;
    std::vector<MenuItem> items;
    if (in_game) {
        items.push_back({K::Resume, 0});
        if (restart_stage_allowed) items.push_back({K::RestartStage, 0});
        if (restart_game_allowed && !session_active) items.push_back({K::RestartGame, 0});
        items.insert(items.end(), {{K::Controls, 0}, {K::Options, 0}, {K::QuitToTitle, 0}});
        return items;
    }
    for (const auto& saved : saved_games) items.push_back({K::Continue, saved.players});
    items.insert(items.end(), {{K::NewGame, 0},
                               {K::NewGame, 1},
                               {K::Network, 0},
                               {K::RomModules, 0},
                               {K::HighScores, 0},
                               {K::Controls, 0},
                               {K::Options, 0},
                               {K::Quit, 0}});
    return items;
}

std::vector<JoinRow> MenuState::join_rows() const {
    std::vector<JoinRow> rows;
    for (const auto& host : found_hosts) rows.push_back({host, false});
    const auto& last = settings.last_address;
    if (!last.empty() && std::ranges::find(found_hosts, last) == found_hosts.end()) {
        rows.push_back({last, true});
    }
    return rows;
}

std::vector<ModuleAction> MenuState::module_actions() const {
    std::vector<ModuleAction> actions{ModuleAction::Play};
    if (module_detail && *module_detail < module_rows.size()) {
        actions.push_back(ModuleAction::Favorite);
        if (module_rows[*module_detail].id != active_module_id) {
            actions.push_back(ModuleAction::Remove);
        }
    }
    actions.push_back(ModuleAction::Back);
    return actions;
}

void MenuState::set_modules(const std::vector<ModuleRow>& rows, const std::string& active_id) {
    if (active_id != active_module_id) active_module_id = active_id;
    if (rows == module_rows) return;

    // The modules under the cursor and on the module page, by id: the new list may hold them at
    // other rows, or not at all.
    const bool on_list = screen == MenuScreen::RomModules;
    std::optional<std::string> cursor_id;
    if (on_list && selection >= 1 && selection <= module_rows.size()) {
        cursor_id = module_rows[selection - 1].id;
    }
    std::optional<std::string> detail_id;
    if (module_detail && *module_detail < module_rows.size()) {
        detail_id = module_rows[*module_detail].id;
    }

    module_rows = rows;
    module_detail = detail_id ? index_of_id(module_rows, *detail_id) : std::nullopt;

    if (on_list) {
        if (cursor_id) {
            if (const auto row = index_of_id(module_rows, *cursor_id)) selection = *row + 1;
        }
        selection = std::min(selection, module_list_last_row(module_rows));
    }
}

void MenuState::set_saved_games(std::vector<SavedGameRow> rows) {
    const bool same_counts =
        std::ranges::equal(rows, saved_games, {}, &SavedGameRow::players, &SavedGameRow::players);
    if (same_counts) {
        saved_games = std::move(rows);
        return;
    }

    std::optional<MenuItem> selected;
    if (screen == MenuScreen::Main && !in_game) {
        const auto items = main_items();
        if (selection < items.size()) selected = items[selection];
    }
    const bool had_none = saved_games.empty();
    saved_games = std::move(rows);
    if (!selected) return;

    // On a fresh title menu the cursor stays on the top row, which is now the first CONTINUE.
    if (had_none && selection == 0 && !saved_games.empty()) return;
    const auto items = main_items();
    const auto found = std::ranges::find_if(
        items, [&](const MenuItem& item) { return same_item(item, *selected); });
    selection = found == items.end() ? 0 : static_cast<std::uint64_t>(found - items.begin());
}

void MenuState::show_result(TwoPlayerResult result_to_show) {
    result = std::move(result_to_show);
    result_lock = result_lock_ticks;
    screen = MenuScreen::Result;
}
