// The menu's state machine: what one input does on each screen and which request it hands to
// the loop, and the characters typed into the address and name fields.
#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <variant>

#include "morvi/app/bindings.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/internal_error.hpp"

namespace {

using In = MenuInput;
using S = MenuScreen;
namespace act = menu_action;

// Rows of the fixed screens.
constexpr std::uint64_t bindings_rows = 8;  // six actions, RESET TO DEFAULTS, BACK
// Rows 0 to 5 of KEYBOARD and CONTROLLER are the actions, so a selection below action_rows means
// the cursor is on an action and the first index of keys or pads.
constexpr std::uint64_t action_rows = 6;
// The first row after the actions, so Select there restores the defaults rather than starting a
// wait for a binding.
constexpr std::uint64_t reset_row = 6;
constexpr std::uint64_t controls_rows = 3;
// Rows 0 and 1 each send Host, row 2 opens JOIN GAME and row 3 leaves for the main menu.
constexpr std::uint64_t network_rows = 4;
constexpr std::uint64_t join_game_row = 2;  // JOIN GAME on NETWORK GAME
// Three page rows (VIDEO, SOUND, GENERAL, in the order of the pages array in options) and BACK at
// row 3.
constexpr std::uint64_t options_rows = 4;
// settings_page itself wraps over N + 1 rows; this count is only checked against video_settings by
// the static_assert below.
constexpr std::uint64_t video_rows = 7;
constexpr std::uint64_t sound_rows = 5;
// Rows 0 to 3 are the settings handled by general, and row 4 is BACK.
constexpr std::uint64_t general_rows = 5;

// The two-row confirm screens treat any of the four directions as a flip between YES and NO.
bool is_move(In in) { return in == In::Up || in == In::Down || in == In::Left || in == In::Right; }

// Up goes to the row above, Down to the row below; both wrap round the n rows.
void wrap(std::uint64_t& selection, In in, std::uint64_t n) {
    // With no rows the modulo below would divide by zero, so the selection is left as it is.
    if (n == 0) return;
    // Adding n - 1 instead of subtracting 1 keeps the unsigned value from going below zero: with n
    // = 3, Up from 0 gives (0 + 2) % 3 = 2.
    if (in == In::Up) selection = (selection + n - 1) % n;
    if (in == In::Down) selection = (selection + 1) % n;
}

// Builds the current main list, so Continue rows for saved games shift the result; a kind missing
// from the list, such as HighScores while paused, gives row 0.
std::uint64_t first_item_row(const MenuState& m, MenuItemKind kind) {
    const auto items = m.main_items();
    const auto found = std::ranges::find(items, kind, &MenuItem::kind);
    return found == items.end() ? 0 : static_cast<std::uint64_t>(found - items.begin());
}

// Back to the main menu with the cursor on the item the screen was opened from.
void main_menu_on(MenuState& m, MenuItemKind kind) {
    m.screen = S::Main;
    m.selection = first_item_row(m, kind);
}

// The setting id and its argument travel to the loop in the request; Left and Right on a row may
// send different arguments.
act::ChangeSetting cs(std::uint8_t id, std::uint8_t arg = 0) { return {id, arg}; }

MenuAction main_menu(MenuState& m, In in) {
    using K = MenuItemKind;
    // Rebuilt on every input so that the saved games and the restart flags of this moment decide
    // which row is which.
    const auto items = m.main_items();
    if (in == In::Up || in == In::Down) {
        wrap(m.selection, in, items.size());
        return act::None{};
    }
    // On the title menu Back has nowhere to go; while paused it returns to the game.
    if (in == In::Back) return m.in_game ? MenuAction{act::Resume{}} : act::None{};
    // The PAUSED list shrinks when a restart stops being offered; a row past its end does nothing.
    if (in != In::Select || m.selection >= items.size()) return act::None{};
    const auto item = items[m.selection];
    switch (item.kind) {
        case K::Continue:
            return act::Continue{item.param};
        case K::NewGame:
            return act::NewGame{item.param};
        case K::Resume:
            return act::Resume{};
        case K::RestartStage:
            return act::RestartStage{};
        case K::RestartGame:
            return act::RestartGame{};
        case K::Network:
            m.screen = S::NetworkGame;
            m.selection = 0;
            break;
        case K::HighScores:
            m.screen = S::HighScores;
            break;
        case K::RomModules: {
            m.screen = S::RomModules;
            const auto& rows = m.module_rows;
            // The cursor opens on the module in play; module rows start at row 1 because row 0 is
            // the original game, so a module at index 2 gives row 3, and an unknown id gives row
            // 0.
            const auto found = std::ranges::find(rows, m.active_module_id, &ModuleRow::id);
            m.selection =
                found == rows.end() ? 0 : 1 + static_cast<std::uint64_t>(found - rows.begin());
            break;
        }
        case K::Controls:
            m.screen = S::Controls;
            m.selection = 0;
            break;
        case K::Options:
            m.screen = S::Options;
            m.selection = 0;
            break;
        case K::QuitToTitle:
            m.screen = S::QuitConfirm;
            m.selection = 1;  // NO: quitting takes a second, deliberate choice
            break;
        case K::Quit:
            return act::Quit{};
    }
    return act::None{};
}

MenuAction quit_confirm(MenuState& m, In in) {
    if (is_move(in)) {
        // Only rows 0 (YES) and 1 (NO) exist, so flipping the low bit moves between them.
        m.selection ^= 1;
    } else if (in == In::Select && m.selection == 0) {
        return act::QuitToTitle{};
    } else if (in == In::Select || in == In::Back) {
        // Select on NO, or Back, returns to the main menu on the QUIT TO TITLE row.
        main_menu_on(m, MenuItemKind::QuitToTitle);
    }
    return act::None{};
}

MenuAction high_scores(MenuState& m, In in) {
    if (in != In::Select && in != In::Back) return act::None{};
    // Any highlighted score is cleared before leaving, so a later visit shows the table plainly.
    m.highlight.reset();
    m.screen = S::Main;
    if (m.return_row) {
        // The exchange uses the saved row once and clears it, so the next visit falls back to the
        // HIGH SCORES row.
        m.selection = *std::exchange(m.return_row, std::nullopt);
    } else {
        m.selection = first_item_row(m, MenuItemKind::HighScores);
    }
    return act::None{};
}

MenuAction result_screen(MenuState& m, In in) {
    // A button still held from the game must not skip the result unseen.
    if ((in != In::Select && in != In::Back) || m.result_lock != 0) return act::None{};
    // The order decides the path: name entries come first, then the highlighted table, and only
    // then the main menu.
    m.result.reset();
    if (!m.pending_entries.empty()) {
        m.screen = S::NewHighScore;
        // Each name entry starts from an empty field.
        m.typed_name.clear();
    } else if (m.highlight) {
        m.screen = S::HighScores;
    } else {
        m.screen = S::Main;
        // The saved row is used once; with none the cursor goes to the top row.
        m.selection = std::exchange(m.return_row, std::nullopt).value_or(0);
    }
    return act::None{};
}

// The last character of the name turned one step on the wheel; an empty name starts at "A".
void turn_wheel(std::string& name, In in) {
    using menu::name_wheel;
    if (name.empty()) {
        name = name_wheel.substr(0, 1);
        return;
    }
    // A last character that is not on the wheel counts as its first position.
    const auto at = name_wheel.find(name.back());
    const std::size_t pos = at == std::string_view::npos ? 0 : at;
    const std::size_t n = name_wheel.size();
    // Down steps forward and Up back, both wrapping: from position 0, Up gives the last character
    // of the wheel.
    name.back() = name_wheel[in == In::Down ? (pos + 1) % n : (pos + n - 1) % n];
}

MenuAction new_high_score(MenuState& m, In in) {
    auto& name = m.typed_name;
    switch (in) {
        case In::Up:
        case In::Down:
            turn_wheel(name, in);
            break;
        case In::Left:
        case In::Delete:
            if (!name.empty()) name.pop_back();
            break;
        case In::Right:
            // Right adds a new character starting at A, but only while the name is shorter than
            // name_max.
            if (name.size() < MenuState::name_max) name.push_back('A');
            break;
        case In::Select:
        case In::Back: {
            // With no entry waiting, Select and Back do nothing here.
            if (m.pending_entries.empty()) break;
            // Entries are taken from the front, so several pending scores are named in the order
            // they were queued.
            ScoreEntry entry = std::move(m.pending_entries.front());
            m.pending_entries.erase(m.pending_entries.begin());
            // A blank or all-space name leaves the entry's own name in place; any other name
            // replaces it without its outer white space.
            const auto trimmed = text::trim_white_space(name);
            if (!trimmed.empty()) entry.name = std::string(trimmed);
            return act::NameEntered{std::move(entry)};
        }
        default:
            break;
    }
    return act::None{};
}

MenuAction network_game(MenuState& m, In in) {
    if (in == In::Up || in == In::Down) {
        wrap(m.selection, in, network_rows);
    } else if (in == In::Select && m.selection <= 1) {
        // Row 0 sends Host with 1 and row 1 with 0.
        return act::Host{static_cast<std::uint8_t>(m.selection == 0 ? 1 : 0)};
    } else if (in == In::Select && m.selection == join_game_row) {
        m.screen = S::JoinGame;
        m.selection = 0;
        // Hosts found by an earlier search, and a connection flag left set, are cleared before a
        // new search starts.
        m.found_hosts.clear();
        m.search_state = 0;
        m.connecting = false;
        return act::StartSearch{};
    } else if ((in == In::Select && m.selection == 3) || in == In::Back) {
        main_menu_on(m, MenuItemKind::Network);
    }
    return act::None{};
}

MenuAction hosting(MenuState& m, In in) {
    // Left, Right and Select all send the same winner request that row 0 of GENERAL sends.
    if (in == In::Left || in == In::Right || in == In::Select) return cs(setting_id::winner);
    if (in != In::Back) return act::None{};
    m.screen = S::NetworkGame;
    // Leaving puts the cursor on row 0 and tells the loop to stop networking.
    m.selection = 0;
    return act::StopNetwork{};
}

MenuAction join_game(MenuState& m, In in) {
    // While connecting, only Back has an effect: it clears the flag and asks the loop to cancel.
    if (m.connecting) {
        if (in != In::Back) return act::None{};
        m.connecting = false;
        return act::CancelConnect{};
    }
    // Found hosts come first; the last used address is added at the end only when the search did
    // not find it.
    const auto rows = m.join_rows();
    if (in == In::Up || in == In::Down) {
        // With no rows, wrap leaves the selection unchanged.
        wrap(m.selection, in, rows.size());
    } else if (in == In::Select) {
        // A typed address wins over the row under the cursor.
        if (!m.typed_address.empty()) return act::Join{m.typed_address};
        // The cursor can be past the end when the list has shrunk; Select then does nothing.
        if (m.selection < rows.size()) return act::Join{rows[m.selection].text};
    } else if (in == In::Back) {
        m.screen = S::NetworkGame;
        // The cursor goes back to the row that opened JOIN GAME.
        m.selection = join_game_row;
        return act::StopNetwork{};
    }
    return act::None{};
}

MenuAction controls(MenuState& m, In in) {
    if (in == In::Up || in == In::Down) {
        wrap(m.selection, in, controls_rows);
    } else if (in == In::Select && m.selection <= 1) {
        // Row 0 opens KEYBOARD and row 1 CONTROLLER; both start on the first action and the first
        // slot.
        m.screen = m.selection == 0 ? S::Keyboard : S::Controller;
        m.selection = 0;
        m.binding_slot = 0;
    } else if ((in == In::Select && m.selection == 2) || in == In::Back) {
        main_menu_on(m, MenuItemKind::Controls);
    }
    return act::None{};
}

// KEYBOARD edits the key slots, CONTROLLER the controller slots; the other device's stay.
MenuAction bindings_screen(MenuState& m, In in, Bindings& bindings) {
    const bool keyboard = m.screen == S::Keyboard;
    const bool on_action = m.selection < action_rows;
    // Slots index the second dimension of keys and pads below, so a slot out of range stops here,
    // before any access.
    morvi::check(m.binding_slot < Bindings::slot_count, "binding slot out of range");
    switch (in) {
        case In::Up:
        case In::Down:
            wrap(m.selection, in, bindings_rows);
            break;
        case In::Left:
            // Left adds 2 and Right adds 1 modulo slot_count; with three slots, for example, Left
            // from slot 0 gives 2 and Right from slot 2 gives 0.
            if (on_action) m.binding_slot = (m.binding_slot + 2) % Bindings::slot_count;
            break;
        case In::Right:
            if (on_action) m.binding_slot = (m.binding_slot + 1) % Bindings::slot_count;
            break;
        case In::Delete:
            if (!on_action) break;
            // Clearing changes only this device's slot and returns SaveControls so that the loop
            // stores the change.
            if (keyboard) {
                bindings.keys[m.selection][m.binding_slot].reset();
            } else {
                bindings.pads[m.selection][m.binding_slot] = PadInput{};
            }
            return act::SaveControls{};
        case In::Select:
            if (on_action) {
                // MenuState::input swallows every input while this flag is set, and only Back
                // clears it there.
                m.waiting_for_binding = true;
                break;
            }
            if (m.selection == reset_row) {
                if (keyboard) {
                    // Restores only this device's table; the other device's bindings stay as they
                    // are.
                    bindings.keys = Bindings::default_keys();
                } else {
                    bindings.pads = Bindings::default_pads();
                }
                return act::SaveControls{};
            }
            [[fallthrough]];  // BACK
        case In::Back:
            // Returns to CONTROLS on the row this screen was opened from: 0 for KEYBOARD, 1 for
            // CONTROLLER.
            m.selection = keyboard ? 0 : 1;
            m.screen = S::Controls;
            break;
        default:
            break;
    }
    return act::None{};
}

MenuAction options(MenuState& m, In in) {
    // Indexed by the OPTIONS row, so rows 0 to 2 open these pages in order.
    static constexpr std::array<S, 3> pages{S::Video, S::Sound, S::General};
    if (in == In::Up || in == In::Down) {
        wrap(m.selection, in, options_rows);
    } else if ((in == In::Right || in == In::Select) && m.selection < pages.size()) {
        m.screen = pages[m.selection];
        m.selection = 0;
    } else if ((in == In::Select && m.selection == 3) || in == In::Back) {
        main_menu_on(m, MenuItemKind::Options);
    }
    return act::None{};
}

// The setting rows of VIDEO and SOUND: the request of Left, and of Right and Select.
struct SettingRow {
    act::ChangeSetting left;
    act::ChangeSetting right;
};

// Rows whose left and right requests are the same toggle the same way in either direction; scaling
// and widescreen send 0 for Left and 1 for Right.
constexpr std::array<SettingRow, 6> video_settings{{
    {{setting_id::fullscreen, 0}, {setting_id::fullscreen, 0}},
    {{setting_id::scaling, 0}, {setting_id::scaling, 1}},
    {{setting_id::widescreen, 0}, {setting_id::widescreen, 1}},
    {{setting_id::crt, 0}, {setting_id::crt, 0}},
    {{setting_id::display_50hz, 0}, {setting_id::display_50hz, 0}},
    {{setting_id::smooth_motion, 0}, {setting_id::smooth_motion, 0}},
}};
// Keeps video_rows equal to the table's rows plus BACK.
static_assert(video_settings.size() + 1 == video_rows);

constexpr std::array<SettingRow, 4> sound_settings{{
    {{setting_id::volume_down, 0}, {setting_id::volume_up, 0}},
    {{setting_id::music_down, 0}, {setting_id::music_up, 0}},
    {{setting_id::effects_down, 0}, {setting_id::effects_up, 0}},
    {{setting_id::menu_sounds, 0}, {setting_id::menu_sounds, 1}},
}};
static_assert(sound_settings.size() + 1 == sound_rows);

// A page of setting rows above a BACK row that returns to OPTIONS on the page's own row.
template <std::size_t N>
MenuAction settings_page(MenuState& m, In in, const std::array<SettingRow, N>& rows,
                         std::uint64_t options_row) {
    // Rows 0 to N - 1 are settings and row N is BACK.
    const bool on_setting = m.selection < N;
    if (in == In::Up || in == In::Down) {
        wrap(m.selection, in, N + 1);
    } else if (in == In::Left && on_setting) {
        return rows[m.selection].left;
    } else if ((in == In::Right || in == In::Select) && on_setting) {
        return rows[m.selection].right;
    } else if ((in == In::Select && m.selection == N) || in == In::Back) {
        m.screen = S::Options;
        // Each call passes its page's own OPTIONS row: 0 for VIDEO and 1 for SOUND.
        m.selection = options_row;
    }
    return act::None{};
}

// STYLE: AUTHENTIC can always be left; it can be chosen when it can run, and Select asks for
// the disk image when that is what it lacks.
MenuAction style_row(const MenuState& m, In in) {
    // When AUTHENTIC is already chosen, or authentic is 0, every input that reaches this row sends
    // the presentation request.
    if (m.settings.presentation == Presentation::Authentic || m.authentic == 0) {
        return cs(setting_id::presentation);
    }
    // When authentic is 1, only Select acts and asks for the disk image; any other value does
    // nothing.
    if (in == In::Select && m.authentic == 1) return act::GiveDiskForAuthentic{};
    return act::None{};
}

MenuAction update_row(const MenuState& m) {
    // The current update status picks the request: a new version asks to install, checking,
    // updating and updated do nothing, and any other status asks for a new check.
    return std::visit(
        [](const auto& status) -> MenuAction {
            using T = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<T, update_status::NewVersion>) {
                return act::InstallUpdate{};
            } else if constexpr (std::is_same_v<T, update_status::Checking> ||
                                 std::is_same_v<T, update_status::Updating> ||
                                 std::is_same_v<T, update_status::Updated>) {
                return act::None{};
            } else {
                return act::CheckForUpdates{};
            }
        },
        m.update_status);
}

MenuAction general(MenuState& m, In in) {
    const bool sideways = in == In::Left || in == In::Right;
    if (in == In::Up || in == In::Down) {
        wrap(m.selection, in, general_rows);
        return act::None{};
    }
    // Row 4 is BACK, which returns to GENERAL's own OPTIONS row, row 2.
    if (in == In::Back || (in == In::Select && m.selection == 4)) {
        m.screen = S::Options;
        m.selection = 2;
        return act::None{};
    }
    // Only Left, Right and Select reach the setting rows.
    if (!sideways && in != In::Select) return act::None{};
    switch (m.selection) {
        case 0:
            return cs(setting_id::winner);
        case 1:
            return style_row(m, in);
        case 2:
            return cs(setting_id::update_check);
        case 3:
            // Row 3 ignores Left and Right and acts on Select alone.
            return sideways ? MenuAction{act::None{}} : update_row(m);
        default:
            return act::None{};
    }
}

// The module row ROM MODULE shows, when it is still in the list.
const ModuleRow* detail_row(const MenuState& m) {
    // The index can be stale after set_modules replaces the list, so it is checked against the
    // current size.
    if (!m.module_detail || *m.module_detail >= m.module_rows.size()) return nullptr;
    return &m.module_rows[*m.module_detail];
}

// The ROM MODULES row of the module that ROM MODULE shows, never past the last module.
std::uint64_t list_row_of_detail(const MenuState& m) {
    if (!m.module_detail) return 0;
    // The row is the index plus 1 to skip the original game, capped at the last module row: index
    // 4 with three modules gives row 3; with no module, row 0.
    return std::min<std::uint64_t>(*m.module_detail + 1, m.module_rows.size());
}

MenuAction toggle_detail_favorite(const MenuState& m) {
    if (const auto* row = detail_row(m)) return act::ToggleFavorite{row->id};
    return act::None{};
}

MenuAction rom_modules(MenuState& m, In in) {
    // Row layout: 0 is the original game, 1 to n are the modules, n + 1 is ADD SLV PREVIEW... when
    // p is 1, then ADD ROM MODULE... and BACK.
    const std::uint64_t n = m.module_rows.size();
    const bool has_preview =
        std::ranges::any_of(m.module_rows, [](const ModuleRow& r) { return r.is_preview; });
    const std::uint64_t p = has_preview ? 0 : 1;  // the ADD SLV PREVIEW... row
    const bool on_module = m.selection >= 1 && m.selection <= n;
    switch (in) {
        case In::Up:
        case In::Down:
            // For example, with two modules and no preview there are 6 rows: preview at 3, add
            // module at 4, BACK at 5.
            wrap(m.selection, in, n + 3 + p);
            break;
        case In::Select:
            if (m.selection == 0 || on_module) {
                m.screen = S::RomModule;
                // Row 0 opens the page with no module row behind it.
                m.module_detail =
                    on_module ? std::optional<std::uint64_t>{m.selection - 1} : std::nullopt;
                m.selection = 0;
            } else if (p == 1 && m.selection == n + 1) {
                return act::AddPreview{};
            } else if (m.selection == n + 1 + p) {
                return act::AddModule{};
            } else if (m.selection == n + 2 + p) {
                m.leave_modules();
            }
            break;
        case In::Back:
            m.leave_modules();
            break;
        case In::Delete:
        case In::Favorite:
            // Both keys toggle the favorite mark; neither removes a module.
            if (on_module) return act::ToggleFavorite{m.module_rows[m.selection - 1].id};
            break;
        case In::Sort:
            return act::CycleSort{};
        default:
            break;
    }
    return act::None{};
}

void back_to_module_list(MenuState& m) {
    m.screen = S::RomModules;
    m.selection = list_row_of_detail(m);
}

MenuAction rom_module(MenuState& m, In in) {
    // The list always starts with Play and ends with Back; Favorite and Remove appear only for a
    // module still in the list.
    const auto actions = m.module_actions();
    switch (in) {
        case In::Up:
        case In::Down:
            wrap(m.selection, in, actions.size());
            break;
        case In::Back:
            back_to_module_list(m);
            break;
        case In::Delete:
        case In::Favorite:
            return toggle_detail_favorite(m);
        case In::Select:
            // The list can shrink under the cursor, for instance when the shown module becomes the
            // one in play and Remove drops out, so the index is held to the last action.
            switch (actions[std::min<std::uint64_t>(m.selection, actions.size() - 1)]) {
                case ModuleAction::Play: {
                    const auto* row = detail_row(m);
                    std::string id = row ? row->id : std::string{};
                    // The game in play is already what PLAY would start.
                    if (id == m.active_module_id) {
                        // Nothing is sent; the page closes back to the list.
                        back_to_module_list(m);
                        break;
                    }
                    return act::PlayModule{std::move(id)};
                }
                case ModuleAction::Favorite:
                    return toggle_detail_favorite(m);
                case ModuleAction::Remove:
                    m.screen = S::RemoveConfirm;
                    // The cursor starts on NO, as on the quit confirm.
                    m.selection = 1;  // NO
                    break;
                case ModuleAction::Back:
                    back_to_module_list(m);
                    break;
            }
            break;
        default:
            break;
    }
    return act::None{};
}

MenuAction remove_confirm(MenuState& m, In in) {
    if (is_move(in)) {
        // Only rows 0 (YES) and 1 (NO) exist.
        m.selection ^= 1;
    } else if (in == In::Select && m.selection == 0) {
        const auto* row = detail_row(m);
        if (row && row->id != m.active_module_id) {
            std::string id = row->id;
            // The page's module is forgotten before the request goes out; selection is already 0
            // here, so the list opens on its top row.
            m.module_detail.reset();
            m.screen = S::RomModules;
            return act::RemoveModule{std::move(id)};
        }
        // The module in play, or one that is gone meanwhile, is not removed.
        back_to_module_list(m);
    } else if (in == In::Select || in == In::Back) {
        // Returns to the module page on its REMOVE row, or on row 0 when the page no longer offers
        // it.
        const auto actions = m.module_actions();
        const auto found = std::ranges::find(actions, ModuleAction::Remove);
        m.screen = S::RomModule;
        m.selection =
            found == actions.end() ? 0 : static_cast<std::uint64_t>(found - actions.begin());
    }
    return act::None{};
}

}  // namespace

MenuAction MenuState::input(MenuInput in, Bindings& bindings) {
    // Values above Sort have no handler on any screen and are dropped before any state changes.
    if (static_cast<std::uint8_t>(in) > static_cast<std::uint8_t>(In::Sort)) return act::None{};
    // A bindings screen waiting for a key swallows everything; only Back ends the wait.
    if (waiting_for_binding) {
        if (in == In::Back) waiting_for_binding = false;
        return act::None{};
    }
    // A notice marked to stay until a press survives; any other notice, and any modules notice,
    // goes with the first input that is not swallowed.
    if (!notice_until_press) notice.reset();
    modules_notice.reset();
    switch (screen) {
        case S::Keyboard:
        case S::Controller:
            return bindings_screen(*this, in, bindings);
        case S::Main:
            return main_menu(*this, in);
        case S::Controls:
            return controls(*this, in);
        case S::NetworkGame:
            return network_game(*this, in);
        case S::Hosting:
            return hosting(*this, in);
        case S::JoinGame:
            return join_game(*this, in);
        case S::HighScores:
            return high_scores(*this, in);
        case S::NewHighScore:
            return new_high_score(*this, in);
        case S::Options:
            return options(*this, in);
        case S::Video:
            return settings_page(*this, in, video_settings, 0);
        case S::Sound:
            return settings_page(*this, in, sound_settings, 1);
        case S::General:
            return general(*this, in);
        case S::Result:
            return result_screen(*this, in);
        case S::QuitConfirm:
            return quit_confirm(*this, in);
        case S::RomModules:
            return rom_modules(*this, in);
        case S::RomModule:
            return rom_module(*this, in);
        case S::RemoveConfirm:
            return remove_confirm(*this, in);
    }
    return act::None{};
}

void MenuState::type_address_char(char32_t c) {
    // Only digits, dots and colons are taken, and only on JOIN GAME while no connection is being
    // made and the field is below address_max.
    if (screen != S::JoinGame || connecting || typed_address.size() >= address_max) return;
    if ((c >= U'0' && c <= U'9') || c == U'.' || c == U':') {
        typed_address.push_back(static_cast<char>(c));
    }
}

void MenuState::type_name_char(char32_t c) {
    if (screen != S::NewHighScore || typed_name.size() >= name_max) return;
    // Lower-case letters are folded to upper case, so q is stored as Q.
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U' ') {
        typed_name.push_back(static_cast<char>(c));
    }
}

bool MenuState::backspace() {
    // On the name screen the key counts as used even when the name is already empty.
    if (screen == S::NewHighScore) {
        if (!typed_name.empty()) typed_name.pop_back();
        return true;
    }
    // On JOIN GAME the key counts only when a character was removed.
    if (screen == S::JoinGame && !connecting && !typed_address.empty()) {
        typed_address.pop_back();
        return true;
    }
    return false;
}

void MenuState::leave_modules() {
    // The modules notice is cleared on leaving, and the main menu cursor lands on ROM MODULES.
    modules_notice.reset();
    main_menu_on(*this, MenuItemKind::RomModules);
}
