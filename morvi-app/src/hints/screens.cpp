// The hint bar's items for each menu screen, labelled for the device last used and fitted to
// the view.
#include <initializer_list>

#include "morvi/app/hints.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_draw.hpp"

namespace hints {
namespace {

using In = MenuInput;

// The initializer list's storage lives until the end of the full expression, so the span stays
// valid throughout menu_input_parts.
HintItem item(Device device, std::initializer_list<MenuInput> inputs, std::string_view action) {
    return {menu_input_parts(device, std::span(inputs.begin(), inputs.size())),
            std::string(action)};
}

// Up and Down as one item: a merged d-pad on a controller or "UP/DN" on a keyboard.
HintItem move(Device device) { return item(device, {In::Up, In::Down}, "MOVE"); }

// One list of hints per screen. Where the controller and keyboard differ, pad decides which list
// is shown.
std::vector<HintItem> screen_items(const MenuState& menu, Device device) {
    const bool pad = device.controller;
    switch (menu.screen) {
        case MenuScreen::Main:
            if (!menu.in_game) return {move(device), select_hint(device, "SELECT")};
            return {move(device), select_hint(device, "SELECT"),
                    item(device, {In::Back}, "RESUME")};
        case MenuScreen::Controls:
        case MenuScreen::NetworkGame:
        case MenuScreen::Options:
            return {move(device), select_hint(device, "SELECT"), back_hint(device)};
        case MenuScreen::Video:
        case MenuScreen::Sound:
        case MenuScreen::General:
            return {move(device), item(device, {In::Left, In::Right}, "CHANGE"), back_hint(device)};
        case MenuScreen::Keyboard:
        case MenuScreen::Controller:
            if (menu.waiting_for_binding) {
                // With no controller, the cancel key is written out as plain text.
                if (!pad) return {text_hint("ESC", "CANCEL")};
                const ButtonLabel start = Start{device.family};
                // A controller cancels with Start, drawn in its family's style.
                return {HintItem{glyph_parts(std::span(&start, 1)), "CANCEL"}};
            }
            return {item(device, {In::Left, In::Right}, "SLOT"), item(device, {In::Select}, "BIND"),
                    item(device, {In::Delete}, "CLEAR"), back_hint(device)};
        case MenuScreen::Hosting:
            return {item(device, {In::Left, In::Right}, "WINNER"),
                    item(device, {In::Back}, "CANCEL")};
        case MenuScreen::JoinGame:
            if (menu.connecting) return {item(device, {In::Back}, "CANCEL")};
            if (pad) return {pick_hint(device), select_hint(device, "JOIN"), back_hint(device)};
            return {pick_hint(device), text_hint("0-9", "TYPE"), select_hint(device, "GO"),
                    back_hint(device)};
        case MenuScreen::HighScores:
            return {back_hint(device)};
        case MenuScreen::NewHighScore:
            if (pad) {
                return {item(device, {In::Up, In::Down}, "LETTER"),
                        item(device, {In::Right}, "NEXT"), item(device, {In::Left}, "DELETE"),
                        select_hint(device, "SAVE")};
            }
            return {text_hint("A-Z", "TYPE"), text_hint("BKSP", "DELETE"),
                    select_hint(device, "SAVE")};
        case MenuScreen::Result:
            // While result_lock is positive the bar is empty, so no continue prompt appears.
            if (menu.result_lock > 0) return {};
            return {select_hint(device, "CONTINUE")};
        case MenuScreen::QuitConfirm:
        case MenuScreen::RemoveConfirm:
            return {move(device), select_hint(device, "SELECT"), item(device, {In::Back}, "NO")};
        case MenuScreen::RomModules:
            return {move(device), select_hint(device, "SELECT"), favorite_hint(device),
                    item(device, {In::Sort}, "SORT"), back_hint(device)};
        case MenuScreen::RomModule:
            // The page of an installed module offers FAVORITE; the original game's does not.
            if (menu.module_detail && *menu.module_detail < menu.module_rows.size()) {
                return {move(device), select_hint(device, "SELECT"), favorite_hint(device),
                        back_hint(device)};
            }
            return {move(device), select_hint(device, "SELECT"), back_hint(device)};
    }
    // Reached only if menu.screen holds a value none of the cases cover.
    return {};
}

}  // namespace

// Full-frame views are handed to fit_hints. Other views drop items one at a time, starting with
// the one just before the last, until measure_hints(items, 8) fits within view.w - 8. With four
// items that are too wide, the third goes first, then the second, and so on. A single item is kept
// even when it is too wide.
std::vector<HintItem> hints_for_screen(const MenuState& menu, const MenuDrawContext& context) {
    auto items = screen_items(menu, Device{context.using_controller, context.pad_family});
    const auto& view = context.view;
    if (view.is_full_frame()) return fit_hints(std::move(items), view);
    // Other views keep the last item, as a rule the way back, and give up the ones before it.
    while (items.size() >= 2 && static_cast<std::int64_t>(measure_hints(items, 8)) > view.w - 8) {
        items.erase(items.end() - 2);
    }
    return items;
}

}  // namespace hints
