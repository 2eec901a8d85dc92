// The network screens of the menu: NETWORK GAME with its two ways of hosting and the way to
// join, HOSTING with the address the other player types, and JOIN GAME with the games found,
// the typed address and the connection attempt.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "detail/draw_basics.hpp"
#include "menu_draw/screens.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"

namespace {

using namespace draw;
using menu_draw::screens::Frame;

// Rows of 16 pixels from y = 100 (text rows 8, 10, ...).
constexpr std::int64_t row_top = 100;
constexpr std::int64_t row_pitch = 16;

// Rows of JOIN GAME in view at once.
constexpr std::size_t join_window = 3;
// Characters of an address on a JOIN GAME row, and before the " (LAST)" that marks the
// remembered one.
constexpr std::size_t join_row_chars = 29;
constexpr std::size_t last_row_chars = 21;
// Characters of the address under "CONNECTING...".
constexpr std::size_t connecting_chars = 30;

// Texts of these screens are centred on the inside of their box.
void centred(Frame frame, std::int64_t row, std::string_view text, unsigned colour) {
    centred_text(frame, wide_inside_x, wide_inside_w, cell_y(row), text, colour);
}

void draw_network_game(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    static constexpr std::array<std::string_view, 4> rows{"HOST SAME TIME", "HOST TAKE TURNS",
                                                          "JOIN GAME", "BACK"};
    const widgets::Box box{1, 5, 38, 15};
    widgets::draw_title_box(frame, box, true, "NETWORK GAME");
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::int64_t y = row_top + row_pitch * static_cast<std::int64_t>(k);
        wide_row(frame, y, rows[k], menu.selection == k, context.blink);
    }
    // What the highlighted way of hosting means for the players.
    std::optional<std::string_view> caption;
    if (menu.selection == 0) caption = "BOTH PLAY AT ONCE";
    if (menu.selection == 1) caption = "TURNS CHANGE AT A LOST LIFE";
    widgets::draw_rule(box, frame, rows.size(), false, caption);
}

void draw_hosting(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    widgets::draw_title_box(frame, {1, 5, 38, 15}, true, "HOSTING");
    centred(frame, 8, "WAITING FOR THE OTHER PLAYER", white);
    centred(frame, 10, "YOUR ADDRESS", grey);
    // The field grows with a long address (IPv6) and stays centred on the box.
    const std::string address =
        text::take_chars(text::to_font_text(menu.own_address), MenuState::address_max);
    const std::int64_t width = std::max<std::int64_t>(15, chars(address));
    widgets::draw_text_field(1, frame, cell_y(12), (38 - width) / 2, width, address, false);
    // Without discovery the game is not listed by a search, so the address must be typed.
    if (!menu.discovery) centred(frame, 14, "THE OTHER PLAYER MUST TYPE IT", yellow);
    divider(frame, 1, 38, 15);
    // The screen's only row, so it always carries the bar.
    const bool furthest = menu.settings.winner == WinnerRule::Furthest;
    widgets::draw_choice(1, 38, frame, cell_y(17), "WINNER", furthest ? "FURTHEST" : "SCORE", 8,
                         widgets::ChoiceState::Selected, context.blink);
}

void draw_connecting(Frame frame, const MenuState& menu) {
    widgets::draw_title_box(frame, {1, 7, 38, 10}, true, "JOIN GAME");
    centred(frame, 11, "CONNECTING...", yellow);
    std::string address = menu.typed_address;
    if (address.empty()) {
        const auto rows = menu.join_rows();
        if (menu.selection < rows.size()) address = rows[menu.selection].text;
    }
    centred(frame, 13, text::take_chars(address, connecting_chars), white);
}

void draw_join_list(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    widgets::draw_title_box(frame, {1, 3, 38, 18}, true, "JOIN GAME");
    if (!menu.found_hosts.empty()) {
        centred(frame, 6, "GAMES FOUND", grey);
    } else if (menu.search_state == 0) {
        centred(frame, 6, "SEARCHING...", grey);
    } else if (menu.search_state == 1) {
        centred(frame, 6, "NO GAME FOUND", yellow);
    } else {
        centred(frame, 6, "SEARCH NOT POSSIBLE", yellow);
    }

    // A window of three rows that keeps the selected one in view, as low as it can.
    const auto rows = menu.join_rows();
    const std::size_t count = rows.size();
    const std::size_t first = std::min(menu.selection >= 2 ? menu.selection - 2 : 0,
                                       count >= join_window ? count - join_window : 0);
    for (std::size_t index = first; index < count && index < first + join_window; ++index) {
        const auto& row = rows[index];
        const std::string label = row.last ? text::take_chars(row.text, last_row_chars) + " (LAST)"
                                           : text::take_chars(row.text, join_row_chars);
        const std::int64_t y = row_top + row_pitch * static_cast<std::int64_t>(index - first);
        // A typed address is what Select joins, so no row is highlighted while there is one.
        const bool selected = index == menu.selection && menu.typed_address.empty();
        wide_row(frame, y, label, selected, context.blink);
    }

    divider(frame, 1, 38, 14);
    centred(frame, 16, "OR TYPE THE ADDRESS", grey);
    widgets::draw_text_field(1, frame, cell_y(18), 8, 22, menu.typed_address, true);
}

}  // namespace

namespace menu_draw::screens {

void draw_network(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    switch (menu.screen) {
        case MenuScreen::NetworkGame:
            draw_network_game(frame, menu, context);
            break;
        case MenuScreen::Hosting:
            draw_hosting(frame, menu, context);
            break;
        case MenuScreen::JoinGame:
            if (menu.connecting) {
                draw_connecting(frame, menu);
            } else {
                draw_join_list(frame, menu, context);
            }
            break;
        default:
            break;
    }
}

}  // namespace menu_draw::screens
