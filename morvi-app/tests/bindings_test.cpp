// controls.conf, capture, controller families, held axis sides and the game input.
#include "morvi/app/bindings.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "morvi/base/fileio.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/env.hpp"
#include "morvi/testkit/tempdir.hpp"

namespace {

// The exact text render() must produce for default bindings, comment line and trailing spaces on
// empty values included.
constexpr std::string_view bindings_defaults =
    "# Dreamhop: controls. Empty value = nothing bound.\n"
    "key.left.0 = Left\n"
    "key.left.1 = A\n"
    "key.left.2 = \n"
    "key.right.0 = Right\n"
    "key.right.1 = D\n"
    "key.right.2 = \n"
    "key.duck.0 = Down\n"
    "key.duck.1 = S\n"
    "key.duck.2 = \n"
    "key.jump.0 = Space\n"
    "key.jump.1 = Up\n"
    "key.jump.2 = W\n"
    "key.fire.0 = X\n"
    "key.fire.1 = Left Ctrl\n"
    "key.fire.2 = Z\n"
    "key.item.0 = C\n"
    "key.item.1 = \n"
    "key.item.2 = \n"
    "pad.left.0 = button:dpleft\n"
    "pad.left.1 = axis:leftx:-\n"
    "pad.left.2 = \n"
    "pad.right.0 = button:dpright\n"
    "pad.right.1 = axis:leftx:+\n"
    "pad.right.2 = \n"
    "pad.duck.0 = button:dpdown\n"
    "pad.duck.1 = axis:lefty:+\n"
    "pad.duck.2 = \n"
    "pad.jump.0 = button:b\n"
    "pad.jump.1 = button:leftshoulder\n"
    "pad.jump.2 = \n"
    "pad.fire.0 = button:a\n"
    "pad.fire.1 = button:x\n"
    "pad.fire.2 = axis:righttrigger:+\n"
    "pad.item.0 = button:y\n"
    "pad.item.1 = \n"
    "pad.item.2 = \n";

// Action indices into the keys and pads arrays, in the order the file lists them.
constexpr std::size_t left = 0, right = 1, duck = 2, jump = 3, fire = 4, item = 5;

// Shorthands for a button input and for one side of an axis; PadInput takes the kind first, then
// the code.
PadInput button(std::uint32_t b) { return {PadKind::Button, b}; }
PadInput axis(std::uint32_t a, PadKind side) { return {side, a}; }

}  // namespace

// A missing file and no path at all both give the defaults; saving writes exactly the rendered
// text, and parsing that text gives the defaults back.
TEST(ControlsFile, DefaultsByteForByte) {
    testkit::TempDir dir;
    const auto defaults = Bindings::load(dir / "missing.conf");
    EXPECT_EQ(defaults, Bindings{});
    EXPECT_EQ(Bindings::load(std::nullopt), Bindings{});
    EXPECT_EQ(defaults.render(), bindings_defaults);
    ASSERT_TRUE(defaults.save(dir / "controls.conf"));
    const auto bytes = morvi::read_file(dir / "controls.conf");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), bindings_defaults);
    EXPECT_EQ(Bindings::parse(bindings_defaults), Bindings{});
}

// Each line is parsed alone, so a rejected line leaves the slot at its default, which is what
// those cases expect.
TEST(ControlsFile, LinesAndTheirEffect) {
    struct Case {
        std::string_view line;
        std::size_t action, slot;
        std::optional<std::int32_t> key;  // expected key slot
    };
    // Covered here: an empty value clears the slot, an unknown key name is ignored, "= =" binds
    // the equals key, "+1" and "01" are slot 1, spaces, tabs and a trailing carriage return are
    // trimmed, slot 3, a wrong case, a wrong prefix, an extra part, a missing slot and comment
    // lines are all ignored, and an embedded NUL drops the line.
    const Case key_cases[] = {
        {"key.left.0 =", left, 0, std::nullopt},
        {"key.left.0 = NoSuchKey", left, 0, SDLK_LEFT},  // unknown name: line ignored
        {"key.jump.0 = =", jump, 0, SDLK_EQUALS},        // the "=" key's own name
        {"key.left.+1 = Q", left, 1, SDLK_q},
        {"key.left.01 = Q", left, 1, SDLK_q},
        {"  key.left.2\t=  Keypad 8  \r", left, 2, SDLK_KP_8},
        {"key.left.3 = Q", left, 0, SDLK_LEFT},
        {"key.Left.0 = Q", left, 0, SDLK_LEFT},
        {"keys.left.0 = Q", left, 0, SDLK_LEFT},
        {"key.left.0.1 = Q", left, 0, SDLK_LEFT},
        {"key.left = Q", left, 0, SDLK_LEFT},
        {"#key.left.0 = Q", left, 0, SDLK_LEFT},
        {"# key.left.0 = Q", left, 0, SDLK_LEFT},
        {"key.left.0 = Q\nkey.left.0 = Right", left, 0, SDLK_RIGHT},  // the later line wins
        {std::string_view("key.left.0 = Q\0uit", 18), left, 0, SDLK_LEFT},
    };
    for (const auto& c : key_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Bindings::parse(c.line).keys[c.action][c.slot], c.key);
    }
    struct PadCase {
        std::string_view line;
        std::size_t action, slot;
        PadInput pad;
    };
    // A button needs exactly one name; an axis needs a sign that is exactly "+" or "-", while text
    // after the sign is tolerated, as the last case shows.
    const PadCase pad_cases[] = {
        {"pad.fire.2 =", fire, 2, PadInput{}},
        {"pad.jump.0 = button:start", jump, 0, button(SDL_CONTROLLER_BUTTON_START)},
        {"pad.jump.0 = button:start:x", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = button", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = button:nosuch", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = axis:leftx", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = axis:leftx:*", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = axis:leftx:--", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = axes:leftx:-", jump, 0, button(SDL_CONTROLLER_BUTTON_B)},
        {"pad.jump.0 = axis:lefty:+", jump, 0,
         axis(SDL_CONTROLLER_AXIS_LEFTY, PadKind::AxisPositive)},
        {"pad.item.2 = axis:lefttrigger:-:more", item, 2,
         axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, PadKind::AxisNegative)},
    };
    for (const auto& c : pad_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Bindings::parse(c.line).pads[c.action][c.slot], c.pad);
    }
}

TEST(ControlsFile, EmptiedSlotsAndTheEqualsKeyRoundTrip) {
    // An emptied slot is written as "name = " with a trailing space, and the equals key as "= =",
    // and both read back unchanged.
    auto b = Bindings::parse("key.left.0 =\npad.fire.2 =\nkey.item.2 = =\n");
    const auto file = b.render();
    EXPECT_NE(file.find("\nkey.left.0 = \n"), std::string::npos);
    EXPECT_NE(file.find("\npad.fire.2 = \n"), std::string::npos);
    EXPECT_NE(file.find("\nkey.item.2 = =\n"), std::string::npos);
    EXPECT_EQ(Bindings::parse(file), b);
    // A bound keycode that SDL cannot name (a scancode SDL has no name for) is written empty
    // and reads back as nothing.
    constexpr SDL_Keycode nameless = SDLK_SCANCODE_MASK | 1;
    // Guards the assumption the rest of this test needs: SDL gives this keycode an empty name.
    ASSERT_STREQ(SDL_GetKeyName(nameless), "");
    b.keys[item][1] = nameless;
    const auto written = b.render();
    EXPECT_NE(written.find("\nkey.item.1 = \n"), std::string::npos);
    EXPECT_EQ(Bindings::parse(written).keys[item][1], std::nullopt);
}

TEST(ControlsFile, UnreadableFilesGiveTheDefaults) {
    testkit::TempDir dir;
    // A valid line followed by a lone non-ASCII byte; the whole file is refused, so even the Q
    // binding is not taken.
    const std::vector<std::uint8_t> latin1{'k', 'e', 'y', '.', 'l', 'e',  'f',
                                           't', '.', '0', '=', 'Q', '\n', 0xe9};
    ASSERT_TRUE(fileio::write_atomic(dir / "controls.conf", latin1));
    EXPECT_EQ(Bindings::load(dir / "controls.conf"), Bindings{});
    // A path naming a folder also falls back to the defaults.
    EXPECT_EQ(Bindings::load(dir.path()), Bindings{});
}

TEST(Capture, AKeyEndsUpInTheOneSelectedSlot) {
    Bindings b;
    // Space is jump.0 by default and now duck.2 as well; capturing it for left.2 clears both.
    b.keys[duck][2] = SDLK_SPACE;  // a file may put a key into several slots
    b.capture_key(left, 2, SDLK_SPACE);
    EXPECT_EQ(b.keys[left][2], SDLK_SPACE);
    EXPECT_EQ(b.keys[jump][0], std::nullopt);
    EXPECT_EQ(b.keys[duck][2], std::nullopt);
    b.capture_key(left, 2, SDLK_q);  // the slot's old key goes
    EXPECT_EQ(b.keys[left][2], SDLK_q);
}

TEST(Capture, AnAxisSideMovesButTheOtherSideStays) {
    Bindings b;
    const auto stick_left = axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisNegative);
    const auto stick_right = axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisPositive);
    // The stick's negative side leaves left.1 where it was bound by default, while right.1, its
    // positive side, stays put.
    b.capture_pad(jump, 2, stick_left);
    EXPECT_EQ(b.pads[jump][2], stick_left);
    EXPECT_EQ(b.pads[left][1], PadInput{});
    EXPECT_EQ(b.pads[right][1], stick_right);
    // A button with the axis's number is another input.
    b.capture_pad(item, 1, button(SDL_CONTROLLER_AXIS_LEFTX));
    EXPECT_EQ(b.pads[jump][2], stick_left);
}

TEST(ControllerFamily, ByTypeThenByNameWords) {
    struct Case {
        int type;
        std::string_view name;
        ControllerFamily family;
    };
    // A known SDL type decides even against the name; Stadia counts as Xbox. Unknown, virtual and
    // unlisted types fall back to words in the name, matched in any case, and the test expects
    // Xbox when both Xbox and PlayStation words appear.
    const Case cases[] = {
        {SDL_CONTROLLER_TYPE_XBOX360, "DualSense", ControllerFamily::Xbox},
        {SDL_CONTROLLER_TYPE_PS5, "Xbox", ControllerFamily::PlayStation},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, "", ControllerFamily::Switch},
        {SDL_CONTROLLER_TYPE_GOOGLE_STADIA, "", ControllerFamily::Xbox},
        {SDL_CONTROLLER_TYPE_UNKNOWN, "Wireless pS4 pad", ControllerFamily::PlayStation},
        {SDL_CONTROLLER_TYPE_UNKNOWN, "PS4 style X-Box pad", ControllerFamily::Xbox},
        {SDL_CONTROLLER_TYPE_VIRTUAL, "Pro Controller", ControllerFamily::Switch},
        {SDL_CONTROLLER_TYPE_VIRTUAL, "Joy-Con (L)", ControllerFamily::Switch},
        {SDL_CONTROLLER_TYPE_VIRTUAL, "USB gamepad", ControllerFamily::Generic},
        {99, "XInput Controller", ControllerFamily::Xbox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bindings::controller_family(c.type, c.name), c.family);
    }
    EXPECT_EQ(bindings::family_word(ControllerFamily::PlayStation), "PLAYSTATION");
}

TEST(ControllerFamily, AVirtualControllerIsJudgedByItsName) {
    // The dummy video driver lets SDL start without a display.
    const testkit::EnvScope env{{{"SDL_VIDEODRIVER", "dummy"}}};
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Wireless DualSense pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    const int type = SDL_GameControllerTypeForIndex(index);
    EXPECT_EQ(type, SDL_CONTROLLER_TYPE_VIRTUAL);
    EXPECT_EQ(bindings::controller_family(type, SDL_GameControllerNameForIndex(index)),
              ControllerFamily::PlayStation);
    // The virtual joystick and the subsystem are released so later tests start without them.
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST(AxisHold, HysteresisOnBothSides) {
    struct Step {
        std::int16_t value;
        bool negative, positive;  // held afterwards
        std::optional<bindings::AxisPress> pressed;
    };
    constexpr std::uint32_t a = SDL_CONTROLLER_AXIS_RIGHTY;
    const bindings::AxisPress up{PadKind::AxisNegative, a};
    const bindings::AxisPress down{PadKind::AxisPositive, a};
    // A side presses only beyond 16000 and releases only below 12000, so 16000 does not press and
    // 12000 still holds; the negative side mirrors this. One event can release one side and press
    // the other, and a repeated value reports no new press.
    const Step steps[] = {
        {0, false, false, std::nullopt},
        {10000, false, false, std::nullopt},
        {16000, false, false, std::nullopt},
        {16001, false, true, down},
        {15000, false, true, std::nullopt},
        {12000, false, true, std::nullopt},
        {11999, false, false, std::nullopt},
        {-16000, false, false, std::nullopt},
        {-16001, true, false, up},
        {-12000, true, false, std::nullopt},
        {-11999, false, false, std::nullopt},
        {20000, false, true, down},
        {20000, false, true, std::nullopt},
        {-20000, true, false, up},  // a swing in one event
        {-32768, true, false, std::nullopt},
        {32767, false, true, down},
    };
    HeldInputs held;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(bindings::update_axis_hold(held, a, s.value), s.pressed);
        // Negative and positive sides are kept as kinds 1 and 2 of the same axis.
        EXPECT_EQ(held.contains(InputId::of(1, a)), s.negative);
        EXPECT_EQ(held.contains(InputId::of(2, a)), s.positive);
    }
}

TEST(InputId, KindInTheLowHalfCodeInTheHighHalf) {
    // The code sits in the high 32 bits and the kind in the low 32; a key's kind -1 fills the low
    // half with ones, and the positive axis side shows kind 2.
    EXPECT_EQ(InputId::key(SDLK_LEFT).bits, 0x40000050'FFFFFFFFu);
    EXPECT_EQ(InputId::pad(axis(5, PadKind::AxisPositive)).bits, 0x00000005'00000002u);
    EXPECT_EQ(InputId::key(SDLK_a).kind(), -1);
    EXPECT_EQ(InputId::key(SDLK_a).code(), std::uint32_t{SDLK_a});
}

TEST(GameInput, HeldInputsBecomeTheActionBytes) {
    Bindings b;
    b.keys[item][1] = SDLK_SPACE;  // Space now stands for jump and item
    HeldInputs held;
    FrameInput input;
    input.up = 7;
    input.start = 1;
    input.toggle_infinite_lives = 1;
    // Preset to 9 to show that action_flags writes all six action bytes, to 0 here, while up,
    // start and the lives toggle keep their values.
    input.left = input.right = input.duck = input.jump = input.fire = input.item = 9;
    b.action_flags(held, input);
    FrameInput expected;
    expected.up = 7;
    expected.start = 1;
    expected.toggle_infinite_lives = 1;
    EXPECT_EQ(input, expected);

    held.insert(InputId::key(SDLK_SPACE));
    held.insert(InputId::pad(axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisPositive)));
    b.action_flags(held, input);
    // Held Space sets both jump and item, and the stick's positive side sets right; each set byte
    // is 1.
    expected.jump = expected.item = expected.right = 1;
    EXPECT_EQ(input, expected);

    // An empty controller slot never matches, not even a held key whose id has kind -1.
    held.clear();
    // A key id with code 0 held while item's controller slots are empty.
    held.insert(InputId::of(-1, 0));
    EXPECT_FALSE(b.is_held(item, held));
}

TEST(Capture, OnlyWhileTheMenuWaitsOnItsOwnScreen) {
    Bindings b;
    MenuState menu;
    menu.screen = MenuScreen::Keyboard;
    menu.selection = fire;
    menu.binding_slot = 1;
    menu.waiting_for_binding = true;
    // A button while the keyboard screen waits changes nothing.
    EXPECT_EQ(bindings::bind_pad_input(menu, PadKind::Button, SDL_CONTROLLER_BUTTON_A, b),
              MenuAction{menu_action::None{}});
    EXPECT_EQ(b, Bindings{});
    EXPECT_TRUE(menu.waiting_for_binding);

    // A captured key goes into the selected action and slot, ends the wait and asks for the
    // controls to be saved; W's default slot, jump.2, is cleared.
    EXPECT_EQ(bindings::bind_key(menu, SDLK_w, b), MenuAction{menu_action::SaveControls{}});
    EXPECT_FALSE(menu.waiting_for_binding);
    EXPECT_EQ(b.keys[fire][1], SDLK_w);
    EXPECT_EQ(b.keys[jump][2], std::nullopt);
    // No longer waiting: the next key is not captured.
    EXPECT_EQ(bindings::bind_key(menu, SDLK_q, b), MenuAction{menu_action::None{}});

    menu.screen = MenuScreen::Controller;
    menu.selection = jump;
    menu.binding_slot = 2;
    menu.waiting_for_binding = true;
    // On the controller screen a key is ignored, while an axis side is captured with the same
    // effects as capture_pad.
    EXPECT_EQ(bindings::bind_key(menu, SDLK_q, b), MenuAction{menu_action::None{}});
    EXPECT_EQ(bindings::bind_pad_input(menu, PadKind::AxisNegative, SDL_CONTROLLER_AXIS_LEFTX, b),
              MenuAction{menu_action::SaveControls{}});
    EXPECT_EQ(b.pads[jump][2], axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisNegative));
    EXPECT_EQ(b.pads[left][1], PadInput{});
    EXPECT_EQ(b.pads[right][1], axis(SDL_CONTROLLER_AXIS_LEFTX, PadKind::AxisPositive));
}
