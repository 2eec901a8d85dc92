// The menu's fixed keys and controller buttons turned into menu inputs, and an input handed to
// the open menu with the click that goes with it.
#include <SDL.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "morvi/app/hints.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_input.hpp"
#include "morvi/core/driver_pair.hpp"

namespace {

constexpr std::uint8_t no_input = 255;
constexpr std::uint8_t input_count = 9;
// Inputs below this one are directions, the only ones a key repeat passes on.
constexpr std::uint8_t first_non_direction = 4;
// Bit set over button values 0..14: A, B, X, Y, Start and the four d-pad directions.
constexpr std::uint32_t mapped_button_mask = 0x784f;
constexpr std::uint32_t button_limit = 15;

// What a click compares: an input that leaves all of it alone and asks for nothing moved
// nothing.
struct ClickView {
    MenuScreen screen = MenuScreen::Main;
    std::size_t name_length = 0;
    std::uint64_t selection = 0;
    std::uint64_t binding_slot = 0;
    std::uint32_t result_lock = 0;
    bool operator==(const ClickView&) const = default;
};

ClickView click_view(const MenuState& m) {
    return {m.screen, m.typed_name.size(), m.selection, m.binding_slot, m.result_lock};
}

std::optional<Click> click_of(MenuInput in) {
    switch (in) {
        case MenuInput::Up:
        case MenuInput::Down:
        case MenuInput::Left:
        case MenuInput::Right:
            return Click::Move;
        case MenuInput::Select:
        case MenuInput::Favorite:
        case MenuInput::Sort:
            return Click::Select;
        case MenuInput::Back:
            return Click::Back;
        default:
            return std::nullopt;  // Delete is silent
    }
}

}  // namespace

namespace menu {

std::uint8_t key_input(std::uint32_t keycode, bool repeat) {
    for (std::uint8_t i = 0; i < input_count; ++i) {
        const auto keys = hints::menu_keys(static_cast<MenuInput>(i));
        const bool listed = std::ranges::any_of(keys, [keycode](std::int32_t key) {
            return static_cast<std::uint32_t>(key) == keycode;
        });
        if (!listed) continue;
        if (repeat && i >= first_non_direction) return no_input;
        return i;
    }
    return no_input;
}

std::uint8_t button_input(std::uint32_t button) {
    if (button >= button_limit || (mapped_button_mask >> button & 1u) == 0) return no_input;
    for (std::uint8_t i = 0; i < input_count; ++i) {
        const auto buttons = hints::menu_buttons(static_cast<MenuInput>(i));
        if (std::ranges::find(buttons, button) != buttons.end()) return i;
    }
    return no_input;
}

std::uint8_t axis_input(std::uint32_t axis, bool negative) {
    MenuInput input = MenuInput::None;
    if (axis == static_cast<std::uint32_t>(SDL_CONTROLLER_AXIS_LEFTX)) {
        input = negative ? MenuInput::Left : MenuInput::Right;
    } else if (axis == static_cast<std::uint32_t>(SDL_CONTROLLER_AXIS_LEFTY)) {
        input = negative ? MenuInput::Up : MenuInput::Down;
    }
    return static_cast<std::uint8_t>(input);
}

MenuAction handle_input(MenuState& menu_state, MenuInput in, Bindings& bindings,
                        SoundDrivers& drivers) {
    const auto before = click_view(menu_state);
    auto action = menu_state.input(in, bindings);
    const auto click = click_of(in);
    if (!click) return action;
    // RESULT ignores input while it is locked, and says so by staying silent.
    if (menu_state.screen == MenuScreen::Result && menu_state.result_lock != 0) return action;
    const bool moved_nothing =
        click_view(menu_state) == before && std::holds_alternative<menu_action::None>(action);
    if (*click == Click::Move && moved_nothing) return action;
    drivers.queue_click(*click);
    return action;
}

}  // namespace menu
