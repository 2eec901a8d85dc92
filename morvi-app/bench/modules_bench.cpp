// Listing the installed modules as the game list does: a data folder and 50 module files, each
// read, parsed and applied to the player's data again on every listing (nothing is cached).
// Reports listings per second and the time of one listing, which runs on the main thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "module_home.hpp"
#include "morvi/app/modules.hpp"

namespace {

constexpr int module_count = 50;

void ListFiftyModules(benchmark::State& state) {
    const ModuleHome home("morvi-modules-bench", module_count);
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto entries = modules::list_modules(home.folder, home.data);
        listed += entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["modules/s"] =
        benchmark::Counter(static_cast<double>(listed), benchmark::Counter::kIsRate);
    state.counters["listings/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ListFiftyModules)->Unit(benchmark::kMillisecond);

}  // namespace
