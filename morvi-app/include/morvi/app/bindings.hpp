// The controls: which keys and controller inputs drive the six game actions, their file
// controls.conf, the inputs held at the moment, and the game input made from both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "morvi/app/menu.hpp"
#include "morvi/base/result.hpp"

struct FrameInput;

// The style of a controller's labels and glyphs.
enum class ControllerFamily : std::uint8_t { Xbox = 0, PlayStation = 1, Switch = 2, Generic = 3 };

// The game actions, in the order of the file and of their numbers.
enum class Action : std::uint8_t { Left = 0, Right = 1, Duck = 2, Jump = 3, Fire = 4, Item = 5 };

// The kinds of a controller slot; the axis kinds are also the kinds of held inputs.
enum class PadKind : std::int32_t { None = -1, Button = 0, AxisNegative = 1, AxisPositive = 2 };

// A controller slot: a button or an axis pushed one way (the number is SDL's button or axis).
struct PadInput {
    PadKind kind = PadKind::None;
    std::uint32_t number = 0;  // meaningless for None
    bool operator==(const PadInput&) const = default;
};

// One held input as a 64-bit value: the kind (-1 for a key, else a `PadKind`) in the low half,
// the code (an SDL keycode, button or axis) in the high half.
struct InputId {
    std::uint64_t bits = 0;

    static constexpr InputId of(std::int32_t kind, std::uint32_t code) {
        return {static_cast<std::uint64_t>(code) << 32 | static_cast<std::uint32_t>(kind)};
    }
    static constexpr InputId key(std::int32_t keycode) {
        return of(-1, static_cast<std::uint32_t>(keycode));
    }
    // A filled slot only: an empty slot has no input to stand for.
    static constexpr InputId pad(PadInput input) {
        return of(static_cast<std::int32_t>(input.kind), input.number);
    }
    constexpr std::int32_t kind() const { return static_cast<std::int32_t>(bits & 0xFFFFFFFFu); }
    constexpr std::uint32_t code() const { return static_cast<std::uint32_t>(bits >> 32); }
    bool operator==(const InputId&) const = default;
};

struct InputIdHash {
    std::size_t operator()(InputId id) const { return std::hash<std::uint64_t>{}(id.bits); }
};

// The inputs held now, without order or duplicates.
class HeldInputs {
public:
    void insert(InputId id) { set_.insert(id); }
    void remove(InputId id) { set_.erase(id); }
    bool contains(InputId id) const { return set_.contains(id); }
    void clear() { set_.clear(); }
    // Lets go of every controller input (buttons and axis sides); keys stay held.
    void clear_pad_inputs() {
        std::erase_if(set_, [](InputId id) { return id.kind() != -1; });
    }
    bool empty() const { return set_.empty(); }

private:
    std::unordered_set<InputId, InputIdHash> set_;
};

struct Bindings {
    static constexpr std::size_t action_count = 6;
    static constexpr std::size_t slot_count = 3;

    using KeySlots = std::array<std::optional<std::int32_t>, slot_count>;  // SDL keycodes
    using PadSlots = std::array<PadInput, slot_count>;

    static std::array<KeySlots, action_count> default_keys();
    static std::array<PadSlots, action_count> default_pads();

    std::array<KeySlots, action_count> keys = default_keys();
    std::array<PadSlots, action_count> pads = default_pads();

    // The defaults, with every line of the file at the path applied; never fails.
    static Bindings load(const std::optional<std::filesystem::path>& path);
    static Bindings parse(std::string_view file);
    // The file's text: the header, 18 key lines and 18 controller lines, LF line ends.
    std::string render() const;
    morvi::Result<void> save(const std::filesystem::path& path) const;

    // Puts the key into one slot and takes it out of every other key slot.
    void capture_key(std::size_t action, std::size_t slot, std::int32_t keycode);
    // Puts the input into one controller slot and takes it out of every other one (the same
    // axis pushed the other way is another input and stays).
    void capture_pad(std::size_t action, std::size_t slot, PadInput input);

    // True when a key slot of any action holds "m": the mute key then plays or binds instead.
    bool binds_mute_key() const;

    // True when a key or controller slot of the action is held.
    bool is_held(std::size_t action, const HeldInputs& held) const;
    // Writes left, right, duck, jump, fire and item of the input; its other bytes stay.
    void action_flags(const HeldInputs& held, FrameInput& input) const;
    // The same for a menu that the game shows in play (the ybx hack's stage menu): up and down
    // come from the directions that move the program's own menus (the Up and W, Down and S
    // keys, the d-pad and the left stick), which then count for no other action, so Up moves
    // the highlight though it is also a jump key; the other actions stay as bound.
    void menu_flags(const HeldInputs& held, FrameInput& input) const;

    bool operator==(const Bindings&) const = default;
};

namespace bindings {

// The file word of an action.
std::string_view action_word(std::size_t action);
// "XBOX", "PLAYSTATION", "SWITCH" or "GENERIC".
std::string_view family_word(ControllerFamily family);

// The family by SDL's controller type, else by words in the device's name.
ControllerFamily controller_family(int sdl_type, std::string_view name);

// Axis values beyond these press a side; values within `axis_release` release it; values
// between keep the state they find, so a trembling stick never repeats a press.
inline constexpr int axis_press = 16000;
inline constexpr int axis_release = 11999;

// Capture while the menu waits for a binding: the key goes into the selected slot of the
// selected action on the KEYBOARD screen and out of every other key slot; the wait ends and
// the controls are to be saved. Elsewhere nothing changes and the action is None.
MenuAction bind_key(MenuState& menu, std::int32_t keycode, Bindings& bindings);
// The same for a controller input (a button, or an axis side) on the CONTROLLER screen.
MenuAction bind_pad_input(MenuState& menu, PadKind kind, std::uint32_t number, Bindings& bindings);

// A side of an axis that became held.
struct AxisPress {
    PadKind kind = PadKind::AxisNegative;  // AxisNegative or AxisPositive
    std::uint32_t axis = 0;
    bool operator==(const AxisPress&) const = default;
};

// Updates the two held sides of the axis for its new value; returns the side that became held
// by this call, if any.
std::optional<AxisPress> update_axis_hold(HeldInputs& held, std::uint32_t axis, std::int16_t value);

}  // namespace bindings
