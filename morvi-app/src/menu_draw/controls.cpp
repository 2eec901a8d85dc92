// The controls screens: CONTROLS with the connected controller's name, and the KEYBOARD and
// CONTROLLER tables of the six actions against their three slots, with the box that waits for
// the input to bind.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "detail/draw_basics.hpp"
#include "menu_draw/screens.hpp"
#include "morvi/app/bindings.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/text.hpp"
#include "morvi/app/widgets.hpp"

namespace menu_draw::screens {
namespace {

// The action rows in the order of the bindings.
constexpr std::array<std::string_view, Bindings::action_count> action_labels{
    "LEFT", "RIGHT", "DUCK", "JUMP", "FIRE", "ITEM"};

// The longest key name a slot shows, in characters.
constexpr std::size_t key_cap_chars = 7;

// Pixels right of the box's left edge. An action row's label field (its bar) runs from 8 to
// the first slot cell, a cell clear of the longest label ("RIGHT" ends at 72), so that a label
// never meets the black cell beside it; the three 64-pixel cells follow 66 pixels apart, the
// last clear of the box's right edge also in the play area, with their headers centred over
// them.
constexpr std::int64_t label_field_x = 8;
constexpr std::int64_t first_slot_x = 80;
constexpr std::int64_t slot_pitch = 66;
constexpr std::int64_t slot_header_x = first_slot_x + 8;

// The box of the controls screens: as wide as the view allows and, outside the full view,
// centred above the hint bar.
widgets::Box screen_box(const hints::Area& view, std::int64_t full_row, std::int64_t height) {
    if (view.is_full_frame()) return {1, full_row, 38, height};
    const std::int64_t width = draw::box_width_in_view(view.w);
    return {draw::centred_column(width), draw::row_above_bar(view.h, height), width, height};
}

// The open controller's name in the font's upper case, or the word that none is open.
std::string controller_caption(const MenuDrawContext& context) {
    if (!context.pad_name) return "NO CONTROLLER CONNECTED";
    const std::int64_t room =
        context.view.is_full_frame() ? 34 : std::max<std::int64_t>(context.view.w / 8 - 6, 0);
    return text::take_chars(text::to_font_text(hints::upper_case(*context.pad_name)),
                            static_cast<std::size_t>(room));
}

void draw_controls_screen(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const auto box = screen_box(context.view, 6, 13);
    widgets::draw_title_box(frame, box, true, "CONTROLS");
    constexpr std::array<std::string_view, 3> rows{"KEYBOARD", "CONTROLLER", "BACK"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        draw::box_row(frame, box.column, box.width,
                      8 * box.row + 60 + 16 * static_cast<std::int64_t>(i), rows[i],
                      menu.selection == i, context.blink);
    }
    widgets::draw_rule(box, frame, rows.size(), false, controller_caption(context));
}

// What one slot holds: a key cap on KEYBOARD, a controller glyph on CONTROLLER, "-" when empty.
void draw_slot(Frame frame, const MenuState& menu, const MenuDrawContext& context,
               std::size_t action, std::size_t slot, std::int64_t x, std::int64_t y) {
    if (menu.screen == MenuScreen::Keyboard) {
        const auto& key = context.bindings.keys[action][slot];
        if (!key) {
            draw::text_at(frame, x + 28, y, "-", draw::grey);
            return;
        }
        const auto name =
            text::take_chars(text::to_font_text(hints::key_name(*key)), key_cap_chars);
        menu_draw::draw_key_cap(frame, x + (56 - 8 * draw::chars(name)) / 2, y, name);
        return;
    }
    const PadInput& input = context.bindings.pads[action][slot];
    if (input.kind == PadKind::None) {
        draw::text_at(frame, x + 28, y, "-", draw::grey);
        return;
    }
    const auto label = hints::button_label(context.pad_family, input.kind, input.number);
    const auto width = static_cast<std::int64_t>(hints::glyph_width(label));
    // Glyphs stand one line above the text line, as in the hint bar.
    hints::draw_button_glyph(label, frame, x + (64 - width) / 2, y - 1);
}

// The box over the dimmed screen while the selected slot waits for its input.
void draw_waiting_box(Frame frame, const MenuState& menu) {
    menu_draw::dim_picture(frame);
    widgets::draw_title_box(frame, {6, 9, 28, 7}, false, std::nullopt);
    const std::string_view ask =
        menu.screen == MenuScreen::Keyboard ? "PRESS A KEY" : "PRESS A BUTTON";
    // Both lines are centred on the box, on x = 192.
    draw::centred_text(frame, 80, 224, 124, ask, draw::yellow);
    const auto action = std::min<std::uint64_t>(menu.selection, Bindings::action_count - 1);
    const auto line = fmt::format("FOR {} - SLOT {}", action_labels[action], menu.binding_slot + 1);
    draw::centred_text(frame, 80, 224, 140, line, draw::grey);
}

void draw_bindings_screen(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    const auto box = screen_box(context.view, 2, 21);
    const std::int64_t left = draw::cell_x(box.column);  // 8 col + 32
    const std::int64_t top = draw::cell_y(box.row);      // 8 row + 36
    const bool keyboard = menu.screen == MenuScreen::Keyboard;
    widgets::draw_title_box(frame, box, true, keyboard ? "KEYBOARD" : "CONTROLLER");
    if (!keyboard) {
        const auto caption = controller_caption(context);
        draw::centred_text(frame, left, 8 * box.width, top + 24, caption, draw::grey);
    }
    for (std::size_t slot = 0; slot < Bindings::slot_count; ++slot) {
        draw::text_at(frame, left + slot_header_x + slot_pitch * static_cast<std::int64_t>(slot),
                      top + 40, fmt::format("SLOT {}", slot + 1), draw::grey);
    }
    draw::divider(frame, box.column, box.width, box.row + 6);

    const auto row_y = [&](std::size_t i) { return top + 56 + 12 * static_cast<std::int64_t>(i); };
    for (std::size_t action = 0; action < Bindings::action_count; ++action) {
        const std::int64_t y = row_y(action);
        const bool selected = menu.selection == action;
        // The bar of an action row covers its label field alone, ending where the first slot
        // cell begins.
        draw::menu_row(frame, left + label_field_x, first_slot_x - label_field_x, left + 16,
                       left + 32, y, action_labels[action], selected, context.blink);
        for (std::size_t slot = 0; slot < Bindings::slot_count; ++slot) {
            const std::int64_t x =
                left + first_slot_x + slot_pitch * static_cast<std::int64_t>(slot);
            if (selected && menu.binding_slot == slot)
                draw::fill(frame, x - 1, y - 2, 66, 12, draw::yellow);
            draw::fill(frame, x, y - 1, 64, 10, draw::black);
            draw_slot(frame, menu, context, action, slot, x, y);
        }
    }
    draw::box_row(frame, box.column, box.width, row_y(6), "RESET TO DEFAULTS", menu.selection == 6,
                  context.blink);
    draw::box_row(frame, box.column, box.width, row_y(7), "BACK", menu.selection == 7,
                  context.blink);
    if (menu.waiting_for_binding) draw_waiting_box(frame, menu);
}

}  // namespace

void draw_controls(Frame frame, const MenuState& menu, const MenuDrawContext& context) {
    if (menu.screen == MenuScreen::Controls) {
        draw_controls_screen(frame, menu, context);
    } else {
        draw_bindings_screen(frame, menu, context);
    }
}

}  // namespace menu_draw::screens
