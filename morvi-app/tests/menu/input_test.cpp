// The menu's key and button tables: every listed code, repeats and the unmapped codes; and the
// click that goes with a menu input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/menu_input.hpp"
#include "morvi/core/driver_pair.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// The menu input expected for a key, where 255 means the key gives no menu input.
struct KeyCase {
    SDL_Keycode key;
    std::uint8_t input;     // without repeat
    std::uint8_t repeated;  // on an automatic repeat
};

// Directions keep their input on an automatic repeat; the other menu keys act only on a first
// press. For example, holding Return gives 4 once, then 255 on each repeat.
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

// The SDL keycode is cast to the unsigned code that key_input takes; the 'W' row shows that only
// the lowercase code is matched.
TEST(MenuKeys, EveryListedKeyAndRepeatsOnlyForDirections) {
    for (const auto& c : key_cases) {
        SCOPED_TRACE(testing::Message() << "key=" << c.key);
        const auto code = static_cast<std::uint32_t>(c.key);
        EXPECT_EQ(menu::key_input(code, false), c.input);
        EXPECT_EQ(menu::key_input(code, true), c.repeated);
    }
}

// The d-pad buttons 11 to 14 give 0 to 3, the same inputs as the arrow keys; Start gives 5, the
// same as B.
TEST(MenuButtons, MappedButtonsAndEverythingElseNone) {
    // Indexed by button value 0..14: A, B, X, Y, Back, Guide, Start, sticks, shoulders, d-pad.
    constexpr std::uint8_t expected[] = {4, 5, 8, 6, 255, 255, 5, 255, 255, 255, 255, 0, 1, 2, 3};
    for (std::uint32_t b = 0; b < std::size(expected); ++b) {
        SCOPED_TRACE(testing::Message() << "button=" << b);
        EXPECT_EQ(menu::button_input(b), expected[b]);
    }
    // Codes past the table, up to the largest 32-bit value, give 255 and are never read as an
    // index.
    for (const std::uint32_t b : {15u, 16u, 20u, 21u, 0xffffffffu}) {
        SCOPED_TRACE(testing::Message() << "button=" << b);
        EXPECT_EQ(menu::button_input(b), 255);
    }
    // Pins the SDL button numbers that the expected table's indexes depend on.
    static_assert(SDL_CONTROLLER_BUTTON_DPAD_RIGHT == 14 && SDL_CONTROLLER_BUTTON_START == 6);
}

}  // namespace

// The click of a menu input, by the state it leaves and the request it makes.
namespace {

class MenuClicks : public testing::Test {
protected:
    // Runs before each test, so the drivers made inside it can queue clicks.
    void SetUp() override { testkit::install_sound_driver(); }
};

// click is what each of the two units should queue, or nothing; setup runs after the screen and
// selection are set.
struct ClickCase {
    const char* what;
    MenuScreen screen;
    std::uint64_t selection;
    MenuInput in;
    std::optional<Click> click;
    void (*setup)(MenuState&) = nullptr;
};

TEST_F(MenuClicks, KindsAndSilentInputs) {
    using In = MenuInput;
    using S = MenuScreen;
    const ClickCase cases[] = {
        {"a move", S::Main, 0, In::Down, Click::Move},
        {"a move that hits nothing", S::Main, 2, In::Left, std::nullopt},
        {"a move onto the same row of a one-row list", S::JoinGame, 0, In::Up, std::nullopt,
         [](MenuState& m) { m.found_hosts = {"10.0.0.2:47064"}; }},
        {"a move that asks for a setting", S::Video, 0, In::Left, Click::Move},
        {"a move of the slot column", S::Keyboard, 0, In::Right, Click::Move},
        {"a move that lengthens the name", S::NewHighScore, 0, In::Right, Click::Move},
        {"the wheel turns a letter silently: only the name's length counts", S::NewHighScore, 0,
         In::Up, std::nullopt, [](MenuState& m) { m.typed_name = "Z"; }},
        {"select on a row that does nothing still clicks", S::JoinGame, 0, In::Select,
         Click::Select},
        {"select", S::Main, 0, In::Select, Click::Select},
        {"favorite", S::RomModules, 0, In::Favorite, Click::Select},
        {"sort", S::RomModules, 0, In::Sort, Click::Select},
        {"back that does nothing", S::Main, 0, In::Back, Click::Back},
        {"back", S::Options, 0, In::Back, Click::Back},
        {"delete never clicks", S::Keyboard, 0, In::Delete, std::nullopt},
        {"delete of a favourite never clicks", S::RomModules, 1, In::Delete, std::nullopt,
         [](MenuState& m) {
             // One module only, so row 1 is the first row after the module rows.
             m.module_rows = {ModuleRow{"a", "A", "", "", "", false, false}};
         }},
        {"a locked result", S::Result, 0, In::Select, std::nullopt,
         [](MenuState& m) { m.result_lock = 150; }},
        {"a locked result's back", S::Result, 0, In::Back, std::nullopt,
         [](MenuState& m) { m.result_lock = 1; }},
        {"an open result", S::Result, 0, In::Select, Click::Select},
    };
    // For each case, handle_input must return the same action and leave the same state as
    // MenuState::input on a copy; its only extra effect is the same click on units 0 and 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = MenuState::title_menu(std::nullopt);
        m.screen = c.screen;
        m.selection = c.selection;
        if (c.setup) c.setup(m);
        Bindings bindings;
        SoundDrivers drivers;
        auto expected_menu = m;
        const auto expected_action = expected_menu.input(c.in, bindings);
        // A separate default Bindings, so nothing input changes in the first set can reach the
        // call being checked.
        Bindings bindings2;
        EXPECT_EQ(menu::handle_input(m, c.in, bindings2, drivers), expected_action);
        EXPECT_EQ(m, expected_menu);
        const std::vector<Click> queued =
            c.click ? std::vector<Click>{*c.click} : std::vector<Click>{};
        EXPECT_EQ(drivers.unit(0).pending_clicks, queued);
        EXPECT_EQ(drivers.unit(1).pending_clicks, queued);
    }
}

// Each unit holds at most two waiting clicks, and a third input still acts but queues none; with
// menu sounds off, nothing is queued.
TEST_F(MenuClicks, AtMostTwoWaitPerUnitAndNoneWhenOff) {
    auto m = MenuState::title_menu(std::nullopt);
    Bindings bindings;
    SoundDrivers drivers;
    for (int i = 0; i < 3; ++i) menu::handle_input(m, MenuInput::Down, bindings, drivers);
    EXPECT_EQ(m.selection, 3u);  // the third move still moves
    EXPECT_EQ(drivers.unit(0).pending_clicks, (std::vector{Click::Move, Click::Move}));
    EXPECT_EQ(drivers.unit(1).pending_clicks, (std::vector{Click::Move, Click::Move}));

    drivers.clear_clicks();
    drivers.set_menu_sounds(MenuSounds::Off);
    menu::handle_input(m, MenuInput::Select, bindings, drivers);
    EXPECT_TRUE(drivers.unit(0).pending_clicks.empty());
    EXPECT_TRUE(drivers.unit(1).pending_clicks.empty());
}

}  // namespace
