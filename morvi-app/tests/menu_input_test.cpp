// The menu's key and button tables: every listed code, repeats and the unmapped codes.
#include "morvi/app/menu_input.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct KeyCase {
    SDL_Keycode key;
    std::uint8_t input;     // without repeat
    std::uint8_t repeated;  // on an automatic repeat
};

constexpr KeyCase key_cases[] = {
    {SDLK_UP, 0, 0},
    {SDLK_w, 0, 0},
    {SDLK_DOWN, 1, 1},
    {SDLK_s, 1, 1},
    {SDLK_LEFT, 2, 2},
    {SDLK_a, 2, 2},
    {SDLK_RIGHT, 3, 3},
    {SDLK_d, 3, 3},
    {SDLK_RETURN, 4, 255},
    {SDLK_KP_ENTER, 4, 255},
    {SDLK_SPACE, 4, 255},
    {SDLK_ESCAPE, 5, 255},
    {SDLK_BACKSPACE, 5, 255},
    {SDLK_DELETE, 6, 255},
    {SDLK_f, 7, 255},
    {SDLK_o, 8, 255},
    // Not menu keys: keypad arrows and digits, right Ctrl, capitals SDL never reports.
    {SDLK_KP_8, 255, 255},
    {SDLK_KP_2, 255, 255},
    {SDLK_KP_4, 255, 255},
    {SDLK_KP_0, 255, 255},
    {SDLK_RCTRL, 255, 255},
    {'W', 255, 255},
    {SDLK_F11, 255, 255},
    {SDLK_q, 255, 255},
    {SDLK_UNKNOWN, 255, 255},
};

TEST(MenuKeys, EveryListedKeyAndRepeatsOnlyForDirections) {
    for (const auto& c : key_cases) {
        SCOPED_TRACE(testing::Message() << "key=" << c.key);
        const auto code = static_cast<std::uint32_t>(c.key);
        EXPECT_EQ(menu::key_input(code, false), c.input);
        EXPECT_EQ(menu::key_input(code, true), c.repeated);
    }
}

TEST(MenuButtons, MappedButtonsAndEverythingElseNone) {
    // Indexed by button value 0..14: A, B, X, Y, Back, Guide, Start, sticks, shoulders, d-pad.
    constexpr std::uint8_t expected[] = {4, 5, 8, 6, 255, 255, 5, 255, 255, 255, 255, 0, 1, 2, 3};
    for (std::uint32_t b = 0; b < std::size(expected); ++b) {
        SCOPED_TRACE(testing::Message() << "button=" << b);
        EXPECT_EQ(menu::button_input(b), expected[b]);
    }
    for (const std::uint32_t b : {15u, 16u, 20u, 21u, 0xffffffffu}) {
        SCOPED_TRACE(testing::Message() << "button=" << b);
        EXPECT_EQ(menu::button_input(b), 255);
    }
    static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14 && SDL_CONTROLLER_BUTTON_START == 6);
}

}  // namespace
