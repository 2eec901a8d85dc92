// Switching the game between ROM modules through the main loop's own play request, 100 times in
// one process, each switch followed by a title frame, a started game's first tick and its frame,
// so that every cache of the game data is filled for each module. Reports switches per second
// and the resident memory before the first switch and after the 10th and the 100th: a long
// session of switching should hold the memory of the data in use and no more.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module_home.hpp"
#include "morvi/app/main/dispatch.hpp"
#include "morvi/app/main/loop.hpp"
#include "morvi/app/menu.hpp"

namespace {

constexpr int module_count = 5;
constexpr int switches = 100;

// The resident memory of this process in megabytes (VmRSS), 0 where it cannot be read.
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void BM_module_switch(benchmark::State& st) {
    const ModuleHome home("morvi-switch-bench", module_count);
    // Settings are saved on every switch: into the benchmark's own folder.
    const auto config = home.root / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        auto loop = std::make_unique<main::LoopState>();
        loop->modules_folder = home.folder;
        loop->data_folder = home.data;
        loop->menu = MenuState::title_menu(std::nullopt);
        main::TickClock clock;
        main::LoopHooks hooks;
        hooks.save = [](const Settings&, MenuState*) {};
        Framebuffer frame;
        WidePanels panels;
        // One switch and one game before the count starts, so that what every process holds
        // once (the original's data, the menus' set-up) is not counted as growth.
        const auto one_switch = [&](std::size_t n) {
            loop->pending.play_module = home.ids[n % home.ids.size()];
            (void)main::run_deferred_step(*loop, clock, hooks, {});
            main::draw_picture(*loop, clock, frame, panels);
            loop->menu.reset();
            loop->pending.new_game = 0;
            clock.owed = std::chrono::nanoseconds(clock.period_ns);
            main::run_tick(*loop, clock);
            main::draw_picture(*loop, clock, frame, panels);
            benchmark::DoNotOptimize(frame.pixels.data());
        };
        one_switch(module_count - 1);
        const double before = resident_mb();
        double after_10 = 0;
        std::size_t n = 0;
        for (auto _ : st) {
            one_switch(n);
            if (++n == 10) after_10 = resident_mb();
        }
        st.SetItemsProcessed(st.iterations());  // switches per second
        st.counters["rss_start_MB"] = before;
        st.counters["rss_10_MB"] = after_10;
        st.counters["rss_100_MB"] = resident_mb();
    }
    ::unsetenv("XDG_CONFIG_HOME");
}
BENCHMARK(BM_module_switch)->Iterations(switches)->Unit(benchmark::kMillisecond);

}  // namespace
