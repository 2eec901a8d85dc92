// The high-score screens of the menu: HIGH SCORES with the running game's table and the entry
// just added, and NEW HIGH SCORE with the name field for a score that made the table.
#include "morvi/app/scores.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "detail/draw_basics.hpp"
#include "menu_draw/screens.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"

namespace {

using namespace draw;
using menu_draw::screens::Frame;
using menu_draw::screens::stage_shown_max;

// What a table row can show: six digits of score, two of stage, eight characters of name.
constexpr std::uint32_t score_shown_max = 999999;
constexpr std::size_t name_shown_chars = 8;

// Rows of the table, 12 pixels apart.
constexpr std::int64_t table_pitch = 12;

// The four columns of the table and its header: rank, name, score and stage, 23 characters.
std::string table_line(std::string_view rank, std::string_view name, std::string_view score,
                       std::string_view stage) {
    return fmt::format("{:>2}  {:<8} {:>6}  {:>2}", rank, name, score, stage);
}

// The box's top row: one row down in the full frame; in any other view as far down as the
// view's height leaves room for, its position playing no part.
std::int64_t high_scores_top(const hints::Area& view) {
    if (view.is_full_frame()) return 1;
    const std::int64_t rows = morvi::floor_div(view.h - 16, std::int64_t{8});
    return rows >= 22 ? (rows - 22) / 2 : 0;
}

void draw_high_scores(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const std::int64_t top = high_scores_top(context.view);
    widgets::draw_title_box(frame, {5, top, 30, 22}, true, "HIGH SCORES");
    centred_text(frame, narrow_inside_x, narrow_inside_w, cell_y(top + 3),
                 table_line("#", "NAME", "SCORE", "ST"), grey);
    divider(frame, 5, 30, top + 4);

    const auto& entries = context.scores.entries;
    if (entries.empty()) {
        centred_text(frame, narrow_inside_x, narrow_inside_w, cell_y(top + 11), "NO SCORES YET",
                     white);
        return;
    }
    for (std::size_t i = 0; i < entries.size() && i < scores::max_entries; ++i) {
        const auto& entry = entries[i];
        const std::string name = text::take_chars(text::to_font_text(entry.name), name_shown_chars);
        const std::string line =
            table_line(fmt::format("{}", i + 1), name,
                       fmt::format("{}", std::min(entry.score, score_shown_max)),
                       fmt::format("{}", std::min(entry.stage, stage_shown_max)));
        const std::int64_t y = 8 * top + 76 + table_pitch * static_cast<std::int64_t>(i);
        widgets::draw_button(5, 30, frame, y, line, menu.highlight == i, context.blink);
    }
}

void draw_new_high_score(Frame frame, const MenuState& menu) {
    widgets::draw_title_box(frame, {5, 6, 30, 13}, true, "NEW HIGH SCORE");
    // The screen opens only with an entry waiting; without one it still draws, showing none.
    ScoreEntry entry;
    if (!menu.pending_entries.empty()) entry = menu.pending_entries.front();
    if (!entry.name.empty()) {
        centred_text(frame, narrow_inside_x, narrow_inside_w, 108, text::to_font_text(entry.name),
                     yellow);
    }
    // In full here: only the table's columns are too narrow for a seventh digit.
    centred_text(frame, narrow_inside_x, narrow_inside_w, 124,
                 fmt::format("{:06} POINTS", entry.score), white);
    text_at(frame, 176, 140, "NAME", grey);
    widgets::draw_text_field(15, frame, 156, 0, 9, menu.typed_name, true);
}

}  // namespace

namespace menu_draw::screens {

void draw_scores(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    switch (menu.screen) {
        case MenuScreen::HighScores:
            draw_high_scores(frame, menu, context);
            break;
        case MenuScreen::NewHighScore:
            draw_new_high_score(frame, menu);
            break;
        default:
            break;
    }
}

}  // namespace menu_draw::screens
