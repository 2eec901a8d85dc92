// Names of inputs for the player: upper-case key names, controller labels in the style of the
// controller's family, and the label parts of the menu's inputs; the controller glyphs that
// draw those labels; and the hint bar at the foot of the menus with its items for each screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/menu_input.hpp"

// The variants of a controller input's label, drawn as a glyph.
namespace hints {

// A face button: 0 south (SDL "a"), 1 east ("b"), 2 west ("x"), 3 north ("y").
struct Face {
    ControllerFamily family = ControllerFamily::Generic;
    std::uint8_t button = 0;
    bool operator==(const Face&) const = default;
};
// Bits 1 up, 2 down, 4 left, 8 right.
inline constexpr std::uint8_t dir_up = 1, dir_down = 2, dir_left = 4, dir_right = 8;
struct Dpad {
    std::uint8_t mask = 0;
    bool operator==(const Dpad&) const = default;
};
// A stick (0 left, 1 right), pressed in (direction 0) or pushed (direction bits).
struct Stick {
    std::uint8_t stick = 0;
    std::uint8_t direction = 0;
    bool operator==(const Stick&) const = default;
};
struct Shoulder {
    std::uint8_t side = 0;  // 0 left, 1 right
    ControllerFamily family = ControllerFamily::Generic;
    bool operator==(const Shoulder&) const = default;
};
struct Trigger {
    std::uint8_t side = 0;  // 0 left, 1 right
    ControllerFamily family = ControllerFamily::Generic;
    bool operator==(const Trigger&) const = default;
};
struct Start {
    ControllerFamily family = ControllerFamily::Generic;
    bool operator==(const Start&) const = default;
};
struct Back {
    ControllerFamily family = ControllerFamily::Generic;
    bool operator==(const Back&) const = default;
};
struct Guide {
    bool operator==(const Guide&) const = default;
};
// A text inside a plain button ("SHR", "P1", "PAD").
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};

}  // namespace hints

using ButtonLabel =
    std::variant<hints::Face, hints::Dpad, hints::Stick, hints::Shoulder, hints::Trigger,
                 hints::Start, hints::Back, hints::Guide, hints::Text>;

namespace hints {

// A key cap with its text.
struct Key {
    std::string text;
    bool operator==(const Key&) const = default;
};
// A controller glyph.
struct Glyph {
    ButtonLabel label;
    bool operator==(const Glyph&) const = default;
};

}  // namespace hints

// One piece of a hint's label.
using HintPart = std::variant<hints::Key, hints::Glyph>;

namespace hints {

// What the player uses: the keyboard, or a controller of a family.
struct Device {
    bool controller = false;
    ControllerFamily family = ControllerFamily::Generic;  // ignored for the keyboard
};

// The keys (SDL keycodes) and controller buttons the menu answers to for an input; the first
// entry is the one that hints show. Favorite has no button.
std::span<const std::int32_t> menu_keys(MenuInput input);
std::span<const std::uint32_t> menu_buttons(MenuInput input);

// "ESC", "L SHIFT", "KEYPAD 8": a short rule, else SDL's name in full Unicode upper case.
std::string key_name(std::int32_t keycode);
// As `key_name`, with the arrows as "UP", "DN", "L" and "R".
std::string short_key_name(std::int32_t keycode);
// "UP/DN", "W/S".
std::string key_pair_name(std::int32_t first, std::int32_t second);

// The label of a controller slot: kind 0 a button, 1 or 2 an axis pushed negative or positive.
ButtonLabel button_label(ControllerFamily family, PadKind kind, std::uint32_t index);
// Two d-pad labels, or two pushes of one stick, become one label; other pairs stay two.
std::vector<ButtonLabel> merge_labels(const ButtonLabel& first, const ButtonLabel& second);
std::vector<HintPart> glyph_parts(std::span<const ButtonLabel> labels);

// The label parts of the menu's inputs on the device.
std::vector<HintPart> menu_input_parts(Device device, std::span<const MenuInput> inputs);

// Full Unicode upper case ("ß" becomes "SS").
std::string upper_case(std::string_view utf8);

// Controller glyphs: every glyph is 9 rows high, its width is `glyph_width`; drawing writes
// single pixels and skips those outside the frame.

using Frame = std::span<std::uint32_t>;

std::uint64_t glyph_width(const ButtonLabel& label);
// The label's glyph with its top-left pixel at (x, y), in the style of its family.
void draw_button_glyph(const ButtonLabel& label, Frame frame, std::int64_t x, std::int64_t y);
// A filled 9 x 9 disc in the C64 colour.
void draw_disc(Frame frame, std::int64_t x, std::int64_t y, unsigned colour);
// A filled button 9 rows high with rounded ends; 9 wide it is the disc.
void draw_pill(Frame frame, std::int64_t x, std::int64_t y, std::uint64_t width, unsigned colour);
// One character of the tiny 3 x 5 font (A-Z, 0-9, "+", "-"; a-z as A-Z) every 4 pixels;
// other characters leave their gap.
void draw_tiny_text(Frame frame, std::int64_t x, std::int64_t y, std::string_view text,
                    unsigned colour);

}  // namespace hints

// One entry of the hint bar: a group of key caps and glyphs, then the action word.
struct HintItem {
    std::vector<HintPart> parts;
    std::string action;  // empty: no word and no space before it

    bool operator==(const HintItem&) const = default;
};

struct MenuDrawContext;
struct MenuState;

namespace hints {

// The area that a bar is drawn for, in frame pixels; positions may lie outside the frame.
struct Area {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t w = 0;
    std::int64_t h = 0;

    bool operator==(const Area&) const = default;
    // The whole 384 x 272 frame: its bar and fitting rules differ from every other area's.
    bool is_full_frame() const;
};
inline constexpr Area full_frame{0, 0, 384, 272};

HintItem text_hint(std::string label, std::string_view action);
HintItem select_hint(Device device, std::string_view action);
HintItem back_hint(Device device);
HintItem pick_hint(Device device);
// The Y button on a controller, the F key on the keyboard.
HintItem favorite_hint(Device device);

// The width of one row of items with `gap` pixels between them.
std::uint64_t measure_hints(std::span<const HintItem> items, std::uint64_t gap);
// Drops trailing items until the row fits the area; one item is always kept.
std::vector<HintItem> fit_hints(std::vector<HintItem> items, const Area& area);
// One row of items from x; y is the top row of the 8 x 8 text.
void draw_hint_items(Frame frame, std::int64_t x, std::int64_t y, std::span<const HintItem> items,
                     std::uint64_t gap);
// The dark strip at the foot of the area with the row of items centred on it and the version
// label at its right end when it does not crowd the items. The list is drawn as given.
void draw_hint_bar(Frame frame, const Area& area, std::span<const HintItem> items,
                   std::optional<std::string_view> version);

// The items of the open menu screen for the input device last used, fitted to the view: the
// full frame loses items from the end, any other view from the second-to-last backwards, so
// the way back stays.
std::vector<HintItem> hints_for_screen(const MenuState& menu, const MenuDrawContext& context);

}  // namespace hints
