// Key names, controller labels and the label parts of the menu's inputs.
#include "morvi/app/hints.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

#include "morvi/base/internal_error.hpp"

namespace {

// Per menu input (by number): the keys and buttons it answers to, the shown one first.
constexpr std::array<std::array<SDL_Keycode, 3>, 9> menu_key_rows{{
    {SDLK_UP, SDLK_w},
    {SDLK_DOWN, SDLK_s},
    {SDLK_LEFT, SDLK_a},
    {SDLK_RIGHT, SDLK_d},
    {SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE},
    {SDLK_ESCAPE, SDLK_BACKSPACE},
    {SDLK_DELETE},
    {SDLK_f},
    {SDLK_o},
}};
// The number of meaningful entries in each row. Unused slots of the fixed 3-wide rows are zero, so
// the counts cut them off. Rows are indexed by MenuInput's value, so their order must follow that
// enum.
constexpr std::array<std::size_t, 9> menu_key_counts{2, 2, 2, 2, 3, 2, 1, 1, 1};

// The same layout as the key table, two slots wide. The eighth row has no button, which gives it a
// count of 0.
constexpr std::array<std::array<std::uint32_t, 2>, 9> menu_button_rows{{
    {SDL_CONTROLLER_BUTTON_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_A},
    {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_START},
    {SDL_CONTROLLER_BUTTON_Y},
    {},
    {SDL_CONTROLLER_BUTTON_X},
}};
// A count of 0 makes menu_buttons empty, and menu_input_parts then skips that input on a
// controller.
constexpr std::array<std::size_t, 9> menu_button_counts{1, 1, 1, 1, 1, 2, 1, 0, 1};

// Turns a MenuInput into a table index, and fails through morvi::check if the value lies past the
// tables.
std::size_t row(MenuInput input) {
    const auto i = static_cast<std::size_t>(input);
    morvi::check(i < menu_key_rows.size(), "menu input without keys");
    return i;
}

}  // namespace

namespace hints {

std::span<const std::int32_t> menu_keys(MenuInput input) {
    const auto i = row(input);
    // A view into constant storage, valid for the program's lifetime. Its first element is the key
    // shown in hints.
    return std::span(menu_key_rows[i]).first(menu_key_counts[i]);
}

std::span<const std::uint32_t> menu_buttons(MenuInput input) {
    const auto i = row(input);
    return std::span(menu_button_rows[i]).first(menu_button_counts[i]);
}

// Converts UTF-8 to an ICU string, upper-cases it under the root locale so no language-specific
// casing rule applies, and converts back to UTF-8.
std::string upper_case(std::string_view utf8) {
    auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    text.toUpper(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

// These keys get fixed names; every other key takes SDL's key name in upper case.
std::string key_name(std::int32_t keycode) {
    switch (keycode) {
        case SDLK_BACKSPACE:
            return "BKSP";
        case SDLK_RETURN:
            return "ENTER";
        case SDLK_ESCAPE:
            return "ESC";
        case SDLK_DELETE:
            return "DEL";
        case SDLK_KP_ENTER:
            return "KP ENTER";
        case SDLK_LCTRL:
            return "L CTRL";
        case SDLK_LSHIFT:
            return "L SHIFT";
        case SDLK_LALT:
            return "L ALT";
        case SDLK_RCTRL:
            return "R CTRL";
        case SDLK_RSHIFT:
            return "R SHIFT";
        case SDLK_RALT:
            return "R ALT";
        default:
            return upper_case(SDL_GetKeyName(keycode));
    }
}

// Shortens the four arrows so that pairs stay narrow; all other keys fall through to key_name.
std::string short_key_name(std::int32_t keycode) {
    switch (keycode) {
        case SDLK_UP:
            return "UP";
        case SDLK_DOWN:
            return "DN";
        case SDLK_LEFT:
            return "L";
        case SDLK_RIGHT:
            return "R";
        default:
            return key_name(keycode);
    }
}

// For example, Up with Down gives "UP/DN", and Left with Right gives "L/R".
std::string key_pair_name(std::int32_t first, std::int32_t second) {
    return fmt::format("{}/{}", short_key_name(first), short_key_name(second));
}

// SDL numbers A, B, X and Y as 0..3, so the index itself becomes the Face button number. Stick
// direction 0 marks a pressed stick.
ButtonLabel button_label(ControllerFamily family, PadKind kind, std::uint32_t index) {
    if (kind == PadKind::Button) {
        switch (index) {
            case SDL_CONTROLLER_BUTTON_A:
            case SDL_CONTROLLER_BUTTON_B:
            case SDL_CONTROLLER_BUTTON_X:
            case SDL_CONTROLLER_BUTTON_Y:
                return Face{family, static_cast<std::uint8_t>(index)};
            case SDL_CONTROLLER_BUTTON_BACK:
                return Back{family};
            case SDL_CONTROLLER_BUTTON_GUIDE:
                return Guide{};
            case SDL_CONTROLLER_BUTTON_START:
                return Start{family};
            case SDL_CONTROLLER_BUTTON_LEFTSTICK:
                return Stick{0, 0};
            case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
                return Stick{1, 0};
            case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                return Shoulder{0, family};
            case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                return Shoulder{1, family};
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                return Dpad{dir_up};
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                return Dpad{dir_down};
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                return Dpad{dir_left};
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                return Dpad{dir_right};
            case SDL_CONTROLLER_BUTTON_MISC1:
                if (family == ControllerFamily::Xbox) return Text{"SHR"};
                if (family == ControllerFamily::PlayStation) return Text{"MIC"};
                return Text{"M1"};
            case SDL_CONTROLLER_BUTTON_PADDLE1:
            case SDL_CONTROLLER_BUTTON_PADDLE2:
            case SDL_CONTROLLER_BUTTON_PADDLE3:
            case SDL_CONTROLLER_BUTTON_PADDLE4:
                // The paddles are numbered from 1: PADDLE3 gives "P3".
                return Text{fmt::format("P{}", index - SDL_CONTROLLER_BUTTON_PADDLE1 + 1)};
            case SDL_CONTROLLER_BUTTON_TOUCHPAD:
                return Text{"PAD"};
            default:
                break;
        }
    } else if (kind == PadKind::AxisNegative || kind == PadKind::AxisPositive) {
        // A negative X value maps to left and a negative Y value to up; positive values map to
        // right and down. Triggers ignore the sign.
        const bool negative = kind == PadKind::AxisNegative;
        const std::uint8_t across = negative ? dir_left : dir_right;
        const std::uint8_t along = negative ? dir_up : dir_down;
        switch (index) {
            case SDL_CONTROLLER_AXIS_LEFTX:
                return Stick{0, across};
            case SDL_CONTROLLER_AXIS_LEFTY:
                return Stick{0, along};
            case SDL_CONTROLLER_AXIS_RIGHTX:
                return Stick{1, across};
            case SDL_CONTROLLER_AXIS_RIGHTY:
                return Stick{1, along};
            case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                return Trigger{0, family};
            case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                return Trigger{1, family};
            default:
                break;
        }
    }
    // The bindings only ever hold the buttons and axes above.
    morvi::internal_error(fmt::format("no label for controller input kind {} number {}",
                                      static_cast<int>(kind), index));
}

// Two d-pad labels become one cross with both arms lit, and two directions of the same stick
// become one stick glyph. Anything else stays as two separate labels.
std::vector<ButtonLabel> merge_labels(const ButtonLabel& first, const ButtonLabel& second) {
    const auto* pad_a = std::get_if<Dpad>(&first);
    const auto* pad_b = std::get_if<Dpad>(&second);
    if (pad_a && pad_b) return {Dpad{static_cast<std::uint8_t>(pad_a->mask | pad_b->mask)}};
    const auto* stick_a = std::get_if<Stick>(&first);
    const auto* stick_b = std::get_if<Stick>(&second);
    // A pressed stick (direction 0) is a button of its own and never merges.
    if (stick_a && stick_b && stick_a->stick == stick_b->stick && stick_a->direction != 0 &&
        stick_b->direction != 0) {
        return {Stick{stick_a->stick,
                      static_cast<std::uint8_t>(stick_a->direction | stick_b->direction)}};
    }
    return {first, second};
}

// One Glyph part per label, in order.
std::vector<HintPart> glyph_parts(std::span<const ButtonLabel> labels) {
    std::vector<HintPart> parts;
    for (const auto& label : labels) parts.emplace_back(Glyph{label});
    return parts;
}

// On a controller, each input shows its first button and inputs with none are skipped; on a
// keyboard, each shows its first key. Exactly two results are shown together: labels are merged,
// and keys are joined into one "UP/DN"-style part. Any other count gives one part each.
std::vector<HintPart> menu_input_parts(Device device, std::span<const MenuInput> inputs) {
    if (device.controller) {
        std::vector<ButtonLabel> labels;
        for (auto input : inputs) {
            const auto buttons = menu_buttons(input);
            if (buttons.empty()) continue;
            labels.push_back(button_label(device.family, PadKind::Button, buttons.front()));
        }
        // Only a pair merges. For Up and Down this produces a single d-pad glyph with both arms
        // lit.
        if (labels.size() == 2) labels = merge_labels(labels[0], labels[1]);
        return glyph_parts(labels);
    }
    std::vector<std::int32_t> keys;
    for (auto input : inputs) {
        const auto row_keys = menu_keys(input);
        if (!row_keys.empty()) keys.push_back(row_keys.front());
    }
    std::vector<HintPart> parts;
    if (keys.size() == 2) {
        parts.emplace_back(Key{key_pair_name(keys[0], keys[1])});
        return parts;
    }
    for (auto k : keys) parts.emplace_back(Key{key_name(k)});
    return parts;
}

}  // namespace hints
