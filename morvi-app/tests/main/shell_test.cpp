// The menu's input that the three loops share: a binding awaited takes the next key, stick or
// button unless it goes back (silently), a repeat does nothing, and otherwise the press is the
// menu's input with its click, its answer handed to the loop's dispatcher.
#include "morvi/app/main/shell.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "morvi/app/main/loop.hpp"
#include "morvi/core/driver_pair.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// What the loop's dispatcher was handed, in order.
std::vector<MenuAction> dispatched;

void record(MenuAction action, std::optional<MenuState>& /*menu*/,
            main::PendingActions& /*pending*/, const Bindings& /*bindings*/) {
    dispatched.push_back(action);
}

SDL_KeyboardEvent key(SDL_Keycode code, bool repeat = false) {
    SDL_KeyboardEvent k{};
    k.type = SDL_KEYDOWN;
    k.state = SDL_PRESSED;
    k.repeat = repeat ? 1 : 0;
    k.keysym.sym = code;
    return k;
}

// The menu's sound drivers read the game data, which is there before they are made.
struct SoundDriverInstalled {
    SoundDriverInstalled() { testkit::install_sound_driver(); }
};

class ShellMenu : public testing::Test {
protected:
    void SetUp() override { dispatched.clear(); }

    SoundDriverInstalled installed_;
    std::optional<MenuState> menu_;
    main::PendingActions pending_;
    Bindings bindings_;
    SoundDrivers drivers_;
    main::LoopMenu loop_{menu_, pending_, bindings_, &drivers_, record};
};

TEST_F(ShellMenu, AnAwaitedBindingTakesThePressOrGoesBack) {
    constexpr auto start = static_cast<std::uint32_t>(SDL_CONTROLLER_BUTTON_START);
    constexpr auto button_a = static_cast<std::uint32_t>(SDL_CONTROLLER_BUTTON_A);
    struct Case {
        const char* name;
        MenuScreen screen;
        std::function<void(const main::LoopMenu&)> press;
        bool still_waiting;
        bool bound;
    };
    const Case cases[] = {
        {"a key", MenuScreen::Keyboard, [](auto& l) { main::menu_key_down(l, key(SDLK_x)); }, false,
         true},
        {"Escape goes back", MenuScreen::Keyboard,
         [](auto& l) { main::menu_key_down(l, key(SDLK_ESCAPE)); }, false, false},
        {"a repeated key", MenuScreen::Keyboard,
         [](auto& l) { main::menu_key_down(l, key(SDLK_x, true)); }, true, false},
        {"a button", MenuScreen::Controller,
         [button_a](auto& l) { main::menu_button_down(l, button_a); }, false, true},
        {"START goes back", MenuScreen::Controller,
         [start](auto& l) { main::menu_button_down(l, start); }, false, false},
        {"a stick", MenuScreen::Controller,
         [](auto& l) {
             main::menu_stick(l, {PadKind::AxisPositive, SDL_CONTROLLER_AXIS_LEFTX});
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatched.clear();
        bindings_ = Bindings{};
        menu_ = MenuState::paused_menu();
        menu_->screen = c.screen;
        menu_->waiting_for_binding = true;
        drivers_.clear_clicks();
        c.press(loop_);
        ASSERT_TRUE(menu_);
        EXPECT_EQ(menu_->waiting_for_binding, c.still_waiting);
        // Neither a binding nor going back from the wait clicks.
        EXPECT_TRUE(drivers_.unit(0).pending_clicks.empty());
        EXPECT_EQ(bindings_ != Bindings{}, c.bound);
        // A binding asks for the controls to be saved; going back answers through the menu.
        if (c.bound) {
            ASSERT_EQ(dispatched.size(), 1u);
            EXPECT_TRUE(std::holds_alternative<menu_action::SaveControls>(dispatched.front()));
        }
        EXPECT_EQ(dispatched.empty(), c.still_waiting);
    }
}

TEST_F(ShellMenu, APressIsTheMenusInputAndNothingWithoutAMenu) {
    const bindings::AxisPress down{PadKind::AxisPositive, SDL_CONTROLLER_AXIS_LEFTY};
    main::menu_key_down(loop_, key(SDLK_DOWN));
    main::menu_button_down(loop_, SDL_CONTROLLER_BUTTON_A);
    main::menu_stick(loop_, down);
    EXPECT_TRUE(dispatched.empty());

    menu_ = MenuState::paused_menu();
    MenuState expected = *menu_;
    main::menu_key_down(loop_, key(SDLK_DOWN));
    main::menu_stick(loop_, down);
    expected.input(MenuInput::Down, bindings_);
    expected.input(MenuInput::Down, bindings_);
    EXPECT_EQ(*menu_, expected);
    EXPECT_EQ(dispatched.size(), 2u);
    // Each move clicks on the drivers, which the loop never plays.
    EXPECT_FALSE(drivers_.unit(0).pending_clicks.empty());

    // Without sound drivers the menu moves alike, without a click.
    const main::LoopMenu silent{menu_, pending_, bindings_, nullptr, record};
    main::menu_key_down(silent, key(SDLK_DOWN));
    expected.input(MenuInput::Down, bindings_);
    EXPECT_EQ(*menu_, expected);
    EXPECT_EQ(dispatched.size(), 3u);
}

TEST(Shell, FullscreenKeysAreF11AndAltEnterPressedAnew) {
    const auto with_mod = [](SDL_Keycode code, Uint16 mod, bool repeat = false) {
        SDL_KeyboardEvent k = key(code, repeat);
        k.keysym.mod = mod;
        return k;
    };
    EXPECT_TRUE(main::fullscreen_key(key(SDLK_F11)));
    EXPECT_TRUE(main::fullscreen_key(with_mod(SDLK_RETURN, KMOD_LALT)));
    EXPECT_TRUE(main::fullscreen_key(with_mod(SDLK_RETURN, KMOD_RALT)));
    EXPECT_FALSE(main::fullscreen_key(key(SDLK_F11, true)));
    EXPECT_FALSE(main::fullscreen_key(with_mod(SDLK_RETURN, KMOD_LALT, true)));
    EXPECT_FALSE(main::fullscreen_key(key(SDLK_RETURN)));
    EXPECT_FALSE(main::fullscreen_key(with_mod(SDLK_F10, KMOD_LALT)));
}

}  // namespace
