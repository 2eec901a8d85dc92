// The run's start-up, from the banner line to the first iteration of the main loop, and the
// release of everything the run holds, in its order.
#include "morvi/app/main/run.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/authentic_loop.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/display.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/text.hpp"
#include "morvi/audio/device.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/core/data.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/wide.hpp"

namespace main {
namespace {

morvi::Unexpected<std::string> sdl_failure(std::string_view headline, std::string_view hint) {
    return morvi::fail(startup_error(headline, SDL_GetError(), hint));
}

// The window's icon from the built-in table; any failure keeps SDL's own icon.
void set_window_icon(SDL_Window* window) {
    WindowIcon pixels = window_icon();
    int bpp = 0;
    Uint32 r = 0;
    Uint32 g = 0;
    Uint32 b = 0;
    Uint32 a = 0;
    if (SDL_PixelFormatEnumToMasks(SDL_PIXELFORMAT_ABGR8888, &bpp, &r, &g, &b, &a) != SDL_TRUE) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels.data(), icon_size, icon_size, bpp,
                                                    icon_size * 4, r, g, b, a);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// The module to play: a module file given on the command line (installed, and remembered when
// it is the program's FILE), --module with a file, an id or "original", else the setting. The
// Silvara preview's id comes back like a module's.
std::optional<std::string> choose_module(const RunOptions& options, Settings& settings,
                                         const std::optional<std::filesystem::path>& folder,
                                         const std::filesystem::path& data_folder,
                                         std::optional<std::string>& notice) {
    if (options.module_file) {
        return modules::add_from_command_line(folder, data_folder, notice, *options.module_file,
                                              settings, true);
    }
    if (options.module) {
        const std::string& x = *options.module;
        std::error_code error;
        if (!x.empty() && std::filesystem::exists(x, error)) {
            return modules::add_from_command_line(folder, data_folder, notice, x, settings, false);
        }
        if (x.empty() || (x.size() == 8 && modules::is_original(x))) return std::nullopt;
        if (folder) {
            if (auto found = modules::find_module(*folder, x)) return found->id;
        }
        print_error_line(fmt::format("there is no ROM module '{}'. See --list-modules.", x));
        notice = std::string(modules::not_loaded_notice);
        return std::nullopt;
    }
    if (!settings.module.empty()) return settings.module;
    return std::nullopt;
}

}  // namespace

std::string startup_error(std::string_view headline, std::string_view detail,
                          std::string_view hint) {
    return fmt::format("{}: {}\n{}", headline, detail, hint);
}

bool video_driver_unseen_unasked(std::string_view driver, const char* asked) {
    const std::string name = ascii::lower(driver);
    if (name != "offscreen" && name != "dummy" && name != "evdev") return false;
    // The names are matched as SDL matches them: whole, in any letter case.
    return std::ranges::none_of(
        text::split(asked ? asked : "", ','),
        [&name](std::string_view one) { return ascii::lower(one) == name; });
}

AudioSettings audio_settings(const Settings& settings) {
    return {settings.muted, settings.volume, settings.music_volume, settings.effects_volume};
}

SoundDrivers sound_drivers_for(const Settings& settings) {
    SoundDrivers drivers;
    drivers.set_menu_sounds(settings.menu_sounds);
    if (settings.music_volume < 10 || settings.effects_volume < 10) drivers.set_mode(true, true);
    drivers.reset();
    return drivers;
}

morvi::Result<StartOutcome> start_up(const RunOptions& options, RunResources& run) {
    print_info_line(banner_line);
    if (SDL_Init(0) != 0) return sdl_failure("Could not start SDL", sdl_hint);
    run.sdl = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return sdl_failure("Could not start the video system", display_hint);
    }
    run.video = true;
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && video_driver_unseen_unasked(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        return morvi::fail(
            startup_error("Could not start the video system", no_display_detail, display_hint));
    }
    run.controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    run.audio_subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;

    Settings settings = settings::load(settings::settings_path());
    // What an earlier update left beside the program goes before any worker can exist; the
    // automatic check starts at once, so it may answer while the window opens.
    update::remove_leftovers();
    run.updater.emplace(settings, options.no_update_check, run.update_hooks);

    if (run.controllers) {
        if (const auto opened = open_first_controller(std::nullopt)) {
            const char* name = SDL_GameControllerName(opened->controller);
            print_info_line(fmt::format("Connected gamepad: {}", name ? name : ""));
            run.controller.controller = opened->controller;
            run.controller.pad_connected = true;
            run.controller.pad_family = opened->family;
        }
    }

    run.started = Clock::now();
    run.window =
        SDL_CreateWindow(std::string(window_title).c_str(), SDL_WINDOWPOS_CENTERED,
                         SDL_WINDOWPOS_CENTERED, window_width, window_height, SDL_WINDOW_RESIZABLE);
    if (!run.window) return sdl_failure("Could not open the window", display_hint);
    SDL_SetWindowMinimumSize(run.window, window_min_width, window_min_height);
    set_window_icon(run.window);
    // The render driver is SDL's own choice here, or the user's SDL_RENDER_DRIVER.
    run.renderer = SDL_CreateRenderer(run.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!run.renderer) return sdl_failure("Could not create the renderer", renderer_hint);
    run.clock.m = apply_fullscreen(run.window, settings.fullscreen, settings.display_50hz);
    auto picture = present::create_picture_texture(run.renderer);
    if (!picture) {
        return morvi::fail(
            startup_error("Could not create the picture buffer", picture.error(), display_hint));
    }
    run.presenter.emplace(run.renderer, std::move(*picture));
    run.clock.refresh_hz = window_refresh_hz(run.window);
    run.clock.refresh_read_at = Clock::now();
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        return sdl_failure("Could not read the keyboard and mouse", display_hint);
    }
    run.events = true;

    run.data_folder = datadir::find_data_folder(options.data_dir);
    if (!run.data_folder) {
        const auto folder = datadir::data_folder_or_default(options.data_dir);
        if (!folder) return morvi::fail(datadir::no_data_folder_error());
        print_info_line(
            fmt::format("No game data found. Asking for the disk image; the data will go to {}",
                        folder->string()));
        // The disk image of the command line counts only here, where no data exists yet.
        const auto written = firstrun::run_first_start(
            run.window, run.renderer, *run.presenter, settings.crt == Crt::On,
            static_cast<std::uint8_t>(settings.scaling), *folder, options.disk_image);
        if (!written) return morvi::fail(written.error());
        if (!*written) return StartOutcome::Quit;
        run.data_folder = *folder;
    }

    run.modules_folder = datadir::modules_folder();
    std::optional<std::string> notice;
    auto module = choose_module(options, settings, run.modules_folder, *run.data_folder, notice);
    // --module that names the Silvara preview plays it from its stored disk image, as its row's
    // PLAY does: the preview is no module to load, so the original game waits behind it.
    const bool preview = options.module && !options.module_file &&
                         module == modules::slv_preview_id() && run.modules_folder &&
                         modules::find_slv_preview(*run.modules_folder);
    if (preview) module.reset();
    const auto loaded = modules::load_game(run.modules_folder, module, *run.data_folder, settings);
    if (!loaded) {
        return morvi::fail(
            startup_error("Could not load the game data", loaded.error(), data_hint));
    }
    if (loaded->notice) notice = loaded->notice;
    const std::string& active = loaded->id;
    print_info_line(fmt::format("Game data: {}", run.data_folder->string()));

    if (run.audio_subsystem) run.audio = audio::start_sound(audio_settings(settings));

    auto loop = std::make_unique<LoopState>();
    loop->active_module_id = active;
    loop->modules_folder = run.modules_folder;
    loop->data_folder = *run.data_folder;
    loop->module_rows = modules::build_game_list(run.modules_folder, *run.data_folder, settings);
    loop->authentic = authentic_availability(*run.data_folder, !active.empty());
    loop->audio_device = run.audio.get();
    loop->settings = std::move(settings);
    loop->bindings = Bindings::load(datadir::controls_conf_path());
    loop->menu = MenuState::title_menu(notice);
    loop->saved_games = suspend::tidy_saved_games(loop->active_module_id, &*loop->menu);
    loop->scores = load_scores_or_empty(scores::scores_path(loop->active_module_id));
    loop->sound_drivers.emplace(sound_drivers_for(loop->settings));
    // The first frames of a module's game already run on its data: what its bytes break there
    // leaves the program at the original game's title.
    const auto first_game = on_module_data(*loop, LoopHooks{}, [&loop, &options] {
        loop->state = GameState::new_game();
        loop->state.screen = Screen::Title;
        if (options.stage) {
            loop->state = GameState::new_at_stage(*options.stage);
            wide::set_width(loop->state, loop->settings.wide_width());
            loop->menu.reset();
        }
    });
    if (!first_game) return morvi::fail(first_game.error());
    loop->started_with_stage = options.stage.has_value();
    loop->debug = options.debug;
    // The first iteration's deferred step starts it.
    if (preview) loop->pending.play_module = modules::slv_preview_id();
    run.loop = std::move(loop);
    run.clock.last_instant = Clock::now();
    if (run.loop->settings.presentation == Presentation::Authentic) {
        const auto shown = run_authentic_step(run, AuthenticFrom::StartUp);
        if (!shown) return morvi::fail(shown.error());
        // Closing the window there ends the run: no game has been played to save.
        if (shown->quit) return StartOutcome::Quit;
    }
    return StartOutcome::Ready;
}

RunResources::RunResources() = default;
RunResources::~RunResources() { release(); }

void RunResources::release(std::vector<std::string>* log) {
    const auto note = [log](std::string name) {
        if (log) log->push_back(std::move(name));
    };
    if (loop) {
        loop.reset();
        note("game records");
    }
    if (audio) {
        audio.reset();  // closes the device: the callback has stopped
        note("audio device");
    }
    if (events) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        events = false;
        note("event pump");
    }
    if (presenter) {
        presenter.reset();
        note("presenter");
    }
    if (renderer) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        note("renderer");
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
        note("window");
    }
    if (controller.controller) {
        SDL_GameControllerClose(controller.controller);
        controller = ControllerState{};
        note("game controller");
    }
    // A worker still running is not waited for: its message goes nowhere.
    if (updater) {
        updater.reset();
        note("updater");
    }
    // The subsystems that started, the video system last.
    struct Subsystem {
        bool RunResources::*started;
        Uint32 flag;
        const char* name;
    };
    const Subsystem subsystems[] = {
        {&RunResources::audio_subsystem, SDL_INIT_AUDIO, "audio subsystem"},
        {&RunResources::controllers, SDL_INIT_GAMECONTROLLER, "game-controller subsystem"},
        {&RunResources::video, SDL_INIT_VIDEO, "video subsystem"},
    };
    for (const Subsystem& subsystem : subsystems) {
        if (!(this->*subsystem.started)) continue;
        SDL_QuitSubSystem(subsystem.flag);
        this->*subsystem.started = false;
        note(subsystem.name);
    }
    if (sdl) {
        SDL_Quit();
        sdl = false;
        note("SDL");
    }
}

morvi::Result<void> run(const RunOptions& options, const RunHooks& hooks) {
    RunResources resources;
    const auto started = start_up(options, resources);
    if (!started) return morvi::fail(started.error());
    if (*started == StartOutcome::Quit) return {};
    return run_loop(resources, hooks);
}

}  // namespace main
