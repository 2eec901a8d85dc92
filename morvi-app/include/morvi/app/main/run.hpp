// The interactive run: the start-up from the banner line to the first iteration of the main
// loop, the loop, and the release of everything in its order at the end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/main/cli.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/present.hpp"
#include "morvi/app/update.hpp"
#include "morvi/audio/settings.hpp"
#include "morvi/base/result.hpp"
#include "morvi/render/framebuffer.hpp"
#include "morvi/render/wide.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct _SDL_GameController;

namespace main {

inline constexpr std::string_view banner_line = "Dreamhop 0.6.1";
inline constexpr std::string_view window_title = "Dreamhop";
inline constexpr int window_width = 1152;
inline constexpr int window_height = 816;
inline constexpr int window_min_width = 384;
inline constexpr int window_min_height = 272;

inline constexpr std::string_view display_hint =
    "Is a display connected, and is a desktop session (X11 or Wayland) running? Without a "
    "display the game cannot start.";
// The detail of the video system's failure when SDL found no display and fell back to a
// driver that shows nothing.
inline constexpr std::string_view no_display_detail = "no display was found";
inline constexpr std::string_view sdl_hint =
    "Is the SDL2 library installed? Fedora: sudo dnf install SDL2 - Debian/Ubuntu: sudo apt "
    "install libsdl2-2.0-0 - macOS: brew install sdl2";
inline constexpr std::string_view renderer_hint =
    "The graphics driver may be missing or broken. Try updating it, or set "
    "SDL_RENDER_DRIVER=software.";
inline constexpr std::string_view data_hint =
    "Delete the data folder and start the game again to extract it anew.";

// Whether SDL's video `driver` shows nothing (its offscreen driver, or dummy with its evdev twin)
// while nobody asked for it in SDL_VIDEODRIVER (`asked`: SDL's hint of that name, a list of
// drivers split by commas, or null). SDL falls back to such a driver by itself when no display
// answers, and its window opens as if all were well; only a person who names the driver (as the
// tests do) means to run unseen.
bool video_driver_unseen_unasked(std::string_view driver, const char* asked);

// A fatal start-up failure as one text: the headline, ": ", the detail, a line feed, the hint.
std::string startup_error(std::string_view headline, std::string_view detail,
                          std::string_view hint);

// The window icon: 64 x 64 pixels of red, green, blue and alpha, top row first, in the C64's
// colours with fully transparent rounded corners.
inline constexpr std::size_t icon_size = 64;
using WindowIcon = std::array<std::uint8_t, icon_size * icon_size * 4>;
const WindowIcon& window_icon();
// Transparent pixels at each end of an icon row.
std::size_t icon_corner_width(std::size_t row);

// The loop's record of the game controller.
struct ControllerState {
    _SDL_GameController* controller = nullptr;  // at most one is open
    bool last_input_was_pad = false;
    bool pad_connected = false;
    ControllerFamily pad_family = ControllerFamily::Generic;
};

// Opens the first joystick that SDL takes for a game controller (skipping the instance
// `skip` when given) and prints its type; none when there is none.
struct OpenedController {
    _SDL_GameController* controller = nullptr;
    ControllerFamily family = ControllerFamily::Generic;
};
std::optional<OpenedController> open_first_controller(std::optional<std::int32_t> skip);
// The family of the controller at a joystick device number, printed as "Controller type: {}
// ({})" with its name.
ControllerFamily print_controller_type(int device, std::string_view name);

struct AuthenticLoop;

// Watches each pass of the AUTHENTIC loop after it was presented; tests and picture runs
// follow the phases with it.
using AuthenticObserver = std::function<void(AuthenticLoop&)>;

// What picture runs and tests give the AUTHENTIC loop of a run: time of their own (none: the
// steady clock, and the loop naps for real) and a watcher.
struct AuthenticWatch {
    std::function<Instant()> now;
    AuthenticObserver observer;
};

struct SlvLoop;

// Watches each pass of the Silvara preview's loop after it was presented; picture runs follow
// the preview with it.
using SlvObserver = std::function<void(SlvLoop&)>;

// What tests give the preview's loop of a run: time of their own (none: the steady clock, and
// the loop naps for real) and a watcher.
struct SlvWatch {
    std::function<Instant()> now;
    SlvObserver observer;
};

// Everything a run holds. The release runs in a fixed order: the game, sound and network
// records, the menu and lists; the audio device (which stops the callback); the event pump,
// the view snapshots and the presenter with its textures; the renderer; the window; the game
// controller; the updater and the settings; the SDL subsystems; SDL itself.
struct RunResources {
    bool sdl = false;
    bool video = false;
    bool controllers = false;  // the game-controller subsystem started
    bool audio_subsystem = false;
    bool events = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::optional<Presenter> presenter;
    ControllerState controller;
    std::unique_ptr<audio::Device> audio;
    std::unique_ptr<LoopState> loop;
    Framebuffer frame;
    WidePanels panels;
    Instant started{};  // before the window opened: the menus blink from here
    TickClock clock;
    std::optional<std::filesystem::path> data_folder;
    std::optional<std::filesystem::path> modules_folder;
    AuthenticWatch authentic_watch;
    SlvWatch slv_watch;
    // How the updater starts its workers; the program's own unless a test gives fakes.
    update::UpdaterHooks update_hooks;
    std::optional<update::Updater> updater;  // from the start-up's settings on

    RunResources();
    RunResources(const RunResources&) = delete;
    RunResources& operator=(const RunResources&) = delete;
    ~RunResources();

    // Releases whatever exists, in the order above; each step that had something to release
    // puts its name into `log` when one is given.
    void release(std::vector<std::string>* log = nullptr);
};

// What the start-up ended with.
enum class StartOutcome : std::uint8_t { Ready = 0, Quit = 1 };

// The start-up from the banner line to just before the loop; an error ends the run.
morvi::Result<StartOutcome> start_up(const RunOptions& options, RunResources& run);

// A look into the running loop for whole-program checks: called after every presented frame,
// on the main thread, where it may read the run and push SDL events for the next iteration.
struct RunHooks {
    std::function<void(RunResources&)> after_frame;
};

// The main loop until the player quits (the quit path has run) or a frame fails for good.
morvi::Result<void> run_loop(RunResources& run, const RunHooks& hooks = {});

// What the SDL events of one iteration ended with; Quit when the window was closed.
enum class EventOutcome : std::uint8_t { Continue = 0, Quit = 1 };

// Draws the iteration's one frame and presents it; the error of a frame that failed for good.
morvi::Result<void> draw_frame(RunResources& run);

// The four sound settings that the audio side reads.
AudioSettings audio_settings(const Settings& settings);
// The audio side's own drivers for the menu music and clicks, as the settings want them.
SoundDrivers sound_drivers_for(const Settings& settings);

// The whole interactive run.
morvi::Result<void> run(const RunOptions& options, const RunHooks& hooks = {});

}  // namespace main
