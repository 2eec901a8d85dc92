// The Silvara preview as a step of the run: the run's window, records and sound handed to its
// loop for as long as the preview runs.
#include "morvi/app/main/slv_loop.hpp"

namespace main {

SlvOutcome run_slv_step(RunResources& run, const std::filesystem::path& disk) {
    LoopState& loop = *run.loop;
    SlvShell shell{
        .window = run.window,
        .renderer = run.renderer,
        .presenter = *run.presenter,
        .settings = loop.settings,
        .bindings = loop.bindings,
        .controller = run.controller,
        .refresh_multiple = run.clock.m,
        .audio = run.audio.get(),
        .disk = disk,
        .started = run.started,
        .kept_saves = &loop.kept_saves,
    };
    if (run.slv_watch.now) {
        shell.now = run.slv_watch.now;
        shell.sleep = [](Nanos) {};  // on time of its own a nap would only slow the run
    }
    return run_slv_preview(shell, run.slv_watch.observer);
}

}  // namespace main
