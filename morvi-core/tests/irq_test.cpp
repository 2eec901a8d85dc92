// The raster-interrupt frame on the test game: the joystick with its fire repeat and the hacks'
// fire-to-jump routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "morvi/core/data.hpp"
#include "morvi/core/state.hpp"
#include "morvi/testkit/game.hpp"

namespace {

// The test game in the game-data store, with its derived tables taken from its image.
void install(const testkit::TestGame& game) {
    const auto image = game.image();
    const auto table = [&](std::size_t at, std::size_t size) {
        return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                         image.begin() + static_cast<std::ptrdiff_t>(at + size));
    };
    GameData record;
    record.ingame = image;
    record.collision_table = table(testkit::collision_table_address, 256);
    record.colortable = table(testkit::colour_table_address, 256);
    record.stage1_map = table(testkit::stage1_map_address, 5120);
    record.stage_palettes.assign(132, 0);
    record.title_koala.assign(10001, 0);
    data::install_game_data(std::move(record));
}

// ---------------------------------------------------------------- joystick

struct JoystickCase {
    const char* name;
    FrameInput input;
    std::uint8_t before;  // joystick_directions before
    std::uint8_t after;
};

TEST(ReadJoystick, DirectionsKeepTheJumpMarkOnlyWhileUpIsHeld) {
    install(testkit::TestGame());
    const JoystickCase cases[] = {
        {"nothing", {}, 0x00, 0x00},
        {"up", {.up = 1}, 0x00, 0x01},
        {"jump is up", {.jump = 1}, 0x00, 0x01},
        {"down", {.duck = 1}, 0x00, 0x02},
        {"left", {.left = 1}, 0x00, 0x04},
        {"right", {.right = 1}, 0x00, 0x08},
        {"all four", {.left = 1, .right = 1, .up = 1, .duck = 1}, 0x00, 0x0f},
        {"up keeps the mark", {.up = 1}, 0x81, 0x81},
        {"release clears it", {.right = 1}, 0x81, 0x08},
        {"fire is not stored", {.fire = 1}, 0x00, 0x00},
        {"old bits go", {.duck = 1}, 0x0d, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s;
        s.joystick_directions = c.before;
        s.read_joystick(c.input);
        EXPECT_EQ(s.joystick_directions, c.after);
    }
}

TEST(ReadJoystick, HeldFireRepeatsEvery17Frames) {
    install(testkit::TestGame());
    GameState s;
    std::vector<int> presses;
    std::vector<int> values;
    for (int frame = 0; frame < 40; ++frame) {
        s.read_joystick({.fire = 1});
        if (s.joystick_fire == 128) presses.push_back(frame);
        values.push_back(s.joystick_fire);
    }
    EXPECT_EQ(values[1], 120);
    EXPECT_EQ(values[15], 8);
    EXPECT_EQ(values[16], 0);
    EXPECT_EQ(presses, (std::vector<int>{0, 17, 34}));
    // The item key counts as fire; letting go clears it at once.
    GameState t;
    t.read_joystick({.item = 1});
    EXPECT_EQ(t.joystick_fire, 128);
    t.read_joystick({});
    EXPECT_EQ(t.joystick_fire, 0);
}

TEST(ReadJoystick, FireHoldsUpOnlyWithTheHacksRoutineAndItsCall) {
    testkit::TestGame game;
    game.set_fire_jump_call(true);
    install(game);
    GameState s;
    s.read_joystick({.fire = 1});
    EXPECT_EQ(s.joystick_directions, 0x01);
    s.read_joystick({.item = 1});  // the item key is fire too
    EXPECT_EQ(s.joystick_directions, 0x01);
    s.read_joystick({.right = 1});
    EXPECT_EQ(s.joystick_directions, 0x08);

    // The default game has the routine but not the call.
    install(testkit::TestGame());
    s.read_joystick({.fire = 1});
    EXPECT_EQ(s.joystick_directions, 0x00);

    // A routine that differs in its last byte is not the known one.
    auto routine = testkit::TestGame::default_fire_jump_routine();
    std::array<std::uint8_t, testkit::fire_jump_routine_size> changed{};
    std::copy(routine.begin(), routine.end(), changed.begin());
    changed.back() ^= 1;
    game.set_fire_jump_routine(changed);
    install(game);
    s.read_joystick({.fire = 1});
    EXPECT_EQ(s.joystick_directions, 0x00);
}

}  // namespace
