// The AUTHENTIC presentation's own loop on the main thread: the window's events, up to five
// 50 Hz ticks a pass with the phase's sound handed to the audio callback, the phase's picture
// with the pause menu over it, and the presentation in the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/authentic.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/main/run.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/result.hpp"
#include "morvi/core/driver_pair.hpp"
#include "morvi/render/framebuffer.hpp"

union SDL_Event;

namespace audio {
class Device;
}

namespace main {

// What the loop borrows from the shell for one run of the presentation.
struct AuthenticShell {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Presenter& presenter;
    Settings& settings;
    Bindings& bindings;
    ControllerState& controller;      // the menu's device follows the last input
    std::uint32_t& refresh_multiple;  // read each pass, written when fullscreen changes
    audio::Device* audio = nullptr;   // none: no sound device
    std::filesystem::path data_folder;
    bool module_active = false;
    std::string& notice;  // the shell's notice, for the ways back to the modern presentation
    Instant started{};    // the menus blink from here
    // The run's saves that outlived their tables; the presentation's own join them when it
    // ends. None: its saves end with it.
    fileio::KeptSaves* kept_saves = nullptr;
    // The first-start screen, when the disk's table is missing.
    AuthenticFirstStart first_start{};
    // The loop's clock and its short nap; tests run on time of their own.
    std::function<Instant()> now = Clock::now;
    std::function<void(Nanos)> sleep{};  // none: the thread sleeps
};

// The loop's own records, alive for one run.
struct AuthenticLoop {
    std::unique_ptr<AuthenticGame> game;
    std::optional<MenuState> menu;
    HeldInputs held;
    Framebuffer frame;
    TickClock clock;
    // Only the setting changes (the fullscreen keys' too), QUIT TO TITLE's restart request
    // and the disk request are kept here.
    PendingActions pending;
    // The menu's clicks go here; this loop never plays them.
    SoundDrivers drivers;
};

// How a run ended: the window was closed (the whole run ends), or the presentation setting is
// modern again and the main loop takes over.
struct AuthenticOutcome {
    bool quit = false;
};

// The whole presentation: its start-up, then pass after pass until it ends. An error (of the
// first-start screen, or frames that failed for good) ends the run of the program.
morvi::Result<AuthenticOutcome> run_authentic(AuthenticShell& shell,
                                              const AuthenticObserver& observer = nullptr);

// One queued setting change with the window following a fullscreen change.
void apply_authentic_change(AuthenticShell& shell, std::uint8_t id, std::uint8_t arg);

// One SDL event: Quit when the window was closed.
EventOutcome authentic_event(AuthenticShell& shell, AuthenticLoop& loop, const SDL_Event& event);

// Where the run hands over to the presentation.
enum class AuthenticFrom : std::uint8_t { StartUp = 0, MainLoop = 1 };

// The presentation handed the run's window, records and sound. Afterwards the availability is
// known again, a notice given back is the open menu's (from the main loop: also none for none,
// and settings.conf is written), and the tick clock owes nothing.
morvi::Result<AuthenticOutcome> run_authentic_step(RunResources& run, AuthenticFrom from);

}  // namespace main
