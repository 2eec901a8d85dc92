// Fullscreen: the choice of the exclusive display mode and the cursor that follows the state.
#include "morvi/app/main/display.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "morvi/testkit/env.hpp"

namespace {

using main::DisplayMode;

// One list of offered modes and the index the chooser should return, or nothing when no mode
// qualifies.
struct ChooserCase {
    const char* name;
    std::vector<DisplayMode> modes;
    std::optional<std::size_t> chosen;
};

// Two pixel formats, so the last case can show that format never breaks a tie.
constexpr std::uint32_t rgb888 = SDL_PIXELFORMAT_RGB888;
constexpr std::uint32_t argb8888 = SDL_PIXELFORMAT_ARGB8888;

// Each case runs against a 1920x1080 desktop. For example, 1280x720 beats 1680x1050 at 100 Hz
// because 16:9 matches the desktop's aspect and 16:10 does not. Modes larger than the desktop or
// below 480x272 drop out. Rates of 60, 144, 240 and 250 Hz drop out too, so those lists yield
// nothing.
TEST(MainDisplay, ChooserPrefersRefreshThenDesktopAspectThenAreaThenTheLaterMode) {
    const ChooserCase cases[] = {
        {"only 60 and 144 Hz", {{rgb888, 1920, 1080, 60}, {rgb888, 1920, 1080, 144}}, {}},
        {"100 Hz beats 50 Hz, then the larger area",
         {{rgb888, 1920, 1080, 100}, {rgb888, 1280, 720, 100}, {rgb888, 1920, 1080, 50}},
         0},
        {"1280x720 beats 1680x1050 by the desktop's aspect",
         {{rgb888, 1680, 1050, 100}, {rgb888, 1280, 720, 100}},
         1},
        {"200 Hz beats a larger 100 Hz mode",
         {{rgb888, 1920, 1080, 100}, {rgb888, 640, 480, 200}},
         1},
        {"250 and 240 Hz are never candidates",
         {{rgb888, 1920, 1080, 250}, {rgb888, 1920, 1080, 240}},
         {}},
        {"larger than the desktop or smaller than 480x272",
         {{rgb888, 2560, 1440, 100},
          {rgb888, 1920, 1200, 100},
          {rgb888, 479, 272, 100},
          {rgb888, 480, 271, 100}},
         {}},
        {"the smallest allowed mode", {{rgb888, 480, 272, 50}}, 0},
        {"equal in all three: the later listed",
         {{rgb888, 1920, 1080, 100}, {argb8888, 1920, 1080, 100}},
         1},
        {"a failed query leaves nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(main::choose_exclusive_mode(c.modes, 1920, 1080), c.chosen);
    }
}

// tick_multiple gives hz / 50 for 50, 100, 150 and 200 and 0 otherwise. For example, 150 gives 3,
// 60 gives 0 as no multiple, 250 gives 0 as not below 250, and -50 gives 0.
TEST(MainDisplay, TickMultipleOnlyForMultiplesOf50Below250) {
    const std::pair<int, std::uint32_t> cases[] = {{0, 0},   {49, 0},  {50, 1},  {60, 0},
                                                   {100, 2}, {150, 3}, {200, 4}, {249, 0},
                                                   {250, 0}, {-50, 0}};
    for (const auto& [hz, m] : cases) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(main::tick_multiple(hz), m);
    }
}

// SDL's dummy display offers no 50 Hz-multiple mode, so every fullscreen is desktop
// fullscreen with m = 0; the cursor is hidden exactly while fullscreen is on.
TEST(MainDisplay, CursorHiddenExactlyInFullscreenAndNoTickMultipleWithoutA50HzMode) {
    // The scope sets the driver before SDL_InitSubSystem reads it, so the window opens on the
    // dummy display.
    const testkit::EnvScope env{{{"SDL_VIDEODRIVER", "dummy"}}};
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Dreamhop", 0, 0, 1152, 816, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    struct Case {
        bool fullscreen;
        Display50Hz display_50hz;
    };
    // Auto and Off both return 0 here, since the dummy display has no 50 Hz-multiple mode for Auto
    // to pick.
    for (const Case c : {Case{true, Display50Hz::Auto}, Case{false, Display50Hz::Auto},
                         Case{true, Display50Hz::Off}, Case{false, Display50Hz::Off}}) {
        SCOPED_TRACE(testing::Message() << "fullscreen " << c.fullscreen << " 50 Hz "
                                        << static_cast<int>(c.display_50hz));
        EXPECT_EQ(main::apply_fullscreen(window, c.fullscreen, c.display_50hz), 0u);
        // SDL_QUERY reads the cursor state without changing it.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    }
    // The window is destroyed while the video subsystem still runs.
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
