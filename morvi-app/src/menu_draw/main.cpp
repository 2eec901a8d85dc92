// The main screens of the menu: MAIN MENU over the title picture, PAUSED over the game, the
// question before a game is given up, the result of a two-player game, and the strip of game
// controls under the main menu.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detail/draw_basics.hpp"
#include "menu_draw/screens.hpp"
#include "morvi/app/bindings.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/base/bytes.hpp"

namespace menu_draw::screens {
namespace {

using namespace draw;

// Each label follows from the item's kind and param: CONTINUE reads two players only when param is
// 2, while a new game tests only the lowest bit, so a param of 3 still reads "2 PLAYERS"; a kind
// outside the switch falls through to the empty label.
std::string_view item_label(const MenuItem& item) {
    switch (item.kind) {
        case MenuItemKind::Continue:
            return item.param == 2 ? "CONTINUE 2 PLAYERS" : "CONTINUE 1 PLAYER";
        case MenuItemKind::NewGame:
            return (item.param & 1) != 0 ? "2 PLAYERS" : "1 PLAYER";
        case MenuItemKind::Resume:
            return "RESUME";
        case MenuItemKind::RestartStage:
            return "RESTART STAGE";
        case MenuItemKind::RestartGame:
            return "RESTART GAME";
        case MenuItemKind::Network:
            return "NETWORK";
        case MenuItemKind::HighScores:
            return "HIGH SCORES";
        case MenuItemKind::RomModules:
            return "ROM MODULES";
        case MenuItemKind::Controls:
            return "CONTROLS";
        case MenuItemKind::Options:
            return "OPTIONS";
        case MenuItemKind::QuitToTitle:
            return "QUIT TO TITLE";
        case MenuItemKind::Quit:
            return "QUIT";
    }
    return "";
}

// The box of the main screen and the note under its divider.
struct MainLayout {
    // The defaults are the plain box, with no rule and no note; main_layout returns them whenever
    // there is nothing to say under the list.
    std::int64_t width = 20;      // cells
    std::int64_t pitch = 16;      // pixels from one item to the next
    std::int64_t extra_rows = 3;  // rows the box adds to the list
    bool with_rule = false;
    std::string note;
};

// What a saved game says about itself under CONTINUE: the stage and the score, or both players'
// scores, the first player's first.
std::string saved_game_note(const SavedGameRow& saved) {
    // Any player count other than 2 takes the one-player form, zero-padded: stage 3 with score
    // 1200 reads "STAGE 03  SCORE 001200".
    if (saved.players != 2)
        return fmt::format("STAGE {:02}  SCORE {:06}", saved.stage, saved.score);
    // The saved score belongs to the player in play, so when that is the second player the two
    // scores swap and the first player's score always stands on the left.
    const bool first_in_play = saved.player == 0;
    const auto first = first_in_play ? saved.score : saved.other_score;
    const auto second = first_in_play ? saved.other_score : saved.score;
    return fmt::format("STAGE {:02}  {:06} / {:06}", saved.stage, first, second);
}

// A CONTINUE item is described by the saved game whose player count equals its param. A new game
// warns only when a saved game with the same player count already exists.
std::string title_menu_note(const MenuState& menu, const MenuItem* selected) {
    if (selected == nullptr) return {};
    const auto& saved = menu.saved_games;
    // Finds the first saved row whose players field matches, or the end of the list.
    const auto with_players = [&](std::uint8_t players) {
        return std::ranges::find(saved, players, &SavedGameRow::players);
    };
    if (selected->kind == MenuItemKind::Continue) {
        const auto row = with_players(selected->param);
        return row == saved.end() ? std::string() : saved_game_note(*row);
    }
    if (selected->kind == MenuItemKind::NewGame) {
        const std::uint8_t players = (selected->param & 1) != 0 ? 2 : 1;
        if (with_players(players) != saved.end()) return "REPLACES THE SAVED GAME";
    }
    return {};
}

// The notes warn of what the selected pause item costs; every other item has none.
std::string paused_note(const MenuState& menu, const MenuItem* selected) {
    if (selected == nullptr) return {};
    switch (selected->kind) {
        case MenuItemKind::RestartGame:
            return "THIS GAME IS LOST";
        case MenuItemKind::RestartStage:
            return "COSTS A LIFE";
        case MenuItemKind::Resume:
            return menu.save_on_quit ? "CLOSING SAVES THE GAME" : "";
        default:
            return {};
    }
}

// On the title menu without saved games, and in a game with neither a restart item nor saving on
// quit, the plain default box is used. The title box with saved games is 30 cells wide with a
// 12-pixel pitch; with ten or more items it adds one row less.
MainLayout main_layout(const MenuState& menu, const std::vector<MenuItem>& items,
                       const MenuItem* selected) {
    if (!menu.in_game) {
        if (menu.saved_games.empty()) return {};
        return {30, 12, items.size() < 10 ? 6 : 5, true, title_menu_note(menu, selected)};
    }
    const bool restarts = std::ranges::any_of(items, [](const MenuItem& item) {
        return item.kind == MenuItemKind::RestartStage || item.kind == MenuItemKind::RestartGame;
    });
    if (!restarts && !menu.save_on_quit) return {};
    return {28, 16, 6, true, paused_note(menu, selected)};
}

// Rows of the picture above the hint bar of the view, for centring a box in them: 25 in the
// full frame, 23 in the play area.
std::int64_t centred_box_row(const hints::Area& view, std::int64_t height) {
    // In the full frame the box is centred in 25 rows, for example a height of 11 gives row 7.
    if (view.is_full_frame()) return morvi::floor_div(25 - height, std::int64_t{2});
    return draw::row_above_bar(view.h, height);
}

// The running ROM module's title over the picture, centred on the frame.
void draw_module_line(Frame frame, const MenuState& menu) {
    // Nothing is drawn while no module runs, or when the running id is not among the module rows.
    if (menu.active_module_id.empty()) return;
    const auto row = std::ranges::find(menu.module_rows, menu.active_module_id, &ModuleRow::id);
    if (row == menu.module_rows.end()) return;
    const auto line =
        text::take_chars(text::to_font_text(fmt::format("ROM MODULE: {}", row->title)), 40);
    // The line is cut to 40 characters and centred across 384 pixels: 20 characters start at (384
    // - 160) / 2 = 112.
    text_at(frame, (384 - 8 * chars(line)) / 2, 14, line, grey);
}

void draw_main_menu(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const auto items = menu.main_items();
    // A selection past the end of the items leaves no row highlighted and no note.
    const MenuItem* selected = menu.selection < items.size() ? &items[menu.selection] : nullptr;
    const auto layout = main_layout(menu, items, selected);
    const auto n = static_cast<std::int64_t>(items.size());
    // The last item adds only its 8-pixel text height; five items 16 pixels apart span 72 pixels.
    const std::int64_t list_height = n == 0 ? 0 : layout.pitch * (n - 1) + 8;
    // The list's pixels round up to rows, to which the layout's extra rows and two more are added:
    // 72 pixels give 9 rows, and 9 + 3 + 2 = 14.
    const std::int64_t height = layout.extra_rows + (list_height + 7) / 8 + 2;
    // Centres the box in the 40 cells, so a 20-cell box starts at column 10.
    const std::int64_t column = (40 - layout.width) / 2;
    const bool compact = layout.pitch == 12;
    // A compact list of ten or more items starts at the top row so that it fits; in a game the box
    // is centred in the view instead.
    std::int64_t row = compact && n >= 10 ? 0 : 1;
    if (menu.in_game) row = centred_box_row(context.view, height);

    const widgets::Box box{column, row, layout.width, height};
    widgets::draw_title_box(frame, box, true, menu.in_game ? "PAUSED" : "MAIN MENU");
    for (std::int64_t i = 0; i < n; ++i) {
        const auto index = static_cast<std::size_t>(i);
        menu_row(frame, 8 * column + 40, 8 * layout.width - 16, 8 * column + 48, 8 * column + 64,
                 8 * row + 60 + layout.pitch * i, item_label(items[index]),
                 selected == &items[index], context.blink);
    }
    // The rule goes under as many rows as there are items, together with the layout's note.
    if (layout.with_rule) widgets::draw_rule(box, frame, items.size(), compact, layout.note);
    if (!menu.in_game) draw_module_line(frame, menu);
}

void draw_quit_game(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    // The 11-row box is centred in the view, and its lines fall 16 pixels apart from its top.
    const std::int64_t row = centred_box_row(context.view, 11);
    widgets::draw_title_box(frame, {5, row, 30, 11}, false, std::nullopt);
    text_at(frame, 152, 8 * row + 52, "QUIT GAME?", white);
    widgets::draw_button(5, 30, frame, 8 * row + 68, "YES", menu.selection == 0, context.blink);
    widgets::draw_button(5, 30, frame, 8 * row + 84, "NO", menu.selection == 1, context.blink);
    // The last line says what giving up means: the other player is told in a session, otherwise
    // the game is lost.
    if (menu.session_active) {
        text_at(frame, 96, 8 * row + 100, "THE OTHER PLAYER IS TOLD", grey);
    } else {
        text_at(frame, 128, 8 * row + 100, "THE GAME IS LOST", grey);
    }
}

// A number written in decimal and ending at pixel `right`.
void number_ending_at(Frame frame, std::int64_t right, std::int64_t y, std::uint32_t value,
                      unsigned colour) {
    // Right-aligned: 1234 ending at 240 starts at 240 - 32 = 208.
    const auto digits = std::to_string(value);
    text_at(frame, right - 8 * chars(digits), y, digits, colour);
}

void draw_result(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    // Without a result the screen draws nothing but the tail.
    if (!menu.result) return;
    const auto& result = *menu.result;
    widgets::draw_title_box(frame, {1, 4, 38, 16}, true, "RESULT");
    text_at(frame, 80, 92, "NAME", grey);
    text_at(frame, 200, 92, "SCORE", grey);
    text_at(frame, 264, 92, "STAGE", grey);
    draw::divider(frame, 1, 38, 8);

    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        const auto& entry = result.entries[i];
        const std::int64_t y = 116 + 16 * static_cast<std::int64_t>(i);
        // Without a winner no row is highlighted.
        const bool won = result.winner.has_value() && std::size_t{*result.winner} == i;
        menu_row(frame, 48, 288, 56, 80, y, text::take_chars(text::to_font_text(entry.name), 8),
                 won, context.blink);
        // Black keeps the winner's numbers readable on its highlighted bar.
        const unsigned colour = won ? black : white;
        // Clamping the score to six digits and the stage to two keeps the numbers clear of the
        // column to their left.
        number_ending_at(frame, 240, y, std::min<std::uint32_t>(entry.score, 999999), colour);
        number_ending_at(frame, 304, y, std::min<std::uint32_t>(entry.stage, 99), colour);
    }
    // The result text is centred in the 304 pixels from x = 40.
    const auto x = 40 + morvi::floor_div(304 - 8 * chars(result.text), std::int64_t{2});
    text_at(frame, x, 156, result.text, yellow);
    // A non-zero rule means the game was decided by stage reached, zero by score.
    if (result.rule != 0) {
        text_at(frame, 100, 172, "THE FURTHEST STAGE WINS", grey);
    } else {
        text_at(frame, 108, 172, "THE HIGHER SCORE WINS", grey);
    }
}

// The first filled slot of an action, in slot order.
std::optional<std::int32_t> first_key(const Bindings& bindings, Action action) {
    // An action whose slots are all empty yields none.
    for (const auto& key : bindings.keys[static_cast<std::size_t>(action)]) {
        if (key) return key;
    }
    return std::nullopt;
}

std::optional<ButtonLabel> first_button(const Bindings& bindings, Action action,
                                        ControllerFamily family) {
    // Slots with kind None are skipped, the same way empty key slots are skipped above.
    for (const auto& pad : bindings.pads[static_cast<std::size_t>(action)]) {
        if (pad.kind != PadKind::None) return hints::button_label(family, pad.kind, pad.number);
    }
    return std::nullopt;
}

// The actions and their words pair up by index, so the two arrays must keep the same order and
// length. DUCK is not part of the strip.
constexpr Action strip_actions[] = {Action::Jump, Action::Fire, Action::Item};
constexpr std::string_view strip_words[] = {"JUMP", "FIRE", "ITEM"};

// MOVE shows both first keys as a pair, or the single one when only one direction is bound, and no
// MOVE hint when neither is. JUMP, FIRE and ITEM appear only when bound.
std::vector<HintItem> keyboard_strip(const Bindings& bindings) {
    std::vector<HintItem> items;
    const auto left = first_key(bindings, Action::Left);
    const auto right = first_key(bindings, Action::Right);
    if (left && right) {
        items.push_back(hints::text_hint(hints::key_pair_name(*left, *right), "MOVE"));
    } else if (left || right) {
        items.push_back(hints::text_hint(hints::key_name(left ? *left : *right), "MOVE"));
    }
    for (std::size_t i = 0; i < std::size(strip_actions); ++i) {
        const auto key = first_key(bindings, strip_actions[i]);
        if (key) items.push_back(hints::text_hint(hints::key_name(*key), strip_words[i]));
    }
    return items;
}

// Mirrors the keyboard strip, with button glyphs in place of key names: both directions' labels
// are merged into one glyph run.
std::vector<HintItem> controller_strip(const Bindings& bindings, ControllerFamily family) {
    std::vector<HintItem> items;
    const auto left = first_button(bindings, Action::Left, family);
    const auto right = first_button(bindings, Action::Right, family);
    std::vector<ButtonLabel> move;
    if (left && right) {
        move = hints::merge_labels(*left, *right);
    } else if (left || right) {
        move.push_back(left ? *left : *right);
    }
    if (!move.empty()) items.push_back({hints::glyph_parts(move), "MOVE"});
    for (std::size_t i = 0; i < std::size(strip_actions); ++i) {
        const auto button = first_button(bindings, strip_actions[i], family);
        if (button) {
            // A single label is passed as a one-element span.
            items.push_back(
                {hints::glyph_parts(std::span(&*button, 1)), std::string(strip_words[i])});
        }
    }
    return items;
}

}  // namespace

// Other screens draw nothing here.
void draw_main(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    switch (menu.screen) {
        case MenuScreen::Main:
            draw_main_menu(frame, menu, context);
            break;
        case MenuScreen::QuitConfirm:
            draw_quit_game(frame, menu, context);
            break;
        case MenuScreen::Result:
            draw_result(frame, menu, context);
            break;
        default:
            break;
    }
}

// The hints are first trimmed to the view, then centred on a 16-pixel black band that sits 220
// pixels down in the full frame, otherwise 32 pixels above the view's bottom. A strip wider than
// the view starts at its left edge.
void draw_controls_strip(Frame frame, const MenuState& /*menu*/, const MenuDrawContext& context) {
    const auto& view = context.view;
    auto items = context.using_controller ? controller_strip(context.bindings, context.pad_family)
                                          : keyboard_strip(context.bindings);
    items = hints::fit_hints(std::move(items), view);
    const bool full = view.is_full_frame();
    const std::int64_t top = full ? 220 : view.y + view.h - 32;
    fill(frame, view.x, top, view.w, 16, black);
    // The full frame spaces the hints twice as far apart as the play area.
    const std::uint64_t gap = full ? 16 : 8;
    const auto total = static_cast<std::int64_t>(hints::measure_hints(items, gap));
    hints::draw_hint_items(frame, view.x + std::max<std::int64_t>(0, view.w - total) / 2, top + 4,
                           items, gap);
}

}  // namespace menu_draw::screens
