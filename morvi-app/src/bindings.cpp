// controls.conf, the capture of keys and controller inputs, the controller family, held axis
// sides and the game input. Key and controller names are SDL's own.
#include "morvi/app/bindings.hpp"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "morvi/app/settings.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/state.hpp"

namespace {

constexpr std::array<std::string_view, Bindings::action_count> action_words{
    "left", "right", "duck", "jump", "fire", "item"};

// Helpers for default_pads: a button, or one side of an axis, tagged with its SDL number.
constexpr PadInput button(SDL_GameControllerButton b) {
    return {PadKind::Button, static_cast<std::uint32_t>(b)};
}
constexpr PadInput axis(SDL_GameControllerAxis a, PadKind side) {
    return {side, static_cast<std::uint32_t>(a)};
}

// A slot number: decimal with an optional "+" and leading zeros, 0 to 2.
std::optional<std::size_t> parse_slot(std::string_view s) {
    // A text that is not such a number, or a number above slot_count - 1, gives nothing, and
    // apply_line then skips the line.
    const auto value = text::parse_decimal(s, Bindings::slot_count - 1);
    if (!value) return std::nullopt;
    return static_cast<std::size_t>(*value);
}

// Exact, case-sensitive match against action_words; the index found is the action's row.
std::optional<std::size_t> parse_action(std::string_view word) {
    for (std::size_t i = 0; i < action_words.size(); ++i) {
        if (action_words[i] == word) return i;
    }
    return std::nullopt;
}

// A controller value: "button:NAME", "axis:NAME:-" or "axis:NAME:+"; empty is nothing bound.
std::optional<PadInput> parse_pad_value(std::string_view value) {
    // An empty value gives a PadInput of kind None, which clears the slot; nothing (nullopt)
    // instead makes apply_line leave the slot as it was.
    if (value.empty()) return PadInput{};
    const auto parts = text::split(value, ':');
    const std::string name = parts.size() > 1 ? std::string(parts[1]) : std::string();
    // A button takes exactly two parts, e.g. "button:a"; SDL answers an unknown name with a
    // negative number, which the range check turns away.
    if (parts[0] == "button" && parts.size() == 2) {
        const int b = SDL_GameControllerGetButtonFromString(name.c_str());
        if (b < 0 || b >= SDL_CONTROLLER_BUTTON_MAX) return std::nullopt;
        return PadInput{PadKind::Button, static_cast<std::uint32_t>(b)};
    }
    // An axis needs a third part of "-" or "+", e.g. "axis:lefty:-" gives AxisNegative on LEFTY;
    // parts after the third are ignored, and any other side falls through to nothing.
    if (parts[0] == "axis" && parts.size() >= 3) {
        const int a = SDL_GameControllerGetAxisFromString(name.c_str());
        if (a < 0 || a >= SDL_CONTROLLER_AXIS_MAX) return std::nullopt;
        if (parts[2] == "-") return PadInput{PadKind::AxisNegative, static_cast<std::uint32_t>(a)};
        if (parts[2] == "+") return PadInput{PadKind::AxisPositive, static_cast<std::uint32_t>(a)};
    }
    return std::nullopt;
}

// Applies one "kind.action.slot = value" line to its cell, e.g. "key.jump.1 = Up" sets keys[3][1].
// Lines without '=', with a key starting '#', without three dotted parts or with an unknown action
// or slot change nothing.
void apply_line(Bindings& b, std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const auto key = text::trim_white_space(line.substr(0, equals));
    const auto value = text::trim_white_space(line.substr(equals + 1));
    if (!key.empty() && key.front() == '#') return;
    // SDL takes names as C strings: a name cut short at a NUL would name another input.
    if (value.find('\0') != std::string_view::npos) return;
    const auto parts = text::split(key, '.');
    if (parts.size() != 3) return;
    const auto action = parse_action(parts[1]);
    const auto slot = parse_slot(parts[2]);
    if (!action || !slot) return;
    if (parts[0] == "key") {
        // An empty key value clears the slot.
        if (value.empty()) {
            b.keys[*action][*slot].reset();
            return;
        }
        // The copy gives SDL the NUL-terminated name it needs; an unknown name leaves the slot as
        // it was.
        const SDL_Keycode k = SDL_GetKeyFromName(std::string(value).c_str());
        if (k != SDLK_UNKNOWN) b.keys[*action][*slot] = k;
    } else if (parts[0] == "pad") {
        // A bad pad value keeps the slot.
        if (auto input = parse_pad_value(value)) b.pads[*action][*slot] = *input;
    }
}

// SDL's name of the bound input, or nothing for an empty slot or a number SDL does not name.
std::string pad_value(PadInput input) {
    const char* name = nullptr;
    switch (input.kind) {
        case PadKind::None:
            return {};
        case PadKind::Button:
            name = SDL_GameControllerGetStringForButton(
                static_cast<SDL_GameControllerButton>(input.number));
            // An input SDL cannot name is written as empty, so rendering and reparsing clears that
            // slot.
            return name ? std::string("button:") + name : std::string();
        case PadKind::AxisNegative:
        case PadKind::AxisPositive:
            name = SDL_GameControllerGetStringForAxis(
                static_cast<SDL_GameControllerAxis>(input.number));
            if (!name) return {};
            return std::string("axis:") + name +
                   (input.kind == PadKind::AxisNegative ? ":-" : ":+");
    }
    // Reached only for a kind outside the enum.
    return {};
}

// Guards every keys/pads index that comes from outside: capture_key, capture_pad and waits_on.
void check_cell(std::size_t action, std::size_t slot) {
    morvi::check(action < Bindings::action_count && slot < Bindings::slot_count,
                 "binding cell out of range");
}

}  // namespace

// One row per action in action_words order, three slots each; nullopt is an empty slot. Jump is on
// Space, Up and W, which menu_flags keeps out of the game flags in menus.
std::array<Bindings::KeySlots, Bindings::action_count> Bindings::default_keys() {
    return {{
        {SDLK_LEFT, SDLK_a, std::nullopt},
        {SDLK_RIGHT, SDLK_d, std::nullopt},
        {SDLK_DOWN, SDLK_s, std::nullopt},
        {SDLK_SPACE, SDLK_UP, SDLK_w},
        {SDLK_x, SDLK_LCTRL, SDLK_z},
        {SDLK_c, std::nullopt, std::nullopt},
    }};
}

// E.g. duck is the D-pad down or the left stick pushed down (LEFTY positive); PadInput{} is an
// empty slot.
std::array<Bindings::PadSlots, Bindings::action_count> Bindings::default_pads() {
    return {{
        {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
         axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisNegative), PadInput{}},
        {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
         axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisPositive), PadInput{}},
        {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
         axis(SDL_CONTROLLER_AXIS_LEFTY, PadKind::AxisPositive), PadInput{}},
        {button(SDL_CONTROLLER_BUTTON_B), button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), PadInput{}},
        {button(SDL_CONTROLLER_BUTTON_A), button(SDL_CONTROLLER_BUTTON_X),
         axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PadKind::AxisPositive)},
        {button(SDL_CONTROLLER_BUTTON_Y), PadInput{}, PadInput{}},
    }};
}

// Lines are applied in order on top of a default Bindings, so a later line for the same cell wins
// and cells the file does not name keep their defaults. A trailing '\r' is dropped so CRLF files
// parse alike.
Bindings Bindings::parse(std::string_view file) {
    Bindings b;
    for (auto line : text::split(file, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        apply_line(b, line);
    }
    return b;
}

// Without file content the defaults stand.
Bindings Bindings::load(const std::optional<std::filesystem::path>& path) {
    const auto content = settings::read_preference_file(path);
    return content ? parse(*content) : Bindings{};
}

// Writes every cell, the empty ones as "key.item.2 = ", so reloading clears them instead of
// restoring defaults; key names come from SDL_GetKeyName, which SDL_GetKeyFromName reads back in
// apply_line.
std::string Bindings::render() const {
    std::string out = "# Dreamhop: controls. Empty value = nothing bound.\n";
    for (std::size_t a = 0; a < action_count; ++a) {
        for (std::size_t s = 0; s < slot_count; ++s) {
            out += "key." + std::string(action_words[a]) + '.' + std::to_string(s) + " = ";
            if (keys[a][s]) out += SDL_GetKeyName(*keys[a][s]);
            out += '\n';
        }
    }
    for (std::size_t a = 0; a < action_count; ++a) {
        for (std::size_t s = 0; s < slot_count; ++s) {
            out += "pad." + std::string(action_words[a]) + '.' + std::to_string(s) + " = " +
                   pad_value(pads[a][s]) + '\n';
        }
    }
    return out;
}

morvi::Result<void> Bindings::save(const std::filesystem::path& path) const {
    return fileio::write_atomic(path, text::as_bytes(render()));
}

// The keycode is first removed from every cell, so one key drives at most one cell: capturing X
// for jump slot 0 empties fire slot 0 in the defaults.
void Bindings::capture_key(std::size_t action, std::size_t slot, std::int32_t keycode) {
    check_cell(action, slot);
    for (auto& slots : keys) {
        for (auto& k : slots) {
            if (k == keycode) k.reset();
        }
    }
    keys[action][slot] = keycode;
}

// As capture_key, for controller inputs; the two sides of an axis compare unequal, so binding
// LEFTX negative leaves LEFTX positive in place.
void Bindings::capture_pad(std::size_t action, std::size_t slot, PadInput input) {
    check_cell(action, slot);
    for (auto& slots : pads) {
        for (auto& p : slots) {
            if (p == input) p = PadInput{};
        }
    }
    pads[action][slot] = input;
}

// True when M sits in any key slot of any action.
bool Bindings::binds_mute_key() const {
    for (const KeySlots& slots : keys) {
        if (std::ranges::find(slots, std::optional<std::int32_t>(SDLK_m)) != slots.end()) {
            return true;
        }
    }
    return false;
}

// An action is held when any of its bound keys, or any pad slot of a kind other than None, is in
// `held`; empty slots never match.
bool Bindings::is_held(std::size_t action, const HeldInputs& held) const {
    morvi::check(action < action_count, "action out of range");
    for (const auto& k : keys[action]) {
        if (k && held.contains(InputId::key(*k))) return true;
    }
    for (const auto& p : pads[action]) {
        if (p.kind != PadKind::None && held.contains(InputId::pad(p))) return true;
    }
    return false;
}

// Sets each of the six game flags to 0 or 1 and leaves the other FrameInput fields alone.
void Bindings::action_flags(const HeldInputs& held, FrameInput& input) const {
    const auto flag = [&](Action a) -> std::uint8_t {
        return is_held(static_cast<std::size_t>(a), held) ? 1 : 0;
    };
    input.left = flag(Action::Left);
    input.right = flag(Action::Right);
    input.duck = flag(Action::Duck);
    input.jump = flag(Action::Jump);
    input.fire = flag(Action::Fire);
    input.item = flag(Action::Item);
}

// Up and down have fixed menu inputs whatever the bindings say. They are taken out of a copy of
// `held` before the bindings are asked, so Up or W, bound to jump by default, do not also jump; up
// then comes from its own list and down only raises duck, which a bound duck input may also have
// set.
void Bindings::menu_flags(const HeldInputs& held, FrameInput& input) const {
    constexpr auto button = static_cast<std::int32_t>(PadKind::Button);
    const std::array<InputId, 4> up{
        InputId::key(SDLK_UP), InputId::key(SDLK_w),
        InputId::of(button, SDL_CONTROLLER_BUTTON_DPAD_UP),
        InputId::pad({PadKind::AxisNegative, SDL_CONTROLLER_AXIS_LEFTY})};
    const std::array<InputId, 4> down{
        InputId::key(SDLK_DOWN), InputId::key(SDLK_s),
        InputId::of(button, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
        InputId::pad({PadKind::AxisPositive, SDL_CONTROLLER_AXIS_LEFTY})};
    const auto any_held = [&held](const auto& ids) {
        return std::ranges::any_of(ids, [&held](InputId id) { return held.contains(id); });
    };
    HeldInputs others = held;
    for (const InputId id : up) others.remove(id);
    for (const InputId id : down) others.remove(id);
    action_flags(others, input);
    input.up = any_held(up) ? 1 : 0;
    if (any_held(down)) input.duck = 1;
}

namespace bindings {

std::string_view action_word(std::size_t action) {
    morvi::check(action < Bindings::action_count, "action out of range");
    return action_words[action];
}

// The upper-case names of the four families.
std::string_view family_word(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Xbox:
            return "XBOX";
        case ControllerFamily::PlayStation:
            return "PLAYSTATION";
        case ControllerFamily::Switch:
            return "SWITCH";
        case ControllerFamily::Generic:
            return "GENERIC";
    }
    // Reached only for a value outside the enum.
    morvi::internal_error("controller family out of range");
}

// SDL's controller type decides first, e.g. a PS5 type gives PlayStation.
ControllerFamily controller_family(int sdl_type, std::string_view name) {
    switch (sdl_type) {
        case SDL_CONTROLLER_TYPE_XBOX360:
        case SDL_CONTROLLER_TYPE_XBOXONE:
        case SDL_CONTROLLER_TYPE_AMAZON_LUNA:
        case SDL_CONTROLLER_TYPE_GOOGLE_STADIA:
        case SDL_CONTROLLER_TYPE_NVIDIA_SHIELD:
            return ControllerFamily::Xbox;
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5:
            return ControllerFamily::PlayStation;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
            return ControllerFamily::Switch;
        default:
            break;
    }
    // Unknown and virtual controllers: the first word found in the name decides.
    struct Word {
        std::string_view word;
        ControllerFamily family;
    };
    static constexpr Word words[] = {
        {"xbox", ControllerFamily::Xbox},
        {"x-box", ControllerFamily::Xbox},
        {"xinput", ControllerFamily::Xbox},
        {"dualshock", ControllerFamily::PlayStation},
        {"dualsense", ControllerFamily::PlayStation},
        {"playstation", ControllerFamily::PlayStation},
        {"ps3", ControllerFamily::PlayStation},
        {"ps4", ControllerFamily::PlayStation},
        {"ps5", ControllerFamily::PlayStation},
        {"nintendo", ControllerFamily::Switch},
        {"switch", ControllerFamily::Switch},
        {"joy-con", ControllerFamily::Switch},
        {"pro controller", ControllerFamily::Switch},
    };
    // Words are tried in table order on the lower-cased name, so the first listed match wins: a
    // name holding both "xbox" and "switch" gives Xbox.
    const std::string lower = ascii::lower(name);
    for (const auto& w : words) {
        if (lower.find(w.word) != std::string::npos) return w.family;
    }
    // A name with none of the words is Generic.
    return ControllerFamily::Generic;
}

namespace {

// Whether the menu waits for a binding on the screen; the cell is checked, as the bindings
// screens only start waiting on an action row and a slot.
bool waits_on(const MenuState& menu, MenuScreen screen) {
    if (!menu.waiting_for_binding || menu.screen != screen) return false;
    check_cell(menu.selection, menu.binding_slot);
    return true;
}

}  // namespace

// Outside a keyboard-screen wait this returns None and changes nothing; otherwise the key is
// captured, the wait ends and SaveControls asks the caller to save.
MenuAction bind_key(MenuState& menu, std::int32_t keycode, Bindings& bindings) {
    if (!waits_on(menu, MenuScreen::Keyboard)) return menu_action::None{};
    bindings.capture_key(menu.selection, menu.binding_slot, keycode);
    menu.waiting_for_binding = false;
    return menu_action::SaveControls{};
}

// The controller-screen counterpart of bind_key, capturing a button or an axis side.
MenuAction bind_pad_input(MenuState& menu, PadKind kind, std::uint32_t number, Bindings& bindings) {
    if (!waits_on(menu, MenuScreen::Controller)) return menu_action::None{};
    bindings.capture_pad(menu.selection, menu.binding_slot, PadInput{kind, number});
    menu.waiting_for_binding = false;
    return menu_action::SaveControls{};
}

// Holds an axis side with two thresholds: past axis_press a side becomes held and the other side
// is dropped, and an AxisPress is returned only when that side was not held before; between
// axis_release and axis_press a held side stays held; within axis_release both sides drop. A stick
// pushed past -axis_press reports one press, stays held while it eases back to just past
// -axis_release, and is released once inside it.
std::optional<AxisPress> update_axis_hold(HeldInputs& held, std::uint32_t axis,
                                          std::int16_t value) {
    const auto negative = InputId::pad({PadKind::AxisNegative, axis});
    const auto positive = InputId::pad({PadKind::AxisPositive, axis});
    if (value < -axis_press) {
        const bool was_held = held.contains(negative);
        held.insert(negative);
        held.remove(positive);
        if (!was_held) return AxisPress{PadKind::AxisNegative, axis};
    } else if (value > axis_press) {
        const bool was_held = held.contains(positive);
        held.remove(negative);
        held.insert(positive);
        if (!was_held) return AxisPress{PadKind::AxisPositive, axis};
    } else if (value < -axis_release) {
        held.remove(positive);  // the negative side keeps what it was
    } else if (value > axis_release) {
        held.remove(negative);  // the positive side keeps what it was
    } else {
        held.remove(negative);
        held.remove(positive);
    }
    return std::nullopt;
}

}  // namespace bindings
