// The ROM module screens of the menu: the ROM MODULES list of everything that can be played,
// the ROM MODULE page of one entry with its actions, and the REMOVE THIS MODULE? question.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detail/draw_basics.hpp"
#include "menu_draw/screens.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"
#include "morvi/base/bytes.hpp"

namespace {

using namespace draw;
using menu_draw::screens::Frame;
using menu_draw::screens::stage_shown_max;

// The list shows at most this many rows, 12 pixels apart.
constexpr std::size_t list_window = 8;
constexpr std::int64_t list_pitch = 12;
// A row's marker, its played-now mark and its text: the mark stands half a cell clear of the
// marker on one side and of the text on the other, so that the three never share a cell.
constexpr std::int64_t list_marker_x = 56;
constexpr std::int64_t played_x = 68;
constexpr std::int64_t list_text_x = 80;
// The stage text ends here, and the favourite star stands right of it.
constexpr std::int64_t stage_right = 312;
constexpr std::int64_t star_x = 320;
// Characters of a module row's text without and with a stage text beside it: the text ends a
// cell before the star, or two before the stage text.
constexpr std::int64_t row_chars = 29;
constexpr std::int64_t row_chars_with_stage = 27;
// Title characters that must remain for a version to be shown beside them.
constexpr std::int64_t title_chars_min = 4;
// Lines of the module message under the list.
constexpr std::size_t message_lines = 2;

// Description lines the page shows, and the characters of its name and info lines.
constexpr std::size_t description_lines_max = 6;
constexpr std::size_t page_line_chars = 34;
// Characters of the module's title under the removal question.
constexpr std::size_t remove_title_chars = 26;

const std::string_view star = "\xE2\x98\x85";  // U+2605

// The progress key of a game: its id, "original" for the original game.
std::string progress_key(const ModuleRow* module) {
    return module == nullptr || module->id.empty() ? "original" : module->id;
}

bool is_favorite(const MenuState& menu, const ModuleRow& module) {
    return std::ranges::find(menu.settings.favorites, module.id) != menu.settings.favorites.end();
}

bool is_played(const MenuState& menu, const ModuleRow* module) {
    return module == nullptr ? menu.active_module_id.empty() : module->id == menu.active_module_id;
}

// "STAGE n" for a game with progress; nothing without.
std::optional<std::string> stage_text(const MenuState& menu, const ModuleRow* module) {
    const auto found = menu.settings.progress.find(progress_key(module));
    if (found == menu.settings.progress.end()) return std::nullopt;
    return fmt::format("STAGE {}", std::min(found->second, stage_shown_max));
}

// A module's title, with its version after it where the row leaves room for both.
std::string module_row_text(const ModuleRow& module, const std::optional<std::string>& stage) {
    const std::int64_t room = stage ? row_chars_with_stage - chars(*stage) : row_chars;
    const auto title = [&](std::int64_t n) {
        return text::take_chars(module.title,
                                static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    };
    if (module.version.empty()) return title(room);
    const std::string version = "  V" + module.version;
    const std::int64_t title_room = std::max<std::int64_t>(room - chars(version), 0);
    if (title_room >= title_chars_min) return title(title_room) + version;
    return title(room);
}

void draw_rom_modules(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const auto& modules = menu.module_rows;
    const std::size_t n = modules.size();
    const bool has_preview =
        std::ranges::any_of(modules, [](const ModuleRow& row) { return row.is_preview; });
    const std::size_t total = n + (has_preview ? 3 : 4);
    const std::size_t visible = std::min(total, list_window);
    // The list's height in text rows, as the rule below it counts them.
    const auto lines = static_cast<std::int64_t>((12 * visible - 4 + 7) / 8);
    const std::int64_t top = (15 - lines) / 2;
    const widgets::Box box{1, top, 38, lines + 10};
    widgets::draw_title_box(frame, box, true, "ROM MODULES");

    // The window keeps the selected row in view, at its bottom once the list scrolls.
    const std::size_t first =
        std::min(menu.selection >= list_window - 1 ? menu.selection - (list_window - 1) : 0,
                 total - visible);
    for (std::size_t index = first; index < first + visible; ++index) {
        const std::int64_t y = 8 * top + 60 + list_pitch * static_cast<std::int64_t>(index - first);
        const bool selected = index == menu.selection;
        const ModuleRow* module = index >= 1 && index <= n ? &modules[index - 1] : nullptr;
        const bool is_game = index <= n;  // the original game or a module

        std::optional<std::string> stage;
        if (is_game) stage = stage_text(menu, module);
        std::string label;
        if (index == 0) {
            label = "ORIGINAL";
        } else if (module != nullptr) {
            label = module_row_text(*module, stage);
        } else if (index == n + 1 && !has_preview) {
            label = "ADD SLV PREVIEW...";
        } else if (index + 1 < total) {
            label = "ADD ROM MODULE...";
        } else {
            label = "BACK";
        }
        menu_row(frame, wide_inside_x + 8, wide_inside_w - 16, list_marker_x, list_text_x, y, label,
                 selected, context.blink);
        if (!is_game) continue;

        if (stage) {
            text_at(frame, stage_right - 8 * chars(*stage), y, *stage, selected ? dark_grey : grey);
        }
        const unsigned mark = selected ? black : yellow;
        if (is_played(menu, module)) text_at(frame, played_x, y, "*", mark);
        // The original game is never a favourite, whatever the favourites list holds.
        if (module != nullptr && is_favorite(menu, *module)) text_at(frame, star_x, y, star, mark);
    }

    static constexpr std::array<std::string_view, 3> sort_words{"POPULAR", "NAME", "LAST PLAYED"};
    const auto sort = static_cast<std::size_t>(menu.settings.module_sort);
    const std::string caption =
        fmt::format("SORT: {}", sort < sort_words.size() ? sort_words[sort] : sort_words[0]);
    widgets::draw_rule(box, frame, visible, true, caption);

    const std::int64_t legend_row = top + lines + 7;
    if (!menu.modules_notice) {
        text_at(frame, 56, cell_y(legend_row), "* PLAYED NOW   \xE2\x98\x85 FAVORITE", grey);
        return;
    }
    const auto wrapped = text::wrap_lines(text::to_upper_font_text(*menu.modules_notice));
    for (std::size_t k = 0; k < wrapped.size() && k < message_lines; ++k) {
        text_at(frame, 56, cell_y(legend_row + static_cast<std::int64_t>(k)), wrapped[k], yellow);
    }
}

// What the ROM MODULE page says about its entry.
struct PageTexts {
    std::string name;
    std::string info;
    std::string description;
    std::optional<std::string_view> warning;
};

PageTexts page_texts(const ModuleRow* module) {
    if (module == nullptr) return {"ORIGINAL", "", "THE ORIGINAL C64 GAME", std::nullopt};
    PageTexts texts{module->title, "", module->description, std::nullopt};
    if (!module->author.empty()) texts.info = "BY " + module->author;
    if (!module->version.empty()) {
        if (!texts.info.empty()) texts.info += "  ";
        texts.info += "V" + module->version;
    }
    // The preview's own limits say more than the general warning about changed code.
    if (module->is_preview) {
        texts.warning = "NO WIDESCREEN OR NETWORK";
    } else if (module->changes_code) {
        texts.warning = "MAY NOT PLAY AS INTENDED";
    }
    return texts;
}

// The entry that the page and the question are about; none for the original game.
const ModuleRow* detail_module(const MenuState& menu) {
    if (!menu.module_detail || *menu.module_detail >= menu.module_rows.size()) return nullptr;
    return &menu.module_rows[*menu.module_detail];
}

void draw_rom_module(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const ModuleRow* module = detail_module(menu);
    const PageTexts texts = page_texts(module);
    auto description = text::wrap_lines(texts.description);
    if (description.size() > description_lines_max) description.resize(description_lines_max);
    const auto actions = menu.module_actions();

    const auto d = static_cast<std::int64_t>(description.size());
    const std::int64_t g = texts.warning ? 1 : 0;
    const auto a = static_cast<std::int64_t>(actions.size());
    // With every part at its largest the box starts one row above the display area.
    const std::int64_t top = morvi::floor_div(15 - d - 2 * g - 2 * a, std::int64_t{2});
    widgets::draw_title_box(frame, {1, top, 38, d + 2 * g + 2 * a + 10}, true, "ROM MODULE");

    const auto centred = [&](std::int64_t row, std::string_view line, unsigned colour) {
        centred_text(frame, wide_inside_x, wide_inside_w, cell_y(row), line, colour);
    };
    centred(top + 3, text::take_chars(texts.name, page_line_chars), yellow);
    if (!texts.info.empty()) centred(top + 5, text::take_chars(texts.info, page_line_chars), grey);
    for (std::int64_t k = 0; k < d; ++k) {
        text_at(frame, 56, cell_y(top + 7 + k), description[static_cast<std::size_t>(k)], white);
    }
    if (texts.warning) centred(top + 8 + d, *texts.warning, yellow);
    divider(frame, 1, 38, top + 8 + d + 2 * g);

    const std::int64_t first_y = cell_y(top + 9 + d + 2 * g);
    for (std::size_t k = 0; k < actions.size(); ++k) {
        std::string label;
        switch (actions[k]) {
            case ModuleAction::Play:
                label = is_played(menu, module) ? "PLAYED NOW" : "PLAY";
                break;
            case ModuleAction::Favorite:
                label = module != nullptr && is_favorite(menu, *module) ? "FAVORITE: ON"
                                                                        : "FAVORITE: OFF";
                break;
            case ModuleAction::Remove:
                label = "REMOVE";
                break;
            case ModuleAction::Back:
                label = "BACK";
                break;
        }
        const std::int64_t y = first_y + 16 * static_cast<std::int64_t>(k);
        wide_row(frame, y, label, k == menu.selection, context.blink);
    }
}

void draw_remove_module(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const auto& view = context.view;
    const std::int64_t top =
        view.is_full_frame() ? 7 : std::max<std::int64_t>(0, (view.h - 16) / 8 - 11) / 2;
    widgets::draw_title_box(frame, {5, top, 30, 11}, false, std::nullopt);
    const auto centred = [&](std::int64_t row, std::string_view line, unsigned colour) {
        centred_text(frame, narrow_inside_x, narrow_inside_w, cell_y(row), line, colour);
    };
    centred(top + 2, "REMOVE THIS MODULE?", white);
    widgets::draw_button(5, 30, frame, cell_y(top + 4), "YES", menu.selection == 0, context.blink);
    widgets::draw_button(5, 30, frame, cell_y(top + 6), "NO", menu.selection == 1, context.blink);
    if (const ModuleRow* module = detail_module(menu)) {
        centred(top + 8, text::take_chars(module->title, remove_title_chars), grey);
    }
}

}  // namespace

namespace menu_draw::screens {

void draw_modules(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    switch (menu.screen) {
        case MenuScreen::RomModules:
            draw_rom_modules(frame, menu, context);
            break;
        case MenuScreen::RomModule:
            draw_rom_module(frame, menu, context);
            break;
        case MenuScreen::RemoveConfirm:
            draw_remove_module(frame, menu, context);
            break;
        default:
            break;
    }
}

}  // namespace menu_draw::screens
