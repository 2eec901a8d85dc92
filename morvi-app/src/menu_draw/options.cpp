// The options screens: OPTIONS leading to VIDEO, SOUND and GENERAL, each a box of setting rows
// showing the menu's copy of the settings, with the note of the selected row under a rule.
#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "detail/draw_basics.hpp"
#include "menu_draw/screens.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/update.hpp"
#include "morvi/app/version.hpp"
#include "morvi/app/widgets.hpp"

namespace menu_draw::screens {
namespace {

using widgets::ChoiceState;

// The value field of the choice and level rows, in cells.
constexpr std::int64_t value_cells = 14;

// Picks the widget that draw_row uses for a row: Plain draws a box row with only its label, Choice
// draws a label with a value field of value_cells cells, and Level draws a slider.
enum class RowKind : std::uint8_t { Plain, Choice, Level };

// One row as it is drawn this frame.
struct Row {
    // Only kind and label matter for every row. The other fields are read only by the kinds noted
    // beside them, and note is read only when the screen's layout has a rule.
    RowKind kind = RowKind::Plain;
    std::string_view label;
    std::string_view value;   // choice rows
    std::uint32_t level = 0;  // level rows, 0 to 10
    // draw_row checks selected before greyed, so a greyed row that is selected draws as Selected
    // and not as Dimmed.
    bool greyed = false;      // a choice row that cannot be chosen now, unless selected
    std::string note;         // the caption under the rule while the row is selected
};

Row plain(std::string_view label, std::string note = {}) {
    return {RowKind::Plain, label, {}, 0, false, std::move(note)};
}
Row choice(std::string_view label, std::string_view value, std::string note = {}) {
    return {RowKind::Choice, label, value, 0, false, std::move(note)};
}
// Clamps the level to 10, so a stored value of 12 draws as a full slider at 10. The uint8 argument
// is widened to the field's uint32.
Row level(std::string_view label, std::uint8_t value, std::string note = {}) {
    return {RowKind::Level, label, {}, std::min<std::uint32_t>(value, 10), false, std::move(note)};
}

std::string_view on_off(bool on) { return on ? "ON" : "OFF"; }

// The GENERAL screen's line for CHECK FOR UPDATES, cut to the room of the note.
std::string update_line(const UpdateStatus& status, const hints::Area& view) {
    std::string line;
    // An up-to-date status shows the running program's version. A new version shows its tag. Any
    // other status takes the text from update::menu_text, and a status that has none gives an
    // empty line.
    if (std::holds_alternative<update_status::UpToDate>(status)) {
        line = fmt::format("UP TO DATE (V{})", main::program_version);
    } else if (const auto* fresh = std::get_if<update_status::NewVersion>(&status)) {
        line = "SELECT TO UPDATE TO " + fresh->tag;
    } else {
        line = update::menu_text(status, "").value_or("");
    }
    // In the full frame the note has 34 characters of room. In another view it gets one character
    // per 8 pixels of width, less 6: a width of 200 gives 25 - 6 = 19 characters. A view narrower
    // than 48 pixels would give a negative room, so it is clamped to 0 and the line comes out
    // empty.
    const std::int64_t room = view.is_full_frame() ? 34 : std::max<std::int64_t>(view.w / 8 - 6, 0);
    return text::take_chars(line, static_cast<std::size_t>(room));
}

// Plain rows with no notes, which fits the OPTIONS layout: it has no rule to show notes under.
std::vector<Row> options_rows() {
    return {plain("VIDEO"), plain("SOUND"), plain("GENERAL"), plain("BACK")};
}

// Any scaling other than NoBorder and Fill reads WITH BORDER and has an empty note.
std::vector<Row> video_rows(const Settings& s) {
    std::string_view size = "WITH BORDER";
    std::string size_note;
    if (s.scaling == ScalingMode::NoBorder) {
        size = "NO BORDER";
        size_note = "BIGGER, SHARP PIXELS";
    } else if (s.scaling == ScalingMode::Fill) {
        size = "FILL SCREEN";
        size_note = "SOFTER PIXELS";
    }
    const bool wide = s.widescreen == Widescreen::On;
    const bool hz_auto = s.display_50hz == Display50Hz::Auto;
    // The order of this list is the order of the selection indices, because draw_options
    // highlights row i when menu.selection equals i. SMOOTH MOTION reads ON only while the setting
    // is on and the play mode is Enhanced.
    return {
        choice("FULLSCREEN", on_off(s.fullscreen), "SHORTCUT: F11"),
        choice("PICTURE SIZE", size, size_note),
        choice("WIDESCREEN", on_off(wide), wide ? "CHANGES HOW THE GAME PLAYS" : ""),
        choice("SCREEN FILTER", s.crt == Crt::On ? "CRT TV" : "SHARP"),
        choice("50 HZ MODE", hz_auto ? "AUTO" : "OFF",
               hz_auto ? "IN FULLSCREEN, IF THE SCREEN CAN" : ""),
        choice("SMOOTH MOTION", on_off(s.smooth_motion && s.mode == PlayMode::Enhanced),
               "FOR 60 HZ AND FASTER SCREENS"),
        plain("BACK"),
    };
}

std::vector<Row> sound_rows(const Settings& s) {
    // Both sliders share one note, and it reads "BOTH FULL" only when music and effects are each
    // at 10.
    const std::string mix_note = s.music_volume == 10 && s.effects_volume == 10
                                     ? "BOTH FULL: THE ORIGINAL SOUND"
                                     : "MUSIC AND EFFECTS PLAY APART";
    // Any menu-sounds value other than Soft and Classic reads OFF and has no note.
    std::string_view sounds = "OFF";
    std::string sounds_note;
    if (s.menu_sounds == MenuSounds::Soft) {
        sounds = "SOFT";
        sounds_note = "QUIET TICKS";
    } else if (s.menu_sounds == MenuSounds::Classic) {
        sounds = "CLASSIC";
        sounds_note = "SOUNDS FROM THE GAME";
    }
    // While muted, VOLUME turns from a slider into a choice row that reads MUTED. The screen keeps
    // five rows, so the selection indices do not move.
    return {
        s.muted ? choice("VOLUME", "MUTED", "SHORTCUT: M")
                : level("VOLUME", s.volume, "SHORTCUT: M"),
        level("MUSIC", s.music_volume, mix_note),
        level("EFFECTS", s.effects_volume, mix_note),
        choice("MENU SOUNDS", sounds, sounds_note),
        plain("BACK"),
    };
}

std::vector<Row> general_rows(const MenuState& menu, const hints::Area& view) {
    const Settings& s = menu.settings;
    const bool furthest = s.winner == WinnerRule::Furthest;
    const bool authentic = s.presentation == Presentation::Authentic;
    std::string style_note = "LIKE THE C64, NO MENUS";
    // In Modern style the note depends on menu.authentic. It is 0 when Authentic can be chosen, 1
    // when the disk is needed, and any other value when a ROM module is in the way.
    if (!authentic) {
        style_note = menu.authentic == 0   ? "AUTHENTIC: LIKE THE C64"
                     : menu.authentic == 1 ? "AUTHENTIC NEEDS THE DISK: SELECT"
                                           : "NOT WITH A ROM MODULE";
    }
    const bool on_start = s.update_check == UpdateCheck::Auto;
    Row style = choice("STYLE", authentic ? "AUTHENTIC" : "MODERN", style_note);
    // Only Modern style with menu.authentic not 0 is greyed, so the row dims when Authentic cannot
    // be chosen now.
    style.greyed = !authentic && menu.authentic != 0;
    return {
        choice("WINNER RULE", furthest ? "FURTHEST" : "SCORE",
               furthest ? "2 PLAYERS: FURTHEST STAGE WINS" : "2 PLAYERS: HIGHER SCORE WINS"),
        std::move(style),
        choice("UPDATE CHECK", on_start ? "ON START" : "OFF",
               on_start ? "CHECKS ONLINE AT EVERY START" : ""),
        plain("CHECK FOR UPDATES", update_line(menu.update_status, view)),
        plain("BACK"),
    };
}

// Where a screen's box stands and how its rows are spaced.
struct Layout {
    widgets::Box box;
    std::string_view title;
    std::int64_t pitch = 16;
    bool compact = false;  // the 12-pixel rows of VIDEO
    bool rule = true;      // OPTIONS has no rule and no notes
};

// Any screen other than VIDEO, SOUND and GENERAL, OPTIONS included, takes the narrow OPTIONS box.
// It has no rule and no notes.
Layout layout_for(MenuScreen screen, const hints::Area& view) {
    Layout layout;
    switch (screen) {
        case MenuScreen::Video:
            layout = {{1, 3, 38, 18}, "VIDEO", 12, true, true};
            break;
        case MenuScreen::Sound:
            layout = {{1, 4, 38, 17}, "SOUND", 16, false, true};
            break;
        case MenuScreen::General:
            layout = {{1, 4, 38, 17}, "GENERAL", 16, false, true};
            break;
        default:
            layout = {{6, 6, 28, 12}, "OPTIONS", 16, false, false};
            break;
    }
    // The full frame keeps the fixed boxes above. Other views recompute the box's position from
    // the view.
    if (view.is_full_frame()) return layout;
    // Another view: the settings boxes span it, and every box is centred above its hint bar.
    auto& box = layout.box;
    // The OPTIONS box keeps its width of 28 and its column. The settings boxes take their width
    // from the view's width and are centred.
    if (screen != MenuScreen::Options) {
        box.width = draw::box_width_in_view(view.w);
        box.column = draw::centred_column(box.width);
    }
    box.row = draw::row_above_bar(view.h, box.height);
    return layout;
}

void draw_row(Frame frame, const widgets::Box& box, std::int64_t y, const Row& row, bool selected,
              unsigned blink) {
    switch (row.kind) {
        case RowKind::Plain:
            draw::box_row(frame, box.column, box.width, y, row.label, selected, blink);
            break;
        case RowKind::Choice: {
            // Selection takes precedence over greyed, which takes precedence over Normal.
            const ChoiceState state = selected     ? ChoiceState::Selected
                                      : row.greyed ? ChoiceState::Dimmed
                                                   : ChoiceState::Normal;
            widgets::draw_choice(box.column, box.width, frame, y, row.label, row.value, value_cells,
                                 state, blink);
            break;
        }
        case RowKind::Level:
            widgets::draw_slider(box.column, box.width, frame, y, row.label, row.level, selected,
                                 blink);
            break;
    }
}

}  // namespace

void draw_options(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const Layout layout = layout_for(menu.screen, context.view);
    std::vector<Row> rows;
    switch (menu.screen) {
        case MenuScreen::Video:
            rows = video_rows(menu.settings);
            break;
        case MenuScreen::Sound:
            rows = sound_rows(menu.settings);
            break;
        case MenuScreen::General:
            rows = general_rows(menu, context.view);
            break;
        default:
            rows = options_rows();
            break;
    }
    widgets::draw_title_box(frame, layout.box, true, layout.title);
    // The first row sits 60 pixels below the box's top row, taken in 8-pixel cells. VIDEO at row 3
    // starts at 84 and steps 12 pixels. SOUND at row 4 starts at 92 and steps 16. OPTIONS at row 6
    // starts at 108.
    const std::int64_t first_y = 8 * layout.box.row + 60;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int64_t y = first_y + layout.pitch * static_cast<std::int64_t>(i);
        draw_row(frame, layout.box, y, rows[i], menu.selection == i, context.blink);
    }
    if (!layout.rule) return;
    // A selection past the last row shows the last row's note.
    const auto noted = std::min<std::uint64_t>(menu.selection, rows.size() - 1);
    widgets::draw_rule(layout.box, frame, rows.size(), layout.compact, rows[noted].note);
}

}  // namespace menu_draw::screens
