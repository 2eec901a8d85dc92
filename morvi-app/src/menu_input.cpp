// The menu's fixed keys and controller buttons turned into menu inputs.
#include "morvi/app/menu_input.hpp"

#include <algorithm>

#include "morvi/app/hints.hpp"

namespace {

constexpr std::uint8_t no_input = 255;
constexpr std::uint8_t input_count = 9;
// Inputs below this one are directions, the only ones a key repeat passes on.
constexpr std::uint8_t first_non_direction = 4;
// Bit set over button values 0..14: A, B, X, Y, Start and the four d-pad directions.
constexpr std::uint32_t mapped_button_mask = 0x784f;
constexpr std::uint32_t button_limit = 15;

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

}  // namespace menu
