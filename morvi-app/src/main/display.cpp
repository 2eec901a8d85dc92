// Fullscreen and the display modes: the choice of an exclusive 50 Hz-multiple mode and the
// switch of the window between its three states.
#include "morvi/app/main/display.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "morvi/app/errors.hpp"

namespace main {
namespace {

// Keeps only modes at 50, 100, 150 or 200 Hz, at least 480 x 272 and no larger than the desktop in
// either direction; on a 1920 x 1080 desktop, 1280 x 720 at 100 Hz passes while 1920 x 1080 at 144
// Hz fails the multiple-of-50 test.
bool is_candidate(const DisplayMode& mode, int desktop_w, int desktop_h) {
    return mode.refresh_hz >= 50 && mode.refresh_hz < 250 && mode.refresh_hz % 50 == 0 &&
           mode.w >= 480 && mode.h >= 272 && mode.w <= desktop_w && mode.h <= desktop_h;
}

// Compares the ratios by cross-multiplying in 64 bits, so no division rounds and large sizes
// cannot overflow int: 1280 x 720 on a 1920 x 1080 desktop gives 1280 * 1080 = 720 * 1920 =
// 1382400, a match.
bool desktop_aspect(const DisplayMode& mode, int desktop_w, int desktop_h) {
    return std::int64_t{mode.w} * desktop_h == std::int64_t{mode.h} * desktop_w;
}

std::int64_t area(const DisplayMode& mode) { return std::int64_t{mode.w} * mode.h; }

// The exclusive mode to switch to, or none for desktop fullscreen; every failure of the
// queries gives up the search without a word.
std::optional<DisplayMode> find_exclusive_mode(SDL_Window* window) {
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return std::nullopt;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) return std::nullopt;
    const int count = SDL_GetNumDisplayModes(display);
    if (count <= 0) return std::nullopt;
    std::vector<DisplayMode> modes;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        // A mode that cannot be read is skipped, so positions in modes need not equal SDL's mode
        // indices; the chosen index is therefore used only to look up modes.
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        modes.push_back({mode.format, mode.w, mode.h, mode.refresh_rate});
    }
    const auto best = choose_exclusive_mode(modes, desktop.w, desktop.h);
    if (!best) return std::nullopt;
    return modes[*best];
}

}  // namespace

// Ranks candidates by refresh rate first, then by matching the desktop's aspect ratio, then by
// area; with a 1920 x 1080 desktop and 1280 x 1024 at 100 Hz held, 1280 x 720 at 100 Hz replaces
// it on aspect. Gives none when the span is empty or nothing qualifies.
std::optional<std::size_t> choose_exclusive_mode(std::span<const DisplayMode> modes, int desktop_w,
                                                 int desktop_h) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& mode = modes[i];
        if (!is_candidate(mode, desktop_w, desktop_h)) continue;
        if (!best) {
            best = i;
            continue;
        }
        const DisplayMode& held = modes[*best];
        if (mode.refresh_hz != held.refresh_hz) {
            if (mode.refresh_hz > held.refresh_hz) best = i;
            continue;
        }
        const bool aspect = desktop_aspect(mode, desktop_w, desktop_h);
        const bool held_aspect = desktop_aspect(held, desktop_w, desktop_h);
        if (aspect != held_aspect) {
            if (aspect) best = i;
            continue;
        }
        // Equal areas go to the later mode, such as two entries that differ only in format.
        if (area(mode) >= area(held)) best = i;
    }
    return best;
}

// Gives 0 for any rate outside the same range that is_candidate accepts: 60 gives 0, 100 gives 2,
// 150 gives 3.
std::uint32_t tick_multiple(int refresh_hz) {
    if (refresh_hz < 50 || refresh_hz > 249 || refresh_hz % 50 != 0) return 0;
    return static_cast<std::uint32_t>(refresh_hz / 50);
}

std::uint32_t apply_fullscreen(SDL_Window* window, bool fullscreen, Display50Hz display_50hz) {
    Uint32 target = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    if (fullscreen && display_50hz == Display50Hz::Auto) {
        if (const auto mode = find_exclusive_mode(window)) {
            SDL_DisplayMode wanted{};
            wanted.format = mode->format;
            wanted.w = mode->w;
            wanted.h = mode->h;
            wanted.refresh_rate = mode->refresh_hz;
            // The mode must be set before the exclusive switch below; if setting it fails, the
            // target stays desktop fullscreen.
            if (SDL_SetWindowDisplayMode(window, &wanted) == 0) {
                print_info_line(fmt::format("Fullscreen at {} x {}, {} Hz", mode->w, mode->h,
                                            mode->refresh_hz));
                target = SDL_WINDOW_FULLSCREEN;
            }
        }
    }
    const bool switched = SDL_SetWindowFullscreen(window, target) == 0;
    if (!switched) {
        print_error_line(fmt::format("could not change the fullscreen mode: {}", SDL_GetError()));
        if (target == SDL_WINDOW_FULLSCREEN) {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    // Returns 0 unless exclusive fullscreen is in effect; otherwise the multiple comes from the
    // rate the window reports now, not from the one requested.
    if (!switched || target != SDL_WINDOW_FULLSCREEN) return 0;
    return tick_multiple(window_refresh_hz(window));
}

std::int32_t window_refresh_hz(SDL_Window* window) {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window, &mode) != 0) return 0;
    return mode.refresh_rate;
}

}  // namespace main
