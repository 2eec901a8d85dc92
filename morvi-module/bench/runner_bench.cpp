// The module runner's speed: making a module boots hacks for up to 200 million cycles on the
// caller's thread. Instructions per second of the processor alone (the public functional test
// image) and of a whole boot of a test disk through the run loop with its services and checks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "morvi/base/fileio.hpp"
#include "morvi/module/cpu.hpp"
#include "morvi/module/runner.hpp"
#include "morvi/testkit/disk_writer.hpp"
#include "runner_programs/boot_bench.hpp"

namespace {

// The functional test image up to its success address, about 30 million instructions.
void BM_cpu_functional_test(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::path(MORVI_TESTDATA_DIR) / "6502" / "6502_functional_test.bin";
    const auto image = morvi::read_file(path);
    if (!image || image->size() != 0x10000) {
        state.SkipWithError("the 6502 functional test image is missing");
        return;
    }
    auto m = std::make_unique<Machine>();
    std::int64_t instructions = 0;
    for (auto _ : state) {
        std::copy(image->begin(), image->end(), m->ram.begin());
        m->port = 0x34;
        Cpu cpu;
        cpu.pc = 0x0400;
        while (cpu.pc != 0x3469) {
            if (cpu.step(*m)) break;
            ++instructions;
        }
        benchmark::DoNotOptimize(cpu.a);
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_cpu_functional_test)->Unit(benchmark::kMillisecond);

// A D64 with the benchmark's boot program and a 16 KB game file.
std::vector<std::uint8_t> bench_disk() {
    const auto& boot = runner_programs::boot_bench::bytes;
    std::vector<std::uint8_t> game{0x00, 0x20};
    for (int i = 0; i < 0x4000; ++i) game.push_back(static_cast<std::uint8_t>(i * 13 + (i >> 8)));
    return testkit::write_d64({{"BOOT", 0x82, {boot.begin(), boot.end()}}, {"GAME", 0x82, game}});
}

// A boot of the disk to the game's title screen and its first idle verdict.
void BM_boot_disk(benchmark::State& state) {
    const auto disk = bench_disk();
    BootOptions options;
    options.allow_input = false;
    std::int64_t instructions = 0;
    for (auto _ : state) {
        const auto result = runner::boot_disk(disk, "bench", 0, options);
        if (!result || !result->captured) {
            state.SkipWithError(result ? result->note.c_str() : result.error().c_str());
            return;
        }
        instructions += static_cast<std::int64_t>(result->instructions);
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["per_boot"] = benchmark::Counter(static_cast<double>(instructions) /
                                                    static_cast<double>(state.iterations()));
}
BENCHMARK(BM_boot_disk)->Unit(benchmark::kMillisecond);

}  // namespace
