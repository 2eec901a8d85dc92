// The AUTHENTIC presentation as a step of the run: the run's window, records and sound handed
// to its loop, at start-up and from the main loop, and the main loop repaired afterwards.
#include <SDL.h>

#include <utility>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/authentic_loop.hpp"
#include "morvi/app/main/display.hpp"

namespace main {

morvi::Result<AuthenticOutcome> run_authentic_step(RunResources& run, AuthenticFrom from) {
    LoopState& loop = *run.loop;
    loop.held.clear();
    // The menu's disk request: the presentation asks for the image itself.
    if (loop.authentic == 1 && loop.settings.presentation == Presentation::Modern) {
        loop.settings.presentation = Presentation::Authentic;
    }
    const bool module_active = !loop.active_module_id.empty();
    std::string notice;
    AuthenticShell shell{
        .window = run.window,
        .renderer = run.renderer,
        .presenter = *run.presenter,
        .settings = loop.settings,
        .bindings = loop.bindings,
        .controller = run.controller,
        .refresh_multiple = run.clock.m,
        .audio = run.audio.get(),
        .data_folder = *run.data_folder,
        .module_active = module_active,
        .notice = notice,
        .started = run.started,
        .kept_saves = &loop.kept_saves,
        .first_start =
            [&run, &loop](const std::filesystem::path& folder) {
                return firstrun::run_first_start(
                    run.window, run.renderer, *run.presenter, loop.settings.crt == Crt::On,
                    static_cast<std::uint8_t>(loop.settings.scaling), folder, std::nullopt);
            },
    };
    if (run.authentic_watch.now) {
        shell.now = run.authentic_watch.now;
        shell.sleep = [](Nanos) {};  // on time of its own a nap would only slow the run
    }
    auto outcome = run_authentic(shell, run.authentic_watch.observer);
    if (!outcome || outcome->quit) return outcome;

    loop.authentic = authentic_availability(*run.data_folder, module_active);
    if (loop.menu) {
        loop.menu->settings = loop.settings;
        // At start-up the start-up's own notice stays unless the presentation left one.
        if (!notice.empty()) {
            loop.menu->notice = std::move(notice);
        } else if (from == AuthenticFrom::MainLoop) {
            loop.menu->notice.reset();
        }
    }
    if (from == AuthenticFrom::MainLoop) {
        save_settings(loop.settings, loop.menu ? &*loop.menu : nullptr);
    }
    run.clock.restart(Clock::now(), window_refresh_hz(run.window));
    return outcome;
}

}  // namespace main
