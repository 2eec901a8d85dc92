// Fullscreen and the display modes: a window, fullscreen at the desktop's mode, or an exclusive
// mode whose refresh is a multiple of 50 Hz so that the 50 Hz ticks fall in step with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "morvi/app/settings.hpp"

struct SDL_Window;

namespace main {

// One display mode as SDL reports it.
struct DisplayMode {
    std::uint32_t format = 0;  // SDL pixel format
    int w = 0;
    int h = 0;
    int refresh_hz = 0;
    bool operator==(const DisplayMode&) const = default;
};

// The best exclusive mode of the list for a desktop of `desktop_w` x `desktop_h`: refresh 50,
// 100, 150 or 200 Hz, at least 480 x 272 and no larger than the desktop; the higher refresh
// first, then the desktop's aspect ratio, then the larger area, and among equals the later
// mode. None when no mode qualifies.
std::optional<std::size_t> choose_exclusive_mode(std::span<const DisplayMode> modes, int desktop_w,
                                                 int desktop_h);

// The tick multiple of a refresh rate: r / 50 for a multiple of 50 in 50..249 Hz, else 0.
std::uint32_t tick_multiple(int refresh_hz);

// Puts the window into the state the settings ask for, shows the mouse cursor in a window and
// hides it in fullscreen, and gives the tick multiple m (0 unless an exclusive 50 Hz-multiple
// mode is in force). Never fails: failures are printed and fall back to desktop fullscreen.
std::uint32_t apply_fullscreen(SDL_Window* window, bool fullscreen, Display50Hz display_50hz);

// The refresh rate of the window's display mode in Hz; 0 when SDL cannot tell.
std::int32_t window_refresh_hz(SDL_Window* window);

}  // namespace main
