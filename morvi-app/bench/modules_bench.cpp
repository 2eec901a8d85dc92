// Listing the installed modules as the game list does: a data folder and 50 module files, each
// read, parsed and applied to the player's data again on every listing (nothing is cached).
// Reports listings per second and the time of one listing, which runs on the main thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "morvi/app/modules.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/module/apply.hpp"
#include "morvi/module/bps.hpp"
#include "morvi/testkit/game.hpp"

namespace {

constexpr int module_count = 50;

struct Home {
    std::filesystem::path root;
    std::filesystem::path data;
    std::filesystem::path folder;

    Home() {
        root = std::filesystem::temp_directory_path() / "morvi-modules-bench";
        std::filesystem::remove_all(root);
        data = root / "data";
        folder = root / "modules";
        const testkit::TestGame game;
        const auto ingame = game.image();
        const auto title = testkit::TestGame::title_program();
        const auto files = derive::derive_files(ingame, title, std::nullopt);
        for (const auto& f : *files) (void)fileio::write_atomic(data / f.name, f.bytes);
        for (int i = 0; i < module_count; ++i) {
            auto image = ingame;
            // Each module changes some code and a stretch of data of its own.
            for (int a = 0; a < 64; ++a)
                image[static_cast<std::size_t>(0x0900 + i * 64 + a)] ^= 0x55;
            Module m;
            m.meta = ModuleMeta::create("Module " + std::to_string(i), "", "", "");
            m.meta.base = sha256_hex(ingame);
            m.ingame_bps = bps::create(ingame, image);
            const auto applied = apply::apply_module(m, ingame, title);
            (void)fileio::write_atomic(folder / (applied->id + ".mrom"),
                                       container::write_module(m));
        }
    }
    ~Home() { std::filesystem::remove_all(root); }
};

void ListFiftyModules(benchmark::State& state) {
    const Home home;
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
